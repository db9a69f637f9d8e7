/*
 * Builds and drives the merge dialog. The constructor places controls at fixed positions in a body
 * that scrolls above a fixed strip of buttons, and each button forwards to the
 * vytmerge::MergeWindow in logic_, which decides what is allowed. A scan runs
 * vytmerge::mergeScanThread on scanThread_ and posts its progress and its end back to the GUI
 * thread; scanEnded joins the thread and fills the list. A merge builds the merged text, asks for
 * a target file and writes it, with a progress window for both steps when the logic says the
 * selection needs one. filling_ marks check changes made by the code so that itemChanged ignores
 * them.
 */
#include "extension/import/ui/merge_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "extension/import/ui/progress_window.h"
#include "extension/import/ui/window_helpers.h"
#include "extension/import/vyt_text.h"
#include "platform/prompt.h"

namespace vyt {

namespace {

// Control ids of the merge window.
enum : int {
    // The ids are also object names of the form "vyt<id>", which item() looks up and busy() uses
    // to switch controls on and off.
    idClose = 2,
    idMaster = 301, idBrowseMaster = 302, idFolder = 303, idBrowseFolder = 304, idTolerance = 305,
    idScan = 306, idSeparator = 307, idDateTime = 308, idMerge = 309, idList = 310, idStatus = 311,
    idDetails = 312,
    idMasterLabel = 320, idFolderLabel = 321, idToleranceLabel = 322, idListLabel = 323,
};

constexpr const char* kCaption = "MEVO OV - Merge";
constexpr const char* kFilter = "CSV/TXT files (*.csv;*.txt)|*.csv;*.txt";

// The client area: controls run from x 16 to 788, the buttons end at 620;
// the strip of the buttons starts below the details at 580.
constexpr int kClientWidth = 804;
// The strip is kClientHeight - kStripTop = 52 pixels high; its buttons sit at y 590, which is 10
// pixels into it.
constexpr int kClientHeight = 632;
constexpr int kStripTop = 580;

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

QWidget* widgetOf(intptr_t handle) { return qobject_cast<QWidget*>(reinterpret_cast<QObject*>(handle)); }

QLabel* label(QWidget* parent, const std::u16string& text, int x, int y, int w, int h, int id)
{
    auto* l = static_cast<QLabel*>(control(parent, u"STATIC", text, 0, x, y, w, h, id));
    // Top-left alignment makes a short or wrapped text start level with the control beside it.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit* edit(QWidget* parent, const std::u16string& text, int x, int y, int w, int id)
{
    // Every edit made here is 25 pixels high and bordered, and Tab reaches it.
    return static_cast<QLineEdit*>(control(parent, u"EDIT", text, wsBorder | wsTabStop, x, y, w, 25, id));
}

QPushButton* button(QWidget* parent, const std::u16string& text, int x, int y, int w, int h, int id,
                    uint32_t style = 0)
{
    return static_cast<QPushButton*>(control(parent, u"BUTTON", text, style | wsTabStop, x, y, w, h, id));
}

// The platform's open or save dialog for CSV/TXT files, starting from `path`;
// true (and the chosen path in `path`) when the user chose one.
bool mergePick(std::string& path, bool save)
{
    platform::FileChoice c;
    c.kind = save ? platform::FileChoice::Kind::Save : platform::FileChoice::Kind::Open;
    c.title = save ? "Save merged data to a new file" : "Choose master file";
    c.filter = kFilter;
    c.defaultExt = "txt";
    c.fileName = path;
    const std::optional<std::string> chosen = platform::prompt().chooseFile(c);
    // A cancelled dialog and an empty answer both count as no choice, and `path` keeps what it
    // held.
    if (!chosen || chosen->empty())
        return false;
    path = *chosen;
    return true;
}

// The merge's progress texts: reading and matching, then writing.
ProgressTexts mergeTexts(std::size_t masterRows)
{
    // The count is formatted once in the user's locale, so 12345 may read as "12,345", and the
    // text function only adds the percent.
    const QString rows = QLocale().toString(static_cast<qulonglong>(masterRows));
    return {QString::fromLatin1(kCaption),
            [rows](int percent) { return QStringLiteral("Merging %1 master rows: %2 %").arg(rows).arg(percent); },
            QStringLiteral("Cancelling the merge...")};
}

ProgressTexts writeTexts()
{
    return {QString::fromLatin1(kCaption),
            [](int percent) { return QStringLiteral("Writing the merged file: %1 %").arg(percent); },
            QStringLiteral("Cancelling the merge...")};
}

} // namespace

VYTMerge::VYTMerge(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("VYTMerge"));
    setWindowTitle(QStringLiteral("MEVO OV - Merge files"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // Everything but the two buttons scrolls where the screen is too small for
    // the whole window; the buttons stay along its bottom edge.
    auto* body = new QWidget;
    body->resize(kClientWidth, kStripTop);
    auto* strip = new ButtonStrip(this, kClientWidth, kClientHeight - kStripTop);

    QLabel* masterLabel = label(body, u"Master file (keeps its rows and timestamps):", 16, 14, 730, 20, idMasterLabel);
    master_ = edit(body, u"", 16, 38, 660, idMaster);
    labelFor(masterLabel, master_);
    auto* browseMasterButton = button(body, u"Browse...", 688, 38, 100, 25, idBrowseMaster);
    QLabel* folderLabel = label(body, u"Folder containing additional CSV/TXT files:", 16, 74, 730, 20, idFolderLabel);
    folder_ = edit(body, u"", 16, 98, 660, idFolder);
    labelFor(folderLabel, folder_);
    auto* browseFolderButton = button(body, u"Browse...", 688, 98, 100, 25, idBrowseFolder);
    QLabel* toleranceLabel = label(body, u"Time tolerance (0.0 - 10.0 seconds):", 16, 140, 245, 24, idToleranceLabel);
    tolerance_ = edit(body, u"0.0", 264, 136, 74, idTolerance);
    labelFor(toleranceLabel, tolerance_);
    scan_ = button(body, u"Scan folder", 350, 134, 115, 28, idScan);
    auto* dateTime = static_cast<QCheckBox*>(
        control(body, u"BUTTON", u"Include date/time from merged files", bsAutoCheckBox | wsTabStop, 480, 136, 308, 25,
                idDateTime));
    // A larger font widens the row where its texts need it, the limits and
    // the unit of the tolerance whole.
    const int right = widenRow({toleranceLabel, tolerance_, scan_, dateTime});
    // When a larger font pushes the row past 788, the body grows to the row's right edge plus the
    // 16-pixel margin, and the scroll area shows the rest.
    body->resize(std::max(body->width(), right + 16), body->height());
    dateTime->setChecked(true);
    control(body, u"BUTTON", u"Add '-' separator column between files", bsAutoCheckBox | wsTabStop, 16, 174, 760, 24,
            idSeparator);
    QLabel* listLabel = label(body, u"Select up to two matching files. Nearest time wins; a source row may be reused.",
                              16, 207, 772, 22, idListLabel);

    list_ = new QTableWidget(0, 6, body);
    list_->setObjectName(QStringLiteral("vyt%1").arg(idList));
    list_->setProperty("controlId", idList);
    list_->setGeometry(16, 234, 772, 220);
    list_->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("First measurement"),
                                      QStringLiteral("Last measurement"), QStringLiteral("Master matches"),
                                      QStringLiteral("File rows"), QStringLiteral("Max |dt| (s)")});
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setFocusPolicy(Qt::StrongFocus);
    labelFor(listLabel, list_);
    fitColumns();

    status_ = label(body, wide(vytmerge::kIdleStatus, CodePage::Utf8), 16, 464, 772, 40, idStatus);
    status_->setWordWrap(true);
    details_ = static_cast<QPlainTextEdit*>(
        control(body, u"EDIT", u"", wsBorder | wsVScroll | esMultiLine | esReadOnly, 16, 509, 772, 70, idDetails));
    // No label stands beside the details; a screen reader says what they are.
    details_->setAccessibleName(QStringLiteral("Details"));
    merge_ = button(strip, u"Merge files", 562, 590 - kStripTop, 114, 30, idMerge, bsDefPushButton);
    // Merge stays off until refreshMerge finds that the logic allows it for the checked files.
    merge_->setEnabled(false);
    close_ = button(strip, u"Close", 688, 590 - kStripTop, 100, 30, idClose);
    scrolledBody(this, body, strip);
    fitScrolledBody(this, owner, QPoint(20, 20));

    connect(browseMasterButton, &QPushButton::clicked, this, [this] { browseMaster(); });
    connect(browseFolderButton, &QPushButton::clicked, this, [this] { browseFolder(); });
    connect(scan_, &QPushButton::clicked, this, [this] { scan(); });
    connect(merge_, &QPushButton::clicked, this, [this] { merge(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    // Any edit to the master, the folder or the tolerance makes the logic drop its result, and
    // Merge goes off until a new scan and check decide again.
    for (QLineEdit* e : {master_, folder_, tolerance_})
        connect(e, &QLineEdit::textChanged, this, [this] {
            logic_.edited();
            merge_->setEnabled(false);
        });
    // itemChanged is also raised for text and flag changes; the handler keeps only column 0 and
    // changes made outside filling_.
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) { itemChanged(i); });
    master_->setFocus();
}

VYTMerge::~VYTMerge()
{
    // Closing with the program: the scan is stopped and waited for before the
    // window's state goes.
    if (scanThread_.joinable()) {
        // The join waits for the thread to end, so it never reaches the job or this window after
        // they are gone.
        logic_.closeRequest();
        scanThread_.join();
    }
}

QWidget* VYTMerge::item(int id) const { return findChild<QWidget*>(QStringLiteral("vyt%1").arg(id)); }

void VYTMerge::status(const std::string& text) { status_->setText(qs(text)); }

void VYTMerge::failed(const std::string& message) { platform::showError(message, kCaption); }

// While a scan runs, every input, the list and Merge are off, and Close reads "Cancel scan", so
// reject() asks the logic to cancel.
void VYTMerge::busy(bool on)
{
    for (int id : {idMaster, idBrowseMaster, idFolder, idBrowseFolder, idTolerance, idScan, idSeparator, idDateTime,
                   idList, idMerge})
        item(id)->setEnabled(!on);
    close_->setText(on ? QStringLiteral("Cancel scan") : QStringLiteral("Close"));
}

void VYTMerge::fitColumns()
{
    // The columns' own widths, widened where this font needs more room for a
    // heading or a time; the file names get what is left.
    const int widths[] = {232, 150, 150, 92, 65, 78};
    int others = 0;
    for (int c = 1; c < 6; ++c) {
        int w = std::max(widths[c], list_->horizontalHeader()->sectionSizeHint(c));
        for (int r = 0; r < list_->rowCount(); ++r)
            if (const QTableWidgetItem* i = list_->item(r, c))
                w = std::max(w, list_->fontMetrics().horizontalAdvance(i->text()) + 12);
        list_->setColumnWidth(c, w);
        others += w;
    }
    // The file column gets what the viewport leaves. With a 760-pixel viewport and the other
    // columns at their 535, it is 225 wide. It is never narrower than 116, and the table scrolls
    // sideways instead.
    list_->setColumnWidth(0, std::max(widths[0] / 2, list_->viewport()->width() - others));
}

int VYTMerge::checkedCount() const { return static_cast<int>(checkedRows().size()); }

std::vector<int> VYTMerge::checkedRows() const
{
    // Row indices, in order, whose first-column item is checked.
    std::vector<int> rows;
    for (int r = 0; r < list_->rowCount(); ++r)
        if (QTableWidgetItem* i = list_->item(r, 0); i && i->checkState() == Qt::Checked)
            rows.push_back(r);
    return rows;
}

void VYTMerge::refreshMerge()
{
    // During a scan Merge stays off as busy() set it; otherwise the logic decides from the number
    // of checked rows.
    if (!logic_.scanning())
        merge_->setEnabled(logic_.mergeEnabled(checkedCount()));
}

void VYTMerge::itemChanged(QTableWidgetItem* changed)
{
    if (filling_ || changed->column() != 0)
        return;
    // checkedCount already includes the item just checked, so minus one gives the count before it.
    // When the logic refuses that count, the item is unchecked under filling_ so this handler does
    // not act on it again, and the status says why.
    if (changed->checkState() == Qt::Checked && !vytmerge::MergeWindow::mayCheck(checkedCount() - 1)) {
        filling_ = true;
        changed->setCheckState(Qt::Unchecked);
        filling_ = false;
        status(vytmerge::kTooManyStatus);
    }
    refreshMerge();
}

void VYTMerge::browseMaster()
{
    std::string path = master_->text().toStdString();
    if (mergePick(path, false))
        master_->setText(qs(path));
}

void VYTMerge::browseFolder()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Folder;
    c.title = "Choose folder containing additional CSV/TXT files";
    c.initialDir = folder_->text().toStdString();
    if (const std::optional<std::string> chosen = platform::prompt().chooseFile(c); chosen && !chosen->empty())
        folder_->setText(qs(*chosen));
}

void VYTMerge::scan()
{
    if (logic_.scanning())
        return;
    try {
        // If startScan throws, the message goes to failed() and the list keeps its old rows,
        // because the clearing comes after it.
        vytmerge::MergeJob& job = logic_.startScan(master_->text().toStdString(), folder_->text().toStdString(),
                                                  tolerance_->text().toStdString());
        filling_ = true;
        // The rows are removed under filling_ so the removals do not reach itemChanged.
        list_->setRowCount(0);
        filling_ = false;
        busy(true);
        status(vytmerge::kScanningStatus);
        details_->clear();
        // Both callbacks run on the scan thread. They only queue calls to this object, so widgets
        // are touched on the GUI thread alone.
        job.progress = [this](std::uint32_t n) {
            QMetaObject::invokeMethod(
                this, [this, n] { status(vytmerge::progressStatus(n)); }, Qt::QueuedConnection);
        };
        job.ended = [this] { QMetaObject::invokeMethod(this, [this] { scanEnded(); }, Qt::QueuedConnection); };
        try {
            // job is a reference handed out by logic_, so it must outlive the thread; scanEnded
            // and the destructor join before anything else.
            scanThread_ = std::thread([&job] { vytmerge::mergeScanThread(job); });
        } catch (const std::system_error&) {
            // If no thread could be made, the logic learns that the scan never began and the
            // controls come back. The rethrow sends the message to the outer handler.
            logic_.scanNotStarted();
            busy(false);
            throw std::runtime_error("Cannot start folder scan");
        }
    } catch (const std::exception& e) {
        failed(e.what());
    }
    refreshMerge();
}

void VYTMerge::scanEnded()
{
    // Joins the thread whose ended callback queued this call.
    if (scanThread_.joinable())
        scanThread_.join();
    busy(false);
    const vytmerge::MergeWindow::Ended e = logic_.scanEnded();
    // A close was asked for while scanning, so the window closes now that the thread is done.
    if (e.close) {
        done(QDialog::Rejected);
        return;
    }
    switch (e.kind) {
    case vytmerge::MergeWindow::Ended::Kind::Failed:
        failed(e.error);
        break;
    case vytmerge::MergeWindow::Ended::Kind::Cancelled:
        status(e.status);
        break;
    case vytmerge::MergeWindow::Ended::Kind::Listed: {
        filling_ = true;
        // The list is filled under filling_, so setting each new cell's check state does not call
        // itemChanged.
        list_->setRowCount(static_cast<int>(e.rows.size()));
        for (int r = 0; r < static_cast<int>(e.rows.size()); ++r) {
            const vytmerge::ListRow& row = e.rows[static_cast<std::size_t>(r)];
            const std::string* texts[] = {&row.file, &row.first, &row.last, &row.matches, &row.rows, &row.largest};
            for (int c = 0; c < 6; ++c) {
                auto* cell = new QTableWidgetItem(qs(*texts[c]));
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                if (c == 0) {
                    cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
                    cell->setCheckState(Qt::Unchecked);
                    // The tooltip shows the candidate's full path, taken from candidates at the
                    // same index as the row.
                    cell->setToolTip(qs(logic_.job()->candidates[static_cast<std::size_t>(r)].path.string()));
                }
                list_->setItem(r, c, cell);
            }
        }
        filling_ = false;
        fitColumns();
        status(e.status);
        // The details are shown with LF line ends in place of CRLF.
        details_->setPlainText(qs(e.details).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        list_->viewport()->update();
        break;
    }
    }
    refreshMerge();
}

void VYTMerge::merge()
{
    if (logic_.scanning())
        return;
    try {
        // mergeSelection turns the checked row indices into candidate pointers; whatever it throws
        // is reported by failed().
        const std::vector<const vytmerge::MergeCandidate*> files = logic_.mergeSelection(checkedRows());
        const vytmerge::MergeJob& job = *logic_.job();
        const bool separator = static_cast<QCheckBox*>(item(idSeparator))->isChecked();
        const bool dateTime = static_cast<QCheckBox*>(item(idDateTime))->isChecked();
        // counted decides, for both building and writing, whether a progress window is used.
        const bool counted = logic_.needsProgress(files);

        vytmerge::MergedFile file;
        Progress reading;
        // build captures by reference so that runWithProgress can run it and still fill `file` for
        // the write below.
        const auto build = [&] {
            file = vytmerge::mergedText(job, files, separator, dateTime, counted ? &reading : nullptr);
        };
        if (counted)
            runWithProgress(reading, mergeTexts(job.masterTable.rowCount()), this, build);
        else
            build();

        // The save dialog starts from a name derived from the master's path.
        std::string path = vytmerge::mergedFileName(job.master).string();
        // If no target is chosen, the merged text is dropped and nothing is written.
        if (!mergePick(path, true)) {
            refreshMerge();
            return;
        }
        Progress writing;
        if (counted)
            runWithProgress(writing, writeTexts(), this, [&] { vytmerge::writeMerged(path, file.bytes, &writing); });
        else
            vytmerge::writeMerged(path, file.bytes);
        platform::inform(vytmerge::mergedNotice(path, file.rows), kCaption);
    } catch (const Cancelled&) {
        status(vytmerge::kMergeCancelledStatus);
    } catch (const std::exception& e) {
        failed(e.what());
    }
    refreshMerge();
}

void VYTMerge::reject()
{
    // Closes only when the logic allows it; during a scan the press is taken as a cancel, and the
    // window stays open until scanEnded.
    if (logic_.closeButton()) {
        QDialog::reject();
        return;
    }
    status(vytmerge::kCancellingStatus);
}

void VYTMerge::closeEvent(QCloseEvent* event)
{
    // A close from the window frame follows the same rule: while the logic refuses, the event is
    // ignored, and scanEnded closes the window later when it reports close.
    if (logic_.closeRequest()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void mergeCommand(intptr_t owner)
{
    VYTMerge window(widgetOf(owner));
    window.exec();
    // After the modal loop the owner is brought back to the front.
    if (QWidget* parent = widgetOf(owner)) {
        parent->activateWindow();
        parent->raise();
    }
}

} // namespace vyt
