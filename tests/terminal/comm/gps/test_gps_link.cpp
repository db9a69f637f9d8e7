// The GPS input's datagram link read through the transport interface: real
// UDP datagrams on a loopback port keep their boundaries, and the same read
// step takes GPS text from an in-memory line and from a pseudo-terminal. The
// expected position is that of the published example sentence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory_link.h"
#include "platform/net.h"
#include "platform/device_transport.h"
#include "platform/transport.h"
#include "terminal/comm/gps/gps_link.h"
#include "terminal/comm/gps/gps_sentence.h"
#include "support/wait.h"

using namespace kvcomm;

namespace {

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

// Reads the link until `want` bytes came (or the wait is given up).
std::vector<std::string> readUntil(platform::Transport& link, std::size_t want)
{
    std::vector<std::string> got;
    std::size_t bytes = 0;
    const auto read = [&] {
        ReadGpsDatagrams(link, [&](const std::string& d) {
            got.push_back(d);
            bytes += d.size();
        });
    };
    read();
    kvtest::waitUntil([&] { return bytes >= want; },
                      [&] {
                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                          read();
                      });
    return got;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string s;
    for (const auto& p : parts)
        s += p;
    return s;
}

} // namespace

// Each datagram is one read, in the order sent; the link only receives, and
// a closed link reads nothing.
TEST(GpsLink, UdpDatagramsArriveWholeAndInOrder)
{
    platform::UdpSocket probe;
    ASSERT_TRUE(probe.bind(0, true));
    const int port = probe.localPort();
    probe.close();

    GpsUdpLink link(port);
    ASSERT_EQ(link.open(nullptr), platform::LinkStatus::Ok);
    ASSERT_TRUE(link.isOpen());
    EXPECT_GE(link.descriptor(), 0);

    platform::UdpSocket sender;
    const std::string first = kGga + "\r\n";
    const std::string second = kRmc + "\r\n" + kGga + "\r\n";
    ASSERT_EQ(sender.sendTo("127.0.0.1", port, first.data(), first.size()), long(first.size()));
    ASSERT_EQ(sender.sendTo("127.0.0.1", port, second.data(), second.size()), long(second.size()));

    const auto got = readUntil(link, first.size() + second.size());
    EXPECT_EQ(got, (std::vector<std::string>{first, second}));

    std::size_t written = 7;
    EXPECT_EQ(link.write("x", 1, 100, nullptr, written), platform::LinkStatus::NotSupported);
    EXPECT_EQ(written, 0u);

    link.close();
    std::string out;
    EXPECT_EQ(link.read(out, GpsDatagramLimit), platform::LinkStatus::NotOpen);
    bool delivered = false;
    ReadGpsDatagrams(link, [&](const std::string&) { delivered = true; });
    EXPECT_FALSE(delivered);
}

// The same read step over the serial-style links the instrument uses: the
// text the far end sends arrives, and its sentence gives the position.
TEST(GpsLink, SerialStyleLinksCarryTheSentences)
{
    struct Case {
        const char* name;
        bool pty;
    };
    for (const Case c : {Case{"in memory", false}, Case{"pseudo-terminal", true}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<platform::MemoryLink> mem;
        int master = -1;
        std::string device;
        if (c.pty) {
            int slave = -1;
            char name[256];
            ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
            ::close(slave);
            device = name;
        } else {
            mem = platform::addMemoryLink("gps-link");
            device = "mem:gps-link";
        }
        auto link = platform::openDeviceTransport(device);
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(link->open(nullptr), platform::LinkStatus::Ok);
        if (c.pty) {
            platform::LineSettings raw;
            raw.baud = 4800;
            link->setLine(raw);
        }

        const std::string text = kGga + "\r\n";
        if (c.pty)
            ASSERT_EQ(::write(master, text.data(), text.size()), ssize_t(text.size()));
        else
            mem->peerSend(text);

        const std::string got = joined(readUntil(*link, text.size()));
        EXPECT_EQ(got, text);
        const auto p = ParseGpsSentence(got.substr(0, got.find('\r')), "GPGGA");
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, (TGpsPosition{"48", "7.0380", "N", "11", "31.0000", "E"}));

        link->close();
        if (c.pty)
            ::close(master);
        else
            platform::removeMemoryLink("gps-link");
    }
}
