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
// Strings are byte strings as the instrument sends them (Windows-1252).
//
// Threads: one thread uses a link; another thread may only call CancelIo and
// set FStopOpen / FAborted, and read FIsOpen.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/serial.h"

enum TDTRmode { DTRHigh, DTRLow, DTRHandshake };
enum TRTSmode { RTSHigh, RTSLow, RTSHandshake, RTSToggle };

class TQrObjComm {
public:
    // Process-wide notifications that the extension binding and the disk-refresh
    // guard connect. They may be raised on a worker thread (a probe or HTTP
    // worker closing its own link); the receiver queues them as it needs.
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

    explicit TQrObjComm(void* owner = nullptr);
    ~TQrObjComm();
    TQrObjComm(const TQrObjComm&) = delete;
    TQrObjComm& operator=(const TQrObjComm&) = delete;

    void* Owner() const { return FOwner; }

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

    // Switches the framing of the open serial port at once (the probe's switch
    // to 7 data bits, even parity, one stop bit); the link's settings follow.
    bool ChangeOpenPortFraming(char parity, uint8_t wlen, uint8_t stopB);

    // ---- fields other parts read or write directly
    std::atomic<bool> FIsOpen{false};
    std::atomic<bool> FConnecting{false};
    std::atomic<bool> FStopOpen{false};
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FWantOpen{false};
    uint8_t FPort = 1;   // the extension writes it directly before reopening
    std::string FPortName = "Com1";
    std::string FNoPortName = "Disabled";
    std::string FIpTransportName = "TCP/IP";
    std::vector<std::string> FPortList;
    std::vector<std::string> FPortDevices;
    std::string FHttpUser;
    std::string FHttpPassword;
    bool FConnectFailed = false;
    std::function<void(const std::string& line)> FOnLog;
    std::string FRxText;
    bool FRadioDongleOn = false;
    std::string FRadioAddress;
    int FHandle = -999;  // the serial descriptor; -999 when closed

private:
    std::string SettingsSuffix() const;
    bool OpenSerial(uint32_t writeTimeoutMs);
    bool StopCheck();
    void OpenUdpClient();
    void SocketEvents(int waitMs);
    platform::LineSettings BuildLineSettings() const;

    void* FOwner = nullptr;
    bool FXonXoff = false;
    TDTRmode FDTRMode = DTRHigh;
    TRTSmode FRTSMode = RTSHigh;
    uint32_t FBaud = 9600;
    char FParity = 'n';
    uint8_t FWlen = 8;
    uint8_t FStopB = 0;
    bool FUseIP = false;
    bool FUseTCP = true;
    uint32_t FWriteTimeout = 5000;

    platform::SerialPort FSerial;
    platform::Canceller FCancel;
    std::unique_ptr<platform::TcpClient> FClientSocket;
    std::unique_ptr<platform::UdpSocket> FUdpClient;
    std::string FUdpHost;
    int FUdpPort = 0;
    std::size_t FUdpBufferSize = 8192;
};

// The status code of an HTTP reply's status line ("HTTP/1.1 404 Not Found" ->
// 404); 0 when the text does not begin with one.
int HttpStatusCode(const std::string& reply);
