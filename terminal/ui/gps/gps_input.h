#pragma once
// The main window's GPS input: NMEA sentences from the auxiliary link (a step
// of the receive tick) and from UDP datagrams (IdUDPServer1, bound while the
// GPS option is checked and GPS over UDP is set up) show the vessel's
// position in the GPS panel and in an open multigraph window.
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <string>

#include "platform/transport.h"

namespace kvui {

class TForm1;

// A UDP listener on the Qt event loop: every datagram that arrives on its
// link (GpsUdpLink, read through the transport interface) is handed to
// `datagram` (broadcasts included).
class GpsUdpServer : public QObject {
public:
    explicit GpsUdpServer(QObject* parent);
    // Listens on `port` (any address); an existing binding to that port is
    // kept. False (and the reason) when the port cannot be bound.
    bool listen(int port, std::string* why = nullptr);
    void stop();
    bool active() const { return link_ && link_->isOpen(); }
    int port() const { return port_; }
    std::function<void(const std::string& datagram)> datagram;

private:
    void readReady();
    std::unique_ptr<platform::Transport> link_;
    QSocketNotifier* notifier_ = nullptr;
    int port_ = 0;
};

// Wires the receive tick's GPS step, the UDP listener and its switch
// (TForm1::commands.gpsUdpListening), and gives an empty GPS header the
// first entry of the communication dialog's list.
void InstallGpsInput(TForm1& form);

// One sentence: when it is the chosen one with a valid position, the GPS
// panel (and an open multigraph's position edits) show it.
void ShowGpsSentence(TForm1& form, const std::string& line);

// The UDP listener on GpsUdpPort (active) or stopped.
void SetGpsUdpListening(TForm1& form, bool active);

} // namespace kvui
