// Bringing the KV500 probe to its main menu: the simulated probe (scripts/
// kv500_menu.sim) on the in-memory line on a fake clock, and a scripted link
// for the answers a probe should never give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_host.h"
#include "settings_fakes.h"
#include "extension/device/probe_menu.h"
#include "support/error_of.h"

using namespace kvcomm;

using namespace vytsettings;
using kvtest::errorOf;

namespace {

const char kMainMenu[] = "\r\nKV500 CTD probe  SN1234  Main Menu\r\n  <S> Date and time\r\n  <I> Measuring interval\r\n"
                         "  <K> Start via key-board\r\n  <E> Exit (passive)\r\n  <G> This menu\r\n";


// A link whose device answers each command from a function (throwing stands
// for a time-out).
class ScriptedLink : public Link {
public:
    explicit ScriptedLink(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer)) {}
    void send(const std::string& command) override { sent += command; }
    std::string wait(const Predicate& done, unsigned, unsigned) override
    {
        const std::string a = answer_(sent.substr(sent.size() - 1));
        if (!done(a))
            throw Timeout("Timed out waiting for a complete device response. A setting may already have been "
                          "written.\n" + a,
                          a);
        return a;
    }
    void pause(unsigned) override {}
    std::string freshStatus() override { return {}; }
    Clock now(bool, int32_t) override { return {}; }
    double timestamp(const std::string&, const std::string&) override { return 0; }
    std::string sent;

private:
    std::function<std::string(const std::string&)> answer_;
};

class ProbeMenu : public ::testing::Test {
protected:
    void TearDown() override { host.link.Close(); }
    void start(const kvsim::Vars& vars = {})
    {
        sim.start("kv500_menu", {kvsim::Transport::Memory, {}, vars});
        sim.mapTo(5);
        ASSERT_TRUE(host.openPort(5));
        host.identify(Kind::Probe, 5, "");
    }

    devtest::DeviceHost host;
    devtest::PumpingFakeClock clock{host};
    kvsim::Simulator sim;
};

} // namespace

TEST_F(ProbeMenu, EachLastTextLeadsToTheMainMenuByItsKeys)
{
    struct Case {
        const char* what;
        const char* state;  // where the probe is; passive at the start
        std::string context;
        const char* keys;   // what the probe receives
    } cases[] = {
        {"main menu shown and on screen", "menu", kMainMenu, "G"},
        {"main menu shown, probe asleep since", nullptr, kMainMenu, "GIIIIM"},
        {"passive", nullptr, "\r\n- passive -\r\n", "IIIIM"},
        {"asleep, asking to be held awake", nullptr, "Hold <I> to activate", "IIIIM"},
        {"menu offer", "offer", "Press <M> for menu or wait 10sec", "M"},
        {"start countdown", "countdown", "\r\nStatus/Start/Menu\r\nMeasurement will start in 10 sec.\r\n", "SG"},
        {"going passive", "countdown", "Instrument will go passive in 10 sec.", "SG"},
        {"set-up question", "setup", "Current set up:\r\n Measuring interval: 5 sec\r\nChange set up Y/N", "G"},
        {"change question", "clock", "Date: 24-03-05  Time: 12:00:00 LT\r\nchange: Y/N  <G> Menu", "N"},
        {"change without a question", "clock", "change: <G> Menu", "G"},
        {"anything else", "menu", "#$%&", "G"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        if (c.state) {
            sim.goTo(c.state);
            clock.sleepMs(50);  // what the probe says on the way has arrived
        }
        sim.clearReceived();
        SettingsLink link;
        normalize(link, c.context);
        EXPECT_EQ(sim.received(), c.keys);
        EXPECT_EQ(sim.state(), "menu");
        EXPECT_TRUE(mainMenu(device().settingsContext));
        host.link.Close();
    }
}

TEST_F(ProbeMenu, ASilentProbeGetsAHundredWakeKeysAbout60msApart)
{
    start({{"deep", "1"}});
    devtest::TimedLink link;
    EXPECT_EQ(errorOf([&] { normalize(link, "- passive -"); }),
              "KV500 did not answer the bounded wake sequence. No setting was written.");
    EXPECT_EQ(sim.received(), std::string(100, 'I'));
    ASSERT_EQ(link.at.size(), 100u);
    for (std::size_t i = 1; i < link.at.size(); ++i) {
        EXPECT_GE(link.at[i] - link.at[i - 1], 60);
        EXPECT_LE(link.at[i] - link.at[i - 1], 70);
    }
}

TEST(ProbeMenuFailures, AreBoundedAndKeepTheProbesWords)
{
    // A probe that never shows its main menu gets exactly twelve steps.
    ScriptedLink wandering([](const std::string& key) {
        return std::string(key == "G" ? "Status/Start/Menu" : "Current set up:\r\nChange set up Y/N");
    });
    EXPECT_EQ(errorOf([&] { normalize(wandering, "#"); }),
              "Could not confirm the KV500 main menu. Use Detect and try again.");
    EXPECT_EQ(wandering.sent, "GSGSGSGSGSGS");

    // A stale main menu answered with half a text fails with that time-out.
    ScriptedLink half([](const std::string&) { return std::string("KV500 CT"); });
    EXPECT_EQ(errorOf([&] { normalize(half, kMainMenu); }),
              "Timed out waiting for a complete device response. A setting may already have been written.\nKV500 CT");

    // A probe that starts to wake and then stops: the second wait's time-out.
    ScriptedLink stalling([](const std::string& key) { return std::string(key == "I" ? "Press <" : ""); });
    EXPECT_EQ(errorOf([&] { normalize(stalling, "- passive -"); }),
              "Timed out waiting for a complete device response. A setting may already have been written.\nPress <");
    EXPECT_EQ(stalling.sent, "I");
}
