/*
 * IPv4 networking over POSIX sockets, with every destination turned into an address by
 * resolveHost. TcpTransport moves through Idle, Connecting, Connected and Closed: open() starts a
 * connect that does not block, progress() completes it, and read() and write() move bytes.
 * closeWith() stores the status that later calls answer once the socket is gone. HttpTransport
 * only adds a GET request that goes out through write(). The UDP classes and TcpListener each own
 * one descriptor, which close() and their destructors give back.
 */
#include "platform/net.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Monotonic milliseconds, so a change of the wall clock cannot stretch or cut a write's deadline.
int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Binds the socket to the port on the loopback or on every address; the
// address may be reused at once. False with errno set when the bind fails.
bool bindPort(int fd, int port, bool loopbackOnly)
{
    // SO_REUSEADDR lets a port whose old connections are still in TIME_WAIT be bound again at
    // once.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The INADDR_ constants are in host byte order, so they pass through htonl like the port.
    a.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// The local port the socket is bound to; 0 when it is closed or unknown.
int portOf(int fd)
{
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    socklen_t l = sizeof a;
    // After a bind to port 0 the system has picked a port, and getsockname is how it is learned.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        return 0;
    return ntohs(a.sin_port);
}

} // namespace

bool resolveHost(const std::string& host, int port, sockaddr_storage& out, unsigned& outLen)
{
    // The whole storage is zeroed, so sin_zero is clear; the result is always an IPv4 address of
    // sizeof(sockaddr_in) bytes.
    std::memset(&out, 0, sizeof out);
    auto* sin = reinterpret_cast<sockaddr_in*>(&out);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(static_cast<uint16_t>(port));
    outLen = sizeof(sockaddr_in);
    if (::inet_pton(AF_INET, host.c_str(), &sin->sin_addr) == 1)
        return true;
    // An empty host is not a dotted address and is never looked up, so it fails here.
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    // Only the first address of the lookup is used; no other result is tried.
    sin->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return true;
}

// ------------------------------------------------------------- TcpTransport

TcpTransport::~TcpTransport() { close(); }

// Closed differs from Idle: progress() and read() go on answering s from closedStatus_ until
// open() or close() runs.
LinkStatus TcpTransport::closeWith(LinkStatus s, int err)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
    closedStatus_ = s;
    error_ = err;
    return s;
}

LinkStatus TcpTransport::open(const Canceller* cancel)
{
    // Each open starts over: any earlier socket goes, and an earlier hang-up or error no longer
    // shows.
    close();
    error_ = 0;
    hungUp_ = false;
    if (cancel && cancel->cancelled())
        return fail(LinkStatus::Cancelled, ECANCELED);
    sockaddr_storage addr;
    unsigned len = 0;
    if (!resolveHost(host_, port_, addr, len))
        return fail(LinkStatus::NotFound, 0);
    // Non-blocking, so connect answers EINPROGRESS rather than waiting for the peer.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return closeWith(linkStatusOfError(errno), errno);
    // TCP_NODELAY turns off Nagle's delay, so short writes leave at once.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A connect can complete at once, as on the loopback; then no progress() call is needed.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
        state_ = State::Connected;
        return LinkStatus::Ok;
    }
    if (errno == EINPROGRESS) {
        state_ = State::Connecting;
        return LinkStatus::Pending;
    }
    const int e = errno;  // refused at once (loopback)
    return closeWith(linkStatusOfError(e), e);
}

void TcpTransport::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    state_ = State::Idle;
    closedStatus_ = LinkStatus::NotOpen;
}

LinkStatus TcpTransport::progress(int waitMs, const Canceller* cancel)
{
    if (state_ == State::Connecting) {
        short rev = 0;
        // Anything but 1 (time-out, cancel or a poll error) leaves the connect pending, to be
        // tried again on the next call.
        if (waitFd(fd_, POLLOUT, waitMs, cancel, &rev) != 1)
            return LinkStatus::Pending;
        // Once writable, SO_ERROR tells whether the connect worked, for example ECONNREFUSED,
        // which closes with that error.
        int soerr = 0;
        socklen_t l = sizeof soerr;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soerr, &l);
        if (soerr != 0)
            return closeWith(linkStatusOfError(soerr), soerr);
        state_ = State::Connected;
        return LinkStatus::Ok;
    }
    // When connected, the wait only lets the owner sleep until input arrives; the answer is Ok
    // whatever the wait gave.
    if (state_ == State::Connected) {
        if (waitMs > 0)
            waitFd(fd_, POLLIN, waitMs, cancel);
        return LinkStatus::Ok;
    }
    return state_ == State::Closed ? closedStatus_ : LinkStatus::NotOpen;
}

// Appends up to max bytes in chunks of at most 16384: for max 40000 with plenty queued, the reads
// are 16384, 16384 and 7232 bytes.
LinkStatus TcpTransport::read(std::string& out, std::size_t max)
{
    if (state_ != State::Connected)
        return state_ == State::Closed ? closedStatus_ : fail(LinkStatus::NotOpen, EBADF);
    char buf[16384];
    std::size_t got = 0;
    while (got < max) {
        const ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, max - got), 0);
        if (r > 0) {
            out.append(buf, static_cast<std::size_t>(r));
            got += static_cast<std::size_t>(r);
            continue;
        }
        // Bytes already taken in this call are answered as Ok; because the transport is now
        // Closed, the next read answers HungUp from closedStatus_.
        if (r == 0) {  // the peer closed its side
            hungUp_ = true;
            closeWith(LinkStatus::HungUp, 0);
            return got ? LinkStatus::Ok : LinkStatus::HungUp;
        }
        if (errno == EINTR)
            continue;
        // Nothing more is queued, so the call returns with what it has, possibly nothing.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        const int e = errno;  // a broken connection
        hungUp_ = true;
        closeWith(linkStatusOfError(e), e);
        return got ? LinkStatus::Ok : closedStatus_;
    }
    return LinkStatus::Ok;
}

// FIONREAD gives the bytes waiting in the socket's receive buffer; 0 also when the ioctl fails.
std::size_t TcpTransport::available()
{
    if (state_ != State::Connected)
        return 0;
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

LinkStatus TcpTransport::write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                               std::size_t& written)
{
    written = 0;
    if (state_ != State::Connected)
        return fail(LinkStatus::NotOpen, EBADF);
    // A negative timeout counts as 0: a send that would block then ends at once with TimedOut.
    const int64_t deadline = steadyMs() + std::max(timeoutMs, 0);
    while (written < n) {
        // MSG_NOSIGNAL makes a closed peer answer EPIPE instead of raising SIGPIPE.
        const ssize_t r = ::send(fd_, data + written, n - written, MSG_NOSIGNAL);
        if (r > 0) {
            written += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno(errno);
        // The time left is measured again on each pass, so several partial sends share one
        // deadline: with 500 ms and a first wait of 300 ms, the next wait gets at most about 200.
        const int64_t left = deadline - steadyMs();
        if (left <= 0)
            return fail(LinkStatus::TimedOut, ETIMEDOUT);
        // A time-out of the wait returns 0 and loops back to send again; only a negative answer
        // ends the write as cancelled.
        if (waitFd(fd_, POLLOUT, static_cast<int>(left), cancel) < 0)
            return fail(LinkStatus::Cancelled, ECANCELED);
    }
    return LinkStatus::Ok;
}

// Reads and drops everything queued without waiting; an end of stream or an error also stops it
// without changing the state.
LinkStatus TcpTransport::purgeInput()
{
    if (state_ != State::Connected)
        return fail(LinkStatus::NotOpen, EBADF);
    char buf[4096];
    while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    return LinkStatus::Ok;
}

// ------------------------------------------------------------ HttpTransport

std::string HttpTransport::requestText(const std::string& path, const std::string& host, const std::string& user,
                                       const std::string& password)
{
    std::string req = "GET /" + path + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" + "Connection: Close\r\n";
    if (!user.empty() && !password.empty())
        req += "Authorization: Basic " + base64Encode(user + ":" + password) + "\r\n";
    req += "\r\n";
    return req;
}

LinkStatus HttpTransport::get(const std::string& path, const std::string& host, const std::string& user,
                              const std::string& password, int timeoutMs, const Canceller* cancel)
{
    const std::string req = requestText(path, host, user, password);
    std::size_t written = 0;
    // Only the request is sent; the reply arrives through progress() and read(), and the count
    // written is dropped.
    return write(req.data(), req.size(), timeoutMs, cancel, written);
}

// Each three bytes form a 24-bit value cut into four 6-bit indexes: "Man" gives "TWFu". One byte
// left gives two characters and "==", two give three and "=": "Ma" gives "TWE=".
std::string base64Encode(const std::string& text)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact length: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The cast through unsigned char keeps bytes of 0x80 and above from sign-extending into the
    // high bits.
    auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
    // i + 2 < size, not i < size - 2, so sizes below 2 cannot wrap around.
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = text.size() - i;
    if (rest == 1) {
        const uint32_t v = byte(i) << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

// ------------------------------------------------------------- UdpTransport

UdpTransport::~UdpTransport() { close(); }

// No connect is made; an open socket is kept, and SO_BROADCAST allows sending to broadcast
// addresses.
LinkStatus UdpTransport::open(const Canceller* cancel)
{
    (void)cancel;
    if (fd_ >= 0)
        return LinkStatus::Ok;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return failErrno(errno);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    return LinkStatus::Ok;
}

void UdpTransport::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

LinkStatus UdpTransport::write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                               std::size_t& written)
{
    (void)timeoutMs;
    (void)cancel;
    // timeoutMs and cancel are not used: the datagram goes out in one sendto.
    return sendTo(host_, port_, data, n, written);
}

LinkStatus UdpTransport::sendTo(const std::string& host, int port, const char* data, std::size_t n,
                                std::size_t& written)
{
    written = 0;
    // The socket is opened on first use, so write() works without an earlier open().
    if (fd_ < 0 && open(nullptr) != LinkStatus::Ok)
        return LinkStatus::NotOpen;
    sockaddr_storage addr;
    unsigned len = 0;
    // The host is resolved again on every datagram.
    if (!resolveHost(host, port, addr, len))
        return fail(LinkStatus::NotFound, 0);
    for (;;) {
        const ssize_t r = ::sendto(fd_, data, n, 0, reinterpret_cast<sockaddr*>(&addr), len);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return failErrno(errno);
        written = static_cast<std::size_t>(r);
        return LinkStatus::Ok;
    }
}

// ---------------------------------------------------------------- UdpSocket

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::open()
{
    if (fd_ >= 0)
        return true;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        err_ = errno;
        return false;
    }
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    return true;
}

bool UdpSocket::bind(int port, bool loopbackOnly)
{
    if (!open())
        return false;
    if (!bindPort(fd_, port, loopbackOnly)) {
        err_ = errno;
        return false;
    }
    return true;
}

int UdpSocket::localPort() const
{
    return portOf(fd_);
}

long UdpSocket::sendTo(const std::string& host, int port, const void* data, std::size_t n)
{
    if (!open())
        return -1;
    sockaddr_storage addr;
    unsigned len = 0;
    if (!resolveHost(host, port, addr, len)) {
        // A host that does not resolve is reported in err_ as EHOSTUNREACH.
        err_ = EHOSTUNREACH;
        return -1;
    }
    for (;;) {
        const ssize_t r = ::sendto(fd_, data, n, 0, reinterpret_cast<sockaddr*>(&addr), len);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            err_ = errno;
            return -1;
        }
        return static_cast<long>(r);
    }
}

long UdpSocket::receive(void* buf, std::size_t n, int timeoutMs, std::string* fromHost, int* fromPort,
                        const Canceller* cancel)
{
    if (fd_ < 0)
        return -1;
    // A negative wait (cancel or error) answers -1 and 0 a time-out, so a datagram of zero bytes
    // cannot be told from a time-out. A datagram longer than n is cut to n bytes by recvfrom.
    const int w = waitFd(fd_, POLLIN, timeoutMs, cancel);
    if (w < 0)
        return -1;
    if (w == 0)
        return 0;
    sockaddr_in from{};
    socklen_t l = sizeof from;
    const ssize_t r = ::recvfrom(fd_, buf, n, 0, reinterpret_cast<sockaddr*>(&from), &l);
    if (r < 0) {
        err_ = errno;
        return -1;
    }
    if (fromHost) {
        // Zero-filled, so a failed inet_ntop leaves an empty host rather than garbage.
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *fromHost = text;
    }
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    return static_cast<long>(r);
}

void UdpSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// -------------------------------------------------------------- TcpListener

TcpListener::~TcpListener() { close(); }

// Listening again first closes the earlier socket; on a failed bind or listen the new one is
// closed too, so fd_ is -1.
bool TcpListener::listen(int port, bool loopbackOnly)
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    // Up to 8 pending connections are queued before accept takes them.
    if (!bindPort(fd_, port, loopbackOnly) || ::listen(fd_, 8) != 0) {
        close();
        return false;
    }
    return true;
}

int TcpListener::port() const
{
    return portOf(fd_);
}

int TcpListener::accept(int timeoutMs, const Canceller* cancel)
{
    if (fd_ < 0)
        return -1;
    if (waitFd(fd_, POLLIN, timeoutMs, cancel) != 1)
        return -1;
    // The accepted descriptor is blocking and close-on-exec; -1 also when accept4 fails after the
    // wait.
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return c;
}

void TcpListener::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace platform
