/*
 * Drives the remote read-out page. It builds the text rows of the station list from the read-out's
 * stations, keeps the selection across rebuilds and turns button, mouse and menu events into
 * station edits, saves and view calls. Screen work goes through the view v_, while the stations
 * and polling live in the read-out c_; stations are saved to the folder given at construction.
 * Timer2Timer runs poll steps once PollStart has passed, guarded by busy_, which also blocks the
 * station-changing buttons. Each row starts with its station number, and the file rows of an
 * expanded station start with '-' and the number, which is how clicks find their station.
 */
#include "terminal/ui/core/remote/remote_page.h"

#include <algorithm>
#include <filesystem>

#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/qr_registry.h"
#include "terminal/ui/core/station_list.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remote;

namespace kvui {

namespace {

// Passed to PollNext as the lamp; if it comes back unchanged the lamp is not touched.
constexpr uint32_t kNoChange = 0xFFFFFFFFu;
// Paging markers in the first and last file rows; a double click finds them in the name column.
const char kLeft[] = "\xC2\xAB";   // «
const char kRight[] = "\xC2\xBB";  // »

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string timeText(TDateTime t)
{
    return FormatStamp(t, "yyyy.mm.dd hh:nn");
}

std::string resultText(const TCPlogStnArrRec& s)
{
    std::string r = StatusText(s.ReadStatus);
    // Example: a KTR9 station read with PageStep 5 clamps to page name 2.
    if (s.ReadStatus == rsRead) {
        if (s.StnType == kTypeKtr9)
            r += kKtr9PageNames[static_cast<std::size_t>(std::clamp(s.PageStep, 0, 2))];
        else if (s.StnUseFtp == 1)
            r += "Data";
        else
            r += kQ61PageNames[static_cast<std::size_t>(std::clamp(s.PageStep, 0, 3))];
    } else if ((s.ReadStatus == rsRef || s.ReadStatus == rsAbs) && s.AlertLevel >= 1 && s.AlertLevel <= 3) {
        static const char* levels[] = {" Above", " Warn", " Alarm"};
        r += levels[s.AlertLevel - 1];
    }
    return r;
}

} // namespace

TRemotePage::TRemotePage(TQrTCPread& readOut, TRemotePageView& view, std::string folder)
    : c_(readOut), v_(view), folder_(std::move(folder))
{
}

void TRemotePage::Start()
{
    // Polling starts five seconds (5 / 86400 days) after Start; until then the station buttons and
    // polling stay off.
    PollStart = c_.Now() + 5.0 / 86400.0;
    EnableStationButtons(false);
    RefreshStationList();
}

void TRemotePage::EnableStationButtons(bool enable)
{
    v_.enableStationButtons(enable);
    // The buttons and the read-out's polling are switched together.
    c_.PollActive = enable;
}

void TRemotePage::Timer2Timer()
{
    // A tick that comes while a step runs, while the read-out is hidden or while the program
    // closes does nothing, so steps never overlap.
    if (!v_.readOutVisible() || busy_ || ProgramClosing)
        return;
    busy_ = true;
    // Done clears busy_ on every way out of this call, returns and exceptions included.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{busy_};
    try {
        if (c_.Now() < PollStart) {
            v_.broadcast(10);
            return;
        }
        EnableStationButtons(true);
        v_.broadcast(11);
        // Closing may have begun during the broadcast.
        if (ProgramClosing)
            return;
        uint32_t lamp = kNoChange;
        std::string label = v_.stationLabel();
        const std::string before = label;
        // PollNext may change the lamp and the label through its arguments; the view is updated
        // only for what changed.
        c_.PollNext(lamp, label, folder_);
        if (lamp != kNoChange)
            v_.setLamp(lamp);
        if (label != before)
            v_.setStationLabel(label);
    } catch (const std::exception& e) {
        platform::trace(std::string("Remote read-out poll: ") + e.what());
    }
}

int TRemotePage::SelectedStationNumber() const
{
    return StationNumberAt(v_.rows(), kDelimiter, v_.selectedRow());
}

// The stations keep still while a poll step runs (an alert being sent lets
// the window work meanwhile).
bool TRemotePage::StationsMayChange()
{
    if (!busy_)
        return true;
    platform::inform("An alert is being sent. The stations can be changed when it is done.");
    return false;
}

void TRemotePage::Save()
{
    if (!c_.SaveStations(folder_))
        platform::showError("The station file could not be saved: " + c_.LastError);
}

std::vector<std::string> TRemotePage::StationRows() const
{
    std::vector<std::string> rows;
    const std::string d(1, kDelimiter);
    // Columns: index, indicator, name, type, active, last read, result, next read. The indicator
    // is "-" when expanded, "+" when there are recent files and "o" otherwise, and it is empty for
    // other types.
    for (std::size_t i = 0; i < c_.Stations.size(); ++i) {
        const TCPlogStnArrRec& s = c_.Stations[i];
        const bool ktr9 = s.StnType == kTypeKtr9;
        std::string indicator;
        if (ktr9)
            indicator = s.Expanded ? "-" : !s.RecentFiles.empty() ? "+" : "o";
        std::string type = StationTypeName(s.StnType);
        if (!ktr9 && s.StnRelation == kReference)
            type += "(r)";
        else if (!ktr9 && s.StnRelation == kSlave)
            type += "(s)";
        // 0 shows "NA"; a next-read time beyond 2958465 shows "Slave".
        const std::string next =
            s.StnNextRead == 0 ? "NA" : s.StnNextRead > 2958465 ? "Slave" : timeText(s.StnNextRead);
        rows.push_back(std::to_string(i) + d + indicator + d + s.StnName + d + type + d +
                       (s.StnActive ? "Yes" : "No") + d + (s.StnLastRead == 0 ? "Never" : timeText(s.StnLastRead)) +
                       d + resultText(s) + d + next);
        if (!ktr9 || !s.Expanded)
            continue;
        // File rows have an empty indicator column and put their text in column 2. FirstShownFile
        // is clamped to 0 through count-1, and at most kFilesShown names follow the top marker.
        const std::string lead = "-" + std::to_string(i) + d + d;
        const int count = static_cast<int>(s.RecentFiles.size());
        const int first = std::clamp(s.FirstShownFile, 0, std::max(count - 1, 0));
        // The top row shows « only when earlier files exist, and the bottom row shows » only when
        // later files exist.
        rows.push_back(lead + (first > 0 ? std::string("  ") + kLeft + "--" : std::string("   --")));
        const int last = std::min(count, first + kFilesShown);
        for (int k = first; k < last; ++k)
            rows.push_back(lead + "  " + fileNameOf(s.RecentFiles[static_cast<std::size_t>(k)]));
        rows.push_back(lead + (last < count ? std::string("  --") + kRight : std::string("  --")));
    }
    return rows;
}

void TRemotePage::RefreshStationList()
{
    const std::vector<std::string> old = v_.rows();
    const int selected = v_.selectedRow();
    // The selected station, and for a file row its file name, are noted so the selection survives
    // the rebuild.
    const int number = StationNumberAt(old, kDelimiter, selected);
    std::string fileName;
    if (selected >= 0 && selected < static_cast<int>(old.size()) && !old[static_cast<std::size_t>(selected)].empty() &&
        old[static_cast<std::size_t>(selected)][0] == '-')
        fileName = platform::trimBlanks(GetColumnText(old[static_cast<std::size_t>(selected)], kDelimiter, 2));

    // Any read status ordered above rsError is set to rsError before the rows are built.
    for (auto& s : c_.Stations)
        if (s.ReadStatus > rsError)
            s.ReadStatus = rsError;
    const std::vector<std::string> rows = StationRows();
    v_.setRows(rows);
    try {
        // Selects the station's row as FindStationInsertIndex finds it, never past the last row.
        v_.selectRow(std::min(static_cast<int>(rows.size()) - 1, FindStationInsertIndex(rows, kDelimiter, number)));
        // A selected file row is selected again when the same station is still expanded and a row
        // with that file name remains.
        if (!fileName.empty() && number >= 0 && number < static_cast<int>(c_.Stations.size()) &&
            c_.Stations[static_cast<std::size_t>(number)].Expanded) {
            const std::string lead = "-" + std::to_string(number) + kDelimiter;
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (rows[r].compare(0, lead.size(), lead) == 0 &&
                    platform::trimBlanks(GetColumnText(rows[r], kDelimiter, 2)) == fileName) {
                    v_.selectRow(static_cast<int>(r));
                    break;
                }
        }
    } catch (...) {
        // the list stays as built
    }

    const bool anyActive =
        std::any_of(c_.Stations.begin(), c_.Stations.end(), [](const TCPlogStnArrRec& s) { return s.StnActive != 0; });
    // With active stations the lamp turns good only while no station label is shown; with none,
    // label and lamp are cleared.
    if (anyActive) {
        if (v_.stationLabel().empty())
            v_.setLamp(kLampGood);
    } else {
        v_.setStationLabel("");
        v_.setLampIdle();
    }
    v_.layoutChanged();
}

void TRemotePage::btAddClick()
{
    if (!StationsMayChange())
        return;
    v_.closeLiveGraph();
    // Mode 1 adds a station; the new one is taken to be the last, so its data are reloaded by that
    // index.
    if (v_.editStation(1, -1)) {
        Save();
        c_.ReloadStationData(static_cast<int32_t>(c_.Stations.size()) - 1);
    }
    RefreshStationList();
}

void TRemotePage::btEditClick()
{
    if (!StationsMayChange())
        return;
    v_.closeLiveGraph();
    if (v_.selectedRow() < 0)
        return;
    const int index = SelectedStationNumber();
    // Mode 0 edits the selected station by its index.
    if (v_.editStation(0, index)) {
        Save();
        c_.ReloadStationData(index);
    }
    RefreshStationList();
}

void TRemotePage::btRemoveClick()
{
    if (!StationsMayChange())
        return;
    v_.closeLiveGraph();
    if (v_.selectedRow() < 0)
        return;
    const int index = SelectedStationNumber();
    if (index < 0 || index >= static_cast<int>(c_.Stations.size()))
        return;
    // After removal the rows are rebuilt and the row at the removed station's position is
    // selected, then the stations are saved.
    c_.RemoveStation(index);
    RefreshStationList();
    const std::vector<std::string> rows = v_.rows();
    v_.selectRow(std::min(static_cast<int>(rows.size()) - 1, FindStationInsertIndex(rows, kDelimiter, index)));
    Save();
}

void TRemotePage::btReadAllNowClick()
{
    const TDateTime now = c_.Now();
    // Every station becomes due now and its StnLastProfile is reset to 0.
    for (auto& s : c_.Stations) {
        s.StnNextRead = now;
        s.StnLastProfile = 0;
    }
    Save();
    RefreshStationList();
}

void TRemotePage::btTCPalertsClick()
{
    v_.alertSetup();
}

void TRemotePage::lbTcpReadMouseDown(int row, bool rightButton, bool inIndicatorColumn)
{
    const std::vector<std::string> rows = v_.rows();
    // A click below the last row selects nothing and toggles nothing.
    if (row >= static_cast<int>(rows.size()))
        row = -1;
    if (row >= 0)
        v_.selectRow(row);
    // Only a left click in the indicator column of a row can expand or collapse.
    if (rightButton || row < 0 || !inIndicatorColumn)
        return;
    const std::string& text = rows[static_cast<std::size_t>(row)];
    const auto p = text.find(kDelimiter);
    if (p == std::string::npos || p + 1 >= text.size())
        return;
    const int station = StationNumberAt(rows, kDelimiter, row);
    if (station < 0 || station >= static_cast<int>(c_.Stations.size()))
        return;
    TCPlogStnArrRec& s = c_.Stations[static_cast<std::size_t>(station)];
    // The character after the first delimiter is the indicator. File rows have an empty indicator,
    // so that character is a delimiter and nothing changes.
    if (text[p + 1] == '+') {
        s.Expanded = 1;
    } else if (text[p + 1] == '-') {
        // Collapsing also pages back to the first file.
        s.Expanded = 0;
        s.FirstShownFile = 0;
    } else {
        return;
    }
    RefreshStationList();
}

void TRemotePage::lbTcpReadDblClick()
{
    // Double clicks do nothing while the station buttons are off, as before the first poll.
    if (!v_.stationButtonsEnabled())
        return;
    const std::vector<std::string> rows = v_.rows();
    const int row = v_.selectedRow();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    const std::string& text = rows[static_cast<std::size_t>(row)];
    // A station row opens the station editor; only rows starting with '-' are file rows.
    if (text.empty() || text[0] != '-') {
        btEditClick();
        return;
    }
    const int station = SelectedStationNumber();
    if (station < 0 || station >= static_cast<int>(c_.Stations.size()))
        return;
    TCPlogStnArrRec& s = c_.Stations[static_cast<std::size_t>(station)];
    const std::string name = platform::trimBlanks(GetColumnText(text, kDelimiter, 2));
    if (name.find(kLeft) != std::string::npos) {
        s.FirstShownFile = std::max(s.FirstShownFile - kFilesShown, 0);
        RefreshStationList();
    } else if (name.find(kRight) != std::string::npos) {
        // Paging forward stops at the last file. Example: 3 files shown from file 0 move to file
        // min(kFilesShown, 2).
        s.FirstShownFile =
            std::min(s.FirstShownFile + kFilesShown, std::max(static_cast<int>(s.RecentFiles.size()) - 1, 0));
        RefreshStationList();
    } else {
        OpenFileRow(station, name);
    }
}

// The file of that exact name among the station's recent files.
void TRemotePage::OpenFileRow(int station, const std::string& name)
{
    const TCPlogStnArrRec& s = c_.Stations[static_cast<std::size_t>(station)];
    // Only KTR9 stations have file rows to open.
    if (s.StnType != kTypeKtr9 || name.empty())
        return;
    for (const std::string& path : s.RecentFiles) {
        if (fileNameOf(path) != name)
            continue;
        std::error_code ec;
        // Only the first recent file with that exact name is tried, and only if it is a regular
        // file; a failed import is traced.
        if (std::filesystem::is_regular_file(path, ec) && !v_.importStationPath(path))
            platform::trace("Remote read-out: the profile file " + path + " cannot be imported yet");
        return;
    }
}

TRemotePage::TPopupItem TRemotePage::PopupMenu1Popup() const
{
    TPopupItem item;
    const int station = SelectedStationNumber();
    // Without a valid selected station the item stays at its defaults, not visible.
    if (v_.selectedRow() < 0 || station < 0 || station >= static_cast<int>(c_.Stations.size()))
        return item;
    const TCPlogStnArrRec& s = c_.Stations[static_cast<std::size_t>(station)];
    item.visible = true;
    if (s.StnType == kTypeKtr9) {
        item.caption = "Open file";
        item.enabled = v_.canImport();
    } else {
        item.caption = s.StnRelation == kReference ? "View graph (ref+slave)" : "View graph";
        item.enabled = v_.canViewGraph();
    }
    return item;
}

void TRemotePage::Viewgraph1Click()
{
    const int station = SelectedStationNumber();
    const int row = v_.selectedRow();
    if (row < 0 || station < 0 || station >= static_cast<int>(c_.Stations.size()))
        return;
    const TCPlogStnArrRec& s = c_.Stations[static_cast<std::size_t>(station)];
    if (s.StnType != kTypeKtr9) {
        // A reference brings its active slaves along.
        std::vector<int32_t> shown{station};
        // Every active slave in the list is added, in list order, after the reference.
        if (s.StnRelation == kReference)
            for (std::size_t i = 0; i < c_.Stations.size(); ++i)
                if (c_.Stations[i].StnRelation == kSlave && c_.Stations[i].StnActive != 0)
                    shown.push_back(static_cast<int32_t>(i));
        v_.viewGraph(shown);
        return;
    }
    const std::vector<std::string> rows = v_.rows();
    // A selected KTR9 file row acts like a double click on it.
    if (!rows[static_cast<std::size_t>(row)].empty() && rows[static_cast<std::size_t>(row)][0] == '-') {
        lbTcpReadDblClick();
        return;
    }
    // For FTP stations, folder and prefix form the path with an empty prefix; other stations pass
    // the folder and prefix separately.
    if (s.StnUseFtp == 1)
        v_.importStationFile(IncludeTrailingPathDelimiter(s.StnFolder) + s.StnPrefix, "", ".txt", "KTR9-log");
    else
        v_.importStationFile(s.StnFolder, s.StnPrefix, ".txt", "KTR9-log");
}

} // namespace kvui
