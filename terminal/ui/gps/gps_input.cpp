/*
 * Feeds GPS positions into the main window from two sources: the auxiliary link, read by
 * ReadGpsFromAux through the form's gpsFromAux neighbour hook, and UDP datagrams received by a
 * GpsUdpServer that is a child of the form. InstallGpsInput creates that server and sets its
 * callback to split each datagram into lines by the GPS header. It passes each line to
 * ShowGpsSentence and hangs SetGpsUdpListening on the form's gpsUdpListening command.
 * SetGpsUdpListening finds the server again by its object name, so it does nothing until
 * InstallGpsInput has run.
 */
#include "terminal/ui/gps/gps_input.h"

#include <cstring>

#include "platform/trace.h"
#include "terminal/comm/gps/gps_link.h"
#include "terminal/comm/gps/gps_sentence.h"
#include "terminal/ui/core/comm/comm_param.h"
#include "terminal/ui/core/commands/main_commands.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

namespace kvui {

namespace {

// The server is found among the form's direct children by the object name its constructor sets;
// before InstallGpsInput there is none and the result is null.
GpsUdpServer* serverOf(TForm1& form)
{
    return static_cast<GpsUdpServer*>(form.findChild<QObject*>("IdUDPServer1", Qt::FindDirectChildrenOnly));
}

void setEdits(QLineEdit* latDeg, QLineEdit* latMin, QLineEdit* latNS, QLineEdit* lonDeg, QLineEdit* lonMin,
              QLineEdit* lonEW, const TGpsPosition& p)
{
    // Edits a window does not have are passed as null and left alone.
    const auto set = [](QLineEdit* e, const std::string& t) {
        if (e)
            e->setText(QString::fromLatin1(t.c_str()));
    };
    set(latDeg, p.LatDeg);
    set(latMin, p.LatMin);
    set(latNS, p.LatNS);
    set(lonDeg, p.LonDeg);
    set(lonMin, p.LonMin);
    set(lonEW, p.LonEW);
}

} // namespace

GpsUdpServer::GpsUdpServer(QObject* parent) : QObject(parent) { setObjectName("IdUDPServer1"); }

bool GpsUdpServer::listen(int port, std::string* why)
{
    // Rebinding to the port already held is skipped; any other call first drops the old binding,
    // so a failed listen leaves the server stopped with port 0.
    if (active() && port_ == port)
        return true;
    stop();
    if (port < 1 || port > 65535) {
        if (why)
            *why = "not a port number";
        return false;
    }
    auto link = std::make_unique<GpsUdpLink>(port);
    // On failure the reason is the system's text for the link's error code, and the unopened link
    // is discarded.
    if (link->open(nullptr) != platform::LinkStatus::Ok) {
        if (why)
            *why = std::strerror(link->error());
        return false;
    }
    link_ = std::move(link);
    port_ = port;
    // The notifier is a child of the server and fires whenever the link's descriptor has something
    // to read.
    notifier_ = new QSocketNotifier(link_->descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readReady(); });
    return true;
}

void GpsUdpServer::stop()
{
    // The notifier goes before the link it watches.
    delete notifier_;
    notifier_ = nullptr;
    link_.reset();
    port_ = 0;
}

void GpsUdpServer::readReady()
{
    if (link_)
        ReadGpsDatagrams(*link_, [this](const std::string& d) {
            if (datagram)
                datagram(d);
        });
}

void ShowGpsSentence(TForm1& form, const std::string& line)
{
    // A line that does not parse leaves every edit as it was.
    const auto p = ParseGpsSentence(line, form.core.GpsHeader);
    if (!p)
        return;
    setEdits(form.EditLatDeg, form.EditLatMin, form.EditLatNS, form.EditLongDeg, form.EditLongMin, form.EditLongEW, *p);
    if (TdlgMchart* m = MultigraphInstance)
        setEdits(m->EditLatDeg, m->EditLatMin, m->EditLatNS, m->EditLongDeg, m->EditLongMin, m->EditLongEW, *p);
}

void SetGpsUdpListening(TForm1& form, bool active)
{
    GpsUdpServer* server = serverOf(form);
    if (!server)
        return;
    if (!active) {
        server->stop();
        return;
    }
    const int port = form.core.Settings.GpsUdpPort;
    std::string why;
    if (!server->listen(port, &why)) {
        // The failure goes to the trace and the status bar; the listener stays stopped.
        const std::string text = "GPS input: UDP port " + std::to_string(port) + " cannot be opened (" + why + ")";
        platform::trace(text);
        form.SetStatusText(text);
    }
}

void InstallGpsInput(TForm1& form)
{
    // An empty header would match no sentence, so it takes the first entry of the dialog's list.
    if (form.core.GpsHeader.empty())
        form.core.GpsHeader = TCommParamLogic::GpsStringItems().front();

    // Parented to the form, so Qt deletes it with the form and serverOf finds it; the callbacks
    // capture the form by reference.
    auto* server = new GpsUdpServer(&form);
    server->datagram = [&form](const std::string& d) {
        for (const std::string& line : GpsDatagramLines(d, form.core.GpsHeader))
            ShowGpsSentence(form, line);
    };
    form.commands.gpsUdpListening = [&form](bool on) { SetGpsUdpListening(form, on); };
    form.core.Neighbours.gpsFromAux = [&form] {
        ReadGpsFromAux(form.core.AuxComm, form.core.GpsBuffer, form.core.GpsHeader,
                       [&form](const std::string& s) { ShowGpsSentence(form, s); });
    };
    // The listener follows the GPS option from the start.
    SetGpsUdpListening(form, form.mnuGPSPos->isChecked() && form.core.Settings.GpsUdpOn);
}

} // namespace kvui
