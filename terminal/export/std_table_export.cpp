/*
 * Exports the averaged tables of every series of the open set, or of the selected one, as text to
 * one file or to one file per series. ExportStdTable saves the selection, runs exportTable and
 * puts the selection back even when the export stops early or throws. exportTable asks for the
 * file and checks before overwriting. For each series it either reselects the whole series
 * (selectSeries) or keeps the current selection, then writes the header lines and the table into a
 * TExportText. seriesHeader and the "From file"/"Instrument" lines appear only in Standard (type
 * 1) files.
 */
#include "terminal/export/std_table_export.h"

#include <sstream>

#include "platform/prompt.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"
#include "terminal/export/export_file.h"
#include "terminal/export/list_export.h"

using namespace kvdata;

namespace {

const char kPerMille[] = "\xE2\x80\xB0";
constexpr double kMmHgPerHPa = 0.7500616;

// Writes the Standard header lines of series s. The integration line appears only when a probe
// model is set, and Integration -2 writes none. The salinity line is for sets that have density
// but no salinity or conductivity; it uses DefaultSeriesSal when the series has none. The chart
// datum follows it only when non-zero.
void seriesHeader(TExportText& out, int32_t s)
{
    const TRefRecord& r = RefTable[s];
    out.Line("Series nr: " + std::to_string(s));
    if (MeasHeader.ProbeModel != 0) {
        switch (r.Integration) {
        case -2: break;
        case -1: out.Line("Burst mode"); break;
        case 0: out.Line("No integration"); break;
        default: out.Line("Integration: " + std::to_string(r.Integration)); break;
        }
    }
    // The same AirPress field is divided by 750.0616 for the profile header's Atm, so the number
    // written here is 1000 times that Atm.
    if (HasAirPressure())
        out.Line("AP: " + ListNumberText(double(r.AirPress) / kMmHgPerHPa, 2));
    if (HasDensity && !HasSalOrCond) {
        const double sal = IsMissing(r.SeriesSal) ? DefaultSeriesSal : r.SeriesSal;
        out.Line("Salinity: " + ListNumberText(sal, 2) + kPerMille);
        if (r.ChartDatum != 0)
            out.Line("Chart Datum: " + ListNumberText(r.ChartDatum, 3) + " dbar");
    }
}

// Writes the table for Kind through the data layer's writer into a string, then appends it as raw
// bytes. Any Kind other than stkStdDepths or stkStdTemps, stkDepthSections included, gives the
// depth-section table.
void table(TExportText& out, int Kind, const std::string& Sep, int Type)
{
    std::ostringstream text;
    switch (Kind) {
    case stkStdDepths: WriteStdDepthTable(text, Sep, Type); break;
    case stkStdTemps: WriteStdTempTable(text, Sep, Type); break;
    default: WriteDepthSectTable(text, Sep, Type); break;
    }
    out.PutBytes(text.str());
}

// Selects series s whole for the tables, as the main window does.
void selectSeries(int32_t s, bool mask)
{
    // Both series globals are set before NySerie runs. The statistics are computed before the
    // SeriesLoaded callback and again after it, so RebuildDepthSections works from the statistics
    // as the callback left them. Each callback is skipped when unset.
    SelSeries = CurSeries = s;
    NySerie(mask);
    SelInterval = RefTable[s].Interval;
    ComputeSelectionStats();
    if (ExportViews.SeriesLoaded)
        ExportViews.SeriesLoaded();
    ComputeSelectionStats();
    RebuildDepthSections();
    if (ExportViews.RefreshViews)
        ExportViews.RefreshViews();
}

void exportTable(int Kind, const TListExportChoices& c)
{
    // An empty delimiter falls back to ";". Type 2 (MSDOS) writes the bare tables and defaults to
    // ".prn"; type 1 (Standard) adds the header lines and defaults to ".txt".
    const std::string sep = c.Sep.empty() ? std::string(";") : c.Sep;
    const int type = c.Mode == lemMsdos ? 2 : 1;
    const std::optional<std::string> chosen = ChooseExportFile(
        "Export to file", "Text Files (*.txt)|*.txt|DOS export files(*.prn)|*.prn", MeasFileBase, type);
    if (!chosen)
        return;
    const std::string name = WithDefaultExtension(*chosen, type == 2 ? ".prn" : ".txt");
    const std::string folder = FolderPart(name);
    const std::string file = FileNamePart(name);
    // Splits the name for per-series files. "out.txt" gives base "out" and ext ".txt", so series 3
    // goes to folder + "out" + SeriesSuffix(3) + ".txt". A name without a dot stays whole as base,
    // with an empty ext.
    const size_t dot = file.find_last_of('.');
    const std::string base = file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);

    const bool separate = c.Contents == TListExportChoices::SeriesInSeparateFiles;
    const bool selected = c.Contents == TListExportChoices::SelectedMeasurements;
    // Series numbers run from 1 to the smaller of RefCount and MaxRefCount. For separate files the
    // user is asked once if any per-series file exists; a single file is asked about on its own.
    const int32_t lastSeries = std::min(RefCount, MaxRefCount);
    if (separate) {
        bool any = false;
        for (int32_t s = 1; s <= lastSeries && !any; ++s)
            any = FileExists(folder + base + SeriesSuffix(s) + ext);
        if (any && !MayOverwriteExportFiles())
            return;
    } else if (!MayReplaceFile(name)) {
        return;
    }

    // With SelectedMeasurements only SelSeries is written. A SelSeries outside 1..lastSeries
    // writes no table.
    const int32_t from = selected ? SelSeries : 1;
    const int32_t to = selected ? SelSeries : lastSeries;
    const bool mask = ReadMask0Depth();
    TExportText out;
    for (int32_t s = from; s <= to; ++s) {
        if (s < 1 || s > lastSeries)
            continue;
        // Each separate file starts from an empty buffer. In one file, the series after the first
        // are parted by a dashed line, and "From file" appears only once.
        if (separate)
            out = TExportText{};
        else if (s > from)
            out.Line("-------------------");
        if (type == 1) {
            if (separate || s == from)
                out.Line("From file: " + MeasFileBase);
            out.Line("Instrument no.: " + std::to_string(MeasHeader.InstrumentNo));
        }
        if (selected)
            RebuildDepthSections();  // the tables of the selection as it is
        else
            selectSeries(s, mask);
        if (type == 1)
            seriesHeader(out, s);
        table(out, Kind, sep, type);
        if (separate)
            WriteExportFile(folder + base + SeriesSuffix(s) + ext, out.Bytes());
    }
    if (!separate)
        WriteExportFile(name, out.Bytes());
}

} // namespace

void ExportStdTable(int Kind, const TListExportChoices& Choices)
{
    // Without loaded records nothing is saved, asked or written.
    if (!RecordsLoaded)
        return;
    // The selection is restored whatever the outcome, including a declined file dialog. An error
    // is shown only after restoring and rebuilding, and only for exceptions derived from
    // std::exception.
    const TSavedSelection saved = SaveExportSelection();
    std::string failure;
    try {
        exportTable(Kind, Choices);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    RestoreExportSelection(saved);
    if (RecordsLoaded)
        RebuildDepthSections();
    if (!failure.empty())
        platform::showError(failure);
}
