#pragma once
// The call list without its widgets: a run over the stations of the register
// (interactive, immediate, timed or daily, with retry rounds), and per
// station the call itself: dialling through the modem, a network link to a
// communication unit, or the line that is already connected; the walk through
// the converter's menu to the instrument, the wake-up, the download of the
// stored series into a new set, the instrument and converter put back to
// their passive state, and the hang-up.
//
// Everything runs on the user-interface thread. The waits (the line reader,
// the dial and retry waits) sleep on platform::waiter(), whose pump keeps the
// main window's receive tick delivering characters to ReceiveChar.
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "terminal/comm/calllist/station_register.h"

namespace kvui {

class MainWindowCore;
class TModemCommands;

// Status of a station in a run.
enum TCallStatus : uint8_t { csNone = 0, csOK = 1, csFail = 2, csActive = 3, csNoInst = 4, csEmpty = 5 };
const char* CallStatusText(uint8_t status);
// 0x00BBGGRR: green for OK, red for Fail, black otherwise.
uint32_t CallStatusColour(uint8_t status);

struct TCallEntry {
    std::string Code;
    int32_t Value1 = 0, Value2 = 0;
    uint8_t Status = csNone;
};

// What the download dialog reported after a read-out. Saved: its set was
// written (a read-out that was not saved is a failed one).
struct TDownloadOutcome {
    bool EndSeen = false;
    bool NoData = false;
    bool ErrorsSeen = false;
    bool DateError = false;
    bool Saved = false;
};

// What the run needs of the windows around it; an empty member is skipped.
struct TCallListHost {
    // The download dialog shown modally, silent, saving the set `base`.
    std::function<TDownloadOutcome(const std::string& base)> RunDownload;
    std::function<bool()> DownloadReading;
    std::function<void(bool)> SetDownloadReading;
    std::function<bool()> DownloadEndSeen;
    // Presses the download dialog's Cancel (its result Cancel).
    std::function<void()> CancelDownload;
    // The status list changed (bold entry `current`, -1 none).
    std::function<void(int current)> ShowStations;
    // The main window's status text.
    std::function<void(const std::string&)> StatusText;
    // The labels or buttons of the dialog changed.
    std::function<void()> Changed;
    // The instrument label: its text (the hint is the text and "|").
    std::function<void(const std::string&)> InstrumentLabel;
    // Mode 0 left the connection open: the Detect button becomes "&End".
    std::function<void()> InteractiveConnectionLeft;
    // The terminal scrolls to its end.
    std::function<void()> TerminalToEnd;
    // The register changed and is to be saved (the owner reports a failure).
    std::function<void()> SaveRegister;
};

class TdlgCallListLogic {
public:
    TdlgCallListLogic(MainWindowCore& core, TModemCommands& modem,
                      std::vector<kvcomm::calllist::TRegStationRec>& stations);
    ~TdlgCallListLogic();

    TCallListHost Host;
    // The local date and time of the calendar (the wall clock by default).
    std::function<kvdata::TDateTime()> Now;

    // ---- the run
    std::vector<TCallEntry> Entries;
    int Mode = 1;  // 0 interactive, 1 immediate, 2 timed, 3 daily
    bool Running = false;
    bool Busy = false;
    kvdata::TDateTime StartTime = 0;
    int RetryMinutes = 15;
    int MaxRounds = 5;
    int CurrentStation = -1;
    int64_t Deadline = 0;      // waiter milliseconds
    int CharTimeoutMs = 10000;
    std::string FilesPath;     // ends in "/"
    // The log: "AutoRead<yyyymmddhhnnss>.log" in LogFolder while LogEnabled.
    bool LogEnabled = false;
    std::string LogFolder;
    std::string LogName() const { return logName_; }

    // ---- what the dialog shows
    int ModalResult = 0;
    std::string CancelCaption = "Cancel";
    bool CancelEnabled = true;
    std::string GroupCaption;
    std::string NextCallText;
    std::string Status;  // the main window's status text as the run set it

    // ---- the dialog's events
    void FormShow();
    void FormHide();
    void CancelClick();
    // The 1 s tick: the scheduler and the watch on a silent download.
    void Timer1Timer();
    // A character of the instrument link (the receive loop).
    void ReceiveChar(unsigned char ch);

    // ---- the calls
    bool CallStation(int entry);
    bool CallOneStation(int station);
    int StartInstrument();
    // The "I" keys until the instrument answers, then its menu (after "S"
    // when it offers none); false when it does not come, at the latest
    // WakeLimitMs after the start.
    bool WakeInstrument();
    int ReadInstrument();
    void StopInstrument();
    bool Reconnect();
    void CallAllStations();
    void CallDailyStations();

    // ---- the line reader
    // Every step that reads lines until a time-out also ends at its limit
    // (kDialogueStepLimitMs), however often lines keep coming; the call then
    // says no more to the instrument and ends as a failed read-out does (a
    // read-out that was already complete stays good), the converter and the
    // line released.
    std::string ReadLine(int seconds);
    void Wait(int ms);
    bool TimedOut = false;
    std::deque<std::string> Lines;

    // Whether the call list holds an interactive connection on the link.
    bool ConnectionLeftOpen() const;

private:
    std::string readLineMs(int64_t ms);
    // A line of a step that must end by `deadline` (waiter milliseconds):
    // at the deadline it times out and the call's limit is reached.
    std::string readLineWithin(int seconds, int64_t deadline);
    int64_t stepDeadline() const;
    void setStatus(const std::string& text);
    void log(const std::string& text);
    void send(const std::string& text);
    void lineReceived();
    void flush();
    void showStations(int current);
    void changed();
    void restoreLink();
    bool serialLink() const;
    bool cts() const;
    void readUntilExitPassive();
    // Rounds of calls to the entries `due` names, RetryMinutes apart, until
    // every call succeeded, MaxRounds were made or the run was cancelled.
    void callRounds(const std::function<bool(std::size_t entry, int round)>& due);

    MainWindowCore& core_;
    TModemCommands& modem_;
    std::vector<kvcomm::calllist::TRegStationRec>& stations_;
    std::string partial_;
    bool menuSeen_ = false;
    bool channelMode_ = false;
    std::string keys_;
    bool inTimeout_ = false;
    // A step of this call reached its limit: the instrument dialogue is over.
    bool limitReached_ = false;
    std::ofstream log_;
    std::string logName_;
    // The link as the dialog found it (once it was shown).
    bool linkSaved_ = false;
    int savedPort_ = 0;
    std::string savedIp_;
    int32_t savedTcpPort_ = 0;
    bool savedHttp_ = false;
    bool savedUseIp_ = false;
};

// The wake-up: at most this many "I" keys this far apart before the
// instrument must have answered, then the wait for its menu after "S".
inline constexpr int kWakeKeyRounds = 100;
inline constexpr int kWakeKeyPauseMs = 100;
inline constexpr int kWakeMenuWaitMs = 15000;
// The longest a wake-up takes: the keys, one wait for a line (5 s on a
// satellite link, else 3 s) and the wait for the menu.
int WakeLimitMs(bool iridium);

// The longest one step of the dialogue reads lines that keep coming (the
// converter's menu, the rest of the instrument's menu, the waits for its
// "Exit (passive)" and "- passive", the converter's answer at the end): a
// menu of a few dozen lines takes seconds even on a satellite link, so only
// a probe that talks on by itself or a line full of noise reaches it. The
// download itself has no such limit.
inline constexpr int kDialogueStepLimitMs = 120'000;

// The parts of a phone that names a network address: host and port (10001
// when the port is missing or not a number).
void ParseNetworkAddress(const std::string& phone, std::string& host, int32_t& port);

// The set's files that exist now (names, as found in the folder).
std::vector<std::string> SetFilesPresent(const std::string& base);

} // namespace kvui
