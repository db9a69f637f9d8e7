// The folder export: every set of a folder to a Standard list of the same
// name, existing lists skipped or replaced, unreadable sets and lists that
// cannot be written counted, older layouts upgraded on the way, one summary;
// nothing half-written is left, and an earlier list stays until the new one
// is safe.
#include <functional>
#include <map>

#include "list_export_fixture.h"
#include "support/full_disk.h"
#include "support/stick.h"
#include "terminal/data/safe_file.h"
#include "terminal/export/export_file.h"

using namespace kvdata;

using namespace listtest;
namespace fs = std::filesystem;

namespace {

class FolderExport : public ListExportTest {
protected:
    void SetUp() override
    {
        ListExportTest::SetUp();
        BatchMode = true;  // as the command line runs it
        ExportViews.SetStatusText = [this](const std::string& t) { status.push_back(t); };
        ExportViews.SeriesLoaded = [this] { ++loaded; };
        ExportViews.RefreshViews = [this] { ++refreshed; };
    }
    void TearDown() override
    {
        BatchMode = false;
        ListExportTest::TearDown();
    }

    // Five sets in from/: a current set with every companion, two plain
    // ones, one of an older layout and one without records.
    void fiveSets()
    {
        make({"full", "cond_only", "plain=0x0D", "type5", "broken"});
        fs::create_directories(from);
        for (const char* f : {"FULL.KV5", "FULL.OX2", "FULL.OP2", "FULL.GP2", "FULL.RF2", "FULL.INI", "CAST1.KV5",
                              "P0D.KV5", "OLD5.KV5", "OLD5.RF2", "OLD5.OP2", "HDRONLY.KV5"})
            fs::copy_file(dir / f, from / f);
    }

    std::string summary() const
    {
        const auto& m = fstest::scripted().messages;
        if (m.size() != 1)
            return "expected one message, got " + std::to_string(m.size());
        EXPECT_EQ(m[0].icon, platform::Icon::Information);
        EXPECT_EQ(m[0].buttons, platform::Buttons::Ok);
        return m[0].text;
    }

    static std::string slash(const fs::path& p) { return p.string() + "/"; }

    fs::path from = dir / "in";
    fs::path to = dir / "out";
    std::vector<std::string> status;
    int loaded = 0, refreshed = 0;
};

TEST_F(FolderExport, SkipsOrReplacesExistingListsAndCountsUnreadableSets)
{
    const struct Case {
        bool overwrite;
        const char* summary;
        int read;  // sets read (and views refreshed)
    } cases[] = {
        {false, "Files found: 5\r\nFiles skipped: 2\r\nFiles exported: 2\r\nUnreadable files: 1", 3},
        {true, "Files exported: 4\r\nFiles overwritten: 2\r\nUnreadable files: 1", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        fiveSets();
        fs::create_directories(to);
        // One existing list has its extension in capitals: it is the list of P0D.
        kvtest::writeFileBytes(to / "CAST1.txt", "old");
        kvtest::writeFileBytes(to / "P0D.TXT", "old");
        status.clear();
        loaded = refreshed = 0;
        fstest::resetPrompt();
        asTheViewsShowIt();

        EXPECT_EQ(ExportFolderToText(slash(from), slash(to), c.overwrite), c.summary);
        EXPECT_EQ(summary(), c.summary);

        // Running count and name of every set found, skipped ones included.
        EXPECT_EQ(status, (std::vector<std::string>{"1: CAST1.KV5", "2: FULL.KV5", "3: HDRONLY.KV5", "4: OLD5.KV5",
                                                    "5: P0D.KV5"}));
        EXPECT_EQ(loaded, c.read);
        EXPECT_EQ(refreshed, c.read);

        // The list of the current set is the Standard list of the whole set.
        EXPECT_EQ(kvtest::readFileBytes(to / "FULL.txt"),
                  fstest::expectedText({"list", from.string(), "FULL", "0", ";", ".", "1", "-1", "0", "0", "0", "0"}));
        // The older set was upgraded where it lies and exported.
        EXPECT_EQ(fstest::at<int16_t>(kvtest::readFileBytes(from / "OLD5.KV5"), 0), CurrentFileType);
        const std::vector<std::string> old5 = lines(kvtest::readFileBytes(to / "OLD5.txt"));
        ASSERT_EQ(old5.size(), 2u + 3u + 1u + 6u);
        EXPECT_EQ(old5[0].rfind("From file: OLD5    ;Instrument no.:;", 0), 0u) << old5[0];
        // Nothing for the set without records, no second file of P0D, and no
        // temporary files.
        EXPECT_FALSE(fs::exists(to / "HDRONLY.txt"));
        EXPECT_FALSE(fs::exists(to / "P0D.txt"));
        for (const auto& e : fs::directory_iterator(to))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

        const std::string cast1 = kvtest::readFileBytes(to / "CAST1.txt");
        const std::string p0d = kvtest::readFileBytes(to / "P0D.TXT");
        if (c.overwrite) {
            EXPECT_EQ(cast1.rfind("From file: CAST1   ;", 0), 0u) << cast1;
            EXPECT_EQ(p0d.rfind("From file: P0D     ;", 0), 0u) << p0d;
        } else {
            EXPECT_EQ(cast1, "old");
            EXPECT_EQ(p0d, "old");
        }
    }
}

// A set that was read but whose list cannot be written (a folder has the
// list's name) is counted as not written: neither exported, nor overwritten,
// nor unreadable.
TEST_F(FolderExport, AListThatCannotBeWrittenCountsAsNotWritten)
{
    const struct Case {
        bool overwrite;
        const char* summary;
    } cases[] = {
        {true, "Files exported: 1\r\nFiles overwritten: 0\r\nUnreadable files: 1\r\nFiles not written: 1"},
        {false, "Files found: 3\r\nFiles skipped: 0\r\nFiles exported: 1\r\nUnreadable files: 1\r\n"
                "Files not written: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        make({"full", "cond_only", "broken"});
        fs::create_directories(from);
        for (const char* f : {"FULL.KV5", "FULL.RF2", "CAST1.KV5", "HDRONLY.KV5"})
            fs::copy_file(dir / f, from / f);
        // The place of FULL's list is taken by a folder; the lists go beside the sets.
        fs::create_directories(from / "FULL.txt");
        fstest::resetPrompt();

        EXPECT_EQ(ExportFolderToText(slash(from), slash(from), c.overwrite), c.summary);
        EXPECT_EQ(summary(), c.summary);
        EXPECT_TRUE(fs::is_directory(from / "FULL.txt"));
        EXPECT_TRUE(fs::is_empty(from / "FULL.txt"));
        EXPECT_EQ(kvtest::readFileBytes(from / "CAST1.txt").rfind("From file: CAST1", 0), 0u);
        EXPECT_FALSE(fs::exists(from / "HDRONLY.txt"));
        for (const auto& e : fs::directory_iterator(from))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}

// The folders are read once for the whole export: a set whose files carry
// their extensions in other letters is still read whole, and its list found
// and replaced under the name it has.
TEST_F(FolderExport, FilesAreFoundWhateverTheLettersOfTheirExtensions)
{
    make({"full"});
    fs::create_directories(from);
    fs::create_directories(to);
    for (const auto& [ext, as] : {std::pair{".KV5", ".kv5"}, {".OX2", ".Ox2"}, {".OP2", ".op2"}, {".GP2", ".GP2"},
                                  {".RF2", ".rF2"}, {".INI", ".ini"}})
        fs::copy_file(dir / ("FULL" + std::string(ext)), from / ("FULL" + std::string(as)));
    kvtest::writeFileBytes(to / "FULL.Txt", "old");
    asTheViewsShowIt();

    EXPECT_EQ(ExportFolderToText(slash(from), slash(to), true), "Files exported: 1\r\nFiles overwritten: 1");
    EXPECT_EQ(kvtest::readFileBytes(to / "FULL.Txt"),
              fstest::expectedText(
                  {"list", dir.path().string(), "FULL", "0", ";", ".", "1", "-1", "0", "0", "0", "0"}));
    EXPECT_FALSE(fs::exists(to / "FULL.txt"));
}

// A set whose series table is there but cannot be read (an I/O error of a
// worn stick) is counted as unreadable: no list without its positions, and
// the set's files as they were.
TEST_F(FolderExport, ASetWhoseSeriesTableCannotBeReadIsUnreadable)
{
    make({"full"});
    fs::create_directories(from);
    for (const char* f : {"FULL.KV5", "FULL.OX2", "FULL.OP2", "FULL.GP2", "FULL.RF2"})
        fs::copy_file(dir / f, from / f);
    const auto before = kvtest::folderEntries(from);
    const unsigned size = unsigned(fs::file_size(from / "FULL.RF2"));
    std::string summary;
    // The worn place: a read of the whole .RF2 fails.
    ASSERT_TRUE(kvtest::WithCallsFailing({{__NR_read, EIO, 2, ~0u, size}},
                                         [&] { summary = ExportFolderToText(slash(from), slash(from), true); }));
    EXPECT_EQ(summary, "Files exported: 0\r\nFiles overwritten: 0\r\nUnreadable files: 1");
    EXPECT_EQ(kvtest::folderEntries(from), before);
}

// A list written over an earlier one whose folder cannot be synced once the
// new one has its name (a share gone, a worn stick) is not written, and the
// earlier list keeps its name and its bytes: the folder export, the list
// export and the other exports alike.
TEST_F(FolderExport, AListThatCannotBeMadeSafeLeavesTheEarlierOne)
{
    make({"full"});
    fs::create_directories(from);
    fs::create_directories(to);
    for (const char* f : {"FULL.KV5", "FULL.OX2", "FULL.OP2", "FULL.GP2", "FULL.RF2", "FULL.INI"})
        fs::copy_file(dir / f, from / f);
    const std::string list = (to / "FULL.txt").string();
    const struct {
        const char* writer;
        std::function<void()> write;
    } cases[] = {
        {"folder export",
         [&] {
             EXPECT_EQ(ExportFolderToText(slash(from), slash(to), true),
                       "Files exported: 0\r\nFiles overwritten: 0\r\nFiles not written: 1");
         }},
        {"list export",
         [&] { EXPECT_THROW(WriteListExport(list, lemStandard, 0, 0, ";", -1, false), EExportWriteError); }},
        {"other exports", [&] { EXPECT_THROW(WriteExportFile(list, "new text"), EExportWriteError); }},
    };
    // On a disk, and on a stick, where the earlier list cannot take a second
    // name by a hard link and moves to its waiting name instead.
    std::vector<kvtest::RefusedCall> noLinks = {{__NR_linkat, EPERM}};
#ifdef __NR_link
    noLinks.push_back({__NR_link, EPERM});
#endif
    for (const auto& medium : {std::vector<kvtest::RefusedCall>{}, noLinks}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.writer) + (medium.empty() ? " on a disk" : " on a stick"));
            fs::remove_all(to);
            fs::create_directories(to);
            kvtest::writeFileBytes(to / "FULL.txt", "earlier list");
            if (std::string(c.writer) != "folder export") {
                MeasFileBase = (from / "FULL").string();
                ASSERT_TRUE(OpenMeasFile());
            }
            fstest::resetPrompt();
            // From the moment the new list takes its name, every sync fails.
            bool failing = false;
            TFileSteps steps;
            steps.Before = [&](const std::string& step) {
                if (!failing && step.rfind("rename ", 0) == 0 && step.find("/.kv500-") != std::string::npos)
                    failing = kvtest::RefuseCallsFromNow({{__NR_fsync, EIO}});
                return true;
            };
            SetFileSteps(&steps);
            const bool ran = kvtest::WithCallsFailing(medium, c.write);  // the syncs fail on that thread only
            SetFileSteps(nullptr);
            ASSERT_TRUE(ran);
            EXPECT_TRUE(failing);
            EXPECT_EQ(kvtest::folderEntries(to), (std::map<std::string, std::string>{{"FULL.txt", "earlier list"}}));
        }
        // Once the folder is synced the new list has the name, and the
        // earlier one's waiting name is gone.
        SCOPED_TRACE(medium.empty() ? "synced on a disk" : "synced on a stick");
        kvtest::writeFileBytes(to / "FULL.txt", "earlier list");
        ASSERT_TRUE(kvtest::WithCallsFailing(medium, [&] { EXPECT_NO_THROW(WriteExportFile(list, "new text")); }));
        EXPECT_EQ(kvtest::folderEntries(to), (std::map<std::string, std::string>{{"FULL.txt", "new text"}}));
    }
}

TEST_F(FolderExport, AFolderWithoutSetsWritesNothing)
{
    fs::create_directories(from);
    kvtest::writeFileBytes(from / "notes.txt", "x");
    EXPECT_EQ(ExportFolderToText(slash(from), slash(from), false),
              "Files found: 0\r\nFiles skipped: 0\r\nFiles exported: 0");
    fstest::resetPrompt();
    EXPECT_EQ(ExportFolderToText(slash(from), slash(from), true), "Files exported: 0\r\nFiles overwritten: 0");
    EXPECT_EQ(summary(), "Files exported: 0\r\nFiles overwritten: 0");
    EXPECT_EQ(kvtest::readFileBytes(from / "notes.txt"), "x");
    EXPECT_TRUE(status.empty());
}

} // namespace
