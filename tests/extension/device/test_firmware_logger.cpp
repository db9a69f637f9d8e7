// Firmware updates end to end: a simulated RTA370 (its menu on a
// pseudo-terminal, its port and disk in a fake USB tree, going and coming
// back on every restart), the host's link and receive loop, and the image
// from a local HTTPS firmware channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device_host.h"
#include "firmware_image.h"
#include "extension/device/firmware_job.h"
#include "extension/device/update_test_server.h"
#include "sim/usb_logger.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

using namespace kvcomm;

using namespace vytfirmware;
using kvtest::errorOf;
using kvtest::readFileBytes;
namespace fs = std::filesystem;

namespace {

const char kBanner[] = "\r\nRTA370 Instrument logger SN1234 ver-2.0.0\r\nHold I to wake instrument\r\n";
const char kCalibration[] = "A1=0.001\r\nB1=2.5\r\n";

using devtest::loggerImage;

class LoggerUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { channel_ = new kvtest::FirmwareChannel; }
    static void TearDownTestSuite()
    {
        delete channel_;
        channel_ = nullptr;
    }
    void SetUp() override
    {
        // Backup folders are named by process and tick: a fake clock would
        // name two runs in one process alike.
        fs::remove_all(firmwareBackupFolder());
        channel_->use();
        const std::string bin = loggerImage(2, 0, 1);
        channel_->serve("rta_m_update_hw3.1.2_2.0.1.bin", bin);
        offer = manifest("{\"version\":\"2.0.1\",\"hardware\":\"3.1.2\",\"filename\":\"rta_m_update_hw3.1.2_2.0.1.bin\","
                         "\"readme_url\":\"" + channelBase() + "notes.txt\",\"sha256\":\"" + kvtest::sha256Hex(bin) +
                         "\"}");
    }
    void TearDown() override
    {
        host.link.Close();
        host.alongside = nullptr;
    }

    // The logger plugged in, open on the host link and identified there;
    // the firmware check's part done: its device found and its live identity
    // read.
    void connect(const kvsim::Vars& vars = {})
    {
        logger = std::make_unique<kvsim::UsbLoggerDevice>(
            tree, kvsim::UsbLogger{.model = "RTA370", .serial = "1234", .swVer = "2.0.0"}, vars);
        kvtest::writeFileBytes(logger->disk() / "config/sensor.cal", kCalibration);
        originalIni = readFileBytes(logger->disk() / "config/system.ini");
        host.alongside = [this] { logger->poll(); };
        com = logger->comNumber();
        ASSERT_TRUE(host.openPort(com));
        host.identify(vytsettings::Kind::InstrumentLogger, com, kBanner);
        FirmwareView view;
        view.status = [this](const std::string& t) { statuses.push_back(t); };
        ops = std::make_unique<FirmwareOperations>(view, findFirmwareDevice(host.mainWindow()));
        live = ops->liveIdentity();
        ops->identity = live;
        ops->leaveLocal();
        logger->sim().clearReceived();
    }

    // The update command as the firmware window runs it; its failure text.
    std::string runUpdate()
    {
        vytfirmware::FirmwareJob job;
        return errorOf([&] { update(*ops, live, offer, phase); });
    }

    std::vector<std::string> phaseTexts(std::initializer_list<int> phases)
    {
        std::vector<std::string> texts;
        for (int p : phases)
            texts.push_back(phaseText(static_cast<Phase>(p)));
        return texts;
    }

    static kvtest::FirmwareChannel* channel_;
    devtest::DeviceHost host;
    devtest::PumpingClock clock{host, 10};
    kvsim::UsbTree tree;
    std::unique_ptr<kvsim::UsbLoggerDevice> logger;
    std::unique_ptr<FirmwareOperations> ops;
    Manifest offer;
    Identity live;
    Phase phase = Phase::Ready;
    std::vector<std::string> statuses;
    std::string originalIni;
    int com = 0;
};

kvtest::FirmwareChannel* LoggerUpdate::channel_ = nullptr;

} // namespace

TEST_F(LoggerUpdate, NewFirmwareRunsWithItsRegeneratedConfigAndTheBackupStays)
{
    connect();
    EXPECT_EQ(live, (Identity{"RTA370", "1234", "3.1.2", "2.0.0"}));
    EXPECT_EQ(runUpdate(), "");
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_EQ(statuses, phaseTexts({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}));
    EXPECT_EQ(logger->restarts, (std::vector<std::string>{"update", "reset"}));

    // The logger: new firmware, update folder empty, system.ini regenerated,
    // calibration untouched; back on its port, out of its local menu.
    const fs::path disk = logger->disk();
    EXPECT_EQ(logger->version(), "2.0.1");
    EXPECT_EQ(readFileBytes(disk / "config/system.ini"),
              kvsim::UsbTree::systemIni({.model = "RTA370", .serial = "1234", .swVer = "2.0.1"}));
    EXPECT_TRUE(fs::is_empty(disk / "update"));
    EXPECT_EQ(readFileBytes(disk / "config/sensor.cal"), kCalibration);
    const std::string said = logger->sim().received();
    EXPECT_NE(said.find("CFG\rFWU\r"), std::string::npos) << said;
    EXPECT_NE(said.find("SLP\rRESET\r"), std::string::npos) << said;
    EXPECT_EQ(said.substr(said.size() - 2), "Q\r");
    EXPECT_TRUE(host.link.IsOpen());
    EXPECT_EQ(host.link.Port(), com);
    EXPECT_EQ(vytsettings::device().settingsKind, vytsettings::Kind::None);  // detection must run again
    EXPECT_FALSE(vytsettings::device().settingsBusy);
    EXPECT_FALSE(vytsettings::device().firmwareQuiet);
    // The logger's menu talk was the library's alone.
    EXPECT_EQ(host.terminal.find("[Config]>"), std::string::npos);

    // The backup on the PC: the configuration as it was before the update,
    // and as it was just before system.ini was removed.
    const fs::path backup = ops->backupDir;
    EXPECT_EQ(backup.parent_path(), firmwareBackupFolder());
    EXPECT_EQ(readFileBytes(backup / "system.ini"), originalIni);
    EXPECT_EQ(readFileBytes(backup / "sensor.cal"), kCalibration);
    EXPECT_EQ(readFileBytes(backup / "before-regeneration/system.ini"),
              kvsim::UsbTree::systemIni({.model = "RTA370", .serial = "1234", .swVer = "2.0.1"}));
    EXPECT_EQ(readFileBytes(backup / "before-regeneration/sensor.cal"), kCalibration);
}

TEST_F(LoggerUpdate, AnUpdateFileLeftBehindGetsOneExtraRestart)
{
    connect();
    logger->keepImage = 1;
    EXPECT_EQ(runUpdate(), "");
    EXPECT_EQ(statuses, phaseTexts({1, 2, 3, 4, 5, 6, 7, 10, 8, 6, 7, 9, 10, 11, 12, 13}));
    EXPECT_EQ(logger->restarts, (std::vector<std::string>{"update", "reset", "reset"}));
}

TEST_F(LoggerUpdate, RefusedByTheLoggerWhileWaitingForItNothingMoreIsSent)
{
    connect({{"fwu", "deny"}});
    EXPECT_EQ(runUpdate(),
              "The device rejected the firmware operation. Keep USB connected and check the device before retrying.");
    EXPECT_EQ(phase, Phase::Return);
    const std::string said = logger->sim().received();
    const std::size_t fwu = said.find("FWU\r");
    ASSERT_NE(fwu, std::string::npos) << said;
    EXPECT_EQ(said.substr(fwu), "FWU\r");  // no "Q\r" after the update began
    EXPECT_TRUE(logger->restarts.empty());
    // The staged image and the backup stay where they are.
    EXPECT_TRUE(fs::exists(logger->disk() / "update/rta_m_update.bin"));
    EXPECT_EQ(readFileBytes(ops->backupDir / "system.ini"), originalIni);
}

TEST_F(LoggerUpdate, FailureBeforeTheUpdateStartedReturnsTheLoggerFromItsMenu)
{
    connect();
    kvtest::writeFileBytes(logger->disk() / "update", "a file where the folder belongs");
    EXPECT_EQ(runUpdate(), "Expected a regular folder: " + (logger->disk() / "update").string());
    EXPECT_EQ(phase, Phase::Stage);
    const std::string said = logger->sim().received();
    EXPECT_EQ(said.substr(said.size() - 2), "Q\r") << said;
    EXPECT_EQ(logger->sim().state(), "idle");
    EXPECT_EQ(vytsettings::device().settingsKind, vytsettings::Kind::InstrumentLogger);  // still identified
}

TEST_F(LoggerUpdate, RegeneratedConfigurationMustKeepEverythingButTheVersion)
{
    connect();
    ops->backup();
    const fs::path config = logger->disk() / "config";
    const std::string ini = readFileBytes(config / "system.ini");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string error;
    } cases[] = {
        {"as backed up", [] {}, ""},
        {"a new version only",
         [&] { kvtest::writeFileBytes(config / "system.ini", kvsim::UsbTree::systemIni({.swVer = "2.0.1"})); }, ""},
        {"a new file", [&] { kvtest::writeFileBytes(config / "extra.cal", "x"); }, ""},
        {"a setting changed",
         [&] {
             std::string changed = ini;
             changed.replace(changed.find("initype=RTAM"), 12, "initype=rtam");
             kvtest::writeFileBytes(config / "system.ini", changed);
         },
         "A system.ini setting changed during regeneration: system.initype"},
        {"calibration changed", [&] { kvtest::writeFileBytes(config / "sensor.cal", "A1=0.002\r\n"); },
         "A retained configuration/calibration file changed: sensor.cal"},
        {"calibration gone", [&] { fs::remove(config / "sensor.cal"); },
         "A configuration file is missing after restart: sensor.cal"},
        {"update file left",
         [&] {
             fs::create_directories(logger->disk() / "update");
             kvtest::writeFileBytes(logger->disk() / "update/rta_m_update.bin", "x");
         },
         "Firmware cleanup is not complete after configuration restart"},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(errorOf([&] { ops->configIdentity(); }), c.error) << c.what;
        kvtest::writeFileBytes(config / "system.ini", ini);
        kvtest::writeFileBytes(config / "sensor.cal", kCalibration);
        fs::remove(config / "extra.cal");
        fs::remove_all(logger->disk() / "update");
    }
    EXPECT_EQ(ops->configIdentity(), (Identity{"RTA370", "1234", "3.1.2", "2.0.0"}));
}

TEST_F(LoggerUpdate, MenuStepsRefuseWhatTheyCannotProve)
{
    connect();
    const std::string notCompleted =
        "The device did not complete the requested operation. Keep USB connected and check the device before "
        "retrying.";
    const auto anything = [](const std::string&) { return true; };
    const auto never = [](const std::string&) { return false; };

    // The write lock: only an exact line counts, and the disk must agree.
    struct Lock {
        const char* lock;
        bool fileLeft;
        std::string result;  // "1", "0" or the failure
    } locks[] = {
        {"CLEAR", false, "1"},
        {"ACTIVE", false, "0"},
        {"CLEAR", true, "0"},
        {"clear", false, "Could not verify the firmware write-lock status"},
        {"CLEAR and ACTIVE", false, "Could not verify the firmware write-lock status"},
        // A carriage return alone ends the lock's line as CR LF does.
        {"CLEAR\rUpdate folder: empty", false, "1"},
        {"ACTIVE\rUpdate folder: busy", false, "0"},
    };
    for (const auto& c : locks) {
        logger->sim().set("lock", c.lock);
        if (c.fileLeft) {
            fs::create_directories(logger->disk() / "update");
            kvtest::writeFileBytes(logger->disk() / "update/rta_m_update.bin", "left");
        }
        bool empty = false;
        std::string error = errorOf([&] { empty = ops->updateFolderEmpty(); });
        EXPECT_EQ(error.empty() ? (empty ? "1" : "0") : error, c.result) << c.lock;
        EXPECT_TRUE(ops->inLocalMenu);
        ops->leaveLocal();
        fs::remove_all(logger->disk() / "update");
    }
    logger->sim().set("lock", "CLEAR");

    // A device error line, or silence, ends a menu wait with the one message.
    ops->link.send("X\r");
    logger->sim().say("\r\nERROR 12\r\n");
    EXPECT_EQ(errorOf([&] { ops->link.wait(never, 300, 12000); }), notCompleted);
    ops->link.send("X\r");
    EXPECT_EQ(errorOf([&] { ops->link.wait(never, 300, 12000); }), notCompleted);
    ops->leaveLocal();

    // The image on the disk is no longer the one staged: no "FWU".
    ops->liveIdentity();
    ops->image = loggerImage(2, 0, 1);
    fs::create_directories(logger->disk() / "update");
    kvtest::writeFileBytes(logger->disk() / "update/rta_m_update.bin", loggerImage(2, 0, 2));
    logger->sim().clearReceived();
    EXPECT_EQ(errorOf([&] { ops->start(); }), "Staged firmware changed");
    EXPECT_EQ(logger->sim().received().find("FWU\r"), std::string::npos) << logger->sim().received();
    // Nothing was started: out of the configuration menu and the local menu.
    EXPECT_EQ(logger->sim().received().substr(logger->sim().received().find("CFG\r")), "CFG\rQ\rQ\r");
    EXPECT_EQ(logger->sim().state(), "idle");
    EXPECT_FALSE(ops->inLocalMenu);

    // The disk's configuration went bad while the logger was in its menu:
    // the way out is over its port, which is still this logger's.
    ops->liveIdentity();
    const fs::path ini = logger->disk() / "config/system.ini";
    const std::string good = readFileBytes(ini);
    kvtest::writeFileBytes(ini, "[system]\r\n");
    logger->sim().clearReceived();
    ops->leaveLocal();
    EXPECT_EQ(logger->sim().received(), "Q\r");
    EXPECT_EQ(logger->sim().state(), "idle");
    kvtest::writeFileBytes(ini, good);

    // Another logger's menu behind the same disk.
    logger->sim().set("sn", "9999");
    EXPECT_EQ(errorOf([&] { ops->liveIdentity(); }), "The logger menu and USB config identify different devices");
    logger->sim().set("sn", "1234");

    // The host closed its link: nothing is written.
    host.link.Close();
    logger->sim().clearReceived();
    EXPECT_EQ(errorOf([&] { ops->link.send("M\r"); }), "Firmware COM port is closed");
    EXPECT_EQ(errorOf([&] { ops->link.wait(anything, 300, 12000); }), "");
    EXPECT_EQ(logger->sim().received(), "");
}
