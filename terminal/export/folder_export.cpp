/*
 * Drives the list writer for two commands: the list export of the open set and the batch export of
 * every measurement set of a folder. The list export keeps the selection, asks for the file,
 * writes one file, one per series or the selection through WriteListExport, and then puts the
 * selection back, since the per-series loop moves SelSeries and the statistics. The folder export
 * reads each set of the folder in sorted order, writes its Standard list into the target folder
 * and tallies found, skipped, unreadable, unwritten and replaced sets into one summary. The main
 * window's hooks in ExportViews are called only when they are filled.
 */
#include "terminal/export/folder_export.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/computing.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"
#include "terminal/export/list_export.h"

using namespace kvdata;

TExportViews ExportViews;

namespace {

// Each of these three wrappers calls its hook only when it is set, so the exports also run before
// the main window has filled ExportViews.
void seriesLoaded()
{
    if (ExportViews.SeriesLoaded)
        ExportViews.SeriesLoaded();
}

void refreshViews()
{
    if (ExportViews.RefreshViews)
        ExportViews.RefreshViews();
}

void setStatusText(const std::string& text)
{
    if (ExportViews.SetStatusText)
        ExportViews.SetStatusText(text);
}

// The list export from the save choice on; returns without writing when the
// user cancels or declines to replace files.
void exportList(const TListExportChoices& c)
{
    // An empty separator falls back to the semicolon, so the list never runs its fields together.
    const std::string sep = c.Sep.empty() ? std::string(";") : c.Sep;
    const bool msdos = c.Mode == lemMsdos;

    platform::FileChoice choice;
    choice.kind = platform::FileChoice::Kind::Save;
    choice.title = "Export to file";
    choice.filter = "Text Files (*.txt)|*.txt|DOS export files(*.prn)|*.prn";
    // Filter 2 is the ".prn" entry of the filter string and 1 the ".txt" one, so the dialog opens
    // on the extension of the chosen mode.
    choice.filterIndex = msdos ? 2 : 1;
    choice.fileName = MeasFileBase;
    const std::optional<std::string> chosen = platform::prompt().chooseFile(choice);
    // No choice or an empty name means the user cancelled: nothing is written.
    if (!chosen || chosen->empty())
        return;

    std::string name = *chosen;
    const size_t slash = name.find_last_of('/');
    // The folder keeps its trailing "/" so that folder + file rebuilds the path: "/data/run.txt"
    // gives "/data/" and "run.txt"; a name without "/" gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string file = name.substr(folder.size());
    // The extension is added only when the file name has no "." at all: "cast" becomes "cast.prn"
    // in MSDOS mode, while "cast.v2" stays as it is and ".v2" is used as its extension.
    if (file.find('.') == std::string::npos) {
        file += msdos ? ".prn" : ".txt";
        name = folder + file;
    }
    // A "." is present here in every case, since one was either found or just added, so base and
    // ext split at the last one.
    const size_t dot = file.find_last_of('.');
    const std::string base = file.substr(0, dot);
    const std::string ext = file.substr(dot);

    if (c.Contents == TListExportChoices::SeriesInSeparateFiles) {
        bool any = false;
        // The search stops at the first existing series file, so a single question covers every
        // file of the series.
        for (int32_t s = 1; s <= RefCount && !any; ++s)
            any = FileExists(folder + base + SeriesSuffix(s) + ext);
        if (any && !MayOverwriteExportFiles())
            return;
        // Read once before the loop and handed to NySerie for each series.
        const bool mask = ReadMask0Depth();
        for (int32_t s = 1; s <= RefCount; ++s) {
            // SelSeries and the selection change with each series; ExportListToText restores them
            // afterwards.
            SelSeries = s;
            NySerie(mask);
            ComputeSelectionStats();
            // SelFirstNumber and SelCount are measurement numbers; a Series above 0 makes
            // WriteListExport turn them into record indexes.
            WriteListExport(folder + base + SeriesSuffix(s) + ext, c.Mode, SelFirstNumber,
                            SelFirstNumber + SelCount - 1, sep, s, c.MarkCast, c.IncludePositions);
        }
        return;
    }

    if (!MayReplaceFile(name))
        return;
    if (c.Contents == TListExportChoices::SelectedMeasurements)
        WriteListExport(name, c.Mode, SelFirstNumber, SelFirstNumber + SelCount - 1, sep, SelSeries, c.MarkCast,
                        c.IncludePositions);
    else
        WriteListExport(name, c.Mode, 0, MeasCount - 1, sep, -1, c.MarkCast, c.IncludePositions);
}

// What the folder export counts.
struct TFolderCounts {
    // found counts every set reached, skipped and failed ones included; existing counts sets whose
    // list was present, whether or not it was replaced.
    int32_t found = 0, existing = 0, unreadable = 0, notWritten = 0, replaced = 0;
};

// One set of the folder export: read, shown, and written to its list, or
// skipped, or counted as unreadable or as not written.
void exportOne(const std::string& FromPath, const std::string& ToPath, const std::string& name, bool Overwrite,
               TFolderCounts& n)
{
    // The set's base name points at the source file before the read below and is used in the
    // traces.
    const std::string stem = StripFileExt(name);
    MeasFileBase = FromPath + stem;
    // The status shows the 1-based number of the set, taken before found is incremented.
    setStatusText(std::to_string(n.found + 1) + ": " + name);
    std::string output = ToPath + stem + ".txt";
    ++n.found;
    // An existing list is found in any letter case, for example "RUN.TXT" for "run.txt"; an empty
    // result means there is none.
    const std::string present = FindFileCaseless(output);
    if (!present.empty()) {
        ++n.existing;
        output = present;  // replaced under the name it has
        if (!Overwrite)
            return;
    }
    try {
        // Cleared first so that a read that loads no records counts as unreadable instead of
        // writing the records of the set before it.
        RecordsLoaded = false;
        OpenMeasFile();
        seriesLoaded();
        CurSeries = 0;
        ComputeSelectionStats();
        refreshViews();
        if (RecordsLoaded) {
            WriteListExport(output, lemStandard, 0, MeasCount - 1, ";", -1, false);
            // Counted only after the list was written, so a failed write never counts as replaced.
            if (!present.empty())
                ++n.replaced;
            platform::trace("Exported " + MeasFileBase + " to " + output);
        } else {
            ++n.unreadable;
            platform::trace("Could not read " + MeasFileBase);
        }
    } catch (const EExportWriteError& e) {
        // A write failure is told apart from a read failure: the set was read, so it counts as not
        // written rather than unreadable.
        ++n.notWritten;  // read, but its list could not be written
        platform::trace(e.what());
    } catch (const std::exception& e) {
        ++n.unreadable;
        platform::trace("Could not export " + MeasFileBase + ": " + e.what());
    } catch (...) {
        ++n.unreadable;
        platform::trace("Could not export " + MeasFileBase);
    }
}

} // namespace

std::vector<std::string> MeasurementFilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening or advancing the folder ends the listing quietly with the names found so
    // far, which is none for a folder that cannot be read.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Entries whose type cannot be read are skipped like folders.
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        // The name needs more than the four characters of ".kv5", so a bare ".kv5" is not listed.
        if (name.size() > 4 && platform::lowerAscii(name.substr(name.size() - 4)) == ".kv5")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = platform::lowerAscii(a), lb = platform::lowerAscii(b);
        // Names equal apart from letter case are ordered by their bytes, so "A.kv5" comes before
        // "a.kv5" and the order is the same on every run.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

std::string ExportDelimiter(int Choice, const std::string& Other)
{
    switch (Choice) {
    case 0: return ";";
    case 1: return "\t";
    default: break;
    }
    // Any choice other than 0 or 1 takes the "Other" field.
    return Other.empty() ? std::string("|") : FirstCharacter(Other);
}

TSavedSelection SaveExportSelection()
{
    return TSavedSelection{SelSeries, SelFirstNumber, SelCount};
}

void RestoreExportSelection(const TSavedSelection& Saved)
{
    SelSeries = Saved.Series;
    CurSeries = SelSeries;
    SelFirstNumber = Saved.FirstNumber;
    // The first record index is looked up again from the saved number, and the last one follows
    // from the saved count.
    SelFirst = FindRecordIndex(SelFirstNumber);
    SelLast = SelFirst + Saved.Count - 1;
    // The interval is taken only for a series inside the table; otherwise SelInterval keeps its
    // value.
    if (SelSeries >= 1 && SelSeries <= RefCount && SelSeries <= MaxRefCount)
        SelInterval = RefTable[SelSeries].Interval;
    SelCount = SelRecordCount = SelLast - SelFirst + 1;
    UpdateSensorFlags("");
    if (RecordsLoaded) {
        // The statistics are computed before and again after the series hook, so they match the
        // restored selection also after the hook has run.
        ComputeSelectionStats();
        seriesLoaded();
        ComputeSelectionStats();
        refreshViews();
    }
}

void ExportListToText(const TListExportChoices& Choices)
{
    if (!RecordsLoaded)
        return;
    const TSavedSelection saved = SaveExportSelection();

    std::string failure;
    try {
        exportList(Choices);
    } catch (const std::exception& e) {
        // The text is kept so that the selection is restored before the error box appears.
        failure = e.what();
    }

    RestoreExportSelection(saved);
    if (!failure.empty())
        platform::showError(failure);
}

std::string ExportFolderToText(const std::string& FromPath, const std::string& ToPath, bool Overwrite)
{
    TFolderCounts n;
    const std::vector<std::string> names = MeasurementFilesOf(FromPath);
    // Every set read looks for companions that are mostly missing, and every
    // list for a file of its name: both folders are read once for all of them.
    const TListedFolders listed({FromPath, ToPath});
    const int64_t total = static_cast<int64_t>(names.size());
    int64_t left = 0;        // sets not reached when the export was cancelled
    bool closing = false;    // the window is to close: no summary box
    {
        TComputingScope progress("Exporting to .TXT");
        for (const std::string& name : names) {
            // Each set is finished (its list in place, or none) before the
            // window answers, so Cancel and a close request stop between sets.
            progress.SetLabel("Exporting " + name);
            // Step answers true when the user cancelled or asked to close; the set being reached
            // and all after it count as left, so 10 sets with 4 done leave 6.
            if (progress.Step(n.found, total)) {
                left = total - n.found;
                // Tells a close request apart from Cancel: only Cancel gets the summary box.
                closing = ComputingProgress.CloseRequested();
                break;
            }
            exportOne(FromPath, ToPath, name, Overwrite, n);
        }
    }

    std::string tail = n.unreadable > 0 ? "\r\nUnreadable files: " + std::to_string(n.unreadable) : std::string();
    if (n.notWritten > 0)
        tail += "\r\nFiles not written: " + std::to_string(n.notWritten);
    // Unreadable and unwritten sets are taken off the exported count. Without Overwrite, 10 found,
    // 3 skipped and 1 unreadable give "Files exported: 6"; with Overwrite nothing is skipped, so
    // it is 10 - 1 = 9.
    const int32_t failed = n.unreadable + n.notWritten;
    std::string summary;
    if (Overwrite)
        summary = "Files exported: " + std::to_string(n.found - failed) + "\r\nFiles overwritten: " +
                  std::to_string(n.replaced) + tail;
    else
        summary = "Files found: " + std::to_string(n.found) + "\r\nFiles skipped: " + std::to_string(n.existing) +
                  "\r\nFiles exported: " + std::to_string(n.found - n.existing - failed) + tail;
    if (left > 0)
        summary += "\r\nExport cancelled: " + std::to_string(left) + " files not exported";
    std::string traced = summary;
    // The trace puts the summary on one line, each CR LF becoming ", "; the search goes on from
    // the replacement, which holds no CR LF.
    for (size_t p = traced.find("\r\n"); p != std::string::npos; p = traced.find("\r\n", p))
        traced.replace(p, 2, ", ");
    platform::trace("Folder export: " + traced);
    if (!closing)
        platform::prompt().ask({summary, "", platform::Icon::Information, platform::Buttons::Ok});
    return summary;
}
