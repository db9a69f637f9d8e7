/*
 * Builds the three-page automatic readout dialog around a TdlgAutoReadoutLogic, logic, which holds
 * the stations, the selected index and the register and read-out folders. The Setup page edits one
 * station at a time: ShowStation copies the logic's fields into the controls, ShownFields reads
 * them back, and ConfirmStationChanges offers to store them before each step that leaves or
 * replaces the shown station, such as changing tab or station, adding, starting or closing.
 * FillLists rebuilds both station lists from the logic with filling_ raised, so the signals it
 * causes don't run the handlers. A start button fills the call list dialog's logic and accepts the
 * dialog.
 */
#include "terminal/ui/calllist/auto_readout_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "platform/paths.h"
#include "platform/prompt.h"
#include "terminal/ui/calllist/call_list_dlg.h"
#include "terminal/ui/calllist/station_name_dlg.h"
#include "terminal/ui/core/calllist/call_list_logic.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

FormVar<TdlgAutoReadout> dlgAutoReadout;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Adds a trailing '/' unless one is there or the text is empty, so an unset folder stays empty for
// StartClick to detect: "data" gives "data/".
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Index 0 is Sunday; box i shows the first three letters of kWeekDays[i] and stands for bit i of a
// station's WeekDays.
const char* kWeekDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

} // namespace

TdlgAutoReadout::TdlgAutoReadout(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgAutoReadout");
    setWindowTitle("Automatic readout");
}

void TdlgAutoReadout::BuildContents()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->addTab(buildInitiatePage(), "Initiate readout");
    PageControl1->addTab(buildSetupPage(), "Setup stations");
    PageControl1->addTab(buildFilesPage(), "Files");
    CloseBtn = new QPushButton("Close", this);
    CloseBtn->setObjectName("CloseBtn");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    auto* top = new QVBoxLayout(this);
    top->addWidget(PageControl1);
    top->addLayout(bottom);
    connect(CloseBtn, &QPushButton::clicked, this, &TdlgAutoReadout::reject);
    // Leaving a tab asks about unsaved station edits, except while the lists are being refilled.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!filling_)
            ConfirmStationChanges();
    });
    PageControl1->setCurrentIndex(0);
    // The form has no default button: Enter typed in a field does nothing,
    // where Qt would give it to the first button ("&All", ticking every
    // station for the next run). The focused button still takes Space.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    ReadSettings();
}

void TdlgAutoReadout::ReadSettings()
{
    // A settings reader gives the database folder and then the files folder. An empty database
    // folder falls back to the user data folder, while an empty files folder stays empty. Without
    // a reader only the database folder is set.
    if (CallListSettings.read) {
        const auto s = CallListSettings.read();
        logic.DatabaseFolder = withSlash(s.first.empty() ? platform::userDataFolder() : s.first);
        logic.FilesPath = withSlash(s.second);
    } else {
        logic.DatabaseFolder = withSlash(platform::userDataFolder());
    }
    showFolders();
}

void TdlgAutoReadout::showFolders()
{
    // A label is skipped when it has not been built yet.
    if (lblDatabase)
        lblDatabase->setText(q(logic.DatabaseFolder + calllist::RegisterFileName));
    if (lblFiles)
        lblFiles->setText(q(logic.FilesPath));
}

QWidget* TdlgAutoReadout::buildInitiatePage()
{
    auto* page = new QWidget;
    auto* caption = new QLabel("Code\tStation name", page);
    clbStations = new QListWidget(page);
    clbStations->setObjectName("clbStations");
    clbStations->setMinimumHeight(180);
    LabelFor(caption, clbStations);
    btnAll = new QPushButton("&All", page);
    btnAll->setObjectName("btnAll");
    btnNone = new QPushButton("&None", page);
    btnNone->setObjectName("btnNone");
    // These defaults are written again on the first showing, in showEvent.
    edtReadTime = new QLineEdit("18:00", page);
    edtReadTime->setObjectName("edtReadTime");
    edtRetryInterval = new QLineEdit("15", page);
    edtRetryInterval->setObjectName("edtRetryInterval");
    edtRetries = new QLineEdit("5", page);
    edtRetries->setObjectName("edtRetries");
    btnInteractive = new QPushButton("&Interactive", page);
    btnInteractive->setObjectName("btnInteractive");
    btnImmediate = new QPushButton("I&mmediate", page);
    btnImmediate->setObjectName("btnImmediate");
    btnTimed = new QPushButton("&Timed", page);
    btnTimed->setObjectName("btnTimed");
    btnDaily = new QPushButton("&Daily", page);
    btnDaily->setObjectName("btnDaily");

    auto* selection = new QHBoxLayout;
    selection->addWidget(btnAll);
    selection->addWidget(btnNone);
    selection->addStretch();
    auto* settings = new QFormLayout;
    settings->addRow("Read time (hh:mm)", edtReadTime);
    settings->addRow("Retry interval (minutes)", edtRetryInterval);
    settings->addRow("Number of retries", edtRetries);
    auto* starts = new QGroupBox("Start readout", page);
    auto* startRow = new QHBoxLayout(starts);
    for (auto* b : {btnInteractive, btnImmediate, btnTimed, btnDaily})
        startRow->addWidget(b);
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(caption);
    lay->addWidget(clbStations);
    lay->addLayout(selection);
    lay->addLayout(settings);
    lay->addWidget(starts);

    // Ticks or unticks every row of the station check list and changes nothing else.
    const auto setAll = [this](bool on) {
        for (int i = 0; i < clbStations->count(); ++i)
            clbStations->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(btnAll, &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(btnNone, &QPushButton::clicked, this, [setAll] { setAll(false); });
    // The mode numbers go to StartClick and from there to run.Mode and StartMode: 0 interactive, 1
    // immediate, 2 timed, 3 daily.
    connect(btnInteractive, &QPushButton::clicked, this, [this] { StartClick(0); });
    connect(btnImmediate, &QPushButton::clicked, this, [this] { StartClick(1); });
    connect(btnTimed, &QPushButton::clicked, this, [this] { StartClick(2); });
    connect(btnDaily, &QPushButton::clicked, this, [this] { StartClick(3); });
    return page;
}

QWidget* TdlgAutoReadout::buildSetupPage()
{
    auto* page = new QWidget;
    cbStation = new QComboBox(page);
    cbStation->setObjectName("cbStation");
    edtCode = new QLineEdit(page);
    edtCode->setObjectName("edtCode");
    edtCode->setMaxLength(4);
    edtPhone = new QLineEdit(page);
    edtPhone->setObjectName("edtPhone");
    edtPhone->setMaxLength(100);
    edtPhone->setPlaceholderText("telephone number, or host:port");
    edtNumber = new QLineEdit(page);
    edtNumber->setObjectName("edtNumber");
    auto* fields = new QFormLayout;
    fields->addRow("Station", cbStation);
    fields->addRow("Code", edtCode);
    fields->addRow("Telephone / address", edtPhone);
    fields->addRow("Next file number", edtNumber);

    auto* week = new QGroupBox("Weekdays", page);
    auto* weekRow = new QHBoxLayout(week);
    for (int i = 0; i < 7; ++i) {
        WeekDayBoxes[i] = new QCheckBox(QString(kWeekDays[i]).left(3), week);
        WeekDayBoxes[i]->setProperty("Tag", 41 + i);
        weekRow->addWidget(WeekDayBoxes[i]);
    }
    auto* month = new QGroupBox("Days of the month", page);
    auto* grid = new QGridLayout(month);
    for (int d = 0; d < 31; ++d) {
        MonthDayBoxes[d] = new QCheckBox(QString::number(d + 1), month);
        MonthDayBoxes[d]->setProperty("Tag", d + 1);
        // Eight boxes to a row: day 1 sits at row 0, column 0 and day 31 (d = 30) at row 3, column
        // 6.
        grid->addWidget(MonthDayBoxes[d], d / 8, d % 8);
    }
    btnAdd = new QPushButton("&Add...", page);
    btnAdd->setObjectName("btnAdd");
    btnRemove = new QPushButton("&Remove", page);
    btnRemove->setObjectName("btnRemove");
    btnSave = new QPushButton("&Save", page);
    btnSave->setObjectName("btnSave");
    btnExport = new QPushButton("&Export...", page);
    btnExport->setObjectName("btnExport");
    auto* buttons = new QHBoxLayout;
    for (auto* b : {btnAdd, btnRemove, btnSave, btnExport})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(fields);
    lay->addWidget(week);
    lay->addWidget(month);
    lay->addLayout(buttons);
    lay->addStretch();

    // Ignored during a refill, or when the index is already the logic's selection. Edits to the
    // station being left are confirmed first; if they are stored, FillLists puts both lists back
    // on the old selection, so the new index is set again on both lists under filling_ before the
    // new station is shown.
    connect(cbStation, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (filling_ || index == logic.Selected)
            return;
        ConfirmStationChanges();
        logic.Selected = index;
        filling_ = true;  // a stored edit refilled the lists
        cbStation->setCurrentIndex(index);
        clbStations->setCurrentRow(index);
        filling_ = false;
        ShowStation();
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    return page;
}

QWidget* TdlgAutoReadout::buildFilesPage()
{
    auto* page = new QWidget;
    lblDatabase = new QLabel(page);
    lblDatabase->setObjectName("lblDatabase");
    lblFiles = new QLabel(page);
    lblFiles->setObjectName("lblFiles");
    btnDatabase = new QPushButton("Station register...", page);
    btnDatabase->setObjectName("btnDatabase");
    btnFiles = new QPushButton("Folder for read-out files...", page);
    btnFiles->setObjectName("btnFiles");
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel("Station register:", page), 0, 0);
    grid->addWidget(lblDatabase, 0, 1);
    grid->addWidget(btnDatabase, 0, 2);
    grid->addWidget(new QLabel("Read-out files:", page), 1, 0);
    grid->addWidget(lblFiles, 1, 1);
    grid->addWidget(btnFiles, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    connect(btnDatabase, &QPushButton::clicked, this, [this] { DatabaseClick(); });
    connect(btnFiles, &QPushButton::clicked, this, [this] { FilesClick(); });
    return page;
}

// StartMode goes back to -1 on every showing, so a dialog closed without a start reads -1.
// Stations and the default times are loaded only on the first showing; later showings refill from
// the logic's list as it stands.
void TdlgAutoReadout::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    StartMode = -1;
    if (!loaded_) {
        loaded_ = true;
        logic.LoadStations();
        edtReadTime->setText("18:00");
        edtRetryInterval->setText("15");
        edtRetries->setText("5");
    }
    FillLists();
}

void TdlgAutoReadout::FillLists()
{
    filling_ = true;
    cbStation->clear();
    for (const auto& s : logic.Stations)
        cbStation->addItem(q(s.Code + "  " + s.Name));
    // Ticks are kept across the rebuild by row position, not by station; rows beyond the old count
    // start unticked.
    std::vector<bool> checked;
    for (int i = 0; i < clbStations->count(); ++i)
        checked.push_back(clbStations->item(i)->checkState() == Qt::Checked);
    clbStations->clear();
    const auto items = logic.CheckListItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* it = new QListWidgetItem(q(items[i]), clbStations);
        it->setCheckState(i < checked.size() && checked[i] ? Qt::Checked : Qt::Unchecked);
    }
    // Selected is clamped into the station list: with 3 stations a selection of 3 becomes 2, an
    // empty list gives -1, and -1 with stations present becomes 0.
    if (logic.Selected >= static_cast<int>(logic.Stations.size()))
        logic.Selected = static_cast<int>(logic.Stations.size()) - 1;
    if (logic.Selected < 0 && !logic.Stations.empty())
        logic.Selected = 0;
    cbStation->setCurrentIndex(logic.Selected);
    if (logic.Selected >= 0)
        clbStations->setCurrentRow(logic.Selected);
    filling_ = false;
    // ShowStation runs after filling_ is lowered; Remove and Save need a selected station.
    ShowStation();
    btnRemove->setEnabled(logic.Selected >= 0);
    btnSave->setEnabled(logic.Selected >= 0);
}

void TdlgAutoReadout::ShowStation()
{
    const TStationFields f = logic.ShowStation();
    edtCode->setText(q(f.Code));
    edtPhone->setText(q(f.Phone));
    edtNumber->setText(q(f.Number));
    // Bit i of WeekDays ticks weekday box i, and bit d of MonthDays ticks day d + 1: MonthDays
    // 0b101 ticks days 1 and 3. With no station selected all these controls are disabled.
    for (int i = 0; i < 7; ++i)
        WeekDayBoxes[i]->setChecked((f.WeekDays >> i) & 1);
    for (int d = 0; d < 31; ++d)
        MonthDayBoxes[d]->setChecked((f.MonthDays >> d) & 1);
    const bool any = logic.Selected >= 0;
    for (QWidget* w : {static_cast<QWidget*>(edtCode), static_cast<QWidget*>(edtPhone), static_cast<QWidget*>(edtNumber)})
        w->setEnabled(any);
    for (auto* b : WeekDayBoxes)
        b->setEnabled(any);
    for (auto* b : MonthDayBoxes)
        b->setEnabled(any);
}

// Packs the ticks with the same bit layout that ShowStation reads, so ConfirmStationChanges can
// compare the shown fields with the stored station.
TStationFields TdlgAutoReadout::ShownFields() const
{
    TStationFields f;
    f.Code = edtCode->text().toStdString();
    f.Phone = edtPhone->text().toStdString();
    f.Number = edtNumber->text().toStdString();
    for (int i = 0; i < 7; ++i)
        if (WeekDayBoxes[i]->isChecked())
            f.WeekDays |= static_cast<uint8_t>(1u << i);
    for (int d = 0; d < 31; ++d)
        if (MonthDayBoxes[d]->isChecked())
            f.MonthDays |= 1u << d;
    return f;
}

void TdlgAutoReadout::ConfirmStationChanges()
{
    // Nothing is asked when the shown fields match the stored station. Yes stores them and refills
    // the lists; No drops the edits by showing the stored fields again.
    if (!logic.Differs(ShownFields()))
        return;
    if (platform::ask("Save changes to station configuration?", platform::Buttons::YesNo) == platform::Answer::Yes) {
        logic.StoreStation(ShownFields());
        FillLists();
    } else {
        ShowStation();
    }
}

// The name dialog hands the typed name and code to logic.AddStation through Accept and gets its
// result back. Only an accepted dialog refills the lists, turns to the Setup page and puts focus
// on the telephone field.
void TdlgAutoReadout::AddClick()
{
    ConfirmStationChanges();
    if (!dlgStationName)
        return;
    dlgStationName->edtName->clear();
    dlgStationName->edtCode->clear();
    dlgStationName->Accept = [this](const std::string& name, const std::string& code) {
        return logic.AddStation(name, code);
    };
    if (dlgStationName->exec() != QDialog::Accepted)
        return;
    FillLists();
    PageControl1->setCurrentIndex(1);
    edtPhone->setFocus();
}

void TdlgAutoReadout::RemoveClick()
{
    // FillLists clamps the selection after the removal.
    logic.RemoveStation();
    FillLists();
}

void TdlgAutoReadout::SaveClick()
{
    // Stores the shown fields without asking.
    logic.StoreStation(ShownFields());
    FillLists();
}

void TdlgAutoReadout::ExportClick()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.title = "Export dialling register";
    c.filter = "Text Files (*.txt)|*.txt|All files (*.*)|*.*";
    c.initialDir = logic.DatabaseFolder;
    auto name = platform::prompt().chooseFile(c);
    if (!name || name->empty())
        return;
    std::string path = *name;
    // A name without an extension gets .txt: "register" becomes "register.txt", while
    // "register.csv" is kept.
    if (std::filesystem::path(path).extension().empty())
        path += ".txt";
    // The register export asks without the warning beep.
    if (std::filesystem::exists(path) && !platform::askReplace(path, false))
        return;
    logic.Export(path);
}

void TdlgAutoReadout::StartClick(int mode)
{
    ConfirmStationChanges();
    if (!dlgCallList)
        return;
    // The readout itself is run by the call list dialog's logic; this dialog only fills in its
    // entries, retries, folder, start time and mode.
    TdlgCallListLogic& run = dlgCallList->logic();
    const TDateTime now = run.Now();
    // Interactive mode calls only the highlighted station, not the ticked ones, with no retries,
    // starting now. The read-out folder must exist; if it does not, the error is shown and the
    // dialog closes.
    if (mode == 0) {
        const int row = clbStations->currentRow();
        if (row < 0 || row >= static_cast<int>(logic.Stations.size()))
            return;
        std::error_code ec;
        if (logic.FilesPath.empty() || !std::filesystem::is_directory(logic.FilesPath, ec)) {
            platform::showError("Directory " + logic.FilesPath + " is not available.");
            // QDialog::reject bypasses this class's reject, so the edits confirmed above are not
            // asked about a second time.
            QDialog::reject();
            return;
        }
        run.Entries = {{logic.Stations[row].Code, 0, 0, csNone}};
        run.RetryMinutes = 0;
        run.MaxRounds = 0;
        run.FilesPath = logic.FilesPath;
        run.StartTime = now;
    } else {
        // The other modes call the ticked stations. PrepareCallEntries reads the retry texts and
        // fills run; when it fails, close says whether the dialog should close as well.
        std::vector<int> checked;
        for (int i = 0; i < clbStations->count(); ++i)
            if (clbStations->item(i)->checkState() == Qt::Checked)
                checked.push_back(i);
        bool close = false;
        if (!logic.PrepareCallEntries(checked, edtRetryInterval->text().toStdString(),
                                      edtRetries->text().toStdString(), run, close)) {
            if (close)
                QDialog::reject();
            return;
        }
        // Immediate starts now; timed and daily start at the time StartAt derives from now and the
        // read time text.
        run.StartTime = mode == 1 ? now : TdlgAutoReadoutLogic::StartAt(now, edtReadTime->text().toStdString());
    }
    // StartMode keeps the chosen mode after the dialog closes as accepted; accept bypasses the
    // confirmation in reject.
    run.Mode = mode;
    StartMode = mode;
    accept();
}

void TdlgAutoReadout::DatabaseClick()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Open;
    c.title = "Station register";
    c.filter = std::string("Database files|") + calllist::RegisterFileName;
    c.initialDir = logic.DatabaseFolder;
    auto name = platform::prompt().chooseFile(c);
    if (!name || name->empty())
        return;
    // Only the folder of the chosen file is kept, with a trailing '/', and it is saved when a
    // settings writer is set; the stations are then read from that folder and both lists are
    // refilled.
    logic.DatabaseFolder = withSlash(std::filesystem::path(*name).parent_path().string());
    if (CallListSettings.writeDatabase)
        CallListSettings.writeDatabase(logic.DatabaseFolder);
    logic.LoadStations();
    showFolders();
    FillLists();
}

void TdlgAutoReadout::FilesClick()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Folder;
    c.title = "Folder for read-out files";
    std::error_code ec;
    // The folder dialog starts in the current read-out folder when it exists, and otherwise in the
    // user data folder.
    c.initialDir = std::filesystem::is_directory(logic.FilesPath, ec) ? logic.FilesPath : platform::userDataFolder();
    auto name = platform::prompt().chooseFile(c);
    if (!name || name->empty())
        return;
    logic.FilesPath = withSlash(*name);
    if (CallListSettings.writeFilesPath)
        CallListSettings.writeFilesPath(logic.FilesPath);
    showFolders();
}

// The Close button and Escape both come here, so unsaved station edits are offered for saving
// before the dialog closes.
void TdlgAutoReadout::reject()
{
    ConfirmStationChanges();
    QDialog::reject();
}

} // namespace kvui
