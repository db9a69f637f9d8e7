// A commit record (<set>.KVJ) travels with its set and is read as outside
// input: it acts only on its own set's files and only while they are the
// files its save put there or replaced; any other record is set aside with
// nothing changed and the user told. A record cut short or zero-filled while
// it was written goes with the files it had begun; one that is no regular
// file is never followed or waited on. Work files that a killed save left
// behind go, and a set changed on disk within one time stamp is not written
// over.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_set_fixture.h"
#include "platform/file_system.h"
#include "platform/inifile.h"
#include "support/full_disk.h"
#include "support/held_call.h"
#include "support/wait.h"
#include "terminal/data/edits/series_edits.h"
#include "terminal/data/meas_write.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/set_commit.h"

using namespace kvdata;
using namespace fstest;

namespace fs = std::filesystem;

namespace {

class CommitRecords : public SetSaveTest {
protected:

    // The folder holds exactly `files`.
    void lay(const std::map<std::string, std::string>& files)
    {
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (const auto& [name, bytes] : files)
            kvtest::writeFileBytes(dir / name, bytes);
    }

    // A download's save over TWOCH stopped before the n-th of its temporary
    // files takes its name (its record written, n of them in place): what
    // the folder then holds.
    std::map<std::string, std::string> cutSave(int inPlace)
    {
        noSetOpen();
        resetPrompt();
        EXPECT_TRUE(open("TWOCH"));
        for (int32_t i = 0; i < MeasCount; ++i)
            MeasRec(i).Temp = MeasRec(i).Temp + 1.0;
        int renames = 0;
        TFileSteps hold;
        hold.Before = [&](const std::string& step) {
            return !(step.rfind("rename " + dir.str() + "/.kv500-", 0) == 0 && renames++ == inPlace);
        };
        SetFileSteps(&hold);
        WriteWholeSet(true);
        SetFileSteps(nullptr);
        noSetOpen();
        auto files = kvtest::folderEntries(dir.path());
        EXPECT_TRUE(files.count("TWOCH.KVJ"));
        return files;
    }

};

bool saidSetAside(const std::vector<std::string>& status, const std::string& set)
{
    return status.size() == 1 && status[0].rfind(set + ": the record of an interrupted save was not carried out", 0) == 0;
}

} // namespace

// Records that are not this set's own, or whose files are no longer the ones
// their save wrote or replaced: nothing is renamed or removed, the record is
// set aside under its backup name, and the status line says so.
TEST_F(CommitRecords, ARecordActsOnlyOnItsOwnSet)
{
    make({"two_channels"});
    const auto fresh = kvtest::folderEntries(dir.path());
    struct Case {
        const char* name;
        const char* opened;  // the set opened afterwards
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"the user renamed a set cut short (C), then made a new set of the old name", "C",
         [&] {
             lay(cutSave(2));
             for (const auto& e : fs::directory_iterator(dir.path())) {
                 const std::string name = e.path().filename().string();
                 if (name.rfind("TWOCH.", 0) == 0)
                     fs::rename(e.path(), dir / ("C." + name.substr(6)));
             }
             make({"two_channels"});
         }},
        {"a record of another set's files", "ZZ",
         [&] {
             lay(cutSave(0));
             fs::rename(dir / "TWOCH.KVJ", dir / "ZZ.KVJ");
         }},
        {"the set was written by a program that does not know the record", "TWOCH",
         [&] {
             lay(cutSave(0));
             // It keeps its backup and writes a new main file.
             fs::rename(dir / "TWOCH.KV5", dir / "TWOCH.~KV5~1");
             std::string kv5 = fresh.at("TWOCH.KV5");
             kv5[52 + 28] ^= 0x40;  // the first record's temperature
             kvtest::writeFileBytes(dir / "TWOCH.KV5", kv5);
         }},
        {"a record of the first form, which names no contents", "TWOCH",
         [&] {
             lay(fresh);
             kvtest::writeFileBytes(dir / ".kv500-Ab12Cd", "other bytes");
             using namespace std::string_literals;
             kvtest::writeFileBytes(dir / "TWOCH.KVJ", "KV500 set commit 1\0K\0.kv500-Ab12Cd\0TWOCH.KV5\0TWOCH.KV5\0"
                                                       "TWOCH.~KV5\0K\0\0\0TWOCH.OX2\0TWOCH.~OX2\0end\0"s);
         }},
        {"a record in no form this program writes", "TWOCH",
         [&] {
             lay(fresh);
             kvtest::writeFileBytes(dir / "TWOCH.KVJ", "KV500 set commit 9\nTWOCH.KV5\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto before = kvtest::folderEntries(dir.path());
        const std::string record = std::string(c.opened) + ".KVJ";
        status.clear();
        FinishSetCommit(base(c.opened));
        EXPECT_EQ(kvtest::folderChanges(before, kvtest::folderEntries(dir.path())),
                  (std::vector<std::string>{"removed " + record, "added " + std::string(c.opened) + ".~KVJ"}));
        EXPECT_EQ(bytes(std::string(c.opened) + ".~KVJ"), before.at(record));
        EXPECT_TRUE(saidSetAside(status, c.opened)) << (status.empty() ? "" : status[0]);

        // The record no longer stands in the way of a save.
        if (exists(std::string(c.opened) + ".KV5")) {
            noSetOpen();
            ASSERT_TRUE(open(c.opened));
            EXPECT_TRUE(WriteWholeSet(false)) << MeasFileError();
        }
    }
}

// A record cut short while it was written, or zero-filled as a stick leaves a
// file the power went from: the save had not moved a file yet, so the set is
// the earlier one. The record goes with the new files it names, the status
// line says so, and the set can be saved again.
TEST_F(CommitRecords, ARecordCutWhileItWasWrittenGoes)
{
    make({"two_channels"});
    const auto earlier = kvtest::folderEntries(dir.path());
    // What a save killed while it wrote its record leaves: every new file
    // finished, the record in part, nothing else moved.
    auto cut = cutSave(0);
    const std::string record = cut.at("TWOCH.KVJ");
    ASSERT_GT(record.size(), 100u);
    cut.erase("TWOCH.~KV5");
    ASSERT_EQ(cut.size(), earlier.size() + 6);  // the record and five new files (.KV5 .OX2 .OP2 .RF2 .INI)

    const std::size_t at[] = {0, 5, 19, 40, record.size() / 2, record.size() - 3};
    for (const bool zeros : {false, true})
        for (const std::size_t n : at) {
            SCOPED_TRACE((zeros ? "zero-filled after byte " : "cut after byte ") + std::to_string(n));
            auto files = cut;
            files["TWOCH.KVJ"] = record.substr(0, n) + (zeros ? std::string(record.size() - n, '\0') : "");
            lay(files);
            noSetOpen();
            status.clear();
            ASSERT_TRUE(open("TWOCH"));
            auto now = kvtest::folderEntries(dir.path());
            // New files that the part written does not name whole are left to
            // go once they are old (below).
            const std::size_t left = std::erase_if(now, [](const auto& e) { return e.first.rfind(".kv500-", 0) == 0; });
            EXPECT_EQ(now, earlier) << "the record gone, every file of the set as it was";
            if (n == record.size() - 3)
                EXPECT_EQ(kvtest::folderEntries(dir.path()), earlier) << "the new files it names gone";
            // The status line says what was removed and what was left.
            const std::size_t removed = 5 - left;
            ASSERT_EQ(status.size(), 1u);
            EXPECT_EQ(status[0], "TWOCH: the record of an interrupted save was incomplete: that save had not changed "
                                 "the set. The record was removed"
                                     + (removed == 0   ? std::string()
                                        : removed == 1 ? std::string(" with the new file it names")
                                                       : " with " + std::to_string(removed) + " new files it names")
                                     + "; any other new file that save had begun is a hidden work file, removed by "
                                       "a later save in this folder once it is an hour old.");
            EXPECT_TRUE(WriteWholeSet(false)) << MeasFileError();
        }
}

// A record that is a named pipe, a link or a folder is not read through: the
// open does not wait, nothing outside the folder is written, the set is left
// as it is, and the record is set aside.
TEST_F(CommitRecords, ARecordThatIsNoFileIsNeitherFollowedNorWaitedOn)
{
    make({"two_channels"});
    const auto earlier = kvtest::folderEntries(dir.path());
    kvtest::TempDir outside("kvoutside");
    const std::string elsewhere = (outside.path() / "notes.txt").string();
    using namespace std::string_literals;
    // A record (of the first form) that the link leads to.
    const std::string led = "KV500 set commit 1\0K\0.kv500-Ab12Cd\0TWOCH.KV5\0\0\0end\0"s;
    const struct {
        const char* name;
        std::function<void()> make;
    } kinds[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo((dir / "TWOCH.KVJ").c_str(), 0600), 0); }},
        {"a link to a file outside the folder",
         [&] {
             kvtest::writeFileBytes(elsewhere, led);
             kvtest::writeFileBytes(dir / ".kv500-Ab12Cd", "new bytes");
             fs::create_symlink(elsewhere, dir / "TWOCH.KVJ");
         }},
        {"a folder", [&] { fs::create_directory(dir / "TWOCH.KVJ"); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        lay(earlier);
        k.make();
        status.clear();
        noSetOpen();
        auto opened = std::async(std::launch::async, [this] { return open("TWOCH"); });
        const bool returned = kvtest::waitUntil(
            [&] { return opened.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        if (!returned) {
            // Let a read that waits on the pipe go.
            const int w = ::open((dir / "TWOCH.KVJ").c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
        }
        EXPECT_TRUE(returned) << "the open waited on the record";
        EXPECT_TRUE(opened.get());
        struct stat st;
        if (::lstat((dir / "TWOCH.KVJ").c_str(), &st) == 0) {
            ADD_FAILURE() << "the record stands in the way";
            fs::remove_all(dir / "TWOCH.KVJ");  // the rest is not waited on either
        }
        EXPECT_EQ(::lstat((dir / "TWOCH.~KVJ").c_str(), &st), 0) << "the record is set aside";
        EXPECT_TRUE(saidSetAside(status, "TWOCH")) << (status.empty() ? "" : status[0]);
        for (const char* ext : {".KV5", ".OX2", ".OP2", ".RF2", ".INI"})
            EXPECT_EQ(bytes(std::string("TWOCH") + ext), earlier.at(std::string("TWOCH") + ext)) << ext;
        if (fs::exists(elsewhere))
            EXPECT_EQ(kvtest::readFileBytes(elsewhere), led) << "nothing written outside the folder";
        EXPECT_TRUE(WriteWholeSet(false)) << MeasFileError();
        fs::remove_all(dir / "TWOCH.~KVJ");
    }
}

// Hidden work files that a save killed before it wrote its record left
// behind go at the next save in that folder: only the program's own names,
// only those unchanged for a long while, none that a writer holds or a
// record names.
TEST_F(CommitRecords, WorkFilesLeftByAKilledSaveGo)
{
    make({"two_channels"});
    using namespace std::string_literals;
    const std::map<std::string, bool> files = {
        {".kv500-Qz81Kd", true},      // a new set file
        {".kv500-4242-7", true},      // a hidden name of a replaced file
        {".kv500-ini-4242-3", true},  // a new .INI
        {".kv500-Fresh1", false},     // written a moment ago
        {".kv500-Held01", false},     // a writer holds it
        {".kv500-Named1", false},     // another set's record names it
        {".kv500-Long123", false},    // not a name of the program's
        {"kv500-Ab12Cd", false},
        {"NOTES.TXT", false},
    };
    const timespec hoursAgo[2] = {{::time(nullptr) - 2 * 3600, 0}, {::time(nullptr) - 2 * 3600, 0}};
    for (const auto& [name, goes] : files) {
        kvtest::writeFileBytes(dir / name, std::string(4096, 'x'));
        if (name != ".kv500-Fresh1")
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), hoursAgo, 0), 0);
    }
    kvtest::writeFileBytes(dir / "OTHER.KVJ", "KV500 set commit 2\0K\0.kv500-Named1\0OTHER.KV5\0"s);
    const int held = ::open((dir / ".kv500-Held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);

    ASSERT_TRUE(open("TWOCH"));
    EXPECT_TRUE(WriteWholeSet(false)) << MeasFileError();
    ::close(held);
    for (const auto& [name, goes] : files)
        EXPECT_EQ(exists(name), !goes) << name;
    EXPECT_TRUE(exists("OTHER.KVJ"));
}

// The .INI writer stopped for hours just before its work file takes its
// name (the machine suspended, the program stopped): a save in the folder
// meanwhile leaves that file be, as it leaves the set writers' own, and the
// write completes once it goes on. The writer here keeps no folder lock, as
// the version before did (this one holds the lock, and a save waits for it).
TEST_F(CommitRecords, TheIniWritersWorkFileIsHeldWhileItIsWritten)
{
    make({"two_channels"});
    platform::setFolderLocking(false);
    bool written = false;
    std::string why;
    {
        kvtest::HeldCall writer({__NR_rename, __NR_renameat, __NR_renameat2}, [&] {
            platform::IniFile ini(base("TWOCH.INI"));
            ini.WriteString("Optional", "Heading", "Chlorophyll");
            written = ini.UpdateFile();
            why = ini.LastError();
        });
        if (!writer.ok())
            GTEST_SKIP() << "a thread cannot be stopped before a call here (no seccomp notifications)";
        ASSERT_TRUE(writer.waitUntilHeld(20000)) << "the writer never came to its rename";
        std::string work;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(".kv500-ini-", 0) == 0)
                work = e.path().filename().string();
        ASSERT_FALSE(work.empty());
        const timespec hoursAgo[2] = {{::time(nullptr) - 2 * 3600, 0}, {::time(nullptr) - 2 * 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / work).c_str(), hoursAgo, 0), 0);
        {
            TSetWriteGuard save(base("TWOCH"), nullptr);  // a save in the folder begins
        }
        EXPECT_TRUE(exists(work)) << "the work file was taken away";
        writer.release();
    }
    EXPECT_TRUE(written) << why;
    EXPECT_NE(bytes("TWOCH.INI").find("Heading=Chlorophyll\r\n"), std::string::npos);
}

// Another program changes a byte of the set's main file and keeps its size
// and time stamp (a change within the file system's time-stamp resolution:
// one second on ext3, two on FAT): a write from memory writes nothing and
// says so.
TEST_F(CommitRecords, AChangeWithinOneTimeStampIsNotWrittenOver)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const fs::path kv5 = dir / "FULL.KV5";
    struct stat st;
    ASSERT_EQ(::stat(kv5.c_str(), &st), 0);
    {
        const int fd = ::open(kv5.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const char b = 0x41;
        ASSERT_EQ(::pwrite(fd, &b, 1, 6 * 52 + 28 + 7), 1);  // record 6's temperature
        ::close(fd);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, kv5.c_str(), times, 0), 0);
    const auto afterOther = kvtest::folderEntries(dir.path());

    std::vector<TRefRecord> work(RefTable, RefTable + RefCount + 1);
    work[2].Hour = 13;
    std::string why;
    EXPECT_FALSE(ApplyStartTimes(work, &why));
    EXPECT_EQ(why, SetChangedText);
    EXPECT_EQ(kvtest::folderEntries(dir.path()), afterOther) << "nothing written";
}
