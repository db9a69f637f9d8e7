// The merge window's logic on real folders: what a refused scan keeps, what
// the window shows at the end of a scan (listed, cancelled, failed, closing),
// when Merge files is offered and what a merge is refused for.
#include "extension/import/merge_window.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using kvtest::errorOf;
using kvtest::writeFileBytes;

const char* const kMaster = "DATE;TIME;T\n2024-05-01;12:00:00;10\n2024-05-01;12:00:01;11\n";

class MergeWindowLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFileBytes(dir / "master.csv", kMaster);
        writeFileBytes(dir / "near.csv", "DATE,TIME,X\n2024-05-01,11:59:59.6,1\n2024-05-01,12:00:02.75,2\n");
        writeFileBytes(dir / "exact.txt", "DATE;TIME;Y\n2024-05-01;12:00:01;7\n");
        writeFileBytes(dir / "far.csv", "DATE;TIME;X\n2024-05-01;13:00:00;1\n");
    }

    // Starts a scan and runs it to its end, as the window does.
    vytmerge::MergeWindow::Ended scan(const std::string& tolerance = "1", bool cancel = false)
    {
        vytmerge::MergeJob& job = w.startScan((dir / "master.csv").string(), dir.str(), tolerance);
        EXPECT_TRUE(w.scanning());
        if (cancel) {
            EXPECT_FALSE(w.closeButton());
        }
        vytmerge::mergeScanThread(job);
        return w.scanEnded();
    }

    kvtest::TempDir dir{"merge_window"};
    vytmerge::MergeWindow w;
};

TEST_F(MergeWindowLogic, ListsTheMatchingFilesAndOffersTheMerge)
{
    EXPECT_EQ(errorOf([&] { w.mergeSelection({0}); }), "Scan files first");
    const auto e = scan();
    EXPECT_FALSE(w.scanning());
    EXPECT_TRUE(w.scanned());
    EXPECT_EQ(e.kind, vytmerge::MergeWindow::Ended::Kind::Listed);
    EXPECT_FALSE(e.close);
    EXPECT_EQ(e.status, "2 matching files / 3 scanned; 1 without time matches. Master: 2 rows. Select up to 2 files.");
    EXPECT_EQ(e.details, "No unreadable or unsupported files.");
    ASSERT_EQ(e.rows.size(), 2u);
    const vytmerge::ListRow& exact = e.rows[0];
    EXPECT_EQ(exact.file, "exact.txt");
    EXPECT_EQ(exact.first, "2024-05-01 12:00:01");
    EXPECT_EQ(exact.last, "2024-05-01 12:00:01");
    EXPECT_EQ(exact.matches, "2/2");  // one row serves both master rows
    EXPECT_EQ(exact.rows, "1");
    EXPECT_EQ(exact.largest, "1");
    const vytmerge::ListRow& near = e.rows[1];
    EXPECT_EQ(near.file, "near.csv");
    EXPECT_EQ(near.first, "2024-05-01 11:59:59.6");
    EXPECT_EQ(near.last, "2024-05-01 12:00:02.75");
    EXPECT_EQ(near.matches, "1/2");
    EXPECT_EQ(near.largest, "0.4");

    // Merge files: one or two checked files, valid results, no scan running.
    for (int checked : {0, 3})
        EXPECT_FALSE(w.mergeEnabled(checked)) << checked;
    for (int checked : {1, 2})
        EXPECT_TRUE(w.mergeEnabled(checked)) << checked;
    EXPECT_TRUE(vytmerge::MergeWindow::mayCheck(1));
    EXPECT_FALSE(vytmerge::MergeWindow::mayCheck(2));
    const auto files = w.mergeSelection({1, 0});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->path, dir / "near.csv");
    EXPECT_EQ(files[1]->path, dir / "exact.txt");
    for (const std::vector<int>& rows : {std::vector<int>{}, std::vector<int>{0, 1, 1}})
        EXPECT_EQ(errorOf([&] { w.mergeSelection(rows); }), "Select one or two files to merge with the master");
    EXPECT_FALSE(w.needsProgress(files));  // 2 + 2 + 1 rows

    // An edit of a field makes the results stale until the next scan.
    w.edited();
    EXPECT_FALSE(w.mergeEnabled(1));
    EXPECT_EQ(errorOf([&] { w.mergeSelection({0}); }), "Scan files first");
}

TEST_F(MergeWindowLogic, ARefusedStartKeepsThePreviousResults)
{
    scan();
    const vytmerge::MergeJob* before = w.job();
    struct Case {
        std::string master, folder, tolerance, error;
    } cases[] = {
        {(dir / "master.csv").string(), dir.str(), "12", "Tolerance must be from 0.0 to 10.0 seconds"},
        {"", dir.str(), "1", "Choose a master file and folder first"},
        {(dir / "master.csv").string(), (dir / "none").string(), "1", "Choose an existing folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { w.startScan(c.master, c.folder, c.tolerance); }), c.error);
        EXPECT_EQ(w.job(), before);
        EXPECT_TRUE(w.scanned());
        EXPECT_FALSE(w.scanning());
        EXPECT_EQ(w.mergeSelection({0}).size(), 1u);
    }
}

TEST_F(MergeWindowLogic, CancelledFailedAndClosingScans)
{
    // Close while scanning asks the scan to stop; the results are not valid.
    auto e = scan("1", true);
    EXPECT_EQ(e.kind, vytmerge::MergeWindow::Ended::Kind::Cancelled);
    EXPECT_EQ(e.status, "Scan cancelled. No output created.");
    EXPECT_FALSE(e.close);
    EXPECT_FALSE(w.scanned());
    EXPECT_FALSE(w.mergeEnabled(1));

    // A master that cannot be read ends the scan with its error.
    fs::rename(dir / "master.csv", dir / "master.old");
    vytmerge::MergeJob& job = w.startScan((dir / "master.csv").string(), dir.str(), "1");
    vytmerge::mergeScanThread(job);
    e = w.scanEnded();
    EXPECT_EQ(e.kind, vytmerge::MergeWindow::Ended::Kind::Failed);
    EXPECT_EQ(e.error, "Cannot read selected file");
    EXPECT_TRUE(e.rows.empty());
    EXPECT_FALSE(w.scanned());
    fs::rename(dir / "master.old", dir / "master.csv");

    // The close box during a scan: the window goes once the scan has ended,
    // whatever its end, without a message.
    vytmerge::MergeJob& closing = w.startScan((dir / "master.csv").string(), dir.str(), "1");
    EXPECT_FALSE(w.closeRequest());
    EXPECT_EQ(closing.cancel.load(), 1);
    vytmerge::mergeScanThread(closing);
    e = w.scanEnded();
    EXPECT_TRUE(e.close);

    // Without a scan, Close and the close box close at once.
    vytmerge::MergeWindow idle;
    EXPECT_TRUE(idle.closeButton());
    EXPECT_TRUE(idle.closeRequest());
}

} // namespace
