// The main window's settings: defaults on an empty store, stored values and
// their repairs, the values written back, the command-line switches and the
// one-time copy of an older settings file, through a start and an exit.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry_ini.h"
#include "platform/settings.h"
#include "support/empty_stores.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/selection.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/main_settings.h"
#include "terminal/ui/quiet_view.h"

using namespace kvdata;
using namespace kvui;

namespace {

// Every test starts from empty user and machine stores.
class MainSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::emptySettingsStores();
    }
    platform::RegistryIniFile store{kSettingsRoot};
};

TEST_F(MainSettingsTest, EmptyStoreGivesTheDefaults)
{
    const MainSettings s = readMainSettings(store);
    EXPECT_EQ(s.InstPort, 1);
    EXPECT_EQ(s.InstBaud, 9600);
    EXPECT_EQ(s.InstParity, 'e');
    EXPECT_EQ(s.InstWlen, 7);
    EXPECT_TRUE(s.InstXonXoff);
    EXPECT_FALSE(s.InstUseIP);
    EXPECT_EQ(s.InstIPaddress, "10.0.0.1");
    EXPECT_EQ(s.InstTCPPort, 10000);
    EXPECT_EQ(s.InstRadioAddr, "1234");
    EXPECT_EQ(s.AuxPort, 0);
    EXPECT_EQ(s.AuxUDPPort, 4001);
    EXPECT_EQ(s.AuxWordLen, 8);
    EXPECT_EQ(s.GpsUdpPort, 5000);
    EXPECT_TRUE(s.ShowStartupText);
    EXPECT_DOUBLE_EQ(s.MinDepthSuggestion, 0.2);
    EXPECT_DOUBLE_EQ(s.CalcBarPressHg, 760);
    EXPECT_DOUBLE_EQ(s.CalcSal, 35);
    EXPECT_EQ(s.OxygenUnit, 0);
    EXPECT_EQ(s.DepthMode, 0);
    EXPECT_EQ(s.IriHsBufMax, 500);
    EXPECT_EQ(s.IriHsDelay, 1000);
    EXPECT_EQ(s.ModemInit2, "AT+CBST=71,0,1\r\nAT+COPS=1");
    EXPECT_TRUE(s.FixBaud2);
    EXPECT_EQ(s.MailSubject, "LX350 datagram");
    EXPECT_EQ(s.Margins, (std::array<double, 4>{10, 10, 10, 10}));
    EXPECT_EQ(s.GraphColors[2], 0x0000FFu);
    EXPECT_EQ(s.GraphColors[12], 0x808000u);
    // The heading option is written back at once with the value read.
    EXPECT_TRUE(store.ValueExists("Settings", "KvHeading"));
    EXPECT_TRUE(store.ReadBool("Settings", "KvHeading", false));
}

TEST_F(MainSettingsTest, StoredValuesAndTheirFallbacks)
{
    struct Case {
        const char* parity;
        char letter;
        int wlen;
    } cases[] = {{"None", 'N', 8}, {"n", 'n', 8}, {"Odd", 'O', 7}, {"e", 'e', 7}, {"x", 'e', 7}, {"", 'e', 7}};
    for (const auto& c : cases) {
        store.WriteString("Comm", "Kv500Parity", c.parity);
        const MainSettings s = readMainSettings(store);
        EXPECT_EQ(s.InstParity, c.letter) << c.parity;
        EXPECT_EQ(s.InstWlen, c.wlen) << c.parity;
    }

    store.WriteString("Options", "CalcBarPressHg", "abc");
    store.WriteString("Options", "CalcSal", "34,2");
    store.WriteString("Options", "MinDybdeForslag", "1,5");
    store.WriteString("Margins", "Left", "2,5");
    store.WriteString("Margins", "Top", "x");
    store.WriteInteger("Modem", "Type", 7);
    // Values copied from an older settings file are text.
    store.WriteString("Comm", "Kv500Baud", "4800");
    store.WriteString("Comm", "Kv500XonXoff", "0");
    const MainSettings s = readMainSettings(store);
    EXPECT_DOUBLE_EQ(s.CalcBarPressHg, 760);
    EXPECT_DOUBLE_EQ(s.CalcSal, 34.2);
    EXPECT_DOUBLE_EQ(s.MinDepthSuggestion, 1.5);
    EXPECT_DOUBLE_EQ(s.Margins[0], 25);
    EXPECT_DOUBLE_EQ(s.Margins[2], 0);
    EXPECT_EQ(s.ModemType, 0);
    EXPECT_EQ(s.InstBaud, 4800);
    EXPECT_FALSE(s.InstXonXoff);
}

TEST_F(MainSettingsTest, DepthTypeAndOxygenUnit)
{
    store.WriteBool("Settings", "DepthInMeters", true);
    EXPECT_EQ(readMainSettings(store).DepthMode, 1);  // no DepthType: the older switch decides
    store.WriteInteger("Settings", "DepthType", 0);
    EXPECT_EQ(readMainSettings(store).DepthMode, 0);  // DepthType present: DepthInMeters is not read
    store.WriteInteger("Settings", "DepthType", 3);
    EXPECT_EQ(readMainSettings(store).DepthMode, 3);

    const std::pair<int, int> oxygen[] = {{1, 0}, {2, 1}, {3, 3}, {4, 2}, {7, 0}};
    for (auto [stored, unit] : oxygen) {
        EXPECT_EQ(oxygenUnitFromSetting(stored), unit) << stored;
        if (stored <= 4)
            EXPECT_EQ(oxygenUnitSetting(static_cast<uint8_t>(unit)), stored);
    }
}

TEST_F(MainSettingsTest, RadioSwitchIsOneValueUnderTwoNames)
{
    // The communication dialog writes RadioDongleOn; a store that has only the
    // older InstRadioOn keeps its value; where both stand, RadioDongleOn wins.
    struct Case {
        int dongle;  // -1: absent
        int older;
        bool on;
    };
    const Case cases[] = {{-1, -1, false}, {1, -1, true}, {-1, 1, true}, {0, 1, false}, {1, 0, true}};
    for (const auto& c : cases) {
        platform::Registry reg;
        ASSERT_TRUE(reg.openKey("\\Software\\QRX\\RaVezed\\Comm", true));
        reg.deleteValue("RadioDongleOn");
        reg.deleteValue("InstRadioOn");
        if (c.dongle >= 0)
            store.WriteBool("Comm", "RadioDongleOn", c.dongle != 0);
        if (c.older >= 0)
            store.WriteBool("Comm", "InstRadioOn", c.older != 0);
        EXPECT_EQ(readMainSettings(store).InstRadioOn, c.on) << c.dongle << " " << c.older;
    }
}

TEST_F(MainSettingsTest, WriteBackRoundTrip)
{
    WriteBack w;
    w.InstIpHistory[0] = "192.168.1.20";
    w.AuxIpHistory[9] = "10.1.1.1";
    w.InstIPaddress = "192.168.1.20";
    w.InstTCPPort = 2101;
    w.AuxUDPPort = 4100;
    w.RefInstPort = 4;
    w.GpsHeader = "$GPGGA";
    w.DataFolder = "/data/casts";
    w.Density = false;
    w.GPS = true;
    w.DepthMode = 2;
    w.OxygenUnit = 2;
    w.SecondTurbidityUnit = true;
    writeMainSettings(store, w);

    platform::RegistryIniFile again(kSettingsRoot);
    const MainSettings s = readMainSettings(again);
    EXPECT_EQ(s.InstIpHistory[0], "192.168.1.20");
    EXPECT_EQ(s.AuxIpHistory[9], "10.1.1.1");
    EXPECT_EQ(s.InstIPaddress, "192.168.1.20");
    EXPECT_EQ(s.InstTCPPort, 2101);
    EXPECT_EQ(s.AuxUDPPort, 4100);
    EXPECT_EQ(s.RefInstPort, 4);
    EXPECT_EQ(s.GpsHeader, "$GPGGA");
    EXPECT_EQ(s.DataFolder, "/data/casts");
    EXPECT_EQ(s.CalRawFolder, "");
    EXPECT_FALSE(s.Density);
    EXPECT_TRUE(s.GPS);
    EXPECT_EQ(s.DepthMode, 2);
    EXPECT_EQ(s.OxygenUnit, 2);
    EXPECT_EQ(again.ReadInteger("Settings", "OxUnit", 0), 4);
    EXPECT_EQ(again.ReadInteger("Settings", "TurbUnit", 0), 2);
    EXPECT_TRUE(s.SecondTurbidityUnit);
}

TEST_F(MainSettingsTest, CommandLineSwitches)
{
    struct Case {
        const char* param;
        bool given, autoDebug, debugButtons, fast;
    } cases[] = {
        {"", false, false, false, false},
        {"autodowndebugof", true, false, false, false},
        {"AUTODOWNDEBUG", true, true, false, false},
        {"DEBUGFAST", false, false, true, true},
        {"fast", false, false, false, true},
        {"export", false, false, false, false},
    };
    for (const auto& c : cases) {
        const Switches sw = parseSwitches(c.param);
        EXPECT_EQ(sw.autoDownloadDebugGiven, c.given) << c.param;
        EXPECT_EQ(sw.autoDownloadDebug, c.autoDebug) << c.param;
        EXPECT_EQ(sw.debugButtons, c.debugButtons) << c.param;
        EXPECT_EQ(sw.fast, c.fast) << c.param;
    }

    // AUTODOWNDEBUG stores its value machine-wide; later runs read it.
    EXPECT_TRUE(applySwitches(parseSwitches("AUTODOWNDEBUG")).autoDownloadDebug);
    EXPECT_TRUE(applySwitches(parseSwitches("")).autoDownloadDebug);
    EXPECT_FALSE(applySwitches(parseSwitches("autodowndebugof")).autoDownloadDebug);
    EXPECT_FALSE(applySwitches(parseSwitches("")).autoDownloadDebug);

    // FastPC: the switch for this run, else the user's value, else the machine's.
    EXPECT_FALSE(applySwitches(parseSwitches("")).fastPC);
    platform::Registry machine(platform::Hive::LocalMachine);
    ASSERT_TRUE(machine.openKey("\\Software\\QRX", true));
    machine.writeBool("FastPC", true);
    machine.closeKey();
    EXPECT_TRUE(applySwitches(parseSwitches("")).fastPC);
    platform::Registry user(platform::Hive::CurrentUser);
    ASSERT_TRUE(user.openKey("\\Software\\QRX", true));
    user.writeBool("FastPC", false);
    user.closeKey();
    EXPECT_FALSE(applySwitches(parseSwitches("")).fastPC);
    EXPECT_TRUE(applySwitches(parseSwitches("FAST")).fastPC);
}

TEST(CopyIniToRegistry, CopiesAnOlderSettingsFileOnlyOnce)
{
    std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
    kvtest::TempDir dir;
    kvtest::writeFileBytes(dir / "RaVezed.ini",
                           "[Comm]\r\nKv500Baud=19200\r\nPort=3\r\n[Options]\r\nCalcSal=33.5\r\n");
    EXPECT_EQ(CopyIniToRegistry("RaVezed", dir.str()), 3);
    {
        platform::RegistryIniFile store(kSettingsRoot);
        const MainSettings s = readMainSettings(store);
        EXPECT_EQ(s.InstBaud, 19200);
        EXPECT_EQ(s.InstPort, 3);
        EXPECT_DOUBLE_EQ(s.CalcSal, 33.5);
    }
    // The key exists now: a changed file is not copied again.
    kvtest::writeFileBytes(dir / "RaVezed.ini", "[Comm]\r\nKv500Baud=300\r\n");
    EXPECT_EQ(CopyIniToRegistry("RaVezed", dir.str()), 0);
    platform::RegistryIniFile store(kSettingsRoot);
    EXPECT_EQ(store.ReadInteger("Comm", "Kv500Baud", 0), 19200);
    // No file at all copies nothing.
    std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
    std::filesystem::remove(dir / "RaVezed.ini");
    EXPECT_EQ(CopyIniToRegistry("RaVezed", dir.str()), 0);
}

using uitest::QuietView;

// An older settings file holds every value as text. The first start copies it
// in and takes the standard tables and their switches from it as numbers; the
// exit writes the switches back as the integers and Booleans they are.
TEST(CopyIniToRegistry, TextValuesOfAnOlderFileAreTakenAtStartAndWrittenBackAtExit)
{
    std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
    kvtest::writeFileBytes(std::filesystem::path(legacyIniFolder()) / "RaVezed.ini",
                           "[Settings]\r\nStdDypAvgTime=15\r\nStdDypAvgMax=100\r\n"
                           "AvgInStdDepthSect=1\r\nShowDypSectSnitt=1\r\n"
                           "[KV500StdDepth]\r\n1=10\r\n2=20\r\n3=15\r\n4=40\r\n5=50\r\n"
                           "[KV500StdDepthSect]\r\nMin2=10\r\nMin3=deep\r\nActive2=1\r\nActive3=0\r\n"
                           "[Select]\r\nMask0Depth=0\r\n");
    {
        QuietView view;
        MainWindowCore core{view};
        core.create("");
        EXPECT_EQ(StdDypAvgTime, 15);
        EXPECT_EQ(StdDypAvgMax, 100);
        EXPECT_TRUE(AvgInStdDepthSect);
        EXPECT_TRUE(ShowDypSectSnitt);
        // Rows 1..5 as stored; from row 6 on the built-in depths are raised
        // above 50 m until one (60 m) already lies above; then all are sorted.
        const std::array<int32_t, 33> depths{10,  15,  20,  40,  50,  51,  52,  53,  54,  55,  56,
                                             57,  60,  70,  80,  90,  100, 125, 150, 175, 200, 225,
                                             250, 275, 300, 325, 350, 375, 400, 425, 450, 475, 500};
        EXPECT_EQ(StdDepths, depths);
        EXPECT_EQ(DepthSections[1].Min, 10);
        EXPECT_TRUE(DepthSections[1].Active);
        EXPECT_EQ(DepthSections[2].Min, 50);  // not a number: the built-in value stays
        EXPECT_FALSE(DepthSections[2].Active);
        EXPECT_FALSE(ReadMask0Depth());
        core.destroy(core.currentWriteBack());
    }
    platform::Registry reg;
    ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\QRX\\RaVezed\\Settings"));
    EXPECT_EQ(reg.readInteger("StdDypAvgTime"), 15);
    EXPECT_EQ(reg.readInteger("StdDypAvgMax"), 100);
    EXPECT_EQ(reg.readInteger("AvgInStdDepthSect"), 1);
    EXPECT_EQ(reg.readInteger("ShowDypSectSnitt"), 1);
}

} // namespace
