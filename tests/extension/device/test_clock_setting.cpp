// Setting the device clocks: the LT/GMT question, the read-back check, the
// probe's typed entry with its lead (scripted answers with a PC clock the test
// moves), and the simulated probe (scripts/kv500_menu.sim) on the in-memory
// line on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "device_host.h"
#include "extension/device/clock_setting.h"
#include "extension/device/probe_menu.h"
#include "settings_fakes.h"
#include "support/error_of.h"
#include "support/numeric_locale.h"

using namespace kvcomm;

using namespace vytsettings;
using kvtest::errorOf;

namespace {

const double kNoon = 3981700800;  // 2026-03-05 12:00:00
// The probe answers 'G' and 'N' with this menu, and 'Y' too once the clock has been shown more
// than once.
const char kMainMenu[] = "\r\nKV500 CTD probe  SN1234  Main Menu\r\n  <S> Date and time\r\n"
                         "  <K> Start via key-board\r\n  <E> Exit (passive)\r\n";

// A probe that echoes what is typed and shows `readBack` for its clock.
std::function<std::string(char)> probe(const std::string& readBack, const std::string& zone = "GMT")
{
    // The counter is shared by every copy of the lambda. The first 'S' shows the probe's current
    // clock at 11:00:00 in `zone`, and each later 'S' shows readBack.
    auto shown = std::make_shared<int>(0);
    return [=](char c) -> std::string {
        // Each answer depends only on the last byte sent. Digits and dashes are echoed one by one,
        // as a typing terminal would echo them.
        switch (c) {
        case 'G':
        case 'N':
            return kMainMenu;
        case 'S':
            return ++*shown == 1 ? "Date: 26-03-05  Time: 11:00:00 " + zone + "\r\nchange: Y/N"
                                 : readBack + "\r\nchange: Y/N";
        case 'Y':
            return *shown == 1 ? "New time, format: yy-mm-dd-hh-mm-ss" : kMainMenu;
        // The Return after the typed time brings up the zone question.
        case '\r':
            return "Time zone is " + zone + ". Change to other zone: Y/N";
        default:
            return std::string(1, c);
        }
    };
}

} // namespace

TEST(ClockZone, TheAnswerFollowsTheDevicesCurrentZone)
{
    struct Case {
        const char* text;
        bool gmt;
        const char* answer;
    } cases[] = {
        {"Current timezone is (GMT). Change? y/n", false, "Y"},
        {"Current timezone is LT. Change? y/n", false, "N"},
        {"current timezone is lt, change y/n", true, "Y"},
        {"Time 12:00:00 GMT\r\nchange zone y/n", true, "N"},
        {"LT active, change it? (y/n)", true, "Y"},
        {"Press Y to change to GMT (y/n)", false, "N"},  // offered GMT: it runs LT
        {"Press Y to change to LT (y/n)", false, "Y"},
    };
    // The answer is Y exactly when the zone the text names as current differs from the wanted one.
    // A zone offered as the target of a change counts as the other zone running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zoneAnswer(c.text, c.gmt), c.answer);
    }
    // A question naming no zone raises one error, and text without a y/n prompt raises another.
    EXPECT_EQ(errorOf([] { zoneAnswer("Change zone? y/n", false); }),
              "Unrecognized LT/GMT question; clock may already have been written.");
    EXPECT_EQ(errorOf([] { zoneAnswer("Current timezone is LT.", false); }), "Incomplete timezone question");
}

TEST(ClockVerify, FiveSecondsPassAndTheZoneIsJudgedFirst)
{
    devtest::ScriptedLink link([](char) { return std::string(); });
    const std::string logger = "MEVO410 Surface logger SN1234\r\nDate/time: 2026-03-05 12:00:00 LT\r\n";
    double diff = 0;
    link.clock = {kNoon + 5};
    // diff is the PC time minus the device time: the PC at noon + 5 against a device at noon gives
    // 5. The tolerance includes 5 and fails at 5.000001.
    verifyClock(link, logger, false, true, &diff);
    EXPECT_EQ(diff, 5);
    link.clock = {kNoon - 5};
    verifyClock(link, "Date: 26-03-05  Time: 12:00:00 LT", false, false, &diff);
    EXPECT_EQ(diff, -5);

    link.clock = {kNoon + 5.000001};
    EXPECT_EQ(errorOf([&] { verifyClock(link, logger, false, true); }),
              "Clock readback differs from PC time (tolerance 5 seconds). Device: 2026-03-05 12:00:00 LT; PC: "
              "2026-03-05 12:00:05; difference: 5.000001 seconds.");
    {
        // A user whose locale writes a decimal comma reads the same text.
        kvtest::NumericLocale comma("de_DE.UTF-8");
        ASSERT_TRUE(comma.ok());
        link.clock = {kNoon - 12.25};
        EXPECT_EQ(errorOf([&] { verifyClock(link, logger, false, true); }),
                  "Clock readback differs from PC time (tolerance 5 seconds). Device: 2026-03-05 12:00:00 LT; PC: "
                  "2026-03-05 11:59:47; difference: -12.250000 seconds.");
    }
    link.clock = {kNoon};
    // With the PC exactly at the device time, the wrong zone alone fails, so the zone is checked
    // apart from the difference.
    EXPECT_EQ(errorOf([&] { verifyClock(link, "Date/time: 2026-03-05 12:00:00 GMT", false, true); }),
              "Clock timezone readback does not match the selected LT/GMT.");
    EXPECT_EQ(errorOf([&] { verifyClock(link, "Date/time: 2026-03-05 12:00:00", false, true); }),
              "Fresh logger status did not contain date, time and LT/GMT.");
    EXPECT_EQ(errorOf([&] { verifyClock(link, "Time: 12:00:00 LT", false, false); }), "KV500 date readback missing");
    EXPECT_EQ(errorOf([&] { verifyClock(link, "Date: 26-03-05 Time: 12:00:00", false, false); }),
              "KV500 time/zone readback missing");
}

TEST(ProbeClock, TheLastFiveCharactersGoAheadByTheObservedTypingRate)
{
    // Twelve characters took 3 s: the last five take 1.25 s, sent 2 s ahead.
    devtest::ScriptedLink link(probe("Date: 26-03-05  Time: 12:00:05 GMT"));
    link.clock = {kNoon, kNoon + 3};
    sdClock(link, true, kMainMenu);
    // G and S reach the date menu and Y accepts a change. The time and Return follow, N keeps the
    // zone, S reads the clock back, and N leaves the probe at its main menu.
    EXPECT_EQ(link.sent, "GSY26-03-05-12-00-05\rNSN");
}

TEST(ProbeClock, NothingIsCommittedWhenTheTimeAheadIsInAnotherHourOrTheYearIsTooLate)
{
    // 12:59:51, then 12:59:58: seven seconds make a lead of three, into 13:00:01.
    devtest::ScriptedLink late(probe(""));
    late.clock = {kNoon + 3591, kNoon + 3598};
    EXPECT_EQ(errorOf([&] { sdClock(late, true, kMainMenu); }),
              "The hour changed during clock entry. Time has not been committed. Run Detect and try again.");
    // Typing stops after the hour field, so the minutes and seconds are never sent.
    EXPECT_EQ(late.sent, "GSY26-03-05-12-");

    devtest::ScriptedLink slow(probe(""));
    // A 31 s gap between the two PC readings fails as too slow before anything is committed.
    slow.clock = {kNoon, kNoon + 31};
    EXPECT_EQ(errorOf([&] { sdClock(slow, true, kMainMenu); }),
              "PC clock changed or clock transfer was too slow. Time has not been committed. Run Detect before "
              "trying again.");

    devtest::ScriptedLink future(probe(""));
    future.clock = {5680281600};  // 2080-01-01
    EXPECT_EQ(errorOf([&] { sdClock(future, true, kMainMenu); }), "KV500 requires a year through 2079");
    // The late year is rejected before any digit is typed.
    EXPECT_EQ(future.sent, "GSY");
}

TEST(ProbeClock, AFailedReadBackStillLeavesTheProbeAtItsMainMenu)
{
    devtest::ScriptedLink link(probe("Date: 26-03-05  Time: 12:00:09 GMT"));
    link.clock = {kNoon};
    EXPECT_EQ(errorOf([&] { sdClock(link, true, kMainMenu); }),
              "Clock readback differs from PC time (tolerance 5 seconds). Device: 2026-03-05 12:00:09 GMT; PC: "
              "2026-03-05 12:00:00; difference: -9.000000 seconds.");
    // Even after the failed read-back, the keys end with NSN, the same way back to the main menu
    // as a successful run.
    EXPECT_EQ(link.sent, "GSY26-03-05-12-00-00\rNSN");
}

TEST(ProbeClock, TheSimulatedProbeTakesTheTypedTimeAndReadsItBack)
{
    devtest::DeviceHost host;
    // Every sleep of this clock runs the host's receive loop, which carries the simulator's output
    // to the library.
    devtest::PumpingFakeClock clock{host};
    kvsim::Simulator sim;
    sim.start("kv500_menu", {kvsim::Transport::Memory, {}, {}});
    sim.mapTo(5);
    ASSERT_TRUE(host.openPort(5));
    host.identify(Kind::Probe, 5, "");
    // The PC clock is frozen, so the time sdClock types equals this returned text.
    const std::string typed = devtest::standPcClock();
    sim.goTo("menu");
    // The sleep lets the receive loop take in the menu output before the received record is
    // cleared.
    clock.sleepMs(50);
    sim.clearReceived();
    SettingsLink link;
    sdClock(link, false, kMainMenu);
    // This undoes the frozen PC clock before the checks, so later tests see the real clock.
    setPcClock(nullptr);
    EXPECT_EQ(sim.received(), std::string("GSY") + typed + "\rNSN");
    EXPECT_EQ(sim.get("typed"), typed);
    EXPECT_EQ(sim.get("zone"), "LT");
    EXPECT_EQ(sim.state(), "menu");
    host.link.Close();
}
