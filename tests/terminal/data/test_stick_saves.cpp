// Saves on a USB stick's file system, which has no hard links and no file
// modes, and on a folder mounted with sshfs, which shows the two names of a
// hard link as two files: every save that replaces files of a set works, the
// earlier files under their backup names, and a save cut short at any step
// is completed when the set is opened again, as on a disk with links.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "file_set_fixture.h"
#include "platform/inifile.h"
#include "support/exfat_stick.h"
#include "support/full_disk.h"
#include "support/share_folder.h"
#include "support/sshfs_share.h"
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

// Runs what it is given where the set lies (on a stick, on a share).
using Where = std::function<void(const std::function<void()>&)>;

class StickSaves : public SetSaveTest {
protected:
    // Runs fn as on a stick of that kind; the test fails when that cannot be
    // arranged here.
    void onStick(const std::function<void()>& fn, kvtest::StickErrors kind)
    {
        ASSERT_TRUE(kvtest::OnAStick(fn, kind)) << "a thread without links and modes could not be set up";
    }
    // Runs fn as on the folder mounted with sshfs (the folder counts as a
    // share while `sshfs` lives).
    static void onSshfs(const std::function<void()>& fn)
    {
        ASSERT_TRUE(kvtest::OnAnSshfsShare(fn)) << "a thread whose links are answered could not be set up";
    }
    void everySaveWorks(const Where& runOnStick, const std::string& stick);
    void stoppedSavesOpenWhole(const Where& where);
    void downloadAndNamesSavedAtOnce();

    kvtest::TempDir tableDir{"kvmounts"};
};

// The kinds of stick: the kernel's FAT driver refuses links and modes with
// EPERM (or, mounted "quiet", takes modes without a word); a file system in
// user space without them answers ENOSYS.
const kvtest::StickErrors Sticks[] = {{EPERM, EPERM}, {EPERM, 0}, {ENOSYS, ENOSYS}};

void changeInMemory()
{
    for (int32_t i = 0; i < MeasCount; ++i)
        MeasRec(i).Temp = MeasRec(i).Temp + 1.0;
    RefTable[1].AirPress = 700.0f;
}

} // namespace

// Each save that replaces a file of the same name works on a stick, and the
// earlier file is kept under its backup name (FULL.~KV5, or FULL.STD for the
// main file that Sound velocity sets aside). Each save runs through
// `runOnStick`, which runs what it is given on the stick (`stick` names it).
void StickSaves::everySaveWorks(const std::function<void(const std::function<void()>&)>& runOnStick,
                                const std::string& stick)
{
    make({"full", "two_channels", "cond_only"});
    const auto fixture = kvtest::folderEntries(dir.path());
    struct Save {
        const char* name;
        const char* set;
        std::function<std::string()> run;  // "" when it worked, else what it said
        std::map<std::string, std::string> kept;  // backup name: the earlier file it holds
    };
    const Save saves[] = {
        {"a download saved over an earlier set", "TWOCH",
         [] {
             changeInMemory();
             return WriteWholeSet(true) ? std::string() : MeasFileError();
         },
         {{"TWOCH.~KV5", "TWOCH.KV5"}, {"TWOCH.~OX2", "TWOCH.OX2"}, {"TWOCH.~OP2", "TWOCH.OP2"},
          {"TWOCH.~RF2", "TWOCH.RF2"}}},
        {"Edit starting time", "FULL",
         [] {
             std::vector<TRefRecord> work(RefTable, RefTable + RefCount + 1);
             work[2].Hour = 13;
             std::string why;
             return ApplyStartTimes(work, &why) ? std::string() : why;
         },
         {{"FULL.~KV5", "FULL.KV5"}, {"FULL.~RF2", "FULL.RF2"}}},
        {"Sound velocity", "FULL",
         [] {
             scripted().push("yes");  // the set has sound velocity already
             ComputeSoundVelocityFile();
             return std::string();  // its backup tells
         },
         {{"FULL.STD", "FULL.KV5"}}},
        // CAST1 has no companion that these saves write: the .KV5 is replaced
        // alone.
        {"offsets to the set's own name", "CAST1",
         [this] {
             TValueOffsets o;
             o.Temp = 0.1;
             std::string why;
             if (ApplyValueOffsets(o, false, 0, MeasCount - 1, base("CAST1"), &why) != TOffsetResult::Done)
                 return why;
             // The first record was at 15 degC.
             const double t = at<double>(bytes("CAST1.KV5"), 52 + 28);
             return std::abs(t - 15.1) < 1e-9 ? std::string() : "written " + std::to_string(t);
         },
         {{"CAST1.~KV5", "CAST1.KV5"}}},
        {"Sound velocity of a set without one", "CAST1",
         [] {
             ComputeSoundVelocityFile();  // asks nothing
             const std::vector<std::string> said = shown();
             return said.size() == 1 ? std::string() : said.back();  // "This file is renamed" alone
         },
         {{"CAST1.STD", "CAST1.KV5"}}},
        {"an erase", "FULL",
         [this] {
             TEraseChoice temp;
             temp.Temp = true;
             std::string why;
             if (EraseValues(base("FULL"), 201, 201, temp, &why) != TEraseResult::Done)
                 return why;
             // Record 201 (the sixth) starts a series: it takes the value of
             // the record after it, 10.5 degC.
             return at<double>(bytes("FULL.KV5"), 6 * 52 + 28) == 10.5 ? std::string() : "not erased";
         },
         {}},
        {"a new file of another program (a list export)", "",
         [this] {
             std::string why;
             return WriteFileSafely((dir / "LIST.TXT").string(), "x\r\n", 3, &why) ? std::string() : why;
         },
         {}},
        {"the channel headings (.INI)", "",
         [this] {
             platform::IniFile ini(base("FULL.INI"));
             ini.WriteString("Optional", "Heading", "Chlorophyll");
             if (!ini.UpdateFile())
                 return ini.LastError();
             return bytes("FULL.INI").find("Heading=Chlorophyll\r\n") != std::string::npos ? std::string()
                                                                                          : "not written";
         },
         {}},
    };
    for (const Save& s : saves) {
        SCOPED_TRACE(std::string(s.name) + ", " + stick);
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (const auto& [name, bytes] : fixture)
            kvtest::writeFileBytes(dir / name, bytes);
        noSetOpen();
        resetPrompt();
        if (*s.set)
            ASSERT_TRUE(open(s.set));
        std::string told = "not run";
        runOnStick([&] { told = s.run(); });
        EXPECT_EQ(told, "");
        for (const auto& [backup, earlier] : s.kept)
            EXPECT_EQ(exists(backup) ? bytes(backup) : "<none>", fixture.at(earlier)) << backup;
    }
}

TEST_F(StickSaves, EverySaveOverAnEarlierSetWorks)
{
    for (const kvtest::StickErrors& stick : Sticks)
        everySaveWorks([&](const std::function<void()>& fn) { onStick(fn, stick); },
                       "links failing with " + std::to_string(stick.link) + ", modes with "
                           + std::to_string(stick.chmod));
}

// The same on a real exFAT file system (through FUSE), where the machine can
// mount one.
TEST_F(StickSaves, EverySaveOverAnEarlierSetWorksOnARealExfatStick)
{
    kvtest::ExfatStick stick(dir.path());
    if (!stick.ok())
        GTEST_SKIP() << "no exFAT stick here: " << stick.why();
    everySaveWorks([](const std::function<void()>& fn) { fn(); }, "exFAT");
}

// The same on a folder mounted with sshfs: a link made there answers 0, but
// its two names show as two files, so a second link to the backup name finds
// it taken.
TEST_F(StickSaves, EverySaveOverAnEarlierSetWorksOnAnSshfsShare)
{
    kvtest::ShareFolder share(dir.path(), tableDir / "mountinfo", "fuse.sshfs");
    ASSERT_TRUE(share.ok());
    everySaveWorks(onSshfs, "sshfs");
}

// A save over an earlier set stopped before any one of its steps where
// `where` runs it, as a power cut or a kill stops it: opened again (there),
// the set is wholly the earlier one or wholly the new one, and once the
// commit record was written (every new file complete) it is completed, as on
// a disk. A save that fails by itself (a folder stands at one of its names)
// leaves the earlier set, whatever step it stops at.
void StickSaves::stoppedSavesOpenWhole(const Where& where)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const auto lay = [&](bool folderInTheWay) {
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (const auto& [name, bytes] : fixture)
            kvtest::writeFileBytes(dir / name, bytes);
        if (folderInTheWay) {
            fs::remove(dir / "TWOCH.OP2");
            fs::create_directory(dir / "TWOCH.OP2");
        }
    };
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a save that fails by itself" : "a save");
        lay(fails);
        const auto earlier = setFiles("TWOCH");
        // The save run as far as step `stopAt` (whole for -1); its steps.
        const auto run = [&](long stopAt) {
            lay(fails);
            noSetOpen();
            resetPrompt();
            EXPECT_TRUE(open("TWOCH"));
            changeInMemory();
            long steps = 0;
            TFileSteps hold = StopBefore(stopAt, steps);
            SetFileSteps(&hold);
            where([] { WriteWholeSet(true); });
            SetFileSteps(nullptr);
            return steps;
        };
        const auto reopen = [&] {
            noSetOpen();
            resetPrompt();
            status.clear();
            where([&] { EXPECT_TRUE(open("TWOCH")); });
            return setFiles("TWOCH");
        };
        const long total = run(-1);
        const auto written = reopen();
        if (fails) {
            EXPECT_EQ(written, earlier);
        } else {
            ASSERT_NE(written, earlier);
            EXPECT_EQ(bytes("TWOCH.~KV5"), fixture.at("TWOCH.KV5"));
        }
        for (long k = 0; k < total; ++k) {
            run(k);
            SCOPED_TRACE("stopped before step " + std::to_string(k));
            const bool recorded = exists("TWOCH.KVJ");
            const auto now = reopen();
            EXPECT_FALSE(exists("TWOCH.KVJ"));
            if (recorded && !fails) {
                EXPECT_EQ(now, written);
                EXPECT_EQ(status, std::vector<std::string>{"TWOCH: an interrupted save of this set was completed"});
            } else {
                EXPECT_TRUE(now == earlier || now == written);
            }
        }
    }
}

TEST_F(StickSaves, ASaveStoppedAtAnyStepOpensWhole)
{
    stoppedSavesOpenWhole([this](const std::function<void()>& fn) { onStick(fn, Sticks[0]); });
}

// On an sshfs share a save stopped after it gave an earlier file its backup
// name is completed there too: the backup name already holds that file.
TEST_F(StickSaves, ASaveStoppedAtAnyStepOnAnSshfsShareOpensWhole)
{
    kvtest::ShareFolder share(dir.path(), tableDir / "mountinfo", "fuse.sshfs");
    ASSERT_TRUE(share.ok());
    stoppedSavesOpenWhole(onSshfs);
}

// A download saved over a set while another program saves the set's channel
// names, both at once, round after round: the .INI keeps every section and
// key, the unit the other program saved last and the oxygen flag the
// download adds among them.
void StickSaves::downloadAndNamesSavedAtOnce()
{
    make({"two_channels"});
    constexpr int Downloads = 12, Names = 30;
    const std::string ini = base("TWOCH.INI");
    pid_t program[2];
    for (int k = 0; k < 2; ++k) {
        program[k] = ::fork();
        ASSERT_GE(program[k], 0);
        if (program[k] != 0)
            continue;
        bool ok = true;
        if (k == 0) {
            ok = open("TWOCH");
            for (int i = 0; i < Downloads && ok; ++i) {
                changeInMemory();
                ok = WriteWholeSet(true);
            }
        } else {
            for (int i = 0; i < Names; ++i) {
                platform::IniFile names(ini);
                names.WriteString("Optional", "Unit", "u" + std::to_string(i));
                ok = names.UpdateFile() && ok;
            }
        }
        ::_exit(ok ? 0 : 1);
    }
    for (pid_t pid : program) {
        int how = -1;
        ASSERT_TRUE(kvtest::waitUntil([&] { return ::waitpid(pid, &how, WNOHANG) == pid; }));
        EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0) << "a save failed";
    }
    platform::IniFile after(ini);
    ASSERT_TRUE(after.Loaded());
    EXPECT_EQ(after.ReadString("Optional", "Heading", "?"), "Turbidity");
    EXPECT_EQ(after.ReadString("Optional", "ShortHeading", "?"), "Turb");
    EXPECT_EQ(after.ReadString("Optional", "Unit", "?"), "u" + std::to_string(Names - 1));
    EXPECT_EQ(after.ReadString("Optional2", "IsOx", "?"), "1");
}

TEST_F(StickSaves, ADownloadAndAnotherProgramsSaveOfTheChannelNamesAtOnceKeepBoth)
{
    downloadAndNamesSavedAtOnce();
}

// The same on a real exFAT stick, whose driver renames a file over another
// in two steps, where the machine can mount one.
TEST_F(StickSaves, ADownloadAndAnotherProgramsSaveOfTheChannelNamesAtOnceKeepBothOnAnExfatStick)
{
    kvtest::ExfatStick stick(dir.path());
    if (!stick.ok())
        GTEST_SKIP() << "no exFAT stick here: " << stick.why();
    downloadAndNamesSavedAtOnce();
}
