// The merge window as real widgets over real folders: the scan on its thread
// while the window keeps running, the list and its two-file limit, the merged
// file and the notice that says where it went, a refused output name, and a
// long merge cancelled from its progress window leaving nothing behind.
#include "extension/import/ui/merge_window.h"
#include "platform/prompt.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kvtest::readFileBytes;
using kvtest::writeFileBytes;

// The prompt in these tests answers from a queue filled with push and records each title it was
// asked with and each message shown; both lists persist between tests.
platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

// Keeps the event loop turning while waiting, so that what the scan thread sends to the window is
// handled; the result is false if done never holds within the limit of 20000 given to waitUntil.
bool waitFor(const std::function<bool()>& done)
{
    return kvtest::waitUntil(
        done,
        [] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        20000);
}

// Reads the shown text of any widget kind the tests query; any other kind gives an empty string,
// which fails the comparison.
QString text(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    return {};
}

void setText(QWidget* edit, const std::string& t) { qobject_cast<QLineEdit*>(edit)->setText(QString::fromStdString(t)); }

// Item 310 is the file list table.
QTableWidget* list(vyt::VYTMerge& w) { return qobject_cast<QTableWidget*>(w.item(310)); }

void check(vyt::VYTMerge& w, int row, bool on)
{
    // Changing the check state of a row's first cell is what the window reacts to, as a user's
    // click would.
    list(w)->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<QString> rowTexts(vyt::VYTMerge& w, int row)
{
    std::vector<QString> texts;
    for (int c = 0; c < list(w)->columnCount(); ++c)
        texts.push_back(list(w)->item(row, c)->text());
    return texts;
}

// Scans and waits for the scan's end.
void scan(vyt::VYTMerge& w)
{
    w.scan();
    // A scan that never ends stops the test here instead of hanging.
    ASSERT_TRUE(waitFor([&] { return !w.logic().scanning(); }));
}

class MergeWindowGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The prompt is shared by all tests, so queued answers and recorded messages are cleared
        // first.
        scripted().clear();
        scripted().messages.clear();
        // In "extra", B, a and c match, bad fails and far has no matches: 3 matching of 5 scanned.
        fs::create_directory(dir / "extra");
        writeFileBytes(dir / "master.csv", "DATE;TIME;T\n2024-05-01;12:00:00;10\n2024-05-01;12:00:01;11\n");
        writeFileBytes(dir / "extra" / "B.csv", "DATE,TIME,X\n2024-05-01,12:00:00.25,1\n2024-05-01,12:00:01.5,2\n");
        writeFileBytes(dir / "extra" / "a.csv", "DATE;TIME;Y\n2024-05-01;12:00:01;7\n");
        writeFileBytes(dir / "extra" / "c.txt", "DATE;TIME;Z\n2024-05-01;12:00:00.5;3\n");
        writeFileBytes(dir / "extra" / "bad.csv", "DATE;TIME;X\n2024-05-01;12:00:00;1\n2024-05-01;12:00:01\n");
        writeFileBytes(dir / "extra" / "far.csv", "DATE;TIME;X\n2024-05-01;13:00:00;1\n");
    }

    // Items 301, 303 and 305 are the master path, the folder and the tolerance text.
    void fill(vyt::VYTMerge& w, const std::string& tolerance = "0,5")
    {
        setText(w.item(301), (dir / "master.csv").string());
        setText(w.item(303), (dir / "extra").string());
        setText(w.item(305), tolerance);
    }

    kvtest::TempDir dir{"merge_gui"};
};

TEST_F(MergeWindowGui, ScansListsAndMergesIntoANewFile)
{
    vyt::VYTMerge w(nullptr);
    w.show();
    EXPECT_EQ(w.windowTitle(), "MEVO OV - Merge files");
    // The tolerance starts as "0.0", and Merge files starts disabled until a scan lists files.
    EXPECT_EQ(text(w.item(305)), "0.0");
    EXPECT_TRUE(qobject_cast<QCheckBox*>(w.item(308))->isChecked());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(w.item(307))->isChecked());
    EXPECT_FALSE(w.item(309)->isEnabled());
    EXPECT_EQ(text(w.item(311)),
              "Choose a master file and folder, then scan. Times are used as recorded (no time-zone conversion).");
    // Merge files at (562, 590) in the window's 804 x 632: it keeps its place
    // from the bottom right corner when the screen (800 wide here) makes the
    // window smaller.
    const QPoint mergeAt = w.item(309)->mapTo(&w, QPoint(0, 0));
    // Measured from the bottom right: 804 − 562 = 242 and 632 − 590 = 42, whatever size the window
    // ends up with.
    EXPECT_EQ(QPoint(w.width() - mergeAt.x(), w.height() - mergeAt.y()), QPoint(804 - 562, 632 - 590));
    EXPECT_EQ(w.item(309)->size(), QSize(114, 30));
    EXPECT_EQ(w.item(310)->geometry(), QRect(16, 234, 772, 220));
    QStringList headings;
    for (int c = 0; c < list(w)->columnCount(); ++c)
        headings << list(w)->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, QStringList({"File", "First measurement", "Last measurement", "Master matches", "File rows",
                                     "Max |dt| (s)"}));

    // The scan runs on its own thread: meanwhile only Cancel scan is offered.
    fill(w);
    // scan() returns before the scan ends, so the window state during a scan can be checked right
    // after.
    w.scan();
    EXPECT_TRUE(w.logic().scanning());
    EXPECT_EQ(text(w.item(2)), "Cancel scan");
    EXPECT_EQ(text(w.item(311)), "Scanning files...");
    // Every input, the list and Merge files are disabled until the scan ends; only item 2, now
    // "Cancel scan", is left.
    for (int id : {301, 302, 303, 304, 305, 306, 307, 308, 309, 310})
        EXPECT_FALSE(w.item(id)->isEnabled()) << id;
    ASSERT_TRUE(waitFor([&] { return !w.logic().scanning(); }));
    EXPECT_EQ(text(w.item(2)), "Close");
    EXPECT_TRUE(w.item(306)->isEnabled());
    EXPECT_EQ(text(w.item(311)),
              "3 matching files / 5 scanned; 1 without time matches. Master: 2 rows. Select up to 2 files.");
    // Item 312 shows one line per unusable file; far.csv is not there because it was read, only
    // without matches.
    EXPECT_EQ(text(w.item(312)), "bad.csv: Row 2: field count differs from header\n");
    ASSERT_EQ(list(w)->rowCount(), 3);
    // B.csv matches both master rows, the larger gap being 12:00:01.5 minus 12:00:01, shown as
    // 0.5.
    EXPECT_EQ(rowTexts(w, 0), (std::vector<QString>{"B.csv", "2024-05-01 12:00:00.25", "2024-05-01 12:00:01.5",
                                                     "2/2", "2", "0.5"}));
    EXPECT_EQ(list(w)->item(1, 0)->text(), "a.csv");
    EXPECT_EQ(list(w)->item(2, 0)->text(), "c.txt");

    // Up to two files; a third check is refused with a word why.
    EXPECT_FALSE(w.item(309)->isEnabled());
    check(w, 0, true);
    EXPECT_TRUE(w.item(309)->isEnabled());
    check(w, 1, true);
    // The third check is undone at once and the status says why; the two earlier checks still
    // allow a merge.
    check(w, 2, true);
    EXPECT_EQ(list(w)->item(2, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(text(w.item(311)), "Maximum two additional files. Uncheck one file before selecting another.");
    EXPECT_TRUE(w.item(309)->isEnabled());

    // An edited tolerance needs a new scan.
    setText(w.item(305), "0.6");
    EXPECT_FALSE(w.item(309)->isEnabled());
    check(w, 1, false);
    check(w, 1, true);
    EXPECT_FALSE(w.item(309)->isEnabled());
    setText(w.item(305), "0.5");
    scan(w);
    // A new scan lists the files afresh, with no row checked.
    EXPECT_EQ(list(w)->item(0, 0)->checkState(), Qt::Unchecked);
    check(w, 0, true);
    check(w, 1, true);

    // Merge files: the proposed name beside the master, the file, and where it went.
    const fs::path out = dir / "merged.txt";
    // The first queued answer is the save name, the second acknowledges the notice.
    scripted().push(out.string());
    scripted().push("ok");
    w.merge();
    ASSERT_EQ(scripted().asked.size(), 2u);
    EXPECT_EQ(scripted().asked[0], "Save merged data to a new file");
    // Master row 1 gets no M2 cells because a.csv's only row, at 12:00:01, is 1 s away, beyond
    // 0.5; row 2 matches it exactly, so its delta is 0, while B.csv's deltas are 0.25 and 0.5.
    EXPECT_EQ(readFileBytes(out),
              "\xEF\xBB\xBF# MEVO OV merged data 1.4.3 - tolerance 0.5 seconds (merged file date/time retained)"
              " - M1 matches 2/2 - M2 matches 1/2\r\n"
              "# Master source: " + (dir / "master.csv").string() + "\r\n"
              "# M1_source: " + (dir / "extra" / "B.csv").string() + "\r\n"
              "# M2_source: " + (dir / "extra" / "a.csv").string() + "\r\n"
              "FIELDS: DATE;TIME;T;M1_DATE;M1_TIME;M1_X;M1_Delta_seconds;M2_DATE;M2_TIME;M2_Y;M2_Delta_seconds\r\n"
              "2024-05-01;12:00:00;10;2024-05-01;12:00:00.25;1;0.25;;;;\r\n"
              "2024-05-01;12:00:01;11;2024-05-01;12:00:01.5;2;0.5;2024-05-01;12:00:01;7;0\r\n");
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Merged file saved:\r\n" + out.string() +
                                               "\r\n\r\n2 master rows retained. Unmatched additional cells are empty.");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Merge");
    EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Information);
    EXPECT_TRUE(w.isVisible());  // ready for a further merge

    // An existing name is refused and that file kept; a cancelled choice writes nothing.
    const std::string kept = readFileBytes(out);
    scripted().clear();
    scripted().messages.clear();
    scripted().push(out.string());
    scripted().push("ok");
    // The same name again is refused with an error message, and the earlier file is left byte for
    // byte.
    w.merge();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Choose a new output filename. Existing files are never overwritten.");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Merge");
    EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Error);
    EXPECT_EQ(readFileBytes(out), kept);
    // Cancelling the name choice writes nothing and shows no message.
    scripted().push("cancel");
    w.merge();
    EXPECT_EQ(scripted().messages.size(), 1u);
    // Only master.csv, "extra" and the merged file are in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);  // master, extra, merged
    EXPECT_TRUE(w.item(309)->isEnabled());

    // A checked file changed on disk since the scan.
    writeFileBytes(dir / "extra" / "a.csv", "DATE;TIME;Y\n2024-05-01;12:00:01;8\n");
    scripted().push("ok");
    w.merge();
    EXPECT_EQ(scripted().messages.back().text, "A selected file changed. Scan again before merging.");
}

TEST_F(MergeWindowGui, BrowseCancelAndCloseDuringAScan)
{
    vyt::VYTMerge w(nullptr);
    w.show();
    scripted().push((dir / "master.csv").string());
    w.browseMaster();
    scripted().push((dir / "extra").string());
    w.browseFolder();
    // A cancelled choice leaves the master path from the first browse.
    scripted().push("cancel");
    w.browseMaster();
    EXPECT_EQ(scripted().asked, (std::vector<std::string>{"Choose master file",
                                                          "Choose folder containing additional CSV/TXT files",
                                                          "Choose master file"}));
    EXPECT_EQ(text(w.item(301)).toStdString(), (dir / "master.csv").string());
    EXPECT_EQ(text(w.item(303)).toStdString(), (dir / "extra").string());

    // A refused start says why and leaves the window as it was.
    setText(w.item(305), "11");
    scripted().push("ok");
    w.scan();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Tolerance must be from 0.0 to 10.0 seconds");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Merge");
    EXPECT_FALSE(w.logic().scanning());
    EXPECT_EQ(text(w.item(2)), "Close");

    // Esc during a scan cancels it; the window stays.
    setText(w.item(305), "1");
    w.scan();
    // Esc sent during the scan first shows "Cancelling scan...", and the window stays open.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_EQ(text(w.item(311)), "Cancelling scan...");
    ASSERT_TRUE(waitFor([&] { return !w.logic().scanning(); }));
    EXPECT_EQ(text(w.item(311)), "Scan cancelled. No output created.");
    EXPECT_EQ(list(w)->rowCount(), 0);
    EXPECT_FALSE(w.item(309)->isEnabled());
    EXPECT_TRUE(w.isVisible());

    // The close box during a scan: the window goes once the scan has ended,
    // without a message.
    w.scan();
    // close() is refused while scanning; the window hides itself after the scan ends, and the
    // message count stays at 1, so no new message is shown.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(scripted().messages.size(), 1u);

    // Without a scan, Close closes.
    vyt::VYTMerge idle(nullptr);
    idle.show();
    // Item 2 is the button that reads "Close" when no scan runs.
    qobject_cast<QPushButton*>(idle.item(2))->click();
    EXPECT_FALSE(idle.isVisible());
}

TEST_F(MergeWindowGui, ALongMergeCancelledFromItsProgressLeavesNoFile)
{
    // 200,000 rows each: long enough to be read on a worker thread with the
    // progress window.
    std::string master = "DATE;TIME;N\n";
    std::string added = "DATE;TIME;V\n";
    char line[64];
    for (int i = 0; i < 200000; ++i) {
        // Each row is one second after the last, and the day advances every 86400 rows, so 200000
        // rows span 2024-05-01 to 2024-05-03; each added row is 0.5 s after its master row.
        const int day = 1 + i / 86400, s = i % 86400;
        std::snprintf(line, sizeof line, "2024-05-%02d;%02d:%02d:%02d;%d\n", day, s / 3600, s / 60 % 60, s % 60, i);
        master += line;
        std::snprintf(line, sizeof line, "2024-05-%02d;%02d:%02d:%02d.5;%d\n", day, s / 3600, s / 60 % 60, s % 60, i);
        added += line;
    }
    // The folder is rebuilt so that long.csv is the only file scanned.
    fs::remove_all(dir / "extra");
    fs::create_directory(dir / "extra");
    writeFileBytes(dir / "master.csv", master);
    writeFileBytes(dir / "extra" / "long.csv", added);

    vyt::VYTMerge w(nullptr);
    w.show();
    fill(w, "1");
    scan(w);
    ASSERT_EQ(list(w)->rowCount(), 1);
    check(w, 0, true);

    QString shown;
    // The zero-delay timer fires while merge() is still running, from the event loop of its
    // progress window; it records that window's title and label, then clicks its button named
    // "vyt2".
    QTimer::singleShot(0, [&] {
        for (QWidget* p : QApplication::topLevelWidgets())
            if (p->objectName() == "VYTProgress" && p->isVisible()) {
                shown = p->windowTitle() + " | " + p->findChild<QLabel*>("vyt300")->text();
                p->findChild<QPushButton*>("vyt2")->click();
            }
    });
    w.merge();
    EXPECT_TRUE(shown.startsWith("MEVO OV - Merge | Merging ")) << shown.toStdString();
    // Cancelled before the name was asked, so no save dialog was shown and no message followed.
    EXPECT_TRUE(scripted().asked.empty());  // stopped before the name was asked
    EXPECT_TRUE(scripted().messages.empty());
    EXPECT_EQ(text(w.item(311)), "Merge cancelled. No output created.");
    // Only master.csv and "extra" remain; no partial output was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);  // master and extra
    EXPECT_TRUE(w.item(309)->isEnabled());
}

} // namespace
