// The transports of links: the in-memory line and device schemes, a serial
// port over a real pseudo-terminal, TCP and HTTP over loopback sockets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/device_transport.h"
#include "platform/memory_link.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "support/stream_writer.h"
#include "support/wait.h"

using namespace platform;

namespace {

struct FakeClockScope {
    FakeClockScope() { setWaiter(&clock); }
    ~FakeClockScope() { setWaiter(nullptr); }
    FakeWaiter clock;
};

std::string readAll(Transport& t)
{
    std::string s;
    EXPECT_EQ(t.read(s, 1 << 20), LinkStatus::Ok);
    return s;
}

} // namespace

TEST(MemoryLine, CarriesBytesBothWaysAndShowsTheHostsEnd)
{
    FakeClockScope fake;
    auto line = addMemoryLink("t-both", 8);
    auto host = makeMemoryTransport("t-both");
    EXPECT_FALSE(line->host().open);
    ASSERT_EQ(host->open(nullptr), LinkStatus::Ok);
    EXPECT_TRUE(line->host().open);
    EXPECT_EQ(line->host().opens, 1);
    EXPECT_EQ(makeMemoryTransport("t-both")->open(nullptr), LinkStatus::Busy);  // one host at a time

    LineSettings s;
    s.baud = 4800;
    s.parity = 'E';
    s.dataBits = 7;
    ASSERT_EQ(host->setLine(s), LinkStatus::Ok);
    EXPECT_EQ(line->host().line.baud, 4800u);
    EXPECT_EQ(line->host().line.dataBits, 7);

    std::size_t written = 0;
    EXPECT_EQ(host->write("GI", 2, 100, nullptr, written), LinkStatus::Ok);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(line->peerTake(), "GI");

    // Both directions hold `capacity` bytes: the far end is held back, the
    // host's write stops where the line is full.
    EXPECT_EQ(line->peerSend("0123456789"), 8u);
    EXPECT_EQ(host->available(), 8u);
    std::string got;
    EXPECT_EQ(host->read(got, 5), LinkStatus::Ok);
    EXPECT_EQ(got, "01234");
    EXPECT_EQ(readAll(*host), "567");
    EXPECT_EQ(host->write("abcdefghij", 10, 100, nullptr, written), LinkStatus::TimedOut);
    EXPECT_EQ(written, 8u);
    line->peerTake();

    line->setModemBits(kModemCtsOn | kModemDsrOn);
    uint32_t bits = 0;
    EXPECT_EQ(host->modemStatus(bits), LinkStatus::Ok);
    EXPECT_EQ(bits, kModemCtsOn | kModemDsrOn);

    host->close();
    EXPECT_FALSE(line->host().open);
    removeMemoryLink("t-both");
    EXPECT_EQ(host->open(nullptr), LinkStatus::NotFound);
}

TEST(MemoryLine, TheFarEndRunsOnTheWaitersClockWhenTheHostUsesItsEnd)
{
    FakeClockScope fake;
    auto line = addMemoryLink("t-step");
    std::vector<int64_t> steps;
    // A peer that answers every byte a second after it came.
    int64_t due = 0;
    std::string pending;
    line->setStep([&](MemoryLink& l, int64_t now) {
        steps.push_back(now);
        const std::string in = l.peerTake();
        if (!in.empty()) {
            pending += in;
            due = now + 1000;
        }
        if (!pending.empty() && now >= due) {
            l.peerSend("<" + pending + ">");
            pending.clear();
        }
    });
    auto host = makeMemoryTransport(line);
    ASSERT_EQ(host->open(nullptr), LinkStatus::Ok);
    std::size_t written = 0;
    host->write("M", 1, 0, nullptr, written);
    EXPECT_EQ(host->available(), 0u);
    // A wait for input moves the fake clock until the answer is there.
    const int64_t before = fake.clock.nowMs();
    EXPECT_EQ(host->progress(5000, nullptr), LinkStatus::Ok);
    EXPECT_EQ(readAll(*host), "<M>");
    EXPECT_GE(fake.clock.nowMs() - before, 1000);
    EXPECT_LT(fake.clock.nowMs() - before, 1100);
    EXPECT_FALSE(steps.empty());
    line->setStep(nullptr);
}

TEST(MemoryLine, AHangUpIsSeenAfterTheLastBytesAndTheDeviceIsGone)
{
    FakeClockScope fake;
    auto line = addMemoryLink("t-hup");
    auto host = makeMemoryTransport("t-hup");
    ASSERT_EQ(host->open(nullptr), LinkStatus::Ok);
    line->peerSend("last words");
    line->hangUp();
    EXPECT_TRUE(host->hungUp());
    EXPECT_EQ(readAll(*host), "last words");
    std::string more;
    EXPECT_EQ(host->read(more, 100), LinkStatus::HungUp);
    uint32_t bits = 0;
    EXPECT_EQ(host->modemStatus(bits), LinkStatus::HungUp);
    std::size_t written = 0;
    EXPECT_EQ(host->write("x", 1, 0, nullptr, written), LinkStatus::HungUp);
    host->close();
    EXPECT_EQ(host->open(nullptr), LinkStatus::NotFound);
    removeMemoryLink("t-hup");
}

TEST(DeviceSchemes, NamesChooseTheTransport)
{
    auto line = addMemoryLink("t-scheme");
    int made = 0;
    registerDeviceScheme("kvtest", DeviceScheme{[&](const std::string& rest) {
                                                    ++made;
                                                    return makeMemoryTransport(rest);
                                                },
                                                [](const std::string& rest) { return rest == "t-scheme"; }});
    EXPECT_STREQ(openDeviceTransport("mem:t-scheme")->kind(), "memory");
    EXPECT_STREQ(openDeviceTransport("kvtest:t-scheme")->kind(), "memory");
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(openDeviceTransport("/dev/ttyS0")->kind(), "serial");
    EXPECT_STREQ(openDeviceTransport("./odd:name")->kind(), "serial");  // a path with a colon
    EXPECT_STREQ(openDeviceTransport("other:x")->kind(), "serial");     // no such scheme: a path

    EXPECT_TRUE(deviceTransportExists("mem:t-scheme"));
    EXPECT_FALSE(deviceTransportExists("mem:none"));
    EXPECT_TRUE(deviceTransportExists("kvtest:t-scheme"));
    EXPECT_FALSE(deviceTransportExists("kvtest:none"));
    EXPECT_TRUE(deviceTransportExists("/dev/null"));
    EXPECT_FALSE(deviceTransportExists("/nonexistent/tty"));
    removeMemoryLink("t-scheme");

    // The memory line in the COM number map is listed and opened like a port.
    auto listedLine = addMemoryLink("t-listed");
    mapSerialPort(57, "mem:t-listed");
    std::vector<SerialPortInfo> ports;
    listSerialPorts(ports);
    bool found = false;
    for (const auto& p : ports)
        found = found || (p.number == 57 && p.device == "mem:t-listed");
    EXPECT_TRUE(found);
    EXPECT_EQ(openDeviceTransport(serialDevicePath(57))->open(nullptr), LinkStatus::Ok);
    mapSerialPort(57, "");
    removeMemoryLink("t-listed");
}

TEST(SerialTransport, StatusCodesAndAHangUpOfTheOtherEnd)
{
    struct Case {
        const char* device;
        LinkStatus status;
        int error;
    };
    const Case cases[] = {{"/nonexistent/ttyKV", LinkStatus::NotFound, ENOENT}, {"", LinkStatus::NotFound, ENOENT}};
    for (const auto& c : cases) {
        auto t = makeSerialTransport(c.device);
        EXPECT_EQ(t->open(nullptr), c.status) << c.device;
        EXPECT_EQ(t->error(), c.error) << c.device;
        EXPECT_EQ(t->reason(c.status), std::strerror(c.error)) << c.device;
    }

    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    auto port = makeSerialTransport(name);
    ASSERT_EQ(port->open(nullptr), LinkStatus::Ok);
    auto second = makeSerialTransport(name);
    EXPECT_EQ(second->open(nullptr), LinkStatus::Busy);
    EXPECT_EQ(port->setLine(LineSettings{}), LinkStatus::Ok);
    ASSERT_EQ(::write(master, "OK\r\n", 4), 4);
    EXPECT_EQ(port->progress(2000, nullptr), LinkStatus::Ok);
    std::string got;
    EXPECT_EQ(port->read(got, 2), LinkStatus::Ok);  // never more than asked
    EXPECT_EQ(got, "OK");
    uint32_t bits = 99;
    EXPECT_EQ(port->modemStatus(bits), LinkStatus::Ok);  // no modem lines: 0
    EXPECT_EQ(bits, 0u);
    EXPECT_FALSE(port->hungUp());

    ::close(master);  // the instrument's end goes away
    EXPECT_TRUE(port->hungUp());
    EXPECT_EQ(port->modemStatus(bits), LinkStatus::HungUp);
    std::string after;
    EXPECT_EQ(port->read(after, 100), LinkStatus::HungUp);
}

namespace {

// A loopback peer: accepts one connection.
struct Peer {
    Peer() { EXPECT_TRUE(listener.listen(0)); }
    ~Peer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void accept() { fd = listener.accept(kvtest::kPatienceMs); }
    TcpListener listener;
    int fd = -1;
};

} // namespace

TEST(TcpTransport, ConnectReadInPiecesAndThePeersClose)
{
    Peer peer;
    TcpTransport t("127.0.0.1", peer.listener.port());
    const LinkStatus first = t.open(nullptr);
    EXPECT_TRUE(first == LinkStatus::Pending || first == LinkStatus::Ok);
    peer.accept();
    ASSERT_GE(peer.fd, 0);
    kvtest::waitUntil([&] { return t.progress(50, nullptr) != LinkStatus::Pending; }, [] {});
    ASSERT_TRUE(t.isOpen());

    // What the peer sends waits in the system until it is read, so the
    // reader decides how much is held; the peer closes its end after it.
    const std::string block(200000, 'x');
    kvtest::StreamWriter writer(peer.fd, block, block.size(), [&] { ::shutdown(peer.fd, SHUT_WR); });
    ASSERT_TRUE(writer.nonBlocking);
    // Reads until the status changes, as long as the reads bring something.
    std::string got;
    LinkStatus st = LinkStatus::Ok;
    kvtest::whileProgressing([&] { return st != LinkStatus::Ok; },
                             [&] {
                                 t.progress(100, nullptr);
                                 const std::size_t before = got.size();
                                 st = t.read(got, 16384);
                                 EXPECT_LE(got.size() - before, 16384u);
                             },
                             [&] { return got.size(); });
    writer.stop();
    EXPECT_EQ(st, LinkStatus::HungUp);
    EXPECT_EQ(t.error(), 0);  // an orderly close
    EXPECT_EQ(got, block);
    EXPECT_TRUE(t.hungUp());
    EXPECT_FALSE(t.isOpen());
}

TEST(TcpTransport, ConnectFailuresAnswerTheirStatus)
{
    TcpListener closed;
    ASSERT_TRUE(closed.listen(0));
    const int port = closed.port();
    closed.close();
    TcpTransport refused("127.0.0.1", port);
    LinkStatus st = refused.open(nullptr);
    kvtest::waitUntil([&] { return st != LinkStatus::Pending; }, [&] { st = refused.progress(50, nullptr); });
    EXPECT_EQ(st, LinkStatus::Refused);
    EXPECT_EQ(refused.error(), ECONNREFUSED);

    TcpTransport nowhere("no-such-host.invalid", 80);
    EXPECT_EQ(nowhere.open(nullptr), LinkStatus::NotFound);
}

TEST(HttpTransport, TheRequestCarriesCredentialsOnlyWhenBothAreGiven)
{
    struct Case {
        const char* user;
        const char* password;
        const char* auth;
    };
    const Case cases[] = {
        {"Aladdin", "open sesame", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"},  // RFC 7617's example
        {"admin", "", ""},
        {"", "s3cret", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpTransport::requestText("data.htm", "10.0.0.5", c.user, c.password),
                  std::string("GET /data.htm HTTP/1.1\r\nHost: 10.0.0.5\r\nConnection: Close\r\n") + c.auth + "\r\n")
            << c.user << ":" << c.password;
}
