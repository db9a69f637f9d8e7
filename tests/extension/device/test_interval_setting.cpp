// The probe's measuring interval: reading the menu's offers and the shown
// value, and the whole dialogue with the simulated probe (scripts/
// kv500_menu.sim) on the in-memory line on a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_host.h"
#include "extension/device/interval_setting.h"
#include "extension/device/probe_menu.h"
#include "settings_fakes.h"
#include "support/error_of.h"

using namespace kvcomm;

using namespace vytsettings;
using kvtest::errorOf;

namespace {

const char kMainMenu[] = "\r\nKV500 CTD probe  SN1234  Main Menu\r\n  <I> Measuring interval\r\n"
                         "  <K> Start via key-board\r\n  <E> Exit (passive)\r\n";


// Each test starts with the simulated probe on COM5 already in its menu state. The 50 ms of fake
// time let the simulator's own output arrive, and clearing what it received leaves
// `sim.received()` holding only the keys the test itself sends.
class ProbeInterval : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.start("kv500_menu", {kvsim::Transport::Memory, {}, {}});
        sim.mapTo(5);
        ASSERT_TRUE(host.openPort(5));
        host.identify(Kind::Probe, 5, "");
        sim.goTo("menu");
        clock.sleepMs(50);
        sim.clearReceived();
    }
    void TearDown() override { host.link.Close(); }

    devtest::DeviceHost host;
    devtest::PumpingFakeClock clock{host};
    kvsim::Simulator sim;
};

} // namespace

TEST(IntervalText, MenuOffersAndTheShownValue)
{
    struct Case {
        const char* text;
        int index;
        bool offered;
    } cases[] = {
        {"  <N> 5 sec\r\n", 2, true},
        {"  N) 5 seconds\r\n", 2, true},
        {"  5 sec <N>\r\n", 2, true},
        {"  5 sec  ......<N>\r\n", 2, true},   // eight characters between
        {"  5 sec  .......<N>\r\n", 2, false}, // nine
        {"  5 sec\r\n<N>\r\n", 2, false},
        {"  <q> 1 min\r\n", 5, true},
        {"  <Q> 60 sec\r\n", 5, true},
        {"  <O> 10 min\r\n", 3, false},
        {"  AN: 5 sec\r\n", 2, false},  // the key must start a word
        {"  <W> 3 hours\r\n", 10, true},
        {"  <V> 1 hour  <W> 3 hours\r\n", 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A case's index selects the interval table entry whose key and label are looked for in
        // the text. Index 2 is the 5 second entry, 5 the one minute entry and 10 the three hour
        // entry.
        EXPECT_EQ(advertised(c.text, intervals[static_cast<std::size_t>(c.index)]), c.offered);
    }
    // `intervalValue` finds the label in any letter case, after a colon, an equals sign or a
    // space. It returns seconds, such as 10 min giving 600 and 3 hours giving 10800, and -1 when
    // the number is not written in digits.
    EXPECT_EQ(intervalValue("Measuring interval: 10 min\r\nchange: Y/N"), 600);
    EXPECT_EQ(intervalValue("MEASURING INTERVAL = 3 hours"), 10800);
    EXPECT_EQ(intervalValue("measuring interval 5 sec"), 5);
    EXPECT_EQ(intervalValue("Measuring interval: five sec"), -1);
}

TEST_F(ProbeInterval, FiveSecondsFromTheMainMenuByTheMenuKeysWithTheirPauses)
{
    // The simulated probe starts at 600 seconds, so reading back 5 proves the write.
    sim.set("interval", "600");
    devtest::TimedLink link;
    setInterval(link, 2, kMainMenu);
    EXPECT_EQ(sim.received(), "GIYN\rIG");
    EXPECT_EQ(link.keys, "GIYN\rIG");
    EXPECT_EQ(sim.get("interval"), "5");
    EXPECT_EQ(sim.state(), "menu");
    // The key letter goes at least 450 ms after the menu was asked for, the
    // carriage return 120 ms after it, the second I 350 ms after the menu came back.
    ASSERT_EQ(link.at.size(), 7u);
    EXPECT_GE(link.at[2] - link.at[1], 300);
    EXPECT_GE(link.at[3] - link.at[2], 450);
    EXPECT_GE(link.at[4] - link.at[3], 120);
    EXPECT_GE(link.at[5] - link.at[4], 350);
    EXPECT_GE(link.at[6] - link.at[5], 250);
}

TEST_F(ProbeInterval, EveryTableEntryIsSetAndReadBack)
{
    // The simulator keeps its state between entries, and each entry gets a fresh link. Every entry
    // must come back as its table seconds in decimal text.
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        SCOPED_TRACE(intervals[i].label);
        SettingsLink link;
        setInterval(link, static_cast<int32_t>(i), kMainMenu);
        EXPECT_EQ(sim.get("interval"), std::to_string(intervals[i].seconds));
    }
}

TEST(IntervalFailures, NothingIsChosenUnlessTheMenuOffersItAndTheReadBackMustAgree)
{
    devtest::ScriptedLink none([](char) { return std::string(); });
    // Indices outside the table are refused before any key is sent, as the empty `sent` shows.
    EXPECT_EQ(errorOf([&] { setInterval(none, -1, kMainMenu); }), "Invalid interval");
    EXPECT_EQ(errorOf([&] { setInterval(none, 11, kMainMenu); }), "Invalid interval");
    EXPECT_EQ(none.sent, "");

    const auto probe = [](const char* menu, const char* shownAfter) {
        auto asked = std::make_shared<int>(0);
        return [=](char c) -> std::string {
            switch (c) {
            case 'I':
                return std::string("Measuring interval: ") + (++*asked == 1 ? "5 sec" : shownAfter) + "\r\nchange: Y/N";
            case 'Y':
                return menu;
            default:
                return kMainMenu;
            }
        };
    };
    // This menu offers no key for entry 4, so the keys stop after Y and no interval is written.
    const char full[] = "Select measuring interval:\r\n <L> 1 sec <N> 5 sec <O> 10 sec <W> 3 hours\r\n";
    devtest::ScriptedLink missing(probe(full, "5 sec"));
    EXPECT_EQ(errorOf([&] { setInterval(missing, 4, kMainMenu); }),
              "The requested interval was not found in the instrument menu. No interval was written.");
    EXPECT_EQ(missing.sent, "GIY");

    // Entry 3 is offered as O, so the whole sequence runs. The readback then shows 10 min, which
    // does not agree with the requested value.
    devtest::ScriptedLink wrong(probe(full, "10 min"));
    EXPECT_EQ(errorOf([&] { setInterval(wrong, 3, kMainMenu); }),
              "KV500 interval readback does not match the requested value.");
    EXPECT_EQ(wrong.sent, "GIYO\rIG");

    // N is offered, yet this shortened selection is not taken as a complete answer. The wait after
    // Y times out, so no key is chosen.
    devtest::ScriptedLink cut(probe("Select measuring interval:\r\n <L> 1 sec <N> 5 sec\r\n", "5 sec"));
    EXPECT_NE(errorOf([&] { setInterval(cut, 2, kMainMenu); }).find("Timed out"), std::string::npos);
    EXPECT_EQ(cut.sent, "GIY");
}
