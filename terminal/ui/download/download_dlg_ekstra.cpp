// The download dialog's "Ekstra" page: the typed header of a live log (tab
// "Normal") and the capture of a burst into a ".burst" file (tab "Burst").
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "platform/prompt.h"
#include "terminal/comm/burst_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

namespace {

// The conversion goes through the string's UTF-8 bytes, the same encoding that text() below
// produces with toStdString, so values go to the edits and back unchanged.
QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }
std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// A width of 0 or less leaves the edit's width unbounded; EditBurstFile uses this and sets a
// minimum width instead.
QLineEdit* lineEdit(QWidget* parent, const char* name, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (width > 0)
        e->setMaximumWidth(width);
    return e;
}

} // namespace

// Builds both tabs and connects each button to its handler. The last step calls
// cbBurstFormatChange, so the unit box starts in the state the first format needs: at format index
// 0 it is locked on unit 0.
QWidget* TDownloadDlg::buildEkstraPage()
{
    auto* page = new QWidget(Notebook1);
    page->setObjectName("Ekstra");
    auto* lay = new QVBoxLayout(page);
    PageControl1 = new QTabWidget(page);
    PageControl1->setObjectName("PageControl1");
    lay->addWidget(PageControl1);

    // Tab "Normal": the header the instrument does not print.
    auto* normal = new QWidget(PageControl1);
    normal->setObjectName("TabNormal");
    auto* nl = new QVBoxLayout(normal);
    auto* form = new QFormLayout;
    Edit1 = lineEdit(normal, "Edit1", 100);
    EditInstr = lineEdit(normal, "EditInstr", 140);
    EditInstr->setToolTip("Sensor code, for example SCTD");
    Edit4 = lineEdit(normal, "Edit4", 100);
    Edit4->setToolTip("YY-MM-DD");
    Edit5 = lineEdit(normal, "Edit5", 100);
    Edit5->setToolTip("HH-MM-SS");
    Edit3 = lineEdit(normal, "Edit3", 100);
    Edit3->setToolTip("A number and its unit: 10 sec, 5 min");
    form->addRow("Instrument number:", Edit1);
    form->addRow("Instrument type:", EditInstr);
    form->addRow("Start date (YY-MM-DD):", Edit4);
    form->addRow("Start time (HH-MM-SS):", Edit5);
    form->addRow("Interval (### min/sec):", Edit3);
    nl->addLayout(form);

    GroupPos = new QGroupBox("Start position", normal);
    GroupPos->setObjectName("GroupPos");
    auto* grid = new QGridLayout(GroupPos);
    EditLatDeg = lineEdit(GroupPos, "EditLatDeg", 50);
    EditLatMin = lineEdit(GroupPos, "EditLatMin", 80);
    EditLatNS = lineEdit(GroupPos, "EditLatNS", 30);
    EditLongDeg = lineEdit(GroupPos, "EditLongDeg", 50);
    EditLongMin = lineEdit(GroupPos, "EditLongMin", 80);
    EditLongEW = lineEdit(GroupPos, "EditLongEW", 30);
    auto* latitude = new QLabel("Latitude:", GroupPos);
    auto* longitude = new QLabel("Longitude:", GroupPos);
    NameCoordinate(latitude, EditLatDeg, EditLatMin, EditLatNS);
    NameCoordinate(longitude, EditLongDeg, EditLongMin, EditLongEW);
    grid->addWidget(latitude, 0, 0);
    grid->addWidget(EditLatDeg, 0, 1);
    grid->addWidget(EditLatMin, 0, 2);
    grid->addWidget(EditLatNS, 0, 3);
    grid->addWidget(longitude, 1, 0);
    grid->addWidget(EditLongDeg, 1, 1);
    grid->addWidget(EditLongMin, 1, 2);
    grid->addWidget(EditLongEW, 1, 3);
    nl->addWidget(GroupPos);

    Label6 = new QLabel("Waiting for start line from instrument", normal);
    Label6->setObjectName("Label6");
    nl->addWidget(Label6);

    StartBtn = new QPushButton("Start", normal);
    StartBtn->setObjectName("StartBtn");
    StartBtn->setToolTip("Wake the instrument and start it measuring");
    // Start and Cancel are not auto-default, so pressing Enter in a field presses OK, the default,
    // instead of waking the instrument or cancelling.
    StartBtn->setAutoDefault(false);
    OkBtn2 = new QPushButton("OK", normal);
    OkBtn2->setObjectName("OkBtn2");
    OkBtn2->setDefault(true);
    CancelBtn2 = new QPushButton("Cancel", normal);
    CancelBtn2->setObjectName("CancelBtn2");
    CancelBtn2->setAutoDefault(false);
    auto* nb = new QHBoxLayout;
    nb->addWidget(StartBtn);
    nb->addStretch(1);
    nb->addWidget(OkBtn2);
    nb->addWidget(CancelBtn2);
    nl->addLayout(nb);
    connect(OkBtn2, &QPushButton::clicked, this, [this] { OkBtn2Click(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(CancelBtn2, &QPushButton::clicked, this, [this] { CancelBtn2Click(); });
    // What is typed is the header as far as the session is concerned (the
    // guess from the live lines fills only an interval nobody has typed).
    const std::pair<QLineEdit*, std::string TDownloadSession::*> typed[] = {
        {Edit1, &TDownloadSession::Edit1}, {EditInstr, &TDownloadSession::EditInstr},
        {Edit3, &TDownloadSession::Edit3}, {Edit4, &TDownloadSession::Edit4}, {Edit5, &TDownloadSession::Edit5}};
    // Each entry pairs an edit with a pointer to the session's string member. textEdited is
    // emitted only for the user's typing, not for setText, so showTypedHeader's updates do not
    // echo back into the session.
    for (const auto& entry : typed) {
        // The member pointer is copied into a local so the lambda captures it by value; capturing
        // entry would leave the lambda a reference into the local array, which is gone after this
        // function returns.
        std::string TDownloadSession::*field = entry.second;
        connect(entry.first, &QLineEdit::textEdited, this,
                [this, field](const QString& t) { logic.Session.*field = t.toStdString(); });
    }
    PageControl1->addTab(normal, "Normal");

    // Tab "Burst": the received characters go to a burst file.
    auto* burst = new QWidget(PageControl1);
    burst->setObjectName("TabBurst");
    auto* bl = new QVBoxLayout(burst);
    auto* bform = new QFormLayout;
    cbBurstFormat = new QComboBox(burst);
    cbBurstFormat->setObjectName("cbBurstFormat");
    // Only the index of the chosen format, not its text, goes to StartBurstCapture, so the combo
    // must keep the order of BurstFormats. The same holds for BurstUnits below.
    for (const char* f : BurstFormats)
        cbBurstFormat->addItem(f);
    cbBurstUnit = new QComboBox(burst);
    cbBurstUnit->setObjectName("cbBurstUnit");
    for (const char* u : BurstUnits)
        cbBurstUnit->addItem(u);
    Edit6 = lineEdit(burst, "Edit6", 100);
    EditBurstFile = lineEdit(burst, "EditBurstFile", 0);
    EditBurstFile->setReadOnly(true);
    EditBurstFile->setMinimumWidth(220);
    SpeedButton1 = new QToolButton(burst);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    SpeedButton1->setToolTip("Choose the burst file and start saving");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditBurstFile, 1);
    fileRow->addWidget(SpeedButton1);
    bform->addRow("Format:", cbBurstFormat);
    bform->addRow("Unit:", cbBurstUnit);
    bform->addRow("Instrument number:", Edit6);
    bform->addRow(NewLabelFor("Burst file:", burst, EditBurstFile), fileRow);
    bl->addLayout(bform);
    BitBtn3 = new QPushButton("Cancel", burst);
    BitBtn3->setObjectName("BitBtn3");
    auto* bb = new QHBoxLayout;
    bb->addStretch(1);
    bb->addWidget(BitBtn3);
    bl->addLayout(bb);
    bl->addStretch(1);
    connect(cbBurstFormat, &QComboBox::currentIndexChanged, this, [this] { cbBurstFormatChange(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // The Burst tab's Cancel ends the read-out the same way as the main Stop button.
    connect(BitBtn3, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    PageControl1->addTab(burst, "Burst");
    cbBurstFormatChange();
    return page;
}

// Prepares the page each time it is shown. It loads the typed header from the session and the
// start position from the GPS panel, selects tab Normal, enables Start and OK, and puts the focus
// on the instrument number.
void TDownloadDlg::fillEkstraPage()
{
    showTypedHeader();
    // The start position comes from the main window's GPS panel while
    // positions are used; otherwise it cannot be typed.
    GroupPos->setEnabled(UseGpsPos);
    // Host.GpsPanel is only called when it is set, and its result is tested as well. When the
    // result is empty, the position edits keep whatever they held before.
    if (UseGpsPos && logic.Session.Host.GpsPanel) {
        if (const auto p = logic.Session.Host.GpsPanel()) {
            EditLatDeg->setText(qs(p->LatDeg));
            EditLatMin->setText(qs(p->LatMin));
            EditLatNS->setText(qs(p->LatNS));
            EditLongDeg->setText(qs(p->LonDeg));
            EditLongMin->setText(qs(p->LonMin));
            EditLongEW->setText(qs(p->LonEW));
        }
    }
    PageControl1->setCurrentIndex(0);
    StartBtn->setEnabled(true);
    OkBtn2->setEnabled(true);
    Edit1->setFocus();
}

// An edit is only written when its text differs from the session's value. An edit the user is
// typing in therefore keeps its cursor and selection when Refresh runs and the value already
// matches.
void TDownloadDlg::showTypedHeader()
{
    const TDownloadSession& s = logic.Session;
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {Edit1, &s.Edit1}, {EditInstr, &s.EditInstr}, {Edit3, &s.Edit3}, {Edit4, &s.Edit4}, {Edit5, &s.Edit5}};
    for (const auto& [edit, text] : fields) {
        const QString t = qs(*text);
        if (edit->text() != t)
            edit->setText(t);
    }
}

void TDownloadDlg::StartBtnClick()
{
    // The wake lets other events run, so a second Start could arrive while logic.Starting() is
    // true. That click is ignored rather than starting a second, nested wake.
    if (logic.Starting())
        return;
    // The flag is cleared before the wake; CancelBtn2Click sets it if Cancel is pressed while the
    // wake runs.
    stopAfterStart_ = false;
    StartBtn->setEnabled(false);
    OkBtn2->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int r = logic.Start();
    QApplication::restoreOverrideCursor();
    StartBtn->setEnabled(true);
    OkBtn2->setEnabled(true);
    Refresh();
    // A Cancel pressed during the wake is carried out only now, after logic.Start has returned and
    // the buttons and cursor are restored. It runs as a Stop, and the result from Start is
    // dropped.
    if (stopAfterStart_) {
        stopAfterStart_ = false;
        StopBtnClick();
        return;
    }
    // Any result other than mrNone from Start closes the dialog with that result.
    if (r != mrNone)
        closeWith(r);
}

void TDownloadDlg::CancelBtn2Click()
{
    if (logic.Starting()) {
        // The wake gives up at its next check; the stop follows it.
        stopAfterStart_ = true;
        logic.AbortStart();
        return;
    }
    StopBtnClick();
}

// Every typed field and the six start position edits are copied into the session before its check
// runs. The session therefore judges the whole header, including fields that were filled by
// setText and never typed.
void TDownloadDlg::OkBtn2Click()
{
    TDownloadSession& s = logic.Session;
    s.Edit1 = text(Edit1);
    s.EditInstr = text(EditInstr);
    s.Edit3 = text(Edit3);
    s.Edit4 = text(Edit4);
    s.Edit5 = text(Edit5);
    s.LogPosEdits.LatDeg = text(EditLatDeg);
    s.LogPosEdits.LatMin = text(EditLatMin);
    s.LogPosEdits.LatNS = text(EditLatNS);
    s.LogPosEdits.LonDeg = text(EditLongDeg);
    s.LogPosEdits.LonMin = text(EditLongMin);
    s.LogPosEdits.LonEW = text(EditLongEW);
    QLineEdit* focus = nullptr;
    // The session names a field it refuses, or None. Only the degree edits of the position can
    // receive the focus.
    switch (s.OkBtn2Click()) {
    case TypedField::None: break;
    case TypedField::InstrumentNo: focus = Edit1; break;
    case TypedField::SensorCode: focus = EditInstr; break;
    case TypedField::Date: focus = Edit4; break;
    case TypedField::Time: focus = Edit5; break;
    case TypedField::Interval: focus = Edit3; break;
    case TypedField::LatDeg: focus = EditLatDeg; break;
    case TypedField::LonDeg: focus = EditLongDeg; break;
    }
    // Refresh runs before the focus moves, so the refused field ends up focused, with its text
    // selected for retyping.
    Refresh();
    if (focus) {
        focus->setFocus();
        focus->selectAll();
    }
}

// Format index 0 forces unit index 0 and disables the unit box; any other format lets the user
// choose the unit. For example, going from format 2 back to format 0 resets the unit to 0.
void TDownloadDlg::cbBurstFormatChange()
{
    if (cbBurstFormat->currentIndex() == 0) {
        cbBurstUnit->setCurrentIndex(0);
        cbBurstUnit->setEnabled(false);
    } else {
        cbBurstUnit->setEnabled(true);
    }
}

// Asks for a file to save in the session's data folder. If the prompt is cancelled, nothing is
// changed and Refresh does not run.
void TDownloadDlg::SpeedButton1Click()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.filter = "Burst Files (*.burst)|*.burst|All files(*.*)|*.*";
    c.initialDir = logic.Session.DataFolder;
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return;
    // The format and unit go to the session by index, with the instrument number from Edit6. The
    // file name appears only when the capture started, but Refresh runs either way.
    if (logic.Session.StartBurstCapture(*chosen, cbBurstFormat->currentIndex(), cbBurstUnit->currentIndex(),
                                        text(Edit6)))
        EditBurstFile->setText(qs(BurstCaptureName(*chosen)));
    Refresh();
}

} // namespace kvui
