/*
 * Watches the instrument's incoming characters during a download for a disk refresh prompt; once
 * it is caught, answers it after the download and reports the instrument's reply. SetGuardPeers
 * supplies the link and the download. GuardDownloadClick arms the guard, GuardReceiveChar takes
 * every received character, and GuardLineFilter judges each line. GuardAfterDownload then sends
 * "Y" and blocks in AwaitDiskRefreshReply, and all of these share the flags that
 * ResetDiskRefreshGuard clears.
 */
#include "terminal/comm/disk_refresh_guard.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/ser_probe.h"
#include "terminal/data/dump_tracker.h"

using namespace kvdata;

namespace kvcomm {

TDiskRefreshGuardState DiskRefreshGuard;

const char* const GuardPromptPattern = "refreshdisky/n";
const char* const GuardStatusPrefix1 = "data logged by ";
const char* const GuardStatusPrefix2 = "stop logging before refreshing the disk";
const char* const GuardReply1 = "system disk refresh will start in 3 seconds.";
const char* const GuardReply2 = "err: stop surface-logger and wait for the current sample to finish";
const char* const GuardRefreshingText = "Performing refresh of disks";
const char* const GuardBusyText =
    "Stop logging and wait for the current sample to finish before refreshing the disk. Then click Download "
    "again.";
const char* const GuardNoReplyText = "Disk refresh was not confirmed. Check the terminal response.";
const char* const GuardCaption = "MEVO Orvane";

namespace {

// The peers. The close notification may come from a worker thread closing its
// own link, so the instrument link is compared through an atomic.
std::atomic<const TQrObjComm*> g_instComm{nullptr};
TGuardedDownload* g_download = nullptr;

// The length of "refreshdisky/n"; reaching this state means the whole prompt was seen.
constexpr int kPatternLength = 14;

bool beginsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void defaultTimedInformation(const std::string& text, const std::string& caption, int ms)
{
    (void)ms;
    platform::Message m;
    m.text = text;
    m.caption = caption;
    m.icon = platform::Icon::Information;
    m.buttons = platform::Buttons::Ok;
    platform::prompt().ask(m);
}

} // namespace

std::function<void(const std::string&, const std::string&, int)> GuardTimedInformation = defaultTimedInformation;

void SetGuardPeers(TQrObjComm* instComm, TGuardedDownload* download)
{
    g_instComm = instComm;
    g_download = download;
}

void GuardForgetDownload(const TGuardedDownload* download)
{
    if (g_download == download)
        g_download = nullptr;
}

uint8_t GuardMatchStep(uint8_t state, char c, bool& seen)
{
    seen = false;
    // Blanks and line ends are skipped without touching the state, so the prompt still matches
    // when spaced out or broken across lines.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return state;
    c = platform::lowerAscii(c);
    // On a mismatch the state falls back to the longest matched tail that is still a prefix of the
    // pattern: "refr" (4) keeps "r" (1), "refre" (5) keeps "re" (2). In "refrefresh...", the
    // second "f" drops state 5 to 2 and then advances it to 3.
    while (state > 0 && c != GuardPromptPattern[state])
        state = state == 4 ? 1 : state == 5 ? 2 : 0;
    if (c == GuardPromptPattern[state])
        ++state;
    if (state == kPatternLength) {
        seen = true;
        state = 0;
    }
    return state;
}

void GuardReceiveChar(char c)
{
    // Line collection.
    if (c == '\r' || c == '\n') {
        // A line end starts a new line. Characters past GuardLineMax are not collected, but prompt
        // matching still sees them.
        GuardLine.clear();
    } else if (GuardLine.size() < GuardLineMax) {
        GuardLine += c;
        if (AwaitingReply) {
            const std::string f = platform::lowerAscii(GuardLine);
            if (beginsWith(f, GuardReply1))
                RefreshReply = 1;
            else if (beginsWith(f, GuardReply2))
                RefreshReply = 2;
        }
        const int kind = LoggerModelOf(GuardLine);
        if (kind == 1 || kind == 2)
            LoggerIdentified = true;
    }

    // Prompt matching, across line ends and in every mode.
    bool seen = false;
    PromptMatchState = GuardMatchStep(PromptMatchState, c, seen);
    if (!seen)
        return;
    TGuardedDownload* d = g_download;
    // Only an armed guard outside log mode reacts, and only when the download accepts the cancel.
    // The catch is recorded for GuardAfterDownload.
    if (GuardArmed && d && !d->GuardLogMode() && d->GuardCancelReading()) {
        CaughtDuringDownload = true;
        DumpActive = false;
    }
}

bool GuardDownloadClick(bool fromDownloadButton)
{
    ArmedForLogger = false;
    const TQrObjComm* inst = g_instComm;
    // Over a serial link the logger counts as present when it was identified, or when the
    // remembered detection was on this port.
    if (fromDownloadButton && inst && !inst->UseIP()) {
        if (LoggerIdentified ||
            (RememberedLoggerKind != 0 && RememberedLoggerPort != 0 && RememberedLoggerPort == inst->Port())) {
            ArmedForLogger = true;
            LoggerIdentified = true;
        }
    }
    // The click is refused while a reply is awaited, after the logger arming above has already
    // been decided.
    if (AwaitingReply)
        return false;
    GuardArmed = false;
    // Only a Download-button click arms the guard; each arming clears the swallowing, the match
    // state and any earlier catch.
    if (fromDownloadButton) {
        SwallowLines = false;
        PromptMatchState = 0;
        CaughtDuringDownload = false;
        GuardArmed = true;
    }
    return true;
}

bool GuardLineFilter(const TGuardedDownload& download)
{
    if (ArmedForLogger && GuardArmed && !download.GuardLogMode())
        return false;
    if (GuardArmed && LoggerIdentified) {
        if (SwallowLines)
            return false;
        const std::string& line = download.GuardCurrentLine();
        if (!line.empty()) {
            const std::string f = platform::lowerAscii(line);
            // After a status line, SwallowLines makes every later line give false until the next
            // arming or the link's close.
            if (beginsWith(f, GuardStatusPrefix1) || beginsWith(f, GuardStatusPrefix2)) {
                SwallowLines = true;
                return false;
            }
        }
    }
    return true;
}

bool GuardAfterDownload()
{
    GuardArmed = false;
    if (!CaughtDuringDownload)
        return false;
    CaughtDuringDownload = false;
    RefreshReply = 0;
    GuardLine.clear();
    // AwaitingReply is set, and the old reply and line are cleared, before "Y" goes out, so only
    // the text that follows is compared.
    AwaitingReply = true;
    if (TQrObjComm* inst = const_cast<TQrObjComm*>(g_instComm.load()))
        inst->WriteText("Y");
    AwaitDiskRefreshReply();
    return true;
}

void AwaitDiskRefreshReply()
{
    platform::Waiter& w = platform::waiter();
    // Each pass pumps the waiter and stops once RefreshReply is set, otherwise sleeping
    // GuardReplySleepMs. If no reply comes within GuardReplyPasses passes, it stays 0.
    for (int pass = 0; pass < GuardReplyPasses; ++pass) {
        w.pump();
        if (RefreshReply != 0)
            break;
        w.sleepMs(GuardReplySleepMs);
    }
    AwaitingReply = false;
    // A reply of 1 gives the timed refreshing notice, 2 the busy warning, and 0 the no-reply
    // warning.
    if (RefreshReply == 1) {
        if (GuardTimedInformation)
            GuardTimedInformation(GuardRefreshingText, GuardCaption, GuardRefreshingCloseMs);
    } else {
        platform::Message m;
        m.text = RefreshReply == 2 ? GuardBusyText : GuardNoReplyText;
        m.caption = GuardCaption;
        m.icon = platform::Icon::Warning;
        m.buttons = platform::Buttons::Ok;
        platform::prompt().ask(m);
    }
}

void GuardCommClose(const TQrObjComm& link)
{
    // Closing any other link changes nothing.
    if (g_instComm.load() != &link)
        return;
    PromptMatchState = 0;
    LoggerIdentified = false;
    GuardLine.clear();
    SwallowLines = false;
}

void GuardRememberDetected(uint8_t kind, uint8_t port)
{
    // Clearing LoggerIdentified leaves the next click to rely on the remembered kind and port.
    LoggerIdentified = false;
    RememberedLoggerKind = kind;
    RememberedLoggerPort = port;
}

void ResetDiskRefreshGuard()
{
    GuardArmed = ArmedForLogger = LoggerIdentified = false;
    RememberedLoggerKind = RememberedLoggerPort = 0;
    PromptMatchState = 0;
    GuardLine.clear();
    CaughtDuringDownload = SwallowLines = AwaitingReply = false;
    RefreshReply = 0;
    GuardTimedInformation = defaultTimedInformation;
}

} // namespace kvcomm
