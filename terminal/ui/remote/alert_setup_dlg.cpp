/*
 * A modal dialog of alert settings on five tabs: alert delays and ways of sending, relative and
 * absolute limits for three values, the SMS port and numbers, and the mail server and addresses.
 * The values live in logic as strings, flags and indices; load copies them into the widgets and
 * store copies the widgets back. ShowModal opens on the first tab, asks logic whether to show,
 * loads and runs the dialog. A change of tab, OK and the test button each store first and then
 * hand over to logic. The loading_ flag keeps load's own change of tab from starting another store
 * and load.
 */
#include "terminal/ui/remote/alert_setup_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/ui/export/dialog_fields.h"
#include "terminal/ui/one_line_edits.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvui {

// The instance pointer is cleared by the destructor when it still points at this dialog.
FormVar<TdlgAlertSetup> dlgAlertSetup;

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// A width of 0 leaves the edit without a maximum width.
QLineEdit* edit(QWidget* parent, const QString& name, int width = 0)
{
    QLineEdit* e = NamedEdit(parent, name.toUtf8().constData());
    if (width)
        e->setMaximumWidth(width);
    return e;
}

QCheckBox* box(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    return b;
}

// A row of a page: caption, edit, unit.
void row(QGridLayout* g, int r, const QString& caption, QWidget* w, const QString& unit = {}, QWidget* after = nullptr)
{
    // The grid columns are: 0 caption, 1 control, 2 unit, 3 an optional widget such as the Active
    // box. Column 4 stretches, so these columns stay packed to the left.
    auto* label = new QLabel(caption, g->parentWidget());
    label->setBuddy(w);
    g->addWidget(label, r, 0);
    g->addWidget(w, r, 1);
    if (!unit.isEmpty())
        g->addWidget(new QLabel(unit, g->parentWidget()), r, 2);
    if (after)
        g->addWidget(after, r, 3);
}

// A row whose edit takes the page's width.
void wideRow(QGridLayout* g, int r, const QString& caption, QWidget* w)
{
    auto* label = new QLabel(caption, g->parentWidget());
    label->setBuddy(w);
    g->addWidget(label, r, 0);
    // The edit spans columns 1 to 4 and so reaches into the stretching column.
    g->addWidget(w, r, 1, 1, 4);
}

QGridLayout* pageGrid(QWidget* page)
{
    auto* g = new QGridLayout(page);
    g->setColumnStretch(4, 1);
    // No row gets near 20, so this empty row takes the spare height and keeps the rows at the top.
    g->setRowStretch(20, 1);
    g->setHorizontalSpacing(8);
    return g;
}

} // namespace

TdlgAlertSetup::TdlgAlertSetup(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgAlertSetup");
    setWindowTitle("Alert settings");
}

void TdlgAlertSetup::BuildContents()
{
    auto* top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    top->addWidget(PageControl1);

    // The maximum width in pixels of the edits that hold numbers.
    constexpr int kNumber = 90;
    // Index i of units, names and every per-value array (edtMaxDiff, edtMin, edtMax, cbRel, cbMin,
    // cbMax) means the same value. Index 0 is turbidity and 1 is fluorescence.
    const QString units[3] = {qs(ParamDescriptors[piTurbidity].UnitText), qs(ParamDescriptors[piFluorescence].UnitText),
                              "%"};
    const char* names[3] = {"T", "F", "O2"};

    // "Alert"
    {
        auto* page = new QWidget;
        auto* g = pageGrid(page);
        edtWarnTm = edit(page, "edtWarnTm", kNumber);
        edtAlarmTm = edit(page, "edtAlarmTm", kNumber);
        edtMinDepth = edit(page, "edtMinDepth", kNumber);
        EdtMaxDepth = edit(page, "EdtMaxDepth", kNumber);
        EdtMaxDepth->setToolTip("\"All\": no lower limit");
        row(g, 0, "Warning delay (Q61)", edtWarnTm, "min");
        row(g, 1, "Alarm delay (Q61)", edtAlarmTm, "min");
        row(g, 2, "Min depth (KTR9)", edtMinDepth, "m");
        row(g, 3, "Max depth (KTR9)", EdtMaxDepth, "m");
        cbSendSMS = box(page, "cbSendSMS", "Send SMS");
        cbSendMail = box(page, "cbSendMail", "Send e-mail");
        cbSendAll = box(page, "cbSendAll", "Send all values");
        cbSendAll->setToolTip("Include all active values in alert messages");
        g->addWidget(cbSendSMS, 4, 0, 1, 3);
        g->addWidget(cbSendMail, 5, 0, 1, 3);
        g->addWidget(cbSendAll, 6, 0, 1, 3);
        BitBtn1 = new QPushButton("Send test alert", page);
        BitBtn1->setObjectName("BitBtn1");
        g->addWidget(BitBtn1, 7, 0, 1, 2, Qt::AlignLeft);
        PageControl1->addTab(page, "Alert");
    }
    // "Relative"
    {
        auto* page = new QWidget;
        auto* g = pageGrid(page);
        for (int i = 0; i < 3; ++i) {
            // The object names are built from the short names, for example "edtMaxDiffT" and
            // "cbRelO2".
            edtMaxDiff[i] = edit(page, QString("edtMaxDiff%1").arg(names[i]), kNumber);
            cbRel[i] = box(page, QString("cbRel%1").arg(names[i]), "Active");
            // The Active box goes in column 3, beside the unit.
            row(g, i, QString("Max diff %1").arg(names[i]), edtMaxDiff[i], units[i], cbRel[i]);
        }
        PageControl1->addTab(page, "Relative");
    }
    // "Absolute"
    {
        auto* page = new QWidget;
        auto* g = pageGrid(page);
        for (int i = 0; i < 3; ++i) {
            edtMin[i] = edit(page, QString("edtMin%1").arg(names[i]), kNumber);
            cbMin[i] = box(page, QString("cbMin%1").arg(names[i]), "Active");
            row(g, i, QString("Min %1").arg(names[i]), edtMin[i], units[i], cbMin[i]);
        }
        for (int i = 0; i < 3; ++i) {
            edtMax[i] = edit(page, QString("edtMax%1").arg(names[i]), kNumber);
            cbMax[i] = box(page, QString("cbMax%1").arg(names[i]), "Active");
            // The maxima take rows 3 to 5, under the three minima.
            row(g, 3 + i, QString("Max %1").arg(names[i]), edtMax[i], units[i], cbMax[i]);
        }
        PageControl1->addTab(page, "Absolute");
    }
    // "SMS"
    {
        auto* page = new QWidget;
        auto* g = pageGrid(page);
        cbSMSPort = new QComboBox(page);
        cbSMSPort->setObjectName("cbSMSPort");
        cbSMSSpeed = new QComboBox(page);
        cbSMSSpeed->setObjectName("cbSMSSpeed");
        edtPIN = edit(page, "edtPIN", kNumber);
        edtPIN->setEchoMode(QLineEdit::Password);  // the SIM PIN is a secret
        edtNumber = edit(page, "edtNumber");
        edtNumber->setToolTip("Comma separated");
        edtNumber->setMinimumWidth(260);
        row(g, 0, "Port", cbSMSPort);
        row(g, 1, "Speed", cbSMSSpeed);
        row(g, 2, "PIN", edtPIN);
        wideRow(g, 3, "Numbers", edtNumber);
        PageControl1->addTab(page, "SMS");
    }
    // "e-mail"
    {
        auto* page = new QWidget;
        auto* g = pageGrid(page);
        // The loop below also reaches edtNumber, which the SMS page made. That page must therefore
        // be built before this one.
        edtSender = edit(page, "edtSender");
        edtServerPort = edit(page, "edtServerPort", kNumber);
        edtServer = edit(page, "edtServer");
        edtRecipient = edit(page, "edtRecipient");
        edtRecipient->setToolTip("Comma separated");
        // Both hold comma lists (a semicolon reads as a comma): a column of
        // numbers or addresses pasted one per line becomes that list.
        for (QLineEdit* e : {edtNumber, edtRecipient})
            ListLineBreaks(e, u',', u';');
        for (QLineEdit* e : {edtSender, edtServer, edtRecipient})
            e->setMinimumWidth(260);
        wideRow(g, 0, "Sender", edtSender);
        wideRow(g, 1, "SMTP server", edtServer);
        row(g, 2, "Port", edtServerPort);
        wideRow(g, 3, "Recipients", edtRecipient);
        PageControl1->addTab(page, "e-mail");
    }

    auto* buttons = new QDialogButtonBox(this);
    // The OK and Cancel clicks are connected directly below rather than through the box's signals.
    // OK therefore runs OKBtnClick, which may still reject.
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName("CancelBtn");
    top->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The test alert goes the ways that are ticked; with none it has nothing to do.
    for (QCheckBox* b : {cbSendSMS, cbSendMail})
        connect(b, &QCheckBox::toggled, this,
                [this] { BitBtn1->setEnabled(cbSendSMS->isChecked() || cbSendMail->isChecked()); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        // Without this guard, load's own setCurrentIndex would store and reload the dialog in the
        // middle of a load.
        if (!loading_)
            pageChanged();
    });

    // FormCreate runs before the speed items are read. The speed list is filled only once here,
    // while the port list is refilled on every load.
    logic.FormCreate();
    for (const auto& s : logic.cbSMSSpeedItems)
        cbSMSSpeed->addItem(qs(s));
    PageControl1->setCurrentIndex(0);
}

TdlgAlertSetup::~TdlgAlertSetup()
{
    // The pointer is cleared only when it still names this dialog, so another instance set in its
    // place stays.
    if (dlgAlertSetup == this)
        dlgAlertSetup = nullptr;
}

void TdlgAlertSetup::load()
{
    loading_ = true;
    const TdlgAlertSetupLogic& l = logic;
    edtWarnTm->setText(qs(l.edtWarnTm));
    edtAlarmTm->setText(qs(l.edtAlarmTm));
    edtMinDepth->setText(qs(l.edtMinDepth));
    EdtMaxDepth->setText(qs(l.EdtMaxDepth));
    for (int i = 0; i < 3; ++i) {
        edtMaxDiff[i]->setText(qs(l.edtMaxDiff[i]));
        edtMin[i]->setText(qs(l.edtMin[i]));
        edtMax[i]->setText(qs(l.edtMax[i]));
        cbRel[i]->setChecked(l.cbRel[i]);
        cbMin[i]->setChecked(l.cbMin[i]);
        cbMax[i]->setChecked(l.cbMax[i]);
    }
    cbSendSMS->setChecked(l.cbSendSMS);
    cbSendSMS->setEnabled(l.cbSendSMSEnabled);
    cbSendMail->setChecked(l.cbSendMail);
    cbSendMail->setEnabled(l.cbSendMailEnabled);
    cbSendAll->setChecked(l.cbSendAll);
    // The test button follows the same rule as the toggled handler: it is enabled when at least
    // one way of sending is ticked.
    BitBtn1->setEnabled(l.cbSendSMS || l.cbSendMail);
    // The list is cleared first, so repeated loads do not add the ports again. The index is set
    // only after the items are in place.
    cbSMSPort->clear();
    for (const auto& p : l.cbSMSPortItems)
        cbSMSPort->addItem(qs(p));
    cbSMSPort->setCurrentIndex(l.cbSMSPort);
    // The speed items were filled once at build time, so only the index changes here.
    cbSMSSpeed->setCurrentIndex(l.cbSMSSpeed);
    edtPIN->setText(qs(l.edtPIN));
    edtNumber->setText(qs(l.edtNumber));
    edtSender->setText(qs(l.edtSender));
    edtServerPort->setText(qs(l.edtServerPort));
    edtServer->setText(qs(l.edtServer));
    edtRecipient->setText(qs(l.edtRecipient));
    PageControl1->setCurrentIndex(l.Page);
    loading_ = false;
}

void TdlgAlertSetup::store()
{
    TdlgAlertSetupLogic& l = logic;
    const auto t = [](QLineEdit* e) { return e->text().toStdString(); };
    l.edtWarnTm = t(edtWarnTm);
    l.edtAlarmTm = t(edtAlarmTm);
    l.edtMinDepth = t(edtMinDepth);
    l.EdtMaxDepth = t(EdtMaxDepth);
    for (int i = 0; i < 3; ++i) {
        l.edtMaxDiff[i] = t(edtMaxDiff[i]);
        l.edtMin[i] = t(edtMin[i]);
        l.edtMax[i] = t(edtMax[i]);
        l.cbRel[i] = cbRel[i]->isChecked();
        l.cbMin[i] = cbMin[i]->isChecked();
        l.cbMax[i] = cbMax[i]->isChecked();
    }
    l.cbSendSMS = cbSendSMS->isChecked();
    l.cbSendMail = cbSendMail->isChecked();
    l.cbSendAll = cbSendAll->isChecked();
    l.cbSMSPort = cbSMSPort->currentIndex();
    l.cbSMSSpeed = cbSMSSpeed->currentIndex();
    l.edtPIN = t(edtPIN);
    l.edtNumber = t(edtNumber);
    l.edtSender = t(edtSender);
    l.edtServerPort = t(edtServerPort);
    l.edtServer = t(edtServer);
    l.edtRecipient = t(edtRecipient);
    // The current tab is handed to logic together with the values.
    l.Page = PageControl1->currentIndex();
}

void TdlgAlertSetup::pageChanged()
{
    // Edits are stored first, so logic's reaction to the new tab sees them. The load afterwards
    // shows whatever logic changed.
    store();
    logic.PageControl1Change();
    load();
}

bool TdlgAlertSetup::ShowModal()
{
    // Every opening starts on the first tab. When FormShow refuses, the dialog is not run and the
    // result is false.
    logic.Page = 0;
    if (!logic.FormShow())
        return false;
    load();
    return exec() == QDialog::Accepted;
}

void TdlgAlertSetup::OKBtnClick()
{
    store();
    // Logic decides the outcome, and the dialog closes either way. ShowModal returns true only on
    // acceptance.
    if (logic.OKBtnClick())
        accept();
    else
        reject();
}

void TdlgAlertSetup::BitBtn1Click()
{
    // Storing first lets the test use edits not yet confirmed with OK. The test runs before this
    // method returns, under the busy cursor.
    store();
    BitBtn1->setEnabled(false);  // one test at a time; the window keeps working while it runs
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const std::string report = logic.BitBtn1Click();
    QApplication::restoreOverrideCursor();
    // The button is enabled again from the boxes ticked now, not from its state before the test.
    BitBtn1->setEnabled(cbSendSMS->isChecked() || cbSendMail->isChecked());
    // An empty report shows nothing. Otherwise the report is shown without its last character.
    if (!report.empty())
        platform::inform(report.substr(0, report.size() - 1), "Send test alert");
}

} // namespace kvui
