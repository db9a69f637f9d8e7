#pragma once
// The two commands that drive the list writer: the list export of the open
// set (the whole set in one file, one file per series, or the selection) and
// the export of every measurement set of a folder to a Standard list file of
// the same name with the extension ".txt" (the command line's batch export).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the exports need of the main window. Empty members do nothing; the
// main window fills them when it is created.
struct TExportViews {
    std::function<void()> SeriesLoaded;                        // a freshly read set taken into the views
    std::function<void()> RefreshViews;                        // the views redrawn for the set and selection
    std::function<void(const std::string&)> SetStatusText;     // the status bar's text
};
extern TExportViews ExportViews;

// The choices of the export options dialog that the list export uses.
struct TListExportChoices {
    enum { AllInOneFile = 0, SeriesInSeparateFiles = 1, SelectedMeasurements = 2 };
    int Contents = AllInOneFile;
    std::string Sep = ";";          // one character (UTF-8)
    int Mode = 0;                   // 0 Standard (".txt"), 1 MSDOS (".prn")
    bool IncludePositions = false;  // "Include GPS position"
    bool MarkCast = false;          // "Include U/D-cast" (enabled for Contents 1 and 2)
};

// The delimiter of the options dialog's choice: 0 semicolon, 1 tab, 2 the
// first character of the "Other" field, or the default vertical bar when
// that field is empty.
std::string ExportDelimiter(int Choice, const std::string& Other);

// The selection an export moves through the series, and putting it back:
// series, first measurement and count restored, the sensor flags, the
// statistics and the views brought up to date.
struct TSavedSelection {
    int32_t Series = 1;
    int32_t FirstNumber = 0;
    int32_t Count = 0;
};
TSavedSelection SaveExportSelection();
void RestoreExportSelection(const TSavedSelection& Saved);

// The list export command once its options are confirmed: asks for the file
// (save choice "Export to file", ".txt" or ".prn" added to a name without
// "."), asks before replacing files, and writes. The selection is the same
// afterwards as before, also when the user declined or writing failed; a
// write error is reported to the user. Does nothing without an open set.
void ExportListToText(const TListExportChoices& Choices);

// Exports every measurement set (*.kv5 in any letter case) of FromPath to a
// Standard list ToPath + name + ".txt" and shows one summary. Both paths end
// with "/" and ToPath exists. Without Overwrite a set whose ".txt" exists is
// skipped. A set that cannot be read is counted as unreadable ("Unreadable
// files: n"), one whose list cannot be written as not written ("Files not
// written: n"); neither counts as exported and neither leaves a file behind.
// "Files overwritten" counts the files actually replaced. The last set read stays in memory: the caller
// closes it. The summary text is also returned.
// It runs under the progress form (terminal/data/computing.h) and answers the
// window between sets: Cancel stops it there (every list written so far is
// complete) and the summary says how many sets were not exported; after a
// request to close the window it stops the same way and shows no summary.
std::string ExportFolderToText(const std::string& FromPath, const std::string& ToPath, bool Overwrite);

// The names of the measurement sets (*.kv5 in any letter case) of a folder,
// sorted by name without regard to letter case.
std::vector<std::string> MeasurementFilesOf(const std::string& Folder);
