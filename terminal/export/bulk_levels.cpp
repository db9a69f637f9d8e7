/*
 * Resamples every series of a folder's measurement sets to whole-decibar levels and writes them
 * all to one text file. BulkExportSelected loads each set into the global store in turn.
 * exportSeries then walks a series' records, holding two neighbours: upper, the deepest record so
 * far above the next level, and lower, the first record below it. LevelLine interpolates each
 * whole level between them. The helpers read the open set's globals, so they serve only the set
 * loaded last.
 */
#include "terminal/export/bulk_levels.h"

#include <cmath>
#include <stdexcept>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"
#include "terminal/export/export_values.h"
#include "terminal/export/folder_export.h"

using namespace kvdata;

namespace {

bool present(double v) { return !IsMissing(v); }

TSensorMask mask() { return MeasHeader.SensorMask; }

std::string field(double v, int width, int decimals) { return PadLeft(FormatFixed(v, decimals), width); }

// One value of a level line: interpolated when both neighbours hold one.
std::string levelValue(double lower, double upper, double L, const TLevelValues& Upper, const TLevelValues& Lower)
{
    if (!present(lower) || !present(upper))
        return std::string(10, ' ');
    return field(InterpolateLevel(lower, upper, L, Upper.P, Lower.P), 10, 4);
}

std::string seriesHeader(int32_t s)
{
    const TRefRecord& r = RefTable[s];
    // The year comes in 4 digits, then month to second in 2 digits each after a blank. The set's
    // file name, series number and instrument number follow, right-aligned in 15, 5 and 5
    // characters.
    std::string line = " " + ZeroPad(std::to_string(FullYear(r.Year)), 4);
    for (int v : {int(r.Month), int(r.Day), int(r.Hour), int(r.Min), int(r.Sec)})
        line += " " + ZeroPad(std::to_string(v), 2);
    return line + PadLeft(FileNamePart(MeasFileBase), 15) + PadLeft(std::to_string(s), 5) +
           PadLeft(std::to_string(MeasHeader.InstrumentNo), 5);
}

void exportSeries(TExportText& out, int32_t s)
{
    out.Line("$");
    const int32_t first = FindRecordIndex(RefTable[s].MeasNo);
    // A series ends just before the next series' first measurement; the last series runs to the
    // set's last record.
    const int32_t last = s < RefCount ? FindRecordIndex(RefTable[s + 1].MeasNo - 1) : MeasCount - 1;
    TLevelValues upper, lower;
    InitLevelValues(upper);
    int32_t L = 1;
    out.Line(seriesHeader(s));
    for (int32_t i = std::max(first, 0); i <= last && i < StoredMeasCount(); ++i) {
        const TMeasRecord& r = MeasRec(i);
        // While L is still 1, records at 0.5 dbar or less, or with salinity 0.5 or less, are
        // skipped.
        if (L == 1 && (r.Press <= 0.5 || r.Sal <= 0.5))
            continue;
        // A record below level L closes the gap: it becomes lower, each whole level from L up to
        // below its pressure is written, and it becomes the new upper. With upper at 2.4, L at 3
        // and a record at 5.2, levels 3, 4 and 5 are written and L ends at 6. If the first kept
        // record lies below level 1, upper is still the start state without salinity, so the
        // levels above it give empty lines and are left out.
        if (L < r.Press) {
            ReadLevelValues(i, s, lower);
            for (; L < r.Press; ++L) {
                const std::string line = LevelLine(L, upper, lower);
                if (!line.empty())
                    out.Line(line);
            }
            upper = lower;
        } else if (r.Press > upper.P) {
            ReadLevelValues(i, s, upper);
        }
    }
}

} // namespace

void InitLevelValues(TLevelValues& Values)
{
    const TSensorMask m = mask();
    // Where the set has the sensor, the start value is 0 rather than missing. P = 0.5 is the
    // pressure the first gap is measured from.
    Values.T = Values.S = MissingValue;
    Values.F = m & (smFluor1 | smFluor2) ? 0 : MissingValue;
    Values.O2 = HasOxygen || (m & (smOptOx1 | smOptOx2)) ? 0 : MissingValue;
    Values.Tu = m & (smTurb1 | smTurb2) ? 0 : MissingValue;
    Values.P = 0.5;
}

void ReadLevelValues(int32_t Index, int32_t Series, TLevelValues& Values)
{
    const TSensorMask m = mask();
    const TMeasRecord& r = MeasRec(Index);
    Values.T = r.Temp;
    Values.S = r.Sal;
    Values.P = r.Press;
    // The first channel wins when the mask has both bits; with neither, the value is missing.
    auto channel = [&](TSensorMask bit1, TSensorMask bit2) {
        if (m & bit1)
            return OptStore().GetOpt1(Index);
        if (m & bit2)
            return OptStore().GetOpt2(Index);
        return MissingValue;
    };
    Values.F = channel(smFluor1, smFluor2);
    Values.Tu = channel(smTurb1, smTurb2);
    double sat = MissingValue;
    if (HasOxygen)
        sat = OxBlocks[Index / MeasBlockSize] ? double(OxRec(Index).OxSat) : MissingValue;
    else
        sat = channel(smOptOx1, smOptOx2);
    const double air = Series >= 1 && Series <= RefCount && Series <= MaxRefCount ? double(RefTable[Series].AirPress)
                                                                                  : double(DefaultAirPress);
    // Without the record's temperature, or its salinity where the set
    // measures one, there is no concentration, not one computed from the
    // no-value markers.
    Values.O2 = sat >= 0 ? ExportOxygenConcentration(r.Press, air, r.Temp, r.Sal, sat) : MissingValue;
}

double InterpolateLevel(double Lower, double Upper, double L, double UpperP, double LowerP)
{
    // Upper T 10 at 2.5 dbar and lower T 8 at 4.5 dbar give 10 + (3 - 2.5) x (8 - 10) / 2 = 9.5 at
    // level 3.
    return Upper + (L - UpperP) * (Lower - Upper) / (LowerP - UpperP);
}

std::string LevelLine(int32_t L, const TLevelValues& Upper, const TLevelValues& Lower)
{
    if (!present(Upper.S))
        return {};
    const double l = L;
    // The level takes 7 characters with 1 decimal. Temperature, salinity, fluorescence, oxygen and
    // turbidity follow in 10 each, 57 characters in all.
    return field(l, 7, 1) + levelValue(Lower.T, Upper.T, l, Upper, Lower) +
           levelValue(Lower.S, Upper.S, l, Upper, Lower) + levelValue(Lower.F, Upper.F, l, Upper, Lower) +
           levelValue(Lower.O2, Upper.O2, l, Upper, Lower) + levelValue(Lower.Tu, Upper.Tu, l, Upper, Lower);
}

bool BulkExportSelected(const std::vector<std::string>& Files, const std::string& OutFile)
{
    try {
        TExportText out;
        int n = 0;
        for (const std::string& file : Files) {
            if (ExportViews.SetStatusText)
                ExportViews.SetStatusText(std::to_string(++n) + ": " + FileNamePart(file));
            // The load flags are cleared so that success is judged by this file alone. Any failure
            // throws and ends the whole export before WriteExportFile, so no output is written.
            MeasFileBase = StripFileExt(file);
            SetShown = false;
            SelCount = 0;
            RecordsLoaded = false;
            if (!OpenMeasFile() || !RecordsLoaded)
                throw std::runtime_error("Could not read " + file);
            for (int32_t s = 1; s <= RefCount && s <= MaxRefCount; ++s)
                exportSeries(out, s);
        }
        out.Line("$");
        WriteExportFile(OutFile, out.Bytes());
        return true;
    } catch (const std::exception& e) {
        platform::trace(std::string("Bulk export: ") + e.what());
        if (!BatchMode)
            platform::showError(std::string("Export error:") + e.what());
        return false;
    }
}

// The chosen file only names the folder; with no folder part, the list comes from "./" and the
// names are used without a folder. The export's result is not checked, because its errors are
// reported inside it. The hourglass and the series file are closed either way.
void BulkExportCommand(const TBulkExportHost& Host)
{
    platform::FileChoice source;
    source.kind = platform::FileChoice::Kind::Open;
    source.title = "Select a file in the source folder";
    source.filter = "Measurement Files (*.KV5)|*.KV5";
    const std::optional<std::string> chosen = platform::prompt().chooseFile(source);
    if (!chosen || chosen->empty())
        return;
    const std::string folder = FolderPart(*chosen);
    std::vector<std::string> files;
    for (const std::string& name : MeasurementFilesOf(folder.empty() ? "./" : folder))
        files.push_back(folder + name);

    const std::optional<std::string> output =
        ChooseExportFile("Export to txt file", "Text Files (*.txt)|*.txt", "toktfil.txt");
    if (!output)
        return;
    const std::string name = WithDefaultExtension(*output, ".txt");
    if (!MayReplaceFile(name))
        return;

    if (Host.ShowListPage)
        Host.ShowListPage();
    if (Host.Busy)
        Host.Busy(true);
    SelCount = 0;
    BulkExportSelected(files, name);
    if (Host.CloseSeriesFile)
        Host.CloseSeriesFile();
    if (Host.Busy)
        Host.Busy(false);
}
