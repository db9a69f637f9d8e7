// The USB loggers' clocks with the simulated loggers (scripts/
// logger_settings.sim) over a pseudo-terminal: the time goes in one line, the
// zone question is answered, and the logger's fresh status reads it back;
// the device-settings window's TIME/DATE action for a surface logger.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "device_host.h"
#include "extension/device/clock_setting.h"
#include "extension/device/device_settings.h"
#include "platform/prompt.h"
#include "settings_fakes.h"
#include "support/error_of.h"

using namespace kvcomm;

using namespace vytsettings;
using kvtest::errorOf;

namespace {

class LoggerClock : public ::testing::Test {
protected:
    void start(Kind kind)
    {
        kvsim::Vars vars;
        if (kind == Kind::InstrumentLogger)
            vars = {{"model", "RTA370"}, {"banner", "RTA370 Instrument logger"},
                    {"runline", "Hold I to wake instrument"}};
        sim.start("logger_settings", {kvsim::Transport::Pty, {}, vars});
        sim.mapTo(6);
        ASSERT_TRUE(host.openPort(6));
        host.identify(kind, 6, (kind == Kind::InstrumentLogger ? "RTA370 Instrument logger" : "MEVO410 Surface logger") +
                                   std::string(" SN1234"));
        platform::setPrompt(&prompt);
        typed = devtest::standPcClock();
    }
    void TearDown() override
    {
        setPcClock(nullptr);
        platform::setPrompt(previousPrompt);
        host.link.Close();
    }

    kvsim::Simulator sim;
    devtest::DeviceHost host;
    devtest::PumpingClock clock{host, 10};
    platform::ScriptedPrompt prompt;
    platform::Prompt* previousPrompt = &platform::prompt();  // put back at the end
    std::string typed;
};

} // namespace

TEST_F(LoggerClock, TheInstrumentLoggerTakesTheTimeInOneLineAndReadsItBack)
{
    start(Kind::InstrumentLogger);
    SettingsLink link;
    loggerClock(link, Kind::InstrumentLogger, false);
    EXPECT_EQ(sim.received(), "X" + typed + "\rN");
    EXPECT_EQ(sim.get("typed"), typed);
    EXPECT_EQ(sim.get("zone"), "LT");
    // The surface logger's identity is not this one's.
    EXPECT_EQ(errorOf([&] { loggerClock(link, Kind::SurfaceLogger, false); }),
              "Logger identity changed during clock verification");
}

TEST_F(LoggerClock, TimeDateForASurfaceLoggerStopsItAndSetsOnlyTheLoggerClock)
{
    start(Kind::SurfaceLogger);
    prompt.push("ok");
    SettingsLink link;
    settingsSet(link, SettingsMode::TimeDate, -1, false, [](bool, const char*) {});
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Logger clock verified. PC time: LT.");
    EXPECT_EQ(prompt.messages[0].caption, "MEVO OV - TIME/DATE");
    EXPECT_EQ(sim.received(), "IX" + typed + "\rN");
    EXPECT_EQ(sim.get("runline"), "Surface-logger: stopped, type <I> for start");
}
