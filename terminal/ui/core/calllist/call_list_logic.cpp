/*
 * Runs the call list. Each timer tick acts on Mode: mode 0 calls entry 0 and leaves the connection
 * open, modes 1 and 2 call every entry in rounds, and mode 3 repeats each day. A call reaches a
 * station in one of three ways: the current link, a modem dial, or a network address. It then
 * talks to the converter and the instrument by sending keys and reading the lines that ReceiveChar
 * queues, downloads the measurement set through a host callback, and deletes any new files of a
 * set that failed. The readers share Lines, TimedOut and limitReached_, and every step checks
 * them. Clearing Running ends every wait. FormShow must run first, because restoreLink puts back
 * the link settings that FormShow saved.
 */
#include "terminal/ui/core/calllist/call_list_logic.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/modem/modem_commands.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

namespace fs = std::filesystem;

namespace {

// compare(0, n, head) only compares as many characters as s has, so a string shorter than head
// gives false, and an empty head matches every string.
bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// "N" followed by a number >= 0 in characters 2-5: a data line.
int dataLineNumber(const std::string& line)
{
    // A data line needs an 'N' and at least one more character. A bare "N" gives -1.
    if (line.empty() || line[0] != 'N' || line.size() < 2)
        return -1;
    // This takes up to four characters after the 'N'. Leading spaces are skipped, a space after
    // the digits ends the number, and any other character gives -1. Examples: "N  12" gives 12,
    // "N0012" gives 12, "N12 x" gives 12, "N12A" gives -1 and "N    " gives -1.
    const std::string digits = line.substr(1, 4);
    int n = 0;
    bool any = false;
    for (char c : digits) {
        if (c == ' ' && !any)
            continue;
        if (c < '0' || c > '9')
            return any && c == ' ' ? n : -1;
        n = n * 10 + (c - '0');
        any = true;
    }
    return any ? n : -1;
}

// "n "minutes" ss" of a span of milliseconds.
std::string minutesSeconds(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    const int64_t s = ms / 1000;
    // Hours are dropped, and the caller appends " seconds". For example, 3,725,000 ms is 3725 s,
    // which gives "2 minutes 05". A negative span shows as "0 minutes 00".
    const int64_t m = (s / 60) % 60;
    const int64_t sec = s % 60;
    return std::to_string(m) + " minutes " + (sec < 10 ? "0" : "") + std::to_string(sec);
}

} // namespace

// Any status not listed here gives the empty text.
const char* CallStatusText(uint8_t status)
{
    switch (status) {
    case csOK: return "OK";
    case csFail: return "Fail";
    case csActive: return "Active";
    case csNoInst: return "No inst";
    case csEmpty: return "Empty";
    default: return "";
    }
}

// OK and Fail each get their own colour value. Every other status gives 0.
uint32_t CallStatusColour(uint8_t status)
{
    if (status == csOK)
        return 0x008000;
    if (status == csFail)
        return 0x0000FF;
    return 0;
}

// The host is everything before the first colon, or the whole text when there is no colon. The
// port stays 10001 unless one to five digits follow the colon and give a value from 1 to 65535. So
// "a:4001" gives port 4001, while "a:0", "a:" and "a:70000" all keep 10001.
void ParseNetworkAddress(const std::string& phone, std::string& host, int32_t& port)
{
    const auto colon = phone.find(':');
    host = phone.substr(0, colon);
    port = 10001;
    if (colon == std::string::npos)
        return;
    const std::string digits = phone.substr(colon + 1);
    if (digits.empty() || digits.size() > 5)
        return;
    int32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return;
        n = n * 10 + (c - '0');
    }
    if (n > 0 && n <= 65535)
        port = n;
}

// Lists the regular files in base's folder whose names start with base's file name plus "." when
// both are compared in ASCII lower case. For example, base "dir/ST01" matches "dir/st01.dat". A
// folder that cannot be read gives a short or empty list and no error.
std::vector<std::string> SetFilesPresent(const std::string& base)
{
    std::vector<std::string> out;
    const fs::path p(base);
    std::error_code ec;
    // A base with no folder part is looked up in the current folder.
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const std::string stem = platform::lowerAscii(p.filename().string()) + ".";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (startsWith(platform::lowerAscii(name), stem) && it->is_regular_file(ec))
            out.push_back(it->path().string());
    }
    return out;
}

// Now defaults to the local clock. The schedule tests and the log file name both read it.
TdlgCallListLogic::TdlgCallListLogic(MainWindowCore& core, TModemCommands& modem,
                                     std::vector<calllist::TRegStationRec>& stations)
    : Now([] { return remote::LocalNow(); }), core_(core), modem_(modem), stations_(stations)
{
}

TdlgCallListLogic::~TdlgCallListLogic() = default;

// Mode 0 sets this flag once its call ends, and the flag is never cleared in this file.
bool TdlgCallListLogic::ConnectionLeftOpen() const { return modem_.ConnectionOpen; }

// ---- small services ----------------------------------------------------------

void TdlgCallListLogic::setStatus(const std::string& text)
{
    // The host callbacks are optional, so a missing one is skipped here and in the other small
    // services.
    Status = text;
    if (Host.StatusText)
        Host.StatusText(text);
    // The dialog shows the step too, while the call runs inside its tick.
    changed();
}

void TdlgCallListLogic::log(const std::string& text)
{
    // Log lines are written in code page 1252 with CRLF endings and flushed after each line. If
    // the log could not be opened, log calls do nothing.
    if (log_.is_open()) {
        log_ << platform::utf8ToCp1252(text) << "\r\n";
        log_.flush();
    }
}

void TdlgCallListLogic::send(const std::string& text)
{
    core_.InstComm.WriteText(text);
}

void TdlgCallListLogic::changed()
{
    if (Host.Changed)
        Host.Changed();
}

void TdlgCallListLogic::showStations(int current)
{
    if (Host.ShowStations)
        Host.ShowStations(current);
}

bool TdlgCallListLogic::serialLink() const { return !core_.InstComm.UseIP(); }

bool TdlgCallListLogic::cts() const { return core_.InstComm.GetCTS(); }

// This drops the partial line and every queued line, so the next read sees only what arrives after
// this point.
void TdlgCallListLogic::flush()
{
    partial_.clear();
    Lines.clear();
    log("Flush!");
}

// ---- the dialog ---------------------------------------------------------------

void TdlgCallListLogic::FormShow()
{
    // These saved settings are what restoreLink puts back after each call and when the dialog
    // hides. linkSaved_ keeps restoreLink from acting before this has run.
    TQrObjComm& link = core_.InstComm;
    linkSaved_ = true;
    savedPort_ = link.Port();
    savedUseIp_ = link.UseIP();
    savedIp_ = link.IPaddress;
    savedTcpPort_ = link.TCPPort;
    savedHttp_ = link.UseHTTP;
    // The log file gets a name stamped with the current time. If it cannot be created, this is
    // only traced, and the run continues without a log.
    if (LogEnabled) {
        const TDateTime now = Now();
        logName_ = LogFolder + "AutoRead" + remote::FormatStamp(now, "yyyymmddhhnnss") + ".log";
        log_.open(logName_, std::ios::binary | std::ios::trunc);
        if (!log_)
            platform::trace("Call list: cannot create " + logName_);
    }
    CancelCaption = "Cancel";
    CancelEnabled = true;
    // Modes 0 and 1, and any other value, show "Immediate readout".
    GroupCaption = Mode == 2 ? "Timed readout" : Mode == 3 ? "Daily readout" : "Immediate readout";
    Deadline = 0;
    showStations(-1);
    NextCallText = remote::FormatStamp(StartTime, "yyyy.mm.dd hh:nn");
    // The ModemType that gets the 60-second character timeout is the same one CallOneStation
    // treats as IridiumLinkUp.
    CharTimeoutMs = core_.ModemType == 1 ? 60000 : 10000;
    CurrentStation = -1;
    changed();
}

void TdlgCallListLogic::FormHide()
{
    // Clearing Running ends any wait still in progress, because every reader and call loop checks
    // Running.
    Running = false;
    Busy = false;
    if (log_.is_open())
        log_.close();
    restoreLink();
}

void TdlgCallListLogic::CancelClick()
{
    Running = false;
    // Only the flags change here. The next tick sees that the run has stopped and disables Cancel
    // once.
    ModalResult = 2;  // mrCancel
}

void TdlgCallListLogic::restoreLink()
{
    if (!linkSaved_)
        return;
    TQrObjComm& link = core_.InstComm;
    // A serial port is selected again only if one was saved with a number above 0. Otherwise the
    // current port selection stays.
    if (savedUseIp_)
        link.SelectPort(link.FIpTransportName());
    else if (savedPort_ > 0)
        link.SelectPort("Com" + std::to_string(savedPort_));
    // A network station's call set the address, whichever link was in use:
    // the user's own comes back (and is what the window saves at its end).
    link.IPaddress = savedIp_;
    link.TCPPort = savedTcpPort_;
    link.UseHTTP = savedHttp_;
}

// ---- the scheduler -----------------------------------------------------------

void TdlgCallListLogic::Timer1Timer()
{
    if (!Running) {
        // After a cancel, Cancel is disabled once, and changed() is called only on that first
        // tick.
        if (ModalResult == 2 && CancelEnabled) {
            CancelEnabled = false;
            changed();
        }
        return;
    }
    // While a call is busy, ticks still arrive during its waits. During a download, ReceiveChar
    // keeps pushing Deadline forward. If no character has arrived for CharTimeoutMs, the tick
    // tries Reconnect (only when both IridiumLinkUp and HandshakeOn are set). If that is not tried
    // or does not succeed, it cancels the download. inTimeout_ stops the next ticks from starting
    // this again while Reconnect is still dialling.
    if (Busy) {
        if (Host.DownloadReading && Host.DownloadReading() && platform::waiter().nowMs() > Deadline &&
            !inTimeout_) {
            inTimeout_ = true;
            bool reconnected = false;
            if (IridiumLinkUp && HandshakeOn && Reconnect()) {
                Deadline = platform::waiter().nowMs() + CharTimeoutMs;
                reconnected = true;
            }
            if (!reconnected && Host.CancelDownload)
                Host.CancelDownload();
            inTimeout_ = false;
        }
        return;
    }
    // Busy is set before the call and cleared after the switch, even when the call throws, because
    // the exception is caught and only traced.
    Busy = true;
    try {
        switch (Mode) {
        case 0:
            // In mode 0, entry 0 is called, and its connection and link are deliberately left as
            // they are for the user.
            CallStation(0);
            Running = false;
            ModalResult = 1;  // mrOK
            modem_.ConnectionOpen = true;
            if (Host.InteractiveConnectionLeft)
                Host.InteractiveConnectionLeft();
            break;
        case 1:
            CallAllStations();
            Running = false;
            CancelCaption = "Close";
            break;
        case 2:
            // Mode 2 runs one pass of rounds once StartTime has passed, then stops.
            if (Now() > StartTime) {
                CallAllStations();
                Running = false;
                CancelCaption = "Close";
            }
            break;
        case 3:
            // Mode 3 keeps Running set. CallDailyStations moves StartTime on, so the next pass
            // comes a day later.
            if (Now() > StartTime)
                CallDailyStations();
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        platform::trace(std::string("Call list: ") + e.what());
    }
    Busy = false;
    setStatus("");
}

void TdlgCallListLogic::callRounds(const std::function<bool(std::size_t entry, int round)>& due)
{
    int rounds = 0;
    bool allDone = false;
    auto& w = platform::waiter();
    do {
        ++rounds;
        // The next round is timed from the start of this round. For example, with RetryMinutes 10,
        // round 2 starts 10 minutes after round 1 started, however long its calls took, and at
        // once if they took longer.
        const int64_t nextRound = w.nowMs() + static_cast<int64_t>(RetryMinutes) * 60000;
        allDone = true;
        // An entry counts against allDone only if it was due and its call failed. If no entry is
        // due, the round ends the loop.
        for (std::size_t i = 0; i < Entries.size() && Running; ++i)
            if (due(i, rounds) && !CallStation(static_cast<int>(i)))
                allDone = false;
        // The wait for the next round, shown at least once.
        for (;;) {
            // Because the check comes after the status is set, the countdown is shown at least
            // once, even in a round that needs no wait.
            setStatus("Retry in " + minutesSeconds(nextRound - w.nowMs()) + " seconds");
            if (allDone || rounds >= MaxRounds || !Running || w.nowMs() > nextRound)
                break;
            w.sleepMs(200);
        }
        setStatus("");
    } while (!allDone && rounds < MaxRounds && Running);
    showStations(-1);
}

void TdlgCallListLogic::CallAllStations()
{
    setStatus("CallAllStations");
    // Entries that ended OK, Empty or NoInst are not called again, because CallStation counts only
    // Fail as a failure.
    callRounds([this](std::size_t i, int) { return Entries[i].Status == csNone || Entries[i].Status == csFail; });
}

void TdlgCallListLogic::CallDailyStations()
{
    // Every status is reset so that each day starts fresh.
    for (auto& e : Entries)
        e.Status = csNone;
    // The day is taken once, so a pass that runs past midnight still checks the day it started on.
    const TDateTime today = Now();
    callRounds([this, today](std::size_t i, int round) {
        const int s = calllist::FindStation(stations_, Entries[i].Code);
        // An entry whose code is no longer in the register is never called. In round 1 every
        // station listed for today is called, and later rounds call only those that failed.
        return s >= 0 && calllist::CalledOn(stations_[s], today) && (round == 1 || Entries[i].Status == csFail);
    });
    // StartTime moves on by 1, which is a day in TDateTime units.
    StartTime += 1;
    NextCallText = remote::FormatStamp(StartTime, "yyyy.mm.dd hh:nn");
    changed();
}

// ---- the line reader ----------------------------------------------------------

void TdlgCallListLogic::ReceiveChar(unsigned char ch)
{
    // While the host reports that a download is reading, a character only pushes Deadline forward
    // and is not queued. The timer's Busy branch checks that deadline.
    if (Host.DownloadReading && Host.DownloadReading()) {
        Deadline = platform::waiter().nowMs() + CharTimeoutMs;
        return;
    }
    // LF ends a line only when the line is not empty, so CRLF gives one line. CR always ends a
    // line, so "\r\r" also queues an empty one.
    if (ch == '\n') {
        if (!partial_.empty())
            lineReceived();
    } else if (ch == '\r') {
        lineReceived();
    } else if (ch > 31 && partial_.size() < 4096) {
        partial_ += static_cast<char>(ch);
    }
}

void TdlgCallListLogic::lineReceived()
{
    // Lines are queued in UTF-8, and the log marks received lines with ">".
    const std::string line = platform::cp1252ToUtf8(partial_);
    partial_.clear();
    Lines.push_back(line);
    log(Status + ">" + line);
}

std::string TdlgCallListLogic::ReadLine(int seconds) { return readLineMs(static_cast<int64_t>(seconds) * 1000); }

std::string TdlgCallListLogic::readLineMs(int64_t ms)
{
    auto& w = platform::waiter();
    // The wait happens only when no line is queued. It checks every 100 ms at most, and ends on a
    // line, a cancel or the time running out.
    if (Lines.empty()) {
        const int64_t end = w.nowMs() + ms;
        while (Lines.empty() && Running && w.nowMs() < end)
            w.sleepMs(static_cast<int>(std::min<int64_t>(100, end - w.nowMs())));
    }
    // TimedOut is also set when a line is queued but the run was cancelled. That line is still
    // returned, and "" is returned when none arrived.
    TimedOut = !(!Lines.empty() && Running);
    std::string line;
    if (!Lines.empty()) {
        line = Lines.front();
        Lines.pop_front();
    }
    log(Status + "|" + line);
    return line;
}

std::string TdlgCallListLogic::readLineWithin(int seconds, int64_t deadline)
{
    auto& w = platform::waiter();
    // Each wait is cut to what is left of the step deadline. For example, asking for 10 s with 3 s
    // left waits 3 s. At or past the deadline, nothing is waited for and TimedOut is set.
    const int64_t left = deadline - w.nowMs();
    std::string line;
    if (left > 0) {
        line = readLineMs(std::min<int64_t>(static_cast<int64_t>(seconds) * 1000, left));
    } else {
        TimedOut = true;
    }
    // limitReached_ is set once, by a timeout that reaches the deadline while running, and it
    // stays set until CallStation or ReadInstrument clears it. The callers use it to skip the
    // steps that are still to come.
    if (TimedOut && Running && w.nowMs() >= deadline && !limitReached_) {
        limitReached_ = true;
        log("Step limit reached");
    }
    return line;
}

int64_t TdlgCallListLogic::stepDeadline() const { return platform::waiter().nowMs() + kDialogueStepLimitMs; }

void TdlgCallListLogic::Wait(int ms)
{
    auto& w = platform::waiter();
    const int64_t end = w.nowMs() + ms;
    // Wait does not look at Running, so a cancel takes effect only after it ends. Each sleep can
    // overrun the end by part of a 100 ms step.
    while (w.nowMs() < end)
        w.sleepMs(100);
}

// ---- one station ---------------------------------------------------------------

bool TdlgCallListLogic::CallStation(int entry)
{
    setStatus("CallOneStation");
    limitReached_ = false;
    Wait(1000);
    TCallEntry& e = Entries[entry];
    // The status is Fail up front, so an entry whose code is missing from the register stays Fail.
    e.Status = csFail;
    const int station = calllist::FindStation(stations_, e.Code);
    if (station < 0)
        return false;
    e.Status = csActive;
    showStations(entry);
    CurrentStation = station;
    const bool connected = CallOneStation(station);
    (void)connected;
    flush();
    if (core_.ConnectSeen) {
        // Mode 0 only brings the instrument to its menu and returns. The modem, the link and the
        // station's file number are all left as they are.
        if (Mode == 0) {
            e.Status = static_cast<uint8_t>(StartInstrument());
            return e.Status != csFail;
        }
        const auto& st = stations_[station];
        // The set's file name is built from the station's next file number. That number grows only
        // after an OK read-out, so a failed read-out reuses the same name on the next call.
        MeasFileBase = calllist::ReadOutBaseName(FilesPath, st.Code, st.NextFileNumber);
        try {
            // An exception during the read-out counts as Fail, so the cleanup and link restore
            // below still run.
            e.Status = static_cast<uint8_t>(ReadInstrument());
        } catch (const std::exception& ex) {
            platform::trace(std::string("Call list: ") + ex.what());
            e.Status = csFail;
        }
    } else {
        e.Status = csFail;
    }
    if (e.Status == csOK) {
        // The register is saved through the host right away, so the next read-out uses a new file
        // number even if the run stops later.
        ++stations_[station].NextFileNumber;
        if (Host.SaveRegister)
            Host.SaveRegister();
    }
    if (serialLink())
        modem_.CloseModemConnection();
    showStations(-1);

    // The instrument link as the dialog found it.
    TQrObjComm& link = core_.InstComm;
    // Closing and reopening the link applies the settings that restoreLink put back, and the host
    // label then shows that link.
    restoreLink();
    link.Close();
    link.Open();
    const std::string label = link.UseIP() ? link.IPaddress : "Com" + std::to_string(link.Port());
    if (Host.InstrumentLabel)
        Host.InstrumentLabel(label);
    return e.Status != csFail;
}

bool TdlgCallListLogic::CallOneStation(int station)
{
    const auto& st = stations_[station];
    setStatus("Calling " + st.Code);
    if (Host.TerminalToEnd)
        Host.TerminalToEnd();
    TQrObjComm& link = core_.InstComm;
    auto& w = platform::waiter();
    // An empty phone number means the station is reached over the link already in use. Only in
    // this case does the modem type set IridiumLinkUp.
    if (st.Phone.empty()) {
        core_.ConnectSeen = true;
        IridiumLinkUp = core_.ModemType == 1;
    } else if (st.Phone.find('.') == std::string::npos) {
        modem_.ModemInit();
        core_.ConnectSeen = false;
        core_.ErrorSeen = false;
        send("ATDT" + platform::utf8ToCp1252(st.Phone) + "\r");
        log("\tSend:ATDT" + st.Phone);
        const int64_t end = w.nowMs() + 90'000;
        // ConnectSeen and ErrorSeen belong to core_, and this loop only reads them. It dials for
        // at most 90 s and ends early on either flag or on a cancel.
        while (!core_.ConnectSeen && !core_.ErrorSeen && Running && w.nowMs() < end) {
            const int64_t left = (end - w.nowMs()) / 1000;
            setStatus("Timeout in " + std::to_string(left) + " seconds.");
            w.sleepMs(200);
        }
    } else {
        link.Close();
        // A phone number with a '.' is a network address. The IP transport named by the link is
        // used, or "TCP/IP" if it names none, and HTTP is turned off.
        link.SelectPort(link.FIpTransportName().empty() ? "TCP/IP" : link.FIpTransportName());
        std::string host;
        int32_t port = 10001;
        ParseNetworkAddress(st.Phone, host, port);
        link.IPaddress = host;
        link.TCPPort = port;
        link.UseHTTP = false;
        if (Host.InstrumentLabel)
            Host.InstrumentLabel(host);
        link.Open();
        // The loop checks whether the link is open up to 11 times, waiting a second each time the
        // link is still closed. If it does not open in that time, the call fails.
        for (int i = 0; i < 11 && !link.IsOpen(); ++i)
            Wait(1000);
        if (link.IsOpen())
            core_.ConnectSeen = true;
    }
    // A cancel fails the call even after it has connected, and the modem connection is then closed
    // whichever way the call connected.
    const bool result = Running && core_.ConnectSeen;
    setStatus("CallOneStation Dial done");
    if (!Running) {
        setStatus("CallOneStation fail");
        modem_.CloseModemConnection();
    }
    return result;
}

int TdlgCallListLogic::StartInstrument()
{
    setStatus("StartInstrument");
    // "VG" are the keys sent to the instrument later. If the converter reports "Open communication
    // with instr", the key becomes "C".
    keys_ = "VG";
    menuSeen_ = false;
    channelMode_ = false;
    send("$");
    std::string last;
    // Only a serial link has the converter menu. The first line gets 10 s, and after "Menu:" each
    // line gets 5 s on an Iridium link or 2 s otherwise. The loop ends at one of the menu's
    // closing lines, on a timeout, or at the step limit.
    if (serialLink()) {
        const int64_t deadline = stepDeadline();
        for (;;) {
            const int seconds = !menuSeen_ ? 10 : IridiumLinkUp ? 5 : 2;
            last = readLineWithin(seconds, deadline);
            if (TimedOut)
                break;
            if (startsWith(last, "Menu:"))
                menuSeen_ = true;
            if (last.find("Open communication with instr") != std::string::npos)
                keys_ = "C";
            if (startsWith(last, "Change: Y/N"))
                send("N");
            // A data line means the instrument is already sending. It is stopped, and "$" asks for
            // the menu again unless the stop reached the step limit.
            if (dataLineNumber(last) >= 0) {
                StopInstrument();
                if (limitReached_)
                    break;
                send("$");
            }
            if (last == "Strike any key to get menu" || last == "Return to menu at any time     <Ctrl.D>" ||
                last == "Close communication with instr.   <$>" ||
                last == "Hang up                            <E>" || last == "Exit                               <E>")
                break;
        }
        setStatus("Converter menu detected");
        // If the read timed out and "VG" is still the key, no converter answered. Character 4 is
        // sent, recorded in the log as "#4", and the call fails.
        if (TimedOut && keys_ == "VG") {
            send("\x04");
            log("Send:#4");
            return csFail;
        }
        if (!Running || limitReached_)
            return csFail;
    }
    flush();
    // Unless the converter says "Strike any key", the keys are sent 100 ms apart. Then lines are
    // read for up to 60 s, 5 s each. In channel mode, a timeout or the Exit line is answered with
    // "A".
    if (last != "Strike any key to get menu") {
        for (char k : keys_) {
            send(std::string(1, k));
            log(std::string("Send:") + k);
            Wait(100);
        }
        auto& w = platform::waiter();
        const int64_t end = w.nowMs() + 60'000;
        while (w.nowMs() < end) {
            last = ReadLine(5);
            if (last == "Instrument not connected")
                return csNoInst;
            if (startsWith(last, "Communicate with channel"))
                channelMode_ = true;
            if (channelMode_ && (TimedOut || last == "Exit                               <E>"))
                send("A");
            const std::string low = platform::lowerAscii(last);
            if (low == "wait" || last == "Hold <I> to stop/start instrument" ||
                low.find("hold <i> to") != std::string::npos || last == "Strike any key to get menu")
                break;
            if (!Running)
                break;
        }
        if (!Running)
            return csFail;
    }
    const std::string low = platform::lowerAscii(last);
    // On a network link, or when the instrument offers Hold, the line is drained until a second
    // passes in silence, and then the instrument is woken.
    if (!serialLink() || last == "Hold <I> to stop/start instrument" || low.find("hold <i> to") != std::string::npos) {
        const int64_t deadline = stepDeadline();
        do
            readLineWithin(1, deadline);
        while (!TimedOut);
        if (limitReached_)
            return csFail;
        setStatus("Waking Instrument");
        return WakeInstrument() ? csOK : csFail;
    }
    // After "wait", each line gets up to 25 s. A line starting with "Menu" makes this OK, and a
    // timeout leads to a wake-up.
    if (low == "wait") {
        setStatus("Wait detected");
        const int64_t deadline = stepDeadline();
        std::string line;
        do
            line = readLineWithin(25, deadline);
        while (!TimedOut && !startsWith(line, "Menu"));
        if (Running && !limitReached_) {
            if (!TimedOut)
                return csOK;
            return WakeInstrument() ? csOK : csFail;
        }
        return csFail;
    }
    setStatus("Wait for Instrument menu");
    const int64_t deadline = stepDeadline();
    std::size_t count = 0;
    std::string line;
    // A space is sent before each 5 s read. The loop ends on a line starting with "Me", after more
    // than 100 characters of other lines, or on a timeout. Only a timeout counts as failure.
    do {
        send(" ");
        log("Send: ");
        line = readLineWithin(5, deadline);
        count += line.size();
    } while (!startsWith(line, "Me") && count <= 100 && !TimedOut);
    return !TimedOut && Running ? csOK : csFail;
}

int WakeLimitMs(bool iridium)
{
    // The limit is the sum of the wake-up's waits: every "I" key pause, one line wait (5 s on
    // Iridium, 3 s otherwise), and the final menu wait.
    return kWakeKeyRounds * kWakeKeyPauseMs + (iridium ? 5000 : 3000) + kWakeMenuWaitMs;
}

bool TdlgCallListLogic::WakeInstrument()
{
    // The whole wake-up ends within the sum of its waits: an instrument that
    // keeps sending lines without ever showing its menu (a probe measuring,
    // a line every few seconds) fails it as one that stays silent does.
    auto& w = platform::waiter();
    const int64_t deadline = w.nowMs() + WakeLimitMs(IridiumLinkUp);
    const auto readLine = [&](int seconds) {
        const int64_t left = deadline - w.nowMs();
        if (left <= 0) {
            TimedOut = true;
            return std::string();
        }
        return readLineMs(std::min<int64_t>(static_cast<int64_t>(seconds) * 1000, left));
    };

    // The queue is emptied so that only an answer to "I" counts.
    Lines.clear();
    int count = 0;
    // "I" is sent up to kWakeKeyRounds + 1 times until some line is queued. A count past
    // kWakeKeyRounds fails the wake-up.
    do {
        send("I");
        log("Send:I");
        Wait(kWakeKeyPauseMs);
        ++count;
    } while (Lines.empty() && count <= kWakeKeyRounds);
    if (count > kWakeKeyRounds)
        return false;
    std::string line;
    const int seconds = IridiumLinkUp ? 5 : 3;
    // Lines are read until one starts with "Menu", the measurement-start notice arrives, or the
    // time runs out. "Change: Y/N" is answered with N along the way.
    for (;;) {
        line = readLine(seconds);
        if (startsWith(line, "Change: Y/N"))
            send("N");
        if (TimedOut || line == "If no command, measurement will start in 10 sec." || startsWith(line, "Menu"))
            break;
    }
    if (!TimedOut && startsWith(line, "Menu"))
        return true;
    if (w.nowMs() >= deadline) {
        log("Wake-up limit reached");
        return false;
    }
    // If the menu has not shown yet and time is left, "S" is sent, and the wake-up succeeds only
    // if a "Menu" line arrives before the time runs out.
    send("S");
    log("Send:S");
    do
        line = readLine(kWakeMenuWaitMs / 1000);
    while (!TimedOut && !startsWith(line, "Menu"));
    if (TimedOut && w.nowMs() >= deadline)
        log("Wake-up limit reached");
    return !TimedOut;
}

// Reads the same way StopInstrument's first loop does, until "Exit (passive)" or a timeout, but
// sends no keys.
void TdlgCallListLogic::readUntilExitPassive()
{
    const int64_t deadline = stepDeadline();
    bool menu = false;
    for (;;) {
        const std::string line = readLineWithin(!menu ? 10 : IridiumLinkUp ? 5 : 2, deadline);
        if (TimedOut || startsWith(line, "Exit (passive)"))
            break;
        if (startsWith(line, "Menu:"))
            menu = true;
    }
}

int TdlgCallListLogic::ReadInstrument()
{
    setStatus("LesInstrument");
    limitReached_ = false;
    Wait(1000);
    int r = csFail;
    // StartInstrument gets up to six attempts. The loop stops on any result other than Fail, or
    // when a step has reached its limit.
    for (int attempt = 0; attempt < 6; ++attempt) {
        r = StartInstrument();
        if (r != csFail || limitReached_)
            break;
        setStatus("Wait for Instrument menu to complete");
        if (!Running)
            return r;
    }
    // What exists of the set before this read-out: those files are never
    // removed when it fails.
    const std::vector<std::string> before = SetFilesPresent(MeasFileBase);
    if (r == csOK) {
        // This waits for "Exit (passive)". A plain timeout keeps the result OK, and only the step
        // limit fails it.
        const int64_t deadline = stepDeadline();
        std::string line;
        do
            line = readLineWithin(5, deadline);
        while (!TimedOut && !startsWith(line, "Exit (passive)"));
        // An instrument that talks on without finishing its menu is not read.
        if (limitReached_)
            r = csFail;
    }
    if (r == csOK) {
        setStatus("Menu complete");
        // Deadline starts the timer's character watchdog for the download.
        Deadline = platform::waiter().nowMs() + CharTimeoutMs;
        TDownloadOutcome out;
        // Without a download host, the outcome has EndSeen set, and the next test counts that as a
        // failure. NoData gives Empty whatever the other flags say.
        if (Host.RunDownload)
            out = Host.RunDownload(MeasFileBase);
        else
            out.EndSeen = true;
        // A read-out whose set was not written is no good one, whatever
        // else it reports: the station is not counted as read.
        if (out.NoData)
            r = csEmpty;
        else if (out.EndSeen || out.ErrorsSeen || out.DateError || !out.Saved)
            r = csFail;
    }
    setStatus("Download finished");
    // Once a step has reached its limit the instrument is not listening: the
    // call goes straight on to the files and the converter. A read-out that
    // was complete before stays good.
    if ((!serialLink() || cts()) && !limitReached_) {
        readUntilExitPassive();
        if (!limitReached_) {
            const int64_t deadline = stepDeadline();
            do
                readLineWithin(1, deadline);
            while (!TimedOut);
        }
        if (!limitReached_) {
            setStatus("Menu complete");
            StopInstrument();
        }
    }
    if (r != csOK) {
        // Only files that did not exist before the read-out are removed. For example, with "x.001"
        // there before and "x.002" added, only "x.002" goes. A file that is already gone does not
        // trigger the trace.
        for (const auto& f : SetFilesPresent(MeasFileBase)) {
            bool old = false;
            for (const auto& b : before)
                old = old || b == f;
            std::error_code ec;
            if (!old && !fs::remove(f, ec) && ec)
                platform::trace("Call list: cannot remove " + f + ": " + ec.message());
        }
    }
    if (serialLink() && cts()) {
        setStatus("Stopping converter");
        send("$");
        log("Send:$");
        Wait(100);
        // The converter is told "1" after an OK read-out and "0" otherwise.
        send(r == csOK ? "1" : "0");
        log(r == csOK ? "Send:1" : "Send:0");
        // The converter is released even after a step of the instrument
        // reached its limit: this wait has its own.
        const int64_t deadline = stepDeadline();
        do
            readLineWithin(5, deadline);
        while (!TimedOut);
        send("H");
        log("Send:H");
    }
    return r;
}

void TdlgCallListLogic::StopInstrument()
{
    const int64_t deadline = stepDeadline();
    bool menu = false;
    for (;;) {
        // Until a "Menu:" line arrives, each data line numbered above 0, and each line starting
        // with "date" in any case, is answered with "IGIGIG".
        const std::string line = readLineWithin(!menu ? 10 : IridiumLinkUp ? 5 : 2, deadline);
        if (TimedOut || startsWith(line, "Exit (passive)"))
            break;
        if (startsWith(line, "Menu:"))
            menu = true;
        if (!menu && (dataLineNumber(line) > 0 || platform::lowerAscii(line.substr(0, 4)) == "date"))
            send("IGIGIG");
    }
    if (limitReached_)
        return;
    setStatus("Stopping instrument");
    const auto waitPassive = [this] {
        const int64_t deadline = stepDeadline();
        std::string line;
        do
            line = readLineWithin(5, deadline);
        while (!TimedOut && line != "Start instrument to continue" && !startsWith(line, "- passive"));
    };
    // "H" is sent first. If no passive line answers it, "G" is sent, then "H" again, for at most
    // three keys. Reaching the step limit stops them.
    send("H");
    log("Send:H");
    waitPassive();
    if (TimedOut && !limitReached_) {
        send("G");
        log("Send:G");
        waitPassive();
        if (TimedOut && !limitReached_) {
            send("H");
            log("Send:H");
            waitPassive();
        }
    }
}

bool TdlgCallListLogic::Reconnect()
{
    // The host's download reading is paused while the station is dialled again and resumed
    // afterwards, whether or not the redial worked.
    if (Host.SetDownloadReading)
        Host.SetDownloadReading(false);
    if (cts())
        modem_.ModemHangUp();
    bool ok = false;
    // Up to six redials of CurrentStation are made, stopping early if the host reports that the
    // download already ended.
    for (int i = 0; i < 6 && !ok; ++i) {
        if (Host.DownloadEndSeen && Host.DownloadEndSeen())
            break;
        ok = CallOneStation(CurrentStation);
    }
    if (Host.SetDownloadReading)
        Host.SetDownloadReading(true);
    return ok;
}

} // namespace kvui
