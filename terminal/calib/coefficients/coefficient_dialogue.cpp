#include "terminal/calib/coefficients/coefficient_dialogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/text.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/comm/qr_obj_comm.h"

namespace {

constexpr int kSliceMs = 20;        // how often a wait looks at the terminal
constexpr int kAnswerMs = 2000;     // SendAndExpect's watch
constexpr int kTypingMs = 50;       // pause after each typed character
constexpr int kSilenceMs = 10000;   // the coefficient pages ended without a word; also how
                                    // long the back-up question is awaited once they are left

const char* kBackupMenuLine = "Back-up             <B>";

std::string joined(const std::vector<std::string>& names)
{
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

// The whole of `s` as a number: an optional sign, digits with at most one
// ".", an optional exponent ("E" or "e", an optional sign, digits).
std::optional<long double> wholeNumber(std::string_view s)
{
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return std::nullopt;
    }
    long double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// The number `text` ends with, past whatever stands before it (a prompt, the
// name's echo): the longest end of it that reads whole as a number. A typed
// value is far shorter than kLongestNumber characters.
constexpr std::size_t kLongestNumber = 64;
std::optional<long double> trailingNumber(std::string_view text)
{
    const auto part = [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
    };
    std::size_t from = text.size();
    while (from > 0 && text.size() - from < kLongestNumber && part(text[from - 1]))
        --from;
    for (; from < text.size(); ++from)
        if (const auto v = wholeNumber(text.substr(from)))
            return v;
    return std::nullopt;
}

} // namespace

const char* const BackupNotOfferedText =
    "The coefficients were written, but the instrument did not offer to save them in its back-up.";

bool TWriteOutcome::Complete() const
{
    return Refused.empty() && MenuReached && Unconfirmed.empty() && WrongEcho.empty() && NotEchoed.empty() &&
           NotReached.empty() && SaveAnswer != 0 && !Stopped;
}

std::string DescribeOutcome(const TWriteOutcome& o)
{
    if (!o.Refused.empty())
        return o.Refused;
    std::string s;
    if (!o.MenuReached) {
        s = "The instrument did not show its coefficient pages; nothing was written.";
        if (o.Stopped)
            s += "\r\nThe conversation was stopped.";
        return s;
    }
    s = o.Written.empty() ? "No coefficient was written." : "Written: " + joined(o.Written) + ".";
    if (!o.Unconfirmed.empty())
        s += "\r\nTyped but not confirmed, the instrument did not answer after the value: " +
             joined(o.Unconfirmed) + ".";
    if (!o.WrongEcho.empty())
        s += "\r\nNot written, the instrument echoed another value than the one sent: " + joined(o.WrongEcho) +
             ". It may now hold a wrong value: write " + (o.WrongEcho.size() == 1 ? "it" : "them") + " again.";
    if (!o.NotEchoed.empty())
        s += "\r\nNot written, the instrument did not echo the name: " + joined(o.NotEchoed) + ".";
    if (!o.NotReached.empty())
        s += "\r\nNot written, the instrument did not ask for: " + joined(o.NotReached) + ".";
    if (o.SaveAnswer == 'Y')
        s += "\r\nSaved in the instrument's back-up.";
    else if (o.SaveAnswer == 'N')
        s += "\r\nNot saved in the instrument's back-up.";
    else if (o.BackupNotOffered && !o.Written.empty() && o.Unconfirmed.empty() && o.WrongEcho.empty())
        s += std::string("\r\n") + BackupNotOfferedText;
    else
        s += "\r\nThe instrument did not ask whether to save the coefficients in its back-up.";
    if (o.Stopped)
        s += "\r\nThe conversation was stopped.";
    return s;
}

std::string CheckCoefficientValues(const std::vector<std::string>& names, const std::vector<long double>& values)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        const long double v = i < values.size() ? values[i] : -999.0L;
        if (!std::isfinite(v))
            return "The coefficient " + names[i] + " is not a number. Nothing was written.";
        if (NoCoefficientValue(v))
            return "The coefficient " + names[i] + " has no value (" + FormatCoefficient(v) +
                   "). Nothing was written.";
    }
    return {};
}

// ---- the conversation ------------------------------------------------------

void TCoefficientDialogue::SendAndExpect(const std::string& Text, const std::string& Expected)
{
    platform::Waiter& w = platform::waiter();
    w.sleepMs(200);
    w.pump();
    D.Terminal.ResetReceivedLines();
    sentAtMs_ = w.nowMs();
    D.InstComm.WriteText(Text);
    ChangePromptSeen = false;
    SavePromptSeen = false;
    // A match belongs to this exchange only: an echo seen by the previous one
    // must not count as this one's.
    ExpectedSeen = false;
    const int64_t until = w.nowMs() + kAnswerMs;
    for (;;) {
        w.pump();
        if (D.Terminal.ReceivedLines() > 0) {
            const std::string tail2 = D.Terminal.Tail(2);
            const std::string marked = "!" + tail2 + "!";
            // A prompt text may list several accepted lines, each between
            // "!" marks: the tail counts when it is one of them.
            ChangePromptSeen = ChangePrompt.find(marked) != std::string::npos;
            SavePromptSeen = SavePrompt.find(marked) != std::string::npos;
            ExpectedSeen = !Expected.empty() &&
                           (Expected == D.Terminal.Tail(1) || Expected == platform::trimControls(tail2));
        }
        if (D.ClosingFlag || D.AbortInstSerial || ExpectedSeen || w.nowMs() >= until ||
            (D.Terminal.ReceivedLines() > 0 && (ChangePromptSeen || SavePromptSeen)))
            return;
        w.sleepMs(kSliceMs);
    }
}

void TCoefficientDialogue::AwaitSavePrompt(int Ms)
{
    platform::Waiter& w = platform::waiter();
    const int64_t until = sentAtMs_ + Ms;
    for (;;) {
        w.pump();
        if (D.Terminal.ReceivedLines() > 0)
            SavePromptSeen = SavePrompt.find("!" + D.Terminal.Tail(2) + "!") != std::string::npos;
        if (SavePromptSeen || stopped() || w.nowMs() >= until)
            return;
        w.sleepMs(kSliceMs);
    }
}

bool TCoefficientDialogue::EndTurn(bool PageKey, bool Left, bool AllAsked, int WaitMs, bool* NotOffered)
{
    // A page key that brought neither a page nor the back-up question back:
    // the instrument has left its pages by itself.
    const bool gone = PageKey && !ChangePromptSeen && !SavePromptSeen && !stopped();
    // The last page written leads straight to the back-up question: a "G"
    // then would be taken as its answer.
    if (AllAsked && !Left && !gone && !SavePromptSeen) {
        SendAndExpect("G", "");
        Left = true;
    }
    // Out of the pages, keys would go to the instrument's main menu: only
    // the back-up question is awaited, for a while.
    if ((Left || gone) && !SavePromptSeen && !stopped()) {
        AwaitSavePrompt(WaitMs);
        if (NotOffered)
            *NotOffered = !SavePromptSeen && !stopped();
    }
    return Left || gone || SavePromptSeen || stopped() ||
           platform::waiter().nowMs() - D.Terminal.LastLineEndMs() > WaitMs;
}

void TCoefficientDialogue::SendSlowly(const std::string& Text)
{
    platform::Waiter& w = platform::waiter();
    for (char c : Text) {
        D.InstComm.WriteText(std::string(1, c));
        w.sleepMs(kTypingMs);
        w.pump();
    }
}

bool TCoefficientDialogue::EchoedOtherValue(const std::string& Name, const std::string& Value) const
{
    // Lines ended since the CR LF went out: the first of them is the one
    // that was open then, the echo's. Blank, it is no longer in the trimmed
    // tail, which then is the same without it.
    const int32_t ended = D.Terminal.ReceivedLines();
    if (ended <= 0)
        return false;
    const std::string tail = D.Terminal.Tail(ended + 1);
    if (tail == D.Terminal.Tail(ended))
        return false;
    std::string line = platform::trimControls(tail.substr(0, tail.find("\r\n")));
    // The value follows the name's echo on its line, or has a line of its own.
    if (line.rfind(Name, 0) == 0)
        line.erase(0, Name.size());
    const auto echoed = trailingNumber(line);
    const auto sent = wholeNumber(platform::trimControls(Value));
    return echoed && sent && *echoed != *sent;
}

std::string TCoefficientDialogue::AskedCoefficientName() const
{
    return platform::trimControls(D.Terminal.Tail(3).substr(0, 2));
}

std::string TCoefficientDialogue::AskedCoefficientValue() const
{
    const std::string tail = D.Terminal.Tail(3);
    const std::string rest = platform::trimControls(tail.size() > 2 ? tail.substr(2) : std::string());
    const auto cr = rest.find('\r');
    if (cr == std::string::npos)
        return {};
    return platform::trimControls(rest.substr(0, cr));
}

TWriteOutcome TCoefficientDialogue::WriteCoefficients(const std::vector<std::string>& Names,
                                                      const std::vector<std::string>& Values,
                                                      const std::vector<std::string>& SkipNames,
                                                      bool SaveToBackup)
{
    return write(false, Names, Values, SkipNames, SaveToBackup);
}

TWriteOutcome TCoefficientDialogue::WriteCoefficientsViaBackup(const std::vector<std::string>& Names,
                                                               const std::vector<std::string>& Values,
                                                               const std::vector<std::string>& SkipNames,
                                                               bool SaveToBackup)
{
    return write(true, Names, Values, SkipNames, SaveToBackup);
}

TWriteOutcome TCoefficientDialogue::write(bool viaBackup, const std::vector<std::string>& Names,
                                          const std::vector<std::string>& Values,
                                          const std::vector<std::string>& SkipNames, bool SaveToBackup)
{
    TWriteOutcome out;
    kvcomm::TInstrumentDialogue::Conversation conversation(D);
    if (!conversation.Taken()) {
        out.Refused = "Another conversation with the instrument is running. Nothing was written.";
        return out;
    }
    D.Terminal.ShowTerminal();

    std::vector<std::string> names = Names;
    std::vector<std::string> values = Values;
    values.resize(names.size());
    D.AbortInstSerial = false;
    if (!D.InstComm.IsOpen())
        D.InstComm.Open();
    if (!D.InstComm.IsOpen()) {
        out.Refused = "The instrument port could not be opened. Nothing was written.";
        return out;
    }

    // To the coefficient pages.
    D.Terminal.ResetReceivedLines();
    const char* key = viaBackup ? "W" : "M";
    const std::string expected = viaBackup ? kBackupMenuLine : "";
    const auto menuShown = [&] { return viaBackup ? ExpectedSeen : ChangePromptSeen; };
    SendAndExpect(key, expected);
    if (!menuShown() && !stopped()) {
        D.WakeToMenu(20, true);
        SendAndExpect(key, expected);
    }
    if (viaBackup && ExpectedSeen && !D.AbortInstSerial)
        SendAndExpect("P", "");

    if (ChangePromptSeen && !D.AbortInstSerial) {
        out.MenuReached = true;
        for (;;) {
            const std::string name = AskedCoefficientName();
            const auto at = std::find(names.begin(), names.end(), name);
            bool pageKey = false;  // answered by the next page or the back-up question
            bool left = false;     // "G" sent: the pages are left
            if (at != names.end()) {
                const std::size_t i = static_cast<std::size_t>(at - names.begin());
                SendAndExpect("Y\r\n", names[i]);
                if (ExpectedSeen) {
                    SendSlowly(values[i]);
                    SendAndExpect("\r\n", "");
                    pageKey = true;
                    // The value counts once the instrument answered after
                    // it (a line gone silent may have lost it on the way),
                    // unless its echo reads another number (a character
                    // changed on the way leaves another number in it).
                    if (EchoedOtherValue(names[i], values[i]))
                        out.WrongEcho.push_back(names[i]);
                    else
                        (Answered() ? out.Written : out.Unconfirmed).push_back(names[i]);
                } else {
                    SendAndExpect("G", "");
                    left = true;
                    out.NotEchoed.push_back(names[i]);
                }
                names.erase(at);
                values.erase(values.begin() + static_cast<long>(i));
            } else if (std::find(SkipNames.begin(), SkipNames.end(), name) != SkipNames.end()) {
                out.NotReached.insert(out.NotReached.end(), names.begin(), names.end());
                names.clear();
                values.clear();
            } else {
                SendAndExpect("N\r\n", "");
                pageKey = true;
            }
            if (EndTurn(pageKey, left, names.empty(), kSilenceMs, &out.BackupNotOffered))
                break;
        }
        out.NotReached.insert(out.NotReached.end(), names.begin(), names.end());
    } else {
        out.NotReached = names;
    }

    out.SavePromptSeen = SavePromptSeen;
    if (SavePromptSeen && !D.AbortInstSerial) {
        // A value that reached the instrument otherwise than sent stays out
        // of the back-up: it keeps the coefficients it held before.
        const char answer = SaveToBackup && out.WrongEcho.empty() ? 'Y' : 'N';
        SendAndExpect(std::string(1, answer), "");
        out.SaveAnswer = answer;
    }
    out.Stopped = stopped();
    return out;
}
