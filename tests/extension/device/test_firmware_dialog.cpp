// The firmware window's logic end to end: a simulated RTA370 (its menu on a
// pseudo-terminal, its port and disk in a fake USB tree, going and coming
// back on every restart), the host's link and receive loop, and a local
// HTTPS firmware channel. What the window would show is recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device_host.h"
#include "firmware_image.h"
#include "extension/device/firmware_dialog.h"
#include "extension/device/update_test_server.h"
#include "platform/prompt.h"
#include "sim/usb_logger.h"
#include "support/temp_dir.h"

using namespace kvcomm;

using namespace vytfirmware;
namespace fs = std::filesystem;

namespace {

// The greeting the host is given when identifying the logger, naming model RTA370, serial 1234 and
// version 2.0.0.
const char kBanner[] = "\r\nRTA370 Instrument logger SN1234 ver-2.0.0\r\nHold I to wake instrument\r\n";

// The static_cast assumes the installed prompt is a ScriptedPrompt. Tests queue answers on it and
// read the messages it recorded.
platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

using devtest::loggerImage;

class FirmwareWindowLogic : public ::testing::Test {
public:
    static void SetUpTestSuite() { channel_ = new kvtest::FirmwareChannel; }
    static void TearDownTestSuite()
    {
        delete channel_;
        channel_ = nullptr;
    }
    void SetUp() override
    {
        scripted().clear();
        // Removes earlier backups, so the backup folder holds only this test's backup.
        fs::remove_all(firmwareBackupFolder());
        channel_->use();
        // The served image is version 2.0.1, and the manifest below carries its real digest.
        const std::string bin = loggerImage(2, 0, 1);
        channel_->serve("rta_m_update_hw3.1.2_2.0.1.bin", bin);
        channel_->serve("latest.json", "{\"version\":\"2.0.1\",\"hardware\":\"3.1.2\",\"filename\":"
                                       "\"rta_m_update_hw3.1.2_2.0.1.bin\",\"readme_url\":\"" +
                                           channelBase() + "notes.txt\",\"sha256\":\"" + kvtest::sha256Hex(bin) +
                                           "\"}");
        channel_->serve("notes.txt", "MEVO firmware 2.0.1\n\n- Faster start-up after a restart.\n");
    }
    void TearDown() override
    {
        // alongside captures this, so it is dropped together with the link.
        host.link.Close();
        host.alongside = nullptr;
    }

    // The logger plugged in, open on the host link and identified there.
    void plugIn(const std::string& swVer = "2.0.0", const kvsim::Vars& vars = {})
    {
        // The logger was built on the tree, so it goes first.
        logger.reset();
        tree.reset();  // the old tree leaves before the new one takes the system root
        tree = std::make_unique<kvsim::UsbTree>();
        logger = std::make_unique<kvsim::UsbLoggerDevice>(
            *tree, kvsim::UsbLogger{.model = "RTA370", .serial = "1234", .swVer = swVer}, vars);
        // The host polls the simulated logger as it runs, so the logger answers while the host
        // waits.
        host.alongside = [this] { logger->poll(); };
        ASSERT_TRUE(host.openPort(logger->comNumber()));
        host.identify(vytsettings::Kind::InstrumentLogger, logger->comNumber(), kBanner);
    }

    // Records every dialog callback. statuses and jobs keep the full order. details, backup and
    // completed keep only the last value. buttons holds three digits for check, update and close,
    // so "101" means update is disabled.
    FirmwareDialogView view()
    {
        FirmwareDialogView v;
        v.status = [this](const std::string& t) { statuses.push_back(t); };
        v.details = [this](const std::string& t) { details = t; };
        v.backup = [this](const std::string& t) { backup = t; };
        v.job = [this](bool running, bool updating) {
            jobs.push_back(std::string(running ? "start " : "end ") + (updating ? "update" : "check"));
            // While a job runs the library holds the link.
            EXPECT_EQ(vytsettings::device().settingsBusy, running);
        };
        v.buttons = [this](bool check, bool update, bool close) {
            buttons = std::string(check ? "1" : "0") + (update ? "1" : "0") + (close ? "1" : "0");
        };
        v.completed = [this](const std::string& t) { completed = t; };
        return v;
    }

    // The expected status after a check: model, serial, hardware, COM number and disk path, then
    // the installed version and the offer line, joined by CRLF.
    std::string checkedStatus(const std::string& installed, const std::string& offer) const
    {
        return "RTA370 SN1234 | HW 3.1.2 | COM" + std::to_string(logger->comNumber()) + " | " +
               logger->disk().string() + "\r\nInstalled firmware: " + installed + "\r\n" + offer;
    }

    static kvtest::FirmwareChannel* channel_;
    devtest::DeviceHost host;
    devtest::PumpingClock clock{host, 10};
    std::unique_ptr<kvsim::UsbTree> tree;
    std::unique_ptr<kvsim::UsbLoggerDevice> logger;
    std::vector<std::string> statuses, jobs;
    std::string details, backup, buttons, completed;
    // Members are built in declaration order, so host and the record fields exist before the
    // dialog takes view() and the main window.
    FirmwareDialog dialog{view(), host.mainWindow()};
};

kvtest::FirmwareChannel* FirmwareWindowLogic::channel_ = nullptr;

// Turns phase numbers into the status texts the dialog shows when each phase begins.
std::vector<std::string> phaseTexts(std::initializer_list<int> phases)
{
    std::vector<std::string> texts;
    for (int p : phases)
        texts.push_back(phaseText(static_cast<Phase>(p)));
    return texts;
}

} // namespace

TEST_F(FirmwareWindowLogic, CheckThenUpdateEndsWithTheSuccessMessage)
{
    plugIn();
    dialog.check();
    EXPECT_EQ(jobs, (std::vector<std::string>{"start check", "end check"}));
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Identifying the connected logger and checking " + channel_->host() + "...");
    EXPECT_EQ(statuses[1], checkedStatus("2.0.0", "New firmware available: 2.0.1"));
    EXPECT_NE(details.find("Faster start-up after a restart."), std::string::npos) << details;
    // A newer version was found, so check, update and close are all enabled.
    EXPECT_EQ(buttons, "111");
    EXPECT_EQ(logger->sim().state(), "idle");  // back from its local menu

    // Declined: nothing happens.
    scripted().push("no");
    dialog.update();
    EXPECT_EQ(jobs.size(), 2u);

    statuses.clear();
    scripted().push("yes");
    // "yes" confirms the update. "ok" acknowledges the final message.
    scripted().push("ok");
    dialog.update();
    // Three messages: the declined question, the accepted question and the success report.
    ASSERT_EQ(scripted().messages.size(), 3u);
    const platform::Message& ask = scripted().messages[1];
    EXPECT_EQ(ask.caption, "Update device firmware");
    EXPECT_EQ(ask.icon, platform::Icon::Warning);
    EXPECT_EQ(ask.defaultAnswer, platform::Answer::No);
    EXPECT_EQ(ask.text,
              "RTA370 SN1234: 2.0.0 -> 2.0.1\r\n\r\nThis updates the connected device itself.\r\nDo not unplug USB or "
              "power off the device during the update.\r\nFirmware takes about 2 minutes, followed by about 15 seconds "
              "to regenerate config.\r\n\r\nVYT will back up config on this PC, then delete only config/system.ini "
              "after verifying the new firmware. The device will regenerate that file on restart. Other configuration "
              "and calibration files are retained.\r\n\r\nUpdate this device now?");
    // Every phase was shown as it began; the update ended verified.
    EXPECT_EQ(statuses, phaseTexts({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}));
    EXPECT_EQ(completed, "Firmware update completed and verified.");
    const platform::Message& done = scripted().messages[2];
    EXPECT_EQ(done.caption, "MEVO OV - Firmware");
    EXPECT_EQ(done.icon, platform::Icon::Information);
    ASSERT_EQ(backup.rfind("Configuration backup: ", 0), 0u) << backup;
    // 22 is the length of "Configuration backup: ", so this leaves only the folder path.
    const std::string backupDir = backup.substr(22);
    EXPECT_EQ(fs::path(backupDir).parent_path(), firmwareBackupFolder());
    EXPECT_EQ(done.text, "Firmware update successful.\r\n\r\nRTA370 SN1234 now runs 2.0.1\r\nThe new config/system.ini "
                         "and the COM response both match.\r\n\r\nConfiguration backup:\r\n" +
                             backupDir + "\r\n\r\nRun Detect before the next instrument operation.");
    // After success update is disabled, while check and close stay enabled.
    EXPECT_EQ(buttons, "101");
    EXPECT_EQ(jobs.back(), "end update");
    EXPECT_EQ(logger->version(), "2.0.1");
    EXPECT_FALSE(vytsettings::device().firmwareQuiet);
    EXPECT_TRUE(host.link.IsOpen());

    // Checked again: the device runs the offered firmware and has finished
    // its update.
    statuses.clear();
    dialog.check();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), checkedStatus("2.0.1", "No newer firmware available. Server version: 2.0.1") +
                                   "\r\nVerified: device version, system.ini and firmware cleanup.");
    EXPECT_EQ(buttons, "101");
}

TEST_F(FirmwareWindowLogic, FailuresAreShownInWords)
{
    const std::string notCompleted =
        "The device did not complete the requested operation. Keep USB connected and check the device before "
        "retrying.";
    const std::string notVerified =
        "\r\n\r\nThe update is not verified. Keep USB connected. Do not start another update until the device "
        "state has been checked.";
    struct Case {
        const char* what;
        std::string swVer;
        kvsim::Vars vars;
        std::function<void(FirmwareWindowLogic&)> before;  // after plugging in
        bool update;                                        // the failure comes in the update (else the check)
        std::string status, details;
        bool backupShown, localMenuLeft;
    } cases[] = {
        {"no logger on the link", "2.0.0", {}, [](FirmwareWindowLogic& t) { t.host.link.Close(); }, false,
         "Firmware check/update stopped.", "Connect the logger in VYT first, then check again.", false, false},
        {"an update file left behind at the offered version", "2.0.1", {},
         [](FirmwareWindowLogic& t) {
             fs::create_directories(t.logger->disk() / "update");
             kvtest::writeFileBytes(t.logger->disk() / "update/rta_m_update.bin", "left");
         },
         false, "Firmware check/update stopped.", "Firmware cleanup is not complete after configuration restart",
         false, true},
        // Once the logger has answered Ctrl-T its logging is off: it is
        // returned from its menu whatever answers after that.
        {"the logger's menu answers with an error", "2.0.0", {{"menu", "error"}}, nullptr, false,
         "Firmware check/update stopped.", notCompleted, false, true},
        {"the write lock answers with an error in the configuration menu", "2.0.1", {{"lock", "error"}}, nullptr,
         false, "Firmware check/update stopped.", notCompleted, false, true},
        {"the image on the server changed after the check", "2.0.0", {},
         [](FirmwareWindowLogic&) { channel_->serve("rta_m_update_hw3.1.2_2.0.1.bin", loggerImage(2, 0, 2)); }, true,
         "Firmware check/update stopped.", "Firmware download checksum mismatch. The device has not been updated.",
         false, true},
        {"the logger refuses the update", "2.0.0", {{"fwu", "deny"}}, nullptr, true,
         "Firmware update not verified.",
         "The device rejected the firmware operation. Keep USB connected and check the device before retrying." +
             notVerified,
         true, false},
    };
    // SetUp and TearDown are called by hand for each case. That resets prompts, backups and the
    // served files, and the logger is dropped at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        plugIn(c.swVer, c.vars);
        statuses.clear();
        // Starting from "x" shows whether the dialog cleared the backup line or set it.
        backup = "x";
        if (c.update) {
            // An update case first needs a successful check to enable update, then a queued "yes"
            // to confirm it.
            dialog.check();
            ASSERT_EQ(buttons, "111");
            scripted().push("yes");
        }
        if (c.before)
            c.before(*this);
        logger->sim().clearReceived();
        c.update ? dialog.update() : dialog.check();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), c.status);
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(buttons, "101");
        EXPECT_FALSE(dialog.haveResult);
        EXPECT_FALSE(vytsettings::device().settingsBusy);
        if (c.backupShown)
            EXPECT_EQ(backup, "Configuration backup: " + dialog.operations->backupDir.string());
        else
            EXPECT_EQ(backup, "");
        // Before the device began to update it is returned from its local
        // menu; after, nothing more is sent.
        const std::string said = logger->sim().received();
        if (c.localMenuLeft) {
            // The last two characters sent are "Q\r", and the simulated logger is back to idle.
            EXPECT_EQ(said.substr(said.size() >= 2 ? said.size() - 2 : 0), "Q\r") << said;
            EXPECT_EQ(logger->sim().state(), "idle");
        } else
            EXPECT_EQ(said.find("Q\r", said.find("FWU\r") == std::string::npos ? 0 : said.find("FWU\r")),
                      std::string::npos)
                << said;
        TearDown();
        logger.reset();
    }
}
