/*
 * Implements the link. Setters store the settings; on an open serial port, the line setters also
 * push the change to it at once. Open picks a serial, TCP or UDP transport from the platform and
 * builds it. Reads, writes and modem queries then go through that transport on the caller's
 * thread. TCP progress moves only when SocketEvents runs, from IsOpen, Connecting, InputCount,
 * ReadText, WriteText or ProcessMessages; it turns a finished connect, an error or a hang-up into
 * the open flag and the failure text. The trace lines of an open that follows a failure are held
 * back and dropped when it fails for the same reason, so a repeated failure is logged once.
 */
#include "terminal/comm/qr_obj_comm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace kvcomm {

namespace {

platform::DtrControl dtrOf(TDTRmode m)
{
    switch (m) {
    case DTRLow: return platform::DtrControl::Disable;
    case DTRHandshake: return platform::DtrControl::Handshake;
    // DTRHigh, and any value not listed, maps to Enable.
    default: return platform::DtrControl::Enable;
    }
}

platform::RtsControl rtsOf(TRTSmode m)
{
    switch (m) {
    case RTSLow: return platform::RtsControl::Disable;
    case RTSHandshake: return platform::RtsControl::Handshake;
    case RTSToggle: return platform::RtsControl::Toggle;
    default: return platform::RtsControl::Enable;
    }
}

// The parity letter of the port for a link's letter: unknown letters mean none.
char portParity(char p)
{
    const char u = platform::upperAscii(p);
    // Case is folded first, so the default 'n' gives 'N'; for example 'e' gives 'E' and 'x' gives
    // 'N'.
    return (u == 'E' || u == 'M' || u == 'N' || u == 'O' || u == 'S') ? u : 'N';
}

// The radio address as the dongle takes it: four characters, zero-padded on the left.
std::string radioAddressText(const std::string& a)
{
    // Longer addresses are cut to their first four characters: "7" becomes "0007" and "123456"
    // becomes "1234".
    std::string s = a.substr(0, 4);
    while (s.size() < 4)
        s.insert(s.begin(), '0');
    return s;
}

constexpr std::size_t kSerialReadSize = 16384;

} // namespace

// The link is registered under a fresh Id as soon as it is made, so WithLink can reach it from
// another thread while it lives.
TQrObjComm::TQrObjComm(void* owner) : FOwner(owner), FId(NextLinkId())
{
    RegisterLink(FId, this);
}

TQrObjComm::~TQrObjComm()
{
    // Gone for other threads first: none of them reaches it from here on.
    ForgetLink(FId);
    // Close still raises the close hooks with this link, although WithLink no longer finds it.
    Close();
    FClientSocket.reset();
    FUdpClient.reset();
}

// ------------------------------------------------------------------ setters

void TQrObjComm::SetPort(uint8_t v)
{
    FPort = v;
    // This overwrites the shown name even on an IP link; port 0 shows the no-port name, and any
    // other number shows "Com<n>".
    FPortNameText = v == 0 ? FNoPortNameText : "Com" + std::to_string(v);
}

void TQrObjComm::SetUseIP(bool v)
{
    FUseIP = v;
    // The shown name follows the transport. Without IP it is rebuilt from the port number, so port
    // 0 gives "Com0" here.
    FPortNameText = v ? FIpTransportNameText : "Com" + std::to_string(FPort);
}

void TQrObjComm::SetUseTCP(bool v)
{
    FUseTCP = v;
    // Only the transport name changes here; FPortNameText keeps its old text until SetUseIP copies
    // the new one.
    FIpTransportNameText = v ? "TCP/IP" : "UDP";
}

void TQrObjComm::SetHttpCredentials(const std::string& user, const std::string& password)
{
    FHttpUserText = user;
    FHttpPasswordText = password;
}

void TQrObjComm::SetRadioDongle(bool on, const std::string& address)
{
    FRadioDongleOnFlag = on;
    FRadioAddressText = address;
}

platform::Transport* TQrObjComm::SerialLink() const
{
    // Null both when no transport exists and when it exists but is closed, so callers need one
    // check.
    return FSerial && FSerial->isOpen() ? FSerial.get() : nullptr;
}

void TQrObjComm::SetXonXoff(bool v)
{
    // The field is always stored. An unchanged value, an IP link or a closed port ends here, and
    // the next OpenSerial applies the stored value through BuildLineSettings.
    const bool changed = v != FXonXoff;
    FXonXoff = v;
    platform::Transport* t = SerialLink();
    if (!changed || FUseIP || !t)
        return;
    platform::LineSettings s;
    // The current line settings are read, changed and written back, so only this field changes. If
    // reading them fails, the port keeps its old setting while the field holds the new one.
    if (t->line(s) == platform::LinkStatus::Ok) {
        s.xonXoff = v;
        t->setLine(s);
    }
}

void TQrObjComm::SetDTRMode(TDTRmode v)
{
    const bool changed = v != FDTRMode;
    FDTRMode = v;
    platform::Transport* t = SerialLink();
    if (!changed || FUseIP || !t)
        return;
    platform::LineSettings s;
    if (t->line(s) == platform::LinkStatus::Ok) {
        s.dtr = dtrOf(v);
        t->setLine(s);
    }
}

void TQrObjComm::SetRTSMode(TRTSmode v)
{
    const bool changed = v != FRTSMode;
    FRTSMode = v;
    platform::Transport* t = SerialLink();
    if (!changed || FUseIP || !t)
        return;
    platform::LineSettings s;
    if (t->line(s) == platform::LinkStatus::Ok) {
        s.rts = rtsOf(v);
        t->setLine(s);
    }
}

// Works only on an open serial port. The stored framing changes only after setLine succeeds, so on
// false the fields are unchanged.
bool TQrObjComm::ChangeOpenPortFraming(char parity, uint8_t wlen, uint8_t stopB)
{
    platform::Transport* t = SerialLink();
    if (FUseIP || !t)
        return false;
    platform::LineSettings s;
    if (t->line(s) != platform::LinkStatus::Ok)
        return false;
    // The port gets the normalized letter, while FParity keeps the letter as given.
    s.parity = portParity(parity);
    s.dataBits = wlen;
    s.stopBits = stopB;
    if (t->setLine(s) != platform::LinkStatus::Ok)
        return false;
    FParity = parity;
    FWlen = wlen;
    FStopB = stopB;
    return true;
}

// ------------------------------------------------------------------- trace

void TQrObjComm::DebugLog(const std::string& text)
{
    // Each line goes to the global trace and, when a callback is set, to this link's log with the
    // same prefix.
    const std::string line = platform::tracePrefix() + text;
    platform::traceRaw(line);
    if (FOnLog)
        FOnLog(line);
}

void TQrObjComm::Trace(const std::string& text)
{
    // While holding, lines are only queued; ReleaseHeldTrace writes them, or OpenFailed drops
    // them.
    if (FHoldTrace)
        FHeldTrace.push_back(text);
    else
        DebugLog(text);
}

void TQrObjComm::ReleaseHeldTrace()
{
    // Holding ends first so that later Trace calls go straight out, and the swap empties the queue
    // before any line is written.
    FHoldTrace = false;
    std::vector<std::string> held;
    held.swap(FHeldTrace);
    for (const auto& l : held)
        DebugLog(l);
}

std::string TQrObjComm::SettingsSuffix() const
{
    // For example, port 3 at 9600 baud with parity 'n' gives "3:9600,n".
    return std::to_string(FPort) + ":" + std::to_string(FBaud) + "," + std::string(1, FParity);
}

std::string TQrObjComm::PortLabel() const
{
    if (FUseIP)
        return IPaddress + ":" + std::to_string(TCPPort);
    return "COM" + std::to_string(FPort);
}

// ---------------------------------------------------------------- failures

void TQrObjComm::OpenFailed(const std::string& why)
{
    const std::string text = "Cannot open " + PortLabel() + ": " + why;
    // A repeat of the last traced failure drops this open's held steps silently; a new reason
    // writes them, then the failure itself.
    if (text == FTracedFailure) {
        // The same failure as the last open's: its steps are not traced again.
        FHoldTrace = false;
        FHeldTrace.clear();
    } else {
        ReleaseHeldTrace();
        DebugLog(text);
        FTracedFailure = text;
    }
    // Only the first failure is kept; OpenSucceeded and Close clear it.
    if (FLastFailure.empty())
        FLastFailure = text;
}

void TQrObjComm::OpenSucceeded()
{
    // A success writes the held steps and forgets both failure texts, so the next failure is
    // traced in full.
    ReleaseHeldTrace();
    FTracedFailure.clear();
    FLastFailure.clear();
}

void TQrObjComm::LinkLost(const std::string& why)
{
    const std::string text = PortLabel() + " closed: " + why;
    // The same trace-once rule as OpenFailed, without held lines; the transport's state is left to
    // the caller.
    if (text != FTracedFailure) {
        DebugLog(text);
        FTracedFailure = text;
    }
    if (FLastFailure.empty())
        FLastFailure = text;
}

// -------------------------------------------------------------------- open

bool TQrObjComm::Open() { return OpenTimeout(5000); }

bool TQrObjComm::OpenTimeout(uint32_t writeTimeoutMs)
{
    // Clears the stop request and the cancel left by an earlier Close, StopOpen or CancelIo, so
    // this open can proceed.
    FStopOpenFlag = false;
    FCancel.reset();
    FWantOpenFlag = true;
    // After a failure, this open's steps are traced only when it ends otherwise.
    FHoldTrace = !FTracedFailure.empty();
    FHeldTrace.clear();
    Trace("Try start: COM" + SettingsSuffix());
    bool result = false;
    try {
        if (FUseIP) {
            Trace("Try startIP: COM" + SettingsSuffix());
            if (FUseTCP) {
                result = OpenTcp();
            } else {
                OpenUdpClient();
                FWantOpenFlag = true;
                result = true;
            }
        } else {
            // A serial link may send its output by UDP instead of the port, so the UDP client is
            // opened beside the port.
            if (SendUDP) {
                Trace("Try startUDP: COM" + SettingsSuffix());
                OpenUdpClient();
            }
            result = OpenSerial(writeTimeoutMs);
        }
    } catch (const std::exception& e) {
        FIsOpenFlag = false;
        OpenFailed(e.what());
        result = false;
    } catch (...) {
        FIsOpenFlag = false;
        OpenFailed("unexpected error");
        result = false;
    }
    // Writes any steps still held. After OpenFailed dropped or released them the queue is empty,
    // so nothing appears.
    ReleaseHeldTrace();
    return result;
}

bool TQrObjComm::OpenTcp()
{
    // A pending connect or an open socket is closed first. Close sets the stop request and
    // cancels, so both are reset for the new connect.
    if (FIsOpenFlag || FConnectingFlag) {
        Close();
        FStopOpenFlag = false;
        FCancel.reset();
    }
    FClientSocket = std::make_unique<platform::HttpTransport>(IPaddress, TCPPort);
    FConnectFailedFlag = false;
    const platform::LinkStatus st = FClientSocket->open(&FCancel);
    if (st == platform::LinkStatus::NotFound) {
        // The host name does not resolve: no connect is started.
        OpenFailed("the host name does not resolve");
    } else {
        // Under way, done or refused at once: the socket's events tell.
        FConnectingFlag = true;
    }
    FWantOpenFlag = true;
    // Always false here: only SocketEvents sets FIsOpenFlag, once the connect completes, so
    // callers poll Connecting.
    return FIsOpenFlag;
}

// Runs between the open's steps. On a stop request it drops the serial transport and returns true,
// and the caller then returns false without reporting a failure.
bool TQrObjComm::StopCheck()
{
    if (!FStopOpenFlag)
        return false;
    Trace("Try start - Exit: COM" + std::to_string(FPort));
    if (FSerial)
        FSerial->close();
    FSerial.reset();
    FHandleValue = -999;
    FIsOpenFlag = false;
    return true;
}

platform::LineSettings TQrObjComm::BuildLineSettings() const
{
    platform::LineSettings s;
    s.baud = FBaud;
    s.rts = rtsOf(FRTSMode);
    s.dtr = dtrOf(FDTRMode);
    s.parity = portParity(FParity);
    s.xonXoff = FXonXoff;
    s.dataBits = FWlen;
    s.stopBits = FStopB;
    return s;
}

bool TQrObjComm::OpenSerial(uint32_t writeTimeoutMs)
{
    FConnectingFlag = false;
    if (StopCheck())
        return false;
    if (FIsOpenFlag) {
        Trace("Try start - Close old: COM" + SettingsSuffix());
        if (FSerial)
            FSerial->close();
        FHandleValue = -999;
    }
    // An empty device path means the number has no device; it is reported as "no such port".
    const std::string device = platform::serialDevicePath(FPort);
    if (StopCheck())
        return false;
    Trace("Try start - createfile: COM" + SettingsSuffix());
    FSerial = device.empty() ? nullptr : platform::openDeviceTransport(device);
    // The canceller lets another thread release an open that hangs.
    const platform::LinkStatus st = FSerial ? FSerial->open(&FCancel) : platform::LinkStatus::NotFound;
    if (StopCheck())
        return false;
    if (st != platform::LinkStatus::Ok) {
        const std::string why = FSerial ? FSerial->reason(st) : "no such port";
        FSerial.reset();
        FHandleValue = -999;
        FIsOpenFlag = false;
        OpenFailed(why);
        return false;
    }
    // A negative descriptor shows as 0, so FHandle is -999 only while the link is closed.
    FHandleValue = std::max(FSerial->descriptor(), 0);
    Trace("Try start -Check error: COM" + SettingsSuffix());
    if (StopCheck())
        return false;
    Trace("Try start - SetupCom: COM" + SettingsSuffix());
    if (StopCheck())
        return false;
    const platform::LineSettings settings = BuildLineSettings();
    if (StopCheck())
        return false;
    Trace("Try start - SetComState: COM" + SettingsSuffix());
    // A failed setLine is traced but does not fail the open.
    if (const auto ls = FSerial->setLine(settings); ls != platform::LinkStatus::Ok)
        Trace("Try start - SetComState failed: COM" + SettingsSuffix() + " error " +
              std::to_string(FSerial->error()));
    FWriteTimeout = writeTimeoutMs;
    if (StopCheck())
        return false;
    Trace("Try start - SetComTimeouts: COM" + SettingsSuffix());
    if (StopCheck())
        return false;
    Trace("Try start - GetComProperties: COM" + SettingsSuffix());
    FIsOpenFlag = FSerial->isOpen();
    FWantOpenFlag = true;
    const bool result = FIsOpenFlag;
    if (result)
        OpenSucceeded();
    // With a radio dongle, two command strings carrying the padded address follow the open, with
    // pauses before and between them; their write results are not checked.
    if (FRadioDongleOnFlag && FIsOpenFlag) {
        const std::string address = radioAddressText(FRadioAddressText);
        platform::waiter().sleepMs(200);
        WriteText(std::string("\x12") + "r" + address);
        platform::waiter().sleepMs(150);
        WriteText(std::string("\x12") + "t" + address);
    }
    Trace("Start: COM" + SettingsSuffix());
    return result;
}

void TQrObjComm::OpenUdpClient()
{
    FUdpClient = std::make_unique<platform::UdpTransport>(IPaddress, TCPPort);
    FUdpClient->open(nullptr);
}

// ------------------------------------------------------------------- close

void TQrObjComm::Close()
{
    // The hooks run before any state changes, so receivers see the link as it was.
    RaiseCloseHooks(*this);
    // The stop request and the cancel end an open or wait in progress, and both stay set until the
    // next OpenTimeout.
    FStopOpenFlag = true;
    FCancel.cancel();
    FWantOpenFlag = false;
    FHoldTrace = false;
    FHeldTrace.clear();
    DebugLog("Stoping: COM" + std::to_string(FPort));
    if (FClientSocket)
        FClientSocket->close();
    FConnectingFlag = false;
    if (FSerial)
        FSerial->close();
    FSerial.reset();
    // Text given back through Unread is dropped; a TCP link's FRxTextBuffer is not cleared here.
    FUnreadText.clear();
    FHandleValue = -999;
    FIsOpenFlag = false;
    // Closed on purpose: no failure stands.
    FLastFailure.clear();
    FTracedFailure.clear();
    DebugLog("Stop: COM" + std::to_string(FPort));
}

void TQrObjComm::CancelIo() { FCancel.cancel(); }

void TQrObjComm::StopOpen()
{
    FStopOpenFlag = true;
    FCancel.cancel();
}

void TQrObjComm::SetAborted()
{
    FAbortedFlag = true;
    FCancel.cancel();
}

// ------------------------------------------------------------ socket events

void TQrObjComm::SocketError(platform::LinkStatus status, bool connecting)
{
    // The error number and the reason are read before Close closes the socket.
    const int err = FClientSocket ? FClientSocket->error() : 0;
    const std::string why = FClientSocket ? FClientSocket->reason(status) : platform::linkStatusName(status);
    DebugLog("Socket error " + std::to_string(err) + ": " + IPaddress + ":" + std::to_string(TCPPort));
    FConnectFailedFlag = true;
    // Close clears both failure texts, so the report made below is the one that stands.
    Close();
    if (connecting)
        OpenFailed(why);
    else
        LinkLost(why);
}

void TQrObjComm::SocketEvents(int waitMs)
{
    if (!FClientSocket)
        return;
    platform::HttpTransport& t = *FClientSocket;
    const bool wasConnected = t.isOpen();
    platform::LinkStatus st = platform::LinkStatus::NotOpen;
    // While connecting or connected, progress may wait up to waitMs and can be cancelled;
    // otherwise it only polls.
    if (t.connecting() || t.isOpen())
        st = t.progress(waitMs, &FCancel);
    else
        st = t.progress(0, nullptr);
    // What arrived, as far as the reader's text has room: the rest waits in
    // the system's buffer and holds the peer back.
    if (t.isOpen() && FRxTextBuffer.size() < MaxLinkRxText)
        st = t.read(FRxTextBuffer, MaxLinkRxText - FRxTextBuffer.size());
    // A connect that completed opens the link and counts as a success; one that stopped without
    // Pending is an error.
    if (FConnectingFlag) {
        if (t.isOpen()) {
            if (FUseIP)
                FIsOpenFlag = true;
            FConnectingFlag = false;
            OpenSucceeded();
        } else if (!t.connecting() && st != platform::LinkStatus::Pending) {
            // The connect failed: the error event closes the link.
            SocketError(st, true);
        }
    } else if (wasConnected && !t.isOpen() && t.error() != 0) {
        // A broken connection (reset) is an error event, unlike the peer's orderly close.
        SocketError(st, false);
    }
}

void TQrObjComm::ProcessMessages(int waitMs) { SocketEvents(waitMs); }

// Events are collected only for TCP IP links; other links just report the flag.
bool TQrObjComm::Connecting()
{
    if (FUseIP && FUseTCP)
        SocketEvents(0);
    return FConnectingFlag;
}

bool TQrObjComm::GetIsOpen()
{
    if (!FUseIP) {
        // On a serial link the status query also checks the link: a failed query reports the loss
        // and reopens the port before the flag is read.
        GetCTS();
        return FIsOpenFlag;
    }
    if (!FUseTCP)
        return false;
    SocketEvents(0);
    return FIsOpenFlag;
}

// ------------------------------------------------------------------- input

bool TQrObjComm::ReadText(std::string& text)
{
    text.clear();
    // Given-back text is returned alone, before any new input is fetched.
    if (!FUnreadText.empty()) {
        text.swap(FUnreadText);
        return true;
    }
    if (FUseIP) {
        if (!FUseTCP)
            return false;
        SocketEvents(0);
        if (!FIsOpenFlag)
            return false;
        text.swap(FRxTextBuffer);
        // A socket that is neither open nor connecting means the peer closed; the text taken above
        // is still returned.
        if (FClientSocket && !FClientSocket->isOpen() && !FClientSocket->connecting()) {
            FIsOpenFlag = false;
            if (!UseHTTP)  // a web server closes after every page
                LinkLost("the other end hung up");
        }
        return !text.empty();
    }
    if (!FSerial) {
        text = "Err: " + std::to_string(EBADF);
        return false;
    }
    std::string raw;
    // At most kSerialReadSize bytes per call; an empty result below means nothing was waiting.
    const platform::LinkStatus st = FSerial->read(raw, kSerialReadSize);
    if (st != platform::LinkStatus::Ok) {
        text = "Err: " + std::to_string(FSerial->error());
        if (st == platform::LinkStatus::HungUp && FIsOpenFlag) {
            // The device went away or its other end hung up: the link is closed,
            // and the keep-open request stands.
            LinkLost("the other end hung up");
            FSerial->close();
            FHandleValue = -999;
            FIsOpenFlag = false;
        }
        return false;
    }
    const std::size_t n = raw.size();
    if (n == 0)
        return false;
    // NUL bytes are removed before the text is returned and traced.
    text.reserve(n);
    for (char c : raw)
        if (c != '\0')
            text.push_back(c);
    // The trace copy shows CR and LF as \r and \n, so each read stays on one trace line.
    std::string shown;
    shown.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown.push_back(c);
    }
    // For example, 10 bytes with 2 NULs give "[10/8]", and 10 bytes without NULs give "[10]".
    const std::string count = text.size() == n ? "[" + std::to_string(n) + "]"
                                               : "[" + std::to_string(n) + "/" + std::to_string(text.size()) + "]";
    DebugLog(WithholdReceivedText ? count : count + shown);
    return true;
}

// A second Unread goes in front of the text already given back.
void TQrObjComm::Unread(std::string text) { FUnreadText = std::move(text) + FUnreadText; }

uint16_t TQrObjComm::InputCount()
{
    const auto count = [this](std::size_t waiting) {
        // Capped to fit the return type: 70000 waiting bytes report 65535.
        return static_cast<uint16_t>(std::min<std::size_t>(FUnreadText.size() + waiting, 65535));
    };
    if (FUseIP) {
        if (!FUseTCP)
            return count(0);
        SocketEvents(0);
        // The hang-up is noticed only once nothing is buffered, so the remaining text is still
        // counted and read first.
        if (FRxTextBuffer.empty() && FClientSocket && !FClientSocket->isOpen() && !FClientSocket->connecting() &&
            FIsOpenFlag) {
            FIsOpenFlag = false;
            if (!UseHTTP)
                LinkLost("the other end hung up");
        }
        return count(FRxTextBuffer.size());
    }
    if (FIsOpenFlag && SerialLink())
        return count(FSerial->available());
    return count(0);
}

void TQrObjComm::PurgeInput()
{
    // For IP links only the buffered text is dropped, not what still waits in the socket.
    FUnreadText.clear();
    if (FUseIP) {
        FRxTextBuffer.clear();
        return;
    }
    if (platform::Transport* t = SerialLink())
        t->purgeInput();
}

// ------------------------------------------------------------ modem status

uint32_t TQrObjComm::GetModemStatus()
{
    if (FUseIP)
        return 0;
    platform::Transport* t = SerialLink();
    if (FIsOpenFlag && t) {
        uint32_t bits = 0;
        const platform::LinkStatus st = t->modemStatus(bits);
        if (st == platform::LinkStatus::Ok)
            return bits;
        // The device stopped answering: open it again (fails when it is gone).
        LinkLost(st == platform::LinkStatus::HungUp ? "the other end hung up" : t->reason(st));
        // A failed query reopens the port, and GetCTS, GetDSR and GetIsOpen all query the status.
        Open();
        return 0;
    }
    // A closed or IP link also reads 0, so CTS and DSR read as off.
    return 0;
}

bool TQrObjComm::GetCTS()
{
    if (FUseIP)
        return false;
    return (GetModemStatus() & platform::kModemCtsOn) != 0;
}

bool TQrObjComm::GetDSR()
{
    if (FUseIP)
        return false;
    return (GetModemStatus() & platform::kModemDsrOn) != 0;
}

// ------------------------------------------------------------------ output

bool TQrObjComm::WriteText(const std::string& text)
{
    if (FUseIP) {
        if (FUseTCP) {
            // Events are collected first, so a completed connect or a closed peer is seen before
            // writing.
            SocketEvents(0);
            if (!FIsOpenFlag || !FClientSocket || !FClientSocket->isOpen())
                return false;
            std::size_t written = 0;
            FClientSocket->write(text.data(), text.size(), static_cast<int>(FWriteTimeout), &FCancel, written);
            // Over TCP any partial write counts as success; the serial path below needs every
            // byte.
            return written > 0;
        }
        WriteUDP(text);
        return true;
    }
    // With SendUDP, a serial link's output goes only by UDP and the port gets nothing.
    if (SendUDP) {
        WriteUDP(text);
        return true;
    }
    platform::Transport* t = SerialLink();
    if (!t)
        return false;
    DebugLog("COM" + std::to_string(FPort) + ":" + "WriteFile");
    // 50 ms per byte plus the write timeout, capped to fit an int: 100 bytes with 5000 ms give
    // 10000 ms.
    const long limit = 50L * static_cast<long>(text.size()) + static_cast<long>(FWriteTimeout);
    std::size_t written = 0;
    const platform::LinkStatus st =
        t->write(text.data(), text.size(), static_cast<int>(std::min(limit, 2000000000L)), &FCancel, written);
    DebugLog("COM" + std::to_string(FPort) + ":" + "WriteFile finished");
    // A hang-up is reported, but the link's open flag is left as it is.
    if (st == platform::LinkStatus::HungUp)
        LinkLost("the other end hung up");
    return written == text.size();
}

void TQrObjComm::WriteUDP(const std::string& text)
{
    if (!FUdpClient)
        OpenUdpClient();
    // The datagram size grows to the largest text sent so far, up to 65500 bytes, and never
    // shrinks.
    if (text.size() > FUdpBufferSize)
        FUdpBufferSize = std::min<std::size_t>(text.size(), 65500);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // For example, 70000 bytes with a 65500-byte limit go as 65500 and then 4500.
        const std::size_t n = std::min(FUdpBufferSize, text.size() - pos);
        std::size_t written = 0;
        // The broadcast address goes through sendTo; other hosts use the transport's write.
        if (FUdpClient->host() == "255.255.255.255")
            FUdpClient->sendTo(FUdpClient->host(), TCPPort, text.data() + pos, n, written);
        else
            FUdpClient->write(text.data() + pos, n, 0, nullptr, written);
        pos += n;
        // 100 ms between the datagrams of one text, 10 ms after the last.
        platform::waiter().sleepMs(pos < text.size() ? 100 : 10);
    }
}

// -------------------------------------------------------------------- HTTP

void TQrObjComm::HttpGet(const std::string& path)
{
    // A link that is not open starts a connect, unless one is under way, and waits for it.
    if (!GetIsOpen()) {
        if (!FConnectingFlag)
            Open();
        // Wait for the connect without spinning: each wait ends at the socket's
        // next event, a cancel, or after a short slice that lets the UI run.
        while (Connecting() && !FAbortedFlag) {
            SocketEvents(20);
            platform::waiter().pump();
        }
    }
    if (FAbortedFlag) {
        Close();
        return;
    }
    // A connect that failed or was stopped returns without sending.
    if (!FIsOpenFlag || !FClientSocket)
        return;
    FClientSocket->get(path, IPaddress, FHttpUserText, FHttpPasswordText, static_cast<int>(FWriteTimeout), &FCancel);
}

// ------------------------------------------------------------ text helpers

std::string TQrObjComm::StripTags(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Each <...> span is removed. An unclosed '<' drops the rest of the text, so "a<b>c<d"
        // gives "ac".
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close == std::string::npos)
                break;
            i = close + 1;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::string TQrObjComm::EncodeBase64(const std::string& text) { return platform::base64Encode(text); }

bool AppendReceived(std::string& line, std::string_view text, bool& cut, const char* what, std::size_t limit)
{
    // Whole text or nothing: a 4095-byte line and a 2-byte character exceed 4096, so neither byte
    // is added.
    if (line.size() + text.size() <= limit) {
        line.append(text);
        return true;
    }
    // The cut is traced once per line, because cut stays set until the caller clears it.
    if (!cut) {
        cut = true;
        platform::trace(std::string(what) + " longer than " + std::to_string(limit) +
                        " bytes: the rest of the line is dropped");
    }
    return false;
}

int HttpStatusCode(const std::string& reply)
{
    if (reply.compare(0, 5, "HTTP/") != 0)
        return 0;
    // The code follows the first space: in "HTTP/1.1 404 Not Found" the space is at 8, and the
    // digits 4, 0, 4 give 404.
    const std::size_t sp = reply.find(' ');
    if (sp == std::string::npos || sp + 4 > reply.size())
        return 0;
    int code = 0;
    for (std::size_t i = sp + 1; i < sp + 4; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return 0;
        code = code * 10 + (reply[i] - '0');
    }
    // A character other than space, CR or LF right after the three digits gives 0, so "HTTP/1.1
    // 2000" gives 0; the code may also end the text.
    if (sp + 4 < reply.size() && reply[sp + 4] != ' ' && reply[sp + 4] != '\r' && reply[sp + 4] != '\n')
        return 0;
    return code;
}

} // namespace kvcomm
