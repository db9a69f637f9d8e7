// A save of several files of a set is one commit. A writer stopped before any
// one of its file steps, as a kill stops it, leaves a set that opens as
// wholly the earlier one or wholly the new one, and the status line says when
// an interrupted save was finished; a full disk leaves every file as it was;
// the folder is synced after the last rename before a write is done; and a
// set whose names are as long as the file system allows can be written. A
// write from memory over files that another program changed after they were
// read writes nothing and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_set_fixture.h"
#include "platform/file_system.h"
#include "platform/inifile.h"
#include "support/exfat_stick.h"
#include "support/full_disk.h"
#include "support/stick.h"
#include "support/wait.h"
#include "terminal/data/edits/erase_values.h"
#include "terminal/data/edits/series_edits.h"
#include "terminal/data/edits/value_offsets.h"
#include "terminal/data/meas_write.h"
#include "terminal/data/recalc.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/set_commit.h"

using namespace kvdata;
using namespace fstest;

namespace fs = std::filesystem;

namespace {

class SetCommit : public SetSaveTest {
protected:
    void killedSavesOpenAtOnce(const std::function<void(const std::function<void()>&)>& where);

    // The folder holds exactly `files` (only what differs is written).
    void lay(const std::map<std::string, std::string>& files)
    {
        const auto now = kvtest::folderEntries(dir.path());
        for (const auto& [name, content] : now) {
            const auto it = files.find(name);
            if (it == files.end() || it->second != content)
                fs::remove_all(dir / name);
        }
        for (const auto& [name, content] : files) {
            const auto it = now.find(name);
            if (it != now.end() && it->second == content)
                continue;
            if (content == "<folder>")
                fs::create_directory(dir / name);
            else
                kvtest::writeFileBytes(dir / name, content);
        }
    }

};

// The open set changed in memory as a download would bring it.
void changeInMemory()
{
    for (int32_t i = 0; i < MeasCount; ++i)
        MeasRec(i).Temp = MeasRec(i).Temp + 1.0;
    RefTable[1].AirPress = 700.0f;
}

// One write of a set over earlier files, as the program runs it.
struct Writer {
    const char* name;
    std::function<void(const fs::path&)> arrange;    // after the fixture sets are laid out
    const char* open;                                 // the set opened before the write, or ""
    const char* target;                               // the set written
    std::function<void(const fs::path&)> write;
    bool fails = false;                               // the write fails and is undone
};

const Writer writers[] = {
    {"a download saved over an earlier set", nullptr, "TWOCH", "TWOCH",
     [](const fs::path&) {
         changeInMemory();
         WriteWholeSet(true);
     }},
    {"a conversion to a new name over a set with every companion", nullptr, "CARRY", "FULL",
     [](const fs::path& d) {
         scripted().push((d / "FULL.KV5").string());
         scripted().push("yes");
         ConvertConductivityFile();
     }},
    {"offsets to a new name over a set with a companion the new one lacks", nullptr, "TWOCH", "FULL",
     [](const fs::path& d) {
         TValueOffsets o;
         o.Temp = 0.1;
         o.Ox = 1.5;
         std::string why;
         ApplyValueOffsets(o, false, 0, MeasCount - 1, (d / "FULL").string(), &why);
     }},
    {"Edit starting time", nullptr, "FULL", "FULL",
     [](const fs::path&) {
         std::vector<TRefRecord> work(RefTable, RefTable + RefCount + 1);
         work[2].Hour = 13;
         std::string why;
         ApplyStartTimes(work, &why);
     }},
    {"Sound velocity", nullptr, "FULL", "FULL",
     [](const fs::path&) {
         scripted().push("yes");  // the set has sound velocity already
         ComputeSoundVelocityFile();
     }},
    {"a download save undone after its first files took their names",
     [](const fs::path& d) {
         fs::remove(d / "TWOCH.OP2");
         fs::create_directory(d / "TWOCH.OP2");
     },
     "TWOCH", "TWOCH",
     [](const fs::path&) {
         changeInMemory();
         WriteWholeSet(true);
     },
     true},
};

} // namespace

TEST_F(SetCommit, AWriterStoppedAtAnyStepLeavesTheEarlierSetOrTheNewOne)
{
    make({"two_channels", "carry", "full"});
    const auto sets = kvtest::folderEntries(dir.path());
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        lay(sets);
        if (w.arrange)
            w.arrange(dir.path());
        const auto fixture = kvtest::folderEntries(dir.path());
        const auto earlier = setFiles(w.target);

        // The write run as far as step `stopAt` (or whole, -1); the steps it
        // took, and in *at the step it was stopped before.
        const auto run = [&](long stopAt, std::string* at) {
            lay(fixture);
            noSetOpen();
            resetPrompt();
            if (*w.open)
                EXPECT_TRUE(open(w.open));
            long steps = 0;
            TFileSteps hold = StopBefore(stopAt, steps, at);
            SetFileSteps(&hold);
            w.write(dir.path());
            SetFileSteps(nullptr);
            return steps;
        };
        // The set opened as the program opens it, as a new process finds it.
        const auto reopen = [&] {
            noSetOpen();
            resetPrompt();
            status.clear();
            TFileSteps unsynced;
            unsynced.Sync = false;
            SetFileSteps(&unsynced);
            EXPECT_TRUE(open(w.target));
            SetFileSteps(nullptr);
            return setFiles(w.target);
        };

        std::string none;
        const long total = run(-1, &none);
        const auto written = reopen();
        if (w.fails)
            EXPECT_EQ(written, earlier);
        else
            ASSERT_NE(written, earlier);
        EXPECT_TRUE(status.empty());

        for (long k = 0; k < total; ++k) {
            std::string at;
            run(k, &at);
            SCOPED_TRACE("stopped before step " + std::to_string(k) + ": " + at);
            const bool recorded = exists(std::string(w.target) + ".KVJ");
            const auto now = reopen();
            EXPECT_TRUE(now == earlier || now == written)
                << (now.size() == earlier.size() ? "" : "another set of files");
            EXPECT_FALSE(exists(std::string(w.target) + ".KVJ"));
            // Finished, the status line says so; a record cut off before
            // anything moved goes without a word.
            if (recorded && now != earlier)
                EXPECT_EQ(status,
                          std::vector<std::string>{std::string(w.target) + ": an interrupted save of this set was "
                                                                           "completed"});
            else if (!recorded)
                EXPECT_TRUE(status.empty());
        }
    }
}

// The same with a real kill: a child process writing the download's set is
// killed between two renames, and the set opens whole.
TEST_F(SetCommit, ASetKilledBetweenTwoRenamesOpensWhole)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const auto earlier = setFiles("TWOCH");

    // The steps of the save, to find the second rename into place.
    std::vector<std::string> steps;
    ASSERT_TRUE(open("TWOCH"));
    changeInMemory();
    TFileSteps watch;
    watch.Sync = false;
    watch.Before = [&](const std::string& step) {
        steps.push_back(step);
        return true;
    };
    SetFileSteps(&watch);
    ASSERT_TRUE(WriteWholeSet(true)) << MeasFileError();
    SetFileSteps(nullptr);
    noSetOpen();
    ASSERT_TRUE(open("TWOCH"));
    const auto written = setFiles("TWOCH");
    std::size_t second = 0;
    for (std::size_t i = 0, renames = 0; i < steps.size() && !second; ++i)
        if (steps[i].rfind("rename " + dir.str() + "/.kv500-", 0) == 0 && ++renames == 2)
            second = i;
    ASSERT_GT(second, 0u);

    lay(fixture);
    noSetOpen();
    ASSERT_TRUE(open("TWOCH"));
    changeInMemory();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t step = 0;
        TFileSteps kill;
        kill.Sync = false;
        kill.Before = [&](const std::string&) {
            if (step++ == second)
                ::raise(SIGKILL);
            return true;
        };
        SetFileSteps(&kill);
        WriteWholeSet(true);
        ::_exit(3);  // not killed: the parent says so
    }
    int how = 0;
    ASSERT_EQ(::waitpid(child, &how, 0), child);
    ASSERT_TRUE(WIFSIGNALED(how) && WTERMSIG(how) == SIGKILL) << how;
    EXPECT_TRUE(exists("TWOCH.KVJ"));

    noSetOpen();
    status.clear();
    ASSERT_TRUE(open("TWOCH"));
    EXPECT_EQ(setFiles("TWOCH"), written);
    EXPECT_EQ(status, std::vector<std::string>{"TWOCH: an interrupted save of this set was completed"});
    EXPECT_FALSE(exists("TWOCH.KVJ"));
}

namespace {

// Runs what it is given where the set lies: on the disk as it is, or as on a
// stick's file system (support/stick.h).
using Where = std::function<void(const std::function<void()>&)>;

bool killedBy(int how, int sig) { return how != -1 && WIFSIGNALED(how) && WTERMSIG(how) == sig; }

// A child process that opens TWOCH, changes it and saves it where it lies,
// killed before its step `killAt`; how it ended (-1 when it did not end in
// time). `after`, when given, runs in the child just before the kill.
int killedSave(const std::function<bool(const std::string&)>& open, const Where& where, std::size_t killAt,
               const std::function<void()>& after = nullptr)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        where([&] {
            if (!open("TWOCH"))
                ::_exit(2);
            changeInMemory();
            std::size_t step = 0;
            TFileSteps kill;
            kill.Sync = false;  // a kill leaves what was written, synced or not
            kill.Before = [&](const std::string&) {
                if (step++ == killAt) {
                    if (after)
                        after();
                    ::raise(SIGKILL);
                }
                return true;
            };
            SetFileSteps(&kill);
            WriteWholeSet(true);
        });
        ::_exit(3);  // not killed: the parent says so
    }
    int how = -1;
    if (!kvtest::waitUntil([&] { return ::waitpid(child, &how, WNOHANG) == child; }))
        return -1;
    return how;
}

} // namespace

// A save killed before each of its steps on a disk or a stick of this
// computer, and the set opened again at once, its commit record a moment
// old: no save holds the folder's lock, so the record is a dead save's. The
// set opens whole, the save completed once its record was whole, with no
// word of a save under way elsewhere, and a save right after succeeds. A
// record cut while it was written goes at once, and an erase right after
// succeeds too.
void SetCommit::killedSavesOpenAtOnce(const Where& where)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const auto earlier = setFiles("TWOCH");
    const std::string record = dir.str() + "/TWOCH.KVJ";
    ASSERT_EQ(FreshRecordBound(), FreshRecordSeconds);

    // The save run whole, for its steps and what it writes.
    std::vector<std::string> steps;
    ASSERT_TRUE(open("TWOCH"));
    changeInMemory();
    TFileSteps watch;
    watch.Before = [&](const std::string& step) {
        steps.push_back(step);
        return true;
    };
    SetFileSteps(&watch);
    bool saved = false;
    where([&] { saved = WriteWholeSet(true); });
    SetFileSteps(nullptr);
    ASSERT_TRUE(saved) << MeasFileError();
    const auto written = setFiles("TWOCH");
    ASSERT_NE(written, earlier);

    const auto noWordOfElsewhere = [&] {
        std::vector<std::string> said = shown();
        said.insert(said.end(), status.begin(), status.end());
        for (const std::string& line : said)
            EXPECT_EQ(line.find("under way"), std::string::npos) << line;
    };
    // The program started again opens and saves the set; the disk is not
    // synced to, as nothing is cut there.
    TFileSteps unsynced;
    unsynced.Sync = false;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("killed before " + steps[k]);
        lay(fixture);
        noSetOpen();
        ASSERT_TRUE(killedBy(killedSave([this](const std::string& n) { return open(n); }, where, k), SIGKILL));
        const bool recorded = exists("TWOCH.KVJ");
        noSetOpen();
        resetPrompt();
        status.clear();
        bool opened = false;
        SetFileSteps(&unsynced);
        where([&] { opened = open("TWOCH"); });
        EXPECT_TRUE(opened);
        EXPECT_FALSE(exists("TWOCH.KVJ"));
        const auto now = setFiles("TWOCH");
        if (recorded)
            EXPECT_EQ(now, written);
        else
            EXPECT_TRUE(now == earlier || now == written);
        noWordOfElsewhere();
        changeInMemory();
        where([&] { saved = WriteWholeSet(true); });
        SetFileSteps(nullptr);
        EXPECT_TRUE(saved) << MeasFileError();
    }

    // Killed as it wrote its record: half of it is on disk.
    const std::size_t recordSync = std::find(steps.begin(), steps.end(), "sync " + record) - steps.begin();
    ASSERT_LT(recordSync, steps.size());
    lay(fixture);
    noSetOpen();
    resetPrompt();
    status.clear();
    const auto cut = [&] { ::truncate(record.c_str(), ::off_t(kvtest::readFileBytes(record).size() / 2)); };
    ASSERT_TRUE(killedBy(killedSave([this](const std::string& n) { return open(n); }, where, recordSync, cut),
                         SIGKILL));
    ASSERT_TRUE(exists("TWOCH.KVJ"));
    std::string why;
    TEraseResult erased = TEraseResult::Failed;
    TEraseChoice temp;
    temp.Temp = true;
    where([&] { erased = EraseValues(base("TWOCH"), 101, 101, temp, &why); });
    EXPECT_EQ(erased, TEraseResult::Done) << why;
    EXPECT_FALSE(exists("TWOCH.KVJ"));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front().rfind("TWOCH: the record of an interrupted save was incomplete", 0), 0u) << status.front();
    noWordOfElsewhere();
    noSetOpen();
    bool opened = false;
    where([&] { opened = open("TWOCH"); });
    ASSERT_TRUE(opened);
    changeInMemory();
    where([&] { saved = WriteWholeSet(true); });
    EXPECT_TRUE(saved) << MeasFileError();
}

TEST_F(SetCommit, ASaveKilledOnADiskOrAStickOpensWholeAtOnce)
{
    {
        SCOPED_TRACE("on a disk");
        killedSavesOpenAtOnce([](const std::function<void()>& fn) { fn(); });
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
        fs::remove_all(e.path());
    {
        SCOPED_TRACE("on a stick");
        killedSavesOpenAtOnce([](const std::function<void()>& fn) {
            ASSERT_TRUE(kvtest::OnAStick(fn)) << "a thread without links and modes could not be set up";
        });
    }
}

// The same on a real exFAT stick (through FUSE, "fuseblk"), where the
// machine can mount one.
TEST_F(SetCommit, ASaveKilledOnAnExfatStickOpensWholeAtOnce)
{
    kvtest::ExfatStick stick(dir.path());
    if (!stick.ok())
        GTEST_SKIP() << "no exFAT stick here: " << stick.why();
    ASSERT_FALSE(platform::fileSystemOf(dir.str()).shared);
    killedSavesOpenAtOnce([](const std::function<void()>& fn) { fn(); });
}

// Edit starting time on a disk that fills after the main file: the edit fails
// and every file is as it was, the series table and the records in memory
// too; with room again the same edit writes both.
TEST_F(SetCommit, EditStartingTimeOnAFullDiskChangesNoFile)
{
    // SINGLES: three series of one record each from 06:00, 07:00 and 08:00;
    // its .KV5 is 208 bytes, its .RF2 216.
    make({"singles"});
    ASSERT_TRUE(open("SINGLES"));
    const auto before = kvtest::folderEntries(dir.path());
    std::vector<TRefRecord> work(RefTable, RefTable + RefCount + 1);
    work[2].Hour = 9;
    std::string why;
    {
        kvtest::FileSizeLimit full(210);
        ASSERT_TRUE(full.ok());
        EXPECT_FALSE(ApplyStartTimes(work, &why));
    }
    EXPECT_NE(why.find("File too large"), std::string::npos) << why;
    EXPECT_EQ(kvtest::folderChanges(before, kvtest::folderEntries(dir.path())), std::vector<std::string>{});
    EXPECT_EQ(+RefTable[2].Hour, 7);
    EXPECT_EQ(+MeasRec(1).Hour, 7);

    ASSERT_TRUE(ApplyStartTimes(work, &why)) << why;
    EXPECT_EQ(uint8_t(bytes("SINGLES.KV5")[2 * 52 + 3]), 9);  // record 2, its hour byte
    EXPECT_EQ(uint8_t(bytes("SINGLES.RF2")[72 + 8 + 3]), 9);  // series 2, its hour byte
    EXPECT_EQ(bytes("SINGLES.~KV5"), before.at("SINGLES.KV5"));
    EXPECT_EQ(bytes("SINGLES.~RF2"), before.at("SINGLES.RF2"));
}

// A write is done only once its renames are on disk: after the last rename
// the folder is synced, and after the commit record goes too.
TEST_F(SetCommit, TheFolderIsSyncedAfterTheLastRename)
{
    make({"two_channels"});
    ASSERT_TRUE(open("TWOCH"));
    const struct {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"a whole set", [] { return WriteWholeSet(false); }},
        {"the series table alone", [] { return WriteRefFile(MeasFileBase); }},
        {"a single file", [this] { return WriteFileSafely((dir / "NOTE.TXT").string(), "x", 1); }},
    };
    const std::string folderSync = "sync " + dir.str() + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> steps;
        TFileSteps watch;
        watch.Before = [&](const std::string& step) {
            steps.push_back(step);
            return true;
        };
        SetFileSteps(&watch);
        EXPECT_TRUE(c.write());
        SetFileSteps(nullptr);
        std::size_t lastRename = steps.size();
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].rfind("rename ", 0) == 0)
                lastRename = i;
        ASSERT_LT(lastRename + 1, steps.size());
        EXPECT_EQ(steps[lastRename + 1], folderSync) << "the folder is synced right after the last rename";
        EXPECT_EQ(steps.back(), folderSync) << "and last of all";
    }
}

// A set whose file names are as long as the file system allows is written
// and read back; its backup name is one letter longer, so a second save over
// the longest name fails whole, while one a letter shorter keeps its backup.
TEST_F(SetCommit, NamesAsLongAsTheFileSystemAllows)
{
    make({"full"});
    const long max = ::pathconf(dir.str().c_str(), _PC_NAME_MAX);
    ASSERT_GT(max, 8);
    for (const long length : {max, max - 1}) {
        SCOPED_TRACE(length);
        const std::string name(std::size_t(length) - 4, 'L');  // + ".KV5"
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(name, 0) == 0)
                fs::remove(e.path());
        noSetOpen();
        ASSERT_TRUE(open("FULL"));
        MeasFileBase = base(name);
        ASSERT_TRUE(WriteWholeSet(false)) << MeasFileError();
        for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2"})
            EXPECT_EQ(bytes(name + ext), bytes(std::string("FULL") + ext)) << ext;

        noSetOpen();
        ASSERT_TRUE(open(name));
        EXPECT_EQ(MeasCount, 8);
        const auto before = kvtest::folderEntries(dir.path());
        if (length == max) {
            EXPECT_FALSE(WriteWholeSet(false));
            EXPECT_NE(MeasFileError().find("File name too long"), std::string::npos) << MeasFileError();
            EXPECT_EQ(kvtest::folderChanges(before, kvtest::folderEntries(dir.path())), std::vector<std::string>{});
        } else {
            EXPECT_TRUE(WriteWholeSet(false)) << MeasFileError();
            EXPECT_EQ(bytes(name + ".~KV5"), before.at(name + ".KV5"));
        }

        // The channel headings of such a set are written as well.
        platform::IniFile ini(base(name) + ".INI");
        ini.WriteString("Optional", "Heading", "Turbidity");
        EXPECT_TRUE(ini.UpdateFile()) << ini.LastError();
    }
}

// Two windows on one set: a window writes nothing over files that another
// program changed after the window read them, and says so; the other
// program's change is kept.
TEST_F(SetCommit, AnEraseOverAnotherWindowsEraseWritesNothing)
{
    // FULL: record 101 (position 1) starts series 1 at 12.0 degC, record 201
    // (position 6) series 2 at 10.75; an erase at a series' first record
    // takes the value of the record after it (11.75, 10.5).
    make({"full"});
    TEraseChoice temp;
    temp.Temp = true;
    // The other window erases record 201 while this one, having read the
    // set, begins to write its erase of record 101.
    std::map<std::string, std::string> afterOther;
    TEraseResult other = TEraseResult::Failed;
    TFileSteps meanwhile;
    meanwhile.Before = [&](const std::string&) {
        if (afterOther.empty()) {
            SetFileSteps(nullptr);
            other = EraseValues(base("FULL"), 201, 201, temp);
            afterOther = snapshot(dir.path());
            SetFileSteps(&meanwhile);
        }
        return true;
    };
    SetFileSteps(&meanwhile);
    std::string why;
    const TEraseResult mine = EraseValues(base("FULL"), 101, 101, temp, &why);
    SetFileSteps(nullptr);

    EXPECT_EQ(other, TEraseResult::Done);
    EXPECT_EQ(mine, TEraseResult::Failed);
    EXPECT_EQ(why, SetChangedText);
    EXPECT_EQ(snapshot(dir.path()), afterOther) << "nothing written";
    const std::string kv5 = bytes("FULL.KV5");
    EXPECT_DOUBLE_EQ(at<double>(kv5, 1 * 52 + 28), 12.0);
    EXPECT_DOUBLE_EQ(at<double>(kv5, 6 * 52 + 28), 10.5);
}

TEST_F(SetCommit, AWriteFromMemoryOverASetChangedElsewhereWritesNothing)
{
    make({"full"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const struct {
        const char* name;
        std::function<std::string()> write;  // what the window is told
    } writes[] = {
        {"Sound velocity",
         [] {
             scripted().push("yes");  // the set has sound velocity already
             ComputeSoundVelocityFile();
             return shown().back();
         }},
        {"Edit starting time",
         [] {
             std::vector<TRefRecord> work(RefTable, RefTable + RefCount + 1);
             work[2].Hour = 13;
             std::string why;
             EXPECT_FALSE(ApplyStartTimes(work, &why));
             return why;
         }},
        {"the air pressure",
         [] {
             const TGridRows shownRows = BarPressRows(false);
             TGridRows rows = shownRows;
             rows[0][4] = "1000.00";
             std::string why;
             EXPECT_FALSE(ApplyBarPress(shownRows, rows, false, MeasFileBase, nullptr, &why));
             return why;
         }},
    };
    TEraseChoice temp;
    temp.Temp = true;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        lay(fixture);
        noSetOpen();
        resetPrompt();
        ASSERT_TRUE(open("FULL"));
        const TMeasFileHeader header = MeasHeader;
        // Another window erases record 201 of the set this one holds.
        ASSERT_EQ(EraseValues(base("FULL"), 201, 201, temp), TEraseResult::Done);
        const auto afterOther = snapshot(dir.path());
        const std::string told = w.write();
        EXPECT_NE(told.find(SetChangedText), std::string::npos) << told;
        EXPECT_EQ(snapshot(dir.path()), afterOther) << "nothing written";
        EXPECT_EQ(std::memcmp(&MeasHeader, &header, sizeof header), 0) << "the set in memory as it was";
    }

    // Opened again, the set is written with the other window's erase in it.
    noSetOpen();
    resetPrompt();
    ASSERT_TRUE(open("FULL"));
    scripted().push("yes");
    ComputeSoundVelocityFile();
    const std::string kv5 = bytes("FULL.KV5");
    EXPECT_DOUBLE_EQ(at<double>(kv5, 6 * 52 + 28), 10.5);
    EXPECT_DOUBLE_EQ(at<double>(bytes("FULL.STD"), 6 * 52 + 28), 10.5) << "the old main file is the erase's result";
}
