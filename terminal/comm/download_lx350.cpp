// The download session's part of the communication-unit download: whether a
// read-out is one, and the hand-over of its lines to the channel files
// (lx350_files.h).
#include "platform/date_stamp.h"
#include "platform/prompt.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/lx350_files.h"

using namespace kvdata;

namespace kvcomm {

// Returns true with Lx350Mode still false when this is no LX350 read-out: the guard is armed for
// the logger, no "Station no:" line is among the last 15 terminal lines, or the user says No. It
// returns false only when the channel files cannot be started, after showing the reason.
bool TDownloadSession::DownloadLx350(const std::vector<std::string>& TerminalTail, const TLx350Naming& Naming)
{
    // Cleared first so that every early return leaves the session in its ordinary download mode.
    Lx350Mode = false;
    if (GuardArmed && ArmedForLogger)
        return true;
    // The last 15 lines, newest first.
    const std::size_t first = TerminalTail.size() > 15 ? TerminalTail.size() - 15 : 0;
    std::size_t at = TerminalTail.size();
    // Scans backwards so the newest station line wins; with 40 lines it checks indices 39 down to
    // 25.
    for (std::size_t k = TerminalTail.size(); k > first; --k)
        if (TerminalTail[k - 1].rfind("Station no:", 0) == 0) {
            at = k - 1;
            break;
        }
    if (at == TerminalTail.size())
        return true;
    if (!Silent && platform::ask("Download from LX350?", platform::Buttons::YesNo, platform::Icon::Question) !=
                       platform::Answer::Yes)
        return true;
    const TLx350Station st = ParseLx350Station(TerminalTail, at);
    // RecordIndex counts the "Date" lines that HandleLx350Line passes to the files, and LabelRead
    // shows that count.
    RecordIndex = 0;
    Lx350FileTime = platform::localStamp("yyyymmdd_hhnnss");
    std::string why;
    auto term = [this](const std::string& l) {
        if (Host.TerminalLine)
            Host.TerminalLine(l);
    };
    if (!Lx350.Start(st, Naming, Lx350FileTime, term, why)) {
        platform::showError(why);
        return false;
    }
    Lx350Mode = true;
    return true;
}

void TDownloadSession::HandleLx350Line(const std::string& Line)
{
    // "CH" lines go to their channel's file, and "Date" lines go to every file and count one
    // record. "End" closes the files and ends the dialog with mrOK. Any other line is dropped.
    if (Line.rfind("CH", 0) == 0) {
        Lx350.Append(Lx350ChannelNo(Line), Line);
    } else if (Line.rfind("Date", 0) == 0) {
        ++RecordIndex;
        LabelRead = std::to_string(RecordIndex);
        Lx350.AppendAll(Line);
        changed();
    } else if (Line.rfind("End", 0) == 0) {
        // Finish returns the number of write errors. Zero gives the completion text; any other
        // count gives the error text, which is also shown unless the session is silent.
        const int errors = Lx350.Finish();
        const std::string text = errors == 0 ? std::string(Lx350CompleteText) : Lx350WriteErrorText(errors);
        if (Host.TerminalLine)
            Host.TerminalLine(text);
        if (errors != 0 && !Silent)
            platform::showError(text);
        Lx350Mode = false;
        EndSeen = true;
        Reading = false;
        ModalResult = mrOK;
        changed();
    }
}

} // namespace kvcomm
