#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/serial.h"
#include "platform/trace.h"
#include "sim/simulator.h"
#include "support/fifo.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/comm/ser_probe.h"

using namespace kvcomm;

TEST(ProbeBanner, EveryRuleInItsOrder)
{
    struct Case {
        const char* text;
        TProbeBannerKind kind;
    };
    const Case cases[] = {
        {"\r\nRTA370 Instrument logger  SN 1\r\n", pbInstrumentLogger},
        {"MEVO410 Surface Logger", pbSurfaceLogger},
        {"rta370 instrument logger and mevo410 surface logger", pbInstrumentLogger},  // instrument logger first
        {"<S> Start via key-board\r\n<G> Exit (passive)\r\n<H> Help", pbPassiveExitMenu},
        {"<S> Start via key-board\r\n<G> Exit (passive)", pbUnknown},  // started, not complete: no later rule
        {"Status/Start/Menu\r\nMeasurement will start in 10 sec.", pbStartCountdown},
        {"STATUS/START/MENU  Instrument will go passive in 10 sec.", pbStartCountdown},
        {"Status/Start/Menu <M> <I> start", pbUnknown},
        {"Measuring interval 10 s  Current set up: x  Change: Y/N Menu: <G>", pbSetupMenu},
        {"Measuring interval 10 s  Current set up: x", pbUnknown},
        {"Set coefficients <M> <I> start", pbUnknown},
        {"Press <M> for Menu, <I> to Start", pbMenuWithStart},
        {"- passive -", pbPassive},
        {"Hold <I> to activate", pbPassive},
        {"N0012 T 15.001 P 10.25", pbLiveLine},
        {"n1-t p", pbUnknown},  // " t" needs its blank before it
        {"x T 1 P 2 N", pbUnknown},  // no n followed by a digit
        {"", pbUnknown},
        {"hello", pbUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyBanner(c.text), c.kind) << c.text;
    EXPECT_EQ(LoggerModelOf("..RTA370 INSTRUMENT LOGGER.."), 1);
    EXPECT_EQ(LoggerModelOf("MEVO410 Surface logger"), 2);
    EXPECT_EQ(LoggerModelOf("- passive -"), 0);
}

namespace {

// A probe against a simulated instrument. In memory the instrument runs in
// step with the probe on a fake clock, so the probe's seconds pass at once;
// over a pseudo-terminal both run in real time (the probe's waits ten times
// faster).
struct ProbeRun {
    explicit ProbeRun(kvsim::Transport t = kvsim::Transport::Memory) : transport(t)
    {
        if (t == kvsim::Transport::Memory)
            platform::setWaiter(&fake);
        else  // a real line: slow enough that a loaded machine keeps up with it
            fast = std::make_unique<kvsim::FastClockScope>(2);
    }
    ~ProbeRun()
    {
        probe.reset();  // the thread has ended before the clock goes
        sim.stop();
        platform::setWaiter(nullptr);
    }

    void start(int com, const std::string& script, const std::string& line, std::vector<uint32_t> bauds,
               const char* state = nullptr, kvsim::Vars vars = {})
    {
        kvsim::Setup setup;
        setup.transport = transport;
        setup.serial = line;
        setup.vars = std::move(vars);
        sim.start(script, setup);
        if (state)
            sim.goTo(state);
        begin(com, std::move(bauds));
    }
    void begin(int com, std::vector<uint32_t> bauds)
    {
        sim.mapTo(com);
        probe = std::make_unique<TthreadSerProbe>(static_cast<uint8_t>(com), 3, 0, std::move(bauds));
        probe->Resume();
    }
    bool finish() { return probe->WaitFor(60000); }

    kvsim::Transport transport;
    platform::FakeWaiter fake;
    std::unique_ptr<kvsim::FastClockScope> fast;
    kvsim::Simulator sim;
    std::unique_ptr<TthreadSerProbe> probe;
};

// Keys as the instrument got them, each run of repeats as one key.
std::string keyRuns(const std::string& received)
{
    std::string out;
    for (char c : received)
        if (out.empty() || out.back() != c)
            out += c;
    return out;
}

struct FindCase {
    const char* script;
    const char* line;
    std::vector<uint32_t> bauds;
    uint32_t baud;
    char parity;
    const char* keys;  // runs of keys the instrument received
    int opens;         // the port opened once per try
    const char* result;
    const char* state = nullptr;  // where the instrument is when the search starts
    kvsim::Vars vars = {};
};

void expectFound(ProbeRun& run, const FindCase& c)
{
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(run.probe->FWorking);
    EXPECT_TRUE(run.probe->FFound);
    EXPECT_EQ(run.probe->FResult, spInstrument);
    EXPECT_EQ(run.probe->FFoundBaud, c.baud);
    EXPECT_EQ(run.probe->FFoundParity, c.parity);
    EXPECT_EQ(run.probe->ResultText(), c.result);
    EXPECT_TRUE(run.probe->FLink->FIsOpen());  // the link stays open on the instrument
    // At the other speed the instrument hears only noise; count what it understood.
    EXPECT_EQ(keyRuns(run.sim.received()), c.keys);
    EXPECT_EQ(run.sim.host().opens, c.opens);
    const auto kind = ClassifyBanner(run.probe->FBanner);
    EXPECT_TRUE(kind == pbPassiveExitMenu || kind == pbInstrumentLogger || kind == pbSurfaceLogger)
        << run.probe->FBanner;
}

} // namespace

TEST(SerialProbe, FindsInstrumentsAndTheirSettings)
{
    const FindCase cases[] = {
        // Asleep: "G" and then "I" wake it; its prompt is answered "M", the menu ends the search.
        {"kv500", "9600 8N1", {9600, 4800}, 9600, 'n', "GIM", 1, "KV500"},
        // Awake at its menu: "G" sends it to sleep ("- passive -"), which is answered "I".
        {"kv500", "9600 8N1", {9600}, 9600, 'n', "GIM", 1, "KV500", "menu"},
        // A logger's banner on opening is found at once, without a key.
        {"rta370", "9600 8N1", {9600}, 9600, 'n', "", 1, "RTA370"},
        {"mevo410", "9600 8N1", {9600}, 9600, 'n', "", 1, "MEVO410"},
        // Bytes with the high bit at 8N1: the same try goes on at 7E1, without reopening.
        {"kv500", "9600 7E1", {9600}, 9600, 'e', "GIM", 1, "KV500"},
        // Nobody at 9600: both framings fail, the next speed finds it.
        {"kv500", "4800 8N1", {9600, 4800}, 4800, 'n', "GIM", 3, "KV500"},
        // The wake-up answer comes in two parts and the port goes over to 7E1
        // between them: the rest of the prompt ("ing, <I> to repeat this")
        // is no text the rules know. It is dropped once the line is quiet, and
        // the next "I" brings the whole prompt; the same try finds the probe.
        {"kv500", "9600 7E1", {9600, 4800}, 9600, 'e', "GIM", 1, "KV500", nullptr, {{"gap", "1"}}},
        // The same answer at 8N1 has no switch to cut it.
        {"kv500", "4800 8N1", {9600, 4800}, 4800, 'n', "GIM", 3, "KV500", nullptr, {{"gap", "1"}}},
    };
    int com = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.line + (c.vars.empty() ? "" : " " + c.vars[0].first));
        ProbeRun run;
        run.start(com++, c.script, c.line, c.bauds, c.state, c.vars);
        expectFound(run, c);
    }
}

TEST(SerialProbe, FindsAnInstrumentOverAPseudoTerminal)
{
    // End to end over a real line: the instrument's parity shows at 8N1 and the
    // port is switched to 7E1 in place, also when the wake-up answer comes in
    // two parts (whether the switch falls between them depends on the
    // machine's load; either way the probe is found).
    const FindCase cases[] = {
        {"kv500", "9600 7E1", {9600}, 9600, 'e', "GIM", 1, "KV500"},
        {"kv500", "9600 7E1", {9600}, 9600, 'e', "GIM", 1, "KV500", nullptr, {{"gap", "1"}}},
    };
    int com = 28;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vars.empty() ? "whole answer" : "answer in two parts");
        ProbeRun run(kvsim::Transport::Pty);
        run.start(com++, c.script, c.line, c.bauds, c.state, c.vars);
        expectFound(run, c);
    }
}

TEST(SerialProbe, NothingAnsweringEndsBusyAfterEverySetting)
{
    ProbeRun run;
    // An instrument that never wakes.
    run.sim.startText("serial 9600 8N1\nstate asleep\n  key any\n", kvsim::Setup{kvsim::Transport::Memory, {}, {}});
    run.begin(30, {9600});
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(run.probe->FFound);
    EXPECT_EQ(run.probe->FResult, spBusy);
    EXPECT_EQ(run.probe->ResultText(), "Busy");
    EXPECT_EQ(run.sim.host().opens, 2);  // 8N1 and 7E1
    // Each try woke it with G 1.1 s after the open, I 1.1 s later, then I
    // every 50 ms (polled every 5 ms) until 10 s: 140 to 160 keys a try.
    const std::string keys = run.sim.received();
    EXPECT_EQ(keys.substr(0, 2), "GI");
    EXPECT_GE(keys.size(), 2u * 140u);
    EXPECT_LE(keys.size(), 2u * 160u);
    EXPECT_FALSE(run.probe->FLink->FIsOpen());
}

TEST(SerialProbe, PortThatCannotBeOpenedIsBusyAtOnce)
{
    kvsim::FastClockScope clock(10);
    kvsim::Simulator sim;
    sim.start("kv500");
    sim.mapTo(31);
    platform::SerialPort holder;  // another program has the port
    ASSERT_TRUE(holder.open(sim.device()));
    platform::mapSerialPort(32, "/nonexistent/ttyNONE");
    for (uint8_t com : {31, 32}) {
        TthreadSerProbe probe(com, 3, 2, {9600, 4800});
        probe.Resume();
        ASSERT_TRUE(probe.WaitFor(10000));
        EXPECT_FALSE(probe.FFound);
        EXPECT_EQ(probe.FResult, spBusy);
        EXPECT_EQ(probe.FBaudIndex, 0);  // ended at the first open
        EXPECT_EQ(probe.FParityIndex, 0);
    }
    EXPECT_EQ(sim.host().opens, 1);  // the holder's open only
}

TEST(SerialProbe, AbortReleasesAProbeBlockedInOpen)
{
    kvsim::FastClockScope clock(10);
    kvtest::TempDir dir("kv-fifo");
    const std::string fifo = (dir / "port").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::mapSerialPort(33, fifo);
    std::vector<std::string> trace;
    std::mutex m;
    const int sink = platform::addTraceSink([&](const std::string& l) {
        std::lock_guard<std::mutex> lock(m);
        trace.push_back(l);
    });
    auto probe = std::make_unique<TthreadSerProbe>(33, 3, 0, std::vector<uint32_t>{9600});
    probe->Resume();
    // Wait until the probe is inside the device open (a pipe nobody writes to).
    auto inOpen = [&] {
        std::lock_guard<std::mutex> lock(m);
        for (const auto& l : trace)
            if (l.find("Try start - createfile: COM33") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(kvtest::waitUntil(inOpen));
    EXPECT_FALSE(probe->WaitFor(100));  // still blocked
    probe->Abort();
    ASSERT_TRUE(probe->WaitFor(kvtest::kPatienceMs));
    EXPECT_FALSE(probe->FWorking);
    EXPECT_FALSE(probe->FFound);
    EXPECT_EQ(probe->FResult, spBusy);
    probe.reset();
    platform::removeTraceSink(sink);
    EXPECT_TRUE(kvtest::pipeHasNoReader(fifo));  // no thread is left in the open
}

TEST(SerialProbe, ResultTextsAndTheCurrentTry)
{
    TthreadSerProbe probe(40, 3, 0, {9600, 4800});
    EXPECT_EQ(probe.ResultText(), "Unknown");
    EXPECT_EQ(probe.GetCurrentBaud(), 9600u);
    EXPECT_EQ(probe.GetParityChar(), 'n');
    EXPECT_EQ(probe.CTSText(), "");  // link not open
    probe.FParityIndex = 1;
    probe.FBaudIndex = 2;
    EXPECT_EQ(probe.GetParityChar(), 'e');
    EXPECT_EQ(probe.GetCurrentBaud(), 0u);
    probe.FParityIndex = 2;
    EXPECT_EQ(probe.GetParityChar(), ' ');
    const std::pair<uint8_t, const char*> texts[] = {{0, "GPS"}, {1, "Modem"}, {3, "Unknown"}, {4, "Busy"}, {7, "Error"}};
    for (const auto& [r, t] : texts) {
        probe.FResult = r;
        EXPECT_EQ(probe.ResultText(), t);
    }
}
