// The command line's batch export without the window: reading the
// arguments, the usage message, the confirmation, creating the target
// folder, BatchMode around the folder export, closing the set afterwards,
// and running once only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "terminal/data/file_set_fixture.h"
#include "terminal/data/std_tables.h"
#include "terminal/export/folder_export.h"
#include "terminal/ui/core/batch_export.h"

using namespace kvdata;

namespace fs = std::filesystem;

namespace {

class BatchExport : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        fstest::scripted().lenient = false;  // every question must be answered
        ExportDateTimeFormat = 1;
        fs::create_directories(in);
        window.CloseSeriesFile = [this] {
            ++closed;
            ForgetOpenSet();
        };
        window.SetStatusText = [this](const std::string& t) { status.push_back(t); };
        ExportViews.SetStatusText = [this](const std::string&) { quietDuringExport = quietDuringExport && BatchMode; };
    }
    void TearDown() override
    {
        ExportViews = TExportViews{};
        fstest::FileSetTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir / name).string() + "/"; }

    fs::path in = dir / "in";
    BatchExportWindow window;
    int closed = 0;
    std::vector<std::string> status;
    bool quietDuringExport = true;
};

TEST_F(BatchExport, ArgumentsGiveTheFoldersAndTheOverwriteOption)
{
    const std::string base = dir.str();
    const struct Case {
        std::vector<std::string> args;
        bool isExport, overwrite;
        std::string from, to;
    } cases[] = {
        {{"export", "in"}, true, false, path("in"), path("in")},
        {{"EXPORT", "/OverWrite", "in", "out"}, true, true, path("in"), path("out")},
        // Something that is not a folder is passed over until one is found;
        // the next argument is the target, whether it exists or not.
        {{"export", "missing", "in", "new/deeper", "extra"}, true, false, path("in"), path("new/deeper")},
        // Other options are ignored; absolute paths are paths.
        {{"export", "/q", (dir / "in").string(), (dir / "out").string() + "/", "/overwrite"},
         true, true, path("in"), path("out")},
        {{"export", "missing"}, true, false, "", ""},
        {{"export"}, true, false, "", ""},
        {{"list", "in"}, false, false, "", ""},
        {{}, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args.back());
        const BatchExportArgs a = ParseBatchExportArgs(c.args, base);
        EXPECT_EQ(a.IsExport, c.isExport);
        EXPECT_EQ(a.Overwrite, c.overwrite);
        EXPECT_EQ(a.FromPath, c.from);
        EXPECT_EQ(a.ToPath, c.to);
    }
}

TEST_F(BatchExport, WithoutASourceFolderTheUsageIsShown)
{
    fstest::scripted().push("ok");
    EXPECT_TRUE(RunBatchExport({"export", "nowhere"}, dir.str(), window));
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"Usage: kv500w export [/overwrite] FromPath [ToPath]"});
    EXPECT_EQ(fstest::scripted().messages[0].icon, platform::Icon::Error);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(status, std::vector<std::string>{""});

    // Not an export: nothing at all.
    EXPECT_FALSE(RunBatchExport({"DEBUG"}, dir.str(), window));
    EXPECT_EQ(closed, 1);
}

TEST_F(BatchExport, ConfirmedExportCreatesTheTargetAndRunsQuietly)
{
    make({"full", "cond_only"});
    for (const char* f : {"FULL.KV5", "FULL.RF2", "CAST1.KV5"})
        fs::copy_file(dir / f, in / f);
    fstest::scripted().push("ok");
    fstest::scripted().push("ok");
    EXPECT_TRUE(RunBatchExport({"export", "/overwrite", "in", "out/a/b"}, dir.str(), window));

    ASSERT_EQ(fstest::shown().size(), 2u);
    EXPECT_EQ(fstest::shown()[0], "Export all .KV5 files in directory to .TXT\r\nFrom: " + path("in") +
                                      "\r\nTo: " + path("out/a/b") + "\r\nOverwrite old .TXT: yes");
    EXPECT_EQ(fstest::scripted().messages[0].buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(fstest::shown()[1], "Files exported: 2\r\nFiles overwritten: 0");
    EXPECT_TRUE(fs::exists(dir / "out/a/b/FULL.txt"));
    EXPECT_TRUE(fs::exists(dir / "out/a/b/CAST1.txt"));
    EXPECT_TRUE(quietDuringExport);
    EXPECT_FALSE(BatchMode);
    // The last set read is closed again.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(RecordsLoaded);
    EXPECT_TRUE(MeasFileBase.empty());
    EXPECT_EQ(status, std::vector<std::string>{""});
}

TEST_F(BatchExport, CancelOrAnUncreatableTargetExportsNothing)
{
    make({"cond_only"});
    fs::copy_file(dir / "CAST1.KV5", in / "CAST1.KV5");
    fstest::scripted().push("cancel");
    RunBatchExport({"export", "in", "out"}, dir.str(), window);
    EXPECT_EQ(fstest::shown().size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "out"));

    fstest::resetPrompt();
    kvtest::writeFileBytes(dir / "file", "x");
    fstest::scripted().push("ok");
    fstest::scripted().push("ok");
    RunBatchExport({"export", "in", "file/out"}, dir.str(), window);
    EXPECT_EQ(fstest::shown().back(), "Unable to create directory: " + path("file/out") + "\r\nNo files exported.");
    EXPECT_EQ(fstest::scripted().messages.back().icon, platform::Icon::Error);
    EXPECT_FALSE(fs::exists(in / "CAST1.txt"));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(status, (std::vector<std::string>{"", ""}));
}

// Every file below a folder with its bytes; a folder shows as "<folder>".
std::map<std::string, std::string> treeOf(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[fs::relative(e.path(), root).string()] = e.is_directory() ? "<folder>" : kvtest::readFileBytes(e.path());
    return out;
}

// A set that was read but whose list cannot be written is counted as not
// written, never as unreadable, with and without /overwrite; the sets are
// left as they were and the list that could not be written leaves nothing.
TEST_F(BatchExport, AListThatCannotBeWrittenIsCountedAsNotWritten)
{
    make({"full", "stdcast", "broken"});
    for (const char* f : {"FULL.KV5", "FULL.OX2", "FULL.OP2", "FULL.GP2", "FULL.RF2", "FULL.INI", "STDCAST.KV5",
                          "STDCAST.OX2", "STDCAST.RF2", "HDRONLY.KV5"})
        fs::copy_file(dir / f, in / f);
    const struct Case {
        std::vector<std::string> args;
        const char* summary;
    } cases[] = {
        {{"export", "in", "out"},
         "Files found: 3\r\nFiles skipped: 0\r\nFiles exported: 1\r\nUnreadable files: 1\r\nFiles not written: 1"},
        {{"export", "/overwrite", "in", "out"},
         "Files exported: 1\r\nFiles overwritten: 0\r\nUnreadable files: 1\r\nFiles not written: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out/FULL.txt");  // a folder where FULL's list should be
        const auto sets = treeOf(in);
        fstest::resetPrompt();
        fstest::scripted().push("ok");
        fstest::scripted().push("ok");
        EXPECT_TRUE(RunBatchExport(c.args, dir.str(), window));

        ASSERT_EQ(fstest::shown().size(), 2u);
        EXPECT_EQ(fstest::shown()[1], c.summary);
        EXPECT_EQ(fstest::scripted().messages[1].icon, platform::Icon::Information);
        EXPECT_EQ(treeOf(in), sets);
        const auto out = treeOf(dir / "out");
        std::vector<std::string> names;
        for (const auto& e : out)
            names.push_back(e.first);
        EXPECT_EQ(names, (std::vector<std::string>{"FULL.txt", "STDCAST.txt"}));
        EXPECT_EQ(out.at("FULL.txt"), "<folder>");
        EXPECT_EQ(out.at("STDCAST.txt").rfind("From file: STDCAST ;Instrument no.:;4711\r\n", 0), 0u);
    }
}

TEST_F(BatchExport, TheCheckRunsAtTheFirstActivationOnly)
{
    BatchExportCheck check({"export", "in"}, dir.str(), window);
    fstest::scripted().push("cancel");
    check();
    EXPECT_TRUE(check.Done());
    // A second question would find no answer and throw.
    EXPECT_NO_THROW(check());
    EXPECT_EQ(fstest::shown().size(), 1u);
    EXPECT_EQ(closed, 1);
}

} // namespace
