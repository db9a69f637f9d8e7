// The GPS input's datagram link and its read step.
#include "terminal/comm/gps/gps_link.h"

namespace kvcomm {

// Receives UDP datagrams on a bound local port through the transport interface, and drains
// whatever input is waiting. open() binds only when the socket is not already open, and read()
// appends the bytes of one receive to its output. purgeInput() and ReadGpsDatagrams() both repeat
// read() until a read fails or gives nothing. ReadGpsDatagrams() stops after at most 64 reads and
// hands each datagram to its callback.
GpsUdpLink::~GpsUdpLink() { close(); }

platform::LinkStatus GpsUdpLink::open(const platform::Canceller* cancel)
{
    (void)cancel;
    if (socket_.isOpen())
        return platform::LinkStatus::Ok;
    if (!socket_.bind(port_)) {
        // The error code is saved before close(), and that saved value is what failErrno reports.
        const int err = socket_.error();
        socket_.close();
        return failErrno(err);
    }
    return platform::LinkStatus::Ok;
}

void GpsUdpLink::close() { socket_.close(); }

platform::LinkStatus GpsUdpLink::progress(int waitMs, const platform::Canceller* cancel)
{
    (void)waitMs;
    (void)cancel;
    return isOpen() ? platform::LinkStatus::Ok : platform::LinkStatus::NotOpen;
}

platform::LinkStatus GpsUdpLink::read(std::string& out, std::size_t max)
{
    if (!isOpen())
        return platform::LinkStatus::NotOpen;
    std::string buf(max, '\0');
    const long got = socket_.receive(buf.data(), buf.size(), 0);
    if (got < 0)
        return failErrno(socket_.error());
    // Only the received count is appended, so a zero-length receive leaves `out` unchanged.
    out.append(buf.data(), static_cast<std::size_t>(got));
    return platform::LinkStatus::Ok;
}

platform::LinkStatus GpsUdpLink::write(const char* data, std::size_t n, int timeoutMs,
                                       const platform::Canceller* cancel, std::size_t& written)
{
    (void)data;
    (void)n;
    (void)timeoutMs;
    (void)cancel;
    written = 0;
    return platform::LinkStatus::NotSupported;
}

platform::LinkStatus GpsUdpLink::purgeInput()
{
    if (!isOpen())
        return platform::LinkStatus::NotOpen;
    std::string dropped;
    // A failed read also ends the drain, yet an open link still reports Ok.
    while (read(dropped, GpsDatagramLimit) == platform::LinkStatus::Ok && !dropped.empty())
        dropped.clear();
    return platform::LinkStatus::Ok;
}

void ReadGpsDatagrams(platform::Transport& Link, const std::function<void(const std::string&)>& Datagram)
{
    // Everything that waits now; later datagrams wake the caller again.
    for (int n = 0; n < 64 && Link.isOpen(); ++n) {
        std::string got;
        // A failed or empty read ends this step early.
        if (Link.read(got, GpsDatagramLimit) != platform::LinkStatus::Ok || got.empty())
            break;
        if (Datagram)
            Datagram(got);
    }
}

} // namespace kvcomm
