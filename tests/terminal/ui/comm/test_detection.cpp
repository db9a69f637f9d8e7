// Detection without windows: the detection dialog's rows over simulated
// instruments on in-memory lines (a fake clock, so every probe's seconds pass
// at once), the instrument row and what OK and Cancel hand on (the
// communication dialog's controls, the disk-refresh guard, the extension
// events, the reopened link), and the wake follow-up on the fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/memory_link.h"
#include "platform/prompt.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/ui/core/comm/auto_baud.h"
#include "terminal/ui/core/comm/comm_param.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "../stub_extension/stub_control.h"
#include "busy_port.h"
#include "terminal/ui/quiet_view.h"

using namespace kvcomm;

using namespace kvui;

namespace {

using uitest::QuietView;

// One-shot timers on the fake clock: each falls due `ms` after it was started
// and fires when the test moves the clock past that.
class ClockTimers : public OneShotTimers {
public:
    explicit ClockTimers(platform::FakeWaiter& clock) : clock_(clock) {}
    bool start(int ms, std::function<void()> fired) override
    {
        pending.push_back({clock_.nowMs() + ms, ms, std::move(fired)});
        return true;
    }
    // Moves the clock on by `ms`, firing every timer that falls due on the way.
    void advance(int64_t ms)
    {
        const int64_t until = clock_.nowMs() + ms;
        for (;;) {
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
            if (next == pending.end() || next->due > until)
                break;
            clock_.advance(next->due - clock_.nowMs());
            auto fired = std::move(next->fired);
            pending.erase(next);
            fired();
        }
        clock_.advance(until - clock_.nowMs());
    }
    struct Pending {
        int64_t due;
        int ms;
        std::function<void()> fired;
    };
    std::vector<Pending> pending;

private:
    platform::FakeWaiter& clock_;
};

using kvtest::BusyPort;

class Detect : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setSerialSysRoot(noPorts.str());  // only the ports the test maps
        platform::Registry().deleteKey(platform::kPortsKey);
        platform::setWaiter(&clock);
        ResetDiskRefreshGuard();
        Detection() = TDetection{};
        Detection().Timers = &timers;
        Detection().MainWindow = [this] { return static_cast<const void*>(&window); };
        Detection().InstrumentLink = [this] { return &core.InstComm; };
        CallListConnectionUp = [] { return false; };
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(kvtest::StubExtension::folder());
        stub.reset();
        core.create("");
        logic.AutoBaud = &dialog;
        logic.ShowAutoBaud = [this] { return runDialog(); };
        logic.FormCreate();
        logic.FormShow();
    }
    void TearDown() override
    {
        core.InstComm.Close();
        core.AuxComm.Close();
        for (auto& s : sims)
            s->stop();
        platform::setWaiter(nullptr);
        platform::setSerialSysRoot("/");
        ExtensionBinding::instance().resetForTests();
        Detection() = TDetection{};
    }

    kvsim::Simulator& instrument(int com, const std::string& script, const std::string& line, kvsim::Vars vars = {})
    {
        sims.push_back(std::make_unique<kvsim::Simulator>());
        sims.back()->start(script, kvsim::Setup{kvsim::Transport::Memory, line, std::move(vars)});
        sims.back()->mapTo(com);
        return *sims.back();
    }

    // The detection dialog without its window: the probes run until each has
    // finished, one tick shows them, the test's pick runs, then OK or Cancel.
    int runDialog()
    {
        ++shown;
        dialog.FormShow();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto allDone = [&] {
            for (const auto& e : dialog.Elements)
                if (!e.probe->Finished())
                    return false;
            return true;
        };
        while (!allDone() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(dialog.Timer1Timer());  // every probe has finished: the timer stops
        if (pick)
            pick(dialog);
        rows = dialog.Rows();
        found.clear();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            found.push_back(dialog.RowFound(i));
        if (!confirm)
            dialog.CancelBtnClick();
        dialog.FormClose(dialogId(), dialogId());
        return confirm ? mrOk : mrCancel;
    }
    intptr_t dialogId() const { return reinterpret_cast<intptr_t>(&dialog); }

    std::string eventLine(int code)
    {
        const std::string log = stub.log();
        std::size_t at = 0;
        while ((at = log.find(std::to_string(code) + " ", at)) != std::string::npos) {
            if (at == 0 || log[at - 1] == '\n')
                return log.substr(at, log.find('\n', at) - at);
            ++at;
        }
        return {};
    }

    kvtest::TempDir noPorts{"kv-noports"};
    platform::FakeWaiter clock;
    ClockTimers timers{clock};
    int window = 0;  // stands for the main window
    QuietView view;
    MainWindowCore core{view};
    TdlgAutoBaudLogic dialog;
    TCommParamLogic logic{core};
    kvtest::StubExtension stub;
    std::vector<std::unique_ptr<kvsim::Simulator>> sims;
    std::function<void(TdlgAutoBaudLogic&)> pick;
    bool confirm = true;
    int shown = 0;
    bool window2 = false;
    std::vector<std::string> rows;
    std::vector<bool> found;
};

TEST_F(Detect, RowsShowEveryPortAndOkFollowsUpTheProbeAtItsMenu)
{
    BusyPort busy;
    ASSERT_FALSE(busy.path.empty());
    platform::mapSerialPort(3, busy.path);
    kvsim::Simulator& probe = instrument(4, "kv500", "4800 8N1");  // asleep
    kvsim::Simulator& logger = instrument(6, "rta370", "9600 8N1");
    logic.FormShow();

    EXPECT_EQ(logic.DetectBtnClick(), mrOk);
    ASSERT_EQ(rows.size(), 3u);
    // Port, speed, parity, CTS, DSR, found, use, device. Both instruments
    // finished before the tick, so the first in row order is the instrument.
    EXPECT_EQ(rows[0], "Com3;9600;n;;;Busy (Device or resource busy);;" + busy.path);
    EXPECT_EQ(rows[1], "Com4;4800;n;off;off;KV500;Instr;" + probe.device());
    EXPECT_EQ(rows[2], "Com6;9600;n;off;off;RTA370;;" + logger.device());
    EXPECT_EQ(found, (std::vector<bool>{false, true, true}));

    // The row's port, speed and parity are in the communication dialog.
    EXPECT_EQ(logic.InstPortName(), "Com4");
    EXPECT_EQ(SpeedTable[static_cast<std::size_t>(logic.InstrSpeedIndex)], 4800u);
    EXPECT_FALSE(logic.InstParity);
    // The probe showed its main menu: the link reopens with what was found...
    TQrObjComm& inst = core.InstComm;
    EXPECT_TRUE(Detection().ReopenAfterDetect);
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_EQ(inst.Port(), 4);
    EXPECT_EQ(inst.Baud(), 4800u);
    EXPECT_EQ(inst.Parity(), 'n');
    EXPECT_EQ(inst.Wlen(), 8);
    // ... and "G" goes out 1.1 s later, not before.
    probe.clearReceived();
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.pending[0].ms, 1100);
    timers.advance(1099);
    EXPECT_EQ(probe.received(), "");
    timers.advance(1);
    EXPECT_EQ(probe.received(), "G");

    // Not a logger: the guard remembers none. The extension heard the close
    // (the dialog) and the result (OK).
    EXPECT_EQ(RememberedLoggerKind, 0);
    EXPECT_EQ(RememberedLoggerPort, 4);
    EXPECT_EQ(eventLine(30).rfind("30 " + std::to_string(dialogId()) + " " + std::to_string(dialogId()) + " ", 0),
              0u)
        << stub.log();
    EXPECT_EQ(eventLine(31), "31 1 0 0");
}

// The rows show each try as it was made. A try opened at 8N1 that reads bytes
// with the high bit set (an instrument's parity bits, line noise at the wrong
// speed, a glitch) goes on at 7E1 as the same try: while it searches its row
// keeps "n", and its 7E1 try is not made again. An instrument found shows the
// speed and parity it answered at.
TEST_F(Detect, RowsShowEachTryAsItWasMade)
{
    const std::string glitch = "instrument \"glitch\"\nserial 9600 8N1\nstate idle\n  open say \"\\xff\"\n";
    const struct {
        const char* what;
        std::string script;  // a script's name, or its text
        std::string line;
        std::vector<uint32_t> bauds;
        std::set<std::string> searching;  // speed and parity of the rows that search
        std::string last;                 // the row when the probe has finished, to its use
        int opens;
    } cases[] = {
        {"a glitch at 8N1, then silence", glitch, "9600 8N1", {9600}, {"9600;n"}, "Com4;9600;n;;;Busy;", 1},
        {"noise at the wrong speed", "rta370", "4800 8N1", {9600, 4800}, {"9600;n", "4800;n"},
         "Com4;4800;n;off;off;RTA370;Instr", 2},
        {"parity bits at 8N1", "rta370", "9600 7E1", {9600}, {"9600;n"}, "Com4;9600;e;off;off;RTA370;Instr", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kvsim::Simulator sim;
        if (c.script.find('\n') == std::string::npos)
            sim.start(c.script, kvsim::Setup{kvsim::Transport::Memory, c.line, {}});
        else
            sim.startText(c.script, kvsim::Setup{kvsim::Transport::Memory, c.line, {}});
        sim.mapTo(4);
        TdlgAutoBaudLogic d;
        d.Setup(4, DetectionTrySeconds, DetectionFurtherRounds, c.bauds);
        // The probe's thread shows its row at every pause it makes, once
        // the dialog has all its rows.
        std::set<std::string> searching;
        std::atomic<bool> shown{false};
        const auto testThread = std::this_thread::get_id();
        clock.onSleep = [&](int64_t) {
            if (std::this_thread::get_id() == testThread)
                return;
            while (!shown)
                std::this_thread::yield();
            d.RefreshRows();
            const std::string& row = d.Rows()[0];
            if (row.find(";Searching;") != std::string::npos) {
                const std::size_t speed = row.find(';') + 1;
                searching.insert(row.substr(speed, row.find(';', row.find(';', speed) + 1) - speed));
            }
        };
        d.FormShow();
        shown = true;
        ASSERT_EQ(d.Elements.size(), 1u);
        ASSERT_TRUE(d.Elements[0].probe->WaitFor(60000));
        clock.onSleep = nullptr;
        EXPECT_FALSE(d.Timer1Timer());
        EXPECT_EQ(searching, c.searching);
        const std::string& last = d.Rows()[0];
        EXPECT_EQ(last.substr(0, last.rfind(';')), c.last);
        EXPECT_EQ(sim.host().opens, c.opens);
        d.FormClose(0, 0);
        sim.stop();
        platform::mapSerialPort(4, "");
    }
}

// A sleeping probe is found within the one pass over the detection's speeds,
// also when its wake-up answer reaches the port in two parts: at 7E1 the port
// goes over from 8N1 between them and the try goes on with the rest of the
// prompt in hand; at 4800 8N1 both tries at 9600 come first.
TEST_F(Detect, FindsASleepingProbeWithinOnePass)
{
    const struct {
        const char* line;
        const char* row;  // port to use
        int opens;
    } cases[] = {
        {"9600 7E1", "Com4;9600;e;off;off;KV500;Instr", 1},
        {"4800 8N1", "Com4;4800;n;off;off;KV500;Instr", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        kvsim::Simulator& probe = instrument(4, "kv500", c.line, {{"gap", "1"}});
        logic.FormShow();
        int opens = 0;  // by the probe, before OK reopens the link
        pick = [&](TdlgAutoBaudLogic&) { opens = probe.host().opens; };
        EXPECT_EQ(logic.DetectBtnClick(), mrOk);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], std::string(c.row) + ";" + probe.device());
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(probe.state(), "menu");
        core.InstComm.Close();
        probe.stop();
        platform::mapSerialPort(4, "");
    }
}

TEST_F(Detect, ALoggerChosenByClickIsRememberedAndCancelKeepsEverything)
{
    instrument(4, "kv500", "9600 8N1");
    instrument(6, "mevo410", "9600 8N1");
    // Before: an earlier detection remembered a logger, and the link is open
    // on the probe.
    GuardRememberDetected(1, 9);
    core.InstComm.SetPort(4);
    ASSERT_TRUE(core.InstComm.Open());
    const uint8_t port = 4;
    logic.FormShow();

    // Cancel: nothing is handed on, the link reopens as it was.
    confirm = false;
    pick = [](TdlgAutoBaudLogic& d) { d.btnInstrClick(1); };
    const int speedBefore = logic.InstrSpeedIndex;
    EXPECT_EQ(logic.DetectBtnClick(), mrCancel);
    EXPECT_EQ(RememberedLoggerKind, 1);
    EXPECT_EQ(RememberedLoggerPort, 9);
    EXPECT_EQ(logic.InstrSpeedIndex, speedBefore);
    EXPECT_EQ(logic.InstPortName(), "Com" + std::to_string(port));
    EXPECT_TRUE(core.InstComm.IsOpen());
    EXPECT_EQ(core.InstComm.Port(), port);
    EXPECT_TRUE(timers.pending.empty());
    EXPECT_EQ(eventLine(31), "31 2 0 0");

    // OK with the logger clicked: the guard takes it over; a logger's banner
    // needs no wake, so the link reopens on its old settings.
    confirm = true;
    EXPECT_EQ(logic.DetectBtnClick(), mrOk);
    EXPECT_EQ(rows[0], "Com4;9600;n;off;off;KV500;;" + sims[0]->device());
    EXPECT_EQ(rows[1], "Com6;9600;n;off;off;MEVO410;Instr;" + sims[1]->device());
    EXPECT_EQ(RememberedLoggerKind, 2);
    EXPECT_EQ(RememberedLoggerPort, 6);
    EXPECT_FALSE(Detection().ReopenAfterDetect);
    EXPECT_EQ(logic.InstPortName(), "Com6");
    EXPECT_EQ(core.InstComm.Port(), port);
    EXPECT_TRUE(core.InstComm.IsOpen());
    EXPECT_TRUE(timers.pending.empty());
}

TEST_F(Detect, DoubleClickOnARowWithoutAnInstrumentChoosesItsPortOnly)
{
    BusyPort busy;
    platform::mapSerialPort(3, busy.path);
    instrument(6, "rta370", "9600 7E1");
    logic.FormShow();
    logic.InstrSpeedIndex = 2;  // 1200
    logic.InstParity = true;
    pick = [](TdlgAutoBaudLogic& d) { EXPECT_TRUE(d.btnAuxClick(0)); };
    EXPECT_EQ(logic.DetectBtnClick(), mrOk);
    EXPECT_EQ(rows[0], "Com3;9600;n;;;Busy (Device or resource busy);Instr;" + busy.path);
    EXPECT_EQ(rows[1], "Com6;9600;e;off;off;RTA370;;" + sims[0]->device());
    EXPECT_EQ(logic.InstPortName(), "Com3");
    EXPECT_EQ(logic.InstrSpeedIndex, 2);  // nothing found there: the speed stays
    EXPECT_FALSE(logic.InstParity);       // and the parity box is cleared
    EXPECT_EQ(RememberedLoggerKind, 0);
    EXPECT_EQ(RememberedLoggerPort, 0);
}

TEST_F(Detect, AsksBeforeCuttingACallListConnection)
{
    instrument(6, "rta370", "9600 8N1");
    core.InstComm.SetPort(6);
    ASSERT_TRUE(core.InstComm.Open());
    logic.FormShow();
    CallListConnectionUp = [] { return true; };
    auto& scripted = static_cast<platform::ScriptedPrompt&>(platform::prompt());
    scripted.clear();
    scripted.push("no");
    EXPECT_EQ(logic.DetectBtnClick(), mrCancel);
    EXPECT_EQ(shown, 0);  // no port was probed
    EXPECT_TRUE(core.InstComm.IsOpen());
    ASSERT_EQ(scripted.asked.size(), 1u);
    EXPECT_NE(scripted.asked[0].find("call list"), std::string::npos);

    scripted.push("yes");
    EXPECT_EQ(logic.DetectBtnClick(), mrOk);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(logic.InstPortName(), "Com6");
    scripted.clear();
}

// The wake follow-up alone, on an in-memory line.
TEST_F(Detect, WakeGoesOutOnlyToTheLinkAsDetected)
{
    struct Case {
        const char* what;
        std::function<void(TQrObjComm& link, TDetection& d)> meanwhile;
        bool sent;
    };
    const Case cases[] = {
        {"nothing changed", [](TQrObjComm&, TDetection&) {}, true},
        {"another port", [](TQrObjComm& l, TDetection&) { l.SetPort(8); }, false},
        {"another speed", [](TQrObjComm& l, TDetection&) { l.SetBaud(9600); }, false},
        {"another parity", [](TQrObjComm& l, TDetection&) { l.SetParity('e'); }, false},
        {"the link closed", [](TQrObjComm& l, TDetection&) { l.Close(); }, false},
        {"a new detection", [](TQrObjComm&, TDetection& d) { d.CancelWakeTimer(); }, false},
        {"another main window", [this](TQrObjComm&, TDetection&) { window2 = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = platform::addMemoryLink("wake");
        platform::mapSerialPort(9, "mem:wake");
        TQrObjComm link;
        link.SetPort(9);
        link.SetBaud(4800);
        link.SetParity('n');
        ASSERT_TRUE(link.Open());
        window2 = false;
        TDetection& d = Detection();
        d.InstrumentLink = [&link] { return &link; };
        d.MainWindow = [this] { return window2 ? static_cast<const void*>(this) : &window; };
        d.PassivePort = 9;
        d.PassiveBaud = 4800;
        d.PassiveParity = 'n';
        ASSERT_TRUE(d.StartWakeTimer(&window));
        c.meanwhile(link, d);
        timers.advance(1100);
        EXPECT_EQ(line->peerTake() == "G", c.sent);
        EXPECT_TRUE(timers.pending.empty());
        link.Close();
        platform::removeMemoryLink("wake");
    }
    // A second follow-up replaces the first: one "G".
    auto line = platform::addMemoryLink("wake");
    TQrObjComm link;
    link.SetPort(9);
    link.SetBaud(4800);
    link.SetParity('n');
    ASSERT_TRUE(link.Open());
    TDetection& d = Detection();
    d.InstrumentLink = [&link] { return &link; };
    d.MainWindow = [this] { return static_cast<const void*>(&window); };
    ASSERT_TRUE(d.StartWakeTimer(&window));
    timers.advance(500);
    ASSERT_TRUE(d.StartWakeTimer(&window));
    timers.advance(600);
    EXPECT_EQ(line->peerTake(), "");
    timers.advance(500);
    EXPECT_EQ(line->peerTake(), "G");
    link.Close();
    platform::removeMemoryLink("wake");
}

} // namespace
