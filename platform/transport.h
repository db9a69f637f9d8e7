#pragma once
// Links to instruments and servers. Every way of reaching a peer is one small
// interface: a serial port (platform/serial.h), a TCP connection and HTTP over
// it, UDP datagrams (platform/net.h), and an in-memory line whose far end a
// simulated instrument or a test plays (platform/memory_link.h). The
// communication component drives whichever one its settings choose.
//
// Operations answer with a LinkStatus, never with text; after a failure,
// error() holds the system's error number behind it (0 when there is none)
// and reason() puts both into words for the user.
//
// Which transport a serial-style device name opens: platform/device_transport.h.
//
// Threads: one thread uses a transport; another may only fire the Canceller
// given to a wait.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cancel.h"

namespace platform {

enum class LinkStatus : uint8_t {
    Ok,            // done
    Pending,       // under way in the background (a connect); progress() moves it on
    NotOpen,       // the transport is closed
    HungUp,        // the peer hung up or the device went away
    Cancelled,     // a Canceller ended the wait
    TimedOut,      // the time limit came first
    NotFound,      // no such device, or the host name does not resolve
    Busy,          // another program or link holds the device
    Refused,       // the peer refused the connection
    Denied,        // no permission
    NotSupported,  // means nothing for this kind of link (line settings on a socket)
    Failed,        // any other failure; error() tells which
};

// A short name of the status for trace lines ("hung up", "busy", ...).
const char* linkStatusName(LinkStatus s);
// The status that a system error number stands for.
LinkStatus linkStatusOfError(int err);

enum class DtrControl { Enable, Disable, Handshake };
enum class RtsControl { Enable, Disable, Handshake, Toggle };

// The line settings of a serial port (what the classic device control block held).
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

class Transport {
public:
    virtual ~Transport() = default;

    // The kind of link ("serial", "tcp", "http", "udp", "memory") and where it
    // goes (the device, or host:port), for trace lines and messages.
    virtual const char* kind() const = 0;
    virtual std::string endpoint() const = 0;

    // Opens the link: Ok when open, Pending when the open goes on in the
    // background (a connect: see progress()), else why it failed. A wait
    // inside the open ends when `cancel` fires.
    virtual LinkStatus open(const Canceller* cancel) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The system descriptor of an open link (-1 when it has none).
    virtual int descriptor() const { return -1; }

    // Waits up to waitMs (0: not at all) for the link's next event (a connect
    // done, input arrived, the peer hung up, the canceller) and answers the
    // link's state: Ok when open, Pending while the open is under way, else
    // why it is not open.
    virtual LinkStatus progress(int waitMs, const Canceller* cancel) = 0;

    // Appends to `out` at most `max` bytes that have arrived, without waiting.
    // Ok also when nothing was there; HungUp once the peer has hung up and
    // nothing more is left to read.
    virtual LinkStatus read(std::string& out, std::size_t max) = 0;
    // Bytes waiting to be read (0 when none, unknown or closed).
    virtual std::size_t available() = 0;
    // Sends the bytes within timeoutMs (a cancel ends the wait); `written`
    // tells how many went out.
    virtual LinkStatus write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                             std::size_t& written) = 0;
    // Drops input not yet read.
    virtual LinkStatus purgeInput() = 0;

    // The line settings of a serial-style link; NotSupported where there is no line.
    virtual LinkStatus setLine(const LineSettings& s)
    {
        (void)s;
        return LinkStatus::NotSupported;
    }
    virtual LinkStatus line(LineSettings& s)
    {
        (void)s;
        return LinkStatus::NotSupported;
    }
    // The modem-status bits: Ok with 0 where there are no modem lines,
    // HungUp when the device has gone away.
    virtual LinkStatus modemStatus(uint32_t& bits)
    {
        bits = 0;
        return isOpen() ? LinkStatus::Ok : LinkStatus::NotOpen;
    }

    // The peer hung up (seen by an earlier operation); cleared by open().
    virtual bool hungUp() const = 0;

    // The system error number behind the last failure (0: none).
    int error() const { return error_; }
    // A failure in words: the system's text for error() when there is one,
    // else the status's own.
    std::string reason(LinkStatus s) const;

protected:
    LinkStatus fail(LinkStatus s, int err)
    {
        error_ = err;
        return s;
    }
    LinkStatus failErrno(int err)
    {
        error_ = err;
        return linkStatusOfError(err);
    }
    int error_ = 0;
};

} // namespace platform
