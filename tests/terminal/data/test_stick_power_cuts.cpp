// A set on a USB stick is whole after a power cut at any step: saves that
// replace one file, a set opened in another letter case on a file system
// that ignores it, records left by an earlier version of the program, an
// undo that a folder in the way held up, and a new file another program
// took away during the save.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_set_fixture.h"
#include "support/exfat_stick.h"
#include "support/full_disk.h"
#include "support/stick.h"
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

class StickPowerCuts : public SetSaveTest {
protected:
    // A new folder holds exactly `files`, and the sets are there from now
    // on. (A new folder each time: the kernel keeps what it found under a
    // name of a file system in user space for a while, and a name of
    // another letter case removed there may not be created again at once.)
    void lay(const std::map<std::string, std::string>& files)
    {
        if (!here_.empty())
            fs::remove_all(here_);
        here_ = dir / ("sets" + std::to_string(++laid_));
        fs::create_directory(here_);
        for (const auto& [name, bytes] : files)
            kvtest::writeFileBytes(here_ / name, bytes);
    }
    fs::path here() const { return here_; }
    std::string base(const std::string& name) const { return (here_ / name).string(); }
    // Whether the folder lists `file`: asked of the listing, not of the name,
    // which the kernel may still find for a while after a file system in user
    // space removed it under another letter case.
    bool exists(const std::string& file) const
    {
        for (const auto& e : fs::directory_iterator(here_))
            if (e.path().filename() == file)
                return true;
        return false;
    }
    bool open(const std::string& name)
    {
        MeasFileBase = base(name);
        return OpenMeasFile();
    }
    std::map<std::string, std::string> setFiles(const std::string& name) const
    {
        std::map<std::string, std::string> out;
        for (const auto& [file, content] : kvtest::folderEntries(here_))
            for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI", ".STD"})
                if (file == name + ext)
                    out[ext] = content;
        return out;
    }

    // The files of the set `name` by extension (upper case), its name
    // matched in any letter case, as a file system that ignores it finds
    // them; a folder shows as "<folder>".
    std::map<std::string, std::string> setFilesAnyCase(const std::string& name) const
    {
        std::map<std::string, std::string> out;
        for (const auto& [file, content] : kvtest::folderEntries(here_)) {
            std::string upper = file;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            std::string own = name;
            for (char& c : own)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI", ".STD"})
                if (upper == own + ext)
                    out[ext] = content;
        }
        return out;
    }

    // Runs fn where links fail as on a stick (fn runs directly with
    // onDisk); the test fails when that cannot be arranged.
    static void where(bool onDisk, const std::function<void()>& fn)
    {
        if (onDisk)
            fn();
        else
            ASSERT_TRUE(kvtest::OnAStick(fn)) << "a thread without links and modes could not be set up";
    }

    struct Save {
        const char* name;
        const char* open;    // the set opened before the save
        const char* target;  // the set it writes
        std::function<void()> run;
    };

    // The save run whole and then stopped before each of its steps, from
    // the files `fixture`, each run where `runHere` runs it; after each
    // stop the set is opened (as `openAs`, its own name when empty) and is
    // wholly the earlier one or wholly the new one, with no record left.
    void everyStopOpensWhole(const std::map<std::string, std::string>& fixture, const Save& s,
                             const std::function<void(const std::function<void()>&)>& runHere,
                             const std::string& openAs = {})
    {
        const std::string reopenAs = openAs.empty() ? s.target : openAs;
        const auto run = [&](long stopAt, std::string* at) {
            lay(fixture);
            noSetOpen();
            resetPrompt();
            runHere([&] { EXPECT_TRUE(open(s.open)); });
            long steps = 0;
            TFileSteps hold = StopBefore(stopAt, steps, at);
            SetFileSteps(&hold);
            runHere(s.run);
            SetFileSteps(nullptr);
            return steps;
        };
        const auto reopen = [&] {
            noSetOpen();
            resetPrompt();
            status.clear();
            bool opened = false;
            runHere([&] { opened = open(reopenAs); });
            EXPECT_TRUE(opened) << "the set does not open";
            return setFilesAnyCase(s.target);
        };
        // The earlier set as it opens (an open may add what it lacks).
        lay(fixture);
        const auto earlier = reopen();
        std::string none;
        const long total = run(-1, &none);
        const auto written = reopen();
        ASSERT_NE(written, earlier) << "the save wrote nothing";
        for (long k = 0; k < total; ++k) {
            std::string at;
            run(k, &at);
            SCOPED_TRACE("stopped before step " + std::to_string(k) + ": " + at);
            const auto now = reopen();
            EXPECT_TRUE(now == earlier || now == written)
                << "a mixed set" << (status.empty() ? std::string() : ": " + status[0]);
            EXPECT_FALSE(exists(std::string(s.target) + ".KVJ"));
            for (const std::string& line : status)
                EXPECT_EQ(line.find("not carried out"), std::string::npos) << line;
        }
    }

private:
    fs::path here_;
    int laid_ = 0;
};

// The open set changed in memory as a download would bring it.
void changeInMemory()
{
    for (int32_t i = 0; i < MeasCount; ++i)
        MeasRec(i).Temp = MeasRec(i).Temp + 1.0;
    RefTable[1].AirPress = 700.0f;
}

// A stop at a step makes the save fail: what it says is not asked.
void offsetsTo(const std::string& base)
{
    TValueOffsets o;
    o.Temp = 0.1;
    std::string why;
    ApplyValueOffsets(o, false, 0, MeasCount - 1, base, &why);
}

} // namespace

// Saves that replace one file of a set (offsets or a conversion to the
// set's own name, sound velocity in place, the air pressure and the
// positions of the series table) stopped at any step on a stick: the set
// opens, wholly the earlier one or wholly the new one; the series table
// keeps the positions the edit did not touch.
TEST_F(StickPowerCuts, ASaveOfOneFileStoppedAtAnyStepOpensWhole)
{
    make({"full", "cond_only"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const Save saves[] = {
        {"offsets to the set's own name", "FULL", "FULL", [this] { offsetsTo(base("FULL")); }},
        {"a conversion to the set's own name", "CAST1", "CAST1",
         [this] {
             scripted().push(base("CAST1.KV5"));
             scripted().push("yes");
             ConvertConductivityFile();
         }},
        {"Sound velocity in place", "FULL", "FULL",
         [] {
             scripted().push("yes");  // the set has sound velocity already
             ComputeSoundVelocityFile();
         }},
        {"the air pressure of a series", "FULL", "FULL",
         [] {
             const TGridRows shown = BarPressRows(false);
             TGridRows rows = shown;
             rows[1][4] = "1000";
             std::string why;
             ApplyBarPress(shown, rows, false, MeasFileBase, nullptr, &why);
         }},
        {"the positions of a series", "FULL", "FULL",
         [] {
             const TGridRows shown = PositionRows();
             TGridRows rows = shown;
             rows[0][4] = "61";  // the first series' start latitude
             TGridCellError err;
             std::string why;
             ApplyPositions(shown, rows, MeasFileBase, &err, &why);
         }},
    };
    for (const Save& s : saves) {
        SCOPED_TRACE(s.name);
        everyStopOpensWhole(fixture, s, [](const std::function<void()>& fn) { where(false, fn); });
    }
}

// On a real exFAT stick, where `a` and `A` are one name: a save of a set
// stopped at any step and opened in another letter case, and offsets to
// `full` over the stick's set `FULL` opened as `FULL`, leave a whole set.
TEST_F(StickPowerCuts, ASetOpenedInAnotherLetterCaseOnAnExfatStickIsWhole)
{
    kvtest::ExfatStick stick(dir.path());
    if (!stick.ok())
        GTEST_SKIP() << "no exFAT stick here: " << stick.why();
    make({"two_channels", "full"});
    const auto fixture = kvtest::folderEntries(dir.path());
    const auto here = [](const std::function<void()>& fn) { fn(); };
    {
        SCOPED_TRACE("a download saved, opened again as twoch");
        everyStopOpensWhole(fixture,
                            {"download", "TWOCH", "TWOCH",
                             [] {
                                 changeInMemory();
                                 WriteWholeSet(true);
                             }},
                            here, "twoch");
    }
    {
        SCOPED_TRACE("offsets to full over FULL, opened again as FULL");
        everyStopOpensWhole(fixture, {"offsets", "TWOCH", "full", [this] { offsetsTo(base("full")); }}, here, "FULL");
    }
}

// A record of the first form, which the previous version wrote and left
// behind at a power cut: where its files stand as that save left them it is
// completed (or, marked to go back, undone) as that version would have;
// otherwise it is set aside with nothing changed.
TEST_F(StickPowerCuts, ARecordOfTheFirstFormIsCarriedOutWhereItsFilesAreAsItsSaveLeftThem)
{
    make({"two_channels"});
    const auto earlier = kvtest::folderEntries(dir.path());
    std::string newKv5 = earlier.at("TWOCH.KV5");
    newKv5[52 + 28] ^= 0x40;  // the first record's temperature
    std::string newRf2 = earlier.at("TWOCH.RF2");
    newRf2[20] ^= 0x01;
    using namespace std::string_literals;
    const std::string record = "KV500 set commit 1\0K\0.kv500-Ab12Cd\0TWOCH.KV5\0TWOCH.KV5\0TWOCH.~KV5\0"
                               "K\0.kv500-Ef34Gh\0TWOCH.RF2\0TWOCH.RF2\0TWOCH.~RF2\0end\0"s;
    // Cut after its first change: the new .KV5 in place, the earlier one
    // under its backup name, the new .RF2 under its temporary name.
    auto cut = earlier;
    cut["TWOCH.KV5"] = newKv5;
    cut["TWOCH.~KV5"] = earlier.at("TWOCH.KV5");
    cut[".kv500-Ef34Gh"] = newRf2;
    cut["TWOCH.KVJ"] = record;

    auto completed = earlier;
    completed["TWOCH.KV5"] = newKv5;
    completed["TWOCH.~KV5"] = earlier.at("TWOCH.KV5");
    completed["TWOCH.RF2"] = newRf2;
    completed["TWOCH.~RF2"] = earlier.at("TWOCH.RF2");

    struct Case {
        const char* name;
        std::map<std::string, std::string> laid;
        std::map<std::string, std::string> after;  // empty: set aside
        const char* said;
    };
    auto marked = cut;
    marked["TWOCH.KVJ"] = record + "back\0"s;
    auto again = cut;  // completed on a stick, cut between its two renames
    again.erase("TWOCH.RF2");
    again["TWOCH.~RF2"] = earlier.at("TWOCH.RF2");
    auto moved = cut;  // another program moved the backup away since
    moved.erase("TWOCH.~KV5");
    const Case cases[] = {
        {"cut after its first change", cut, completed, "TWOCH: an interrupted save of this set was completed"},
        {"cut again while it was completed on a stick", again, completed,
         "TWOCH: an interrupted save of this set was completed"},
        {"marked to go back", marked, earlier, "TWOCH: an interrupted save of this set was undone; the earlier files are back"},
        {"its backup gone since", moved, {}, nullptr},
    };
    for (const bool onDisk : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDisk ? ", on a disk" : ", on a stick"));
            lay(c.laid);
            noSetOpen();
            status.clear();
            bool opened = false;
            where(onDisk, [&] { opened = open("TWOCH"); });
            EXPECT_TRUE(opened);
            if (c.said) {
                EXPECT_EQ(kvtest::folderEntries(here()), c.after);
                EXPECT_EQ(status, std::vector<std::string>{c.said});
            } else {
                auto aside = c.laid;
                aside["TWOCH.~KVJ"] = aside.at("TWOCH.KVJ");
                aside.erase("TWOCH.KVJ");
                EXPECT_EQ(kvtest::folderEntries(here()), aside);
                ASSERT_EQ(status.size(), 1u);
                EXPECT_NE(status[0].find("not carried out"), std::string::npos) << status[0];
            }
        }

    // Its completion on a stick stopped at any step: the next open completes it.
    const auto setOf = [](const std::map<std::string, std::string>& files) {
        std::map<std::string, std::string> set;
        for (const auto& [name, bytes] : files)
            if (name.rfind("TWOCH.", 0) == 0 && name.find('~') == std::string::npos && name != "TWOCH.KVJ")
                set[name] = bytes;
        return set;
    };
    long k = 0;
    for (;; ++k) {
        SCOPED_TRACE("its completion stopped before step " + std::to_string(k));
        lay(cut);
        noSetOpen();
        long steps = 0;
        TFileSteps hold = StopBefore(k, steps);
        SetFileSteps(&hold);
        where(false, [&] { open("TWOCH"); });
        SetFileSteps(nullptr);
        if (!hold.Stopped)
            break;
        noSetOpen();
        status.clear();
        bool opened = false;
        where(false, [&] { opened = open("TWOCH"); });
        EXPECT_TRUE(opened);
        EXPECT_EQ(setOf(kvtest::folderEntries(here())), setOf(completed));
        EXPECT_FALSE(exists("TWOCH.KVJ"));
        EXPECT_FALSE(exists("TWOCH.~KVJ"));
    }
    EXPECT_GE(k, 3) << "a link, two renames and the record's removal";
}

// A save that goes back because a folder stands under a backup name,
// stopped at any step of its way forward or back, on a disk and on a stick:
// the set opens as the earlier one, the undo finished.
TEST_F(StickPowerCuts, AnUndoHeldUpByAFolderStoppedAtAnyStepIsFinished)
{
    make({"two_channels"});
    auto fixture = kvtest::folderEntries(dir.path());
    fixture["TWOCH.~OP2"] = "<folder>";
    const auto layWithFolder = [&] {
        auto files = fixture;
        files.erase("TWOCH.~OP2");
        lay(files);
        fs::create_directory(here() / "TWOCH.~OP2");
    };
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "on a disk" : "on a stick");
        layWithFolder();
        const auto earlier = setFiles("TWOCH");
        const auto run = [&](long stopAt) {
            layWithFolder();
            noSetOpen();
            resetPrompt();
            EXPECT_TRUE(open("TWOCH"));
            changeInMemory();
            long steps = 0;
            TFileSteps hold = StopBefore(stopAt, steps);
            SetFileSteps(&hold);
            bool saved = true;
            where(onDisk, [&] { saved = WriteWholeSet(true); });
            SetFileSteps(nullptr);
            if (stopAt < 0)
                EXPECT_FALSE(saved) << "the folder under the backup name lets no save through";
            return steps;
        };
        const long total = run(-1);
        for (long k = 0; k < total; ++k) {
            run(k);
            SCOPED_TRACE("stopped before step " + std::to_string(k));
            noSetOpen();
            status.clear();
            bool opened = false;
            where(onDisk, [&] { opened = open("TWOCH"); });
            EXPECT_TRUE(opened);
            EXPECT_EQ(setFiles("TWOCH"), earlier);
            EXPECT_FALSE(exists("TWOCH.KVJ"));
            EXPECT_FALSE(exists("TWOCH.~KVJ"));
            for (const std::string& line : status)
                EXPECT_EQ(line.find("not carried out"), std::string::npos) << line;
        }
    }
}

// Another program removes a new file of a save from its temporary name
// after the commit record was written: the save fails, says so, and puts
// back every earlier file.
TEST_F(StickPowerCuts, ANewFileRemovedByAnotherProgramDuringTheSaveIsAFailure)
{
    make({"two_channels"});
    const auto fixture = kvtest::folderEntries(dir.path());
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "on a disk" : "on a stick");
        lay(fixture);
        noSetOpen();
        ASSERT_TRUE(open("TWOCH"));
        const auto earlier = setFiles("TWOCH");
        changeInMemory();
        int renames = 0;
        TFileSteps hold;
        hold.Before = [&](const std::string& step) {
            // At the second new file's turn, every later one goes.
            if (step.rfind("rename " + here().string() + "/.kv500-", 0) == 0 && ++renames == 2) {
                const std::string now = step.substr(std::string("rename ").size());
                for (const auto& e : fs::directory_iterator(here())) {
                    const std::string name = e.path().filename().string();
                    if (name.rfind(".kv500-", 0) == 0 && name.size() == 13 && e.path().string() != now)
                        fs::remove(e.path());
                }
            }
            return true;
        };
        SetFileSteps(&hold);
        bool saved = true;
        where(onDisk, [&] { saved = WriteWholeSet(true); });
        SetFileSteps(nullptr);
        EXPECT_FALSE(saved);
        EXPECT_NE(MeasFileError().find("removed by another program"), std::string::npos) << MeasFileError();
        EXPECT_EQ(setFiles("TWOCH"), earlier);
        EXPECT_FALSE(exists("TWOCH.KVJ"));
        for (const auto& e : fs::directory_iterator(here()))
            EXPECT_NE(e.path().filename().string().rfind(".kv500-", 0), 0u) << e.path();
    }
}
