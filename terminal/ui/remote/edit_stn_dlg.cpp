/*
 * Builds the station editor and keeps its widgets in step with TDlgEditStnLogic, which holds every
 * value as a string or flag. Each user change runs the same cycle: store() copies the edit texts
 * into the logic, a logic setter applies the change, and load() writes all texts, checks and
 * enabled states back. The loading_ flag makes the handlers ignore the signals that load() itself
 * raises. ShowModal lets the logic refuse before the dialog opens. OK lets the logic validate, and
 * on failure the dialog reloads and moves focus to the field the logic names.
 */
#include "terminal/ui/remote/edit_stn_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/ui/export/dialog_fields.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

// Shared instance; the destructor clears it only while it still points at that dialog.
FormVar<TDlgEditStn> DlgEditStn;

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TDlgEditStn::TDlgEditStn(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("DlgEditStn");
    setWindowTitle("Edit station");
}

void TDlgEditStn::BuildContents()
{
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(1, 1);
    top->addLayout(grid);

    using L = TDlgEditStnLogic;
    edtName = NamedEdit(this, "edtName", L::kTextLimit);
    cbType = new QComboBox(this);
    cbType->setObjectName("cbType");
    edtFolder = NamedEdit(this, "edtFolder", L::kFolderLimit);
    // Read-only because the folder changes only through LoadBtn, whose chooser result goes through
    // logic.LoadBtnClick and then back in via load().
    edtFolder->setReadOnly(true);
    LoadBtn = new QToolButton(this);
    LoadBtn->setObjectName("LoadBtn");
    LoadBtn->setText("...");
    LoadBtn->setToolTip("Choose the folder of the station's files");
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName("lblPrefix");
    edtPrefix = NamedEdit(this, "edtPrefix", L::kTextLimit);
    edtUrl = NamedEdit(this, "edtUrl", L::kUrlLimit);
    cbFTP = new QCheckBox("Use FTP", this);
    cbFTP->setObjectName("cbFTP");
    edtDays = NamedEdit(this, "edtDays", 10);
    edtUser = NamedEdit(this, "edtUser", L::kTextLimit);
    edtPass = NamedEdit(this, "edtPass", L::kTextLimit);
    edtPass->setEchoMode(QLineEdit::Password);
    edtInt = NamedEdit(this, "edtInt", 10);
    cbInt = new QCheckBox("Auto interval", this);
    cbInt->setObjectName("cbInt");
    cbActive = new QCheckBox("Active", this);
    cbActive->setObjectName("cbActive");

    int row = 0;
    // Puts the label in column 0 and the widget across columns 1 to 3, then moves to the next row.
    // A label passed in is reused instead of a new one, and the label is returned so callers can
    // point its buddy at an inner field.
    const auto add = [&](const char* caption, QWidget* w, QLabel* label = nullptr) {
        if (!label)
            label = new QLabel(caption, this);
        label->setBuddy(w);
        grid->addWidget(label, row, 0);
        grid->addWidget(w, row, 1, 1, 3);
        ++row;
        return label;
    };
    add("Name", edtName);
    add("Station type", cbType);
    {
        auto* folder = new QWidget(this);
        auto* h = new QHBoxLayout(folder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edtFolder, 1);
        h->addWidget(LoadBtn);
        // The label names the field, not the row that holds it.
        LabelFor(add("Folder name", folder), edtFolder);
        edtFolder->setMinimumWidth(280);
    }
    // Empty caption, because load() sets lblPrefix's text from the logic.
    add("", edtPrefix, lblPrefix);
    add("Station URL", edtUrl);
    // This row puts two controls side by side (check box in column 1, days label and edit in
    // columns 2 and 3), so it is laid out by hand and the row is advanced explicitly.
    grid->addWidget(cbFTP, row, 1);
    auto* daysLabel = new QLabel("Sync max days", this);
    daysLabel->setBuddy(edtDays);
    grid->addWidget(daysLabel, row, 2, Qt::AlignRight);
    grid->addWidget(edtDays, row, 3);
    edtDays->setMaximumWidth(80);
    ++row;
    add("Username", edtUser);
    add("Password", edtPass);
    {
        auto* interval = new QWidget(this);
        auto* h = new QHBoxLayout(interval);
        h->setContentsMargins(0, 0, 0, 0);
        edtInt->setMaximumWidth(80);
        h->addWidget(edtInt);
        h->addWidget(new QLabel("min", interval));
        h->addSpacing(16);
        h->addWidget(cbInt);
        h->addStretch(1);
        LabelFor(add("Read interval", interval), edtInt);
        // Focusing the row's container moves focus to edtInt, so the label's buddy and tab order
        // land on the edit.
        interval->setFocusProxy(edtInt);
    }
    grid->addWidget(cbActive, row, 1);
    ++row;

    rgRelasjon = new QGroupBox("Station type", this);
    rgRelasjon->setObjectName("rgRelasjon");
    auto* rl = new QHBoxLayout(rgRelasjon);
    const char* items[] = {"Stand alone", "Reference", "Slave"};
    // Button i stands for relation value i: load() checks the button whose index equals
    // logic.rgRelasjon, and a click passes i to SetRelation.
    for (int i = 0; i < 3; ++i) {
        rgItems[i] = new QRadioButton(items[i], rgRelasjon);
        rgItems[i]->setObjectName(QString("rgRelasjon%1").arg(i));
        rl->addWidget(rgItems[i]);
        connect(rgItems[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled fires for the button going off as well as the one going on. Reacting only to
            // the on signal runs the cycle once per change.
            if (loading_ || !on)
                return;
            // Storing first keeps text typed but not yet stored, since load() rewrites every edit
            // from the logic.
            store();
            logic.SetRelation(i);
            load();
        });
    }
    rl->addStretch(1);
    top->addWidget(rgRelasjon);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName("CancelBtn");
    top->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The combo index is passed straight to SetType, so it follows the order of the items added
    // below: Q61 is 0, KTR9 is 1.
    connect(cbType, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (loading_)
            return;
        store();
        logic.SetType(i);
        load();
    });
    // Wires a check box to a logic setter, given as a member-function pointer, with the same
    // store, set, load cycle.
    const auto box = [this](QCheckBox* b, void (TDlgEditStnLogic::*set)(bool)) {
        connect(b, &QCheckBox::toggled, this, [this, set](bool on) {
            if (loading_)
                return;
            store();
            (logic.*set)(on);
            load();
        });
    };
    box(cbFTP, &TDlgEditStnLogic::SetFtp);
    box(cbInt, &TDlgEditStnLogic::SetAutoInterval);
    box(cbActive, &TDlgEditStnLogic::SetActive);
    connect(LoadBtn, &QToolButton::clicked, this, [this] {
        store();
        // The logic receives a chooser callback. The callback opens a folder prompt at start and
        // returns false, leaving chosen untouched, when the prompt yields nothing or an empty
        // path.
        logic.LoadBtnClick([](const std::string& start, std::string& chosen) {
            platform::FileChoice c;
            c.kind = platform::FileChoice::Kind::Folder;
            c.title = "Folder of the station's files";
            c.initialDir = start;
            const auto r = platform::prompt().chooseFile(c);
            if (!r || r->empty())
                return false;
            chosen = *r;
            return true;
        });
        load();
    });

    // The logic is initialised before the first load() so the widgets show its values.
    logic.FormCreate();
    // loading_ is false here, so filling the empty combo moves its index from -1 to 0 and runs the
    // handler above once (store, SetType(0), load) before the final load().
    cbType->addItems({"Q61", "KTR9"});
    load();
}

TDlgEditStn::~TDlgEditStn()
{
    if (DlgEditStn == this)
        DlgEditStn = nullptr;
}

void TDlgEditStn::load()
{
    // Every setText, setChecked and setCurrentIndex below can emit a signal; the handlers see
    // loading_ and return.
    loading_ = true;
    const TDlgEditStnLogic& l = logic;
    const auto text = [](QLineEdit* e, const std::string& s) {
        // Only a changed text is written, so an edit whose value is unchanged keeps its cursor
        // position and undo history.
        if (e->text() != qs(s))
            e->setText(qs(s));
    };
    text(edtName, l.edtName);
    text(edtFolder, l.edtFolder);
    text(edtPrefix, l.edtPrefix);
    text(edtUrl, l.edtUrl);
    text(edtDays, l.edtDays);
    text(edtUser, l.edtUser);
    text(edtPass, l.edtPass);
    text(edtInt, l.edtInt);
    edtName->setReadOnly(l.edtNameReadOnly);
    cbType->setCurrentIndex(l.cbType);
    for (int i = 0; i < 3; ++i)
        rgItems[i]->setChecked(l.rgRelasjon == i);
    rgRelasjon->setEnabled(l.rgRelasjonEnabled);
    cbFTP->setChecked(l.cbFTP);
    cbFTP->setEnabled(l.cbFTPEnabled);
    edtDays->setEnabled(l.edtDaysEnabled);
    cbInt->setChecked(l.cbInt);
    cbInt->setEnabled(l.cbIntEnabled);
    edtInt->setEnabled(l.edtIntEnabled);
    cbActive->setChecked(l.cbActive);
    lblPrefix->setText(qs(l.lblPrefix));
    loading_ = false;
}

// Only the edit texts are copied; the combo, radio buttons and check boxes reach the logic at once
// through its setters.
void TDlgEditStn::store()
{
    TDlgEditStnLogic& l = logic;
    l.edtName = edtName->text().toStdString();
    l.edtFolder = edtFolder->text().toStdString();
    l.edtPrefix = edtPrefix->text().toStdString();
    l.edtUrl = edtUrl->text().toStdString();
    l.edtDays = edtDays->text().toStdString();
    l.edtUser = edtUser->text().toStdString();
    l.edtPass = edtPass->text().toStdString();
    l.edtInt = edtInt->text().toStdString();
}

bool TDlgEditStn::ShowModal()
{
    // If the logic refuses, the dialog never opens and the call returns false, as if cancelled.
    if (!logic.FormShow())
        return false;
    load();
    if (logic.Focus == TDlgEditStnLogic::TFocus::Name)
        edtName->setFocus();
    else
        cbType->setFocus();
    // Only OKBtnClick calls accept(); Cancel or closing the window makes exec() return Rejected,
    // so the result is false.
    return exec() == QDialog::Accepted;
}

void TDlgEditStn::OKBtnClick()
{
    store();
    // The logic validates the stored values. On false the dialog stays open.
    if (logic.OKBtnClick()) {
        accept();
        return;
    }
    // Reloading shows any values the logic changed during validation. Focus then goes to the name
    // with its text selected, or to LoadBtn for the folder, because the folder edit is read-only.
    // Any other Focus value leaves focus where it is.
    load();
    if (logic.Focus == TDlgEditStnLogic::TFocus::Name) {
        edtName->setFocus();
        edtName->selectAll();
    } else if (logic.Focus == TDlgEditStnLogic::TFocus::Folder) {
        LoadBtn->setFocus();
    }
}

} // namespace kvui
