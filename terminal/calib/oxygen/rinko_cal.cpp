/*
 * Talks to the instrument's coefficient pages to read or write the four oxygen coefficients of the
 * selected channel, and recalibrates their offset and slope from a measured saturation. A
 * TRinkoConversation holds each conversation for its whole length. EnterOxygenMenu brings the
 * instrument to its change prompt. A loop then reads the coefficient name each page asks for and
 * answers N to pass it, or Y and a value to change it, until EndTurn ends the turn. Progress and
 * errors go to Status, and Changed is called after each update.
 */
#include "terminal/calib/oxygen/rinko_cal.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/text.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/fit_statistics.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/helpers.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

constexpr int kSilenceMs = 5000;  // the coefficient pages ended without a word; also how
                                  // long the back-up question is awaited once they are left
const double kIndoor = 0.9900990099009901;  // 1 / 1.01: free air indoors reads 101 %

const char kChangePrompts[] = "!Change coefficient: Y/N  Menu: <G>!Change: Y/N!";
const char kSavePrompt[] = "!Save coefficients in back-up: Y/N!";

const std::vector<std::string> kOpt1 = {"AO", "BO", "CO", "DO"};
const std::vector<std::string> kOpt2 = {"EO", "FO", "GO", "HO"};

// Names joined with blanks.
std::string joined(const std::vector<std::string>& names)
{
    // Example: {"AO", "CO"} gives "AO CO".
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : " ") + n;
    return s;
}

// The value of `name` among name=value lines (0 when it is not a number).
double valueOf(const std::vector<std::string>& lines, const std::string& name)
{
    // Matches the prefix "name=", and the first matching line wins; the value is parsed by
    // StrToFloatAny with 0 as its default.
    for (const auto& l : lines)
        if (l.rfind(name + "=", 0) == 0)
            return StrToFloatAny(l.substr(name.size() + 1), 0);
    return 0;
}

} // namespace

// For the length of one conversation: the oxygen prompts in place of the
// calibration dialog's, and its closing flag standing for this dialog's, so
// that waits run their full length unless this dialog closes.
class TRinkoConversation {
public:
    // Members start in declaration order, so link_ claims the instrument link before the prompts
    // are saved. The swap happens whether or not the claim succeeded, and the destructor undoes it
    // either way.
    explicit TRinkoConversation(TRinkoCalLogic& r)
        : r_(r), link_(r.D), change_(r.C.ChangePrompt), save_(r.C.SavePrompt), closing_(r.D.ClosingFlag)
    {
        r.C.ChangePrompt = kChangePrompts;
        r.C.SavePrompt = kSavePrompt;
        // The dialogue's closing flag starts as this dialog's DialogClosed, and FormClose raises
        // it during the conversation so that waits stop early.
        r.D.ClosingFlag = r.DialogClosed;
    }
    ~TRinkoConversation()
    {
        // Runs on every exit path, exceptions included. link_ is destroyed after this body, so the
        // link is released only once the prompts and the flag are back.
        r_.C.ChangePrompt = change_;
        r_.C.SavePrompt = save_;
        r_.D.ClosingFlag = closing_;
    }
    bool Taken() const { return link_.Taken(); }

private:
    TRinkoCalLogic& r_;
    TInstrumentDialogue::Conversation link_;
    std::string change_, save_;
    bool closing_;
};

TRinkoCalLogic::TRinkoCalLogic(TCoefficientDialogue& dialogue) : C(dialogue), D(dialogue.D) {}

// Channel 0 uses the first set of names; any other channel uses the second.
std::vector<std::string> TRinkoCalLogic::ChannelNames() const { return Channel == 0 ? kOpt1 : kOpt2; }

void TRinkoCalLogic::status(const std::string& text)
{
    Status = text;
    if (Changed)
        Changed();
}

void TRinkoCalLogic::fail(const std::string& reason)
{
    // Builds "Error: <last status>. <reason>." from the status shown when the failure happened,
    // adding a full stop to the reason if it lacks one.
    const std::string said = platform::trimEnd(Status, " :");
    std::string why = reason;
    if (!why.empty() && why.back() != '.')
        why += '.';
    status("Error: " + said + ". " + why);
}

std::string TRinkoCalLogic::unanswered(int64_t lastLineBefore) const
{
    if (DialogClosed)
        return "The dialog was closed.";
    // If no line has ended since the conversation began, the instrument stayed silent; otherwise
    // lines came, but no change prompt.
    if (D.Terminal.LastLineEndMs() == lastLineBefore)
        return "The instrument did not answer.";
    return "The instrument did not show its coefficient pages.";
}

std::string TRinkoCalLogic::portFailure() const
{
    const std::string& why = D.InstComm.LastFailure();
    return why.empty() ? "The instrument port could not be opened." : why;
}

void TRinkoCalLogic::FormClose()
{
    // ClosingFlag is raised only while a conversation is busy, and that conversation's destructor
    // then restores the flag it saved.
    DialogClosed = true;
    // A conversation that runs ends at its next wait.
    if (TLinkConversation::Busy(D.InstComm))
        D.ClosingFlag = true;
}

bool TRinkoCalLogic::openPort()
{
    if (!D.InstComm.IsOpen())
        D.InstComm.Open();
    return D.InstComm.IsOpen();
}

void TRinkoCalLogic::EnterOxygenMenu()
{
    // "P" follows "W" only when lines came back. If the change prompt is still missing, the line
    // count is reset and the instrument is woken to its menu before the same two steps are tried
    // once more.
    C.SendAndExpect("W", "");
    if (D.Terminal.ReceivedLines() > 0)
        C.SendAndExpect("P", "");
    if (C.ChangePromptSeen)
        return;
    D.Terminal.ResetReceivedLines();
    status("Waking instrument");
    if (D.WakeToMenu(20, true)) {
        C.SendAndExpect("W", "");
        if (D.Terminal.ReceivedLines() > 0)
            C.SendAndExpect("P", "");
    }
}

std::vector<std::string> TRinkoCalLogic::ReadOxygenCoefficients()
{
    std::vector<std::string> lines;
    TRinkoConversation conversation(*this);
    if (!conversation.Taken()) {
        status("Error: another conversation with the instrument is running");
        return lines;
    }
    D.Terminal.ShowTerminal();
    status("Opening serial communication");
    // Taken before anything is sent, so that unanswered can tell silence from other answers.
    const int64_t lastLineBefore = D.Terminal.LastLineEndMs();
    std::string reason;
    bool pagesSeen = false;
    try {
        if (!openPort()) {
            reason = portFailure();
        } else {
            std::vector<std::string> wanted = ChannelNames();
            EnterOxygenMenu();
            std::string text = "Reading old coefficients: ";
            status(text);
            pagesSeen = C.ChangePromptSeen;
            if (C.ChangePromptSeen) {
                for (;;) {
                    // Each page asks for one name. A wanted name records name=value and leaves the
                    // wanted list. Every page is answered N so that nothing changes, and EndTurn
                    // is told when the list is empty.
                    const std::string name = C.AskedCoefficientName();
                    if (const auto at = std::find(wanted.begin(), wanted.end(), name); at != wanted.end()) {
                        text += name + " ";
                        status(text);
                        lines.push_back(name + "=" + C.AskedCoefficientValue());
                        wanted.erase(at);
                    }
                    C.SendAndExpect("N\r\n", "");
                    if (C.EndTurn(true, false, wanted.empty(), kSilenceMs))
                        break;
                }
            }
            // Refusing the back-up question keeps a read from saving anything.
            if (C.SavePromptSeen)
                C.SendAndExpect("N", "");
            // Reasons in order of priority: no pages, dialog closed, names never asked. Any reason
            // only matters when fewer than four lines came back.
            if (!pagesSeen)
                reason = unanswered(lastLineBefore);
            else if (DialogClosed)
                reason = "The dialog was closed.";
            else if (!wanted.empty())
                reason = "The instrument did not show " + joined(wanted) + " on its coefficient pages.";
        }
    } catch (const std::exception& e) {
        // What was read stays; the count below tells.
        reason = std::string("The conversation failed: ") + e.what();
    }
    // Any count other than four fails, with the reason found or a general one.
    if (lines.size() != 4)
        fail(reason.empty() ? "Not all four coefficients were read." : reason);
    return lines;
}

bool TRinkoCalLogic::WriteOxygenCoefficients(const std::vector<std::string>& Names,
                                             const std::vector<std::string>& Values, bool SaveToBackup)
{
    status("Opening serial communication");
    bool result = false;
    TRinkoConversation conversation(*this);
    if (!conversation.Taken()) {
        status("Error: another conversation with the instrument is running");
        return false;
    }
    D.Terminal.ShowTerminal();
    std::vector<std::string> names = Names;
    std::vector<std::string> values = Values;
    // Values are matched to names by index; missing values become empty strings and extra ones are
    // dropped.
    values.resize(names.size());
    const int64_t lastLineBefore = D.Terminal.LastLineEndMs();
    std::string reason;
    bool typed = false;                    // a value went in and the instrument answered after it
    std::vector<std::string> unconfirmed;  // typed, but nothing came back after the value
    std::vector<std::string> wrongEcho;    // typed, but the instrument echoed another number
    try {
        if (!openPort()) {
            reason = portFailure();
        } else {
            EnterOxygenMenu();
            if (!C.ChangePromptSeen)
                reason = unanswered(lastLineBefore);
            if (C.ChangePromptSeen) {
                std::string text = "Writing coefficients: ";
                status(text);
                for (;;) {
                    const std::string name = C.AskedCoefficientName();
                    if (const auto at = std::find(names.begin(), names.end(), name); at != names.end()) {
                        const auto i = static_cast<std::size_t>(at - names.begin());
                        text += name + " ";
                        status(text);
                        // "Y" opens the page for change, and the name must come back before the
                        // value is typed. Without it, "G" leaves the menu and EndTurn is told so.
                        C.SendAndExpect("Y\r\n", name);
                        bool left = false;
                        if (C.ExpectedSeen) {
                            C.SendSlowly(values[i]);
                            C.SendAndExpect("\r\n", "");
                            // The typed value is judged by what came back: another number, an
                            // answer, or nothing.
                            if (C.EchoedOtherValue(name, values[i]))
                                wrongEcho.push_back(name);
                            else if (C.Answered())
                                typed = true;
                            else
                                unconfirmed.push_back(name);
                        } else {
                            C.SendAndExpect("G", "");
                            left = true;
                        }
                        names.erase(at);
                        // i was taken before the erase, so the value removed matches the name
                        // removed.
                        values.erase(values.begin() + static_cast<long>(i));
                        if (C.EndTurn(!left, left, names.empty(), kSilenceMs))
                            break;
                    } else {
                        // Names not in the list are passed over unchanged.
                        C.SendAndExpect("N\r\n", "");
                        if (C.EndTurn(true, false, names.empty(), kSilenceMs))
                            break;
                    }
                }
            }
            if (C.SavePromptSeen) {
                // Success needs the save question to have been seen, every listed name to have
                // been asked, and each value to have been answered with its own echo. The back-up
                // is still written when requested even if a value went unconfirmed.
                result = names.empty() && unconfirmed.empty() && wrongEcho.empty();
                // A value echoed otherwise than sent stays out of the back-up.
                C.SendAndExpect(SaveToBackup && wrongEcho.empty() ? "Y" : "N", "");
            }
            if (!result && reason.empty()) {
                const auto also = [&](const std::string& more) { reason += (reason.empty() ? "" : " ") + more; };
                // A closed dialog replaces any reason, and the others are appended in order.
                if (DialogClosed)
                    reason = "The dialog was closed.";
                if (!wrongEcho.empty())
                    also("Not written, the instrument echoed another value than the one sent: " + joined(wrongEcho) +
                         ". It may now hold a wrong value: write " + (wrongEcho.size() == 1 ? "it" : "them") +
                         " again.");
                if (!unconfirmed.empty())
                    also("Typed but not confirmed, the instrument did not answer after the value: " +
                         joined(unconfirmed) + ".");
                if (!DialogClosed && !names.empty())
                    also("The instrument did not show " + joined(names) + " on its coefficient pages.");
                // With no specific reason, the missing save question is reported, as
                // BackupNotOfferedText when at least one value was confirmed.
                if (reason.empty())
                    reason = typed ? BackupNotOfferedText
                                   : "The instrument did not ask whether to save the coefficients in its back-up.";
            }
        }
    } catch (const std::exception& e) {
        result = false;
        reason = std::string("The conversation failed: ") + e.what();
    }
    if (!result)
        fail(reason);
    return result;
}

void TRinkoCalLogic::FactoryReset()
{
    // Writes these four values to the channel's names in order and saves them in the back-up;
    // Status reads "Success" only when the write succeeded.
    const std::vector<std::string> values = {FormatCoefficient(0), FormatCoefficient(0.08L), FormatCoefficient(0),
                                             FormatCoefficient(0)};
    if (WriteOxygenCoefficients(ChannelNames(), values, true))
        status("Success");
}

void TRinkoCalLogic::Recalibrate()
{
    // MeasuredOx is a percentage, so 100 gives F = 1. Text that does not parse to a positive
    // number, including the default 0 and NaN, stops here.
    const double F = StrToFloatAny(MeasuredOx, 0) / 100;
    const double k = Indoor ? kIndoor : 1.0;
    if (!(F > 0)) {
        status("Enter measured value.");
        return;
    }
    // A failed read has already set its error status.
    const auto lines = ReadOxygenCoefficients();
    if (lines.size() < 4)
        return;
    // The offset and the slope by their names, whatever order the
    // instrument asked them in.
    const auto names = ChannelNames();
    const double A = valueOf(lines, names[0]);
    const double B = valueOf(lines, names[1]);
    if (B == 0) {
        status("Error: " + names[1] + "=0. Do factory reset");
        return;
    }
    FloatArray x(1), y(1), c(1);
    // Five calibration points: for each saturation s, the raw value is x = (s F k - A) / B and the
    // target is y = s, fitted by a straight line. Example: A 0, B 1, k 1 and a measured 50 % (F
    // 0.5) give x = 0.5 s, so offset 0 and slope 2.
    const double saturations[5] = {200, 100, 80, 50, 0};
    for (int i = 0; i < 5; ++i) {
        x.Put(i + 1, (saturations[i] * F * k - A) / B);
        y.Put(i + 1, saturations[i]);
    }
    double offset = 0, slope = 0;
    try {
        // Degree 1 over five points; if the fit throws, nothing is written to the instrument.
        PolyRegression(5, x, y, 1, c);
        offset = c.Get(1);
        slope = c.Get(2);
    } catch (const std::exception&) {
        status("Error: the coefficients could not be recalculated");
        return;
    }
    // Values this close to zero are written as an exact 0.
    if (std::fabs(offset) < 1e-10)
        offset = 0;
    // The offset and the slope replace the first two coefficients, and the other two are written
    // as 0.
    const std::vector<std::string> values = {FormatCoefficient(offset), FormatCoefficient(slope),
                                             FormatCoefficient(0), FormatCoefficient(0)};
    if (WriteOxygenCoefficients(names, values, true))
        status("Success");
}
