/*
 * Builds and runs the communication parameters dialog, a window over TCommParamLogic, which holds
 * every setting and decides which controls are enabled or shown. load copies the logic's fields
 * into the six tab pages, and store copies the controls back. Each control event goes through
 * handle, which stores, calls the matching logic handler and loads again; loading_ keeps the
 * signals that load itself raises from re-entering. Showing the dialog, OK and Detect follow the
 * same store, logic, load order. ShowCommSetupOrDetect either runs the dialog modally or, in
 * detect mode, runs detection and applies the settings without showing the window.
 */
#include "terminal/ui/comm/comm_param_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "terminal/ui/comm/auto_baud_dlg.h"
#include "terminal/ui/comm/host_info_dlg.h"
#include "terminal/ui/comm/startup_text_option.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

// The dialog instance the main window's commands reach through; the set-up command tests it before
// use.
FormVar<TCommParamDlg> CommParamDlg;

namespace {

// The size is passed explicitly, so the whole byte string converts, not just the part before a
// zero byte; lengths past the int range do not fit the cast.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string str(const QString& s) { return s.toUtf8().toStdString(); }

// The item data role that holds the device a port stands for. It is one past UserRole, so it
// collides with none of Qt's own roles. fillPorts writes it, and the delegate and the device label
// read it.
constexpr int kDeviceRole = Qt::UserRole + 1;

// A TForm1 owner gives its own core. Any other owner falls back to the global main window, which
// must exist by then.
MainWindowCore& coreOf(QWidget* owner)
{
    auto* f = dynamic_cast<TForm1*>(owner);
    return f ? f->core : Form1->core;
}

// The port lists show beside each COM number the device it stands for.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the background and selection with the text cleared, then draws the port
    // name at the left and the device in a second column after it.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString name = opt.text;
        const QString device = index.data(kDeviceRole).toString();
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        const QRect r = opt.rect.adjusted(4, 0, -4, 0);
        // The device column starts at the width of the word "Disabled" plus 12 pixels, so every
        // device lines up whatever the port name. A name wider than that word runs into the device
        // text.
        const int nameWidth = opt.fontMetrics.horizontalAdvance("Disabled") + 12;
        p->save();
        // Selected rows use the highlighted text colour for both parts; otherwise the device is
        // drawn in the dimmer placeholder colour.
        p->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (!device.isEmpty()) {
            p->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
            // The device is elided in the middle to the width left after the name column, so both
            // ends of a long device name stay visible.
            p->drawText(r.adjusted(nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        opt.fontMetrics.elidedText(device, Qt::ElideMiddle, r.width() - nameWidth));
        }
        p->restore();
    }
    // Never narrower than the default hint: it widens to the name column plus 20 pixels plus the
    // first 60 characters of the device, which is what paint needs to draw it in full.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const QString device = index.data(kDeviceRole).toString();
        const int want = option.fontMetrics.horizontalAdvance("Disabled") + 20 +
                         option.fontMetrics.horizontalAdvance(device.left(60));
        s.setWidth(std::max(s.width(), want));
        return s;
    }
};

QComboBox* portCombo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    // The delegate is parented to the combo box, so it goes when the box does.
    c->setItemDelegate(new PortItemDelegate(c));
    c->setMinimumContentsLength(8);
    return c;
}

// The device of the chosen port, beside its list.
QLabel* deviceLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    l->setPalette(pal);
    // The maximum width also serves fillPorts as the width the device text is elided to.
    l->setMinimumWidth(120);
    l->setMaximumWidth(260);
    return l;
}

// Shows a port list and the device of the chosen entry. items must have one entry per list row,
// and index is the row to select.
void fillPorts(QComboBox* c, QLabel* device, const std::vector<TPortItem>& items, int index)
{
    // The list is rebuilt only when its length changes. Otherwise the rows are renamed in place,
    // which keeps the open view and selection from being reset when the ports stay the same.
    if (c->count() != static_cast<int>(items.size())) {
        c->clear();
        for (const auto& p : items)
            c->addItem(qs(p.name));
    }
    // After the step above the combo holds exactly items.size() rows, so this index never runs
    // past items.
    for (int i = 0; i < c->count(); ++i) {
        const auto& p = items[static_cast<std::size_t>(i)];
        c->setItemText(i, qs(p.name));
        c->setItemData(i, qs(p.device), kDeviceRole);
        c->setItemData(i, qs(p.device), Qt::ToolTipRole);
    }
    // The open list is wide enough for every number and its device.
    const QFontMetrics fm = c->view()->fontMetrics();
    int widest = 0;
    for (const auto& p : items)
        widest = std::max(widest, fm.horizontalAdvance(qs(p.device.substr(0, 60))));
    c->view()->setMinimumWidth(fm.horizontalAdvance("Disabled") + widest + 48);
    c->setCurrentIndex(index);
    // An index outside the list, such as -1 for none, shows an empty device label.
    const QString d = index >= 0 && index < c->count() ? c->itemData(index, kDeviceRole).toString() : QString();
    // The label shows the device elided to its maximum width; the tool tip keeps the full text.
    device->setText(device->fontMetrics().elidedText(d, Qt::ElideMiddle, device->maximumWidth()));
    device->setToolTip(d);
}

// A long text shows from its start; an edit whose text did not change keeps
// its cursor.
void showText(QLineEdit* e, const std::string& text)
{
    // Equal text returns early, so an edit the user is working in keeps its cursor. New text moves
    // the cursor to 0, so a long path shows from its start rather than its end.
    const QString t = qs(text);
    if (e->text() == t)
        return;
    e->setText(t);
    e->setCursorPosition(0);
}

void fillList(QComboBox* c, const std::vector<std::string>& items)
{
    // The list is cleared first, so calling this again replaces the items rather than appending
    // them.
    c->clear();
    for (const auto& i : items)
        c->addItem(qs(i));
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption, bool boxRight = false)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(name);
    // Right-to-left direction puts the box after its caption, matching the "Caption:" style of
    // those check boxes.
    if (boxRight)
        b->setLayoutDirection(Qt::RightToLeft);
    return b;
}

// An edit at most `width` wide (0: as its layout gives), or, with a larger
// font, as wide as `widest`, the longest number it shows, needs.
QLineEdit* edit(QWidget* parent, const char* name, int width = 0, const char* widest = nullptr)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // The width is raised only when both arguments are given. For example, with a text advance of
    // 50 pixels, a frame of 1 and no text margins, the need is 50 + 2 × 3 + 0 + 1 = 57, so an 80
    // given stays 80. Only a larger font makes the edit wider than asked.
    if (width > 0 && widest) {
        // The text sits 2 pixels inside the frame on either side, and the
        // cursor after it takes one more.
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        const QMargins margins = e->textMargins();
        width = std::max(width, e->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 2 * (frame + 2) +
                                    margins.left() + margins.right() + 1);
    }
    // With no width there is no maximum, and the edit grows as its layout allows.
    if (width > 0)
        e->setMaximumWidth(width);
    return e;
}

QLabel* label(QWidget* parent, const QString& caption, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(caption, parent);
    // The buddy takes the focus when the label's mnemonic is used.
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

// A hint as the forms write it, "short|long": the short part is the tool tip.
QString hintOf(const char* hint)
{
    const QString h = QString::fromUtf8(hint);
    // Section 0 is the text before the first '|'. "Separated by comma|" gives "Separated by
    // comma", and a hint without '|' is returned whole.
    return h.section('|', 0, 0);
}

// The editor's text with each line feed turned into CR LF, the form the logic keeps its init
// strings in. load compares against it, and store saves it.
std::string memoText(const QPlainTextEdit* m)
{
    std::string out;
    for (char c : str(m->toPlainText())) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

QString memoShown(const std::string& text)
{
    QString s = qs(text);
    // The reverse of memoText: CR LF pairs become single line feeds for the editor.
    s.replace("\r\n", "\n");
    return s;
}

} // namespace

// The logic is built on the owner's core before any widget exists; BuildContents builds the
// widgets later.
TCommParamDlg::TCommParamDlg(QWidget* owner) : TStartupForm(owner), logic(coreOf(owner))
{
    setObjectName("TCommParamDlg");
    setWindowTitle(TCommParamLogic::Caption);
    // The neighbours: the detection and host dialogs, the start-up hint option.
    logic.ShowAutoBaud = [] { return dlgAutoBaud ? dlgAutoBaud->ShowModal() : static_cast<int>(mrCancel); };
    logic.ShowHostInfo = [](THostInfo& info) { return dlgHostInfo && dlgHostInfo->Execute(info); };
    // Captures this, so it may be called only while the dialog exists.
    logic.SaveStartupText = [this] { SaveStartupTextOption(this); };
}

// The order matters: the pages create every widget, connectHandlers needs them all, and
// logic.FormCreate fills the logic before load shows it. Signals from filling the lists here fire
// before any handler is connected.
void TCommParamDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->addTab(buildSerialPage(), "Serial port");
    PageControl->addTab(buildLx350Page(), "LX350 files");
    PageControl->addTab(buildModemPage(), "Modem");
    PageControl->addTab(buildMailPage(), "e-mail");
    PageControl->addTab(buildOptionsPage(), "Options");
    PageControl->addTab(buildCalcPage(), "Calc values");
    lay->addWidget(PageControl, 1);

    auto* buttons = new QHBoxLayout;
    DetectBtn = new QPushButton("&Detect", this);
    DetectBtn->setObjectName("DetectBtn");
    OKBtn = new QPushButton("&OK", this);
    OKBtn->setObjectName("OKBtn");
    // As the default button, OK is the one that Enter presses.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("&Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(DetectBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    lay->addLayout(buttons);

    connectHandlers();
    logic.FormCreate();
    // The dialog always starts on the serial page.
    PageControl->setCurrentIndex(0);
    load();
}

// ---- pages ------------------------------------------------------------------------------------

QWidget* TCommParamDlg::buildSerialPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TabSerial");
    auto* grid = new QGridLayout(page);

    // The instrument box sits at row 0, column 0, the auxiliary box below it, the format box
    // beside both across two rows, and the reference box under them. Row 3 stretches to push
    // everything up.
    auto* gInst = group(page, "gbInstrument", "Instrument");
    auto* gi = new QGridLayout(gInst);
    cbInstPort = portCombo(gInst, "cbInstPort");
    lblInstDevice = deviceLabel(gInst, "lblInstDevice");
    cbInstrSpeed = new QComboBox(gInst);
    cbInstrSpeed->setObjectName("cbInstrSpeed");
    // The speed label is kept as a member because load enables and disables it together with the
    // speed list.
    Label2 = label(gInst, "Select speed:", cbInstrSpeed);
    Label2->setObjectName("Label2");
    chkInstParity = check(gInst, "chkInstParity", "Parity:", true);
    chkXonXoff = check(gInst, "chkXonXoff", "DC1/DC3 handshake:", true);
    btnIP = new QPushButton("IP-parameters", gInst);
    btnIP->setObjectName("btnIP");
    cbRadio = check(gInst, "cbRadio", "Built in radio:", true);
    // With no widest sample the edit is simply capped at 70 pixels.
    edtRadioAddr = edit(gInst, "edtRadioAddr", 70);
    gi->addWidget(label(gInst, "Select port:", cbInstPort), 0, 0);
    gi->addWidget(cbInstPort, 0, 1);
    gi->addWidget(lblInstDevice, 0, 2, 1, 2);
    gi->addWidget(Label2, 1, 0);
    gi->addWidget(cbInstrSpeed, 1, 1);
    gi->addWidget(btnIP, 1, 2, 1, 2, Qt::AlignLeft);
    gi->addWidget(chkInstParity, 2, 0, Qt::AlignLeft);
    gi->addWidget(chkXonXoff, 2, 1, 1, 2, Qt::AlignLeft);
    gi->addWidget(cbRadio, 3, 0, Qt::AlignLeft);
    gi->addWidget(label(gInst, "Device address:", edtRadioAddr), 3, 1, Qt::AlignRight);
    gi->addWidget(edtRadioAddr, 3, 2, Qt::AlignLeft);
    gi->setColumnStretch(3, 1);
    grid->addWidget(gInst, 0, 0);

    auto* gAux = group(page, "gbAux", "Auxillary port");
    auto* ga = new QGridLayout(gAux);
    cbAuxPort = portCombo(gAux, "cbAuxPort");
    lblAuxDevice = deviceLabel(gAux, "lblAuxDevice");
    cbAuxSpeed = new QComboBox(gAux);
    cbAuxSpeed->setObjectName("cbAuxSpeed");
    cbAuxParity = new QComboBox(gAux);
    cbAuxParity->setObjectName("cbAuxParity");
    cbAuxWlen = new QComboBox(gAux);
    cbAuxWlen->setObjectName("cbAuxWlen");
    lblAuxSpeed = label(gAux, "Select speed:", cbAuxSpeed);
    lblAuxParity = label(gAux, "Parity:", cbAuxParity);
    lblAuxWlen = label(gAux, "Word length:", cbAuxWlen);
    ga->addWidget(label(gAux, "Select port:", cbAuxPort), 0, 0);
    ga->addWidget(cbAuxPort, 0, 1);
    ga->addWidget(lblAuxDevice, 0, 2, 1, 3);
    ga->addWidget(lblAuxSpeed, 1, 0);
    ga->addWidget(cbAuxSpeed, 1, 1);
    ga->addWidget(lblAuxParity, 1, 2, Qt::AlignRight);
    ga->addWidget(cbAuxParity, 1, 3);
    ga->addWidget(lblAuxWlen, 2, 2, Qt::AlignRight);
    ga->addWidget(cbAuxWlen, 2, 3);
    ga->setColumnStretch(4, 1);
    grid->addWidget(gAux, 1, 0);

    auto* gFmt = group(page, "gbAuxFormat", "Aux format");
    auto* gf = new QGridLayout(gFmt);
    cbSonarFormat = new QComboBox(gFmt);
    cbSonarFormat->setObjectName("cbSonarFormat");
    cbGPSstring = new QComboBox(gFmt);
    cbGPSstring->setObjectName("cbGPSstring");
    btnAuxIP = new QPushButton("IP-parameters", gFmt);
    btnAuxIP->setObjectName("btnAuxIP");
    cbSendUDP = check(gFmt, "cbSendUDP", "UDP output");
    edtSrcId = edit(gFmt, "edtSrcId", 40);
    edtDstId = edit(gFmt, "edtDstId", 40);
    lblSrcId = label(gFmt, "Source ID:", edtSrcId);
    lblSrcId->setObjectName("lblSrcId");
    lblDstId = label(gFmt, "Dest ID:", edtDstId);
    lblDstId->setObjectName("lblDstId");
    cbGpsUdp = check(gFmt, "cbGpsUdp", "GPS UDP input port");
    edtGpsUdpPort = edit(gFmt, "edtGpsUdpPort", 70);
    // Shown only until the first load, which writes the logic's GpsUdpPort over it.
    edtGpsUdpPort->setText("5000");
    // The check box beside the port is its label; a reader would say the group's title.
    SetReaderName(edtGpsUdpPort, cbGpsUdp->text());
    gf->addWidget(label(gFmt, "Output:", cbSonarFormat), 0, 0);
    gf->addWidget(cbSonarFormat, 0, 1, 1, 3);
    gf->addWidget(lblSrcId, 1, 0);
    gf->addWidget(edtSrcId, 1, 1, Qt::AlignLeft);
    gf->addWidget(lblDstId, 1, 2, Qt::AlignRight);
    gf->addWidget(edtDstId, 1, 3, Qt::AlignLeft);
    gf->addWidget(cbSendUDP, 2, 0, 1, 2);
    gf->addWidget(btnAuxIP, 2, 2, 1, 2, Qt::AlignLeft);
    gf->addWidget(label(gFmt, "GPS input string type:", cbGPSstring), 3, 0, 1, 2);
    gf->addWidget(cbGPSstring, 3, 2, 1, 2);
    gf->addWidget(cbGpsUdp, 4, 0, 1, 2);
    gf->addWidget(edtGpsUdpPort, 4, 2, 1, 2, Qt::AlignLeft);
    grid->addWidget(gFmt, 0, 1, 2, 1);

    auto* gRef = group(page, "gbRefInst", "Ref inst");
    auto* gr = new QGridLayout(gRef);
    cbRefPort = portCombo(gRef, "cbRefPort");
    lblRefDevice = deviceLabel(gRef, "lblRefDevice");
    gr->addWidget(label(gRef, "Select port:", cbRefPort), 0, 0);
    gr->addWidget(cbRefPort, 0, 1);
    gr->addWidget(lblRefDevice, 0, 2);
    gr->setColumnStretch(2, 1);
    grid->addWidget(gRef, 2, 0);

    cbStartupText = check(page, "cbStartupText", "Show startup text");
    cbStartupText->setChecked(true);
    grid->addWidget(cbStartupText, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setRowStretch(3, 1);

    // The speed lists hold SpeedTable in its own order, so InstrSpeedIndex and AuxSpeedIndex are
    // positions in that table. These lists are filled once; the sonar format list is filled in
    // load instead, because its items come from the logic.
    std::vector<std::string> speeds;
    for (uint32_t r : SpeedTable)
        speeds.push_back(std::to_string(r));
    fillList(cbInstrSpeed, speeds);
    fillList(cbAuxSpeed, speeds);
    fillList(cbAuxParity, TCommParamLogic::AuxParityItems());
    fillList(cbAuxWlen, TCommParamLogic::AuxWlenItems());
    fillList(cbGPSstring, TCommParamLogic::GpsStringItems());
    return page;
}

QWidget* TCommParamDlg::buildLx350Page()
{
    auto* page = new QWidget(this);
    page->setObjectName("TabLx350");
    auto* lay = new QVBoxLayout(page);
    auto* gName = group(page, "gbFileName", "File name template");
    auto* gn = new QVBoxLayout(gName);
    chkStnNo = check(gName, "chkStnNo", "Station number");
    chkStnName = check(gName, "chkStnName", "Station name");
    cbChannelNo = check(gName, "cbChannelNo", "Channel number");
    chkInstType = check(gName, "chkInstType", "Instrument type");
    chkInstNo = check(gName, "chkInstNo", "Instrument number");
    chkDateTime = check(gName, "chkDateTime", "Start date-time");
    // This order is the order of NameParts. load and store use the same order in their arrays, so
    // the three must change together.
    for (QCheckBox* b : {chkStnNo, chkStnName, cbChannelNo, chkInstType, chkInstNo, chkDateTime}) {
        b->setChecked(true);
        gn->addWidget(b);
    }
    lay->addWidget(gName);
    auto* gPath = group(page, "gbFilePath", "File path");
    auto* gp = new QHBoxLayout(gPath);
    edtPath = edit(gPath, "edtPath");
    // A click goes to the logic's SpeedButton1Click through handle, so the chosen folder appears
    // in edtPath on the load that follows.
    SpeedButton1 = new QToolButton(gPath);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    SpeedButton1->setToolTip("Choose the folder");
    gp->addWidget(edtPath, 1);
    gp->addWidget(SpeedButton1);
    lay->addWidget(gPath);
    lay->addStretch(1);
    return page;
}

QWidget* TCommParamDlg::buildModemPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TabModem");
    auto* grid = new QGridLayout(page);
    gbFlow = group(page, "gbFlow", "DC1/DC3 flow control");
    auto* gf = new QGridLayout(gbFlow);
    edtIriHsBufMax = edit(gbFlow, "edtIriHsBufMax", 80);
    edtIriHsDelay = edit(gbFlow, "edtIriHsDelay", 80);
    gf->addWidget(label(gbFlow, "Buffer size:", edtIriHsBufMax), 0, 0);
    gf->addWidget(edtIriHsBufMax, 0, 1);
    gf->addWidget(label(gbFlow, "Delay (ms):", edtIriHsDelay), 1, 0);
    gf->addWidget(edtIriHsDelay, 1, 1);
    grid->addWidget(gbFlow, 0, 0);

    auto* gType = group(page, "gbModemType", "Modem type");
    auto* gt = new QVBoxLayout(gType);
    // Both radio buttons share one parent, so checking one unchecks the other.
    rbStdModem = new QRadioButton("Standard modem", gType);
    rbStdModem->setObjectName("rbStdModem");
    rbStdModem->setChecked(true);
    rbIridiumModem = new QRadioButton("Iridium modem", gType);
    rbIridiumModem->setObjectName("rbIridiumModem");
    gt->addWidget(rbStdModem);
    gt->addWidget(rbIridiumModem);
    grid->addWidget(gType, 0, 1);

    gbModem = group(page, "gbModem", "Modem init strings");
    auto* gm = new QHBoxLayout(gbModem);
    Memo1 = new QPlainTextEdit(gbModem);
    Memo1->setObjectName("Memo1");
    Memo2 = new QPlainTextEdit(gbModem);
    Memo2->setObjectName("Memo2");
    // Without wrapping, each init string stays on its own line as stored.
    for (QPlainTextEdit* m : {Memo1, Memo2}) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setMinimumHeight(100);
        gm->addWidget(m, 1);
    }
    btnDefault = new QPushButton("Default", gbModem);
    btnDefault->setObjectName("btnDefault");
    gm->addWidget(btnDefault, 0, Qt::AlignTop);
    grid->addWidget(gbModem, 1, 0, 1, 2);

    auto* gComm = group(page, "gbCommSettings", "Comm settings");
    auto* gc = new QVBoxLayout(gComm);
    // The two boxes carry the same caption; load shows only the one that belongs to the chosen
    // modem type.
    cbFixBaud1 = check(gComm, "cbFixBaud1", "Fixed 9600 baud, no parity");
    cbFixBaud2 = check(gComm, "cbFixBaud2", "Fixed 9600 baud, no parity");
    gc->addWidget(cbFixBaud1);
    gc->addWidget(cbFixBaud2);
    grid->addWidget(gComm, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* TCommParamDlg::buildMailPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TabMail");
    auto* lay = new QVBoxLayout(page);
    auto* g = group(page, "gbMail", "e-mail settings");
    auto* gm = new QGridLayout(g);
    edtSMTPserver = edit(g, "edtSMTPserver");
    edtSMTPserver->setToolTip(hintOf("Leave server field empty to disable e-mail datagrams|"));
    edtSender = edit(g, "edtSender");
    edtRcpt = edit(g, "edtRcpt");
    edtRcpt->setToolTip(hintOf("Separated by comma|"));
    edtSubject = edit(g, "edtSubject");
    gm->addWidget(label(g, "SMTP server:", edtSMTPserver), 0, 0);
    gm->addWidget(edtSMTPserver, 0, 1);
    gm->addWidget(label(g, "Sender:", edtSender), 1, 0);
    gm->addWidget(edtSender, 1, 1);
    gm->addWidget(label(g, "Recipient(s):", edtRcpt), 2, 0);
    gm->addWidget(edtRcpt, 2, 1);
    gm->addWidget(label(g, "Subject:", edtSubject), 3, 0);
    gm->addWidget(edtSubject, 3, 1);
    lay->addWidget(g);
    lay->addStretch(1);
    return page;
}

QWidget* TCommParamDlg::buildOptionsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TabOptions");
    auto* lay = new QVBoxLayout(page);
    auto* g = group(page, "gbSlowComputer", "Adapt instrument window to slow computer");
    auto* gs = new QGridLayout(g);
    // rbUser and rbMachine share the group box as parent, so they are exclusive with each other.
    rbUser = new QRadioButton("For current user only", g);
    rbUser->setObjectName("rbUser");
    rbMachine = new QRadioButton("Default for this computer", g);
    rbMachine->setObjectName("rbMachine");
    cbYes = check(g, "cbYes", "Yes");
    cbDefault = check(g, "cbDefault", "Lock to computer default");
    gs->addWidget(rbUser, 0, 0);
    gs->addWidget(cbYes, 0, 1);
    gs->addWidget(rbMachine, 1, 0);
    gs->addWidget(cbDefault, 1, 1);
    lay->addWidget(g);
    lay->addStretch(1);
    return page;
}

QWidget* TCommParamDlg::buildCalcPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("TabCalc");
    auto* lay = new QVBoxLayout(page);
    auto* g = group(page, "gbCalc", "Calculated values setup");
    auto* gc = new QGridLayout(g);
    chkCalcValues = check(g, "chkCalcValues", "Display calculated values");
    // The sample strings are the widest numbers these edits are expected to show, used only when
    // the font needs more than 80 pixels.
    edtCalcBarPress = edit(g, "edtCalcBarPress", 80, "1013.25");
    lblCalcBarPressUnit = label(g, "mm Hg");
    lblCalcBarPressUnit->setObjectName("lblCalcBarPressUnit");
    chkApFromInst = check(g, "chkApFromInst", "Use barometric pressure from instrument if received ");
    edtCalcSal = edit(g, "edtCalcSal", 80, "35.000");
    edtChartDatum = edit(g, "edtChartDatum", 80, "-100.000");
    gc->addWidget(chkCalcValues, 0, 0, 1, 3);
    gc->addWidget(label(g, "Use barometric pressure:", edtCalcBarPress), 1, 0);
    gc->addWidget(edtCalcBarPress, 1, 1);
    gc->addWidget(lblCalcBarPressUnit, 1, 2);
    gc->addWidget(chkApFromInst, 2, 0, 1, 3);
    gc->addWidget(label(g, "Salinity if not supported by instrument:", edtCalcSal), 3, 0);
    gc->addWidget(edtCalcSal, 3, 1);
    gc->addWidget(label(g, "ppt"), 3, 2);
    gc->addWidget(label(g, "Chart datum:", edtChartDatum), 4, 0);
    gc->addWidget(edtChartDatum, 4, 1);
    gc->addWidget(label(g, "dbar"), 4, 2);
    gc->setColumnStretch(3, 1);
    lay->addWidget(g);
    lay->addStretch(1);
    return page;
}

// ---- controls and logic -----------------------------------------------------------------------

void TCommParamDlg::load()
{
    // loading_ stays set for the whole copy, so the signals that setCurrentIndex, setChecked and
    // clear raise reach handle and are ignored there. It must be cleared at the end, or every
    // later control event would be dropped. The logic is only read here.
    loading_ = true;
    const TCommParamLogic& l = logic;
    fillPorts(cbInstPort, lblInstDevice, l.InstPortItems, l.InstPortIndex);
    cbInstrSpeed->setCurrentIndex(l.InstrSpeedIndex);
    chkInstParity->setChecked(l.InstParity);
    chkXonXoff->setChecked(l.XonXoff);
    cbRadio->setChecked(l.Radio);
    edtRadioAddr->setText(qs(l.RadioAddr));
    edtRadioAddr->setEnabled(l.RadioAddrEnabled);
    btnIP->setEnabled(l.IPEnabled);
    // The enabled states are not kept by the dialog; each load takes them fresh from the logic's
    // flags.
    for (QWidget* w : std::initializer_list<QWidget*>{cbInstrSpeed, Label2, chkInstParity, chkXonXoff})
        w->setEnabled(l.InstSerialEnabled);

    fillPorts(cbAuxPort, lblAuxDevice, l.AuxPortItems, l.AuxPortIndex);
    cbAuxSpeed->setCurrentIndex(l.AuxSpeedIndex);
    cbAuxParity->setCurrentIndex(l.AuxParityIndex);
    cbAuxWlen->setCurrentIndex(l.AuxWlenIndex);
    for (QWidget* w : std::initializer_list<QWidget*>{cbAuxSpeed, cbAuxParity, cbAuxWlen, lblAuxSpeed, lblAuxParity})
        w->setEnabled(l.AuxSerialEnabled);
    cbAuxWlen->setEnabled(l.AuxSerialEnabled);

    // The sonar list is rebuilt only when its length differs, so an unchanged list keeps its view.
    if (cbSonarFormat->count() != static_cast<int>(l.SonarFormatItems.size()))
        fillList(cbSonarFormat, l.SonarFormatItems);
    cbSonarFormat->setCurrentIndex(l.SonarFormatIndex);
    cbGPSstring->setCurrentIndex(l.GpsIndex);
    cbSendUDP->setChecked(l.SendUDP);
    btnAuxIP->setEnabled(l.AuxIPEnabled);
    edtSrcId->setText(qs(l.SrcId));
    edtDstId->setText(qs(l.DstId));
    for (QWidget* w : std::initializer_list<QWidget*>{edtSrcId, edtDstId, lblSrcId, lblDstId})
        w->setEnabled(l.SrcIdEnabled);
    cbGpsUdp->setChecked(l.GpsUdp);
    edtGpsUdpPort->setText(qs(l.GpsUdpPort));
    edtGpsUdpPort->setEnabled(l.GpsUdpPortEnabled);
    fillPorts(cbRefPort, lblRefDevice, l.RefPortItems, l.RefPortIndex);

    QCheckBox* parts[6] = {chkStnNo, chkStnName, cbChannelNo, chkInstType, chkInstNo, chkDateTime};
    for (int i = 0; i < 6; ++i)
        parts[i]->setChecked(l.NameParts[static_cast<std::size_t>(i)]);
    showText(edtPath, l.Path);

    edtIriHsBufMax->setText(qs(l.IriHsBufMax));
    edtIriHsDelay->setText(qs(l.IriHsDelay));
    // Both buttons are set explicitly, so the pair follows StdModem in either direction.
    rbStdModem->setChecked(l.StdModem);
    rbIridiumModem->setChecked(!l.StdModem);
    // Compared in CR LF form, so an editor whose text already matches keeps its cursor and scroll
    // position.
    if (memoText(Memo1) != l.Memo1)
        Memo1->setPlainText(memoShown(l.Memo1));
    if (memoText(Memo2) != l.Memo2)
        Memo2->setPlainText(memoShown(l.Memo2));
    cbFixBaud1->setChecked(l.FixBaud1);
    cbFixBaud2->setChecked(l.FixBaud2);
    // Only the init strings and the fixed-baud box of the chosen modem type are shown.
    Memo1->setVisible(l.StdModem);
    cbFixBaud1->setVisible(l.StdModem);
    Memo2->setVisible(!l.StdModem);
    cbFixBaud2->setVisible(!l.StdModem);

    showText(edtSMTPserver, l.Smtp);
    showText(edtSender, l.Sender);
    showText(edtRcpt, l.Recipients);
    showText(edtSubject, l.Subject);

    rbUser->setChecked(l.UserOnly);
    rbMachine->setChecked(l.Machine);
    rbUser->setEnabled(l.UserEnabled);
    rbMachine->setEnabled(l.MachineEnabled);
    cbYes->setChecked(l.Yes);
    cbYes->setEnabled(l.YesEnabled);
    cbDefault->setChecked(l.LockDefault);

    chkCalcValues->setChecked(l.CalcValues);
    chkApFromInst->setChecked(l.ApFromInst);
    edtCalcBarPress->setText(qs(l.CalcBarPress));
    edtCalcBarPress->setEnabled(l.CalcBarPressEnabled);
    lblCalcBarPressUnit->setText(qs(l.BarPressUnit));
    edtCalcSal->setText(qs(l.CalcSal));
    edtChartDatum->setText(qs(l.ChartDatum));
    loading_ = false;
}

void TCommParamDlg::store()
{
    // Copies every editable control into the logic. Enabled and visible states are not stored,
    // since they come from the logic. An empty list stores index -1.
    TCommParamLogic& l = logic;
    l.InstPortIndex = cbInstPort->currentIndex();
    l.InstrSpeedIndex = cbInstrSpeed->currentIndex();
    l.InstParity = chkInstParity->isChecked();
    l.XonXoff = chkXonXoff->isChecked();
    l.Radio = cbRadio->isChecked();
    l.RadioAddr = str(edtRadioAddr->text());
    l.AuxPortIndex = cbAuxPort->currentIndex();
    l.AuxSpeedIndex = cbAuxSpeed->currentIndex();
    l.AuxParityIndex = cbAuxParity->currentIndex();
    l.AuxWlenIndex = cbAuxWlen->currentIndex();
    l.SonarFormatIndex = cbSonarFormat->currentIndex();
    l.GpsIndex = cbGPSstring->currentIndex();
    l.SendUDP = cbSendUDP->isChecked();
    l.SrcId = str(edtSrcId->text());
    l.DstId = str(edtDstId->text());
    l.GpsUdp = cbGpsUdp->isChecked();
    l.GpsUdpPort = str(edtGpsUdpPort->text());
    l.RefPortIndex = cbRefPort->currentIndex();
    const QCheckBox* parts[6] = {chkStnNo, chkStnName, cbChannelNo, chkInstType, chkInstNo, chkDateTime};
    for (int i = 0; i < 6; ++i)
        l.NameParts[static_cast<std::size_t>(i)] = parts[i]->isChecked();
    l.Path = str(edtPath->text());
    l.IriHsBufMax = str(edtIriHsBufMax->text());
    l.IriHsDelay = str(edtIriHsDelay->text());
    l.StdModem = rbStdModem->isChecked();
    l.Memo1 = memoText(Memo1);
    l.Memo2 = memoText(Memo2);
    l.FixBaud1 = cbFixBaud1->isChecked();
    l.FixBaud2 = cbFixBaud2->isChecked();
    l.Smtp = str(edtSMTPserver->text());
    l.Sender = str(edtSender->text());
    l.Recipients = str(edtRcpt->text());
    l.Subject = str(edtSubject->text());
    l.UserOnly = rbUser->isChecked();
    l.Machine = rbMachine->isChecked();
    l.Yes = cbYes->isChecked();
    l.LockDefault = cbDefault->isChecked();
    l.CalcValues = chkCalcValues->isChecked();
    l.ApFromInst = chkApFromInst->isChecked();
    l.CalcBarPress = str(edtCalcBarPress->text());
    l.CalcSal = str(edtCalcSal->text());
    l.ChartDatum = str(edtChartDatum->text());
}

template <class F>
void TCommParamDlg::handle(F&& f)
{
    // Ignores the control signals that load raises while it fills the controls.
    if (loading_)
        return;
    // The store comes first so the logic handler sees what the user just changed, not the last
    // loaded values. The load afterwards shows whatever the handler worked out, such as newly
    // enabled controls.
    store();
    f();
    load();
}

void TCommParamDlg::connectHandlers()
{
    // Connects a list to a logic member function through handle. qOverload picks the int form of
    // the signal, and the dialog as context drops the connection when the dialog goes.
    auto onIndex = [this](QComboBox* c, void (TCommParamLogic::*h)()) {
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, h] { handle([&] { (logic.*h)(); }); });
    };
    auto onClick = [this](QAbstractButton* b, void (TCommParamLogic::*h)()) {
        connect(b, &QAbstractButton::clicked, this, [this, h] { handle([&] { (logic.*h)(); }); });
    };
    onIndex(cbInstPort, &TCommParamLogic::cbInstPortChange);
    // The reference port list runs the instrument port handler, and the aux parity list runs the
    // aux port handler.
    onIndex(cbRefPort, &TCommParamLogic::cbInstPortChange);
    onIndex(cbAuxPort, &TCommParamLogic::cbAuxPortChange);
    onIndex(cbAuxParity, &TCommParamLogic::cbAuxPortChange);
    onIndex(cbSonarFormat, &TCommParamLogic::cbSonarFormatChange);
    onClick(cbSendUDP, &TCommParamLogic::cbSendUDPClick);
    onClick(cbGpsUdp, &TCommParamLogic::cbGpsUdpClick);
    onClick(cbRadio, &TCommParamLogic::cbRadioClick);
    onClick(chkApFromInst, &TCommParamLogic::chkApFromInstClick);
    onClick(cbDefault, &TCommParamLogic::cbDefaultClick);
    onClick(rbStdModem, &TCommParamLogic::rbStdModemClick);
    onClick(rbIridiumModem, &TCommParamLogic::rbIridiumModemClick);
    onClick(btnDefault, &TCommParamLogic::btnDefaultClick);
    onClick(SpeedButton1, &TCommParamLogic::SpeedButton1Click);
    onClick(btnIP, &TCommParamLogic::btnIPClick);
    onClick(btnAuxIP, &TCommParamLogic::btnAuxIPClick);
    // The settings are applied by OKBtnClick before accept closes the dialog. accept then makes
    // exec return Accepted, which ShowCommSetupOrDetect turns into mrOk.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A button press ignores the detection result; only ShowCommSetupOrDetect uses it.
    connect(DetectBtn, &QPushButton::clicked, this, [this] { DetectBtnClick(); });
}

// ---- show, OK, Detect -------------------------------------------------------------------------

void TCommParamDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore from minimized. Only the
    // show that show or exec starts runs FormShow, so re-exposing the window does not reload the
    // settings over the user's edits.
    if (!e->spontaneous())
        FormShow();
}

// The startup text option is shown and the logic prepares itself before load, so the controls show
// the prepared values.
void TCommParamDlg::FormShow()
{
    ShowStartupTextOption(this);
    logic.FormShow();
    load();
    FocusOkButtonIfShown();
}

void TCommParamDlg::FocusOkButtonIfShown()
{
    // In detect mode FormShow runs while the dialog is hidden, and the focus is left alone.
    if (isVisible())
        OKBtn->setFocus();
}

void TCommParamDlg::OKBtnClick()
{
    // The wait cursor covers the store, apply and load. The override is pushed and popped as a
    // pair, so it must be restored on every path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    store();
    logic.OKBtnClick();
    load();
    QApplication::restoreOverrideCursor();
}

int TCommParamDlg::DetectBtnClick()
{
    store();
    // Set on each press, so detection uses the detection dialog's logic as it is now, or nothing
    // when that dialog does not exist.
    logic.AutoBaud = dlgAutoBaud ? &dlgAutoBaud->logic : nullptr;
    const int result = logic.DetectBtnClick();
    load();
    return result;
}

int TCommParamDlg::ShowCommSetupOrDetect()
{
    // Two paths: the Setup button shows the dialog, and the Detect command sets DetectMode to run
    // detection alone.
    TDetection& d = Detection();
    if (!d.DetectMode) {
        // A Detect pressed in the dialog hands its instrument on when the
        // dialog closes, just before the links take the dialog's settings.
        logic.HoldDetectionResult = true;
        const int result = exec() == Accepted ? mrOk : mrCancel;
        logic.HoldDetectionResult = false;
        logic.HandOnDetection();
        return result;
    }
    // Cleared first, so a single Detect command runs detection once and the next Setup shows the
    // dialog.
    d.DetectMode = false;
    // Prepares the logic and the controls as a show would, without showing the window.
    FormShow();
    // A detection that does not end in mrOk leaves the settings unapplied.
    if (DetectBtnClick() != mrOk)
        return mrCancel;
    // A successful detection is applied just as a press on OK would apply it.
    OKBtnClick();
    return mrOk;
}

} // namespace kvui
