#pragma once
// Serial ports on POSIX termios, in the terms the rest of the system uses:
// Windows COM numbers, the classic line settings (parity letters, data bits,
// stop-bit codes, DTR/RTS control modes, XON/XOFF), modem-status bits and
// non-blocking reads. Every wait (open, write) can be cut short through a
// Canceller, so another thread can release a port that hangs in the driver.
//
// Port numbers. The settings store keeps, under
//   Software\QRX\RaVezed\Ports            values COMn = device path (explicit, they win)
//   Software\QRX\RaVezed\Ports\Assigned   values COMn = stable identity of a device
// a persistent map from a device's stable identity (its /dev/serial/by-id name,
// else its sysfs path) to a COM number; a device seen for the first time gets
// the lowest free number. Ports present on the machine are read from
// <root>/sys/class/tty, where <root> is "/" unless changed (tests use a fake tree).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A cancel signal on an eventfd. Once cancel() is called every wait bound to it
// returns at once, until reset().
class Canceller {
public:
    Canceller();
    ~Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    void cancel();
    void reset();
    bool cancelled() const { return cancelled_.load(); }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> cancelled_{false};
};

enum class DtrControl { Enable, Disable, Handshake };
enum class RtsControl { Enable, Disable, Handshake, Toggle };

// The line settings of an open port (what the classic device control block held).
struct LineSettings {
    uint32_t baud = 9600;
    char parity = 'N';     // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space
    uint8_t dataBits = 8;  // 5..8
    uint8_t stopBits = 0;  // 0 one, 1 one and a half (sent as two), 2 two
    bool xonXoff = false;  // XON/XOFF flow control for output and input
    DtrControl dtr = DtrControl::Enable;
    RtsControl rts = RtsControl::Enable;
};

// Modem-status bits as the classic API reports them.
constexpr uint32_t kModemCtsOn = 0x10;
constexpr uint32_t kModemDsrOn = 0x20;
constexpr uint32_t kModemRingOn = 0x40;
constexpr uint32_t kModemRlsdOn = 0x80;

// Baud rates the port can be set to (the termios speeds).
bool isSupportedBaud(uint32_t baud);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for this process alone (TIOCEXCL and an flock, so a port
    // that another program or link holds reports EBUSY). The open itself may
    // block in the driver; it then returns as soon as `cancel` fires (ECANCELED).
    // A named pipe is a one-way device: it is opened for reading, and that open
    // waits for a writer as a device that is not ready waits.
    bool open(const std::string& device, const Canceller* cancel = nullptr);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& device() const { return device_; }
    bool isPseudoTerminal() const { return pty_; }

    // errno of the last failed call (0 after a success).
    int lastError() const { return err_; }

    // Applies the whole set: raw 8-bit transfer, the speed, framing, XON/XOFF
    // and the DTR/RTS lines. The port never waits on CTS or DSR (no hardware
    // output flow control is ever set). On a pseudo-terminal, whose character
    // size and parity do not stick, the refusal of that part counts as done.
    bool apply(const LineSettings& s);
    // The settings in force (the DTR/RTS modes as last applied).
    bool current(LineSettings& s);

    // Reads what is waiting, without waiting: bytes read (0 when nothing), or -1.
    long readSome(void* buf, std::size_t n);
    // Writes every byte within `timeoutMs`; returns how many went out (fewer on
    // time-out or cancel), or -1 on an error before any byte went out.
    long writeAll(const void* buf, std::size_t n, int timeoutMs, const Canceller* cancel = nullptr);
    // Waits until input is waiting, `timeoutMs` passed or `cancel` fired.
    bool waitReadable(int timeoutMs, const Canceller* cancel = nullptr);
    // Bytes in the input queue, or -1.
    int inputCount();
    bool purgeInput();
    // The modem-status bits. A pseudo-terminal has no modem lines: status 0 and
    // success. False only when the device stopped answering (gone, unplugged).
    bool modemStatus(uint32_t& bits);

private:
    int fd_ = -1;
    int err_ = 0;
    bool pty_ = false;
    bool fifo_ = false;
    std::string device_;
    DtrControl dtr_ = DtrControl::Enable;
    RtsControl rts_ = RtsControl::Enable;
    char applied_parity_ = 'N';
    uint8_t applied_bits_ = 8;
};

// ---- Port numbers and the port list ----

inline constexpr const char* kPortsKey = "\\Software\\QRX\\RaVezed\\Ports";
inline constexpr const char* kAssignedPortsKey = "\\Software\\QRX\\RaVezed\\Ports\\Assigned";

struct SerialPortInfo {
    int number = 0;         // the COM number
    std::string device;     // path to open
    std::string identity;   // stable identity (explicit entries: the path)
    bool explicitEntry = false;
};

// The root under which /sys/class/tty, /dev and /dev/serial/by-id are read.
// Default "/", or $KV_SYS_ROOT when set.
std::string serialSysRoot();
void setSerialSysRoot(const std::string& root);

// The ports present, sorted by number: explicit entries whose device exists, and
// the serial devices of the tty class (Bluetooth ports, virtual consoles and
// UARTs without hardware left out), numbering new devices as it goes. False when
// the tty class could not be read (the explicit entries are still listed).
bool listSerialPorts(std::vector<SerialPortInfo>& ports);

// The device of a COM number; empty when no such port is known.
std::string serialDevicePath(int number);

// Writes the explicit entry COMn = device (empty device removes it).
void mapSerialPort(int number, const std::string& device);

} // namespace platform
