#pragma once
// TCP and UDP on POSIX sockets. A TCP client connects without blocking and is
// driven by pump(), which completes the connect, collects what has arrived and
// notices when the peer has closed: the owner calls it where a window-message
// socket would have delivered its events, and may let it wait (poll) for the
// next event, cut short by a Canceller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial.h"  // Canceller

struct sockaddr_storage;

namespace platform {

// Resolves host (a name or a dotted address) for IPv4. False when it does not resolve.
bool resolveHost(const std::string& host, int port, sockaddr_storage& out, unsigned& outLen);

class TcpClient {
public:
    enum class State { Idle, Connecting, Connected, Closed };

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Starts connecting. False when the host does not resolve or no socket
    // could be made; the state then stays Idle.
    bool connectAsync(const std::string& host, int port);

    // Moves the connection on: a finished connect becomes Connected (or Closed
    // with error() set), arrived bytes go to the receive buffer, and a peer
    // that closed makes the state Closed once everything it sent was read.
    // Waits up to waitMs for the first of these (0: does not wait).
    void pump(int waitMs = 0, const Canceller* cancel = nullptr);

    State state() const { return state_; }
    bool active() const { return state_ == State::Connected; }
    int error() const { return err_; }  // errno of a failed connect or send

    // Sends the bytes (waits for room at most timeoutMs). Bytes sent, or -1.
    long send(const std::string& bytes, int timeoutMs = 5000);

    std::size_t pending() const { return rx_.size(); }
    std::string take();

    void close();

private:
    void readAvailable();
    int fd_ = -1;
    State state_ = State::Idle;
    int err_ = 0;
    std::string rx_;
};

// A UDP socket: sends to any host, optionally bound to receive.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket (with SO_BROADCAST, so the limited broadcast address works).
    bool open();
    // Binds to a local port (0 picks one); loopbackOnly binds 127.0.0.1.
    bool bind(int port, bool loopbackOnly = false);
    int localPort() const;
    bool isOpen() const { return fd_ >= 0; }

    // One datagram. Returns bytes sent, or -1 (error() tells why).
    long sendTo(const std::string& host, int port, const void* data, std::size_t n);
    // One datagram into buf; waits up to timeoutMs. Bytes received, 0 on time-out, -1 on error.
    long receive(void* buf, std::size_t n, int timeoutMs, std::string* fromHost = nullptr, int* fromPort = nullptr,
                 const Canceller* cancel = nullptr);

    int error() const { return err_; }
    void close();

private:
    int fd_ = -1;
    int err_ = 0;
};

// A listening TCP socket (servers of tests and tools).
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool listen(int port, bool loopbackOnly = true);
    int port() const;
    // A connected socket descriptor (the caller owns it), or -1 on time-out/cancel.
    int accept(int timeoutMs, const Canceller* cancel = nullptr);
    void close();

private:
    int fd_ = -1;
};

} // namespace platform
