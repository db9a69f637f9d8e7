// The receive tick: line assembly and the terminal, modem result flags, the
// per-character extension offer, the download hand-over, derived values,
// the paste queue and satellite pacing against a simulated probe, capture,
// and the tenth of a second a tick takes lines for at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

#include <pty.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/trace.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "support/stream_writer.h"
#include "support/wait.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/helpers.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/receive_state.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

class RecordingView : public MainView {
public:
    void setLinkIndicator(int link, uint32_t colour) override { indicator[link] = colour; }
    void setStatusText(const std::string& text) override { status = text; }
    std::string statusText() const override { return status; }
    void setReceiving(bool on) override { receiving = on; }
    void terminalLineEnded() override {}
    void terminalChanged(bool) override {}
    bool gpsPanelVisible() const override { return false; }
    double gpsLatitude() const override { return -99999; }
    std::string clipboardText() const override { return clipboard; }
    void captureChanged(bool on) override { capturing = on; }

    uint32_t indicator[3] = {0, 0, 0};
    std::string status;
    bool receiving = false;
    bool capturing = false;
    std::string clipboard;
};

class ReceiveLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQrObjComm::SetCharOfferHook(nullptr);
        IridiumLinkUp = false;
        DumpActive = false;
        HandshakeOn = false;
        XoffSent = false;
        PacingCount = 0;
        core.create("");
        core.AddTerminalLine("");
    }
    void TearDown() override
    {
        TQrObjComm::SetCharOfferHook(nullptr);
        core.InstComm.Close();
        platform::setWaiter(nullptr);
    }
    std::vector<std::string> lines() const
    {
        return {core.Terminal.lines().begin(), core.Terminal.lines().end()};
    }
    RecordingView view;
    MainWindowCore core{view};
};

TEST_F(ReceiveLoop, LinesAndTheOpenLine)
{
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> terminal;
        std::string rawLine;
    } cases[] = {
        {{"abc\r\n", "def"}, {"abc", "def"}, "def"},
        {{"ab\n\rcd\r"}, {"ab", "cd", ""}, ""},    // LF CR ends one line
        {{"ab\r", "\ncd\r\n"}, {"ab", "cd", ""}, ""}, // CR LF across chunks
        {{"ab\ncd"}, {"abcd"}, "abcd"},              // a lone LF never ends a line
        {{"abc\bd\r"}, {"abd", ""}, ""},              // BS removes one character
        {{"\b\bx"}, {"x"}, "x"},                      // BS on an empty line does nothing
        {{"T \xE9t\xE9\r"}, {"T \xC3\xA9t\xC3\xA9", ""}, ""},  // Windows-1252 shown as UTF-8
    };
    for (const auto& c : cases) {
        core.Terminal.clear();
        core.RawLine.clear();
        core.AddTerminalLine("");
        for (const auto& chunk : c.chunks)
            core.HandleChunk(chunk);
        EXPECT_EQ(lines(), c.terminal) << c.chunks.front();
        EXPECT_EQ(core.RawLine, platform::utf8ToCp1252(c.rawLine)) << c.chunks.front();
    }
    // Every CR counts, and the count wraps to 0 after the largest value.
    core.ReceivedLines = INT32_MAX;
    core.HandleChunk("x\r");
    EXPECT_EQ(core.ReceivedLines, 0);
}

TEST_F(ReceiveLoop, ModemResultFlags)
{
    core.HandleChunk("OK \r");
    EXPECT_FALSE(core.OkSeen);
    core.HandleChunk("OK\r");
    EXPECT_TRUE(core.OkSeen);

    core.ModemType = 1;
    core.HandleChunk("CONNECT 9600\r\n");
    EXPECT_TRUE(core.ConnectSeen);
    EXPECT_TRUE(IridiumLinkUp);

    DumpActive = true;
    core.HandleChunk("NO CARRIER\r");
    EXPECT_TRUE(core.ErrorSeen);
    EXPECT_FALSE(IridiumLinkUp);
    // Until the modem routines reset the flag, every later line clears them again.
    IridiumLinkUp = true;
    DumpActive = true;
    core.HandleChunk("anything\r");
    EXPECT_FALSE(IridiumLinkUp);
    EXPECT_FALSE(DumpActive);
}

TEST_F(ReceiveLoop, ExtensionSeesEveryCharacterFirst)
{
    std::vector<std::pair<int, int>> offered;
    int received = 0;
    core.Neighbours.somethingReceived = [&] { ++received; };
    // The library consumes the middle character only.
    TQrObjComm::SetCharOfferHook([&](int ch, int pos) {
        offered.emplace_back(ch, pos);
        return ch == 'b' ? 1 : 0;
    });
    core.HandleChunk("abc");
    EXPECT_EQ(offered, (std::vector<std::pair<int, int>>{{'a', 1}, {'b', 2}, {'c', 3}}));
    EXPECT_EQ(core.Terminal.lastLine(), "ac");
    EXPECT_EQ(core.RawLine, "ac");
    EXPECT_EQ(received, 2);

    // Bytes 0 and above 127 are offered as their plain value.
    offered.clear();
    core.HandleChunk(std::string("\0\xFF", 2));
    EXPECT_EQ(offered, (std::vector<std::pair<int, int>>{{0, 1}, {255, 2}}));

    // Everything consumed: nothing shown, nothing assembled, nothing received.
    received = 0;
    core.Terminal.clear();
    core.RawLine.clear();
    core.AddTerminalLine("");
    TQrObjComm::SetCharOfferHook([](int, int) { return 1; });
    core.HandleChunk("MENU\r\n");
    EXPECT_EQ(lines(), std::vector<std::string>{""});
    EXPECT_EQ(core.RawLine, "");
    EXPECT_EQ(received, 0);
}

TEST_F(ReceiveLoop, DownloadTakesTheCharactersFromTheTerminal)
{
    std::string toDownload;
    std::string printed;
    bool reading = true;
    bool logMode = false;
    core.Neighbours.downloadReceiving = [&] { return reading; };
    core.Neighbours.downloadChar = [&](unsigned char c) { toDownload += static_cast<char>(c); };
    core.Neighbours.downloadLogMode = [&] { return logMode; };
    core.Neighbours.printerEcho = [&](unsigned char c) { printed += static_cast<char>(c); };
    PrintEcho = true;
    core.HandleChunk("N0001 S35.1\r\nN0002 S35.2\r\n");
    EXPECT_EQ(toDownload, "N0001 S35.1\r\nN0002 S35.2\r\n");
    EXPECT_EQ(lines(), std::vector<std::string>{""});
    EXPECT_EQ(printed, "");
    EXPECT_EQ(core.ReceivedLines, 2);

    // In log mode the terminal shows the lines too.
    logMode = true;
    core.HandleChunk("END\r");
    EXPECT_EQ(lines(), (std::vector<std::string>{"END", ""}));
    EXPECT_EQ(printed, "END\r");
    PrintEcho = false;
}

TEST_F(ReceiveLoop, DerivedValuesOfLiveLines)
{
    DensityMode = 1;
    DepthMode = 0;
    core.DisplayCalc = true;
    core.HandleChunk("N12 S35.0 T10.0 P100.0\r");
    const auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "N12 S35.0 T10.0 P100.0");
    const std::string derived = l[1];
    ASSERT_EQ(derived.rfind("       SigmaT ", 0), 0u) << derived;
    double sigma = 0;
    ASSERT_TRUE(TryStrToFloat(LocalizeDecimalSeparator(derived.substr(14, derived.find(" Depth") - 14)), sigma));
    EXPECT_NEAR(sigma, 26.952, 0.01);  // EOS-80 sigma-t of S 35, T 10
    EXPECT_NE(derived.find(" Depth " + FormatFixed(100.0, ParamDescriptors[piDepth].Decimals)), std::string::npos);

    struct Case {
        const char* line;
        const char* expected;  // "" or the start of the derived text
    } cases[] = {
        {"X12 S35.0", ""},
        {"N S35", ""},
        {"N-3 S35 T10 P10", ""},
        {"N7 T4.0 P10.0", "Depth "},  // no salinity and no calculated density: depth only
        {"N8 S-0.3 T10.0 P10.0", "Depth "},  // no sigma-t of a negative salinity, never "nan"
    };
    for (const auto& c : cases) {
        const std::string d = core.DerivedValuesLine(c.line);
        if (*c.expected == '\0')
            EXPECT_EQ(d, "") << c.line;
        else
            EXPECT_EQ(d.rfind(c.expected, 0), 0u) << c.line << " -> " << d;
    }
    DensityMode = 2;
    EXPECT_EQ(core.DerivedValuesLine("N1 C42.914 T15.0 P0.0").rfind("Density ", 0), 0u);
    EXPECT_DOUBLE_EQ(TaggedValue("N1 S 35.5 T10", " S"), 35.5);
    EXPECT_DOUBLE_EQ(TaggedValue("N1 SX T10", " S"), -999);
}

TEST_F(ReceiveLoop, CaptureWritesWhatIsPassedOnAndStopsOnceOnAWriteError)
{
    kvtest::TempDir dir;
    const auto file = dir / "capture.txt";
    ASSERT_TRUE(core.StartCapture(file.string()));
    EXPECT_TRUE(view.capturing);
    TQrObjComm::SetCharOfferHook([](int ch, int) { return ch == '#' ? 1 : 0; });
    core.HandleChunk("ab#c\r\n");
    core.HandleChunk("\xE9\r\n");
    core.StopCapture();
    EXPECT_EQ(kvtest::readFileBytes(file), "abc\r\n\xE9\r\n");

    // A device that is full: the capture stops and says so once.
    ASSERT_TRUE(core.StartCapture("/dev/full"));
    core.HandleChunk("first\r\n");
    core.HandleChunk("second\r\n");
    EXPECT_FALSE(view.capturing);
    EXPECT_FALSE(core.Capture.active());
    int notices = 0;
    for (const auto& l : core.Terminal.lines())
        notices += l.rfind("Text capture stopped", 0) == 0;
    EXPECT_EQ(notices, 1);
}

// ---- with the simulated probe on the instrument port ------------------------------

class ReceiveLoopWithProbe : public ReceiveLoop {
protected:
    void SetUp() override
    {
        ReceiveLoop::SetUp();
        sim.start("kv500", {kvsim::Transport::Pty, "9600 7E1", {}});
        sim.mapTo(7);
        core.InstComm.SetPort(7);
        ASSERT_TRUE(core.InstComm.Open());
    }
    // What the probe got, once it has `expected` bytes (or the wait for them
    // is given up) and nothing more comes for a moment, so more shows too.
    size_t receivedSize(size_t expected)
    {
        sim.waitReceived([&](const std::string& r) { return r.size() >= expected; }, kvtest::kPatienceMs);
        std::string last = sim.received();
        while (sim.waitReceived([&](const std::string& r) { return r.size() > last.size(); }, 100))
            last = sim.received();
        return last.size();
    }
    kvsim::Simulator sim;
};

TEST_F(ReceiveLoopWithProbe, PasteLeavesTenCharactersPerTick)
{
    core.SendQueue = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(10), 10u);
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(20), 20u);
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(25), 25u);
    EXPECT_EQ(sim.received(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(view.indicator[1], kLinkOpen);

    // A pasted CR ends that tick's sending after it.
    sim.clearReceived();
    core.SendQueue = "ab\rcdefghijklm";
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(3), 3u);
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(13), 13u);
    EXPECT_EQ(sim.received(), "ab\rcdefghijkl");
}

TEST_F(ReceiveLoopWithProbe, SatelliteLinkIsPacedWithXoffAndXon)
{
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    IridiumLinkUp = true;
    DumpActive = true;
    IriHsBufMax = 500;
    IriHsDelay = 1000;
    core.HandleChunk(std::string(500, 'x'));
    EXPECT_EQ(receivedSize(0), 0u);
    core.HandleChunk("y");  // the 501st character
    EXPECT_EQ(receivedSize(1), 1u);
    EXPECT_EQ(sim.received(), std::string(1, XoffChar));
    EXPECT_EQ(view.status, "Send Iridium Xoff");

    // XON waits until the data has paused for IriHsDelay.
    clock.advance(600);
    core.HandleChunk("z");
    clock.advance(999);
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(1), 1u);
    clock.advance(2);
    core.Timer1Timer();
    EXPECT_EQ(receivedSize(2), 2u);
    EXPECT_EQ(sim.received(), std::string(1, XoffChar) + std::string(1, XonChar));
    EXPECT_EQ(view.status, "Send Iridium Xon");
}

TEST_F(ReceiveLoopWithProbe, HandshakeAnswersEveryBlockOfDumpLines)
{
    IridiumLinkUp = true;
    DumpActive = true;
    HandshakeOn = true;
    HandshakeBlockLines = 3;
    HandshakeLineCount = 0;
    core.HandleChunk("N1\r\nN2\r\n\r\nN3\r\nN4\r\nN5\r\n   \r\nN6\r\nN7\r\n");
    EXPECT_EQ(receivedSize(2), 2u);
    EXPECT_EQ(sim.received(), "**");
    HandshakeOn = false;
}

TEST_F(ReceiveLoopWithProbe, TypedKeysReachTheProbeUpperCased)
{
    core.CommKeyPress(U'i');
    core.CommKeyPress(U'\r');
    core.CommKeyPress(0);
    view.clipboard = "abc";
    core.CommKeyPress(22);  // Ctrl-V queues the clipboard
    EXPECT_EQ(core.SendQueue, "abc");
    EXPECT_EQ(receivedSize(2), 2u);
    EXPECT_EQ(sim.received(), "I\r");
}

} // namespace

namespace {

// Trace lines that contain `text`, collected while the object lives.
struct TraceCount {
    explicit TraceCount(std::string t) : text(std::move(t))
    {
        sink = platform::addTraceSink([this](const std::string& l) {
            if (l.find(text) != std::string::npos)
                ++count;
        });
    }
    ~TraceCount() { platform::removeTraceSink(sink); }
    std::string text;
    std::atomic<int> count{0};
    int sink = 0;
};

// A quarter of a megabyte of live lines ended by LF alone, no line end for
// the terminal: sixteen times the largest buffer's limit.
std::string lfOnlyStream()
{
    std::string s;
    for (int i = 0; s.size() < 16 * MaxLinkRxText; ++i)
        s += "N" + std::to_string(10000 + i % 90000) + " T15.000 P10.25\n";
    return s;
}

} // namespace

TEST_F(ReceiveLoop, AStreamWithoutCarriageReturnsKeepsEveryBufferBounded)
{
    // The same stream through a pseudo-terminal and through a TCP peer; the
    // receive tick reads it all, and no buffer holds more than its limit.
    const std::string stream = lfOnlyStream();
    ASSERT_GE(stream.size(), 16 * MaxLinkRxText);
    ASSERT_GE(stream.size(), 16 * 3 * MaxReceivedLineLength);
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pty");
        core.InstComm.Close();
        core.Terminal.clear();
        core.AddTerminalLine("");
        core.RawLine.clear();
        TraceCount cuts("Received line longer than 4096 bytes");
        TraceCount openCuts("Terminal line longer than");
        std::size_t offered = 0;
        TQrObjComm::SetCharOfferHook([&](int, int) {
            ++offered;
            return 0;
        });

        int master = -1;
        platform::TcpListener listener;
        int peer = -1;
        if (tcp) {
            ASSERT_TRUE(listener.listen(0));
            core.InstComm.SetUseIP(true);
            core.InstComm.SetUseTCP(true);
            core.InstComm.IPaddress = "127.0.0.1";
            core.InstComm.TCPPort = listener.port();
            core.InstComm.Open();
            peer = listener.accept(kvtest::kPatienceMs);
            ASSERT_GE(peer, 0);
        } else {
            int slave = -1;
            char name[256];
            ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
            ::close(slave);
            platform::mapSerialPort(9, name);
            core.InstComm.SetUseIP(false);
            core.InstComm.SetPort(9);
            ASSERT_TRUE(core.InstComm.Open());
        }
        const int out = tcp ? peer : master;
        kvtest::StreamWriter writer(out, stream, 4096);
        ASSERT_TRUE(writer.nonBlocking);
        // Ticks as long as they take characters.
        std::size_t mostRx = 0, mostRaw = 0, mostOpen = 0;
        kvtest::whileProgressing([&] { return offered >= stream.size(); },
                                 [&] {
                                     core.Timer1Timer();
                                     mostRx = std::max(mostRx, core.InstComm.FRxText().size());
                                     mostRaw = std::max(mostRaw, core.RawLine.size());
                                     mostOpen = std::max(mostOpen, core.Terminal.lastLine().size());
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 },
                                 [&] { return offered; });
        writer.stop();
        EXPECT_EQ(offered, stream.size());  // nothing lost on the way in
        EXPECT_LE(mostRx, MaxLinkRxText);
        EXPECT_EQ(mostRaw, MaxReceivedLineLength);
        EXPECT_LE(mostOpen, 3 * MaxReceivedLineLength);
        EXPECT_EQ(core.Terminal.size(), 1u);  // still the one open line
        EXPECT_EQ(cuts.count, 1);  // the cut is traced once
        EXPECT_EQ(openCuts.count, 1);
        // The next CR ends the line as usual, and the line starts afresh.
        const std::string cr = "\rN1 T1\r";
        ASSERT_EQ(::write(out, cr.data(), cr.size()), static_cast<ssize_t>(cr.size()));
        EXPECT_TRUE(kvtest::waitUntil([&] { return core.Terminal.size() >= 3; },
                                      [&] {
                                          core.Timer1Timer();
                                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                      }));
        EXPECT_EQ(core.Terminal.line(1), "N1 T1");
        EXPECT_EQ(core.RawLine, "");
        core.InstComm.Close();
        TQrObjComm::SetCharOfferHook(nullptr);
        if (master >= 0)
            ::close(master);
        if (peer >= 0)
            ::close(peer);
        platform::mapSerialPort(9, "");
    }
}

// Lines that wait on the line faster than they are taken (each costs 5 ms
// of the clock): a tick hands on what comes for about 100 ms and leaves the
// rest on the link, so the window gets to paint between ticks; the next
// ticks go on where it stopped, nothing lost and nothing twice, and a purge
// drops what was left as well.
TEST_F(ReceiveLoop, ATickStopsTakingLinesAfterATenthOfASecond)
{
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    platform::mapSerialPort(9, name);
    core.InstComm.SetPort(9);
    ASSERT_TRUE(core.InstComm.Open());

    std::string sent;
    for (int i = 1; i <= 200; ++i)
        sent += "N" + std::to_string(1000 + i) + " T15.000 P10.25\r\n";  // 24 bytes each
    ASSERT_EQ(::write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::string taken;
    TQrObjComm::SetCharOfferHook([&](int ch, int) {
        taken += static_cast<char>(ch);
        if (ch == '\r')
            clock.advance(5);
        return 0;
    });
    const auto waitForInput = [&](std::size_t bytes) {
        EXPECT_TRUE(kvtest::waitUntil([&] { return core.InstComm.InputCount() >= bytes; }))
            << core.InstComm.InputCount() << " of " << bytes << " bytes arrived";
    };
    // More than a tenth of a second's lines and the piece under way wait.
    waitForInput(25 * 24 + 256);
    const int64_t from = clock.nowMs();
    core.Timer1Timer();
    // 100 ms are 20 lines; the piece under way (256 bytes, 11 lines) is finished.
    EXPECT_GE(clock.nowMs() - from, 100);
    EXPECT_LE(clock.nowMs() - from, 100 + 11 * 5);
    EXPECT_LT(taken.size(), sent.size() / 4);
    EXPECT_EQ(sent.compare(0, taken.size(), taken), 0);
    EXPECT_GT(core.InstComm.InputCount(), 0);
    kvtest::waitUntil([&] { return taken.size() >= sent.size(); },
                      [&] {
                          waitForInput(1);
                          core.Timer1Timer();
                      });
    EXPECT_EQ(taken, sent);

    // What a tick leaves on the link goes with a purge.
    ASSERT_EQ(::write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    waitForInput(25 * 24 + 256);
    taken.clear();
    core.Timer1Timer();
    ASSERT_LT(taken.size(), sent.size());
    core.InstComm.PurgeInput();
    const std::size_t before = taken.size();
    core.Timer1Timer();
    EXPECT_EQ(taken.size(), before);
    EXPECT_EQ(core.InstComm.InputCount(), 0);

    core.InstComm.Close();
    ::close(master);
    platform::mapSerialPort(9, "");
}

TEST_F(ReceiveLoop, ALinkThatCannotOpenIsReportedOnceWithTheSystemsReason)
{
    platform::mapSerialPort(11, "/nonexistent/ttyKV");
    core.InstComm.SetUseIP(false);
    core.InstComm.SetPort(11);
    TraceCount failures("Cannot open COM11");
    TraceCount steps("Try start - createfile: COM11");
    EXPECT_FALSE(core.InstComm.Open());
    for (int tick = 0; tick < 5; ++tick)  // the keep-open request tries again every tick
        core.Timer1Timer();
    const std::string said = "Cannot open COM11: No such file or directory";
    EXPECT_EQ(view.indicator[1], kLinkClosed);
    EXPECT_EQ(view.status, said);
    EXPECT_EQ(std::count(core.Terminal.lines().begin(), core.Terminal.lines().end(), said), 1);
    EXPECT_EQ(failures.count, 1);
    EXPECT_EQ(steps.count, 1);  // the retries' steps are not traced again
    EXPECT_TRUE(core.InstComm.FWantOpen());

    // Another reason is told again (the port is now held by another program).
    kvtest::TempDir dir("kv-held");
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    platform::SerialPort holder;
    ASSERT_TRUE(holder.open(name));
    platform::mapSerialPort(11, name);
    core.Timer1Timer();
    core.Timer1Timer();
    EXPECT_EQ(failures.count, 2);
    EXPECT_EQ(view.status, said);  // the user was told at the first failure; the trace has the new one

    // Once it opens, the failure is gone.
    holder.close();
    core.Timer1Timer();
    core.Timer1Timer();
    EXPECT_EQ(view.indicator[1], kLinkOpen);
    EXPECT_EQ(core.InstComm.LastFailure(), "");
    EXPECT_EQ(view.status, "");
    core.InstComm.Close();
    ::close(master);
    platform::mapSerialPort(11, "");
}
