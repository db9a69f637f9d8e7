/*
 * Recognizes the instruments' texts and searches one serial port for an instrument on a thread of
 * its own. Execute calls DoWork every 20 ms. DoWork moves to the next baud and parity once the
 * deadline has passed, opens the link and runs WakeDialogue, which reads, classifies the text with
 * ClassifyBanner and sends menu keys until Found or Fail. Fail closes the link and zeroes the
 * deadline so that the next DoWork moves on; Found, the end of the rounds, a failed open and Abort
 * clear FWorking, which ends the loop. The UI thread reads the atomics, and FBanner through
 * ResultText only once FWorking is false.
 */
#include "terminal/comm/ser_probe.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace kvcomm {

namespace {

// Letters folded as the instruments' texts are compared: every character with
// bit 0x20 set.
std::string folded(const std::string& text)
{
    // Every pattern below is written in characters that already have bit 0x20 set (lower-case
    // letters, digits, space and "<>:/-()."), so the patterns match the folded text unchanged;
    // upper-case letters fold to lower case, e.g. "RTA370" to "rta370".
    std::string s = text;
    for (char& c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) | 0x20);
    return s;
}

bool has(const std::string& folded, const char* pattern) { return folded.find(pattern) != std::string::npos; }

bool hasNumberTag(const std::string& folded)
{
    // Looks for "n" followed by a digit, as a folded "N00012" gives; the i + 1 bound keeps the
    // pair inside the text, so a text shorter than two characters gives false.
    for (std::size_t i = 0; i + 1 < folded.size(); ++i)
        if (folded[i] == 'n' && folded[i + 1] >= '0' && folded[i + 1] <= '9')
            return true;
    return false;
}

bool containsText(const std::string& text, const std::string& lowerPattern)
{
    // Unlike folded, this lowers the text with the platform helper, so the pattern must already be
    // lower case.
    return platform::lowerAscii(text).find(lowerPattern) != std::string::npos;
}

} // namespace

TProbeBannerKind ClassifyBanner(const std::string& text)
{
    // The rules are checked in order and the first key phrase found decides, so a text holding a
    // logger name and menu words counts as the logger; a key phrase without its other words gives
    // pbUnknown at once instead of falling through to later rules.
    const std::string t = folded(text);
    if (has(t, "rta370 instrument logger"))
        return pbInstrumentLogger;
    if (has(t, "mevo410 surface logger"))
        return pbSurfaceLogger;
    if (has(t, "start via key-board"))
        return (has(t, "exit (passive)") && has(t, "<h>")) ? pbPassiveExitMenu : pbUnknown;
    if (has(t, "status/start/menu"))
        return (has(t, "measurement will start in 10 sec.") || has(t, "instrument will go passive in 10 sec."))
                   ? pbStartCountdown
                   : pbUnknown;
    if (has(t, "measuring interval"))
        return (has(t, "current set up:") && has(t, "change: y/n menu: <g>")) ? pbSetupMenu : pbUnknown;
    // Checked before the menu-with-start rule: a text with "set coefficients" is unknown even if
    // it also holds <m>, <i> and start.
    if (has(t, "set coefficients"))
        return pbUnknown;
    if (has(t, "<m>") && has(t, "<i>") && has(t, "start"))
        return pbMenuWithStart;
    if (has(t, "- passive -") || has(t, "hold <i> to activate"))
        return pbPassive;
    // A live line needs " t", " p" and an n-digit pair; e.g. "N00012 T+12.345 P0010.50" folds to a
    // text that has all three.
    if (has(t, " t") && has(t, " p") && hasNumberTag(t))
        return pbLiveLine;
    return pbUnknown;
}

int LoggerModelOf(const std::string& text)
{
    // Repeats the first two rules of ClassifyBanner in the same order, so it names a model for
    // exactly the texts ClassifyBanner reports as a logger.
    const std::string t = folded(text);
    if (has(t, "rta370 instrument logger"))
        return 1;
    if (has(t, "mevo410 surface logger"))
        return 2;
    return 0;
}

// ------------------------------------------------------------------- probe

TthreadSerProbe::TthreadSerProbe(uint8_t port, int trySeconds, int maxRounds, std::vector<uint32_t> bauds)
    : FBauds(std::move(bauds)), FTrySeconds(trySeconds), FMaxRounds(maxRounds)
{
    FPortText = std::to_string(port);
    FLink = std::make_unique<TQrObjComm>();
    FLink->SetPort(port);
    // Reset sets a first deadline here; Execute calls it again, so the try window is measured from
    // the thread's start.
    Reset();
    FWorking = false;
}

TthreadSerProbe::~TthreadSerProbe()
{
    Trace("TthreadSerProbe.destroy");
    // The thread is told to stop and has ended before its link is closed.
    Terminate();
    // A cancel that came just before the link's open began is cleared by that
    // open: repeat it until the thread has left.
    while (FThread.joinable() && !WaitFor(20))
        FLink->CancelIo();
    // A true WaitFor only means FFinished was set; the std::thread object must still be joined
    // before it is destroyed, or its destructor would terminate the program.
    if (FThread.joinable())
        FThread.join();
    Trace("TthreadSerProbe.Inherited destroy");
    FLink->Close();
}

void TthreadSerProbe::Trace(const std::string& text) const
{
    std::string stamp = platform::tracePrefix();  // "...zzz: "
    // Drops the last two characters, the ": " after the time, so the port sits between the stamp
    // and the text, as in "...zzz COM3: text".
    if (stamp.size() >= 2)
        stamp.resize(stamp.size() - 2);
    platform::traceRaw(stamp + " COM" + FPortText + ": " + text);
}

void TthreadSerProbe::Resume()
{
    // A second Resume while the thread exists, or one after Terminate, does nothing; FThread stays
    // joinable until the destructor joins it, so the probe is never started twice.
    if (FThread.joinable() || FTerminated)
        return;
    // FFinished starts true so Finished() holds for a probe never started; it is cleared before
    // the thread exists so a WaitFor right after Resume cannot return at once.
    FFinished = false;
    FThread = std::thread([this] { Execute(); });
}

void TthreadSerProbe::Abort()
{
    Trace("TthreadSerProbe.Abort");
    FWorking = false;
    // CancelIo releases an open or read that blocks; the thread then sees FWorking false at its
    // next check and stops.
    FLink->CancelIo();
}

void TthreadSerProbe::Terminate()
{
    FTerminated = true;
    FWorking = false;
    // FTerminated, which Abort leaves alone, also makes Resume refuse to start a thread.
    FLink->CancelIo();
}

bool TthreadSerProbe::WaitFor(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(FWaitMutex);
    // The predicate guards against spurious wakeups and gives true at once if the thread has
    // already finished; Execute sets FFinished under FWaitMutex, so the notify cannot fall between
    // the check and the wait.
    return FWaitCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FFinished.load(); });
}

uint32_t TthreadSerProbe::GetCurrentBaud() const
{
    const int i = FBaudIndex;
    // An index outside the list, as with an empty baud list, gives 0 instead of reading past the
    // vector.
    return (i >= 0 && i < static_cast<int>(FBauds.size())) ? FBauds[static_cast<std::size_t>(i)] : 0;
}

char TthreadSerProbe::GetParityChar() const
{
    const int i = FParityIndex;
    return (i >= 0 && i < 2) ? ProbeParities[i] : ' ';
}

// Empty until a link has been opened; FLinkOpen is cleared whenever a try closes the link, so old
// line states are not shown between tries.
std::string TthreadSerProbe::CTSText() const { return FLinkOpen ? (FCts ? "on" : "off") : ""; }
std::string TthreadSerProbe::DSRText() const { return FLinkOpen ? (FDsr ? "on" : "off") : ""; }

std::string TthreadSerProbe::ResultText() const
{
    switch (FResult.load()) {
    case spGPS: return "GPS";
    case spModem: return "Modem";
    case spInstrument:
        // Found sets FResult before it clears FWorking, so while FWorking is still true the banner
        // is not final and is not read; KV500 is given until then, and also for a banner with
        // neither logger name.
        if (FWorking)
            return "KV500";
        if (containsText(FBanner, "rta370 instrument logger"))
            return "RTA370";
        if (containsText(FBanner, "mevo410 surface logger"))
            return "MEVO410";
        return "KV500";
    case spUnknown: return "Unknown";
    case spBusy: return "Busy";
    default: return "Error";
    }
}

void TthreadSerProbe::Reset()
{
    FFoundBaud = 0;
    FFoundParity = ' ';
    FResult = spUnknown;
    FReceived.clear();
    FBanner.clear();
    FBaudIndex = 0;
    FParityIndex = 0;
    FRound = 0;
    FWentOnAt7E1 = false;
    // The deadline is in waiter milliseconds; e.g. trySeconds 5 gives now + 5000.
    FDeadline = platform::waiter().nowMs() + static_cast<int64_t>(FTrySeconds) * 1000;
}

void TthreadSerProbe::Execute()
{
    Trace(platform::tracePrefix() + "TthreadSerProbe.Execute");
    Reset();
    FWorking = true;
    FFound = false;
    // Each DoWork either runs a whole open and wake dialogue or moves the setting on; the 20 ms
    // sleep paces the passes between them.
    while (FWorking && !FTerminated) {
        Trace("TthreadSerProbe.Execute ProcessMessages");
        Trace("TthreadSerProbe.Execute DoWork");
        DoWork();
        if (FTerminated)
            break;
        Trace("TthreadSerProbe.Execute Sleep");
        platform::waiter().sleepMs(20);
    }
    if (!FWorking)
        Trace("TthreadSerProbe.Execute not working");
    // Any end without Found, whether the rounds ran out, Abort, Terminate or a failed open,
    // reports spBusy.
    if (!FFound)
        FResult = spBusy;
    Trace("TthreadSerProbe.Execute end");
    {
        std::lock_guard<std::mutex> lock(FWaitMutex);
        FFinished = true;
    }
    FWaitCv.notify_all();
}

void TthreadSerProbe::NoteModemLines()
{
    // The lines are sampled once, right after the open; CTSText and DSRText show these values for
    // the rest of the try.
    const uint32_t bits = FLink->GetModemStatus();
    FDsr = (bits & platform::kModemDsrOn) != 0;
    FCts = (bits & platform::kModemCtsOn) != 0;
    Trace(FDsr ? "DSR on" : "DSR off");
    Trace(FCts ? "CTS on" : "CTS off");
}

void TthreadSerProbe::DoWork()
{
    if (!FWorking)
        return;
    Trace("TthreadSerProbe.DoWork begin");
    // A passed deadline, or one Fail has zeroed, moves to the next setting. With bauds {9600,
    // 19200} and maxRounds 1: 9600 n, 9600 e, 19200 n, 19200 e, round 1 repeats them, and the next
    // advance makes FRound 2 > 1 and ends the search after eight tries.
    if (platform::waiter().nowMs() > FDeadline) {
        Trace("TthreadSerProbe.DoWork Timeout or comm not open when it should be.");
        // The 7E1 try at the same baud is skipped when the 8N1 try has already gone on at 7E1.
        if (FParityIndex < 1 && !FWentOnAt7E1) {
            FParityIndex = 1;
        } else {
            FParityIndex = 0;
            ++FBaudIndex;
            if (FBaudIndex >= static_cast<int>(FBauds.size())) {
                FBaudIndex = 0;
                ++FRound;
                if (FRound > FMaxRounds) {
                    FWorking = false;
                    Trace("TthreadSerProbe.DoWork EXIT");
                    return;
                }
            }
        }
        FLink->Close();
        FLinkOpen = false;
        Trace("TthreadSerProbe.DoWork Stopped com");
    }
    if (FLink->FIsOpen())
        return;
    const int bi = FBaudIndex, pi = FParityIndex;
    // Guards the indexes before they index FBauds and ProbeParities; an empty baud list stops the
    // search here.
    if (bi >= static_cast<int>(FBauds.size()) || pi > 1) {
        FWorking = false;
        return;
    }
    // The new try's window starts before the one-second wait and the open, so both count against
    // trySeconds.
    FDeadline = platform::waiter().nowMs() + static_cast<int64_t>(FTrySeconds) * 1000;
    FWentOnAt7E1 = false;
    FLink->SetBaud(FBauds[static_cast<std::size_t>(bi)]);
    FLink->SetParity(ProbeParities[pi]);
    // 'n' gives 8N1 and 'e' gives 7E1.
    FLink->SetWlen(ProbeParities[pi] == 'n' ? 8 : 7);
    FReceived.clear();
    FBanner.clear();
    // A second before each open; an abort ends the wait.
    for (int waited = 0; waited < 1000 && !Stopping(); waited += 20)
        platform::waiter().sleepMs(20);
    if (Stopping())
        return;
    // A failed open ends the whole search with spBusy; no other baud or parity is tried.
    if (!FLink->OpenTimeout(0)) {
        // "Cannot open COM3: Device or resource busy": the reason alone.
        const std::string& why = FLink->LastFailure();
        const std::size_t colon = why.find(": ");
        FOpenFailure = colon == std::string::npos ? why : why.substr(colon + 2);
        FResult = spBusy;
        FWorking = false;
        return;
    }
    FLinkOpen = true;
    Trace("TthreadSerProbe.DoWork started com");
    NoteModemLines();
    // FWorking is checked again because an Abort may have come during the open.
    if (FWorking)
        WakeDialogue();
}

void TthreadSerProbe::SendKey(char key, int64_t& lastSend)
{
    // Clearing FReceived makes the next classification see only the answer to this key; clearing
    // FAnswerCut marks any text after it as a whole answer.
    FReceived.clear();
    FAnswerCut = false;
    FLink->WriteText(std::string(1, key));
    lastSend = platform::waiter().nowMs();
}

void TthreadSerProbe::Found()
{
    FBanner = FReceived;
    // Read from the link, not the indexes: a try that went on at 7E1 reports 'e' here while
    // FParityIndex still shows 0.
    FFoundBaud = FLink->Baud();
    FFoundParity = FLink->Parity();
    FFound = true;
    FResult = spInstrument;
    FWorking = false;  // last: the readers take the fields above as final after this
}

void TthreadSerProbe::Fail()
{
    FLink->Close();
    FLinkOpen = false;
    // A zero deadline makes the next DoWork take the timeout branch and move to the next setting.
    FDeadline = 0;
}

void TthreadSerProbe::WakeDialogue()
{
    auto& w = platform::waiter();
    const int64_t start = w.nowMs();
    int64_t lastData = start, lastSend = start;
    int state = 0;
    FAnswerCut = false;
    for (;;) {
        if (FTerminated || !FWorking) {
            FWorking = false;
            return;
        }
        std::string text;
        if (FLink->ReadText(text)) {
            FReceived += text;
            lastData = w.nowMs();
            // A text over 16384 characters without a known banner ends the try.
            if (FReceived.size() > 16384) {
                Fail();
                return;
            }
            if ((FLink->Parity() == 'n' || FLink->Parity() == 'N')) {
                bool high = false;
                for (unsigned char c : FReceived)
                    if (c >= 128) {
                        high = true;
                        break;
                    }
                if (high) {
                    // 8N1 shows the instrument's parity bit: the same try goes on at 7E1.
                    if (!FLink->ChangeOpenPortFraming('e', 7, 0)) {
                        Fail();
                        return;
                    }
                    FWentOnAt7E1 = true;
                    FReceived.clear();
                    FAnswerCut = true;
                    // continue skips the sleep, so the next read follows at once.
                    continue;
                }
            }
        }
        const int64_t now = w.nowMs();
        // Checked on every pass, including passes that got data, so a device that keeps sending
        // cannot hold the dialogue past 15 s.
        if (now - start >= 15000) {
            Fail();
            return;
        }
        // Classified on every pass; the logger names are taken at once, but keys below go out only
        // after 250 ms of quiet, so a text still arriving is not answered half-read.
        const TProbeBannerKind kind = ClassifyBanner(FReceived);
        if (kind == pbInstrumentLogger || kind == pbSurfaceLogger) {
            Found();
            return;
        }
        if (now - lastData >= 250) {
            switch (kind) {
            case pbSetupMenu:
                SendKey('G', lastSend);
                state = 6;
                break;
            case pbLiveLine:
                if (state != 5) {
                    state = 5;
                    SendKey('I', lastSend);
                }
                break;
            // The main menu counts as found without a logger name; ResultText then gives KV500.
            case pbPassiveExitMenu: Found(); return;
            case pbStartCountdown:
                SendKey('S', lastSend);
                state = 3;
                break;
            case pbMenuWithStart:
                SendKey('M', lastSend);
                state = 4;
                break;
            case pbPassive:
                state = 2;
                SendKey('I', lastSend);
                break;
            default:
                if (!FReceived.empty()) {
                    if (!FAnswerCut)
                        break;  // text no rule knows: wait for more
                    // The rest of an answer that began before the switch to
                    // 7E1 ("ing, <I> to repeat this"): no more of it comes, so
                    // it is dropped and the keys go on to ask for a whole one.
                    FReceived.clear();
                    FAnswerCut = false;
                }
                if (state == 0) {
                    if (now - lastSend >= 1100) {
                        SendKey('G', lastSend);
                        state = 1;
                    }
                } else if (state == 1) {
                    if (now - lastSend >= 1100) {
                        state = 2;
                        SendKey('I', lastSend);
                    }
                } else if (state == 2) {
                    if (now - start >= 10000) {
                        Fail();
                        return;
                    }
                    if (now - lastSend >= 50)
                        SendKey('I', lastSend);
                }
                break;
            }
        }
        w.sleepMs(5);
    }
}

} // namespace kvcomm
