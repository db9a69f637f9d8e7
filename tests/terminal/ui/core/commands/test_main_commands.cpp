// Main-window commands without their widgets: the repair command of special
// builds on real sets (questions, the corrected file, the views told), the
// Util commands of the open set (recalculations, the optional channels'
// names, the calculated density), the lines of a GPS datagram, and the build
// kinds of the version information.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "terminal/data/computing.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/ui/core/commands/main_commands.h"
#include "terminal/ui/core/download/repair_dlg_logic.h"

using namespace kvdata;
using namespace kvcomm;

using namespace fstest;
using namespace kvui;

namespace {

class RepairCommand : public FileSetTest {
protected:
    void SetUp() override
    {
        FileSetTest::SetUp();
        views.seriesLoaded = [this] { ++loaded; };
        views.refresh = [this] { ++refreshed; };
    }
    TSetChangedViews views;
    int loaded = 0, refreshed = 0;
};

const char kSalQuestion[] =
    "This function will adjust salinity values upwards to correct errors made by KV500W program when reading old "
    "file.";
const char kCondQuestion[] =
    "This function will adjust conductivity values downwards to correct errors made by KV500W program when reading "
    "old file..";
const char kNewer[] =
    "This file is downloaded from instrument by program version 3.19.0 or later and is probably correct.\r\n"
    "*****************************\r\nDo you still want to adjust this file?\r\n*****************************";
const char kAdjusted[] =
    "This file is already adjusted and is probably correct.\r\n*****************************\r\n"
    "Do you still want to adjust this file? \r\n*****************************";

// Which questions each set gets by its columns and the file type it was
// first written with, and whether the correction is made.
TEST_F(RepairCommand, QuestionsFollowTheColumnsAndTheOriginalFileType)
{
    make({"plain=0x0D", "plain=0x0E", "plain=0x0F", "plain=0x0C"});
    struct Case {
        const char* set;
        int origType;
        std::vector<std::string> answers;  // to the questions, in order
        std::vector<std::string> shown;
        bool corrected;
    } cases[] = {
        {"P0D", 9, {"ok"}, {kSalQuestion}, true},
        {"P0E", 11, {"ok"}, {kCondQuestion}, true},
        {"P0D", 12, {"ok", "yes"}, {kSalQuestion, kNewer}, true},
        {"P0D", 12, {"ok", "no"}, {kSalQuestion, kNewer}, false},
        {"P0E", -9, {"ok", "yes"}, {kCondQuestion, kAdjusted}, true},
        {"P0E", -9, {"ok", "no"}, {kCondQuestion, kAdjusted}, false},
        {"P0D", 0, {"cancel"}, {kSalQuestion}, false},
        {"P0F", 9, {}, {"This file is not affected by the conversion error"}, false},
        {"P0C", 9, {}, {"This file is not affected by the conversion error"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " type " + std::to_string(c.origType));
        resetPrompt();
        ASSERT_TRUE(open(c.set));
        MeasHeader.OrigFileType = static_cast<int16_t>(c.origType);
        const TMeasRecord before = MeasRec(1);
        for (const std::string& a : c.answers)
            scripted().push(a);
        const std::string target = "FIXED" + std::to_string(++n);
        if (c.corrected)
            scripted().push(base(target + ".KV5"));
        loaded = refreshed = 0;
        CorrectWrongDataCommand(views);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(exists(target + ".KV5"), c.corrected);
        EXPECT_EQ(loaded, c.corrected ? 1 : 0);
        EXPECT_EQ(refreshed, c.corrected ? 1 : 0);
        if (c.corrected && HasSal) {
            // One conversion undone: the salinity column read as conductivity.
            EXPECT_DOUBLE_EQ(+MeasRec(1).Sal, Conductivity(+before.Press, +before.Sal, +before.Temp));
            EXPECT_LT(MeasHeader.OrigFileType, 0);
        } else if (c.corrected) {
            EXPECT_DOUBLE_EQ(+MeasRec(1).Cond, Salinity(+before.Press, +before.Cond, +before.Temp));
        }
    }
}

TEST_F(RepairCommand, WithoutAnOpenSetSaysNoFileOpened)
{
    RecordsLoaded = false;
    CorrectWrongDataCommand(views);
    EXPECT_EQ(shown(), std::vector<std::string>{"No file opened"});
    EXPECT_EQ(refreshed, 0);
}

// The second optional channel becomes an OS oxygen channel: the mask in the
// written set, the channel marked as oxygen in its settings file.
TEST_F(RepairCommand, ConvertToRinkoWritesTheMaskAndTheOxygenMark)
{
    make({"plain=0x0D"});
    ASSERT_TRUE(open("P0D"));
    MeasHeader.SensorMask |= 0x2000;  // a channel-2 bit that the conversion clears
    ConvertToRinko(views);
    EXPECT_EQ(at<uint32_t>(bytes("P0D.KV5"), 6), (0x0Du | 0x2000u) & ~0x2A000u | 0x28000u);
    const std::string ini = bytes("P0D.INI");
    const size_t section = ini.find("[Optional2]\r\n");
    ASSERT_NE(section, std::string::npos) << ini;
    EXPECT_NE(ini.find("IsOx=1\r\n", section), std::string::npos) << ini;
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(shown().empty());
}

// The Util commands of the open set: the recalculations with their menu
// item off while they run, the optional channels' names, the calculated
// density.
class SetCommands : public FileSetTest {
protected:
    void SetUp() override
    {
        FileSetTest::SetUp();
        views.seriesLoaded = [this] { log.push_back("loaded"); };
        views.refresh = [this] { log.push_back("refresh"); };
        views.updateMenus = [this] { log.push_back("menus"); };
        ComputingProgress.SetView(&progress);
    }
    void TearDown() override
    {
        ComputingProgress.SetView(nullptr);
        CalcDensity = false;
        FileSetTest::TearDown();
    }
    std::function<void(bool)> item()
    {
        return [this](bool on) {
            itemOn = on;
            log.push_back(on ? "on" : "off");
        };
    }
    uint32_t diskMask(const std::string& file) const { return at<uint32_t>(bytes(file), 6); }

    // The progress form notes whether the item was on when it came up.
    struct Progress : TComputingView {
        explicit Progress(SetCommands& t) : t(t) {}
        void ShowComputing() override { t.log.push_back(t.itemOn ? "progress, item on" : "progress, item off"); }
        void HideComputing() override {}
        void UpdateComputing() override {}
        void ProcessMessages() override {}
        SetCommands& t;
    } progress{*this};

    TSetChangedViews views;
    std::vector<std::string> log;
    bool itemOn = true;
};

TEST_F(SetCommands, WithoutAnOpenSetTheySayNoFileOpened)
{
    bool dialog = false;
    ComputeSoundVelocityCommand(views, item());
    ConvertConductivityCommand(views, item());
    SetHeadingOptCommand(views, [&] { return dialog = true; });
    EXPECT_EQ(shown(), std::vector<std::string>(3, "No file opened"));
    EXPECT_FALSE(dialog);
    EXPECT_EQ(log, std::vector<std::string>{});
}

// The item is off while the recalculation runs and on again afterwards, also
// when it failed; then the views take the set.
TEST_F(SetCommands, RecalculationsRunWithTheirItemOff)
{
    make({"plain=0x0D", "plain=0x0E"});
    ASSERT_TRUE(open("P0D"));
    ComputeSoundVelocityCommand(views, item());
    EXPECT_EQ(log, (std::vector<std::string>{"off", "progress, item off", "on", "loaded", "refresh"}));
    EXPECT_TRUE(exists("P0D.STD"));
    EXPECT_EQ(diskMask("P0D.KV5"), 0x0Du | 0x10u);  // the sound-velocity column now

    ASSERT_TRUE(open("P0E"));
    log.clear();
    scripted().push(base("SAL.KV5"));
    ConvertConductivityCommand(views, item());
    EXPECT_EQ(log, (std::vector<std::string>{"off", "progress, item off", "on", "loaded", "refresh"}));
    EXPECT_EQ(MeasFileBase, base("SAL"));
    EXPECT_EQ(diskMask("SAL.KV5"), 0x0Fu);  // both salinity and conductivity

    // The main file gone before the rename: the error is told, the item is on again.
    ASSERT_TRUE(open("P0D"));
    std::filesystem::remove(dir / "P0D.KV5");
    std::filesystem::remove(dir / "P0D.STD");
    log.clear();
    resetPrompt();
    scripted().push("yes");  // the set has sound velocity now: recalculate it
    ComputeSoundVelocityCommand(views, item());
    EXPECT_TRUE(itemOn);
    EXPECT_EQ(log.front(), "off");
    EXPECT_EQ(std::count(log.begin(), log.end(), "on"), 1);
    const auto said = shown();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("This file cannot be found."), std::string::npos) << said.back();
}

// OK in the channel dialog writes the oxygen mark it changed into the set's
// header on disk; Cancel writes nothing.
TEST_F(SetCommands, ChannelNamesOnOkRewriteTheHeader)
{
    make({"rinko"});
    ASSERT_TRUE(open("RINKO"));
    const std::string before = bytes("RINKO.KV5");
    ASSERT_EQ(diskMask("RINKO.KV5"), 0x0Fu | 0x4000u | 0x10000u);
    SetHeadingOptCommand(views, [] { return false; });
    EXPECT_EQ(bytes("RINKO.KV5"), before);
    EXPECT_EQ(log, std::vector<std::string>{});

    // The channel's sensor measures light, not oxygen.
    SetHeadingOptCommand(views, [] {
        TOptPrmLogic dlg;
        dlg.FormShow();
        dlg.OxClicked(0, false);
        return dlg.Ok();
    });
    EXPECT_EQ(diskMask("RINKO.KV5"), 0x0Fu | 0x4000u);
    EXPECT_EQ(bytes("RINKO.KV5").substr(52), before.substr(52));  // the records as they were
    EXPECT_NE(bytes("RINKO.INI").find("IsOx=0"), std::string::npos);
    EXPECT_EQ(log, (std::vector<std::string>{"loaded", "refresh"}));
}

// A set of temperature and depth shows a density only while the item is checked.
TEST_F(SetCommands, CalculatedDensityFollowsTheItem)
{
    make({"plain=0x0C"});
    ASSERT_TRUE(open("P0C"));
    EXPECT_FALSE(HasDensity);
    CalcDensityCommand(true, views);
    EXPECT_TRUE(CalcDensity);
    EXPECT_TRUE(HasDensity);
    EXPECT_EQ(log, (std::vector<std::string>{"menus", "refresh"}));
    CalcDensityCommand(false, views);
    EXPECT_FALSE(HasDensity);
}

TEST(GpsDatagram, LinesForTheParser)
{
    const std::string hdr = "$GPGGA";
    const struct {
        std::string datagram;
        std::vector<std::string> lines;
    } cases[] = {
        {"$GPGGA,1\r\n$GPRMC,2\r\n", {"$GPGGA,1", "$GPRMC,2"}},
        {"  $GPGGA,1\r\r\n\n$GPZDA,3 ", {"$GPGGA,1", "$GPZDA,3"}},
        // The header from the third character on: a relayed sentence.
        {"xx$GPGGA,9\n$GPGGA,1\nx$GPGGA,2", {"$GPGGA,1", "x$GPGGA,2"}},
        // Without the header the line still goes to the parser.
        {"$GPVTG,5", {"$GPVTG,5"}},
        {"\r\n \r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datagram);
        EXPECT_EQ(GpsDatagramLines(c.datagram, hdr), c.lines);
    }
    // Only the first 1000 bytes of a 1500-byte datagram are read.
    const std::string longOne = "$GPGGA," + std::string(993, 'a') + std::string(500, 'b');
    const auto lines = GpsDatagramLines(longOne, hdr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], longOne.substr(0, 1000));
}

TEST(BuildKind, FixedFlagsSelectTitleItemsAndNotes)
{
    const struct {
        uint32_t flags;
        std::string title;
        bool repair, rinko;
        std::vector<std::string> notes;
    } cases[] = {
        {0, "MEVO OV", false, false, {}},
        {kVsDebug, "MEVO OV", false, false, {"Debug versjon"}},
        {kVsPrerelease, "MEVO OV Test Build ", false, false, {"Test versjon"}},
        {kVsSpecialBuild, "MEVO OV Special Build ", true, true, {"Spesialversjon"}},
        // A pre-release special build: the repair item, the test title.
        {kVsSpecialBuild | kVsPrerelease | kVsDebug, "MEVO OV Test Build ", true, false,
         {"Debug versjon", "Test versjon"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const TBuildKind k = BuildKindOf(c.flags, "MEVO OV");
        EXPECT_EQ(k.title, c.title);
        EXPECT_EQ(k.repairVisible, c.repair);
        EXPECT_EQ(k.rinkoButton, c.rinko);
        std::vector<std::string> notes;
        for (const auto& n : k.notes)
            notes.push_back(n.text);
        EXPECT_EQ(notes, c.notes);
    }
    EXPECT_EQ(BuildKindOf(kVsDebug, "x").notes[0].ms, 3000);
    EXPECT_EQ(BuildKindOf(kVsPrerelease, "x").notes[0].ms, 1000);
}

} // namespace
