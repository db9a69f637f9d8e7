/*
 * Fills the selection globals for a chosen series, optionally trimming shallow records at both
 * ends. It also builds the text of the masking check box and of each series list row. Series are
 * 1-based in RefTable, and FirstRec counts from 1 while store indexes count from 0, so SelFirst is
 * FirstRec − 1.
 */
#include "terminal/data/selection.h"

#include <algorithm>

#include "platform/registry_ini.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/qr_registry.h"
#include "terminal/data/seawater.h"
#include "terminal/data/series_table.h"
#include "terminal/data/settings_keys.h"

namespace kvdata {

double MinDepthSuggestion = 0.2;

namespace {

std::string twoDigits(int v) { return TwoDigits(v); }

// Records of series s in the store (the series table's view).
int32_t seriesRecordCount(int32_t s)
{
    // The last series runs to the end of the store: with FirstRec 101 and MeasCount 150 it has 50
    // records.
    return s < RefCount ? RefTable[s + 1].FirstRec - RefTable[s].FirstRec
                        : MeasCount - RefTable[s].FirstRec + 1;
}

} // namespace

bool ReadMask0Depth()
{
    // Through the settings store, which takes a Boolean stored as text.
    const platform::RegistryIniFile store(settings::StoreKey);
    return Read(store, settings::SelectMask0Depth);
}

void WriteMask0Depth(bool Checked)
{
    TqrRegistry reg;
    if (OpenKey(reg, settings::SelectMask0Depth, true))
        Write(reg, settings::SelectMask0Depth, Checked);
}

void NySerie(bool Mask)
{
    if (SelSeries < 1 || SelSeries > RefCount)
        return;
    const TRefRecord& ser = RefTable[SelSeries];
    SelFirstNumber = ser.MeasNo;
    SelFirst = ser.FirstRec - 1;
    // A series ends just before the next series' first record, which in 0-based store terms is its
    // FirstRec − 2.
    SelLast = SelSeries == RefCount ? MeasCount - 1 : RefTable[SelSeries + 1].FirstRec - 2;
    SelRecordCount = SelCount = SelLast - SelFirst + 1;

    if (Mask && SelLast >= SelFirst) {
        DepthErrorScope scope;
        const int32_t seriesLast = SelLast;
        int32_t i = SelFirst;
        // Scans inward from both ends for the first and last records at or below the masking
        // depth; a missing depth never qualifies.
        while (i <= SelLast && !(RecordDepth(i) >= MinDepthSuggestion))
            ++i;
        int32_t firstNumber = SelFirstNumber;
        if (i > SelLast)
            i = SelFirst;
        else
            firstNumber = MeasRec(i).MeasNo;
        int32_t j = SelLast;
        while (j >= i && !(RecordDepth(j) >= MinDepthSuggestion))
            --j;
        if (j < i)
            j = SelLast;
        SelFirstNumber = firstNumber;
        SelFirst = i;
        // The end follows the measurement numbers; where they have gaps it
        // must still stay within the series.
        const int64_t last = int64_t(i) + MeasRec(j).MeasNo - firstNumber;
        SelLast = static_cast<int32_t>(std::clamp<int64_t>(last, i, seriesLast));
        SelRecordCount = j - i + 1;
    }
    // An empty series still reports one record.
    if (SelRecordCount == 0)
        SelRecordCount = 1;
    SelCount = SelRecordCount;
}

std::string MaskCaption()
{
    return "Mask measurements with depth less than " +
           LocalizeDecimalSeparator(FormatFixed(MinDepthSuggestion, 1)) + "m";
}

std::string SeriesListRow(int32_t s)
{
    if (s < 1 || s > RefCount)
        return std::string();
    const TRefRecord& r = RefTable[s];
    const int32_t count = seriesRecordCount(s);
    const char col = '\x0B';
    return std::to_string(s) + col + std::to_string(r.MeasNo) + col +
           std::to_string(r.MeasNo + count - 1) + col + std::to_string(count) + col + '\t' +
           twoDigits(r.Year) + "." + twoDigits(r.Month) + "." + twoDigits(r.Day) + '\t' +
           twoDigits(r.Hour) + ":" + twoDigits(r.Min) + ":" + twoDigits(r.Sec);
}

} // namespace kvdata
