#pragma once
// Waking the instrument on the main window's instrument link and bringing it
// to its command prompt or into its menu, for the calibration dialog and the
// download alike. The calibration dialog owns one instance (its stop flags
// are this object's); the download wakes the instrument through one of its
// own to restart an instrument that stopped answering and to start a live
// log, or, while a conversation holds the link (the bath read-out that runs
// the download), through the dialogue of that conversation.
//
// It never parses the byte stream itself: it reads the instrument's answers
// from the terminal the main window keeps (InstrumentTerminal), and waits
// through platform::waiter(), whose pump keeps the receive loop running.
#include <cstdint>
#include <string>

#include "terminal/comm/link_conversation.h"

namespace kvcomm {

class TQrObjComm;

// What the main window's terminal provides to the dialogue.
class InstrumentTerminal {
public:
    virtual ~InstrumentTerminal() = default;
    // Line ends received from the instrument since the counter was reset.
    virtual int32_t ReceivedLines() const = 0;
    virtual void ResetReceivedLines() = 0;
    // Waiter milliseconds of the last line end received; 0 when none yet.
    virtual int64_t LastLineEndMs() const = 0;
    // The last `count` terminal lines joined with CR LF and trimmed.
    virtual std::string Tail(int count) const = 0;
    // The debug log.
    virtual void DebugLog(const std::string& text) { (void)text; }
    // Brings the terminal page to the front, so the user sees the conversation.
    virtual void ShowTerminal() {}
};

class TInstrumentDialogue {
public:
    TInstrumentDialogue(TQrObjComm& instComm, InstrumentTerminal& terminal)
        : InstComm(instComm), Terminal(terminal)
    {
    }

    // Set when the calibration dialog closes, cleared when it is shown; every
    // wait ends when it is set. Like the abort flag it belongs to the
    // conversation that runs: one that starts later (the download waking the
    // instrument while the calibration dialog is hidden) clears it, so a
    // close that ended an earlier conversation does not end this one.
    bool ClosingFlag = false;
    // Abort request: set when the instrument port cannot be opened and by the
    // stop buttons (the download's Cancel during a restart). It belongs to the
    // conversation that runs: cleared when a conversation starts, not when one
    // nested in it does.
    bool AbortInstSerial = false;

    // Holds the instrument link for one conversation of this dialogue
    // (nested ones included); Taken() is false while another conversation
    // has the link. The outermost one clears both stop flags.
    class Conversation {
    public:
        explicit Conversation(TInstrumentDialogue& d);
        ~Conversation();
        Conversation(const Conversation&) = delete;
        Conversation& operator=(const Conversation&) = delete;
        bool Taken() const { return link_.Taken(); }

    private:
        TLinkConversation link_;
        TInstrumentDialogue* holding_ = nullptr;  // set for the outermost one
    };

    // The dialogue whose conversation holds Link now; nullptr when none does.
    static TInstrumentDialogue* Holding(const TQrObjComm& Link);

    // Waits until a new line has been received, ClosingFlag is set or Seconds
    // have passed. TimedOut is true when no line arrived; Tail is the
    // two-line terminal tail.
    void WaitForLine(int Seconds, bool& TimedOut, std::string& Tail);

    // Wakes the instrument and brings it to its command prompt (EnterMenu
    // false: it is then told to start measuring) or into its menu. False when
    // the attempts are used up, a stop flag is set, the instrument keeps
    // sending data lines, or another conversation holds the link.
    bool WakeToMenu(int MaxAttempts, bool EnterMenu);

    TQrObjComm& InstComm;
    InstrumentTerminal& Terminal;

private:
    void log(const std::string& text) { Terminal.DebugLog(text); }
    void send(const std::string& text);
    void sleep(int ms);
    bool stopped() const { return ClosingFlag || AbortInstSerial; }
};

// Characters 2 to 5 of a terminal tail as an integer (an ordinary data line
// "N0001 ..." gives 1); false when they are not a number.
bool DataLineNumber(const std::string& Tail, int32_t& Number);

} // namespace kvcomm
