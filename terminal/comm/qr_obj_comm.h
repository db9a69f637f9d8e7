#pragma once
// TQrObjComm: the one transport object of the terminal program. Every link is
// an instance: the instrument link, the auxiliary link, the HTTP link, one per
// serial probe, one per HTTP GET worker and the GSM modem link. It speaks to a
// serial port, to a TCP server, or sends UDP datagrams; over TCP it can issue an
// HTTP GET. It owns no thread: every operation runs on the caller's thread,
// reads never block, and received data is fetched by polling (InputCount,
// ReadText). Socket events (connect, data, error, peer closed) are collected
// whenever the link is asked about them (IsOpen, Connecting, InputCount,
// ReadText, ProcessMessages).
//
// The bytes travel through a platform::Transport chosen at each open: the
// serial transport of the COM number's device (or whatever transport its
// device names, such as an in-memory line "mem:NAME"), TCP or HTTP over TCP for
// an IP link, UDP datagrams for output by UDP.
//
// Strings are byte strings as the instrument sends them (Windows-1252).
//
// Threads: one thread uses a link; another thread may only call CancelIo,
// StopOpen and SetAborted, and read FIsOpen(). Across threads a link is named
// by its Id(): WithLink finds it, or learns that it is gone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancel.h"
#include "platform/transport.h"

namespace platform {
class HttpTransport;
class UdpTransport;
}

namespace kvcomm {

enum TDTRmode { DTRHigh, DTRLow, DTRHandshake };
enum TRTSmode { RTSHigh, RTSLow, RTSHandshake, RTSToggle };

// The most received text a TCP link holds for its reader (FRxText): what
// arrives beyond it waits in the system's buffer until the text is read.
constexpr std::size_t MaxLinkRxText = 16384;

// The longest line assembled from received characters (a stream at the wrong
// speed, or one that ends its lines with LF alone, has no CR to end them).
constexpr std::size_t MaxReceivedLineLength = 4096;

// The XON and XOFF characters (the download's pauses around its dialogs, the
// satellite-modem pacing).
constexpr char XonChar = 0x11;
constexpr char XoffChar = 0x13;

// Appends received text (one character's bytes) to a line unless the line
// would grow past `limit` bytes; then the text is dropped, and the first cut
// of the line is traced (naming it by `what`). `cut` remembers the cut; the
// caller clears it when the line ends. True when the text was appended.
bool AppendReceived(std::string& line, std::string_view text, bool& cut, const char* what,
                    std::size_t limit = MaxReceivedLineLength);

class TQrObjComm {
public:
    // Process-wide notifications that the extension binding and the disk-refresh
    // guard connect. They may be raised on a worker thread (a probe or HTTP
    // worker closing its own link); a receiver on another thread keeps the
    // link's Id, never the reference.
    //  - link closed: raised first thing in every Close, with the link;
    //  - close guard: raised next, with the link (the guard resets itself when
    //    it is the instrument link);
    //  - character offer: the receive loop offers every received character and
    //    its 1-based position in the chunk before anything else; a nonzero
    //    answer consumes the character.
    using LinkHook = std::function<void(TQrObjComm& link)>;
    using CharOfferHook = std::function<int(int ch, int position)>;
    static void SetLinkClosedHook(LinkHook hook);
    static void SetCloseGuardHook(LinkHook hook);
    static void SetCharOfferHook(CharOfferHook hook);
    // The receive loop's call: true when the character was consumed.
    static bool OfferChar(unsigned char ch, int position);

    // Runs fn with the link of that Id while it exists (a link is not
    // destroyed meanwhile: fn must not wait for a thread that destroys one);
    // false when it is gone.
    static bool WithLink(uint64_t id, const std::function<void(TQrObjComm& link)>& fn);

private:
    // The registry (qr_link_hooks.cpp): a new Id, a link made known to other
    // threads and forgotten again, and the close hooks raised in turn.
    static uint64_t NextLinkId();
    static void RegisterLink(uint64_t id, TQrObjComm* link);
    static void ForgetLink(uint64_t id);
    static void RaiseCloseHooks(TQrObjComm& link);

public:

    explicit TQrObjComm(void* owner = nullptr);
    ~TQrObjComm();
    TQrObjComm(const TQrObjComm&) = delete;
    TQrObjComm& operator=(const TQrObjComm&) = delete;

    void* Owner() const { return FOwner; }
    // The link's number within the process; never reused.
    uint64_t Id() const { return FId; }

    // ---- properties
    bool Connecting();            // a TCP connect is under way
    bool IsOpen() { return GetIsOpen(); }
    bool GetIsOpen();
    bool XonXoff() const { return FXonXoff; }
    void SetXonXoff(bool v);
    TDTRmode DTRMode() const { return FDTRMode; }
    void SetDTRMode(TDTRmode v);
    TRTSmode RTSMode() const { return FRTSMode; }
    void SetRTSMode(TRTSmode v);
    uint32_t Baud() const { return FBaud; }
    void SetBaud(uint32_t v) { FBaud = v; }
    uint8_t Port() const { return FPort; }
    void SetPort(uint8_t v);
    char Parity() const { return FParity; }
    void SetParity(char v) { FParity = v; }
    uint8_t Wlen() const { return FWlen; }
    void SetWlen(uint8_t v) { FWlen = v; }
    uint8_t StopB() const { return FStopB; }
    void SetStopB(uint8_t v) { FStopB = v; }
    bool UseIP() const { return FUseIP; }
    void SetUseIP(bool v);
    bool UseTCP() const { return FUseTCP; }
    void SetUseTCP(bool v);

    int32_t TCPPort = 23;
    std::string IPaddress = "10.0.0.1";
    bool SendUDP = false;
    bool EnableIP = false;   // only adds the IP entry to the port list
    bool UseHTTP = false;    // stored for the download, receive loop and dialogs
    bool SavePW = false;     // stored for the dialogs

    // ---- operations
    bool Open();                                  // OpenTimeout(5000)
    bool OpenTimeout(uint32_t writeTimeoutMs);
    void Close();
    bool WriteText(const std::string& text);
    bool ReadText(std::string& text);
    // Gives back the end of what ReadText returned that the reader did not
    // take: the next ReadText returns it first, InputCount counts it, and
    // PurgeInput and Close drop it with the rest of the input.
    void Unread(std::string text);
    uint16_t InputCount();
    void PurgeInput();
    uint32_t GetModemStatus();
    bool GetCTS();
    bool GetDSR();
    void HttpGet(const std::string& path);
    void SelectPort(const std::string& displayName);
    bool RefreshPortList();
    void DebugLog(const std::string& text);
    void WriteUDP(const std::string& text);
    // Collects the socket's pending events; waits up to waitMs for one (0: no
    // wait; the wait ends early on CancelIo). Lets the UI pump run too.
    void ProcessMessages(int waitMs = 0);

    static std::string StripTags(const std::string& text);
    static std::string EncodeBase64(const std::string& text);

    // Releases an open, write or wait of this link that hangs (any thread).
    // Stays in force until the next open starts.
    void CancelIo();
    // A stop request (FStopOpen) with CancelIo: an open under way gives up
    // between its steps (any thread).
    void StopOpen();
    // The shutdown request (FAborted): a wait for a connect ends and HttpGet
    // closes instead of sending (any thread). Nothing clears it.
    void SetAborted();

    // Switches the framing of the open serial port at once (the probe's switch
    // to 7 data bits, even parity, one stop bit); the link's settings follow.
    bool ChangeOpenPortFraming(char parity, uint8_t wlen, uint8_t stopB);

    // Why the link is not open although it should be, in words for the user:
    // the system's reason for the last failed open ("COM3: Device or resource
    // busy"), or the hang-up that closed it ("COM3: the other end hung up").
    // Empty while the link is open or after it was closed on purpose.
    const std::string& LastFailure() const { return FLastFailure; }

    // While set, text received on a serial link is traced by its byte count
    // alone: a modem echoes the SIM PIN it is sent.
    bool WithholdReceivedText = false;

    // ---- the component's fields (read-only here; set through the operations)
    bool FIsOpen() const { return FIsOpenFlag.load(); }
    bool FConnecting() const { return FConnectingFlag.load(); }
    bool FStopOpen() const { return FStopOpenFlag.load(); }
    bool FAborted() const { return FAbortedFlag.load(); }
    bool FWantOpen() const { return FWantOpenFlag.load(); }
    bool FConnectFailed() const { return FConnectFailedFlag; }
    int FHandle() const { return FHandleValue; }  // the serial descriptor; -999 when closed
    const std::string& FPortName() const { return FPortNameText; }
    const std::string& FNoPortName() const { return FNoPortNameText; }
    const std::string& FIpTransportName() const { return FIpTransportNameText; }
    // The port list as RefreshPortList last built it; built at the first read
    // when no refresh came before (a link is made without listing the ports,
    // which every start would otherwise do for each link).
    const std::vector<std::string>& FPortList() const
    {
        fillPortList();
        return FPortListItems;
    }
    const std::vector<std::string>& FPortDevices() const
    {
        fillPortList();
        return FPortDeviceItems;
    }
    const std::string& FRxText() const { return FRxTextBuffer; }

    // The extension's direct write of FPort before it reopens the link: the
    // number changes, FPortName stays as it was.
    void SetFPort(uint8_t v) { FPort = v; }

    // The HTTP Basic credentials (settings, IP dialogs, the HTTP worker). The
    // password is never traced.
    void SetHttpCredentials(const std::string& user, const std::string& password);
    const std::string& FHttpUser() const { return FHttpUserText; }
    const std::string& FHttpPassword() const { return FHttpPasswordText; }

    // Radio dongle use and the instrument's radio address.
    void SetRadioDongle(bool on, const std::string& address);
    bool FRadioDongleOn() const { return FRadioDongleOnFlag; }
    const std::string& FRadioAddress() const { return FRadioAddressText; }

    // Receives every trace line, prefix included (the debug window).
    void SetOnLog(std::function<void(const std::string& line)> onLog) { FOnLog = std::move(onLog); }

private:
    std::string SettingsSuffix() const;
    std::string PortLabel() const;
    bool OpenSerial(uint32_t writeTimeoutMs);
    bool OpenTcp();
    bool StopCheck();
    void OpenUdpClient();
    void SocketEvents(int waitMs);
    void SocketError(platform::LinkStatus status, bool connecting);
    void LinkLost(const std::string& why);
    void OpenFailed(const std::string& why);
    void OpenSucceeded();
    void ReleaseHeldTrace();
    void Trace(const std::string& text);
    platform::LineSettings BuildLineSettings() const;
    platform::Transport* SerialLink() const;

    void* FOwner = nullptr;
    uint64_t FId = 0;
    bool FXonXoff = false;
    TDTRmode FDTRMode = DTRHigh;
    TRTSmode FRTSMode = RTSHigh;
    uint32_t FBaud = 9600;
    uint8_t FPort = 1;
    char FParity = 'n';
    uint8_t FWlen = 8;
    uint8_t FStopB = 0;
    bool FUseIP = false;
    bool FUseTCP = true;
    uint32_t FWriteTimeout = 5000;

    std::atomic<bool> FIsOpenFlag{false};
    std::atomic<bool> FConnectingFlag{false};
    std::atomic<bool> FStopOpenFlag{false};
    std::atomic<bool> FAbortedFlag{false};
    std::atomic<bool> FWantOpenFlag{false};
    bool FConnectFailedFlag = false;
    int FHandleValue = -999;
    std::string FPortNameText = "Com1";
    std::string FNoPortNameText = "Disabled";
    std::string FIpTransportNameText = "TCP/IP";
    mutable std::vector<std::string> FPortListItems;
    mutable std::vector<std::string> FPortDeviceItems;
    mutable bool FPortListFilled = false;
    bool fillPortList(bool again = false) const;
    std::string FHttpUserText;
    std::string FHttpPasswordText;
    std::string FRxTextBuffer;
    std::string FUnreadText;  // given back by the reader (Unread)
    bool FRadioDongleOnFlag = false;
    std::string FRadioAddressText;
    std::function<void(const std::string& line)> FOnLog;

    // The serial-style transport (serial port, in-memory line, ...) while
    // open, or the TCP/HTTP transport of an IP link (kept between opens).
    std::unique_ptr<platform::Transport> FSerial;
    std::unique_ptr<platform::HttpTransport> FClientSocket;
    std::unique_ptr<platform::UdpTransport> FUdpClient;
    platform::Canceller FCancel;
    std::size_t FUdpBufferSize = 8192;

    // Failure reporting: the words for the user (the first failure since the
    // link was last open), and the trace lines of an open that follows a
    // failed one, kept back until it is known whether it fails for the same
    // reason (then they are dropped: a failure is traced once until its
    // reason changes).
    std::string FLastFailure;
    bool FHoldTrace = false;
    std::vector<std::string> FHeldTrace;
    std::string FTracedFailure;
};

// The status code of an HTTP reply's status line ("HTTP/1.1 404 Not Found" ->
// 404); 0 when the text does not begin with one.
int HttpStatusCode(const std::string& reply);

} // namespace kvcomm
