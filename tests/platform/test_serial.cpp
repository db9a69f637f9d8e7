#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial.h"
#include "platform/settings.h"
#include "support/fifo.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void clearPortMap()
{
    Registry r;
    r.deleteKey("\\Software\\QRX\\RaVezed\\Ports\\Assigned");
    r.deleteKey("\\Software\\QRX\\RaVezed\\Ports");
}

// A tty class entry of the fake tree; `type` is the UART type file (ttyS only).
void addTty(const fs::path& root, const std::string& name, bool device = true, const char* type = nullptr)
{
    const fs::path dir = root / "sys/class/tty" / name;
    fs::create_directories(device ? dir / "device" : dir);
    if (type)
        kvtest::writeFileBytes(dir / "type", std::string(type) + "\n");
    fs::create_directories(root / "dev");
    kvtest::writeFileBytes(root / "dev" / name, "");
}

std::vector<std::pair<int, std::string>> listed()
{
    std::vector<SerialPortInfo> ports;
    EXPECT_TRUE(listSerialPorts(ports));
    std::vector<std::pair<int, std::string>> out;
    for (const auto& p : ports)
        out.emplace_back(p.number, fs::path(p.device).filename().string());
    return out;
}

struct RootScope {
    explicit RootScope(const std::string& r) { setSerialSysRoot(r); }
    ~RootScope() { setSerialSysRoot("/"); }
};

using Ports = std::vector<std::pair<int, std::string>>;

} // namespace

TEST(SerialPortMap, NumbersFollowDevicesAndExplicitEntriesWin)
{
    clearPortMap();
    kvtest::TempDir root("kv-sysfs");
    RootScope scope(root.str());
    addTty(root.path(), "ttyS0", true, "4");       // a UART that answered
    addTty(root.path(), "ttyS1", true, "0");       // listed by the driver, no hardware
    addTty(root.path(), "ttyUSB0");
    addTty(root.path(), "ttyACM0");
    addTty(root.path(), "rfcomm0");                // Bluetooth
    addTty(root.path(), "tty1", false);            // a virtual console
    fs::create_directories(root / "dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", root / "dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    kvtest::writeFileBytes(root / "dev/ttyFAKE", "");
    mapSerialPort(7, (root / "dev/ttyFAKE").string());

    EXPECT_EQ(listed(), (Ports{{1, "ttyACM0"}, {2, "ttyS0"}, {3, "ttyUSB0"}, {7, "ttyFAKE"}}));
    {
        Registry r;
        ASSERT_TRUE(r.openKey(kAssignedPortsKey, false));
        EXPECT_EQ(r.readString("COM3"), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    }

    // Numbers stay with their devices: an unplugged device keeps its number and
    // a new one gets the lowest number nobody holds.
    fs::remove_all(root / "sys/class/tty/ttyACM0");
    addTty(root.path(), "ttyUSB1");
    EXPECT_EQ(listed(), (Ports{{2, "ttyS0"}, {3, "ttyUSB0"}, {4, "ttyUSB1"}, {7, "ttyFAKE"}}));

    // An explicit entry takes a number over; the device moves to a free one.
    kvtest::writeFileBytes(root / "dev/ttyOTHER", "");
    mapSerialPort(3, (root / "dev/ttyOTHER").string());
    EXPECT_EQ(listed(), (Ports{{2, "ttyS0"}, {3, "ttyOTHER"}, {4, "ttyUSB1"}, {5, "ttyUSB0"}, {7, "ttyFAKE"}}));
    EXPECT_EQ(serialDevicePath(3), (root / "dev/ttyOTHER").string());
    EXPECT_EQ(serialDevicePath(5), (root / "dev/ttyUSB0").string());
    EXPECT_EQ(serialDevicePath(9), "");

    // An explicit entry whose device is missing is not a port of the list, but
    // opening its number still goes to that path (and fails there).
    mapSerialPort(8, (root / "dev/ttyGONE").string());
    EXPECT_EQ(listed().back(), (std::pair<int, std::string>{7, "ttyFAKE"}));
    EXPECT_EQ(serialDevicePath(8), (root / "dev/ttyGONE").string());
    clearPortMap();
}

// Without a USB serial device the machine has no /dev/serial/by-id folder:
// its built-in ports are listed all the same.
TEST(SerialPortMap, PortsAreListedWithoutAByIdFolder)
{
    clearPortMap();
    kvtest::TempDir root("kv-sysfs");
    RootScope scope(root.str());
    addTty(root.path(), "ttyS0", true, "4");
    addTty(root.path(), "ttyS1", true, "0");
    addTty(root.path(), "ttyACM0");
    ASSERT_FALSE(fs::exists(root / "dev/serial"));
    EXPECT_EQ(listed(), (Ports{{1, "ttyACM0"}, {2, "ttyS0"}}));
    clearPortMap();
}

TEST(SerialPortMap, UnreadableTreeListsOnlyExplicitEntries)
{
    clearPortMap();
    kvtest::TempDir root("kv-nosysfs");
    RootScope scope(root.str());
    kvtest::writeFileBytes(root / "port", "");
    mapSerialPort(4, (root / "port").string());
    std::vector<SerialPortInfo> ports;
    EXPECT_FALSE(listSerialPorts(ports));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].number, 4);
    EXPECT_TRUE(ports[0].explicitEntry);
    clearPortMap();
}

namespace {

// A pseudo-terminal pair; the test keeps the master and looks at the line
// settings through it (they are the slave's).
struct PtyPair {
    int master = -1;
    std::string slave;
    PtyPair()
    {
        int s = -1;
        char name[256];
        if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = name;
            ::close(s);
        }
    }
    ~PtyPair()
    {
        if (master >= 0)
            ::close(master);
    }
    termios attrs() const
    {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
};

} // namespace

TEST(SerialPort, LineSettingsReachThePort)
{
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave));
    EXPECT_TRUE(port.isPseudoTerminal());

    struct Case {
        char parity;
        uint8_t bits;
        uint8_t stop;
        bool xon;
        bool inpck, istrip, cstopb;
    };
    const Case cases[] = {
        {'N', 8, 0, false, false, false, false},
        {'E', 7, 0, false, true, true, false},
        {'O', 7, 2, true, true, true, true},
        {'M', 8, 1, false, true, false, true},  // 1.5 stop bits go out as 2
        {'S', 8, 0, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.parity));
        LineSettings s;
        s.baud = 4800;
        s.parity = c.parity;
        s.dataBits = c.bits;
        s.stopBits = c.stop;
        s.xonXoff = c.xon;
        ASSERT_TRUE(port.apply(s));  // the pseudo-terminal's refusal of 7 bits counts as done
        const termios t = pty.attrs();
        EXPECT_EQ(cfgetospeed(&t), B4800);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck);
        EXPECT_EQ((t.c_iflag & ISTRIP) != 0, c.istrip);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.xon);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);  // never waits on CTS
        LineSettings back;
        ASSERT_TRUE(port.current(back));
        EXPECT_EQ(back.parity, c.parity);
        EXPECT_EQ(back.dataBits, c.bits);
        EXPECT_EQ(back.xonXoff, c.xon);
    }
    LineSettings odd;
    odd.baud = 12345;
    EXPECT_FALSE(port.apply(odd));

    // No modem lines on a pseudo-terminal: status 0, not a lost device.
    uint32_t bits = 99;
    EXPECT_TRUE(port.modemStatus(bits));
    EXPECT_EQ(bits, 0u);
}

// With parity the port marks a byte that arrived with a parity error
// instead of dropping it; the marks are read back as the damaged-byte
// character, a break likewise, and a 0xFF received whole stays one 0xFF.
TEST(SerialPort, ParityErrorsAreMarkedNotDropped)
{
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave));
    for (const char parity : {'N', 'E', 'O', 'M', 'S'}) {
        SCOPED_TRACE(std::string(1, parity));
        LineSettings s;
        s.parity = parity;
        ASSERT_TRUE(port.apply(s));
        EXPECT_EQ((pty.attrs().c_iflag & PARMRK) != 0, parity != 'N');
        EXPECT_EQ(port.marksErrors(), parity != 'N');
    }
    port.close();

    // The marks as the port gives them, in pieces as reads may cut them.
    const std::string bad(1, ParityErrorByte);
    const struct {
        std::vector<std::string> reads;
        std::string bytes;
    } cases[] = {
        {{std::string("A\xff\x00" "BC", 5)}, "A" + bad + "C"},
        {{"A\xff", std::string("\x00", 1), "BC"}, "A" + bad + "C"},
        {{"\xff\xff"}, "\xff"},
        {{"\xff", "\xffZ"}, "\xffZ"},
        {{std::string("\xff\x00\x00", 3)}, bad},  // a break
        {{"plain text\r\n"}, "plain text\r\n"},
    };
    for (const auto& c : cases) {
        ParityMarkDecoder d;
        std::string out;
        for (const auto& r : c.reads)
            d.decode(r.data(), r.size(), out);
        EXPECT_EQ(out, c.bytes) << c.reads.front();
    }

    // End to end on a line with parity: the port doubles a 0xFF received
    // whole, the transport gives it back once.
    auto t = makeSerialTransport(pty.slave);
    ASSERT_EQ(t->open(nullptr), LinkStatus::Ok);
    LineSettings even;
    even.parity = 'E';
    ASSERT_EQ(t->setLine(even), LinkStatus::Ok);
    ASSERT_EQ(::write(pty.master, "A\xff" "B\r\n", 5), 5);
    std::string got;
    ASSERT_TRUE(kvtest::waitUntil([&] {
        t->read(got, 64);
        return got.size() >= 5;
    }));
    EXPECT_EQ(got, "A\xff" "B\r\n");
}

TEST(SerialPort, ReadsWithoutWaitingAndIsExclusive)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave));
    ASSERT_TRUE(port.apply(LineSettings{}));
    char buf[64];
    EXPECT_EQ(port.readSome(buf, sizeof buf), 0);
    ASSERT_EQ(::write(pty.master, "OK\r\n", 4), 4);
    ASSERT_TRUE(port.waitReadable(2000));
    EXPECT_EQ(port.readSome(buf, sizeof buf), 4);
    EXPECT_EQ(port.writeAll("G", 1, 100), 1);
    ASSERT_EQ(::read(pty.master, buf, 1), 1);
    EXPECT_EQ(buf[0], 'G');

    SerialPort second;
    EXPECT_FALSE(second.open(pty.slave));
    EXPECT_EQ(second.lastError(), EBUSY);
    port.close();
    EXPECT_TRUE(second.open(pty.slave));  // free again once closed

    SerialPort missing;
    EXPECT_FALSE(missing.open("/nonexistent/ttyX"));
    EXPECT_EQ(missing.lastError(), ENOENT);
}

TEST(SerialPort, CancelReleasesAnOpenThatWaits)
{
    kvtest::TempDir dir("kv-fifo");
    const std::string fifo = (dir / "port").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Canceller cancel;
    SerialPort port;
    auto opened = std::async(std::launch::async, [&] { return port.open(fifo, &cancel); });
    // Nobody writes to the pipe: the open waits.
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    cancel.cancel();
    ASSERT_EQ(opened.wait_for(std::chrono::milliseconds(kvtest::kPatienceMs)), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(port.lastError(), ECANCELED);
    EXPECT_TRUE(kvtest::pipeHasNoReader(fifo));  // nothing is left waiting in the open

    // Once reset, the same canceller lets an open through. The writer keeps
    // its end open until the open is done, so no earlier reader can take it.
    cancel.reset();
    // A writer that never gets in cancels the open, which then fails
    // instead of waiting for good.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int fd = -1;
        kvtest::waitUntil([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0 || done; });
        if (fd < 0)
            cancel.cancel();
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd >= 0)
            ::close(fd);
    });
    EXPECT_TRUE(port.open(fifo, &cancel));
    done = true;
    writer.join();
}
