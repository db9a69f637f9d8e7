// The download gate end to end: the main window with the real extension
// library, a simulated RTA370 on COM1, and the detection dialog's events
// raised as the program raises them. Download is enabled exactly while the
// identified logger is on the open instrument link; Interval and TIME/DATE
// belong to the library (no file chooser), follow the same gate and open its
// device-settings window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "extension/device/detection_fake.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

using namespace kvui;

namespace {

class ManualTimers : public OneShotTimers {
public:
    bool start(int, std::function<void()> fired) override
    {
        pending.push_back(std::move(fired));
        return true;
    }
    std::vector<std::function<void()>> pending;
};

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

class DeviceGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ASSERT_TRUE(guitest::noStartupUpdateOffer());
        scripted().clear();
        sim.start("usb_logger", {kvsim::Transport::Pty, "9600 7E1", {{"sn", "3701234"}}});
        sim.mapTo(1);
        // The program's host services, with the detection dialog's part.
        host = programHostServices();
        detection.attach(host);
        connectExtension();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder((kvtest::binaryDir() / "bin").string());
        ExtensionBinding::instance().setHost(&host);
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        form->commands.download = [this](QObject*) { ++downloads; };
        form->resize(900, 640);
        form->show();
        ASSERT_TRUE(ExtensionBinding::instance().loaded()) << ExtensionBinding::instance().lastError();
    }
    void TearDown() override
    {
        form.reset();
        guitest::unbindExtension();
        scripted().lenient = false;
    }

    // Download, Interval and TIME/DATE enabled (true) or disabled (false)
    // within a few gate ticks.
    bool gate(bool enabled)
    {
        return QTest::qWaitFor(
            [&] {
                return form->btnDownload->isEnabled() == enabled && form->btnInterval->isEnabled() == enabled &&
                       form->btnTimeDate->isEnabled() == enabled;
            },
            kvtest::kPatienceMs);
    }
    // Presses the button and returns the title and device line of the
    // device-settings window it opened (closed again by its Close button).
    std::pair<QString, QString> settingsWindowOf(QPushButton* button, const char* shotSuffix)
    {
        std::pair<QString, QString> seen;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != "VYTDeviceSettings")
                return;
            seen = {w->windowTitle(), w->findChild<QLabel*>("vyt100")->text()};
            if (const char* shot = std::getenv("KV_SCREENSHOT"); shot && *shot)
                w->grab().save(QString::fromUtf8(shot) + shotSuffix);
            w->findChild<QPushButton*>("vyt2")->click();
        });
        form->mnuImportASCIIClick(button);
        return seen;
    }
    // The detection dialog closing with the logger found on COM1, then the
    // Detect command ending with OK.
    void detect()
    {
        detection.rows = {{"Instr", devtest::found(1), "\r\nRTA370 Instrument logger SN3701234 ver-2.0.0\r\n"}};
        CallVytNative(vnDetectClose, reinterpret_cast<intptr_t>(&detection));
        CallVytNative(vnDetectResult, 1);
    }

    kvsim::Simulator sim;
    HostServices host{};
    devtest::Detection detection;
    ManualTimers timers;
    std::unique_ptr<TForm1> form;
    int downloads = 0;
};

} // namespace

TEST_F(DeviceGate, ButtonsFollowTheIdentifiedLoggerOnTheOpenLink)
{
    EXPECT_TRUE(gate(false));
    // The instrument page opens the link on COM1; nothing is identified yet.
    form->FormActivate();
    ASSERT_FALSE(timers.pending.empty());
    timers.pending.front()();
    ASSERT_TRUE(form->core.InstComm.IsOpen());
    QTest::qWait(400);
    EXPECT_TRUE(gate(false));
    form->ButtonCommDownloadClick(form->btnDownload);
    EXPECT_EQ(downloads, 0);  // refused by the library

    detect();
    EXPECT_TRUE(gate(true));
    if (const char* shot = std::getenv("KV_SCREENSHOT"); shot && *shot)
        form->grab().save(QString::fromUtf8(shot));

    // Interval and TIME/DATE are answered by the library: its window for the
    // logger, no file chooser.
    EXPECT_EQ(settingsWindowOf(form->btnInterval, ".interval.png"),
              std::make_pair(QString("MEVO OV - Interval"), QString("RTA370 + KV500 - COM1")));
    EXPECT_EQ(settingsWindowOf(form->btnTimeDate, ".timedate.png"),
              std::make_pair(QString("MEVO OV - TIME/DATE"), QString("RTA370 + KV500 - COM1")));
    EXPECT_TRUE(scripted().asked.empty());
    // Convert is still the program's own command.
    scripted().lenient = true;
    form->btnImportCSV->click();
    EXPECT_EQ(scripted().asked, std::vector<std::string>{"Convert CSV/TXT"});
    form->btnDownload->click();
    EXPECT_EQ(downloads, 1);

    // Closing the link forgets the logger; opening it again does not bring it
    // back without a new detection.
    form->core.InstComm.Close();
    EXPECT_TRUE(gate(false));
    form->ButtonCommDownloadClick(form->btnDownload);
    EXPECT_EQ(downloads, 1);
    ASSERT_TRUE(form->core.InstComm.Open());
    QTest::qWait(400);
    EXPECT_TRUE(gate(false));
    detect();
    EXPECT_TRUE(gate(true));
}
