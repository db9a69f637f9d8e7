// The disk-refresh guard: its prompt matcher, the arming by the Download
// button, the line filter, and the whole conversation with the simulated
// loggers (in memory, and once over a pseudo-terminal).
#include "sim/simulator.h"
#include "support/wait.h"
#include "terminal/comm/download_harness.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;

namespace {

int promptsIn(const std::string& text)
{
    uint8_t state = 0;
    int seen = 0;
    for (char c : text) {
        bool now = false;
        state = GuardMatchStep(state, c, now);
        seen += now;
    }
    return seen;
}

void feedGuard(const std::string& text)
{
    for (char c : text)
        GuardReceiveChar(c);
}

} // namespace

class DiskRefreshGuard : public DownloadTest {};

TEST_F(DiskRefreshGuard, PromptMatcher)
{
    struct Case {
        const char* text;
        int prompts;
    };
    const Case cases[] = {
        {"Refresh disk\r\nY/N", 1},
        {"refrefreshdisky/n", 1},  // falls back from five matched characters to two
        {"rerefreshdisky/n", 1},
        {"Refresh disk? y/n", 0},  // the question mark breaks it
        {"REFRESH  DISK\tY / N", 1},
        {"refreshdisky/nrefreshdisky/n", 2},
        {"refresh disk y/x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(promptsIn(c.text), c.prompts) << c.text;

    // The matcher runs across calls and lines.
    resetProgramState();
    feedGuard("Data logged by RTA370\r\nRefresh disk Y");
    EXPECT_EQ(PromptMatchState, 12);
    feedGuard("/N");
    EXPECT_EQ(PromptMatchState, 0);
}

TEST_F(DiskRefreshGuard, ArmingAndTheLineFilter)
{
    LoopbackPeer ip;  // an IP instrument link: never armed for a logger
    TDownloadSession s;
    s.FileImport = true;
    SetGuardPeers(&ip.link, &s);

    // A banner seen on the link marks the logger; a banner beyond the line's
    // first 127 characters does not.
    feedGuard(std::string(127, 'x') + "RTA370 Instrument logger\r\n");
    EXPECT_FALSE(LoggerIdentified);
    feedGuard("RTA370 Instrument logger  SN 3701234\r\n");
    EXPECT_TRUE(LoggerIdentified);

    ASSERT_TRUE(GuardDownloadClick(true));
    EXPECT_TRUE(GuardArmed);
    EXPECT_FALSE(ArmedForLogger);
    s.FormShow();
    // Lines pass until a status line; from then on every line is kept back.
    feedLines(s, {"DATE 24-03-05 TIME 12:00:00 INTERVAL 1S"});
    EXPECT_EQ(s.LineState, lsHeader);
    s.CurrentLine = "Data logged by RTA370 SN 3701234: 1532 samples";
    EXPECT_FALSE(GuardLineFilter(s));
    EXPECT_TRUE(SwallowLines);
    s.CurrentLine = "STD 1234";
    EXPECT_FALSE(GuardLineFilter(s));

    // The log button never arms; the closing of another link changes nothing,
    // the closing of the instrument link forgets the logger.
    EXPECT_TRUE(GuardDownloadClick(false));
    EXPECT_FALSE(GuardArmed);
    TQrObjComm other;
    GuardCommClose(other);
    EXPECT_TRUE(LoggerIdentified);
    TQrObjComm::SetCloseGuardHook([](TQrObjComm& l) { GuardCommClose(l); });
    ip.link.Close();
    TQrObjComm::SetCloseGuardHook(nullptr);
    EXPECT_FALSE(LoggerIdentified);
    EXPECT_FALSE(SwallowLines);
    EXPECT_EQ(PromptMatchState, 0);

    // A click while a reply is awaited is ignored.
    AwaitingReply = true;
    EXPECT_FALSE(GuardDownloadClick(true));
}

TEST_F(DiskRefreshGuard, PromptCancelsOnlyADownloadFromTheDownloadButton)
{
    struct Case {
        bool downloadButton;
        bool logMode;
        bool cancelled;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.downloadButton) + std::to_string(c.logMode));
        resetProgramState();
        TDownloadSession s;
        s.FileImport = true;
        s.LogMode = c.logMode;
        SetGuardPeers(nullptr, &s);
        GuardDownloadClick(c.downloadButton);
        s.FormShow();
        feedGuard("Refresh disk Y/N\r\n");
        EXPECT_EQ(s.ModalResult == mrCancel, c.cancelled);
        EXPECT_EQ(s.NoData, c.cancelled);
        EXPECT_EQ(s.Reading, !c.cancelled);
        EXPECT_EQ(CaughtDuringDownload, c.cancelled);
        EXPECT_FALSE(s.TimerOn() && c.cancelled);
        s.FormClose();
    }
}

TEST_F(DiskRefreshGuard, DownloadFromALoggerIsAnsweredAndTheReplyReported)
{
    struct Case {
        const char* script;
        bool busy;
        bool answer;  // the logger answers "Y"
        std::string timed;
        std::string warning;
        kvsim::Transport transport = kvsim::Transport::Memory;
    };
    const Case cases[] = {
        {"rta370", false, true, GuardRefreshingText, ""},
        {"mevo410", true, true, "", GuardBusyText},
        {"rta370", false, false, "", GuardNoReplyText},
        {"rta370", false, true, GuardRefreshingText, "", kvsim::Transport::Pty},  // end to end
    };
    for (const auto& c : cases) {
        const bool memory = c.transport == kvsim::Transport::Memory;
        SCOPED_TRACE(std::string(c.script) + (c.busy ? " busy" : "") + (c.answer ? "" : " silent") +
                     (memory ? "" : " pty"));
        resetProgramState();
        PumpClock clock;
        kvsim::Simulator sim;
        sim.start(c.script, kvsim::Setup{c.transport, "", {{"busy", c.busy ? "1" : "0"}}});
        sim.mapTo(6);
        TQrObjComm link;
        ASSERT_TRUE(openSerial(link, 6));
        TDownloadSession s;
        s.SetLink(&link);
        SetGuardPeers(&link, &s);
        ReceiveLoop loop(link, &s, memory ? &clock : nullptr);
        clock.pumpFn = [&](int wait) { loop.poll(wait); };
        std::vector<std::string> timed;
        GuardTimedInformation = [&](const std::string& text, const std::string& caption, int ms) {
            EXPECT_EQ(caption, "MEVO Orvane");
            EXPECT_EQ(ms, 3000);
            timed.push_back(text);
        };

        // The banner at opening identifies the logger.
        ASSERT_TRUE(loop.runUntil([] { return LoggerIdentified; }, kvtest::kPatienceMs));
        ASSERT_TRUE(GuardDownloadClick(true));
        EXPECT_TRUE(ArmedForLogger);
        s.FormShow();
        ASSERT_TRUE(loop.runUntilClosed(kvtest::kPatienceMs));
        EXPECT_EQ(s.ModalResult, mrCancel);
        EXPECT_TRUE(s.NoData);
        EXPECT_EQ(s.LineState, lsWaitHeader);  // no logger line reached the parser
        EXPECT_FALSE(s.TimerOn());

        if (!c.answer)
            sim.goTo("idle");  // the logger no longer listens
        if (!c.warning.empty())
            scripted().push("ok");
        EXPECT_TRUE(GuardAfterDownload());
        EXPECT_FALSE(AwaitingReply);
        EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "FY"; }, kvtest::kPatienceMs)) << sim.received();
        EXPECT_EQ(timed, c.timed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.timed});
        if (c.warning.empty()) {
            EXPECT_TRUE(scripted().messages.empty());
        } else {
            ASSERT_EQ(scripted().messages.size(), 1u);
            EXPECT_EQ(scripted().messages[0].text, c.warning);
            EXPECT_EQ(scripted().messages[0].caption, "MEVO Orvane");
            EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Warning);
        }
        // A second close of the download does nothing more.
        EXPECT_FALSE(GuardAfterDownload());
        link.Close();
        SetGuardPeers(nullptr, nullptr);
    }
}

TEST_F(DiskRefreshGuard, RememberedLoggerPortArmsWithoutABanner)
{
    PumpClock clock;
    kvsim::Simulator sim;
    sim.start("kv500", kvsim::Setup{kvsim::Transport::Memory, {}, {}});  // whatever answers there, the port is the logger's
    sim.mapTo(6);
    TQrObjComm link;
    ASSERT_TRUE(openSerial(link, 6));
    SetGuardPeers(&link, nullptr);
    GuardRememberDetected(2, 6);
    ASSERT_TRUE(GuardDownloadClick(true));
    EXPECT_TRUE(ArmedForLogger);
    EXPECT_TRUE(LoggerIdentified);
    GuardRememberDetected(2, 5);  // another port
    ASSERT_TRUE(GuardDownloadClick(true));
    EXPECT_FALSE(ArmedForLogger);
    link.Close();
}
