// The start-up offer of the software update window on a fake timer, and the
// setting that switches it off (written by the update window's check box).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/device/update_dialog.h"
#include "extension/device/update_offer.h"
#include "platform/prompt.h"
#include "platform/settings.h"

using namespace vytupdate;

namespace {

const char kKey[] = "\\Software\\QRX\\RaVezed\\SoftwareUpdate";

// The value as the registry would hold it: "int", "text" or "" (none).
void storeSetting(const std::string& kind, const std::string& value)
{
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey(kKey, true));
    reg.deleteValue("DisableStartupCheck");
    if (kind == "int")
        reg.writeInteger("DisableStartupCheck", std::stoi(value));
    else if (kind == "text")
        reg.writeString("DisableStartupCheck", value);
    ASSERT_TRUE(reg.flush());
}

// A main window with a fake periodic timer.
struct FakeMain {
    int period = 0;         // 0: the timer is stopped
    bool ready = true;      // shown, enabled, no modal dialog in front
    int opened = 0;         // update windows opened
    StartupOffer offer{StartupOffer::Host{
        [this](int ms) { period = ms; },
        [this] { period = 0; },
        [this] { return ready; },
        [this] { ++opened; },
    }};
    void tick()
    {
        if (period)
            offer.tick();
    }
};

} // namespace

TEST(StartupOffer, OpensOnceAfterStartUnlessSwitchedOff)
{
    struct Case {
        std::string kind, value;
        bool offered;
    } cases[] = {
        {"", "", true},  {"int", "1", false}, {"int", "-1", false}, {"int", "0", true},
        {"text", "1", true},  // only an integer switches it off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.value);
        storeSetting(c.kind, c.value);
        EXPECT_EQ(updateDisabled(), !c.offered);
        FakeMain main;
        main.offer.begin();
        EXPECT_EQ(main.period, c.offered ? 1500 : 0);
        for (int i = 0; i < 3; ++i)
            main.tick();
        EXPECT_EQ(main.opened, c.offered ? 1 : 0);
        EXPECT_EQ(main.period, 0);
    }
    storeSetting("", "");
}

TEST(StartupOffer, WaitsForTheMainWindowAndGivesWayToTheMenu)
{
    storeSetting("", "");
    // A modal dialog in front at the first ticks: the offer waits for the
    // next tick after it has gone.
    FakeMain modal;
    modal.offer.begin();
    modal.ready = false;
    modal.tick();
    modal.tick();
    EXPECT_EQ(modal.opened, 0);
    EXPECT_EQ(modal.period, 1500);
    modal.ready = true;
    modal.tick();
    EXPECT_EQ(modal.opened, 1);
    EXPECT_EQ(modal.period, 0);

    // Help > Update software before the first tick: one window, no offer.
    FakeMain menu;
    menu.offer.begin();
    menu.offer.chosenFromMenu();
    EXPECT_EQ(menu.opened, 1);
    EXPECT_EQ(menu.period, 0);
    menu.offer.tick();
    EXPECT_EQ(menu.opened, 1);

    // Switched off in the update window while the offer waits.
    FakeMain off;
    off.offer.begin();
    off.ready = false;
    off.tick();
    ASSERT_TRUE(saveStartupPreference(true));
    off.ready = true;
    off.tick();
    EXPECT_EQ(off.opened, 0);
    EXPECT_EQ(off.period, 0);
}

TEST(StartupOffer, TheCheckBoxWritesAnIntegerSetting)
{
    for (bool disabled : {true, false, true}) {
        ASSERT_TRUE(saveStartupPreference(disabled));
        platform::Registry reg;
        ASSERT_TRUE(reg.openKeyReadOnly(kKey));
        EXPECT_EQ(reg.valueKind("DisableStartupCheck"), platform::ValueKind::Integer);
        EXPECT_EQ(reg.readInteger("DisableStartupCheck"), disabled ? 1 : 0);
        EXPECT_EQ(updateDisabled(), disabled);
    }
    storeSetting("", "");
}

// The window's check box when the setting cannot be saved: the box shows
// the stored setting again and the user is told.
TEST(StartupOffer, ACheckBoxThatCannotBeSavedShowsTheStoredSetting)
{
    platform::ScriptedPrompt answers({"ok"});
    platform::Prompt& previousPrompt = platform::prompt();
    platform::setPrompt(&answers);
    storeSetting("int", "1");
    std::vector<int> shown;
    UpdateView view;
    view.startupBox = [&](bool ticked) { shown.push_back(ticked); };
    {
        UpdateDialog dialog(view, [](std::function<void()>) {}, 0);
        dialog.savePreference = [](bool) { return false; };
        dialog.startupClicked(false);
    }
    platform::setPrompt(&previousPrompt);
    EXPECT_EQ(shown, std::vector<int>({1}));
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].text, "Could not save the startup preference.");
    EXPECT_EQ(answers.messages[0].caption, "Update software");
    EXPECT_EQ(answers.messages[0].icon, platform::Icon::Error);
    storeSetting("", "");
}
