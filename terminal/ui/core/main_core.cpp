/*
 * Runs the main window's link and terminal work without widgets. Creation reads the settings store
 * into globals and the links. Each timer tick refreshes the link indicators, paces the Iridium
 * link, sends queued paste characters and then reads the instrument link in time-bounded pieces.
 * Each piece goes through HandleChunk, which offers every character to the extension library, the
 * capture file, the disk-refresh guard, the call list and the download dialog, and builds both the
 * raw line and the terminal's open line. A finished line goes to handleLine for modem answers,
 * sonar forwarding and derived values, and destroy writes the settings back before the store is
 * released.
 */
#include "terminal/ui/core/main_core.h"

#include <algorithm>
#include <climits>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/globals.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/settings_keys.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/receive_state.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {
namespace {

// Checked only before each further ReadText, so a tick can go past this count by up to one chunk;
// the clock limit below can end the read sooner.
constexpr std::size_t kMaxBytesPerTick = 256 * 1024;
// A tick hands on what arrived for at most this long by the clock, in pieces
// of this size; the rest waits on the link for the next tick. The window so
// paints and takes clicks while an instrument sends faster than the program
// takes its lines in (the download dialog's counter keeps up, Stop answers).
constexpr int64_t kMaxReadMsPerTick = 100;
constexpr std::size_t kReadPiece = 256;
// A Windows-1252 character takes at most 3 bytes in UTF-8.
constexpr std::size_t kMaxOpenLineBytes = 3 * MaxReceivedLineLength;

// Every byte at or below space counts as blank, and an empty string is blank too; handleLine
// counts no such line toward the handshake block.
bool isBlank(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}

} // namespace

// ---- capture -------------------------------------------------------------

bool CaptureFile::start(const std::string& path, std::string* why)
{
    // A capture already open is closed first, so a failed start leaves the earlier file closed as
    // well.
    stop();
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_.is_open()) {
        if (why)
            *why = "Cannot create " + path;
        return false;
    }
    name_ = path;
    return true;
}

void CaptureFile::stop()
{
    if (out_.is_open())
        out_.close();
    // Clears the stream's error flags so the next open starts from a good state.
    out_.clear();
}

bool CaptureFile::write(const std::string& bytes, std::string* why)
{
    if (!out_.is_open())
        return false;
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed on every write so a write failure shows here rather than at close.
    out_.flush();
    if (!out_) {
        if (why)
            *why = "Cannot write " + name_;
        // After a failed write the file is closed; later writes return false without a reason.
        stop();
        return false;
    }
    return true;
}

// ---- creation and destruction -----------------------------------------------

MainWindowCore::MainWindowCore(MainView& view) : view_(view)
{
    // The links as placed on the main window.
    InstComm.SetParity('e');
    InstComm.SetWlen(7);
    TCPlogComm.TCPPort = 80;
    TCPlogComm.SetUseIP(true);
    TCPlogComm.UseHTTP = true;
}

MainWindowCore::~MainWindowCore()
{
    Capture.stop();
}

void MainWindowCore::create(const std::string& firstParam)
{
    // Creation resets the line count, the line clock, the HTTP command and the buffers, so a
    // second create starts from the same state as the first.
    InstComm.EnableIP = true;
    AuxComm.SetUseTCP(false);  // the auxiliary link speaks UDP when it uses IP
    AuxComm.EnableIP = false;
    ReceivedLines = 0;
    LastLineTime = platform::waiter().nowMs();
    HttpCommand.clear();

    // The first parameter's switches set the debug flags and FastPC, and FastPC chooses the
    // terminal's line limit.
    const SwitchResult sw = applySwitches(parseSwitches(firstParam));
    AutoDownloadDebug = sw.autoDownloadDebug;
    DebugButtons = sw.debugButtons;
    FastPC = sw.fastPC;
    Terminal.setMaxLines(FastPC ? TerminalBuffer::kMemoLines : TerminalBuffer::kPaintedLines);

    RawLine.clear();
    SendQueue.clear();
    GpsBuffer.clear();
    TimerBusy = false;
    FirstActivation = true;
    PrintEcho = false;
    SonarLiveOn = false;

    // The settings store; an older settings file is copied in once, before
    // the key exists.
    CopyIniToRegistry(settings::StoreName);
    SettingsStore = std::make_unique<platform::RegistryIniFile>(kSettingsRoot);
    Settings = readMainSettings(*SettingsStore);

    const MainSettings& s = Settings;
    ::MinDepthSuggestion = s.MinDepthSuggestion;
    LoadStdTables(*SettingsStore);
    LoadStdTableSwitches(*SettingsStore);
    RefInstPort = s.RefInstPort;
    InstBaud = s.InstBaud;
    InstParity = s.InstParity;
    InstXonXoff = s.InstXonXoff;
    InstIpHistory = s.InstIpHistory;
    AuxIpHistory = s.AuxIpHistory;
    DataFolder = s.DataFolder;
    SaveDialog.InitialDir = DataFolder;  // the save dialog starts in the data folder
    CalRawFolder = s.CalRawFolder;
    GpsHeader = s.GpsHeader;
    SonarLineFormat = s.SonarLineFormat;
    DisplayCalc = s.DisplayCalc;
    APfromInst = s.APfromInst;
    CalcBarPressHg = s.CalcBarPressHg;
    // The air pressure starts from the stored setting; DerivedValuesLine replaces it with an
    // instrument's AP value when APfromInst is set.
    AirPressureHg = s.CalcBarPressHg;
    CalcSal = s.CalcSal;
    DepthOffset = 0;
    ModemType = s.ModemType;
    IriHsBufMax = s.IriHsBufMax;
    IriHsDelay = s.IriHsDelay;
    DepthMode = s.DepthMode;
    OxygenUnit = s.OxygenUnit;
    CalcDensity = s.ShowCalcdensity;
    TurbidityUnitNTU = s.SecondTurbidityUnit;

    // Comes after the globals above, since applySettingsToLinks reads InstBaud, InstParity and
    // InstXonXoff from them.
    applySettingsToLinks();
    // The auxiliary link counts as available only when its port name differs from the no-port
    // name.
    AuxAvailable = AuxComm.FPortName() != AuxComm.FNoPortName();

    // The disk-refresh guard watches the instrument link.
    SetGuardPeers(&InstComm, nullptr);
    // Every link's close now goes through the guard, and the guard sees each received character
    // through diskGuardChar in HandleChunk.
    TQrObjComm::SetCloseGuardHook([](TQrObjComm& link) { GuardCommClose(link); });
    Neighbours.diskGuardChar = [](unsigned char c) { GuardReceiveChar(static_cast<char>(c)); };
    ChDirQuiet(DataFolder);
}

void MainWindowCore::applySettingsToLinks()
{
    const MainSettings& s = Settings;
    InstComm.SetBaud(static_cast<uint32_t>(InstBaud));
    InstComm.IPaddress = s.InstIPaddress;
    InstComm.TCPPort = s.InstTCPPort;
    InstComm.SetPort(static_cast<uint8_t>(s.InstPort));
    InstComm.SetUseIP(s.InstUseIP);
    InstComm.UseHTTP = s.InstUseHTTP;
    InstComm.SavePW = s.InstSavePW;
    InstComm.SetHttpCredentials(s.InstUsername, s.InstPassword);
    InstComm.SetRadioDongle(s.InstRadioOn, s.InstRadioAddr);
    InstComm.SetXonXoff(InstXonXoff);
    // Here the word length comes from the stored setting; CommSetupConfirmed derives it from the
    // parity instead.
    InstComm.SetParity(InstParity);
    InstComm.SetWlen(static_cast<uint8_t>(s.InstWlen));

    AuxComm.SetPort(static_cast<uint8_t>(s.AuxPort));
    AuxComm.SetBaud(static_cast<uint32_t>(s.AuxBaud));
    AuxComm.SendUDP = s.AuxSendUDP;
    AuxComm.IPaddress = s.AuxIPaddress;
    AuxComm.TCPPort = s.AuxUDPPort;
    AuxComm.SetParity(s.AuxParity);
    AuxComm.SetWlen(static_cast<uint8_t>(s.AuxWordLen));
}

void MainWindowCore::CommSetupConfirmed(bool instChanged, bool auxChanged, int sonarLineFormat)
{
    if (instChanged) {
        InstComm.Close();
        InstComm.SetBaud(static_cast<uint32_t>(InstBaud));
        InstComm.SetXonXoff(InstXonXoff);
        InstComm.SetParity(InstParity);
        // No parity gives 8 data bits and any other parity 7: 'N' or 'n' gives 8, 'e' gives 7.
        InstComm.SetWlen((InstParity == 'n' || InstParity == 'N') ? 8 : 7);
    }
    // The auxiliary link is closed also when it shares the instrument's port number, so it is
    // opened afresh below.
    if (auxChanged || AuxComm.Port() == InstComm.Port())
        AuxComm.Close();
    GpsBuffer.clear();
    // A link still open or connecting is left as it is, so a setup that changed nothing about it
    // keeps its connection.
    if (!InstComm.IsOpen() && !InstComm.Connecting())
        InstComm.Open();
    if (AuxAvailable) {
        AuxComm.Open();
    } else {
        SonarLiveOn = false;
        AuxComm.Close();
    }
    SonarLineFormat = sonarLineFormat;
    // Only the sonar line format is written to the store here; the other settings go back in
    // destroy.
    if (SettingsStore) {
        Write(*SettingsStore, settings::SettingsSonarLineFormat, sonarLineFormat);
        SettingsStore->flush();
    }
}

WriteBack MainWindowCore::currentWriteBack() const
{
    WriteBack w;
    const MainSettings& s = Settings;
    w.InstIpHistory = InstIpHistory;
    w.AuxIpHistory = AuxIpHistory;
    w.RefInstPort = RefInstPort;
    w.InstIPaddress = InstComm.IPaddress;
    w.InstTCPPort = InstComm.TCPPort;
    w.AuxIPaddress = AuxComm.IPaddress;
    w.AuxUDPPort = AuxComm.TCPPort;
    w.GpsHeader = GpsHeader;
    w.DataFolder = DataFolder;
    w.CalRawFolder = CalRawFolder;
    w.Density = s.Density;
    w.SaveGPS = s.SaveGPS;
    w.OnlySelected = s.OnlySelected;
    w.Average = s.Average;
    w.GPS = s.GPS;
    // DepthInMeters is true for any depth mode other than 0.
    w.DepthInMeters = DepthMode != 0;
    w.AvgInStdDepthSect = AvgInStdDepthSect;
    w.ShowDypSectSnitt = ShowDypSectSnitt;
    w.StdDypAvgMax = StdDypAvgMax;
    w.StdDypAvgTime = StdDypAvgTime;
    w.DepthMode = DepthMode;
    w.ExportLocale = s.ExportLocale;
    w.OxygenUnit = OxygenUnit;
    w.SecondTurbidityUnit = TurbidityUnitNTU;
    return w;
}

void MainWindowCore::destroy(WriteBack w)
{
    PrintEcho = false;
    // Capture stops and the settings are written before the links close; resetting the store
    // leaves nothing to write to afterwards.
    Capture.stop();
    if (SettingsStore) {
        writeMainSettings(*SettingsStore, w);
        SettingsStore.reset();
    }
    if (InstComm.IsOpen() || InstComm.Connecting())
        InstComm.Close();
    if (AuxComm.IsOpen())
        AuxComm.Close();
    // The guard loses its link before the links are destroyed with the core.
    SetGuardPeers(nullptr, nullptr);
}

// ---- receiving --------------------------------------------------------------

void MainWindowCore::StartReceiving()
{
    InstComm.GetModemStatus();  // re-opens a serial port that failed
    // Input is purged before the open and, for a link that was already open or connecting, once
    // more after, so bytes left from before are not read as new data.
    InstComm.PurgeInput();
    if (!InstComm.IsOpen() && !InstComm.Connecting())
        InstComm.Open();
    else
        InstComm.PurgeInput();
    // The auxiliary link opens when it has a port number or sends UDP.
    if (AuxComm.Port() != 0 || AuxComm.SendUDP)
        AuxComm.Open();
    view_.setReceiving(true);
}

void MainWindowCore::StopReceiving()
{
    view_.setReceiving(false);
}

void MainWindowCore::Timer1Timer()
{
    // A tick that begins while another still runs, for example from a handler that pumps messages,
    // returns at once; Clear resets the flag on every way out, the early returns included.
    if (TimerBusy)
        return;
    TimerBusy = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{TimerBusy};

    // Link indicators; a link whose keep-open request stands is opened again.
    const bool instOpen = InstComm.IsOpen();
    const bool instConnecting = !instOpen && InstComm.Connecting();
    view_.setLinkIndicator(1, instOpen ? kLinkOpen : instConnecting ? kLinkConnecting : kLinkClosed);
    if (!instOpen && !instConnecting && InstComm.FWantOpen())
        InstComm.Open();
    const bool auxOpen = AuxComm.IsOpen();
    view_.setLinkIndicator(2, auxOpen ? kLinkOpen : kLinkClosed);
    if (!auxOpen && AuxComm.Port() != 0 && AuxComm.FWantOpen())
        AuxComm.Open();
    reportLinkFailure(InstComm, instFailureShown_);
    reportLinkFailure(AuxComm, auxFailureShown_);

    // Satellite pacing: XON once the data has paused long enough.
    const int64_t now = platform::waiter().nowMs();
    // The XON is sent only once XonDueTime has passed, and HandleChunk pushes that time on while
    // data keeps coming.
    if (XoffSent && now > XonDueTime) {
        InstComm.WriteText(std::string(1, XonChar));
        view_.setStatusText("Send Iridium Xon");
        XoffSent = false;
    }

    if (Neighbours.gpsFromAux && view_.gpsPanelVisible() && AuxComm.IsOpen() && AuxComm.InputCount() > 0)
        Neighbours.gpsFromAux();

    // Paste queue: ten characters per tick at most, and none after a CR.
    if (!SendQueue.empty()) {
        if (InstComm.UseIP() && !InstComm.IsOpen() && !InstComm.Connecting())
            InstComm.Open();
        if (InstComm.IsOpen()) {
            // Each character is removed from the queue only after it is written, and the dump
            // watcher sees it as well.
            for (int n = 0; n < 10 && !SendQueue.empty(); ++n) {
                const char c = SendQueue.front();
                InstComm.WriteText(std::string(1, c));
                SendQueue.erase(0, 1);
                WatchDumpChar(c);
                if (c == '\r')
                    break;
            }
        }
    }

    // The download dialog still handling a character: read nothing now.
    const bool receiving = Neighbours.downloadReceiving && Neighbours.downloadReceiving();
    if (receiving && Neighbours.downloadReady && !Neighbours.downloadReady())
        return;
    if (receiving)
        DumpActive = true;
    // MaxInputCount keeps the highest input count any tick has seen.
    MaxInputCount = std::max<int32_t>(MaxInputCount, InstComm.InputCount());

    const int64_t readFrom = platform::waiter().nowMs();
    const auto timeUp = [readFrom] { return platform::waiter().nowMs() - readFrom >= kMaxReadMsPerTick; };
    std::string chunk;
    std::size_t taken = 0;
    // Each chunk is handed on in 256-byte pieces; when time runs out mid-chunk the rest goes back
    // to the link with Unread and the tick ends. For example, a 1000-byte chunk with time up after
    // the second piece hands on 512 bytes and unreads 488.
    while (taken < kMaxBytesPerTick && InstComm.ReadText(chunk)) {
        std::size_t at = 0;
        while (at < chunk.size()) {
            const std::size_t n = std::min(kReadPiece, chunk.size() - at);
            HandleChunk(chunk.substr(at, n));
            at += n;
            // A link that a handler closed keeps no input: the rest is handled now.
            if (timeUp() && InstComm.IsOpen())
                break;
        }
        // taken counts only the bytes handed on, not the bytes unread.
        taken += at;
        if (at < chunk.size()) {
            InstComm.Unread(chunk.substr(at));
            break;
        }
        chunk.clear();
        if (timeUp())
            break;
    }
}

void MainWindowCore::reportLinkFailure(TQrObjComm& link, std::string& shown)
{
    const std::string& failure = link.LastFailure();
    // shown holds the failure last put on the status bar, so each failure is reported once.
    if (failure == shown)
        return;
    // A failure stands until the link opens again or is closed on purpose.
    if (failure.empty()) {
        // The status bar is cleared only while it still shows that failure, so a newer message
        // stays.
        if (view_.statusText() == shown)
            view_.setStatusText("");
        shown.clear();
        return;
    }
    shown = failure;
    view_.setStatusText(failure);
    sayAboveOpenLine(failure);
}

void MainWindowCore::sayAboveOpenLine(const std::string& text)
{
    // The message takes the open line's place and the open line is added after it, so a partial
    // line keeps growing below the message.
    const std::string open = Terminal.lastLine();
    Terminal.setLastLine(text);
    Terminal.addLine(open);
    view_.terminalChanged(true);
}

void MainWindowCore::HandleChunk(const std::string& chunk)
{
    const int64_t now = platform::waiter().nowMs();
    // An XON still pending from pacing is sent as soon as data arrives outside a dump.
    if (XoffSent && !DumpActive) {
        InstComm.WriteText(std::string(1, XonChar));
        view_.setStatusText("Send Iridium Xon");
        XoffSent = false;
    }
    // Only a dump over an Iridium link without handshake is paced: past IriHsBufMax bytes an XOFF
    // goes out, with XON due IriHsDelay ms on, and each later chunk while XOFF stands pushes that
    // time on. With IriHsBufMax 2000 and 256-byte pieces, the XOFF goes out on the eighth piece
    // (2048 bytes).
    if (IridiumLinkUp && DumpActive && !HandshakeOn) {
        if (XoffSent)
            XonDueTime = now + IriHsDelay;  // XON waits while data still arrives
        PacingCount += static_cast<int32_t>(chunk.size());
        if (PacingCount > IriHsBufMax) {
            PacingCount = 0;
            InstComm.WriteText(std::string(1, XoffChar));
            view_.setStatusText("Send Iridium Xoff");
            XoffSent = true;
            XonDueTime = now + IriHsDelay;
        }
    } else {
        PacingCount = 0;
    }

    // Starting from the terminal's open line lets a line that is split across chunks go on
    // growing.
    std::string curLine = Terminal.lastLine();
    std::string captured;
    bool lineEnded = false;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const auto c = static_cast<unsigned char>(chunk[i]);
        // The extension library sees every character first and may consume it.
        if (TQrObjComm::OfferChar(c, static_cast<int>(i + 1)))
            continue;
        if (Neighbours.somethingReceived)
            Neighbours.somethingReceived();
        if (Capture.active())
            captured += static_cast<char>(c);
        if (Neighbours.diskGuardChar)
            Neighbours.diskGuardChar(c);

        // Line assembly; a completed line becomes the terminal's line when
        // the character goes on to the terminal.
        std::string completed;
        // Backspace drops the raw line's last character, CR completes the line, and LF is ignored.
        if (c == 8) {
            if (!RawLine.empty())
                RawLine.pop_back();
        } else if (c == 13) {
            LastLineTime = platform::waiter().nowMs();
            // The line count wraps to 0 instead of overflowing.
            ReceivedLines = ReceivedLines == INT32_MAX ? 0 : ReceivedLines + 1;
            // Over HTTP the completed line has its tags stripped.
            completed = InstComm.UseIP() && InstComm.UseHTTP ? TQrObjComm::StripTags(RawLine) : RawLine;
            RawLine.clear();
            // Reset at each CR, so every new line starts uncut.
            rawLineCut_ = false;
        } else if (c != 10) {
            const char ch = static_cast<char>(c);
            AppendReceived(RawLine, std::string_view(&ch, 1), rawLineCut_, "Received line");
        }

        if (Neighbours.callListCalling && Neighbours.callListCalling() && Neighbours.callListChar)
            Neighbours.callListChar(c);
        FollowTail = true;

        // While the download dialog receives, the character goes to it and, unless the dialog's
        // log mode is on, reaches neither the printer echo nor the terminal. When the dialog stops
        // receiving on this character, DumpActive ends and the character goes on to the terminal.
        if (Neighbours.downloadReceiving && Neighbours.downloadReceiving()) {
            if (Neighbours.downloadChar)
                Neighbours.downloadChar(c);
            if (!Neighbours.downloadReceiving())
                DumpActive = false;
            else if (!(Neighbours.downloadLogMode && Neighbours.downloadLogMode()))
                continue;
        }

        if (PrintEcho && Neighbours.printerEcho)
            Neighbours.printerEcho(c);

        // The terminal.
        if (c == 8) {
            removeLastChar(curLine);
        } else if (c == 13) {
            // The raw line is in Windows-1252 and the terminal holds UTF-8, so the completed line
            // is converted before handleLine sees it.
            curLine = platform::cp1252ToUtf8(completed);
            handleLine(curLine);
            curLine.clear();
            openLineCut_ = false;
            // An empty line follows as the new open line; noScroll leaves the repaint to the
            // terminalChanged call after the loop.
            AddTerminalLine("", true);
            lineEnded = true;
        } else if (c >= 32) {
            // Room for the longest received line, whatever its characters
            // take in UTF-8.
            AppendReceived(curLine, platform::cp1252ToUtf8(std::string(1, static_cast<char>(c))), openLineCut_,
                           "Terminal line", kMaxOpenLineBytes);
        }
    }
    // The open line is written back once for the chunk rather than for each character.
    Terminal.setLastLine(curLine);
    if (lineEnded)
        view_.terminalLineEnded();
    view_.terminalChanged(false);

    // The captured bytes are written once for the chunk, after the terminal is updated.
    if (!captured.empty() && Capture.active()) {
        std::string why;
        if (!Capture.write(captured, &why)) {
            // Said once, above the open line: the capture is off from here on.
            sayAboveOpenLine("Text capture stopped: " + why);
            view_.captureChanged(false);
        }
    }
}

void MainWindowCore::handleLine(const std::string& line)
{
    // On an Iridium link with handshake, each non-blank dump line outside the download dialog
    // counts toward the next "*".
    if (IridiumLinkUp) {
        const bool receiving = Neighbours.downloadReceiving && Neighbours.downloadReceiving();
        if (DumpActive && HandshakeOn && !receiving && !isBlank(line))
            CountDumpLine();
        WatchDumpLine(platform::utf8ToCp1252(line));
    }
    Terminal.setLastLine(line);

    // The modem's answers set flags; nothing in this method clears them.
    if (line == "OK") {
        OkSeen = true;
    } else if (line == "ERROR" || line == "BUSY" || line == "NO ANSWER" || line == "NO DIAL TONE" ||
               line == "NO CARRIER") {
        ErrorSeen = true;
    } else if (line.compare(0, 7, "CONNECT") == 0) {
        ConnectSeen = true;
        // With ModemType 1, CONNECT marks the Iridium link as up.
        if (ModemType == 1)
            IridiumLinkUp = true;
    }
    // While ErrorSeen stands, each line ends the Iridium link and the dump.
    if (ErrorSeen) {
        IridiumLinkUp = false;
        DumpActive = false;
    }

    if (SonarLiveOn) {
        // Format 5 forwards every line to the auxiliary link with CR LF; any other format passes
        // on only lines that begin with N or P.
        const int format = Neighbours.sonarLineFormat ? Neighbours.sonarLineFormat() : 0;
        if (format == 5)
            AuxComm.WriteText(platform::utf8ToCp1252(line) + "\r\n");
        else if (!line.empty() && (line[0] == 'N' || line[0] == 'P') && Neighbours.sonarFromTerminalLine)
            Neighbours.sonarFromTerminalLine(platform::utf8ToCp1252(line));
    }

    if (DisplayCalc) {
        const std::string derived = DerivedValuesLine(line);
        if (!derived.empty())
            AddTerminalLine("       " + derived, true);
    }
}

void MainWindowCore::CountDumpLine()
{
    ++HandshakeLineCount;
    // A "*" goes to the instrument after every HandshakeBlockLines counted lines, and the count
    // starts again.
    if (HandshakeLineCount >= HandshakeBlockLines) {
        HandshakeLineCount = 0;
        InstComm.WriteText("*");
    }
}

void MainWindowCore::AddTerminalLine(const std::string& text, bool noScroll)
{
    Terminal.addLine(text);
    if (!noScroll)
        view_.terminalChanged(true);
}

std::string MainWindowCore::GetTerminalTail(int count) const
{
    // A negative count asks for no lines.
    return Terminal.tail(count < 0 ? 0 : static_cast<std::size_t>(count));
}

void MainWindowCore::CommKeyPress(char32_t key)
{
    if (key == 0)
        return;
    // Character 22 (Ctrl+V) queues the clipboard text, which Timer1Timer sends ten characters a
    // tick.
    if (key == 22) {
        SendQueue += platform::utf8ToCp1252(view_.clipboardText());
        return;
    }
    if (InstComm.UseIP() && !InstComm.IsOpen() && !InstComm.Connecting())
        InstComm.Open();
    std::string typed;
    platform::appendUtf8(typed, key);
    // Typed keys are sent in upper case; when the conversion yields no byte, '?' is sent.
    const std::string bytes = platform::utf8ToCp1252(platform::upperAscii(typed));
    const char ch = bytes.empty() ? '?' : bytes[0];
    // Over HTTP the typed characters build a command, and a CR sends a GET carrying that command
    // only when it contains ".HTM" (any case), an empty one otherwise.
    if (InstComm.UseIP() && InstComm.UseHTTP) {
        if (ch == '\r') {
            InstComm.HttpGet(platform::upperAscii(HttpCommand).find(".HTM") != std::string::npos ? HttpCommand
                                                                                                 : std::string());
            HttpCommand.clear();
        } else {
            HttpCommand += ch;
            InstComm.WriteText(std::string(1, ch));
        }
    } else {
        InstComm.WriteText(std::string(1, ch));
    }
    WatchDumpChar(ch);
}

bool MainWindowCore::StartCapture(const std::string& path)
{
    std::string why;
    const bool ok = Capture.start(path, &why);
    if (!ok)
        platform::showError(why);
    view_.captureChanged(ok);
    return ok;
}

void MainWindowCore::StopCapture()
{
    Capture.stop();
    view_.captureChanged(false);
}

// ---- derived values ------------------------------------------------------------

double TaggedValue(const std::string& upperLine, const std::string& tag)
{
    // Returns -999 when the tag is absent or no number follows it. The value is the text after the
    // tag up to the next blank, taken from at most 100 characters: " T 12.5 S 34" with tag " T"
    // gives "12.5" and so 12.5.
    const auto p = upperLine.find(tag);
    if (p == std::string::npos)
        return -999;
    std::string rest = platform::trimStart(upperLine.substr(p + tag.size(), 100), platform::kBlanks);
    const auto blank = rest.find(' ');
    if (blank != std::string::npos)
        rest.erase(blank);
    rest = platform::trimEnd(rest, platform::kWhiteSpace);
    double v = 0;
    if (rest.empty() || !TryStrToFloat(LocalizeDecimalSeparator(rest), v))
        return -999;
    return v;
}

std::string MainWindowCore::DerivedValuesLine(const std::string& line)
{
    std::string text;
    try {
        // Upper-cased so the tags match in any case.
        const std::string L = platform::upperAscii(line);
        const double ap = TaggedValue(L, " AP");
        if (APfromInst && !IsMissing(ap))
            AirPressureHg = ap * 0.7500616;

        // Only live data lines: "N" and a measurement number before the first blank.
        if (L.empty() || L[0] != 'N')
            return text;
        const auto blank = L.find(' ');
        // The measurement number is what stands between the N and the first blank: "N123 T 4.1"
        // gives "123".
        const std::string number = L.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
        double n = 0;
        if (number.empty() || !TryStrToFloat(LocalizeDecimalSeparator(number), n) || n < 0)
            return text;

        double S = TaggedValue(L, " S");
        const double T = TaggedValue(L, " T");
        const double P = TaggedValue(L, " P");
        const double OX = TaggedValue(L, " OX");
        // A line without a salinity gets one from conductivity, temperature and pressure when all
        // three are present.
        if (IsMissing(S)) {
            const double C = TaggedValue(L, " C");
            S = (!IsMissing(C) && !IsMissing(T) && !IsMissing(P)) ? Salinity(P, C, T) : MissingValue;
        }

        // A value that cannot be computed (the sigma-t of a negative
        // salinity) is left out of the line.
        const int densityDecimals = ParamDescriptors[piSigmaT].Decimals;
        // Density mode 2 needs the pressure as well as the temperature.
        const bool densityKnown = !IsMissing(T) && (DensityMode != 2 || !IsMissing(P));
        if (densityKnown && !IsMissing(S)) {
            const double sigma = SigmaByMode(P, T, S);
            if (!IsMissing(sigma))
                text = (DensityMode == 2 ? "Density " : "SigmaT ") + FormatFixed(sigma, densityDecimals);
        } else if (CalcDensity && densityKnown) {
            // Without a measured salinity, CalcSal stands in, and the "*" in the label marks the
            // value as resting on it.
            const double sigma = SigmaByMode(P, T, CalcSal);
            if (!IsMissing(sigma))
                text = (DensityMode == 2 ? "Density * " : "SigmaT * ") + FormatFixed(sigma, densityDecimals);
        }

        if (!IsMissing(OX) && !IsMissing(T)) {
            // A salinity of 34.5 is used for the solubility when the line gives none.
            const double sol = OxygenSolubility(P, AirPressureHg, T, IsMissing(S) ? 34.5 : S);
            if (!IsMissing(sol)) {
                if (!text.empty())
                    text += ' ';
                text += "Ox " + OxParam.UnitText + " " + FormatFixed(OX * sol, OxParam.Decimals);
            }
        }

        if (!IsMissing(P)) {
            if (!text.empty())
                text += ' ';
            double depth = 0;
            // Depth mode 1 takes the depth from the GPS latitude and the pressure; otherwise the
            // depth comes from pressure, temperature and salinity (CalcSal when S is missing), or
            // is the offset pressure when T is missing too.
            if (DepthMode == 1)
                depth = UnescoDepth(view_.gpsLatitude(), P + DepthOffset);
            else if (!IsMissing(S) && !IsMissing(T))
                depth = DepthFromPressure(DepthOffset, P, T, S);
            else if (!IsMissing(T))
                depth = DepthFromPressure(DepthOffset, P, T, CalcSal);
            else
                depth = P + DepthOffset;
            text += "Depth " + FormatFixed(depth, ParamDescriptors[piDepth].Decimals);
        }
    } catch (...) {
        // What was built so far stands.
    }
    return text;
}

} // namespace kvui
