// The device-settings window: opened by the host's Interval and TIME/DATE
// buttons (event 40) for the identified device, its controls, and its Set
// action against the simulated probe (in memory, fake clock) and the
// simulated MEVO410 surface logger (pseudo-terminal).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "device_host.h"
#include "extension/device/device_settings.h"
#include "extension/device/settings_events.h"
#include "extension/device/ui/device_settings_window.h"
#include "platform/prompt.h"
#include "settings_fakes.h"

using namespace kvcomm;

using namespace vytsettings;

namespace {

// Looks up a control by the object name "vyt" followed by the id: id 101 finds "vyt101". It
// returns null when no child of type T has that name, so callers that use the result at once
// depend on the control existing.
template <class T>
T* child(QWidget* w, int id)
{
    return w->findChild<T*>(QStringLiteral("vyt%1").arg(id));
}

// The fixture brings up a simulated probe on port 5, identifies it on the host and parks the
// simulator in its menu. Every test therefore starts from the same device state and an empty
// receive record.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes raised by the code under test land in prompt.messages instead of being
        // shown. TearDown puts back the prompt captured in previousPrompt.
        platform::setPrompt(&prompt);
        prompt.lenient = true;
        sim.start("kv500_menu", {kvsim::Transport::Memory, {}, {}});
        // The simulator has to be mapped to 5 before openPort(5), and the ASSERT stops the test at
        // once if the port does not open.
        sim.mapTo(5);
        ASSERT_TRUE(host.openPort(5));
        host.identify(Kind::Probe, 5, "");
        // Stores the host's main window in the shared device state that the settings code reads.
        device().settingsMain = host.mainWindow();
        sim.goTo("menu");
        // Advances the fake clock by 50 ms so the host takes in what the simulator sent on
        // entering its menu, before the context below is fixed.
        clock.sleepMs(50);
        // Sets the last screen seen from the device to the main menu, so the Set action starts
        // from a known context.
        device().settingsContext = "\r\nMain Menu\r\n <K> Start via key-board\r\n <E> Exit (passive)\r\n";
        // Forgets the setup traffic, so later checks see only what the Set action sent.
        sim.clearReceived();
    }
    void TearDown() override
    {
        // Closing the link here lets the next test open port 5 afresh.
        platform::setPrompt(previousPrompt);
        host.link.Close();
    }
    // Opens the window by the button's event, runs `inside` once it shows,
    // then closes it.
    void open(int32_t tag, const std::function<void(QWidget*)>& inside)
    {
        // The timer only fires once an event loop runs, which happens while settingsNative shows
        // the window. Checking ran right after the call relies on that.
        bool ran = false;
        QObject scope;  // a window that never showed takes the step with it
        QTimer::singleShot(0, &scope, [&] {
            QWidget* w = settingsDialog();
            // A failed ASSERT only returns from this lambda. The close button is then never
            // clicked and ran stays false, which fails the check after the call.
            ASSERT_NE(w, nullptr);
            inside(w);
            ran = true;
            // Button 2 closes the window, and that ends the settingsNative call. After it,
            // settingsDialog() must be null.
            child<QPushButton>(w, 2)->click();
        });
        // Event 40 takes the host's main window and the address of tag. tag is a by-value
        // parameter, so its address stays valid for the whole blocking call.
        settingsNative(40, reinterpret_cast<intptr_t>(host.mainWindow()), reinterpret_cast<intptr_t>(&tag));
        EXPECT_TRUE(ran);
        EXPECT_EQ(settingsDialog(), nullptr);
    }

    devtest::DeviceHost host;
    // The fake clock is tied to the host so that waiting on it also advances the host.
    devtest::PumpingFakeClock clock{host};
    kvsim::Simulator sim;
    platform::ScriptedPrompt prompt;
    platform::Prompt* previousPrompt = &platform::prompt();  // put back at the end
};

} // namespace

TEST_F(SettingsWindowTest, IntervalWindowSetsTheProbesIntervalAndSaysSo)
{
    open(kIntervalTag, [&](QWidget* w) {
        EXPECT_EQ(w->objectName(), "VYTDeviceSettings");
        EXPECT_EQ(w->windowTitle(), "MEVO OV - Interval");
        EXPECT_EQ(w->size(), QSize(520, 240));
        EXPECT_EQ(child<QLabel>(w, 100)->text(), "KV500 - COM5");
        EXPECT_EQ(child<QLabel>(w, 104)->text(), "Measuring interval:");
        auto* list = child<QComboBox>(w, 101);
        ASSERT_EQ(list->count(), 11);
        EXPECT_EQ(list->itemText(0), "1 second");
        EXPECT_EQ(list->itemText(10), "3 hours");
        // The window opens with the entry at index 1 selected.
        EXPECT_EQ(list->currentIndex(), 1);
        EXPECT_EQ(child<QLabel>(w, 103)->text(), "The device is left stopped after changing settings.");
        EXPECT_EQ(child<QPushButton>(w, 1)->text(), "&Set");
        // The entry at index 7 of the 11 ends up as "600" in the simulator's interval.
        list->setCurrentIndex(7);
        child<QPushButton>(w, 1)->click();
        // By the time click() returns, the status line is back to the ready text and Set is
        // enabled again, so the whole Set ran inside the click.
        EXPECT_EQ(child<QLabel>(w, 103)->text(), "Ready. Settings are reported successful only after verification.");
        EXPECT_TRUE(child<QPushButton>(w, 1)->isEnabled());
    });
    EXPECT_EQ(sim.get("interval"), "600");
    // Exactly one message is shown: the verified result, captioned with the window's title.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "KV500 measuring interval verified.");
    EXPECT_EQ(prompt.messages[0].caption, "MEVO OV - Interval");
    EXPECT_FALSE(device().settingsBusy);
}

TEST_F(SettingsWindowTest, TimeDateWindowSetsTheProbeClockInLocalTime)
{
    open(kTimeDateTag, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "MEVO OV - TIME/DATE");
        EXPECT_EQ(child<QLabel>(w, 104)->text(), "Set the device clock(s) from the PC clock:");
        // Local time is preselected, and the result message reports "LT" accordingly.
        EXPECT_TRUE(child<QRadioButton>(w, 101)->isChecked());
        EXPECT_EQ(child<QRadioButton>(w, 102)->text(), "&GMT - UTC");
        child<QPushButton>(w, 1)->click();
    });
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "KV500 clock verified. PC time: LT.");
    EXPECT_EQ(prompt.messages[0].caption, "MEVO OV - TIME/DATE");
    // Only the length of what was typed is checked, since the PC time it carries differs from run
    // to run.
    EXPECT_EQ(sim.get("typed").size(), 17u);
}

TEST_F(SettingsWindowTest, FailuresAreShownWithWhatWasAlreadyVerifiedAndALostDeviceAsksForDetect)
{
    // An RTA370 whose probe clock was set but whose logger clock failed.
    device().settingsKind = Kind::InstrumentLogger;
    // The menu text that G and N bring back, also used as the link's starting status.
    const char menu[] = "Main Menu\r\n <K> Start via key-board\r\n <E> Exit (passive)\r\n";
    // Each character sent gets the scripted answer. X gets a reply with no clock command, and
    // characters not listed are echoed back one for one.
    devtest::ScriptedLink link([&](char c) -> std::string {
        switch (c) {
        case 'G':
        case 'N':
            return menu;
        case 'S':
            return "Date: 26-03-05 Time: 12:00:00 LT change: Y/N";
        case 'Y':
            return "format: yy-mm-dd-hh-mm-ss";
        case '\r':
            return "Time zone is LT. Change: Y/N";
        case 'X':
            return "no clock command here";
        default:
            return std::string(1, c);
        }
    });
    link.clock = {3981700800};
    link.status = menu;
    std::vector<std::string> seen;
    // settingsSet is driven directly on the scripted link. The callback checks that
    // device().settingsBusy already matches each report, so the flag is raised before the busy
    // report and cleared before the idle one.
    settingsSet(link, SettingsMode::TimeDate, -1, false, [&](bool busy, const char* text) {
        seen.push_back(std::string(busy ? "busy: " : "idle: ") + text);
        EXPECT_EQ(device().settingsBusy, busy);
    });
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].caption, "MEVO OV - Settings");
    // rfind at position 0 is a prefix test. The text must first name the probe clock as verified
    // and then the timeout, so the partial success is reported alongside the failure.
    EXPECT_EQ(prompt.messages[0].text.rfind("KV500 clock verified. Timed out", 0), 0u) << prompt.messages[0].text;
    // Even a failed run reports exactly one busy state and one idle state.
    EXPECT_EQ(seen, (std::vector<std::string>{"busy: Communicating with the detected device. Please wait...",
                                              "idle: Ready. Settings are reported successful only after "
                                              "verification."}));
    EXPECT_FALSE(device().settingsBusy);

    // With the host link closed the device counts as lost. Set must then ask for Detect without
    // running anything, which the failing callback enforces.
    host.link.Close();
    prompt.messages.clear();
    settingsSet(link, SettingsMode::Interval, 2, false, [](bool, const char*) { FAIL() << "nothing to run"; });
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Run Detect first.");
    // This message uses the plain title as its caption, not a window title.
    EXPECT_EQ(prompt.messages[0].caption, "MEVO OV");
}
