/*
 * Holds the selection dialog's state without its widgets. Show fills the series list, sets the
 * spin limits and saves the current selection. The list, check box and spin events then move
 * ListIndex and the three spin edits, which apply keeps coupled. Ok turns the chosen measurement
 * numbers into store record indices bounded by the series, then refreshes the sensor flags and,
 * with records loaded, the selection statistics. Cancel restores only what a successful Show
 * saved.
 */
#include "terminal/ui/core/views/select_logic.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_record.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace kvui {

namespace {

// Last measurement number the spin edits allow for series s.
int32_t seriesLastNumber(int32_t s)
{
    // A series followed by another ends one number before the next series' first number; for
    // example, a next MeasNo of 250 gives 249. The last series instead counts on from its first
    // number by the records from its FirstRec to the end of the store.
    return s < RefCount ? RefTable[s + 1].MeasNo - 1
                        : RefTable[s].MeasNo + MeasCount - RefTable[s].FirstRec;
}

// Spaces are trimmed and one leading '+' is dropped, because from_chars does not accept it. The
// text must be consumed entirely and must fit in int32_t, so "", "+", "12a" and out-of-range
// numbers all fail.
bool parseInt(const std::string& text, int32_t& v)
{
    std::string t = platform::trim(text, " ");
    if (!t.empty() && t[0] == '+')
        t.erase(t.begin());
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, v);
    return !t.empty() && ec == std::errc() && p == end;
}

} // namespace

// The check box state comes from the settings when the dialog is constructed; ClickMask writes it
// back.
TSelectDlg::TSelectDlg() : Mask0Depth(ReadMask0Depth()), MaskText(MaskCaption()) {}

bool TSelectDlg::Show()
{
    // The caption and the list are rebuilt on every Show, so they follow the set that is open at
    // that time.
    MaskText = MaskCaption();
    Rows.clear();
    Shown = false;
    // With no series, the selection is forced and saved_ is left alone; because Shown stays false,
    // a following Cancel restores nothing.
    if (RefCount == 0) {
        SelFirst = 0;
        SelLast = 0;
        SelFirstNumber = 1;
        SelCount = 1;
        SelInterval = 5;
        return false;
    }
    // RefTable is indexed from 1, so row k of the list is series k+1.
    for (int32_t s = 1; s <= RefCount; ++s)
        Rows.push_back(SeriesListRow(s));
    if (SelSeries < 1 || SelSeries > RefCount)
        SelSeries = 1;
    ListIndex = SelSeries - 1;
    // A count of 0 means nothing is selected yet, so NySerie first selects the whole series before
    // the spins are set.
    if (SelCount == 0)
        NySerie(Mask0Depth);
    setSpins();
    UpCast = SelUpCast;
    // What Cancel goes back to: a set opened without a selection keeps the
    // whole first series chosen above.
    saved_ = {SelSeries, CurSeries, SelFirst, SelLast, SelFirstNumber,
              SelCount, SelRecordCount, SelInterval, SelUpCast};
    Shown = true;
    return true;
}

void TSelectDlg::setSpins()
{
    // Both the first and last spins get the series' number range. The count limit is the numbers
    // left from SelFirstNumber; for example, range 100..249 with first 120 and count 10 gives last
    // 129 and a count maximum of 130.
    const int32_t s = ListIndex + 1;
    const int32_t firstNo = RefTable[s].MeasNo;
    const int32_t lastNo = seriesLastNumber(s);
    // Typing is cleared so that the next event clamps again.
    for (TSpinEdit& e : Spins)
        e.Typing = false;
    Spins[spFirst].Min = Spins[spLast].Min = firstNo;
    Spins[spFirst].Max = Spins[spLast].Max = lastNo;
    Spins[spCount].Min = 1;
    Spins[spCount].Max = lastNo - SelFirstNumber + 1;
    Spins[spFirst].Value = SelFirstNumber;
    Spins[spLast].Value = SelFirstNumber + SelCount - 1;
    Spins[spCount].Value = SelCount;
}

void TSelectDlg::ChooseSeries(int32_t Index)
{
    // An index outside 0..RefCount-1 is ignored.
    if (Index < 0 || Index >= RefCount)
        return;
    ListIndex = Index;
    SelSeries = Index + 1;
    // NySerie re-selects the whole series under the current masking, and setSpins then reads the
    // new SelFirstNumber and SelCount.
    NySerie(Mask0Depth);
    setSpins();
}

void TSelectDlg::ClickMask(bool Checked)
{
    Mask0Depth = Checked;
    WriteMask0Depth(Checked);
    // The reselection happens only while the dialog is shown, since it also resets the spins.
    if (Shown)
        ChooseSeries(ListIndex);
}

void TSelectDlg::KeyPress(TSpin Spin)
{
    Spins[Spin].Typing = true;
}

void TSelectDlg::TextChanged(TSpin Spin, const std::string& Text)
{
    int32_t v = 0;
    // Text that does not parse leaves the previous Value, so a partial entry such as "-" changes
    // nothing.
    if (!parseInt(Text, v))
        return;
    Spins[Spin].Value = v;
    apply(Spin);
}

void TSelectDlg::ButtonClick(TSpin Spin, int32_t Value)
{
    // A button click ends typing, so the value is clamped at once.
    Spins[Spin].Value = Value;
    Spins[Spin].Typing = false;
    apply(Spin);
}

void TSelectDlg::Leave(TSpin Spin)
{
    Spins[Spin].Typing = false;
    apply(Spin);
}

// Each spin is clamped to Min..max(Min,Max), and the max keeps std::clamp defined when Max is
// below Min. For example, with range 100..249, typing 300 into first and leaving gives 249, pulls
// last up to 249, and sets the count to 1 with a maximum of 1.
void TSelectDlg::apply(TSpin Spin)
{
    TSpinEdit& first = Spins[spFirst];
    TSpinEdit& last = Spins[spLast];
    TSpinEdit& count = Spins[spCount];
    switch (Spin) {
    case spFirst:
        if (!first.Typing) {
            first.Value = std::clamp(first.Value, first.Min, std::max(first.Min, first.Max));
            if (last.Value < first.Value)
                last.Value = first.Value;
        }
        // These are updated even while first is being typed, so an out-of-range first can make the
        // count zero or negative until the edit is left.
        count.Max = first.Max - first.Value + 1;
        count.Value = last.Value - first.Value + 1;
        break;
    case spLast:
        if (!last.Typing) {
            last.Value = std::clamp(last.Value, last.Min, std::max(last.Min, last.Max));
            if (last.Value < first.Value)
                first.Value = last.Value;
        }
        // When last equals first or lies below it, the count stays at 1.
        count.Value = last.Value > first.Value ? last.Value - first.Value + 1 : 1;
        break;
    case spCount:
        // While the count is being typed, first and last are left as they are.
        if (count.Typing)
            break;
        count.Value = std::clamp(count.Value, count.Min, std::max(count.Min, count.Max));
        last.Value = first.Value + count.Value - 1;
        break;
    }
}

void TSelectDlg::Ok()
{
    SelUpCast = UpCast;
    SelSeries = CurSeries = ListIndex + 1;
    SelFirstNumber = Spins[spFirst].Value;
    // The measurement number is turned into a store record index here. The lines that follow bound
    // it by the record range of the series; for example, records 40..59 with a first index of 55
    // and a count of 10 give a count of 5 and SelLast 59.
    SelFirst = FindRecordIndex(Spins[spFirst].Value);
    int32_t count = std::max(1, Spins[spCount].Value);
    // The range stays within the series even where its numbers have gaps.
    int32_t seriesFirst = 0, seriesLast = -1;
    SeriesRecordRange(SelSeries, seriesFirst, seriesLast);
    if (SelFirst < seriesFirst || SelFirst > seriesLast)
        SelFirst = std::clamp(SelFirst, seriesFirst, std::max(seriesFirst, seriesLast));
    // The sum is done in int64_t so that a large count cannot overflow.
    if (int64_t(SelFirst) + count - 1 > seriesLast)
        count = std::max(1, seriesLast - SelFirst + 1);
    SelLast = SelFirst + count - 1;
    // The interval is taken from the series table, not from the spins.
    SelInterval = RefTable[SelSeries].Interval;
    SelCount = SelRecordCount = count;
    Shown = false;
    UpdateSensorFlags(std::string());
    if (RecordsLoaded)
        ComputeSelectionStats();
}

void TSelectDlg::Cancel()
{
    // After Ok or an empty-set Show, Shown is false, so Cancel restores nothing.
    if (Shown) {
        SelSeries = saved_.series;
        CurSeries = saved_.cur;
        SelFirst = saved_.first;
        SelLast = saved_.last;
        SelFirstNumber = saved_.firstNumber;
        SelCount = saved_.count;
        SelRecordCount = saved_.recordCount;
        SelInterval = saved_.interval;
        SelUpCast = saved_.upCast;
    }
    Shown = false;
}

} // namespace kvui
