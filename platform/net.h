#pragma once
// TCP and UDP on POSIX sockets: the transports of IP links (TCP, HTTP over
// TCP, UDP; see platform/transport.h), and the plain sockets that servers of
// tests and tools use. A TCP link connects without blocking and is moved on by
// progress(), which its owner calls where a window-message socket would have
// delivered its events; every wait can be cut short by a Canceller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cancel.h"
#include "platform/transport.h"

struct sockaddr_storage;

namespace platform {

// Resolves host (a name or a dotted address) for IPv4. False when it does not resolve.
bool resolveHost(const std::string& host, int port, sockaddr_storage& out, unsigned& outLen);

// A TCP connection as a link: open() starts the connect without blocking
// (Pending), progress() completes it and waits for input, read() takes what
// has arrived straight from the socket, so nothing piles up here: what the
// owner does not take stays in the system's buffer and the peer is held back.
// The peer's close is a hang-up once everything it sent was read.
class TcpTransport : public Transport {
public:
    TcpTransport(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    const char* kind() const override { return "tcp"; }
    std::string endpoint() const override { return host_ + ":" + std::to_string(port_); }

    // NotFound when the host does not resolve; Pending while connecting; a
    // connect that fails at once answers its failure (Refused, ...).
    LinkStatus open(const Canceller* cancel) override;
    void close() override;
    bool isOpen() const override { return state_ == State::Connected; }
    bool connecting() const { return state_ == State::Connecting; }
    int descriptor() const override { return fd_; }

    LinkStatus progress(int waitMs, const Canceller* cancel) override;
    LinkStatus read(std::string& out, std::size_t max) override;
    std::size_t available() override;
    LinkStatus write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                     std::size_t& written) override;
    LinkStatus purgeInput() override;
    bool hungUp() const override { return hungUp_; }

private:
    enum class State { Idle, Connecting, Connected, Closed };
    LinkStatus closeWith(LinkStatus s, int err);

    std::string host_;
    int port_;
    int fd_ = -1;
    State state_ = State::Idle;
    LinkStatus closedStatus_ = LinkStatus::NotOpen;
    bool hungUp_ = false;
};

// HTTP over a TCP connection: a GET request for a path, with HTTP Basic
// credentials when both are given; the reply is read as from any link. The
// credentials go into the request only, never into a trace line.
class HttpTransport : public TcpTransport {
public:
    using TcpTransport::TcpTransport;
    const char* kind() const override { return "http"; }

    LinkStatus get(const std::string& path, const std::string& host, const std::string& user,
                   const std::string& password, int timeoutMs, const Canceller* cancel);
    // The request as sent: "GET /path HTTP/1.1", Host, Connection: Close, and
    // the Authorization line when user and password are both non-empty.
    static std::string requestText(const std::string& path, const std::string& host, const std::string& user,
                                   const std::string& password);
};

// Base64 of RFC 4648 ("=" padding).
std::string base64Encode(const std::string& bytes);

// UDP datagrams as a link that only sends: write() sends the bytes as one
// datagram to the host and port (the limited broadcast address works).
class UdpTransport : public Transport {
public:
    UdpTransport(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~UdpTransport() override;

    const char* kind() const override { return "udp"; }
    std::string endpoint() const override { return host_ + ":" + std::to_string(port_); }
    LinkStatus open(const Canceller* cancel) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    LinkStatus progress(int, const Canceller*) override { return isOpen() ? LinkStatus::Ok : LinkStatus::NotOpen; }
    LinkStatus read(std::string&, std::size_t) override { return isOpen() ? LinkStatus::Ok : LinkStatus::NotOpen; }
    std::size_t available() override { return 0; }
    LinkStatus write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                     std::size_t& written) override;
    LinkStatus purgeInput() override { return LinkStatus::Ok; }
    bool hungUp() const override { return false; }

    const std::string& host() const { return host_; }
    // One datagram to another host and port.
    LinkStatus sendTo(const std::string& host, int port, const char* data, std::size_t n, std::size_t& written);

private:
    std::string host_;
    int port_;
    int fd_ = -1;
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
    int descriptor() const { return fd_; }  // for an event loop's read notifier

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
