#pragma once
// Writing calibration coefficients into the instrument through its own menu:
// bring it to the coefficient pages (the menu entered with "M", or the
// back-up menu "W" and its page key "P"), step through the coefficients it
// shows one by one, type the new value of each one that was asked for after
// the instrument echoed its name, skip the others, and answer the question
// whether the coefficients are also saved in the instrument's back-up. A
// value counts as written only once the instrument answers after it.
// Once the pages are left (by "G", or by the instrument itself when a page
// key brings no page back) nothing more is sent: the back-up question is
// awaited for a while, and the conversation ends whether it comes or not.
//
// It talks through the instrument dialogue of the calibration dialog (its
// link, its terminal, its stop flags) and waits through platform::waiter();
// it reads the instrument's answers from the terminal, never from the link.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/comm/wake_to_menu.h"

// What a write did, for the user to read.
struct TWriteOutcome {
    // Why nothing was sent at all (empty when the conversation ran).
    std::string Refused;
    // The coefficient pages were reached (the change prompt was seen).
    bool MenuReached = false;
    // Typed after the instrument echoed the name, and answered by it after
    // the value (its next page or question), in the order asked.
    std::vector<std::string> Written;
    // Typed after the echo, but the instrument sent nothing back after the
    // value within the watch (a line that dropped): it may still hold its
    // old value, so the name is not counted as written.
    std::vector<std::string> Unconfirmed;
    // Typed after the echo of the name, but the instrument echoed another
    // number than the one sent (a character changed on the way): it holds a
    // wrong value, which has to be written again.
    std::vector<std::string> WrongEcho;
    // Asked, but the echo of the name did not come: left with "G".
    std::vector<std::string> NotEchoed;
    // Never asked before the conversation ended (a skip name came, the back-up
    // question came, or it was stopped).
    std::vector<std::string> NotReached;
    bool SavePromptSeen = false;
    char SaveAnswer = 0;  // 'Y' or 'N' once the back-up question was answered
    // The pages were left and the back-up question did not come: what was
    // written is in the instrument, but not in its back-up.
    bool BackupNotOffered = false;
    bool Stopped = false; // a stop button, a page change or the dialog's close
    // Everything asked for was written and the back-up question answered.
    bool Complete() const;
};

// The outcome as the message the calibration dialog shows.
std::string DescribeOutcome(const TWriteOutcome& outcome);

// Told when values were written but the instrument left its coefficient
// pages without offering to save them in its back-up.
extern const char* const BackupNotOfferedText;

// The values of a write, checked before anything is sent: empty when every
// value can be written, else why not (a value that is not finite, or a
// no-value marker: NoCoefficientValue).
std::string CheckCoefficientValues(const std::vector<std::string>& names,
                                   const std::vector<long double>& values);

class TCoefficientDialogue {
public:
    explicit TCoefficientDialogue(kvcomm::TInstrumentDialogue& dialogue) : D(dialogue) {}

    // The two prompts SendAndExpect watches for, each between "!" marks so
    // that a prompt counts only when the two-line tail is the prompt alone;
    // "!a!b!" accepts either line.
    std::string ChangePrompt = "!Change coefficient: Y/N  Menu: <G>!";
    std::string SavePrompt = "!Save coefficients in back-up: Y/N!";
    // Results of the last SendAndExpect.
    bool ChangePromptSeen = false;
    bool SavePromptSeen = false;
    bool ExpectedSeen = false;

    // Sends Text and watches the terminal for 2 seconds: until Expected (when
    // not empty) is the last line or the two-line tail, a new line shows one
    // of the prompts, or a stop flag is set.
    void SendAndExpect(const std::string& Text, const std::string& Expected);
    // The instrument sent a line back after the text of the last
    // SendAndExpect, within its watch.
    bool Answered() const { return D.Terminal.ReceivedLines() > 0; }
    // Types Text one character at a time, 50 ms after each.
    void SendSlowly(const std::string& Text);
    // After a value was typed and the CR LF after it sent (the last
    // SendAndExpect): whether the instrument echoed another number than
    // Value. The echo is judged whole, once its line has ended: the line
    // that was open when the CR LF went out, after the name's echo and any
    // prompt text before the number; numbers are compared, not characters.
    // A line not yet ended, or one that ends in no number (no echo, a
    // prompt alone), says nothing against the value.
    bool EchoedOtherValue(const std::string& Name, const std::string& Value) const;
    // The end of one turn on the coefficient pages, after its key: PageKey,
    // a key the next page or the back-up question answers ("N" CR LF, or the
    // CR LF after a value); Left, a "G" sent. Once every name was asked
    // (AllAsked) the pages are left with "G", unless they already ended; a
    // page key that brought neither a page nor the back-up question back
    // means the instrument left them by itself. Once they are left nothing
    // more is sent: the back-up question is awaited up to WaitMs, and
    // *NotOffered tells whether it never came. True when the turns end: the
    // pages left, the back-up question seen, a stop flag, or WaitMs without
    // a line end.
    bool EndTurn(bool PageKey, bool Left, bool AllAsked, int WaitMs, bool* NotOffered = nullptr);
    // After the coefficient pages were left: watches the terminal, sending
    // nothing, until the back-up question is the two-line tail
    // (SavePromptSeen), a stop flag is set, or Ms have passed since the last
    // SendAndExpect sent its text.
    void AwaitSavePrompt(int Ms);
    // The name of the coefficient the instrument shows (the first two
    // characters of the three-line tail) and its value (the rest of that line).
    std::string AskedCoefficientName() const;
    std::string AskedCoefficientValue() const;

    // Writes Values[i] as the coefficient Names[i] through the menu entered
    // with "M"; the writing stops at a coefficient named in SkipNames; the
    // back-up question is answered "Y" when SaveToBackup, else "N".
    TWriteOutcome WriteCoefficients(const std::vector<std::string>& Names,
                                    const std::vector<std::string>& Values,
                                    const std::vector<std::string>& SkipNames, bool SaveToBackup);
    // The same through the back-up menu ("W", then "P").
    TWriteOutcome WriteCoefficientsViaBackup(const std::vector<std::string>& Names,
                                             const std::vector<std::string>& Values,
                                             const std::vector<std::string>& SkipNames,
                                             bool SaveToBackup);

    kvcomm::TInstrumentDialogue& D;

private:
    TWriteOutcome write(bool viaBackup, const std::vector<std::string>& Names,
                        const std::vector<std::string>& Values,
                        const std::vector<std::string>& SkipNames, bool SaveToBackup);
    bool stopped() const { return D.ClosingFlag || D.AbortInstSerial; }
    int64_t sentAtMs_ = 0;  // when the last SendAndExpect sent its text
};
