#pragma once
// The GPS input's datagram link (UDP datagrams on a local port, read through
// the transport interface like the instrument link) and the read step that
// takes what waits on any link.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/net.h"
#include "platform/transport.h"

namespace kvcomm {

// The most a read of the GPS input takes at once (a whole datagram).
constexpr std::size_t GpsDatagramLimit = 65536;

// UDP datagrams received on a local port (any address, broadcasts included).
// open() binds the port; read() takes the next datagram, if one waits. The
// link only receives: write() is NotSupported.
class GpsUdpLink : public platform::Transport {
public:
    explicit GpsUdpLink(int port) : port_(port) {}
    ~GpsUdpLink() override;
    GpsUdpLink(const GpsUdpLink&) = delete;
    GpsUdpLink& operator=(const GpsUdpLink&) = delete;

    const char* kind() const override { return "udp"; }
    std::string endpoint() const override { return "*:" + std::to_string(port_); }
    platform::LinkStatus open(const platform::Canceller* cancel) override;
    void close() override;
    bool isOpen() const override { return socket_.isOpen(); }
    int descriptor() const override { return socket_.descriptor(); }
    platform::LinkStatus progress(int waitMs, const platform::Canceller* cancel) override;
    platform::LinkStatus read(std::string& out, std::size_t max) override;
    std::size_t available() override { return 0; }
    platform::LinkStatus write(const char* data, std::size_t n, int timeoutMs, const platform::Canceller* cancel,
                               std::size_t& written) override;
    platform::LinkStatus purgeInput() override;
    bool hungUp() const override { return false; }

private:
    int port_;
    platform::UdpSocket socket_;
};

// One step of the GPS input on a datagram link: everything that waits now,
// one read at a time (at most 64 reads of at most GpsDatagramLimit bytes),
// each non-empty read handed to `Datagram`. Over a serial-style link (an
// in-memory line, a pseudo-terminal) a read is whatever text has arrived.
void ReadGpsDatagrams(platform::Transport& Link, const std::function<void(const std::string&)>& Datagram);

} // namespace kvcomm
