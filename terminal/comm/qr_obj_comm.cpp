#include "terminal/comm/qr_obj_comm.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/clock.h"
#include "platform/trace.h"

namespace {

struct Hooks {
    TQrObjComm::LinkHook linkClosed;
    TQrObjComm::LinkHook closeGuard;
    TQrObjComm::CharOfferHook charOffer;
};

std::mutex g_hooksMutex;
std::shared_ptr<const Hooks> g_hooks = std::make_shared<Hooks>();

std::shared_ptr<const Hooks> hooks()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_hooks;
}

template <typename F>
void changeHooks(F change)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    auto h = std::make_shared<Hooks>(*g_hooks);
    change(*h);
    g_hooks = std::move(h);
}

platform::DtrControl dtrOf(TDTRmode m)
{
    switch (m) {
    case DTRLow: return platform::DtrControl::Disable;
    case DTRHandshake: return platform::DtrControl::Handshake;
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
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(p)));
    return (u == 'E' || u == 'M' || u == 'N' || u == 'O' || u == 'S') ? u : 'N';
}

// The radio address as the dongle takes it: four characters, zero-padded on the left.
std::string radioAddressText(const std::string& a)
{
    std::string s = a.substr(0, 4);
    while (s.size() < 4)
        s.insert(s.begin(), '0');
    return s;
}

} // namespace

void TQrObjComm::SetLinkClosedHook(LinkHook hook)
{
    changeHooks([&](Hooks& h) { h.linkClosed = std::move(hook); });
}

void TQrObjComm::SetCloseGuardHook(LinkHook hook)
{
    changeHooks([&](Hooks& h) { h.closeGuard = std::move(hook); });
}

void TQrObjComm::SetCharOfferHook(CharOfferHook hook)
{
    changeHooks([&](Hooks& h) { h.charOffer = std::move(hook); });
}

bool TQrObjComm::OfferChar(unsigned char ch, int position)
{
    const auto h = hooks();
    return h->charOffer && h->charOffer(ch, position) != 0;
}

TQrObjComm::TQrObjComm(void* owner) : FOwner(owner) { RefreshPortList(); }

TQrObjComm::~TQrObjComm()
{
    Close();
    FClientSocket.reset();
    FUdpClient.reset();
}

// ------------------------------------------------------------------ setters

void TQrObjComm::SetPort(uint8_t v)
{
    FPort = v;
    FPortName = v == 0 ? FNoPortName : "Com" + std::to_string(v);
}

void TQrObjComm::SetUseIP(bool v)
{
    FUseIP = v;
    FPortName = v ? FIpTransportName : "Com" + std::to_string(FPort);
}

void TQrObjComm::SetUseTCP(bool v)
{
    FUseTCP = v;
    FIpTransportName = v ? "TCP/IP" : "UDP";
}

void TQrObjComm::SetXonXoff(bool v)
{
    const bool changed = v != FXonXoff;
    FXonXoff = v;
    if (!changed || FUseIP || !FSerial.isOpen())
        return;
    platform::LineSettings s;
    if (FSerial.current(s)) {
        s.xonXoff = v;
        FSerial.apply(s);
    }
}

void TQrObjComm::SetDTRMode(TDTRmode v)
{
    const bool changed = v != FDTRMode;
    FDTRMode = v;
    if (!changed || FUseIP || !FSerial.isOpen())
        return;
    platform::LineSettings s;
    if (FSerial.current(s)) {
        s.dtr = dtrOf(v);
        FSerial.apply(s);
    }
}

void TQrObjComm::SetRTSMode(TRTSmode v)
{
    const bool changed = v != FRTSMode;
    FRTSMode = v;
    if (!changed || FUseIP || !FSerial.isOpen())
        return;
    platform::LineSettings s;
    if (FSerial.current(s)) {
        s.rts = rtsOf(v);
        FSerial.apply(s);
    }
}

bool TQrObjComm::ChangeOpenPortFraming(char parity, uint8_t wlen, uint8_t stopB)
{
    if (FUseIP || !FSerial.isOpen())
        return false;
    platform::LineSettings s;
    if (!FSerial.current(s))
        return false;
    s.parity = portParity(parity);
    s.dataBits = wlen;
    s.stopBits = stopB;
    if (!FSerial.apply(s))
        return false;
    FParity = parity;
    FWlen = wlen;
    FStopB = stopB;
    return true;
}

// ------------------------------------------------------------------- trace

void TQrObjComm::DebugLog(const std::string& text)
{
    const std::string line = platform::tracePrefix() + text;
    platform::traceRaw(line);
    if (FOnLog)
        FOnLog(line);
}

std::string TQrObjComm::SettingsSuffix() const
{
    return std::to_string(FPort) + ":" + std::to_string(FBaud) + "," + std::string(1, FParity);
}

// -------------------------------------------------------------------- open

bool TQrObjComm::Open() { return OpenTimeout(5000); }

bool TQrObjComm::OpenTimeout(uint32_t writeTimeoutMs)
{
    FStopOpen = false;
    FCancel.reset();
    FWantOpen = true;
    DebugLog("Try start: COM" + SettingsSuffix());
    try {
        if (FUseIP) {
            DebugLog("Try startIP: COM" + SettingsSuffix());
            if (FUseTCP) {
                if (!FClientSocket)
                    FClientSocket = std::make_unique<platform::TcpClient>();
                if (FIsOpen || FConnecting) {
                    Close();
                    FStopOpen = false;
                    FCancel.reset();
                }
                FConnectFailed = false;
                if (FClientSocket->connectAsync(IPaddress, TCPPort))
                    FConnecting = true;
                FWantOpen = true;
                return FIsOpen;
            }
            OpenUdpClient();
            FWantOpen = true;
            return true;
        }
        if (SendUDP) {
            DebugLog("Try startUDP: COM" + SettingsSuffix());
            OpenUdpClient();
        }
        return OpenSerial(writeTimeoutMs);
    } catch (...) {
        return false;
    }
}

bool TQrObjComm::StopCheck()
{
    if (!FStopOpen)
        return false;
    DebugLog("Try start - Exit: COM" + std::to_string(FPort));
    if (FSerial.isOpen())
        FSerial.close();
    FHandle = -999;
    FIsOpen = false;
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
    FConnecting = false;
    if (StopCheck())
        return false;
    if (FIsOpen) {
        DebugLog("Try start - Close old: COM" + SettingsSuffix());
        FSerial.close();
        FHandle = -999;
    }
    const std::string device = platform::serialDevicePath(FPort);
    if (StopCheck())
        return false;
    DebugLog("Try start - createfile: COM" + SettingsSuffix());
    const bool opened = !device.empty() && FSerial.open(device, &FCancel);
    if (StopCheck())
        return false;
    if (!opened) {
        FHandle = -999;
        FIsOpen = false;
        return false;
    }
    FHandle = FSerial.fd();
    DebugLog("Try start -Check error: COM" + SettingsSuffix());
    if (StopCheck())
        return false;
    DebugLog("Try start - SetupCom: COM" + SettingsSuffix());
    if (StopCheck())
        return false;
    const platform::LineSettings settings = BuildLineSettings();
    if (StopCheck())
        return false;
    DebugLog("Try start - SetComState: COM" + SettingsSuffix());
    if (!FSerial.apply(settings))
        DebugLog("Try start - SetComState failed: COM" + SettingsSuffix() + " error " +
                 std::to_string(FSerial.lastError()));
    FWriteTimeout = writeTimeoutMs;
    if (StopCheck())
        return false;
    DebugLog("Try start - SetComTimeouts: COM" + SettingsSuffix());
    if (StopCheck())
        return false;
    DebugLog("Try start - GetComProperties: COM" + SettingsSuffix());
    FIsOpen = FSerial.isOpen();
    FWantOpen = true;
    const bool result = FIsOpen;
    if (FRadioDongleOn && FIsOpen) {
        const std::string address = radioAddressText(FRadioAddress);
        platform::waiter().sleepMs(200);
        WriteText(std::string("\x12") + "r" + address);
        platform::waiter().sleepMs(150);
        WriteText(std::string("\x12") + "t" + address);
    }
    DebugLog("Start: COM" + SettingsSuffix());
    return result;
}

void TQrObjComm::OpenUdpClient()
{
    if (!FUdpClient)
        FUdpClient = std::make_unique<platform::UdpSocket>();
    FUdpClient->open();
    FUdpHost = IPaddress;
    FUdpPort = TCPPort;
}

// ------------------------------------------------------------------- close

void TQrObjComm::Close()
{
    const auto h = hooks();
    if (h->linkClosed)
        h->linkClosed(*this);
    if (h->closeGuard)
        h->closeGuard(*this);
    FStopOpen = true;
    FCancel.cancel();
    FWantOpen = false;
    DebugLog("Stoping: COM" + std::to_string(FPort));
    if (FClientSocket)
        FClientSocket->close();
    FConnecting = false;
    if (FSerial.isOpen())
        FSerial.close();
    FHandle = -999;
    FIsOpen = false;
    DebugLog("Stop: COM" + std::to_string(FPort));
}

void TQrObjComm::CancelIo() { FCancel.cancel(); }

// ------------------------------------------------------------ socket events

void TQrObjComm::SocketEvents(int waitMs)
{
    if (!FClientSocket)
        return;
    using St = platform::TcpClient::State;
    const St before = FClientSocket->state();
    if (before == St::Connecting || before == St::Connected)
        FClientSocket->pump(waitMs, &FCancel);
    if (FClientSocket->pending())
        FRxText += FClientSocket->take();
    const St now = FClientSocket->state();
    if (FConnecting) {
        if (now == St::Connected) {
            if (FUseIP)
                FIsOpen = true;
            FConnecting = false;
        } else if (now == St::Closed || now == St::Idle) {
            // The connect failed: the error event closes the link.
            DebugLog("Socket error " + std::to_string(FClientSocket->error()) + ": " + IPaddress + ":" +
                     std::to_string(TCPPort));
            FConnectFailed = true;
            Close();
        }
    } else if (before == St::Connected && now == St::Closed && FClientSocket->error() != 0) {
        // A broken connection (reset) is an error event, unlike the peer's orderly close.
        DebugLog("Socket error " + std::to_string(FClientSocket->error()) + ": " + IPaddress + ":" +
                 std::to_string(TCPPort));
        FConnectFailed = true;
        Close();
    }
}

void TQrObjComm::ProcessMessages(int waitMs) { SocketEvents(waitMs); }

bool TQrObjComm::Connecting()
{
    if (FUseIP && FUseTCP)
        SocketEvents(0);
    return FConnecting;
}

bool TQrObjComm::GetIsOpen()
{
    if (!FUseIP) {
        GetCTS();
        return FIsOpen;
    }
    if (!FUseTCP)
        return false;
    SocketEvents(0);
    return FIsOpen;
}

// ------------------------------------------------------------------- input

bool TQrObjComm::ReadText(std::string& text)
{
    text.clear();
    if (FUseIP) {
        if (!FUseTCP)
            return false;
        SocketEvents(0);
        if (!FIsOpen)
            return false;
        text.swap(FRxText);
        if (FClientSocket && !FClientSocket->active())
            FIsOpen = false;
        return !text.empty();
    }
    static thread_local char buf[16384];
    const long n = FSerial.readSome(buf, sizeof buf);
    if (n < 0) {
        text = "Err: " + std::to_string(FSerial.lastError());
        return false;
    }
    if (n == 0)
        return false;
    text.reserve(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        if (buf[i] != '\0')
            text.push_back(buf[i]);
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
    const std::string count = static_cast<long>(text.size()) == n
                                  ? "[" + std::to_string(n) + "]"
                                  : "[" + std::to_string(n) + "/" + std::to_string(text.size()) + "]";
    DebugLog(count + shown);
    return true;
}

uint16_t TQrObjComm::InputCount()
{
    if (FUseIP) {
        if (!FUseTCP)
            return 0;
        SocketEvents(0);
        if (FRxText.empty() && FClientSocket) {
            const auto st = FClientSocket->state();
            if (st == platform::TcpClient::State::Closed || st == platform::TcpClient::State::Idle)
                FIsOpen = false;
        }
        return static_cast<uint16_t>(std::min<std::size_t>(FRxText.size(), 65535));
    }
    if (FIsOpen && FSerial.isOpen()) {
        const int n = FSerial.inputCount();
        return n <= 0 ? 0 : static_cast<uint16_t>(std::min(n, 65535));
    }
    return 0;
}

void TQrObjComm::PurgeInput()
{
    if (FUseIP) {
        FRxText.clear();
        return;
    }
    if (FSerial.isOpen())
        FSerial.purgeInput();
}

// ------------------------------------------------------------ modem status

uint32_t TQrObjComm::GetModemStatus()
{
    if (FUseIP)
        return 0;
    if (FIsOpen && FSerial.isOpen()) {
        uint32_t bits = 0;
        if (FSerial.modemStatus(bits))
            return bits;
        // The device stopped answering: open it again (fails when it is gone).
        Open();
        return 0;
    }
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
            SocketEvents(0);
            if (!FIsOpen || !FClientSocket || !FClientSocket->active())
                return false;
            return FClientSocket->send(text, static_cast<int>(FWriteTimeout)) > 0;
        }
        WriteUDP(text);
        return true;
    }
    if (SendUDP) {
        WriteUDP(text);
        return true;
    }
    if (!FSerial.isOpen())
        return false;
    DebugLog("COM" + std::to_string(FPort) + ":" + "WriteFile");
    const long limit = 50L * static_cast<long>(text.size()) + static_cast<long>(FWriteTimeout);
    const long n = FSerial.writeAll(text.data(), text.size(), static_cast<int>(std::min(limit, 2000000000L)), &FCancel);
    DebugLog("COM" + std::to_string(FPort) + ":" + "WriteFile finished");
    return n == static_cast<long>(text.size());
}

void TQrObjComm::WriteUDP(const std::string& text)
{
    if (!FUdpClient)
        OpenUdpClient();
    if (text.size() > FUdpBufferSize)
        FUdpBufferSize = std::min<std::size_t>(text.size(), 65500);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = std::min(FUdpBufferSize, text.size() - pos);
        if (FUdpHost == "255.255.255.255")
            FUdpClient->sendTo(FUdpHost, TCPPort, text.data() + pos, n);
        else
            FUdpClient->sendTo(FUdpHost, FUdpPort, text.data() + pos, n);
        pos += n;
        platform::waiter().sleepMs(pos < text.size() ? 100 : 10);
    }
}

// -------------------------------------------------------------------- HTTP

void TQrObjComm::HttpGet(const std::string& path)
{
    if (!GetIsOpen()) {
        if (!FConnecting)
            Open();
        // Wait for the connect without spinning: each wait ends at the socket's
        // next event, a cancel, or after a short slice that lets the UI run.
        while (Connecting() && !FAborted) {
            SocketEvents(20);
            platform::waiter().pump();
        }
    }
    if (FAborted) {
        Close();
        return;
    }
    if (!FIsOpen)
        return;
    std::string req = "GET /" + path + " HTTP/1.1\r\n" + "Host: " + IPaddress + "\r\n" + "Connection: Close\r\n";
    if (!FHttpUser.empty() && !FHttpPassword.empty())
        req += "Authorization: Basic " + EncodeBase64(FHttpUser + ":" + FHttpPassword) + "\r\n";
    req += "\r\n";
    WriteText(req);
}

// --------------------------------------------------------------- port list

bool TQrObjComm::RefreshPortList()
{
    FPortList.clear();
    FPortDevices.clear();
    std::vector<platform::SerialPortInfo> ports;
    const bool ok = platform::listSerialPorts(ports);
    for (const auto& p : ports) {
        if (p.number <= 0 || p.number > 255)
            continue;
        FPortList.push_back("Com" + std::to_string(p.number));
        FPortDevices.push_back(p.device);
    }
    if (EnableIP) {
        FPortList.push_back(FIpTransportName);
        FPortDevices.push_back("Network");
    }
    return ok;
}

void TQrObjComm::SelectPort(const std::string& name)
{
    if (name == "TCP/IP" || name == "UDP") {
        FUseIP = true;
        FPortName = FIpTransportName;
        return;
    }
    if (name == "Disabled") {
        FPort = 0;
        FUseIP = false;
        FPortName = "Disabled";
        return;
    }
    if (name.size() <= 3)
        return;
    const std::string digits = name.substr(3);
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || n > 1000)
            return;
        n = n * 10 + (c - '0');
    }
    if (n > 0 && n <= 255) {
        FPort = static_cast<uint8_t>(n);
        FUseIP = false;
        FPortName = "Com" + std::to_string(n);
    }
}

// ------------------------------------------------------------ text helpers

std::string TQrObjComm::StripTags(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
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

std::string TQrObjComm::EncodeBase64(const std::string& text)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = text.size() - i;
    if (rest == 1) {
        const uint32_t v = static_cast<unsigned char>(text[i]) << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

int HttpStatusCode(const std::string& reply)
{
    if (reply.compare(0, 5, "HTTP/") != 0)
        return 0;
    const std::size_t sp = reply.find(' ');
    if (sp == std::string::npos || sp + 4 > reply.size())
        return 0;
    int code = 0;
    for (std::size_t i = sp + 1; i < sp + 4; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return 0;
        code = code * 10 + (reply[i] - '0');
    }
    if (sp + 4 < reply.size() && reply[sp + 4] != ' ' && reply[sp + 4] != '\r' && reply[sp + 4] != '\n')
        return 0;
    return code;
}
