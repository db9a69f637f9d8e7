// Waking the instrument to its menu against the simulated probe (in memory on
// the test's clock, and once end to end over a pseudo-terminal), and the
// download's restart of an instrument that does not answer "F", which relies
// on it, also after the calibration dialog was shown and closed.
#include <algorithm>
#include <optional>

#include "sim/simulator.h"
#include "support/wait.h"
#include "terminal/calib/raw_data/cal_raw_logic.h"
#include "terminal/comm/download_harness.h"
#include "terminal/comm/wake_to_menu.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;

namespace {

constexpr int kPort = 8;

// A probe asleep at the start. The wake key gives its prompt (answer=prompt),
// a data line (answer=data) or nothing (answer=none).
const char* kProbe = R"(instrument "KV500"
serial 9600 8N1
start passive
var answer prompt
state passive
  key "I" when answer=data say "N0001 T 15.000 P 10.25\r\n"
  key "I" when answer=prompt goto wake
state wake
  enter say "\r\nKV500 STD probe  SN 1234\r\nPress <M> for Menu, <S> to start measuring, <I> to repeat this\r\n"
  key "S" say "Press <M> for Menu\r\n"
  key "M" goto menu
state menu
  enter send menu
  key "F" send dump goto dumped
state dumped
  key " " goto menu
text menu
KV500 STD probe  SN 1234  Main Menu
  <F> Dump memory
  <G> Exit (passive)
If no command, instrument will go passive in 60 sec.
end
text dump
DATE 24-03-05 TIME 12:00:00 INTERVAL 1S
SCTDc 1234 AP 1013.25
N0001 S35.123 C42.914 T15.000 P10.25 c1507.12
N0002 S35.124 C42.915 T14.990 P11.30 c1507.10
END OF DATA
end
)";

// Everything the instrument read has the wake keys first, then `rest`.
bool wakesThen(const std::string& received, const std::string& rest)
{
    if (received.size() <= rest.size() || received.compare(received.size() - rest.size(), rest.size(), rest) != 0)
        return false;
    const std::string head = received.substr(0, received.size() - rest.size());
    return std::all_of(head.begin(), head.end(), [](char c) { return c == 'I'; });
}

struct Bench {
    explicit Bench(const std::string& answer = "prompt", const std::string& start = "",
                   kvsim::Transport transport = kvsim::Transport::Memory)
        : memory(transport == kvsim::Transport::Memory)
    {
        sim.startText(kProbe, kvsim::Setup{transport, "", {{"answer", answer}}});
        sim.mapTo(kPort);
        opened = openSerial(link, kPort);
        clock.pumpFn = [this](int wait) { loop.poll(wait); };
        if (!start.empty() && opened && sim.waitState("passive")) {
            loop.poll(100);  // the host's open is seen before the probe speaks
            sim.goTo(start);
        }
    }
    ~Bench() { link.Close(); }
    // The clock a receive loop moves instead of real time (in memory).
    PumpClock* loopClock() { return memory ? &clock : nullptr; }

    bool memory;
    PumpClock clock;
    kvsim::Simulator sim;
    TQrObjComm link;
    ReceiveLoop loop{link, nullptr, loopClock()};
    TInstrumentDialogue dialogue{link, loop.terminal};
    bool opened = false;
};

} // namespace

class WakeToMenu : public DownloadTest {};

TEST_F(WakeToMenu, AsleepProbeIsWokenAndBroughtToItsMenu)
{
    for (bool enterMenu : {true, false}) {
        SCOPED_TRACE(enterMenu);
        Bench b;
        ASSERT_TRUE(b.opened);
        EXPECT_TRUE(b.dialogue.WakeToMenu(20, enterMenu));
        // Into the menu with M; without it the probe is told to start with I.
        const std::string rest = enterMenu ? "SM" : "SI";
        EXPECT_TRUE(b.sim.waitReceived([&](const std::string& r) { return wakesThen(r, rest); }, kvtest::kPatienceMs))
            << b.sim.received();
        EXPECT_EQ(b.sim.state(), enterMenu ? "menu" : "wake");
        const auto& log = b.loop.terminal.Log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Press <M> for detected"), log.end());
        EXPECT_FALSE(b.dialogue.AbortInstSerial);
    }
}

TEST_F(WakeToMenu, WakesAProbeOverAPseudoTerminal)
{
    // End to end over a real line, in real time on the probe's side.
    Bench b("prompt", "", kvsim::Transport::Pty);
    ASSERT_TRUE(b.opened);
    EXPECT_TRUE(b.dialogue.WakeToMenu(20, true));
    EXPECT_TRUE(b.sim.waitReceived([&](const std::string& r) { return wakesThen(r, "SM"); }, kvtest::kPatienceMs))
        << b.sim.received();
    EXPECT_EQ(b.sim.state(), "menu");
}

TEST_F(WakeToMenu, GivesUpWithoutAnAnswerOrOnDataLines)
{
    for (const char* answer : {"none", "data"}) {
        SCOPED_TRACE(answer);
        Bench b(answer);
        ASSERT_TRUE(b.opened);
        EXPECT_FALSE(b.dialogue.WakeToMenu(3, true));
        EXPECT_EQ(b.sim.received(), "IIII");  // every attempt reopens the port and sends I
        const auto& log = b.loop.terminal.Log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Number of wake attempts:4"), log.end());
        EXPECT_EQ(log.back(), "Number of wake attempts exceeded");
    }
}

TEST_F(WakeToMenu, RecentMenuEndSkipsTheWakeKey)
{
    for (bool recent : {true, false}) {
        SCOPED_TRACE(recent);
        Bench b("prompt", recent ? "menu" : "");
        ASSERT_TRUE(b.opened);
        if (recent) {
            // The probe shows its menu, whose last line is the menu end.
            ASSERT_TRUE(b.loop.runUntil([&] { return b.loop.terminal.Tail(2).rfind("If no command,", 0) == 0; }));
        } else {
            b.loop.terminal.Feed("If no command, instrument will go passive in 60 sec.\r\n");
            b.clock.advance(15001);  // too old to count
        }
        EXPECT_TRUE(b.dialogue.WakeToMenu(20, true));
        const std::string got = b.sim.received();
        if (recent) {
            EXPECT_EQ(got, "S");  // no I: straight to the menu keys
            EXPECT_EQ(b.loop.terminal.Log.front(), "Ikke send IIII dersom InstrumentStartMenuEnd allerede er mottatt");
        } else {
            EXPECT_TRUE(wakesThen(got, "SM")) << got;
        }
    }
}

TEST_F(WakeToMenu, StopsAtOnceWhenThePortCannotOpen)
{
    PumpClock clock;
    TQrObjComm link;
    link.SetPort(99);  // mapped to nothing
    TestTerminal terminal;
    TInstrumentDialogue d(link, terminal);
    EXPECT_FALSE(d.WakeToMenu(20, true));
    EXPECT_TRUE(d.AbortInstSerial);
    EXPECT_EQ(terminal.Log, (std::vector<std::string>{"Number of wake attempts:1", "Closing or AbortInstSerial"}));

}

TEST_F(WakeToMenu, TheCalibrationDialogClosingDuringAWakeEndsIt)
{
    Bench b("none");
    ASSERT_TRUE(b.opened);
    int pumps = 0;
    b.clock.pumpFn = [&](int wait) {
        b.loop.poll(wait);
        if (++pumps == 3)
            b.dialogue.ClosingFlag = true;  // the dialog's Close while the probe is woken
    };
    EXPECT_FALSE(b.dialogue.WakeToMenu(20, true));
    const std::string got = b.sim.received();
    EXPECT_LT(got.size(), 5u) << got;
    EXPECT_EQ(b.loop.terminal.Log.back(), "Closing or AbortInstSerial");
}

// The calibration dialog, once shown and closed, leaves its closing flag set
// while it is hidden. The download wakes the instrument on the same link and
// terminal: a restart after "F" went unanswered and the live log's Start
// both still wake the probe.
TEST_F(WakeToMenu, DownloadWakesAfterTheCalibrationDialogWasClosed)
{
    for (bool start : {false, true}) {
        SCOPED_TRACE(start ? "Start of a live log" : "restart of a read-out");
        resetProgramState();
        Bench b;
        ASSERT_TRUE(b.opened);
        TDownloadSession s;
        s.SetLink(&b.link);
        s.Silent = true;
        kvtest::TempDir dir("dl-after-cal");
        MeasFileBase = (dir / "after").string();
        ReceiveLoop loop(b.link, &s, b.loopClock());
        b.clock.pumpFn = [&](int wait) { loop.poll(wait); };
        // The one calibration dialog, over this link and terminal.
        TCalRawLogic calibration(b.link, loop.terminal);
        s.SetTerminal(&loop.terminal);
        calibration.FormShow();
        calibration.FormClose();

        if (start) {
            s.LogMode = true;
            s.FormShow();
            s.StartBtnClick();
            // Woken and told to start measuring.
            EXPECT_TRUE(b.sim.waitReceived([](const std::string& r) { return wakesThen(r, "SI"); }, kvtest::kPatienceMs))
                << b.sim.received();
            EXPECT_EQ(b.sim.state(), "wake");
            continue;
        }
        s.FormShow();
        loop.poll(100);
        b.clock.advance(1000);
        s.Timer1Timer();  // no date line after "F": woken and asked again
        ASSERT_TRUE(loop.runUntilClosed());
        EXPECT_TRUE(s.Saved);
        EXPECT_EQ(MeasCount, 2);
        EXPECT_TRUE(b.sim.waitReceived(
            [](const std::string& r) { return r.size() > 1 && wakesThen(r.substr(1), "SMF "); }, kvtest::kPatienceMs))
            << b.sim.received();
    }
}

TEST_F(WakeToMenu, DownloadRestartsAnInstrumentThatDoesNotAnswer)
{
    Bench b;
    ASSERT_TRUE(b.opened);
    TDownloadSession s;
    s.SetLink(&b.link);
    s.Silent = true;
    kvtest::TempDir dir("dl-restart");
    MeasFileBase = (dir / "restart").string();
    ReceiveLoop loop(b.link, &s, b.loopClock());
    b.clock.pumpFn = [&](int wait) { loop.poll(wait); };
    s.SetTerminal(&loop.terminal);

    s.FormShow();  // "F" to a sleeping probe: nothing comes
    loop.poll(100);
    EXPECT_EQ(s.LineState, lsWaitHeader);
    b.clock.advance(999);
    s.Timer1Timer();
    EXPECT_FALSE(s.Restarting);
    EXPECT_EQ(b.sim.received(), "F");
    b.clock.advance(1);
    s.Timer1Timer();  // 1 s without a date line: wake it and ask again
    EXPECT_TRUE(s.TimerOn());  // now 2 s for the date line
    ASSERT_TRUE(loop.runUntilClosed());
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(MeasCount, 2);
    EXPECT_TRUE(b.sim.waitReceived([](const std::string& r) { return r.size() > 1 && wakesThen(r.substr(1), "SMF "); }, kvtest::kPatienceMs))
        << b.sim.received();
}

// Cancel while a restart wakes the probe, for a download on its own and for
// one that runs within a conversation holding the link (as the bath read-out
// runs it): there the wake-up is part of that conversation, goes through its
// dialogue and leaves that dialogue's abort flag set for it to see.
TEST_F(WakeToMenu, CancelDuringARestartSendsNoMoreDumpCommands)
{
    for (bool within : {false, true}) {
        SCOPED_TRACE(within ? "within a conversation" : "on its own");
        Bench b("none");
        ASSERT_TRUE(b.opened);
        TDownloadSession s;
        s.SetLink(&b.link);
        ReceiveLoop loop(b.link, &s, b.loopClock());
        int pumps = 0;
        b.clock.pumpFn = [&](int wait) {
            loop.poll(wait);
            if (++pumps == 5)
                s.CancelBtnClick();  // the user gives up while the probe is woken
        };
        s.SetTerminal(&loop.terminal);
        TInstrumentDialogue reading(b.link, loop.terminal);
        std::optional<TInstrumentDialogue::Conversation> conversation;
        if (within) {
            conversation.emplace(reading);
            ASSERT_TRUE(conversation->Taken());
        }

        s.FormShow();
        b.clock.advance(1000);
        s.Timer1Timer();
        EXPECT_EQ(s.ModalResult, mrCancel);
        EXPECT_FALSE(s.TimerOn());
        EXPECT_FALSE(s.Reading);
        ASSERT_TRUE(b.sim.waitReceived([](const std::string& r) { return r.find('G') != std::string::npos; }, kvtest::kPatienceMs));
        const std::string got = b.sim.received();
        EXPECT_EQ(std::count(got.begin(), got.end(), 'F'), 1) << got;
        EXPECT_NE(got.find('I'), std::string::npos) << got;  // woken, not refused the link
        EXPECT_EQ(got.back(), 'G') << got;  // stopped, and nothing after
        const auto& log = loop.terminal.Log;
        EXPECT_EQ(std::find(log.begin(), log.end(), "Instrument link busy"), log.end());
        EXPECT_EQ(reading.AbortInstSerial, within);
    }
}
