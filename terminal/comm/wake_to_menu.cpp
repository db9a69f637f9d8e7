/*
 * Wakes the instrument and leads it to its command prompt or menu by sending single letters ("I",
 * "N", "S", "M") on the instrument link and reading the answers as the terminal's received-line
 * counter and tail. Each wait sleeps in short slices and pumps the waiter, and the stop flags are
 * checked between steps. The outermost Conversation of a dialogue records it in a map keyed by the
 * link, which Holding reads, and its destructor removes it.
 */
#include "terminal/comm/wake_to_menu.h"

#include <map>

#include "platform/clock.h"
#include "platform/text.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/qr_obj_comm.h"

using namespace kvdata;

namespace kvcomm {

namespace {

constexpr int kSliceMs = 50;  // waits look at the terminal this often

// rfind starting at position 0 can only match there, so this is a prefix test that does not scan
// the rest of the string.
bool beginsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The dialogue of the outermost conversation on each link that has one.
std::map<const TQrObjComm*, TInstrumentDialogue*>& holdingDialogues()
{
    static std::map<const TQrObjComm*, TInstrumentDialogue*> h;
    return h;
}

} // namespace

// Example: the tail "N0001 12.3" gives substr(1, 4) = "0001", so Number is 1.
bool DataLineNumber(const std::string& Tail, int32_t& Number)
{
    if (Tail.size() < 2)
        return false;
    // The number is at most four characters after the line's first one.
    return ReadInteger(Tail.substr(1, 4), Number);
}

// ---- TInstrumentDialogue -------------------------------------------------

TInstrumentDialogue::Conversation::Conversation(TInstrumentDialogue& d) : link_(d.InstComm, &d)
{
    // Only the outermost conversation that takes the link clears the stop flags and registers
    // itself. A nested one leaves the flags and map entry of its outer conversation alone.
    if (link_.Taken() && link_.Outermost()) {
        d.AbortInstSerial = false;
        d.ClosingFlag = false;
        holding_ = &d;
        holdingDialogues()[&d.InstComm] = &d;
    }
}

TInstrumentDialogue::Conversation::~Conversation()
{
    // Only a conversation that registered itself removes the entry, so ending a nested one keeps
    // the link's holder.
    if (holding_)
        holdingDialogues().erase(&holding_->InstComm);
}

TInstrumentDialogue* TInstrumentDialogue::Holding(const TQrObjComm& Link)
{
    const auto it = holdingDialogues().find(&Link);
    return it == holdingDialogues().end() ? nullptr : it->second;
}

void TInstrumentDialogue::send(const std::string& text) { InstComm.WriteText(text); }

void TInstrumentDialogue::sleep(int ms)
{
    platform::Waiter& w = platform::waiter();
    w.sleepMs(ms);
    w.pump();
}

void TInstrumentDialogue::WaitForLine(int Seconds, bool& TimedOut, std::string& Tail)
{
    platform::Waiter& w = platform::waiter();
    // The counter is reset first, so only lines that arrive after this call end the wait.
    Terminal.ResetReceivedLines();
    const int64_t until = w.nowMs() + int64_t(Seconds) * 1000;
    w.pump();
    while (Terminal.ReceivedLines() == 0 && !ClosingFlag && w.nowMs() < until)
        sleep(kSliceMs);
    TimedOut = Terminal.ReceivedLines() == 0;
    Tail = Terminal.Tail(2);
}

bool TInstrumentDialogue::WakeToMenu(int MaxAttempts, bool EnterMenu)
{
    platform::Waiter& w = platform::waiter();
    Conversation conversation(*this);
    if (!conversation.Taken()) {
        log("Instrument link busy");
        return false;
    }
    int attempts = 0;
    Terminal.ResetReceivedLines();
    std::string tail = Terminal.Tail(2);

    const int64_t lastEnd = Terminal.LastLineEndMs();
    // A prompt ending in a line under 15 s old is taken as still standing, and no wake letters are
    // sent.
    const bool promptShown =
        lastEnd > 0 && w.nowMs() - lastEnd < 15000 && beginsWith(tail, "If no command,");
    if (promptShown) {
        log("Ikke send IIII dersom InstrumentStartMenuEnd allerede er mottatt");
    } else {
        // With MaxAttempts 3, up to four "I"s are sent (attempts 0 to 3). The port is closed and
        // reopened before each one.
        while (Terminal.ReceivedLines() == 0 && attempts <= MaxAttempts && !stopped()) {
            InstComm.Close();
            InstComm.Open();
            if (InstComm.IsOpen()) {
                log("Send I");
                send("I");
            } else {
                AbortInstSerial = true;
            }
            sleep(290);
            ++attempts;
            if (Terminal.ReceivedLines() > 0) {
                tail = Terminal.Tail(2);
                int32_t n = 0;
                if (DataLineNumber(tail, n) && n >= 0)
                    Terminal.ResetReceivedLines();  // an ordinary data line: keep waking
            }
        }
    }

    log("Number of wake attempts:" + std::to_string(attempts));
    if (attempts > MaxAttempts) {
        log("Number of wake attempts exceeded");
        return false;
    }
    if (stopped()) {
        log("Closing or AbortInstSerial");
        return false;
    }

    // For up to 3 s, lines are read until the prompt or menu appears. A "Change: Y/N" question is
    // answered with N.
    if (!beginsWith(tail, "If no command,")) {
        const int64_t until = w.nowMs() + 3000;
        while (w.nowMs() < until) {
            bool timedOut = false;
            WaitForLine(1, timedOut, tail);
            if (beginsWith(tail, "Change: Y/N"))
                send("N");
            if (timedOut || beginsWith(tail, "If no command,") || beginsWith(tail, "Menu") || stopped())
                break;
        }
    }

    if (beginsWith(tail, "If no command,"))
        log("If no command, detected");
    if (beginsWith(tail, "Menu")) {
        log("Menu detected");
        return true;
    }
    int32_t n = 0;
    // Data line numbers here must be above 0, while the wake loop above accepts 0.
    if (DataLineNumber(tail, n) && n > 0) {
        log("Data line received");
        return false;
    }
    if (stopped()) {
        log("Closing or AbortInstSerial");
        return false;
    }

    sleep(200);
    send("S");
    const int64_t until = w.nowMs() + 15000;
    bool tenSecondWait = false;
    bool timedOut = false;
    for (;;) {
        WaitForLine(3, timedOut, tail);
        // An empty two-line tail falls back to three lines with control characters trimmed.
        if (tail.empty())
            tail = platform::trimControls(Terminal.Tail(3));
        log("WaitForMenu: " + tail);
        if (beginsWith(tail, "Wait 10sec for instrument menu"))
            tenSecondWait = true;
        if (beginsWith(tail, "Press <M> for") || beginsWith(tail, "Wait 10sec for sensor")) {
            log(beginsWith(tail, "Press <M> for") ? "Press <M> for detected"
                                                   : "Wait 10sec for sensor detected");
            sleep(200);
            // Without EnterMenu, "I" is sent in place of "M", and the instrument is left
            // measuring.
            if (!EnterMenu) {
                send("I");
                return true;
            }
            send("M");
        } else if (beginsWith(tail, "N") && DataLineNumber(tail, n) && n > 0) {
            return false;
        } else if (beginsWith(tail, "Exit (passive)")) {
            sleep(200);
            log("Menu end detected");
            return true;
        }
        // Lines keep the loop going until the 15 s deadline. After "Wait 10sec for instrument
        // menu", silent 3 s waits keep it going too. The result is whether the last wait timed
        // out.
        if (!((!timedOut || tenSecondWait) && w.nowMs() < until && !stopped())) {
            log("Menu Timeout");
            return timedOut;
        }
    }
}

} // namespace kvcomm
