// The download gate on real buttons: Interval and TIME/DATE are found by
// their exact captions among the main window's widgets and follow the gate
// only while a device-settings window can open; the download button follows
// it through the host. The gate timer itself runs on the window.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "device_host.h"
#include "extension/device/settings_events.h"
#include "support/wait.h"

using namespace kvcomm;

using namespace vytsettings;

namespace {

class GateButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.services().windowHandle = [](VytObject) -> void* { return windowSlot(); };
        windowSlot() = &window;
        // A look-alike first (the caption is compared exactly), then the two.
        lookAlike = new QPushButton("&interval", &window);
        interval = new QPushButton("&Interval", &window);
        timeDate = new QPushButton("TIME/D&ATE", &window);
        host.refresh();
        sim.start("usb_logger", {kvsim::Transport::Memory, {}, {}});
        sim.mapTo(7);
    }
    void TearDown() override
    {
        settingsWindow() = registered;  // the window part's own, for the tests after this one
        host.link.Close();
        windowSlot() = nullptr;
    }
    static QWidget*& windowSlot()
    {
        static QWidget* w = nullptr;
        return w;
    }

    const SettingsWindow registered = settingsWindow();
    QWidget window;
    QPushButton* lookAlike = nullptr;
    QPushButton* interval = nullptr;
    QPushButton* timeDate = nullptr;
    devtest::DeviceHost host;
    kvsim::Simulator sim;
};

} // namespace

TEST_F(GateButtons, FollowTheConnectedDeviceAndTheSettingsWindow)
{
    // Event 20 gave the window one gate timer of 250 ms, however often it comes.
    host.refresh();
    const auto timers = window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), 250);
    EXPECT_TRUE(timers.front()->isActive());

    // Ticks of the gate timer, counted after the gate's own handler (while
    // the test runs).
    int ticks = 0;
    QObject counting;
    QObject::connect(timers.front(), &QTimer::timeout, &counting, [&ticks] { ++ticks; });

    ASSERT_TRUE(host.openPort(7));
    struct Case {
        const char* what;
        bool identified, busy, settingsWindow;
        bool download, buttons;
    } cases[] = {
        {"nothing identified", false, false, true, false, false},
        {"connected, no settings window", true, false, false, true, false},
        {"connected with a settings window", true, false, true, true, true},
        {"connected, an operation owns the link", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.identified)
            host.identify(Kind::InstrumentLogger, 7, "RTA370 Instrument logger SN1234");
        else
            device().settingsKind = Kind::None;
        device().settingsBusy = c.busy;
        settingsWindow() = {};
        if (c.settingsWindow)
            settingsWindow().run = [](VytObject, int) {};
        lookAlike->setEnabled(true);
        // The timer's next tick, as the user sees it.
        const int before = ticks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > before; }, kvtest::kPatienceMs));
        EXPECT_EQ(host.downloadEnabled, c.download);
        EXPECT_EQ(interval->isEnabled(), c.buttons);
        EXPECT_EQ(timeDate->isEnabled(), c.buttons);
        EXPECT_TRUE(lookAlike->isEnabled());
    }
    device().settingsBusy = false;
}
