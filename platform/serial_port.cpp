#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "platform/trace.h"

namespace platform {

namespace {

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The terminal attributes of the open port; false with err set (EBADF when
// the port is closed).
bool readAttributes(int fd, termios& t, int& err)
{
    if (fd < 0) {
        err = EBADF;
        return false;
    }
    if (::tcgetattr(fd, &t) != 0) {
        err = errno;
        return false;
    }
    return true;
}

// The blocking open of a named pipe, on a helper thread that the caller
// always joins: when `cancel` fires first, the caller opens the pipe's other
// end itself, which ends the helper's open, and closes what it got.
int openFifoCancellable(const std::string& path, int flags, const Canceller* cancel, int& err)
{
    if (!cancel) {
        const int fd = ::open(path.c_str(), flags);
        err = fd < 0 ? errno : 0;
        return fd;
    }
    const int done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (done < 0) {
        err = errno;
        return -1;
    }
    int fd = -1, openErr = 0;
    std::thread helper;
    try {
        helper = std::thread([&] {
            fd = ::open(path.c_str(), flags);
            openErr = fd < 0 ? errno : 0;
            const uint64_t one = 1;
            (void)!::write(done, &one, sizeof one);
        });
    } catch (const std::system_error&) {
        ::close(done);
        err = EAGAIN;
        return -1;
    }
    const int r = waitFd(done, POLLIN, -1, cancel);
    if (r < 0) {
        // Release the open: a writer lets it through (retried until the
        // helper has got as far as waiting in it).
        for (;;) {
            pollfd p{done, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                break;
            const int w = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0) {
                helper.join();
                ::close(w);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (helper.joinable())
        helper.join();
    ::close(done);
    if (r < 0) {
        if (fd >= 0)
            ::close(fd);
        err = ECANCELED;
        return -1;
    }
    err = openErr;
    return fd;
}

struct BaudEntry {
    uint32_t baud;
    speed_t code;
};

const BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool baudCode(uint32_t baud, speed_t& code)
{
    for (const auto& e : kBauds)
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    return false;
}

uint32_t baudOf(speed_t code)
{
    for (const auto& e : kBauds)
        if (e.code == code)
            return e.baud;
    return 0;
}

bool isPtySlave(const struct stat& st)
{
    // Unix98 pseudo-terminal slaves: majors 136..143.
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

} // namespace

bool isSupportedBaud(uint32_t baud)
{
    speed_t c;
    return baudCode(baud, c);
}

// ------------------------------------------------------- ParityMarkDecoder

void ParityMarkDecoder::decode(const char* in, std::size_t n, std::string& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        switch (state_) {
        case 0:
            if (c == 0xFF)
                state_ = 1;
            else
                out += char(c);
            break;
        case 1:
            if (c == 0x00) {
                state_ = 2;
            } else {
                // 0xFF 0xFF is a 0xFF received whole; the port sends no other
                // pair, but should one come its bytes are kept.
                out += char(0xFF);
                if (c != 0xFF)
                    out += char(c);
                state_ = 0;
            }
            break;
        default:
            out += ParityErrorByte;
            state_ = 0;
            break;
        }
    }
}

// --------------------------------------------------------------- SerialPort

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const std::string& device, const Canceller* cancel)
{
    close();
    err_ = 0;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        err_ = errno;
        return false;
    }
    const bool fifo = S_ISFIFO(st.st_mode);
    if (cancel && cancel->cancelled()) {
        err_ = ECANCELED;
        return false;
    }
    int e = 0;
    int fd = -1;
    if (fifo) {
        fd = openFifoCancellable(device, O_CLOEXEC | O_RDONLY, cancel, e);
    } else {
        // Without waiting for the carrier: a terminal device never blocks here.
        fd = ::open(device.c_str(), O_CLOEXEC | O_NOCTTY | O_RDWR | O_NONBLOCK);
        e = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        err_ = e;
        return false;
    }
    if (!fifo) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            err_ = (errno == EWOULDBLOCK) ? EBUSY : errno;
            ::close(fd);
            return false;
        }
        if (::isatty(fd))
            ::ioctl(fd, TIOCEXCL);
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    struct stat ost {};
    ::fstat(fd, &ost);
    fd_ = fd;
    fifo_ = fifo;
    hungUp_ = false;
    pty_ = isPtySlave(ost);
    device_ = device;
    return true;
}

void SerialPort::close()
{
    if (fd_ < 0)
        return;
    if (!fifo_ && ::isatty(fd_))
        ::ioctl(fd_, TIOCNXCL);  // a pseudo-terminal outlives us: leave it openable
    ::close(fd_);
    fd_ = -1;
    pty_ = false;
    fifo_ = false;
    hungUp_ = false;
    marksErrors_ = false;
}

bool SerialPort::apply(const LineSettings& s)
{
    termios t{};
    if (!readAttributes(fd_, t, err_))
        return false;
    speed_t speed;
    if (!baudCode(s.baud, speed)) {
        err_ = EINVAL;
        trace("Serial " + device_ + ": no such speed " + std::to_string(s.baud));
        return false;
    }
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK |
                   IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Hardware output flow control is never set: the port must not wait on CTS.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (s.dataBits < 8)
        t.c_iflag |= ISTRIP;
    switch (s.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // Parity checked: a byte that arrives with a parity error is marked, not
    // dropped, so what it belonged to can be seen to be damaged.
    const bool checked = s.parity == 'E' || s.parity == 'O' || s.parity == 'M' || s.parity == 'S';
    if (checked)
        t.c_iflag |= INPCK | PARMRK;
    if (s.stopBits >= 1)
        t.c_cflag |= CSTOPB;
    if (s.stopBits == 1)
        trace("Serial " + device_ + ": 1.5 stop bits are sent as 2");
    if (s.xonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        if (!(errno == EINVAL && pty_)) {
            err_ = errno;
            return false;
        }
        // A pseudo-terminal keeps 8 bits without parity and refuses a change of
        // only those; the input flags above still carry the framing.
        trace("Serial " + device_ + ": pseudo-terminal keeps 8 data bits without parity");
    }
    dtr_ = s.dtr;
    rts_ = s.rts;
    if (!fifo_) {
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        ::ioctl(fd_, s.dtr == DtrControl::Disable ? TIOCMBIC : TIOCMBIS, &dtr);
        ::ioctl(fd_, s.rts == RtsControl::Disable ? TIOCMBIC : TIOCMBIS, &rts);
        if (s.dtr == DtrControl::Handshake)
            trace("Serial " + device_ + ": DTR handshake is not available, DTR kept on");
        if (s.rts == RtsControl::Handshake || s.rts == RtsControl::Toggle)
            trace("Serial " + device_ + ": RTS handshake or toggle is not available, RTS kept on");
    }
    applied_parity_ = s.parity;
    applied_bits_ = s.dataBits;
    marksErrors_ = checked;
    err_ = 0;
    return true;
}

bool SerialPort::current(LineSettings& s)
{
    termios t{};
    if (!readAttributes(fd_, t, err_))
        return false;
    s.baud = baudOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        s.parity = 'N';
    else if (t.c_cflag & CMSPAR)
        s.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else
        s.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    if (pty_) {
        // What did not stick on the pseudo-terminal is what was asked for.
        s.parity = applied_parity_;
        s.dataBits = applied_bits_;
    }
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    s.xonXoff = (t.c_iflag & IXON) != 0;
    s.dtr = dtr_;
    s.rts = rts_;
    return true;
}

long SerialPort::readSome(void* buf, std::size_t n)
{
    if (fd_ < 0) {
        err_ = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t r = ::read(fd_, buf, n);
        if (r >= 0)
            return static_cast<long>(r);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        err_ = errno;
        if (err_ == EIO || err_ == ENXIO || err_ == ENODEV)
            hungUp_ = true;
        return -1;
    }
}

bool SerialPort::hungUp()
{
    if (fd_ < 0 || hungUp_)
        return hungUp_;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !fifo_)
        hungUp_ = true;
    return hungUp_;
}

long SerialPort::writeAll(const void* buf, std::size_t n, int timeoutMs, const Canceller* cancel)
{
    if (fd_ < 0) {
        err_ = EBADF;
        return -1;
    }
    const auto* p = static_cast<const unsigned char*>(buf);
    std::size_t done = 0;
    const int64_t deadline = steadyMs() + std::max(timeoutMs, 0);
    while (done < n) {
        const ssize_t r = ::write(fd_, p + done, n - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            err_ = errno;
            return done ? static_cast<long>(done) : -1;
        }
        const int64_t left = deadline - steadyMs();
        if (left <= 0) {
            err_ = ETIMEDOUT;
            break;
        }
        const int w = waitFd(fd_, POLLOUT, static_cast<int>(left), cancel);
        if (w < 0) {
            err_ = errno;
            break;
        }
    }
    return static_cast<long>(done);
}

bool SerialPort::waitReadable(int timeoutMs, const Canceller* cancel)
{
    if (fd_ < 0)
        return false;
    return waitFd(fd_, POLLIN, timeoutMs, cancel) == 1;
}

int SerialPort::inputCount()
{
    if (fd_ < 0)
        return -1;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        err_ = errno;
        return -1;
    }
    return n;
}

bool SerialPort::purgeInput()
{
    if (fd_ < 0)
        return false;
    if (::tcflush(fd_, TCIFLUSH) == 0)
        return true;
    char buf[4096];
    while (readSome(buf, sizeof buf) > 0) {
    }
    return true;
}

bool SerialPort::modemStatus(uint32_t& bits)
{
    bits = 0;
    if (fd_ < 0) {
        err_ = EBADF;
        return false;
    }
    if (hungUp()) {
        err_ = EIO;
        return false;
    }
    int st = 0;
    if (::ioctl(fd_, TIOCMGET, &st) != 0) {
        // Pseudo-terminals and pipes have no modem lines: that is status 0, not
        // a lost device.
        if (errno == ENOTTY || errno == EINVAL || pty_ || fifo_)
            return true;
        err_ = errno;
        return false;
    }
    if (st & TIOCM_CTS)
        bits |= kModemCtsOn;
    if (st & TIOCM_DSR)
        bits |= kModemDsrOn;
    if (st & TIOCM_RI)
        bits |= kModemRingOn;
    if (st & TIOCM_CD)
        bits |= kModemRlsdOn;
    return true;
}

// --------------------------------------------------------- the transport

namespace {

class SerialTransport : public Transport {
public:
    explicit SerialTransport(std::string device) : device_(std::move(device)) {}

    const char* kind() const override { return "serial"; }
    std::string endpoint() const override { return device_; }

    LinkStatus open(const Canceller* cancel) override
    {
        error_ = 0;
        if (device_.empty())
            return fail(LinkStatus::NotFound, ENOENT);
        if (!port_.open(device_, cancel))
            return failErrno(port_.lastError());
        marks_.reset();
        return LinkStatus::Ok;
    }
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    int descriptor() const override { return port_.fd(); }

    LinkStatus progress(int waitMs, const Canceller* cancel) override
    {
        if (!port_.isOpen())
            return LinkStatus::NotOpen;
        if (waitMs > 0)
            port_.waitReadable(waitMs, cancel);
        return port_.hungUp() ? fail(LinkStatus::HungUp, EIO) : LinkStatus::Ok;
    }

    LinkStatus read(std::string& out, std::size_t max) override
    {
        char buf[16384];
        const long n = port_.readSome(buf, std::min(max, sizeof buf));
        if (n < 0)
            return failErrno(port_.lastError());
        if (n == 0)
            return port_.hungUp() ? fail(LinkStatus::HungUp, EIO) : LinkStatus::Ok;
        if (port_.marksErrors())
            marks_.decode(buf, static_cast<std::size_t>(n), out);
        else
            out.append(buf, static_cast<std::size_t>(n));
        return LinkStatus::Ok;
    }

    std::size_t available() override
    {
        const int n = port_.inputCount();
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    LinkStatus write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                     std::size_t& written) override
    {
        written = 0;
        const long w = port_.writeAll(data, n, timeoutMs, cancel);
        if (w < 0)
            return failErrno(port_.lastError());
        written = static_cast<std::size_t>(w);
        if (written == n)
            return LinkStatus::Ok;
        return failErrno(port_.lastError() ? port_.lastError() : ETIMEDOUT);
    }

    LinkStatus purgeInput() override
    {
        marks_.reset();
        return port_.purgeInput() ? LinkStatus::Ok : fail(LinkStatus::NotOpen, EBADF);
    }

    LinkStatus setLine(const LineSettings& s) override
    {
        return port_.apply(s) ? LinkStatus::Ok : failErrno(port_.lastError());
    }
    LinkStatus line(LineSettings& s) override
    {
        return port_.current(s) ? LinkStatus::Ok : failErrno(port_.lastError());
    }
    LinkStatus modemStatus(uint32_t& bits) override
    {
        if (port_.modemStatus(bits))
            return LinkStatus::Ok;
        const int e = port_.lastError();
        return port_.hungUp() ? fail(LinkStatus::HungUp, e) : failErrno(e);
    }
    bool hungUp() const override { return const_cast<SerialPort&>(port_).hungUp(); }

private:
    std::string device_;
    SerialPort port_;
    ParityMarkDecoder marks_;
};

} // namespace

std::unique_ptr<Transport> makeSerialTransport(const std::string& device)
{
    return std::make_unique<SerialTransport>(device);
}

} // namespace platform
