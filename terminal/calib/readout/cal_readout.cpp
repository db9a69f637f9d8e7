/*
 * Drives the bath calibration read-outs against the shared measurement store. Each button action
 * goes through run, which holds the instrument conversation and the Running flag. ReadInstrument
 * then downloads into the store and selects the last series, and FindPlateaus turns that selection
 * into one value per bath for fillColumn or the compare table. The reference actions wrap this in
 * a TRefPortBorrow, so the instrument link sits on the reference port only for the lambda's
 * lifetime. The selection globals are cleared before a download, so a failed read shows up as no
 * selected records.
 */
#include "terminal/calib/readout/cal_readout.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/readout/plateaus.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/series_table.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

const char kCaption[] = "Calibrate from raw data";

// The last series of the store selected whole.
void selectLastSeries()
{
    SelectionValid = true;
    SelSeries = RefCount;
    CurSeries = SelSeries;
    // RefTable is read at index RefCount, so callers check setLoaded first; with RefCount 0 there
    // is no series to select.
    const TRefRecord& s = RefTable[RefCount];
    SelFirstNumber = s.MeasNo;
    // FirstRec counts from 1 and SelFirst is a 0-based index clamped into the store; e.g. FirstRec
    // 501 with MeasCount 900 gives SelFirst 500, SelLast 899 and 400 records.
    SelFirst = std::clamp(s.FirstRec - 1, 0, std::max(MeasCount - 1, 0));
    SelLast = MeasCount - 1;
    SelRecordCount = SelLast - SelFirst + 1;
}

bool setLoaded() { return RecordsLoaded && RefCount > 0 && MeasCount > 0; }

} // namespace

std::string FirstSelectedDate()
{
    if (SelRecordCount <= 0)
        return {};
    try {
        const TDateTime t = MeasDateTime(SelFirst);
        // A zero time stamp counts as no date, as does any exception from reading the record.
        if (t == 0)
            return {};
        return FormatStamp(t, "yyyy.mm.dd");
    } catch (const std::exception&) {
        return {};
    }
}

// ---- TRefPortBorrow -------------------------------------------------------------

TRefPortBorrow::TRefPortBorrow(TQrObjComm& link, TQrObjComm* aux, int refPort)
    : link_(link), aux_(aux), port_(link.Port()), useIP_(link.UseIP()), auxWasOpen_(aux && aux->IsOpen())
{
    // The link's own port and kind were saved by the member initialisers before it is closed here;
    // the destructor puts them back.
    link_.Close();
    // Ports open exclusively: an auxiliary link on the reference port lets it
    // go before the instrument link takes it.
    if (aux_ && aux_->Port() == refPort && !aux_->UseIP())
        aux_->Close();
    // The reference instrument is on a serial port, whatever the instrument
    // link's own kind.
    link_.SetUseIP(false);
    link_.SetPort(static_cast<uint8_t>(refPort));
    link_.Open();
}

TRefPortBorrow::~TRefPortBorrow()
{
    link_.Close();
    link_.SetUseIP(useIP_);
    link_.SetPort(port_);
    link_.Open();
    // The auxiliary link is reopened only when it was open before the borrow and is closed now, so
    // one that was closed stays closed.
    if (aux_ && auxWasOpen_ && !aux_->IsOpen())
        aux_->Open();
}

// ---- TCompareTable --------------------------------------------------------------

TCompareTable::TCompareTable()
{
    // Row 0 holds the headers and column 0 the row numbers; data rows and value vectors are
    // indexed from 1, so index 0 of each value vector is unused.
    cells_.push_back({"", "Reference", "Calibrated", "Diff"});
    setRows(4);
}

void TCompareTable::setRows(int rows)
{
    // Only the rows added get their number label; existing cells are kept, and a smaller count
    // drops rows from the end.
    const int old = Rows();
    cells_.resize(static_cast<std::size_t>(rows) + 1);
    for (auto& v : values_)
        v.resize(static_cast<std::size_t>(rows) + 1, NAN);
    for (int r = old + 1; r <= rows; ++r)
        cells_[static_cast<std::size_t>(r)] = {std::to_string(r), "", "", ""};
}

std::string TCompareTable::Cell(int col, int row) const
{
    if (col < 0 || col > 3 || row < 0 || row > Rows())
        return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

double TCompareTable::Value(int col, int row) const
{
    if (col < 1 || col > 2 || row < 1 || row > Rows())
        return NAN;
    return values_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
}

void TCompareTable::SetColumn(int col, const std::vector<double>& values, const std::string& header)
{
    if (col < 1 || col > 2)
        return;
    // The table only grows: when the new column is shorter than the table, its remaining rows
    // become NaN and "" instead of being removed.
    if (static_cast<int>(values.size()) > Rows())
        setRows(static_cast<int>(values.size()));
    const auto c = static_cast<std::size_t>(col);
    for (int r = 1; r <= Rows(); ++r) {
        const auto i = static_cast<std::size_t>(r);
        const bool has = r <= static_cast<int>(values.size());
        values_[c][i] = has ? values[i - 1] : NAN;
        cells_[i][c] = has ? FormatFixed(values[i - 1], 4) : std::string();
        // The difference is recomputed in every row from both stored columns and filled only where
        // both are finite; e.g. reference 12.3456 and calibrated 12.3000 give "0.0456".
        const double ref = values_[1][i], cal = values_[2][i];
        cells_[i][3] = std::isfinite(ref) && std::isfinite(cal) ? FormatFixed(ref - cal, 4) : std::string();
    }
    cells_[0][c] = header;
}

// ---- TCalReadout ----------------------------------------------------------------

TCalReadout::TCalReadout(TCoefficientDialogue& dialogue, TConductivityPage& page, TCalHost& host,
                         std::string& instrumentNumber)
    : C(dialogue), D(dialogue.D), Page(page), Host(host), InstrumentNumber(instrumentNumber)
{
}

std::string TCalReadout::folder() const
{
    std::string f = Host.DataFolder ? Host.DataFolder() : std::string();
    if (!f.empty() && f.back() != '/')
        f += '/';
    return f;
}

void TCalReadout::changed()
{
    if (Changed)
        Changed();
}

void TCalReadout::UpdateAutoSaveButtons()
{
    ShowRefEnabled = !FindFileCaseless(folder() + RefAutoSave + ".KV5").empty();
    ShowInstEnabled = !FindFileCaseless(folder() + InstAutoSave + ".KV5").empty();
    changed();
}

bool TCalReadout::ReadInstrument(const std::string& autoSaveName)
{
    if (!Available())
        return false;
    // The conversation holds the instrument link for this read; when another one has it, this
    // returns false without telling the user.
    TInstrumentDialogue::Conversation conversation(D);
    if (!conversation.Taken())
        return false;
    D.AbortInstSerial = false;
    if (Host.Hourglass)
        Host.Hourglass(true);
    if (Host.CloseSeriesFile)
        Host.CloseSeriesFile();
    // The selection is cleared before anything is sent, so every failure below ends in the
    // SelRecordCount check and its message.
    SelectionValid = false;
    SelRecordCount = 0;
    D.Terminal.ShowTerminal();
    try {
        if (!D.InstComm.IsOpen())
            D.InstComm.Open();
        if (D.InstComm.IsOpen()) {
            bool mayStart = false;
            // A space is answered with "Menu:" when the instrument is already in its menu; its
            // remaining lines are then read until 2 seconds pass without one, a stop or the window
            // closing, and only that silence lets the download start.
            C.SendAndExpect(" ", "Menu:");
            if (C.ExpectedSeen) {
                // In its menu: wait until it has been silent for 2 seconds.
                bool timedOut = false;
                std::string tail;
                do
                    D.WaitForLine(2, timedOut, tail);
                while (!timedOut && !D.AbortInstSerial && !D.ClosingFlag);
                mayStart = timedOut;
            } else {
                mayStart = D.WakeToMenu(20, true);
            }
            if (mayStart && !D.AbortInstSerial) {
                if (Host.CloseMultigraph)
                    Host.CloseMultigraph();
                // MeasFileBase is set before the download so that, with a name, the set is written
                // under it in the data folder.
                if (!autoSaveName.empty())
                    MeasFileBase = folder() + autoSaveName;
                const int result = Host.CalibrationDownload(!autoSaveName.empty());
                if (result == mrCancel) {
                    // On cancel an escape character stops the instrument's dump, and nothing is
                    // selected.
                    D.InstComm.WriteText(std::string(1, '\x1b'));  // stop the dump
                } else if (setLoaded()) {
                    // The last series is selected before the host's SeriesLoaded handler and again
                    // after it, so that series is what stays selected whatever the handler does.
                    selectLastSeries();
                    if (Host.SeriesLoaded)
                        Host.SeriesLoaded();
                    selectLastSeries();
                }
                // "H" is sent with no expected answer once the download is over, cancelled or not.
                C.SendAndExpect("H", "");
            }
        }
    } catch (const std::exception&) {
        platform::showError("Error reading instrument.", kCaption);
    }
    if (Host.Hourglass)
        Host.Hourglass(false);
    UpdateAutoSaveButtons();
    if (SelRecordCount <= 0) {
        if (D.AbortInstSerial)
            platform::inform("Readout aborted", kCaption);
        else
            platform::showError("Could not read instrument", kCaption);
        return false;
    }
    return true;
}

template <class Fn> void TCalReadout::run(Fn&& fn)
{
    // No action starts while one runs or while the host has no calibration download; both return
    // silently.
    if (!Available() || Running)
        return;
    TInstrumentDialogue::Conversation conversation(D);
    if (!conversation.Taken()) {
        platform::warn("Another conversation with the instrument is running. Try again when it has ended.", kCaption);
        return;
    }
    // Running is set and Changed told before the action, and both are undone after it even when it
    // threw, since the exception is caught here.
    Running = true;
    changed();
    try {
        fn();
    } catch (const std::exception&) {
        platform::showError("Error reading instrument.", kCaption);
    }
    Running = false;
    changed();
}

void TCalReadout::fillColumn(int col, const std::vector<double>& values, int decimals)
{
    TPointTable& t = Page.Table;
    // The whole column is emptied and those cells committed, so values from an earlier read-out do
    // not remain below the new ones.
    for (int r = 1; r <= t.RowCount(); ++r)
        t.SetCell(col, r, "");
    // At most MaxRows values are written and further plateaus are dropped; rows are added through
    // the page, never removed.
    const int wanted = std::min(static_cast<int>(values.size()), TPointTable::MaxRows);
    while (t.RowCount() < wanted)
        Page.SetRowCount(t.RowCount() + 1);
    for (int r = 1; r <= t.RowCount(); ++r)
        Page.CommitCell(col, r, false);
    for (int j = 1; j <= wanted; ++j) {
        t.SetCell(col, j, FormatFixed(values[static_cast<std::size_t>(j - 1)], decimals));
        Page.CommitCell(col, j, false);
    }
    Page.CommitCurrent(true);
}

void TCalReadout::ReadReference()
{
    run([this] {
        // The borrow lives inside the lambda, so the link is back on its own port before run
        // clears Running, also after an early return or exception; port 1 when the host gives
        // none.
        TRefPortBorrow borrow(D.InstComm, Host.AuxComm, Host.RefInstPort ? Host.RefInstPort() : 1);
        if (!ReadInstrument(RefAutoSave))
            return;
        // Readings below 20 start no plateau; the reference's values go to column 2 with 10
        // decimals.
        const auto plateaus = FindPlateaus(20.0);
        if (plateaus.empty())
            return;
        fillColumn(2, plateaus, 10);
        RefLabel = "Inst: " + std::to_string(MeasHeader.InstrumentNo) + " - " + FirstSelectedDate();
    });
}

void TCalReadout::ReadCalibrated()
{
    run([this] {
        if (!ReadInstrument(InstAutoSave))
            return;
        // The calibrated instrument uses threshold 1000, and its values fill column 1 with one
        // decimal.
        const auto plateaus = FindPlateaus(1000.0);
        if (plateaus.empty())
            return;
        fillColumn(1, plateaus, 1);
        // InstrumentNumber refers to the owner's string, so this changes it there.
        InstrumentNumber = std::to_string(MeasHeader.InstrumentNo);
        if (InstrumentChanged)
            InstrumentChanged();
        CalLabel = FirstSelectedDate();
        Page.CommitCurrent(true);
    });
}

void TCalReadout::compareColumn(int col)
{
    // With no autosave name a compare read-out writes no set; both columns use threshold 20.
    if (!ReadInstrument(""))
        return;
    const auto plateaus = FindPlateaus(20.0);
    if (plateaus.empty())
        return;
    Compare.SetColumn(col, plateaus, "Inst: " + std::to_string(MeasHeader.InstrumentNo));
}

void TCalReadout::CompareReference()
{
    run([this] {
        TRefPortBorrow borrow(D.InstComm, Host.AuxComm, Host.RefInstPort ? Host.RefInstPort() : 1);
        compareColumn(1);
    });
}

void TCalReadout::CompareCalibrated()
{
    run([this] { compareColumn(2); });
}

bool TCalReadout::ShowAutoSave(const std::string& name)
{
    SelectionValid = false;
    if (Host.Hourglass)
        Host.Hourglass(true);
    platform::waiter().pump();
    SelCount = 0;
    MeasFileBase = folder() + name;
    bool loaded = false;
    try {
        OpenMeasFile();
        // As after a download: with no series or record nothing is selected and false is returned
        // without a message.
        if (setLoaded()) {
            selectLastSeries();
            if (Host.SeriesLoaded)
                Host.SeriesLoaded();
            ComputeSelectionStats();
            if (Host.ShowList)
                Host.ShowList();
            loaded = true;
        }
    } catch (const std::exception& e) {
        platform::showError("Could not open " + MeasFileBase + ".KV5: " + e.what(), kCaption);
    }
    if (Host.Hourglass)
        Host.Hourglass(false);
    return loaded;
}
