// The merge's folder scan on real folders (progress, cancel, the master left
// out, unusable files listed) and the merge of checked files into a new file.
#include "extension/import/merge_scan.h"
#include "extension/import/new_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kvtest::readFileBytes;
using kvtest::writeFileBytes;

// The master has rows at 12:00:00 and 12:00:01.
const char* const kMaster = "DATE;TIME;T\n2024-05-01;12:00:00;10\n2024-05-01;12:00:01;11\n";
// Comma-delimited, each row 0.25 s and 0.5 s after a master row, so both master rows match within
// 0.5 s and the largest gap is 0.5 s.
const char* const kMatching = "DATE,TIME,X\n2024-05-01,12:00:00.25,1\n2024-05-01,12:00:01.5,2\n";
// One hour after the master, so it is read but gives no time matches.
const char* const kFar = "DATE;TIME;X\n2024-05-01;13:00:00;1\n";

// Same idea as the reader test's helper, but for any callable: the runtime_error message, or "(no
// error)".
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// A folder of 25 files to examine, the master among them, and entries the
// scan must pass over.
class MergeScan : public ::testing::Test {
protected:
    // Of these entries, 25 are scanned: B, a, c.CSV, d.Txt and m101 to m116 (20 that match,
    // extension case ignored), far1 and far2 (2 without matches), and bad, words and pipe (3
    // failures); the master, its link, notes.dat, the sub.csv folder and inner.csv inside it are
    // not counted.
    void SetUp() override
    {
        writeFileBytes(dir / "master.csv", kMaster);
        // The link is not scanned, so the master is left out even under another name.
        fs::create_symlink(dir / "master.csv", dir / "alias.csv");  // the master under another name
        for (const char* name : {"B.csv", "a.csv", "c.CSV", "d.Txt"})
            writeFileBytes(dir / name, kMatching);
        for (int i = 1; i <= 16; ++i)
            writeFileBytes(dir / ("m" + std::to_string(100 + i) + ".csv"), kMatching);
        writeFileBytes(dir / "far1.csv", kFar);
        writeFileBytes(dir / "far2.txt", kFar);
        writeFileBytes(dir / "bad.csv", "DATE;TIME;X\n2024-05-01;12:00:00;1\n2024-05-01;12:00:01\n");
        writeFileBytes(dir / "words.txt", "no header here\n");
        // The FIFO is listed as unreadable instead of blocking the scan on an open with no writer.
        ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);  // must not stall the scan
        writeFileBytes(dir / "notes.dat", kMatching);
        fs::create_directory(dir / "sub.csv");
        writeFileBytes(dir / "sub.csv" / "inner.csv", kMatching);
    }

    // "0,5" uses a comma as decimal separator and is read as 0.5 s, which the 0.5 s gap in
    // kMatching must still meet.
    std::unique_ptr<vytmerge::MergeJob> job(const std::string& tolerance = "0,5")
    {
        return vytmerge::newMergeJob((dir / "master.csv").string(), dir.str(), tolerance);
    }

    kvtest::TempDir dir{"merge_scan"};
};

TEST_F(MergeScan, ListsMatchingFilesWithProgressAndFailures)
{
    auto j = job();
    std::vector<std::uint32_t> progress;
    int ended = 0;
    std::thread::id worker;
    // Records each progress count and the thread that reported it.
    j->progress = [&](std::uint32_t n) {
        progress.push_back(n);
        worker = std::this_thread::get_id();
    };
    j->ended = [&] { ++ended; };
    // The scan runs on its own thread, as in the window, so the test can check which thread calls
    // back.
    std::thread scan([&] { vytmerge::mergeScanThread(*j); });
    const std::thread::id scanId = scan.get_id();
    scan.join();

    // For 25 files progress comes at 10 and 20 only; there is no report for the final 25.
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{10, 20}));
    // The callback runs on the scan thread, not on the thread that started the job.
    EXPECT_EQ(worker, scanId);
    // ended fires once even though failures were found.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(j->error, "");
    EXPECT_EQ(vytmerge::scanSummary(*j),
              "20 matching files / 25 scanned; 2 without time matches. Master: 2 rows. Select up to 2 files.");

    // Compared as a set so that only the messages matter, not their order; empty pieces from the
    // split are dropped.
    const std::set<std::string> failures = [&] {
        std::set<std::string> lines;
        for (const std::string& l : vyt::split(j->failures, '\n'))
            if (!l.empty())
                lines.insert(l);
        return lines;
    }();
    EXPECT_EQ(failures, (std::set<std::string>{"bad.csv: Row 2: field count differs from header",
                                               "words.txt: No DATE/TIME header found",
                                               "pipe.csv: Cannot read selected file"}));
    // The failure text ends with CR LF.
    EXPECT_EQ(j->failures.substr(j->failures.size() - 2), "\r\n");

    // Sorted by full path in code-unit order: upper case before lower case.
    ASSERT_EQ(j->candidates.size(), 20u);
    std::vector<std::string> firstNames;
    for (int i = 0; i < 5; ++i)
        firstNames.push_back(j->candidates[i].path.filename().string());
    // Upper case sorts first: "B.csv" comes before "a.csv", and "c.CSV" and "d.Txt" before
    // "m101.csv".
    EXPECT_EQ(firstNames, (std::vector<std::string>{"B.csv", "a.csv", "c.CSV", "d.Txt", "m101.csv"}));
    const vytmerge::MergeCandidate& c = j->candidates[0];
    EXPECT_EQ(c.path, dir / "B.csv");
    EXPECT_EQ(c.rows, 2u);
    EXPECT_EQ(c.matches, 2u);
    // In microseconds: the larger of the two gaps, 12:00:01.5 minus 12:00:01, is 500000.
    EXPECT_EQ(c.largest, 500000);
    // First and last times keep the fraction as written in the file (".25", ".5"), not padded to
    // six digits.
    EXPECT_EQ(c.first, u"2024-05-01 12:00:00.25");
    EXPECT_EQ(c.last, u"2024-05-01 12:00:01.5");
    EXPECT_EQ(j->masterTable.source, (dir / "master.csv").string());
}

TEST_F(MergeScan, CancelStopsBeforeTheNextFile)
{
    auto j = job();
    int ended = 0;
    // Setting cancel inside the callback for 10 stops the scan before the eleventh file, so
    // exactly 10 are checked.
    j->progress = [&](std::uint32_t n) {
        if (n == 10)
            j->cancel.store(1);
    };
    j->ended = [&] { ++ended; };
    vytmerge::mergeScanThread(*j);
    EXPECT_EQ(j->checked, 10u);
    // A cancelled scan still calls ended once and sets no error.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(j->error, "");
}

TEST_F(MergeScan, ErrorsThatEndOrPreventAScan)
{
    // The master is missing but the job is still created; the read fails in the scan, which sets
    // the error and still calls ended.
    auto missing = vytmerge::newMergeJob((dir / "gone.csv").string(), dir.str(), "1");
    int ended = 0;
    missing->ended = [&] { ++ended; };
    vytmerge::mergeScanThread(*missing);
    EXPECT_EQ(missing->error, "Cannot read selected file");
    EXPECT_EQ(ended, 1);

    kvtest::TempDir other{"merge_gone"};
    auto vanished = vytmerge::newMergeJob((dir / "master.csv").string(), other.str(), "1");
    // The folder passes the check in newMergeJob and is removed before the scan, so the failure
    // comes from the scan itself.
    fs::remove_all(other.path());
    vytmerge::mergeScanThread(*vanished);
    EXPECT_EQ(vanished->error, "Cannot scan folder or folder is empty");

    struct Case {
        std::string master, folder, tolerance, error;
    } cases[] = {
        {"", "", "x", "Invalid numeric value: x"},
        {"", dir.str(), "1", "Choose a master file and folder first"},
        {(dir / "master.csv").string(), "", "1", "Choose a master file and folder first"},
        {(dir / "master.csv").string(), (dir / "nowhere").string(), "1", "Choose an existing folder"},
        {(dir / "master.csv").string(), (dir / "master.csv").string(), "1", "Choose an existing folder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { vytmerge::newMergeJob(c.master, c.folder, c.tolerance); }), c.error) << c.master;

    // Relative texts become full paths.
    const fs::path cwd = fs::current_path();
    // Relative texts are resolved when the job is made; the working directory is restored before
    // the check so later tests are not affected.
    fs::current_path(dir.path());
    auto relative = vytmerge::newMergeJob("./master.csv", ".", "0");
    fs::current_path(cwd);
    EXPECT_EQ(relative->master, dir / "master.csv");
}

TEST_F(MergeScan, MergesCheckedFilesIntoANewFile)
{
    auto j = job();
    vytmerge::mergeScanThread(*j);
    ASSERT_GE(j->candidates.size(), 2u);
    const vytmerge::MergeCandidate* one = &j->candidates[0];  // B.csv
    const vytmerge::MergeCandidate* two = &j->candidates[1];  // a.csv

    // The output goes beside the master, named from its stem plus "_merged.txt".
    const fs::path out = vytmerge::mergedFileName(j->master);
    EXPECT_EQ(out, dir / "master_merged.txt");
    const vyt::Data merged = vytmerge::mergeChecked(*j, {one, two}, false, true);
    vytmerge::writeMerged(out, merged);
    const std::string bytes = readFileBytes(out);
    EXPECT_EQ(bytes, vytmerge::output(merged));
    // The first header line ends with each added file's match count in selection order, followed
    // by one source line for the master and each added file.
    EXPECT_NE(bytes.find("- M1 matches 2/2 - M2 matches 2/2\r\n# Master source: " + j->master.string() +
                         "\r\n# M1_source: " + (dir / "B.csv").string() + "\r\n# M2_source: " +
                         (dir / "a.csv").string() + "\r\n"),
              std::string::npos);
    EXPECT_EQ(vytmerge::mergedNotice(out, merged.rowCount()),
              "Merged file saved:\r\n" + out.string() + "\r\n\r\n2 master rows retained. Unmatched additional cells are empty.");

    // An existing file is never replaced.
    EXPECT_EQ(errorOf([&] { vytmerge::writeMerged(out, vyt::Data{}); }),
              "Choose a new output filename. Existing files are never overwritten.");
    EXPECT_EQ(readFileBytes(out), bytes);
    // A file that cannot be made for another reason says that reason, not
    // that a file exists.
    for (const auto& c : {std::pair{dir / "B.csv" / "out_merged.txt", "Not a directory"},
                          std::pair{dir / "gone" / "out_merged.txt", "No such file or directory"}}) {
        const fs::path& path = c.first;
        EXPECT_EQ(errorOf([&] { vytmerge::writeMerged(path, merged); }), "Cannot create " + path.string() + ": " + c.second);
        // A failed create leaves no file behind.
        EXPECT_FALSE(fs::exists(path));
    }

    EXPECT_EQ(errorOf([&] { vytmerge::mergeChecked(*j, {}, false, true); }),
              "Select one or two files to merge with the master");
    // A repeated pointer makes three entries and is refused like any count other than one or two.
    EXPECT_EQ(errorOf([&] { vytmerge::mergeChecked(*j, {one, two, one}, false, true); }),
              "Select one or two files to merge with the master");
    // Only a comment line is added, yet the file counts as changed, so the check covers the file's
    // contents, not only its rows.
    writeFileBytes(dir / "a.csv", std::string(kMatching) + "# touched\n");
    EXPECT_EQ(errorOf([&] { vytmerge::mergeChecked(*j, {one, two}, false, true); }),
              "A selected file changed. Scan again before merging.");
    writeFileBytes(dir / "master.csv", std::string(kMaster) + "\n");
    // B.csv is unchanged, so with one file only the master's added newline is reported.
    EXPECT_EQ(errorOf([&] { vytmerge::mergeChecked(*j, {one}, false, true); }),
              "Master file changed. Scan again before merging.");
}

TEST_F(MergeScan, OutputNameAndAFailedWrite)
{
    // Dots in folder names are left alone; a name without extension just gets "_merged.txt"
    // appended.
    EXPECT_EQ(vytmerge::mergedFileName("/data/v1.2/master"), fs::path("/data/v1.2/master_merged.txt"));
    // Only the last extension is replaced: "cast.2.csv" gives "cast.2_merged.txt".
    EXPECT_EQ(vytmerge::mergedFileName("/data/v1.2/cast.2.csv"), fs::path("/data/v1.2/cast.2_merged.txt"));

    // Here the tolerance is given directly in microseconds: 500000 is 0.5 s.
    const vyt::Data merged = vytmerge::merge(vytmerge::parse(kMaster, "m"), {vytmerge::parse(kMatching, "a")}, 500000,
                                             false, true);
    // A file-size limit makes the write come up short.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // 64 bytes is less than the merged text, so the write cannot complete.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = errorOf([&] { vytmerge::writeMerged(dir / "short.txt", merged); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, "Write failed; incomplete output was removed (" + std::string(std::strerror(EFBIG)) + ")");
    EXPECT_FALSE(fs::exists(dir / "short.txt"));
}

TEST_F(MergeScan, ACancelledMergeLeavesNoFile)
{
    auto j = job();
    vytmerge::mergeScanThread(*j);
    const std::vector<const vytmerge::MergeCandidate*> files = {&j->candidates[0], &j->candidates[1]};

    // Counted: the master, both files, the matching and the text.
    vyt::Progress counted;
    const vytmerge::MergedFile file = vytmerge::mergedText(*j, files, false, true, &counted);
    // Five steps, as the comment above lists, each counted once, so done equals total.
    EXPECT_EQ(counted.done.load(), 5u);
    EXPECT_EQ(counted.total.load(), 5u);
    EXPECT_EQ(file.rows, 2u);
    EXPECT_EQ(file.bytes, vytmerge::output(vytmerge::mergeChecked(*j, files, false, true)));

    vyt::Progress stop;
    // Cancel is set before the call, so both the text build and the write stop at once.
    stop.cancel = true;
    EXPECT_EQ(errorOf([&] { vytmerge::mergedText(*j, files, false, true, &stop); }), "Merge cancelled");
    const fs::path out = dir / "out.txt";
    EXPECT_EQ(errorOf([&] { vytmerge::writeMerged(out, file.bytes, &stop); }), "Merge cancelled");
    EXPECT_FALSE(fs::exists(out));

    // A long write goes out in pieces of 1 MiB and stops between them.
    const std::string big(3 * 1048576 + 5, 'x');
    std::vector<std::size_t> asked;
    EXPECT_EQ(vyt::newfile::write(out, big, [&](std::size_t written) {
                  asked.push_back(written);
                  return true;
              }),
              vyt::newfile::Result::Written);
    // The callback is asked before each piece with the bytes written so far, then once more with
    // the full size.
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1048576, 2097152, 3145728, big.size()}));
    EXPECT_EQ(readFileBytes(out), big);
    fs::remove(out);
    // Returning false at 2097152 stops after two pieces, and the partial file is removed.
    EXPECT_EQ(vyt::newfile::write(out, big, [](std::size_t written) { return written < 2097152; }),
              vyt::newfile::Result::Stopped);
    EXPECT_FALSE(fs::exists(out));
    // Stopped after the last piece: a complete file goes too.
    EXPECT_EQ(vyt::newfile::write(out, big, [&](std::size_t written) { return written < big.size(); }),
              vyt::newfile::Result::Stopped);
    EXPECT_FALSE(fs::exists(out));

    // For a write, progress counts bytes: done and total both end at the text's size.
    vyt::Progress writing;
    vytmerge::writeMerged(out, file.bytes, &writing);
    EXPECT_EQ(readFileBytes(out), file.bytes);
    EXPECT_EQ(writing.done.load(), file.bytes.size());
    EXPECT_EQ(writing.total.load(), file.bytes.size());
}

} // namespace
