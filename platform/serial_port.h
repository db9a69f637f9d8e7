#pragma once
// One serial port on POSIX termios, in the terms the rest of the system uses:
// the classic line settings (parity letters, data bits,
// stop-bit codes, DTR/RTS control modes, XON/XOFF), modem-status bits and
// non-blocking reads. The device is opened without waiting for its carrier,
// and every wait (a write, a device that is not ready) can be cut short
// through a Canceller, so another thread can release a port that hangs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cancel.h"
#include "platform/transport.h"

namespace platform {

// Baud rates the port can be set to (the termios speeds).
bool isSupportedBaud(uint32_t baud);

// With parity checked, the port marks each byte that arrived with a parity
// or framing error: 0xFF 0x00 and the byte (a break: 0xFF 0x00 0x00), and a
// 0xFF received whole comes doubled. The decoder gives back the bytes as
// received, each marked byte (and a break) as ParityErrorByte, so that a
// line holding one shows it was damaged on the way. It keeps its place
// between reads, as a mark may be cut by the end of one.
constexpr char ParityErrorByte = 0x1A;  // SUB: a character that arrived damaged

class ParityMarkDecoder {
public:
    void reset() { state_ = 0; }
    void decode(const char* in, std::size_t n, std::string& out);

private:
    int state_ = 0;  // 0: plain; 1: after 0xFF; 2: after 0xFF 0x00
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for this process alone (TIOCEXCL and an flock, so a port
    // that another program or link holds reports EBUSY). A terminal device is
    // opened without waiting. A named pipe is a one-way device: it is opened
    // for reading, and that open waits for a writer as a device that is not
    // ready waits, until `cancel` fires (ECANCELED); no thread is left behind.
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
    // With parity checked (marksErrors) the bytes carry the marks of
    // ParityMarkDecoder.
    long readSome(void* buf, std::size_t n);
    bool marksErrors() const { return marksErrors_; }
    // The other end hung up or the device went away (a read failed with EIO,
    // or the port reports a hang-up now).
    bool hungUp();
    // Writes every byte within `timeoutMs`; returns how many went out (fewer on
    // time-out or cancel), or -1 on an error before any byte went out.
    long writeAll(const void* buf, std::size_t n, int timeoutMs, const Canceller* cancel = nullptr);
    // Waits until input is waiting, `timeoutMs` passed or `cancel` fired.
    bool waitReadable(int timeoutMs, const Canceller* cancel = nullptr);
    // Bytes in the input queue, or -1.
    int inputCount();
    bool purgeInput();
    // The modem-status bits. A pseudo-terminal has no modem lines: status 0 and
    // success. False when the device stopped answering (gone, unplugged, the
    // other end of a pseudo-terminal closed).
    bool modemStatus(uint32_t& bits);

private:
    int fd_ = -1;
    int err_ = 0;
    bool pty_ = false;
    bool fifo_ = false;
    bool hungUp_ = false;
    std::string device_;
    DtrControl dtr_ = DtrControl::Enable;
    RtsControl rts_ = RtsControl::Enable;
    bool marksErrors_ = false;
    char applied_parity_ = 'N';
    uint8_t applied_bits_ = 8;
};

// The transport of a serial port (see platform/transport.h).
std::unique_ptr<Transport> makeSerialTransport(const std::string& device);

} // namespace platform
