/*
 * Exercises TQrObjComm over serial, TCP, HTTP and UDP links. Serial tests map a pseudo-terminal to
 * a COM number, write the instrument's bytes on the master end and read the settings the link made
 * through it. Network tests talk to loopback servers on their own threads. A FakeWaiter installed
 * with setWaiter records the link's pauses and must be removed before it goes out of scope.
 * Process-wide state, meaning port mappings, static hooks and trace sinks, is undone at the end of
 * each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/trace.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/comm/qr_obj_comm.h"

using namespace kvcomm;

namespace {

// A pseudo-terminal mapped to a COM number; the test holds the instrument's end.
struct PtyPort {
    // Stays -1 if openpty fails.
    int master = -1;
    std::string slave;
    int number;
    // If openpty fails, the COM number is mapped to the empty name, which is the same value the
    // destructor uses to unmap it.
    explicit PtyPort(int com) : number(com)
    {
        int s = -1;
        char name[256];
        if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = name;
            ::close(s);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
        platform::mapSerialPort(com, slave);
    }
    ~PtyPort()
    {
        platform::mapSerialPort(number, "");
        if (master >= 0)
            ::close(master);
    }
    // Collects every byte that arrives within waitMs, sleeping 5 ms whenever nothing is there. It
    // always waits the full time, even after data has come.
    std::string drain(int waitMs = 200)
    {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return out;
    }
    // tcgetattr on the master end reads the settings that the link applied to the slave end.
    termios attrs() const
    {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
};

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

TEST(CommSerial, OpensWithTheLinkSettingsAndTracesItsSteps)
{
    PtyPort pty(3);
    std::vector<std::string> log;  // outlives the link, which traces its close
    TQrObjComm link;
    // The first 25 characters of each log line are cut off, so the comparisons look only at what
    // follows.
    link.SetOnLog([&](const std::string& l) { log.push_back(l.substr(25)); });
    link.SetPort(3);
    link.SetBaud(4800);
    link.SetParity('e');
    link.SetWlen(7);
    ASSERT_TRUE(link.Open());
    EXPECT_TRUE(link.IsOpen());
    // -999 is the handle of a link that is not open, as the failed second open and the close below
    // also show.
    EXPECT_NE(link.FHandle(), -999);
    const termios t = pty.attrs();
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_TRUE(t.c_iflag & INPCK);  // lower-case 'e' is even parity with checking
    for (const char* step : {"Try start: COM3:4800,e", "Try start - createfile: COM3:4800,e",
                             "Try start - SetComState: COM3:4800,e", "Start: COM3:4800,e"})
        EXPECT_TRUE(contains(log, step)) << step;

    // A second link on the same port finds it busy.
    TQrObjComm other;
    other.SetPort(3);
    EXPECT_FALSE(other.Open());
    EXPECT_FALSE(other.FIsOpen());
    EXPECT_EQ(other.FHandle(), -999);

    // Settings changed while open wait for the next open; 'x' is no parity.
    link.SetParity('x');
    link.SetWlen(8);
    EXPECT_TRUE(pty.attrs().c_iflag & INPCK);
    ASSERT_TRUE(link.Open());
    EXPECT_FALSE(pty.attrs().c_iflag & INPCK);

    log.clear();
    link.Close();
    EXPECT_FALSE(link.FIsOpen());
    EXPECT_EQ(link.FHandle(), -999);
    // An explicit close withdraws the keep-open request, unlike the hang-up in
    // AHungUpInstrumentClosesTheLinkAndTheReasonIsKept.
    EXPECT_FALSE(link.FWantOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"Stoping: COM3", "Stop: COM3"}));
    EXPECT_FALSE(link.WriteText("G"));  // closed: nothing written
}

TEST(CommSerial, ModeChangesOnAnOpenPortTouchOnlyTheirOwnField)
{
    PtyPort pty(4);
    TQrObjComm link;
    link.SetPort(4);
    link.SetXonXoff(true);
    link.SetDTRMode(DTRHandshake);
    ASSERT_TRUE(link.Open());
    EXPECT_TRUE(pty.attrs().c_iflag & IXON);
    // Changing the DTR mode on an open port leaves the XON/XOFF flag as it was, while turning
    // XON/XOFF off is applied at once.
    link.SetDTRMode(DTRHigh);
    EXPECT_EQ(link.DTRMode(), DTRHigh);
    EXPECT_TRUE(pty.attrs().c_iflag & IXON);  // XON/XOFF untouched
    link.SetXonXoff(false);
    EXPECT_FALSE(pty.attrs().c_iflag & IXON);  // takes effect at once
    // A pseudo-terminal has no modem lines: status 0 and the link stays open.
    EXPECT_EQ(link.GetModemStatus(), 0u);
    EXPECT_FALSE(link.GetCTS());
    EXPECT_TRUE(link.IsOpen());
}

TEST(CommSerial, ReadTextDropsNulBytesAndTracesTheCounts)
{
    PtyPort pty(5);
    std::vector<std::string> log;  // outlives the link, which traces its close
    TQrObjComm link;
    link.SetOnLog([&](const std::string& l) { log.push_back(l.substr(25)); });
    link.SetPort(5);
    ASSERT_TRUE(link.Open());
    std::string text;
    // With nothing waiting, ReadText returns false and leaves the text empty.
    EXPECT_FALSE(link.ReadText(text));
    EXPECT_EQ(text, "");

    struct Case {
        std::string bytes, text, trace;
    };
    // NUL bytes are dropped from the text. The trace shows "[received/kept]" when the counts
    // differ and "[count]" when they match, with CR and LF escaped.
    const Case cases[] = {
        {std::string("A\0B\r\n", 5), "AB\r\n", "[5/4]AB\\r\\n"},
        {"OK\r\n", "OK\r\n", "[4]OK\\r\\n"},
    };
    for (const auto& c : cases) {
        log.clear();
        ASSERT_EQ(::write(pty.master, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        // InputCount counts raw bytes, including the NUL, so all 5 bytes have arrived before the
        // read.
        kvtest::waitUntil([&] { return link.InputCount() >= c.bytes.size(); });
        EXPECT_EQ(link.InputCount(), c.bytes.size());
        ASSERT_TRUE(link.ReadText(text));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(log, std::vector<std::string>{c.trace});
    }

    ASSERT_EQ(::write(pty.master, "junk", 4), 4);
    // The wait lets "junk" arrive before PurgeInput, so the purge is what removes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link.PurgeInput();
    EXPECT_FALSE(link.ReadText(text));

    link.Close();
    // On a closed link ReadText fails and puts an "Err: " text into its argument.
    EXPECT_FALSE(link.ReadText(text));
    EXPECT_EQ(text.rfind("Err: ", 0), 0u);
}

TEST(CommSerial, RadioDongleIsAddressedAfterTheOpen)
{
    PtyPort pty(6);
    platform::FakeWaiter clock;
    std::vector<int64_t> sleeps;
    int64_t last = clock.nowMs();
    // Records the gap between successive sleeps on the fake clock, starting from the clock's time
    // when the test began.
    clock.onSleep = [&](int64_t now) {
        sleeps.push_back(now - last);
        last = now;
    };
    platform::setWaiter(&clock);
    TQrObjComm link;
    link.SetPort(6);
    link.SetRadioDongle(true, "7");
    ASSERT_TRUE(link.Open());
    // The waiter is removed right after the open, so the link stops using it; drain runs on the
    // real clock.
    platform::setWaiter(nullptr);
    // The bytes the open sends for address "7", with two pauses between steps: 200 ms, then 150
    // ms.
    EXPECT_EQ(pty.drain(), "\x12r0007\x12t0007");
    EXPECT_EQ(sleeps, (std::vector<int64_t>{200, 150}));
}

TEST(CommHooks, CloseNotifiesAndCharactersAreOffered)
{
    std::vector<std::string> calls;
    TQrObjComm link;
    // The hooks are static and shared by every link. Close calls them even on a link that was
    // never opened, first the closed hook and then the guard.
    TQrObjComm::SetLinkClosedHook([&](TQrObjComm& l) { calls.push_back(&l == &link ? "closed" : "other"); });
    TQrObjComm::SetCloseGuardHook([&](TQrObjComm& l) { calls.push_back(&l == &link ? "guard" : "other"); });
    TQrObjComm::SetCharOfferHook([&](int ch, int pos) { return ch == 'x' && pos == 2 ? 1 : 0; });
    link.Close();
    EXPECT_EQ(calls, (std::vector<std::string>{"closed", "guard"}));
    EXPECT_TRUE(TQrObjComm::OfferChar('x', 2));
    EXPECT_FALSE(TQrObjComm::OfferChar('y', 2));
    // All three hooks are reset because their lambdas capture this test's locals; with no char
    // hook, OfferChar returns false.
    TQrObjComm::SetLinkClosedHook(nullptr);
    TQrObjComm::SetCloseGuardHook(nullptr);
    TQrObjComm::SetCharOfferHook(nullptr);
    EXPECT_FALSE(TQrObjComm::OfferChar('x', 2));
}

TEST(CommPorts, SelectionNamesAndThePortList)
{
    kvtest::TempDir root("kv-sysfs");
    // The serial device root is redirected to the temp folder, and both the root and the two
    // mappings are put back before the selection cases.
    platform::setSerialSysRoot(root.str());
    std::filesystem::create_directories(root / "sys/class/tty/rfcomm0/device");
    kvtest::writeFileBytes(root / "COM10", "");
    kvtest::writeFileBytes(root / "COM3", "");
    platform::mapSerialPort(10, (root / "COM10").string());
    platform::mapSerialPort(3, (root / "COM3").string());

    TQrObjComm link;
    // The list is in port-number order, so Com3 comes before Com10.
    EXPECT_EQ(link.FPortList(), (std::vector<std::string>{"Com3", "Com10"}));
    link.EnableIP = true;
    link.SetUseTCP(false);
    EXPECT_TRUE(link.RefreshPortList());
    EXPECT_EQ(link.FPortList(), (std::vector<std::string>{"Com3", "Com10", "UDP"}));
    EXPECT_EQ(link.FPortDevices().back(), "Network");
    platform::mapSerialPort(10, "");
    platform::mapSerialPort(3, "");
    platform::setSerialSysRoot("/");

    struct Case {
        const char* name;
        uint8_t port;
        bool ip;
        const char* portName;
    };
    // From port 2, serial: each selection in turn.
    const Case cases[] = {
        {"Com5", 5, false, "Com5"}, {"Com0", 5, false, "Com5"}, {"xyz", 5, false, "Com5"},
        {"UDP", 5, true, "UDP"},    {"Disabled", 0, false, "Disabled"}, {"Com12", 12, false, "Com12"},
    };
    link.SetPort(2);
    for (const auto& c : cases) {
        link.SelectPort(c.name);
        EXPECT_EQ(link.Port(), c.port) << c.name;
        EXPECT_EQ(link.UseIP(), c.ip) << c.name;
        EXPECT_EQ(link.FPortName(), c.portName) << c.name;
    }
    // The name after each setter, as these expectations give it: port 0 reads "Disabled", then
    // "Com0" once UseIP is set false, and "TCP/IP" with TCP and IP both on.
    link.SetPort(0);
    EXPECT_EQ(link.FPortName(), "Disabled");
    link.SetUseIP(false);
    EXPECT_EQ(link.FPortName(), "Com0");
    link.SetUseTCP(true);
    link.SetUseIP(true);
    EXPECT_EQ(link.FPortName(), "TCP/IP");
}

TEST(CommText, StripTagsAndBase64)
{
    // Each <...> is removed. An unclosed '<' removes everything from it to the end.
    const std::pair<const char*, const char*> tags[] = {
        {"<b>N0001</b> T15.0", "N0001 T15.0"},
        {"a<br>b<", "ab"},
        {"no tags", "no tags"},
        {"x <unclosed tag", "x "},
    };
    for (const auto& [in, out] : tags)
        EXPECT_EQ(TQrObjComm::StripTags(in), out) << in;
    const std::pair<const char*, const char*> b64[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"admin:s3cret", "YWRtaW46czNjcmV0"},
    };
    for (const auto& [in, out] : b64)
        EXPECT_EQ(TQrObjComm::EncodeBase64(in), out) << in;
    // Bytes above 0x7F are encoded as unsigned values. HttpStatusCode reads the number after an
    // "HTTP/x.y" prefix and gives 0 for other text.
    EXPECT_EQ(TQrObjComm::EncodeBase64("\xff\xfe"), "//4=");
    EXPECT_EQ(HttpStatusCode("HTTP/1.1 404 Not Found\r\n"), 404);
    EXPECT_EQ(HttpStatusCode("HTTP/1.0 200 OK"), 200);
    EXPECT_EQ(HttpStatusCode("N0001 T15.0"), 0);
}

namespace {

// One loopback TCP connection served by a thread: it records the request and
// answers with `reply` (then closes, unless `hold`).
struct OneShotServer {
    // listen(0) takes a free port, which the tests read back with listener.port().
    platform::TcpListener listener;
    std::thread thread;
    std::string request;
    std::atomic<bool> done{false};
    explicit OneShotServer(std::string reply, bool hold = false)
    {
        listener.listen(0);
        // Accepts one connection within kPatienceMs and reads until the blank line that ends the
        // headers, or until the peer closes. It then writes the reply, holds for 300 ms if asked,
        // closes and sets done. The reply is captured by value because the constructor's parameter
        // goes away.
        thread = std::thread([this, reply, hold] {
            const int c = listener.accept(kvtest::kPatienceMs);
            if (c < 0)
                return;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            (void)!::write(c, reply.data(), reply.size());
            if (hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(c);
            done = true;
        });
    }
    // Joins the thread, so it never outlives the listener and request it uses.
    ~OneShotServer()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Pumps the link's messages until its connect attempt has finished.
void waitOpen(TQrObjComm& link)
{
    kvtest::waitUntil([&] { return !link.Connecting(); }, [&] { link.ProcessMessages(10); });
}

} // namespace

// The request carries a Basic authorisation line only when both the user and the password are
// given. The reply arrives raw, headers included, and the link reports itself closed once the
// server closes.
TEST(CommHttp, GetSendsTheRequestAndTheReplyArrivesUntilThePeerCloses)
{
    struct Case {
        const char* user;
        const char* password;
        const char* auth;
    };
    const Case cases[] = {
        {"admin", "s3cret", "Authorization: Basic YWRtaW46czNjcmV0\r\n"},
        {"admin", "", ""},  // no password: no authorisation line
        {"", "", ""},
    };
    for (const auto& c : cases) {
        OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>N0001 T15.0</p>\r\n");
        TQrObjComm link;
        link.SetUseIP(true);
        link.IPaddress = "127.0.0.1";
        link.TCPPort = server.listener.port();
        link.SetHttpCredentials(c.user, c.password);
        link.HttpGet("dump.htm");
        ASSERT_TRUE(link.IsOpen());
        std::string reply, text;
        // Reads whatever has arrived on each pump until the link reports itself closed.
        kvtest::waitUntil([&] { return !link.IsOpen(); },
                          [&] {
                              link.ProcessMessages(10);
                              if (link.InputCount() && link.ReadText(text))
                                  reply += text;
                          });
        EXPECT_FALSE(link.IsOpen());  // the server closed: the link says so
        EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>N0001 T15.0</p>\r\n");
        // The thread writes the request, so it is joined before the request is read.
        server.thread.join();
        EXPECT_EQ(server.request, std::string("GET /dump.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Close\r\n") +
                                      c.auth + "\r\n");
    }
}

TEST(CommTcp, ConnectOutcomes)
{
    // Refused: the error closes the link.
    platform::TcpListener closed;
    ASSERT_TRUE(closed.listen(0));
    const int port = closed.port();
    closed.close();
    TQrObjComm link;
    link.SetUseIP(true);
    link.IPaddress = "127.0.0.1";
    link.TCPPort = port;
    EXPECT_FALSE(link.Open());
    waitOpen(link);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Connecting());
    EXPECT_TRUE(link.FConnectFailed());
    EXPECT_FALSE(link.FWantOpen());

    // A host that does not resolve starts no connect.
    link.IPaddress = "no-such-host.invalid";
    // Names under ".invalid" never resolve, so Open fails before any connect starts.
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.Connecting());

    // Writing and reading a live connection; the peer's close shows on the next read.
    OneShotServer server("N0001 T15.0\r\n");
    link.IPaddress = "127.0.0.1";
    link.TCPPort = server.listener.port();
    link.Open();
    waitOpen(link);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.WriteText("\r\n\r\n"));
    std::string all, text;
    kvtest::waitUntil([&] { return server.done.load(); }, [&] { link.ProcessMessages(10); });
    server.thread.join();
    // 13 is the length of "N0001 T15.0\r\n": 11 characters and CR LF.
    kvtest::waitUntil([&] { return all.size() >= 13; },
                      [&] {
                          link.ProcessMessages(10);
                          if (link.ReadText(text))
                              all += text;
                      });
    EXPECT_EQ(all, "N0001 T15.0\r\n");
    // This read finds the peer's close, after which the link is shut and refuses writes.
    link.ReadText(text);
    EXPECT_FALSE(link.FIsOpen());
    EXPECT_FALSE(link.WriteText("G"));
}

// The 70000 bytes leave as 65500 + 4500, with pauses of 100 ms and then 10 ms on the fake clock.
// The repeating A-Z pattern makes any loss or reordering show in the comparison.
TEST(CommUdp, LongTextLeavesInDatagramsOfAtMost65500Bytes)
{
    platform::UdpSocket receiver;
    ASSERT_TRUE(receiver.bind(0, true));
    platform::FakeWaiter clock;
    std::vector<int64_t> sleeps;
    int64_t last = clock.nowMs();
    clock.onSleep = [&](int64_t now) {
        sleeps.push_back(now - last);
        last = now;
    };
    platform::setWaiter(&clock);

    TQrObjComm link;
    link.SetUseIP(true);
    link.SetUseTCP(false);
    link.IPaddress = "127.0.0.1";
    link.TCPPort = receiver.localPort();
    EXPECT_TRUE(link.Open());
    EXPECT_FALSE(link.IsOpen());  // UDP never reports open ...
    std::string text(70000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('A' + i % 26);
    EXPECT_TRUE(link.WriteText(text));  // ... yet writes
    platform::setWaiter(nullptr);

    std::string got;
    std::vector<long> sizes;
    std::vector<char> buf(70000);
    // Receives until the whole text is in, or until a receive brings nothing within 1000 ms.
    for (long n; (n = receiver.receive(buf.data(), buf.size(), 1000)) > 0;) {
        sizes.push_back(n);
        got.append(buf.data(), static_cast<std::size_t>(n));
        if (got.size() >= text.size())
            break;
    }
    EXPECT_EQ(sizes, (std::vector<long>{65500, 4500}));
    EXPECT_EQ(got, text);
    EXPECT_EQ(sleeps, (std::vector<int64_t>{100, 10}));

    // A serial link that sends by UDP.
    TQrObjComm aux;
    // A serial link with SendUDP set writes by UDP without being opened.
    aux.SendUDP = true;
    aux.IPaddress = "127.0.0.1";
    aux.TCPPort = receiver.localPort();
    platform::setWaiter(&clock);
    EXPECT_TRUE(aux.WriteText("$GPGGA\r\n"));
    platform::setWaiter(nullptr);
    const long n = receiver.receive(buf.data(), buf.size(), 1000);
    // max(n, 0) keeps a failed receive from becoming a huge size_t length.
    EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(std::max(n, 0L))), "$GPGGA\r\n");
}

// The link notices the kill through its reads, closes and keeps the reason in LastFailure. The
// keep-open request stays, and a deliberate Close clears the reason.
TEST(CommFailures, AHungUpInstrumentClosesTheLinkAndTheReasonIsKept)
{
    // A simulated instrument killed mid-session over a real pseudo-terminal.
    kvsim::Simulator sim;
    sim.start("kv500");
    sim.mapTo(44);
    TQrObjComm link;
    link.SetPort(44);
    ASSERT_TRUE(link.Open());
    EXPECT_TRUE(link.WriteText("I"));
    std::string text;
    kvtest::waitUntil([&] { return link.ReadText(text); });
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(link.LastFailure(), "");

    sim.kill();
    kvtest::waitUntil([&] { return !link.FIsOpen(); },
                      [&] {
                          link.ReadText(text);
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      });
    EXPECT_FALSE(link.FIsOpen());
    EXPECT_EQ(link.FHandle(), -999);
    EXPECT_TRUE(link.FWantOpen());  // the keep-open request stands
    EXPECT_EQ(link.LastFailure(), "COM44 closed: the other end hung up");
    link.Close();  // closed on purpose: nothing to report
    EXPECT_EQ(link.LastFailure(), "");
    platform::mapSerialPort(44, "");
}

TEST(CommFailures, AnOpenThatThrowsIsReportedWithItsReason)
{
    // The factory throws, so opening any port mapped to "kvbroken:..." raises an exception. Open
    // turns it into a false result and a message in both LastFailure and the log.
    platform::registerDeviceScheme("kvbroken", platform::DeviceScheme{[](const std::string&) -> std::unique_ptr<platform::Transport> {
        throw std::runtime_error("the driver is not loaded");
    }, {}});
    platform::mapSerialPort(45, "kvbroken:x");
    std::vector<std::string> log;
    TQrObjComm link;
    link.SetOnLog([&](const std::string& l) { log.push_back(l.substr(25)); });
    link.SetPort(45);
    EXPECT_FALSE(link.Open());
    EXPECT_FALSE(link.FIsOpen());
    EXPECT_EQ(link.LastFailure(), "Cannot open COM45: the driver is not loaded");
    EXPECT_TRUE(contains(log, "Cannot open COM45: the driver is not loaded"));
    platform::mapSerialPort(45, "");
}

TEST(CommHttp, ThePasswordIsNeverTraced)
{
    std::vector<std::string> lines;
    std::mutex m;
    // Both callbacks push under one mutex. The sink is removed before the lines are checked, so
    // nothing more is added during the checks.
    const int sink = platform::addTraceSink([&](const std::string& l) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(l);
    });
    {
        OneShotServer server("HTTP/1.1 200 OK\r\n\r\nok\r\n");
        TQrObjComm link;
        link.SetOnLog([&](const std::string& l) {
            std::lock_guard<std::mutex> lock(m);
            lines.push_back(l);
        });
        link.SetUseIP(true);
        link.UseHTTP = true;
        link.IPaddress = "127.0.0.1";
        link.TCPPort = server.listener.port();
        link.SetHttpCredentials("admin", "Pa55-w0rd");
        link.HttpGet("data.htm");
        kvtest::waitUntil([&] { return !link.IsOpen(); },
                          [&] {
                              link.ProcessMessages(10);
                              std::string text;
                              link.ReadText(text);
                          });
        server.thread.join();
        // The header was really sent, so the absence checks below cover a request that did carry
        // the password.
        EXPECT_NE(server.request.find("Authorization: Basic "), std::string::npos);  // it was sent
    }
    platform::removeTraceSink(sink);
    const std::string encoded = TQrObjComm::EncodeBase64("admin:Pa55-w0rd");
    EXPECT_FALSE(lines.empty());
    for (const auto& l : lines) {
        // Neither the plain password nor the Base64 form of "user:password" may appear in any
        // trace or log line.
        EXPECT_EQ(l.find("Pa55-w0rd"), std::string::npos) << l;
        EXPECT_EQ(l.find(encoded), std::string::npos) << l;
    }
}

TEST(CommThreads, ALinkIsFoundByItsIdWhileItExists)
{
    // WithLink finds a live link by its Id, calls the function with it and returns true.
    auto link = std::make_unique<TQrObjComm>();
    const uint64_t id = link->Id();
    TQrObjComm other;
    EXPECT_NE(other.Id(), id);
    TQrObjComm* seen = nullptr;
    EXPECT_TRUE(TQrObjComm::WithLink(id, [&](TQrObjComm& l) { seen = &l; }));
    EXPECT_EQ(seen, link.get());

    // Another thread asks for it while this one frees it: it is either found
    // whole or not at all.
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    // This thread keeps looking the link up while the main thread destroys it. Each lookup must
    // either see the whole link or return false.
    std::thread asker([&] {
        while (!stop)
            TQrObjComm::WithLink(id, [&](TQrObjComm& l) { found += l.Port() == 1; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    link.reset();
    stop = true;
    asker.join();
    // Once the link is destroyed, its Id finds nothing and the function is never called.
    EXPECT_FALSE(TQrObjComm::WithLink(id, [](TQrObjComm&) { FAIL() << "a freed link was found"; }));
}
