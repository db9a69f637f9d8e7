// The device link over the host's instrument link: instruments scripted on
// the in-memory line, the host's receive loop feeding event 32, all on a
// fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "device_host.h"
#include "extension/device/settings_link.h"
#include "support/error_of.h"
#include "support/time_zone.h"

using namespace kvcomm;

using namespace vytsettings;
using kvtest::errorOf;

namespace {

// The fixed text every Timeout::what() starts with; the tests compare it with kTimedOut followed
// directly by the partial text.
const char kTimedOut[] =
    "Timed out waiting for a complete device response. A setting may already have been written.\n";

// Members are built in declaration order, so host must stay above clock, which is built from it.
class DeviceLink : public ::testing::Test {
protected:
    // Closing the host link also makes the host forget the identified device, as
    // FreshStatusReopensTheLinkAndKeepsTheDevice shows, so the next test starts from Kind::None.
    void TearDown() override { host.link.Close(); }

    // An instrument of that script on COM7, open on the host link and
    // identified there.
    void start(const std::string& script, Kind kind = Kind::Probe, const std::string& banner = "")
    {
        sim.startText(script, {kvsim::Transport::Memory, {}, {}});
        connect(kind, banner);
    }
    void startLogger(const kvsim::Vars& vars, Kind kind, const std::string& banner)
    {
        sim.start("usb_logger", {kvsim::Transport::Memory, {}, vars});
        connect(kind, banner);
    }
    // The simulator is mapped to COM7 before the host opens that port. The device is then
    // identified there, and SettingsLink::send checks for that identification.
    void connect(Kind kind, const std::string& banner)
    {
        sim.mapTo(7);
        ASSERT_TRUE(host.openPort(7));
        host.identify(kind, 7, banner);
    }
    // A substring search in the text kept in device().settingsRx.
    bool contains(const std::string& needle) { return device().settingsRx.find(needle) != std::string::npos; }

    devtest::DeviceHost host;
    devtest::PumpingFakeClock clock{host};
    kvsim::Simulator sim;
    SettingsLink link;
};

// The rules must be indented lines of state s. More states can follow after a newline, as the
// chatty state does.
std::string script(const std::string& rules)
{
    return "instrument \"T\"\nserial 9600 8N1\nstart s\nstate s\n" + rules + "\n";
}

// The predicate for request(): the answer is complete once it contains "done" anywhere.
bool done(const std::string& t) { return t.find("done") != std::string::npos; }

} // namespace

TEST_F(DeviceLink, AnswerIsReturnedOnceTheLineHasBeenQuiet)
{
    start(script("  key \"A\" say \"first \" wait 200 say \"second done\" wait 100 say \" tail\""));
    const int64_t sent = clock.nowMs();
    const std::string answer = request(link, "A", done, 150, 5000);
    EXPECT_EQ(answer, "first second done tail");
    // "done" came 200 ms after the command, the tail 100 ms later; then 150 ms of quiet.
    EXPECT_GE(clock.nowMs() - sent, 450);
    // The lower bound is 200 + 100 + 150 = 450 ms; the upper bound leaves 30 ms of slack for the
    // fake clock's steps.
    EXPECT_LT(clock.nowMs() - sent, 480);
    // The returned answer is also stored as the device's settingsContext.
    EXPECT_EQ(device().settingsContext, answer);
    EXPECT_EQ(sim.received(), "A");
    EXPECT_EQ(host.terminal, answer);  // no firmware update runs: the terminal shows it too
}

TEST_F(DeviceLink, TimeOutsCarryWhatHadArrived)
{
    // A device that never stops talking never gets quiet.
    start(script("  key \"A\" goto chatty\nstate chatty\n  every 100 say \"x\""));
    const int64_t sent = clock.nowMs();
    try {
        // Quiet time 300 ms, total 2000 ms: an 'x' every 100 ms keeps the line from ever staying
        // quiet for 300 ms.
        request(link, "A", done, 300, 2000);
        FAIL() << "no time-out";
    } catch (const Timeout& t) {
        EXPECT_GE(clock.nowMs() - sent, 2000);
        // About 20 'x' can arrive in 2000 ms; 15 leaves room for timing.
        EXPECT_GE(t.partial.size(), 15u);
        EXPECT_EQ(t.partial.find_first_not_of('x'), std::string::npos);
        EXPECT_EQ(std::string(t.what()), kTimedOut + t.partial);
    }
    // A predicate that holds at once still waits for the quiet time: longer
    // than the total, it always ends in a time-out.
    try {
        link.send("Z");
        link.wait([](const std::string&) { return true; }, 500, 60);
        FAIL() << "no time-out";
    } catch (const Timeout& t) {
        // With a total of 60 ms, no 'x' from the chatty state (every 100 ms) is expected, so the
        // message is the bare prefix.
        EXPECT_TRUE(t.partial.empty());
        EXPECT_EQ(std::string(t.what()), kTimedOut);
    }
}

TEST_F(DeviceLink, DeviceErrorsEndTheWaitAheadOfTheAnswer)
{
    // "ERROR" at the start of the second line, after spaces, makes the whole received text the
    // error message, although "done" also arrived.
    start(script("  key \"A\" say \"OK\\r\\n  ERROR: busy\\r\\ndone\""));
    EXPECT_EQ(errorOf([&] { request(link, "A", done, 100, 5000); }),
              "Device rejected the operation:\nOK\r\n  ERROR: busy\r\ndone");

    // Per the cases, ERROR, ERR, FAIL, FAILED and FAILURE count in any letter case, only as whole
    // words at a line start after spaces or tabs, with lines split at \r or \n. "ABORTED" and the
    // stop-logging phrase count anywhere.
    struct Case {
        const char* text;
        bool error;
    } cases[] = {
        {"ERROR 5", true},
        {"ok\r\n\t error", true},
        {"ok\nerr: disk", true},
        {"ERR 7", true},
        {"Failed", true},
        {"x\rFAILURE", true},
        {"fail", true},
        {"apply ABORTED at 3", true},
        {"please stop logging before update", true},
        {"ERRORS: none", false},        // a word that starts with ERROR
        {"ERRX", false},
        {"FAILS", false},
        {"no ERROR here", false},       // not at a line start
        {"NOERR: x", false},
        {"Update folder ok", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceError(c.text), c.error) << c.text;
}

TEST_F(DeviceLink, SendNeedsTheIdentifiedDeviceOnTheOpenLink)
{
    start(script("  key any say \"?\""));
    // A device identified on port 8 does not match the open port 7.
    device().settingsPort = 8;  // identified on another port
    EXPECT_EQ(errorOf([&] { link.send("A"); }), "Connection lost. Run Detect again.");
    device().settingsPort = 7;
    host.link.Close();
    EXPECT_EQ(errorOf([&] { link.send("A"); }), "Connection lost. Run Detect again.");
    // Neither refused send reached the instrument.
    EXPECT_EQ(sim.received(), "");
}

TEST_F(DeviceLink, FreshStatusReopensTheLinkAndKeepsTheDevice)
{
    startLogger({}, Kind::InstrumentLogger, "RTA370 Instrument logger SN1234 ver-2.0.0");
    EXPECT_EQ(sim.host().opens, 1);
    // freshStatus closes and reopens the port without sending anything. It returns the banner the
    // instrument prints on opening, and it keeps the identified kind.
    const std::string status = link.freshStatus();
    EXPECT_NE(status.find("RTA370 Instrument logger SN1234 ver-2.0.0\r\nHold I to wake instrument"), std::string::npos);
    EXPECT_EQ(sim.host().opens, 2);
    EXPECT_EQ(sim.received(), "");  // nothing is sent
    EXPECT_EQ(device().settingsKind, Kind::InstrumentLogger);  // its own close did not forget it
    EXPECT_FALSE(device().settingsReopen);
    EXPECT_TRUE(settingsConnected());
    // The host's own close does.
    host.link.Close();
    EXPECT_EQ(device().settingsKind, Kind::None);
}

TEST_F(DeviceLink, FreshStatusRefusesAnotherLoggerOrMode)
{
    // An empty serial from the device against a recorded 1234 counts as changed; with no recorded
    // serial, none is checked. A different kind counts as a changed mode.
    struct Case {
        kvsim::Vars vars;
        Kind kind;
        const char* banner;
        const char* error;
    } cases[] = {
        {{{"sn", "999"}}, Kind::InstrumentLogger, "RTA370 Instrument logger SN1234", "Logger serial number changed. Run Detect again."},
        {{{"sn", ""}}, Kind::InstrumentLogger, "RTA370 Instrument logger SN1234", "Logger serial number changed. Run Detect again."},
        {{{"sn", ""}}, Kind::InstrumentLogger, "RTA370 Instrument logger", ""},  // no serial recorded, none checked
        {{}, Kind::SurfaceLogger, "MEVO410 Surface logger SN1234", "Detected logger mode changed. Run Detect again."},
        {{{"banner", "MEVO410 Surface logger"}, {"hint", "Surface-logger: stopped, type <I> to start"}},
         Kind::Probe, "SN1234", "Detected logger mode changed. Run Detect again."},
        {{{"banner", "MEVO410 Surface logger"}, {"hint", "Surface-logger: stopped, type <I> to start"}},
         Kind::SurfaceLogger, "MEVO410 Surface logger SN1234", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        // A new simulator for each case; its port is closed on the host before it goes out of
        // scope.
        kvsim::Simulator logger;
        logger.start("usb_logger", {kvsim::Transport::Memory, {}, c.vars});
        logger.mapTo(7);
        ASSERT_TRUE(host.openPort(7));
        host.identify(c.kind, 7, c.banner);
        EXPECT_EQ(errorOf([&] { link.freshStatus(); }), c.error);
        EXPECT_FALSE(device().settingsReopen);
        host.link.Close();
    }
}

// menu is two-digit year, month, day, hour, minute and second joined by '-'. The second argument
// of now() is an offset in seconds, added before the fields are formed.
TEST(DeviceClock, ReadsThePcClockWithExactCarries)
{
    // 2024-12-31 23:59:58 UTC.
    const auto at = [](std::time_t t) { return [t] { return std::chrono::system_clock::from_time_t(t); }; };
    setPcClock(at(1735689598));
    SettingsLink link;
    const Clock now = link.now(true, 0);
    EXPECT_EQ(now.menu, "24-12-31-23-59-58");
    EXPECT_EQ(now.date, "2024-12-31");
    EXPECT_EQ(now.time, "23:59:58");
    // 58 + 3 seconds carries through minute, hour, day, month and year at once.
    const Clock ahead = link.now(true, 3);
    EXPECT_EQ(ahead.menu, "25-01-01-00-00-01");
    EXPECT_EQ(ahead.date, "2025-01-01");
    EXPECT_EQ(ahead.time, "00:00:01");
    EXPECT_NE(ahead.menu.substr(0, 12), now.menu.substr(0, 12));
    EXPECT_EQ(ahead.seconds - now.seconds, 3);
    // Seconds since 1900-01-01: 2024-12-31 is 45655 days after it.
    EXPECT_EQ(now.seconds, 45655.0 * 86400 + 23 * 3600 + 59 * 60 + 58);

    {
        // Local time: two hours east of UTC.
        const kvtest::TimeZoneFor zone("XST-2");
        // false reads local time. The POSIX zone XST-2 is two hours east, so 23:59:58 UTC reads as
        // 01:59:58 on the next day.
        EXPECT_EQ(link.now(false, 0).menu, "25-01-01-01-59-58");
        // An offset of -7200 cancels the zone's two hours.
        EXPECT_EQ(link.now(false, -7200).menu, "24-12-31-23-59-58");
    }

    // Only years 2000 to 2099.
    setPcClock(at(4102444800));  // 2100-01-01 00:00:00 UTC
    EXPECT_EQ(errorOf([&] { link.now(true, 0); }), "Logger clocks require a PC year from 2000 through 2099");
    // The check applies to the year after the offset, so one second back makes the time valid
    // again.
    EXPECT_EQ(link.now(true, -1).date, "2099-12-31");
    setPcClock(at(946684799));  // 1999-12-31 23:59:59 UTC
    EXPECT_EQ(errorOf([&] { link.now(true, 0); }), "Logger clocks require a PC year from 2000 through 2099");
    // An empty function gives the real PC clock back to the tests that follow.
    setPcClock({});
}

TEST(DeviceTexts, MatchWithoutRegardToLetterCase)
{
    // Only ASCII letters are folded; every other byte must match exactly.
    EXPECT_TRUE(has("RTA370 INSTRUMENT LOGGER", "rta370 instrument logger"));
    EXPECT_TRUE(has("x <I> y", "<i>"));
    EXPECT_FALSE(has("rta37", "rta370"));
    EXPECT_TRUE(has("\xC4pfel", "\xC4pfel"));   // other bytes as they are
    EXPECT_FALSE(has("\xE4pfel", "\xC4pfel"));

    // The serial is the digit run after the first "SN" (any case) that a digit follows directly.
    // Leading zeros are kept, and it stops at the first non-digit.
    struct Case {
        const char* text;
        const char* serial;
    } cases[] = {
        {"RTA370 Instrument logger SN1234 ver-2.0.0", "1234"},
        {"sn0042,", "0042"},
        {"SN: 1234, then SN77", "77"},  // the first SN directly followed by a digit
        {"SN 1234", ""},
        {"no number", ""},
        {"SN", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsSerialFrom(c.text), c.serial) << c.text;
}
