#include "platform/net.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Binds the socket to the port on the loopback or on every address; the
// address may be reused at once. False with errno set when the bind fails.
bool bindPort(int fd, int port, bool loopbackOnly)
{
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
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
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// poll on fd and the canceller: 1 ready, 0 time-out, -1 cancelled/error.
int waitOn(int fd, short events, int timeoutMs, const Canceller* cancel, short* revents = nullptr)
{
    pollfd p[2];
    p[0] = {fd, events, 0};
    nfds_t n = 1;
    if (cancel && cancel->fd() >= 0) {
        if (cancel->cancelled())
            return -1;
        p[1] = {cancel->fd(), POLLIN, 0};
        n = 2;
    }
    for (;;) {
        const int r = ::poll(p, n, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (n == 2 && (p[1].revents & POLLIN))
            return -1;
        if (revents)
            *revents = p[0].revents;
        return r == 0 ? 0 : 1;
    }
}

} // namespace

bool resolveHost(const std::string& host, int port, sockaddr_storage& out, unsigned& outLen)
{
    std::memset(&out, 0, sizeof out);
    auto* sin = reinterpret_cast<sockaddr_in*>(&out);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(static_cast<uint16_t>(port));
    outLen = sizeof(sockaddr_in);
    if (::inet_pton(AF_INET, host.c_str(), &sin->sin_addr) == 1)
        return true;
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    sin->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return true;
}

// ---------------------------------------------------------------- TcpClient

TcpClient::~TcpClient() { close(); }

bool TcpClient::connectAsync(const std::string& host, int port)
{
    close();
    err_ = 0;
    rx_.clear();
    sockaddr_storage addr;
    unsigned len = 0;
    if (!resolveHost(host, port, addr, len)) {
        err_ = EHOSTUNREACH;
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        err_ = errno;
        return false;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int r = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), len);
    if (r == 0) {
        state_ = State::Connected;
        return true;
    }
    if (errno == EINPROGRESS) {
        state_ = State::Connecting;
        return true;
    }
    // Refused at once (loopback): the connect started and failed, as an error event would say.
    err_ = errno;
    ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
    return true;
}

void TcpClient::readAvailable()
{
    char buf[16384];
    for (;;) {
        const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        if (r > 0) {
            rx_.append(buf, static_cast<std::size_t>(r));
            continue;
        }
        if (r == 0) {  // the peer closed its side
            state_ = State::Closed;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            err_ = errno;
            state_ = State::Closed;
            ::close(fd_);
            fd_ = -1;
        }
        return;
    }
}

void TcpClient::pump(int waitMs, const Canceller* cancel)
{
    if (fd_ < 0)
        return;
    const short events = state_ == State::Connecting ? POLLOUT : POLLIN;
    short rev = 0;
    const int r = waitOn(fd_, events, waitMs, cancel, &rev);
    if (r <= 0)
        return;
    if (state_ == State::Connecting) {
        int soerr = 0;
        socklen_t l = sizeof soerr;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soerr, &l);
        if (soerr != 0) {
            err_ = soerr;
            state_ = State::Closed;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        state_ = State::Connected;
        // Data may already be there; take it without waiting.
        readAvailable();
        return;
    }
    if (state_ == State::Connected)
        readAvailable();
}

long TcpClient::send(const std::string& bytes, int timeoutMs)
{
    if (fd_ < 0 || state_ != State::Connected)
        return -1;
    std::size_t done = 0;
    const int64_t deadline = steadyMs() + timeoutMs;
    while (done < bytes.size()) {
        const ssize_t r = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            err_ = errno;
            break;
        }
        const int64_t left = deadline - steadyMs();
        if (left <= 0 || waitOn(fd_, POLLOUT, static_cast<int>(left), nullptr) <= 0)
            break;
    }
    if (done == 0 && !bytes.empty())
        return -1;
    return static_cast<long>(done);
}

std::string TcpClient::take()
{
    std::string s;
    s.swap(rx_);
    return s;
}

void TcpClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    state_ = State::Idle;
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
    const int w = waitOn(fd_, POLLIN, timeoutMs, cancel);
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

bool TcpListener::listen(int port, bool loopbackOnly)
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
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
    if (waitOn(fd_, POLLIN, timeoutMs, cancel) != 1)
        return -1;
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
