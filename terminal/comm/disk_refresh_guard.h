#pragma once
// The disk-refresh guard. The loggers answer a download with status lines and
// the question whether to refresh their disk. While a download started with
// the Download button runs, the guard watches the instrument link for that
// question, cancels the download when it comes, answers "Y" once the download
// has closed, waits for the logger's reply and tells the user the outcome.
// While a download goes to an identified logger it keeps the logger's status
// lines away from the line parser.
//
// Process-wide state and routines called at fixed points: every received
// character, the Download button before and after the download, the line
// hand-over of the download session, the closing of the instrument link and a
// confirmed detection. Everything runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <string>

namespace kvcomm {

class TQrObjComm;

// The download session as the guard sees it (TDownloadSession is one).
class TGuardedDownload {
public:
    // A live log read-out, which the guard leaves alone.
    virtual bool GuardLogMode() const = 0;
    // The line the session has just completed.
    virtual const std::string& GuardCurrentLine() const = 0;
    // Ends a read-out that is reading as cancelled (no data, modal result
    // Cancel, its timer stopped); false when it was not reading.
    virtual bool GuardCancelReading() = 0;

    virtual ~TGuardedDownload() = default;
};

// ---- state (false, 0 or empty at start), one record; the names below are
// its fields under the names the rest of the program uses
struct TDiskRefreshGuardState {
    bool GuardArmed = false;            // a download from the Download button is under way
    bool ArmedForLogger = false;        // ... and goes to an identified logger on a serial link
    bool LoggerIdentified = false;      // a logger banner was seen on the instrument link
    uint8_t RememberedLoggerKind = 0;   // last confirmed detection: 0 none, 1 instrument logger, 2 surface logger
    uint8_t RememberedLoggerPort = 0;   // its COM number, 0 none
    uint8_t PromptMatchState = 0;       // characters of the prompt pattern matched so far (0..13)
    std::string GuardLine;              // the current received line (at most 127 characters)
    bool CaughtDuringDownload = false;  // the prompt came while the download was reading
    bool SwallowLines = false;          // every further line of this download is kept from the parser
    bool AwaitingReply = false;         // "Y" sent, the reply is awaited
    uint8_t RefreshReply = 0;           // 0 none, 1 refresh starts, 2 logger busy
};
extern TDiskRefreshGuardState DiskRefreshGuard;
inline bool& GuardArmed = DiskRefreshGuard.GuardArmed;
inline bool& ArmedForLogger = DiskRefreshGuard.ArmedForLogger;
inline bool& LoggerIdentified = DiskRefreshGuard.LoggerIdentified;
inline uint8_t& RememberedLoggerKind = DiskRefreshGuard.RememberedLoggerKind;
inline uint8_t& RememberedLoggerPort = DiskRefreshGuard.RememberedLoggerPort;
inline uint8_t& PromptMatchState = DiskRefreshGuard.PromptMatchState;
inline std::string& GuardLine = DiskRefreshGuard.GuardLine;
inline bool& CaughtDuringDownload = DiskRefreshGuard.CaughtDuringDownload;
inline bool& SwallowLines = DiskRefreshGuard.SwallowLines;
inline bool& AwaitingReply = DiskRefreshGuard.AwaitingReply;
inline uint8_t& RefreshReply = DiskRefreshGuard.RefreshReply;

// ---- texts
extern const char* const GuardPromptPattern;   // "refreshdisky/n"
extern const char* const GuardStatusPrefix1;   // "data logged by "
extern const char* const GuardStatusPrefix2;   // "stop logging before refreshing the disk"
extern const char* const GuardReply1;          // "system disk refresh will start in 3 seconds."
extern const char* const GuardReply2;          // "err: stop surface-logger and wait ..."
extern const char* const GuardRefreshingText;  // "Performing refresh of disks"
extern const char* const GuardBusyText;
extern const char* const GuardNoReplyText;
extern const char* const GuardCaption;         // "MEVO Orvane"

constexpr std::size_t GuardLineMax = 127;
constexpr int GuardReplyPasses = 250;
constexpr int GuardReplySleepMs = 20;
constexpr int GuardRefreshingCloseMs = 3000;

// The peers the guard acts on: the main window's instrument link and the
// download session (either may be null: no main window, no download dialog).
void SetGuardPeers(TQrObjComm* instComm, TGuardedDownload* download);
// The download session is going away.
void GuardForgetDownload(const TGuardedDownload* download);

// Shows the information that closes itself after `ms` milliseconds. The
// default shows it through platform::prompt() as an information message;
// the terminal program puts a self-closing message box here.
extern std::function<void(const std::string& text, const std::string& caption, int ms)>
    GuardTimedInformation;

// The matcher alone: feeds one character and returns the new state; `seen`
// is set when the pattern has just been completed (the state is then 0).
uint8_t GuardMatchStep(uint8_t state, char c, bool& seen);

// Every character received on the instrument link (before line assembly).
void GuardReceiveChar(char c);
// The Download button (fromDownloadButton false: the hidden log button).
// False ends the click at once (a reply is still awaited).
bool GuardDownloadClick(bool fromDownloadButton);
// Right after the download dialog closed: true when the guard handled the end
// of the click ("Y" sent and the reply awaited).
bool GuardAfterDownload();
// For each line the download session completes: true when the session is to
// handle it, false when the guard keeps it back.
bool GuardLineFilter(const TGuardedDownload& download);
// A link is about to close: the instrument link resets the guard's link state.
void GuardCommClose(const TQrObjComm& link);
// The wait for the logger's reply and the message that reports it.
void AwaitDiskRefreshReply();
// A confirmed detection: the remembered logger (kind 0 none, 1, 2) and port.
void GuardRememberDetected(uint8_t kind, uint8_t port);

// Back to the state at program start (tests).
void ResetDiskRefreshGuard();

} // namespace kvcomm
