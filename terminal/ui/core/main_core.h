#pragma once
// The main window's logic without its widgets: the settings read at creation
// and written back at destruction, the three links, the receive tick with its
// per-character pipeline and line handling, the terminal lines, typed keys and
// the paste queue, and text capture to a file. The window (TForm1) shows what
// this class decides through MainView; tests drive this class directly.
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry_ini.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/ui/core/main_settings.h"
#include "terminal/ui/core/terminal_buffer.h"

namespace kvui {

// Link indicator colours (0x00BBGGRR).
inline constexpr uint32_t kLinkOpen = 0x008000;        // green
inline constexpr uint32_t kLinkConnecting = 0x00FFFF;  // yellow
inline constexpr uint32_t kLinkClosed = 0x0000FF;      // red

class MainView {
public:
    virtual ~MainView() = default;
    // Shape1 (link 1, the instrument link) or Shape2 (link 2, auxiliary).
    virtual void setLinkIndicator(int link, uint32_t colour) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual std::string statusText() const = 0;
    // The receive tick's timer (Timer1).
    virtual void setReceiving(bool on) = 0;
    // A received line end was shown: the painted terminal follows the tail.
    virtual void terminalLineEnded() = 0;
    // The end of a chunk, or a terminal message: bring the terminal up to date.
    virtual void terminalChanged(bool scroll) = 0;
    virtual bool gpsPanelVisible() const = 0;
    // The latitude typed into the GPS panel, or -99999 when there is none to use.
    virtual double gpsLatitude() const = 0;
    virtual std::string clipboardText() const = 0;
    // Text capture started or stopped (the Save button's state).
    virtual void captureChanged(bool on) = 0;
};

// The neighbours of the receive pipeline. Each joins when the part that
// owns it is built; an empty one is skipped.
struct ReceiveNeighbours {
    // The download dialog (also the calibration read-outs and the text import).
    std::function<bool()> downloadReceiving;      // Reading
    std::function<bool()> downloadReady;          // ready for the next character
    std::function<void(unsigned char)> downloadChar;
    std::function<bool()> downloadLogMode;
    std::function<int()> sonarLineFormat;         // the download dialog's SonarFormat
    std::function<void(const std::string&)> sonarFromTerminalLine;
    // The call list while it is dialling.
    std::function<bool()> callListCalling;
    std::function<void(unsigned char)> callListChar;
    // The disk-refresh guard.
    std::function<void(unsigned char)> diskGuardChar;
    // GPS sentences from the auxiliary link.
    std::function<void()> gpsFromAux;
    // The printer echo (the printer text, while it is open).
    std::function<void(unsigned char)> printerEcho;
    // The start-up behaviour: something was received.
    std::function<void()> somethingReceived;
};

// Received text written to a file while capture is on.
class CaptureFile {
public:
    // Creates (or empties) the file; false with the reason when it cannot.
    bool start(const std::string& path, std::string* why = nullptr);
    void stop();
    bool active() const { return out_.is_open(); }
    // Appends and flushes; false (and the capture stopped) on a write error.
    bool write(const std::string& bytes, std::string* why = nullptr);
    const std::string& lastName() const { return name_; }

private:
    std::ofstream out_;
    std::string name_;
};

class MainWindowCore {
public:
    explicit MainWindowCore(MainView& view);
    ~MainWindowCore();
    MainWindowCore(const MainWindowCore&) = delete;
    MainWindowCore& operator=(const MainWindowCore&) = delete;

    // The settings part of the window's creation: the links' fixed choices,
    // the command-line switches (first parameter only), the settings store
    // (with the one-time copy of an older settings file), every setting and
    // the links' parameters.
    void create(const std::string& firstParam);
    // The window's destruction: the values written back, the links closed.
    // `w` carries what lives in controls; the rest is filled here.
    void destroy(WriteBack w);
    // The values that destroy() writes back, as they are now.
    WriteBack currentWriteBack() const;

    // ---- the links and settings
    kvcomm::TQrObjComm InstComm;
    kvcomm::TQrObjComm AuxComm;
    kvcomm::TQrObjComm TCPlogComm;
    std::unique_ptr<platform::RegistryIniFile> SettingsStore;
    MainSettings Settings;
    bool FastPC = false;
    bool DebugButtons = false;
    bool AuxAvailable = false;  // the sonar output may be used (the auxiliary link has a port)

    // Instrument link parameters as configured (restored after modem use).
    int32_t InstBaud = 9600;
    char InstParity = 'e';
    bool InstXonXoff = true;
    std::array<std::string, 10> InstIpHistory;
    std::array<std::string, 10> AuxIpHistory;
    int32_t RefInstPort = 1;
    std::string DataFolder;
    std::string CalRawFolder;
    std::string GpsHeader;
    std::string GpsBuffer;

    // Live derived values.
    bool DisplayCalc = false;
    bool APfromInst = false;
    double AirPressureHg = 760;
    double CalcBarPressHg = 760;
    double CalcSal = 35;
    double DepthOffset = 0;
    int32_t ModemType = 0;

    // ---- the terminal
    TerminalBuffer Terminal;
    std::string RawLine;     // the received line being assembled (bytes)
    std::string SendQueue;   // pasted text waiting to go out (bytes)
    std::string HttpCommand; // typed page name of an HTTP link
    int32_t ReceivedLines = 0;
    bool FollowTail = false;
    bool OkSeen = false;
    bool ErrorSeen = false;
    bool ConnectSeen = false;
    bool TimerBusy = false;
    bool FirstActivation = true;

    ReceiveNeighbours Neighbours;
    CaptureFile Capture;

    // The receive tick (every 100 ms while receiving).
    void Timer1Timer();
    // One chunk read from the instrument link.
    void HandleChunk(const std::string& chunk);
    // Appends a line to the terminal.
    void AddTerminalLine(const std::string& text, bool noScroll = false);
    std::string GetTerminalTail(int count) const;
    // A key typed into the terminal (a Unicode character; 22 is Ctrl-V).
    void CommKeyPress(char32_t key);
    // The terminal page or the remote read-out page became current.
    void StartReceiving();
    void StopReceiving();
    // A dump line in handshake mode: every block of lines is answered "*".
    void CountDumpLine();
    // The derived values of a live data line ("" when none).
    std::string DerivedValuesLine(const std::string& line);

    // The communication dialog was confirmed: the instrument link closed and
    // given the configured speed, XON/XOFF, parity and data bits when its
    // parameters changed, the auxiliary link closed when its own changed (or
    // it shares the instrument's port), then both opened again as set up;
    // the sonar line format kept (Settings/SonarLineFormat).
    void CommSetupConfirmed(bool instChanged, bool auxChanged, int sonarLineFormat);
    // The download dialog's sonar line format: as stored at start, then as
    // the communication dialog set it.
    int32_t SonarLineFormat = 0;

    // Text capture: "Save text" on and off. Starting asks nothing; the
    // caller chose the file.
    bool StartCapture(const std::string& path);
    void StopCapture();

private:
    void handleLine(const std::string& line);
    void applySettingsToLinks();
    // Tells the user once why a link is not open although it should be (the
    // system's reason, or the hang-up), in the status text and the terminal.
    void reportLinkFailure(kvcomm::TQrObjComm& link, std::string& shown);
    // A message in the terminal, above the open line.
    void sayAboveOpenLine(const std::string& text);
    MainView& view_;
    bool rawLineCut_ = false;
    bool openLineCut_ = false;
    std::string instFailureShown_;
    std::string auxFailureShown_;
};

// The value after `tag` in an upper-cased live line: the text that follows
// (at most 100 characters), trimmed and cut at the first blank, as a number;
// -999 when the tag is absent or no number follows.
double TaggedValue(const std::string& upperLine, const std::string& tag);

} // namespace kvui
