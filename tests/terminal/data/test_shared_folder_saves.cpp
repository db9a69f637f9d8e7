// Sets in a folder that two computers write (a share, whose folder lock one
// computer's programs do not see of another's): an open or a write leaves a
// save under way on the other computer alone, and says so; a save that a
// power cut stopped there is carried out once its record is no longer
// fresh. A save reported as failed (its folder gone after its record and new
// files were written) that is completed later is told in a message when the
// set is opened, and the files it replaced are kept. A save whose folder
// cannot be read for a moment goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_set_fixture.h"
#include "platform/file_system.h"
#include "support/answered_calls.h"
#include "support/full_disk.h"
#include "support/share_folder.h"
#include "support/wait.h"
#include "terminal/data/edits/erase_values.h"
#include "terminal/data/meas_write.h"
#include "terminal/data/recalc.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/set_commit.h"
#include "terminal/data/set_commit_share.h"

using namespace kvdata;
using namespace fstest;

namespace fs = std::filesystem;

namespace {

// The user's words when a set is left alone for another computer's save.
std::string underWay(const std::string& set)
{
    return set + ": a save of this set may be under way on another computer (the set's folder is on a network file "
                 "system, nfs4, and its commit record "
           + set + ".KVJ is recent). The set was left as it is; try again in a few minutes.";
}

// The folder is a share of an NFS server: the mount table says so.
class SharedFolder : public SetSaveTest {
protected:
    void SetUp() override
    {
        SetSaveTest::SetUp();
        ASSERT_TRUE(share.ok());
        ASSERT_TRUE(platform::fileSystemOf(dir.str()).shared);
    }

    kvtest::TempDir tableDir{"kvmounts"};
    kvtest::ShareFolder share{dir.path(), tableDir / "mountinfo"};

    // The folder holds exactly `files`.
    void lay(const std::map<std::string, std::string>& files)
    {
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (const auto& [name, content] : files)
            kvtest::writeFileBytes(dir / name, content);
    }

    // The record's time stamp set `seconds` from now (before it when
    // negative), as another computer's clock or the years may leave it.
    void stampRecord(const std::string& record, long seconds)
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const timespec times[2] = {{now.tv_sec + seconds, 0}, {now.tv_sec + seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / record).c_str(), times, 0), 0);
    }

    // Opens the set as the program does on this computer, the messages and
    // the status line of this open alone kept.
    bool reopen(const std::string& name)
    {
        noSetOpen();
        resetPrompt();
        status.clear();
        return open(name);
    }
};

// The open set changed in memory as a download brings it.
void changeInMemory()
{
    for (int32_t i = 0; i < MeasCount; ++i)
        MeasRec(i).Temp = MeasRec(i).Temp + 1.0;
    RefTable[1].AirPress = 700.0f;
}

// The steps of a save, in the order it takes them (syncs too).
struct StepWatch {
    std::vector<std::string> steps;
    TFileSteps hold;
    StepWatch()
    {
        hold.Before = [this](const std::string& step) {
            steps.push_back(step);
            return true;
        };
    }
    // The first step that is `step`; steps.size() when there is none.
    std::size_t find(const std::string& step) const
    {
        std::size_t i = 0;
        while (i < steps.size() && steps[i] != step)
            ++i;
        return i;
    }
};

// A save of TWOCH on another computer: a child process whose commits take no
// folder lock (the lock of one computer is not seen by another's programs),
// which opens the set, changes it in memory and saves it, held before its
// step `holdAt` until told to go on, or killed there. It ends 0 when the
// save was reported done, 1 when it was reported failed, and told() is what
// it said then.
class OtherComputer {
public:
    OtherComputer(const std::function<bool(const std::string&)>& open, std::size_t holdAt, bool killThere)
    {
        int held[2], go[2], said[2];
        if (::pipe(held) != 0 || ::pipe(go) != 0 || ::pipe(said) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(go[1]);
            ::close(said[0]);
            platform::setFolderLocking(false);
            if (!open("TWOCH"))
                ::_exit(2);
            changeInMemory();
            std::size_t step = 0;
            TFileSteps hold;
            hold.Before = [&](const std::string&) {
                if (step++ == holdAt) {
                    if (killThere)
                        ::raise(SIGKILL);
                    char c = 'h';
                    if (::write(held[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1)
                        ::_exit(3);
                }
                return true;
            };
            SetFileSteps(&hold);
            const bool saved = WriteWholeSet(true);
            const std::string& told = MeasFileError();
            if (!told.empty() && ::write(said[1], told.data(), told.size()) != ssize_t(told.size()))
                ::_exit(3);
            ::_exit(saved ? 0 : 1);
        }
        ::close(held[1]);
        ::close(go[0]);
        ::close(said[1]);
        held_ = held[0];
        go_ = go[1];
        said_ = said[0];
    }
    ~OtherComputer()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {held_, go_, said_})
            if (fd >= 0)
                ::close(fd);
    }
    // Whether the save stands held at its step (false when it ended first).
    bool held()
    {
        pollfd p{held_, POLLIN, 0};
        char c = 0;
        return pid_ > 0 && ::poll(&p, 1, kvtest::kPatienceMs) == 1 && ::read(held_, &c, 1) == 1 && c == 'h';
    }
    // The save goes on; how the child ended (its wait status), -1 when it
    // did not end in time.
    int goOn()
    {
        const char c = 'g';
        if (::write(go_, &c, 1) != 1)
            return -1;
        return end();
    }
    int end()
    {
        int how = -1;
        if (!kvtest::waitUntil([&] { return ::waitpid(pid_, &how, WNOHANG) == pid_; }))
            return -1;
        reaped_ = true;
        return how;
    }
    // What the save said when it ended (its failure; empty when it was done).
    std::string told()
    {
        std::string text;
        char buf[512];
        ssize_t n;
        while (said_ >= 0 && (n = ::read(said_, buf, sizeof buf)) > 0)
            text.append(buf, std::size_t(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int held_ = -1, go_ = -1, said_ = -1;
    bool reaped_ = false;
};

bool exitedWith(int how, int code) { return how != -1 && WIFEXITED(how) && WEXITSTATUS(how) == code; }

// Runs fn on a thread of its own on which the opens of the file `record`
// for reading are counted (in *reads, when given) and the n-th of them (from
// 0) fails with `err` where fails(n) says so, as they fail where the folder
// cannot be read for a moment. False when that cannot be set up here.
bool withRecordReads(const std::string& record, const std::function<bool(std::size_t)>& fails, int err,
                     const std::function<void()>& fn, std::size_t* reads = nullptr)
{
    std::size_t n = 0;
    std::vector<long> opens = {__NR_openat};
#ifdef __NR_open
    opens.push_back(__NR_open);
#endif
    const bool ran = kvtest::WithCallsAnswered(
        opens,
        [&](const kvtest::HeldSysCall& c) {
            const bool at = c.nr == __NR_openat;
            const char* path = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.args[at ? 1 : 0]));
            const int flags = int(c.args[at ? 2 : 1]);
            if ((flags & O_ACCMODE) != O_RDONLY || path != record)
                return kvtest::RunAsMade;
            return fails(n++) ? err : kvtest::RunAsMade;
        },
        fn);
    if (reads)
        *reads = n;
    return ran;
}

} // namespace

// Another computer's save of a set, held at each step while its commit record
// stands: a write here of the set read before writes nothing, an open reads
// nothing, an erase writes nothing, none of them changes a file, and the
// user reads why. The save then ends as it would alone:
// applied wholly, or (when a file cannot take its name) undone wholly.
TEST_F(SharedFolder, AnOpenLeavesASaveUnderWayOnAnotherComputerAlone)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const std::string record = dir.str() + "/TWOCH.KVJ";
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a save that fails and is undone" : "a save");
        const auto arrange = [&] {
            lay(fixture);
            if (fails) {
                fs::remove(dir / "TWOCH.OP2");
                fs::create_directory(dir / "TWOCH.OP2");
            }
        };
        // The save run alone, for its steps and what it leaves.
        arrange();
        const auto earlier = setFiles("TWOCH");
        noSetOpen();
        ASSERT_TRUE(open("TWOCH"));
        changeInMemory();
        StepWatch watch;
        SetFileSteps(&watch.hold);
        EXPECT_EQ(WriteWholeSet(true), !fails);
        SetFileSteps(nullptr);
        const auto written = setFiles("TWOCH");
        ASSERT_EQ(written == earlier, fails);
        const std::size_t recorded = watch.find("create " + record);
        const std::size_t removed = watch.find("remove " + record);
        ASSERT_LT(recorded, removed);
        ASSERT_LT(removed, watch.steps.size());

        for (std::size_t k = recorded + 1; k <= removed; ++k) {
            SCOPED_TRACE("held before " + watch.steps[k]);
            arrange();
            noSetOpen();
            ASSERT_TRUE(open("TWOCH"));  // here, before the other computer's save began
            OtherComputer other([this](const std::string& name) { return open(name); }, k, false);
            ASSERT_TRUE(other.held());
            ASSERT_TRUE(exists("TWOCH.KVJ"));
            const auto during = kvtest::folderEntries(dir.path());

            EXPECT_FALSE(WriteWholeSet(false));
            EXPECT_EQ(MeasFileError(), underWay("TWOCH"));
            EXPECT_FALSE(reopen("TWOCH"));
            EXPECT_EQ(shown(), std::vector<std::string>{underWay("TWOCH")});
            std::string why;
            TEraseChoice temp;
            temp.Temp = true;
            EXPECT_EQ(EraseValues(base("TWOCH"), 101, 101, temp, &why), TEraseResult::Failed);
            EXPECT_EQ(why, underWay("TWOCH"));
            EXPECT_EQ(kvtest::folderEntries(dir.path()), during) << "nothing here touched the other computer's save";

            EXPECT_TRUE(exitedWith(other.goOn(), fails ? 1 : 0));
            EXPECT_EQ(setFiles("TWOCH"), written);
            EXPECT_FALSE(exists("TWOCH.KVJ"));
            EXPECT_TRUE(reopen("TWOCH"));
            EXPECT_TRUE(status.empty()) << status.front();
        }
    }
}

// A save on the other computer killed between two renames, as a power cut
// stops it: its record is left alone while it is fresh, either way of now by
// up to the bound (the clocks of two computers on a share stand apart a
// little); once older, or stamped far from now (a stick whose stamps were
// written in another time zone), the set is opened whole as the save wrote
// it, and the user is told.
TEST_F(SharedFolder, ASaveStoppedByAPowerCutIsCompletedOnceItsRecordIsOld)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());

    ASSERT_TRUE(open("TWOCH"));
    changeInMemory();
    StepWatch watch;
    SetFileSteps(&watch.hold);
    ASSERT_TRUE(WriteWholeSet(true)) << MeasFileError();
    SetFileSteps(nullptr);
    const auto written = setFiles("TWOCH");
    std::size_t second = 0;
    for (std::size_t i = 0, renames = 0; i < watch.steps.size() && !second; ++i)
        if (watch.steps[i].rfind("rename " + dir.str() + "/.kv500-", 0) == 0 && ++renames == 2)
            second = i;
    ASSERT_GT(second, 0u);

    // The other computer's save killed there: what it leaves (names that
    // share one file among them).
    const auto powerCut = [&] {
        lay(fixture);
        noSetOpen();
        OtherComputer other([this](const std::string& name) { return open(name); }, second, true);
        const int how = other.end();
        ASSERT_TRUE(how != -1 && WIFSIGNALED(how) && WTERMSIG(how) == SIGKILL) << how;
        ASSERT_TRUE(exists("TWOCH.KVJ"));
        ASSERT_NE(setFiles("TWOCH"), written);
    };

    const long bound = long(FreshRecordSeconds);
    const struct {
        long stamp;  // the record's time stamp from now
        bool fresh;
    } cases[] = {
        {0, true}, {-(bound - 20), true}, {bound - 20, true}, {-(bound + 20), false}, {bound + 20, false},
        {-7 * 3600, false}, {5 * 3600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("record stamped " + std::to_string(c.stamp) + " s from now");
        ASSERT_NO_FATAL_FAILURE(powerCut());
        stampRecord("TWOCH.KVJ", c.stamp);
        const auto before = kvtest::folderEntries(dir.path());
        if (c.fresh) {
            EXPECT_FALSE(reopen("TWOCH"));
            EXPECT_EQ(shown(), std::vector<std::string>{underWay("TWOCH")});
            EXPECT_EQ(kvtest::folderEntries(dir.path()), before);
        } else {
            EXPECT_TRUE(reopen("TWOCH"));
            EXPECT_EQ(setFiles("TWOCH"), written);
            EXPECT_FALSE(exists("TWOCH.KVJ"));
            EXPECT_EQ(status, std::vector<std::string>{"TWOCH: an interrupted save of this set was completed"});
            EXPECT_EQ(shown(), std::vector<std::string>{
                                   "TWOCH: a save of this set had been cut short (the program was stopped, the "
                                   "computer lost power or the folder could not be reached, perhaps after that save "
                                   "was reported as failed). It has been completed now: the set holds what that save "
                                   "wrote."});
        }
    }
}

// A conversion of CARRY over the existing set FULL whose folder drops after
// the commit record and the new files are written: every file step from one
// chosen step on fails, so the conversion is reported as failed and cannot
// undo itself. Once the folder is back, opening FULL finishes the commit
// at once (the record is this program's own, no other computer's save),
// and when the set then holds the conversion's output a message says so;
// the files of FULL it replaced are kept under their backup names.
TEST_F(SharedFolder, ASaveReportedAsFailedAndCompletedLaterIsTold)
{
    make({"carry", "full"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const auto earlier = setFiles("FULL");
    const std::string record = dir.str() + "/FULL.KVJ";
    const auto convert = [&] {
        scripted().push((dir / "FULL.KV5").string());
        scripted().push("yes");
        ConvertConductivityFile();
    };

    ASSERT_TRUE(open("CARRY"));
    StepWatch watch;
    SetFileSteps(&watch.hold);
    convert();
    SetFileSteps(nullptr);
    const auto converted = setFiles("FULL");
    ASSERT_NE(converted, earlier);
    const std::size_t recorded = watch.find("create " + record);
    ASSERT_LT(recorded, watch.steps.size());

    const std::string completedAfterAll = "FULL: the save of this set that was reported as failed has been "
                                          "completed after all: the set now holds what that save wrote.";
    bool anyCompleted = false;
    for (std::size_t k = recorded + 1; k < watch.steps.size(); ++k) {
        SCOPED_TRACE("the folder gone from " + watch.steps[k]);
        lay(fixture);
        noSetOpen();
        resetPrompt();
        ASSERT_TRUE(open("CARRY"));
        std::size_t step = 0;
        TFileSteps gone;
        gone.Before = [&](const std::string&) { return step++ < k; };
        SetFileSteps(&gone);
        convert();
        SetFileSteps(nullptr);
        const auto told = shown();
        ASSERT_FALSE(told.empty());
        const bool reportedFailed = told.back().rfind("Could not write " + base("FULL") + ".KV5", 0) == 0;
        if (!reportedFailed)
            continue;  // the commit was done before the folder went

        ASSERT_TRUE(reopen("FULL"));
        EXPECT_FALSE(exists("FULL.KVJ"));
        const auto now = setFiles("FULL");
        ASSERT_TRUE(now == earlier || now == converted);
        if (now == converted) {
            anyCompleted = true;
            EXPECT_EQ(shown(), std::vector<std::string>{completedAfterAll});
            for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI"})
                EXPECT_EQ(bytes(std::string("FULL.~") + (ext + 1)), earlier.at(ext)) << ext << " kept";
        } else {
            EXPECT_TRUE(shown().empty() || shown() == std::vector<std::string>{
                                                         "FULL: the save of this set that was reported as failed has "
                                                         "now been undone: the set is as it was before that save."});
        }
    }
    EXPECT_TRUE(anyCompleted);

    // The same conversion in a program that ended after it reported the
    // failure: a later open knows nothing of it and says so in general words.
    lay(fixture);
    noSetOpen();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!open("CARRY"))
            ::_exit(2);
        std::size_t step = 0;
        TFileSteps gone;
        gone.Before = [&](const std::string&) { return step++ <= recorded + 1; };
        SetFileSteps(&gone);
        convert();
        ::_exit(exists("FULL.KVJ") ? 0 : 1);
    }
    int how = 0;
    ASSERT_TRUE(kvtest::waitUntil([&] { return ::waitpid(child, &how, WNOHANG) == child; }));
    ASSERT_TRUE(exitedWith(how, 0)) << "the record stays";
    SetFreshRecordBound(0);  // opened later, the record no longer fresh
    ASSERT_TRUE(reopen("FULL"));
    EXPECT_EQ(setFiles("FULL"), converted);
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "FULL: a save of this set had been cut short (the program was stopped, the computer lost "
                           "power or the folder could not be reached, perhaps after that save was reported as "
                           "failed). It has been completed now: the set holds what that save wrote."});
}

// A save on the other computer held up after it wrote its commit record (its
// share hung), before each of its later steps, for longer than the bound:
// this computer opens the set meanwhile, which completes that save, and
// saves a change of its own over it, or only reads it. When the held-up save
// goes on it finds its record taken over and touches nothing more: what this
// computer saved, or read, is what the set holds; the held-up save is told
// that it did not complete because the set was changed elsewhere.
TEST_F(SharedFolder, AHeldUpSaveWhoseRecordWasTakenOverWritesNothingMore)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const std::string record = dir.str() + "/TWOCH.KVJ";
    ASSERT_TRUE(open("TWOCH"));
    changeInMemory();
    StepWatch watch;
    SetFileSteps(&watch.hold);
    ASSERT_TRUE(WriteWholeSet(true)) << MeasFileError();
    SetFileSteps(nullptr);
    const auto theirs = setFiles("TWOCH");
    const std::size_t recorded = watch.find("create " + record);
    const std::size_t removed = watch.find("remove " + record);
    ASSERT_LT(recorded, removed);
    ASSERT_LT(removed, watch.steps.size());

    const std::string changedElsewhere =
        "TWOCH: this save of the set did not complete: while it was held up, the set was changed elsewhere (its "
        "commit record TWOCH.KVJ was carried out or replaced by another computer or program). This save wrote "
        "nothing more; open the set again to see what it holds.";
    for (const bool saveHere : {true, false}) {
        for (std::size_t k = recorded + 1; k <= removed; ++k) {
            SCOPED_TRACE(std::string(saveHere ? "saved" : "read") + " here while the other save was held before "
                         + watch.steps[k]);
            lay(fixture);
            noSetOpen();
            OtherComputer other([this](const std::string& name) { return open(name); }, k, false);
            ASSERT_TRUE(other.held());
            stampRecord("TWOCH.KVJ", -long(FreshRecordSeconds + 10));
            ASSERT_TRUE(reopen("TWOCH"));
            EXPECT_EQ(setFiles("TWOCH"), theirs) << "the held-up save was completed here";
            auto ours = theirs;
            if (saveHere) {
                changeInMemory();
                ASSERT_TRUE(WriteWholeSet(true)) << MeasFileError();
                ours = setFiles("TWOCH");
                ASSERT_NE(ours, theirs);
            }
            const auto here = kvtest::folderEntries(dir.path());

            EXPECT_TRUE(exitedWith(other.goOn(), 1));
            EXPECT_EQ(other.told(), changedElsewhere);
            EXPECT_EQ(kvtest::folderEntries(dir.path()), here) << "the held-up save touched nothing more";
            EXPECT_EQ(setFiles("TWOCH"), ours);
            EXPECT_TRUE(reopen("TWOCH"));
            EXPECT_TRUE(shown().empty()) << shown().front();
        }
    }
}

// This computer opens the set just as a save on the other computer removes
// its record at its end: while the record's age is looked at (a save of
// usual length), or as this computer takes the record over (a save that took
// longer than the bound). The set opens whole as that save wrote it, and
// nothing is said of a save cut short.
TEST_F(SharedFolder, ARecordThatGoesAsItIsReadIsNoSaveCutShort)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const std::string record = dir.str() + "/TWOCH.KVJ";
    ASSERT_TRUE(open("TWOCH"));
    changeInMemory();
    StepWatch watch;
    SetFileSteps(&watch.hold);
    ASSERT_TRUE(WriteWholeSet(true)) << MeasFileError();
    SetFileSteps(nullptr);
    const auto theirs = setFiles("TWOCH");
    const std::size_t removed = watch.find("remove " + record);
    ASSERT_LT(removed, watch.steps.size());

    // The work file that reads the folder's clock.
    const std::string clockFile = dir.str() + "/.kv500-";
    const auto ofClock = [&](const std::string& step) {
        return step.rfind("create " + clockFile, 0) == 0 || step.rfind("remove " + clockFile, 0) == 0;
    };
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "a save longer than the bound" : "a save of usual length");
        lay(fixture);
        noSetOpen();
        OtherComputer other([this](const std::string& name) { return open(name); }, removed, false);
        ASSERT_TRUE(other.held());
        if (old)
            stampRecord("TWOCH.KVJ", -long(FreshRecordSeconds + 10));
        // The other save ends at this computer's first step of the open: the
        // folder's clock read, or the first step past it.
        int how = -1;
        bool ended = false;
        TFileSteps here;
        here.Before = [&](const std::string& step) {
            if (!ended && ofClock(step) != old) {
                ended = true;
                how = other.goOn();
            }
            return true;
        };
        SetFileSteps(&here);
        const bool opened = reopen("TWOCH");
        SetFileSteps(nullptr);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(exitedWith(how, 0)) << other.told();
        EXPECT_TRUE(opened);
        EXPECT_EQ(setFiles("TWOCH"), theirs);
        EXPECT_FALSE(exists("TWOCH.KVJ"));
        EXPECT_TRUE(shown().empty()) << shown().front();
        EXPECT_TRUE(status.empty()) << status.front();
    }
}

// A save whose read-back of its own commit record fails once (an I/O error,
// a share whose connection drops for a moment), at each of its read-backs:
// the read is tried again and the save is done, as without the fault, with
// no word of the set changed elsewhere. Where the reads keep failing, the
// save stops where it stands and says that the folder could not be read; its
// record stands and this program completes it at once when it opens the set
// (no save of another computer keeps it waiting); an open that cannot read
// it either leaves the set unread and the record as it is. Failing from the
// read before the record's removal, the save is done and the record goes
// when the set is opened.
TEST_F(SharedFolder, ARecordThatCannotBeReadBackForAMomentIsNoChangeElsewhere)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const auto earlier = setFiles("TWOCH");
    const std::string record = dir.str() + "/TWOCH.KVJ";
    const auto save = [&](const std::function<bool(std::size_t)>& fails, int err, std::size_t* reads = nullptr) {
        lay(fixture);
        noSetOpen();
        EXPECT_TRUE(open("TWOCH"));
        resetPrompt();
        status.clear();
        changeInMemory();
        bool saved = false;
        EXPECT_TRUE(withRecordReads(record, fails, err, [&] { saved = WriteWholeSet(true); }, reads))
            << "a thread whose opens are answered could not be set up";
        return saved;
    };

    // The save with every read-back read: how many there are, and which is
    // the first once a new file has taken its name (its guard came before).
    std::vector<std::string> events;
    TFileSteps watch;
    watch.Before = [&](const std::string& step) {
        events.push_back(step);
        return true;
    };
    SetFileSteps(&watch);
    std::size_t reads = 0;
    ASSERT_TRUE(save(
        [&](std::size_t) {
            events.push_back("read");
            return false;
        },
        0, &reads))
        << MeasFileError();
    SetFileSteps(nullptr);
    const auto written = setFiles("TWOCH");
    ASSERT_NE(written, earlier);
    std::size_t mixedFrom = 0, guards = 0;
    bool renamed = false;
    for (const std::string& e : events) {
        if (e.rfind("rename " + dir.str() + "/.kv500-", 0) == 0)
            renamed = true;
        else if (e == "read" && renamed && ++guards == 2)
            break;  // the first rename's own guard came before
        mixedFrom += e == "read";
    }
    ASSERT_GT(reads, 3u);
    ASSERT_LT(mixedFrom, reads - 1);

    for (std::size_t k = 0; k < reads; ++k) {
        // An I/O error and a dropped connection in turn.
        const int err = k % 2 ? ENOTCONN : EIO;
        SCOPED_TRACE("read-back " + std::to_string(k) + " failing once with " + ErrnoText(err));
        EXPECT_TRUE(save([k](std::size_t n) { return n == k; }, err)) << MeasFileError();
        EXPECT_EQ(setFiles("TWOCH"), written);
        EXPECT_FALSE(exists("TWOCH.KVJ"));
        EXPECT_TRUE(status.empty()) << status.front();
    }

    const std::string completedAfterAll = "TWOCH: the save of this set that was reported as failed has been "
                                          "completed after all: the set now holds what that save wrote.";
    for (const std::size_t from : {mixedFrom, reads - 1}) {
        SCOPED_TRACE("every read-back failing from " + std::to_string(from));
        const bool done = from == reads - 1;
        EXPECT_EQ(save([from](std::size_t n) { return n >= from; }, EIO), done);
        if (done) {
            EXPECT_EQ(setFiles("TWOCH"), written);
        } else {
            EXPECT_EQ(MeasFileError(), "TWOCH: this save of the set did not complete: the set's folder could not be "
                                       "read (its commit record TWOCH.KVJ: Input/output error). The record "
                                       "stands: the set is finished when it is next opened.");
            EXPECT_NE(setFiles("TWOCH"), written) << "stopped where it stood";
        }
        EXPECT_TRUE(exists("TWOCH.KVJ"));
        if (!done) {
            // The open cannot read the record either: the set, half the one
            // and half the other, is not read, and the record is kept for
            // when its folder can be read.
            const auto left = kvtest::folderEntries(dir.path());
            bool opened = true;
            EXPECT_TRUE(withRecordReads(record, [](std::size_t) { return true; }, EIO,
                                        [&] { opened = reopen("TWOCH"); }));
            EXPECT_FALSE(opened);
            EXPECT_EQ(shown(), std::vector<std::string>{
                                   "TWOCH: the set's commit record TWOCH.KVJ could not be read (Input/output error), "
                                   "so a save of the set that was cut short could not be finished. The set was left "
                                   "as it is; try again when its folder can be read."});
            EXPECT_EQ(kvtest::folderEntries(dir.path()), left);
            // One read of it that fails does not keep it from its work.
            EXPECT_TRUE(withRecordReads(record, [](std::size_t n) { return n == 0; }, ENOTCONN,
                                        [&] { opened = reopen("TWOCH"); }));
            EXPECT_TRUE(opened);
        } else {
            EXPECT_TRUE(reopen("TWOCH"));
        }
        EXPECT_EQ(setFiles("TWOCH"), written);
        EXPECT_FALSE(exists("TWOCH.KVJ"));
        EXPECT_EQ(shown(), done ? std::vector<std::string>{} : std::vector<std::string>{completedAfterAll});
    }
}
