#pragma once
// The iso-line (section) export: a hydrographic section collected from
// several measurement files, one station each with its distance along the
// section (X), a range of measurements and the bottom depth; written as the
// data file (".DAT": X, negative depth and the parameters of every used
// record) for gridding and contouring, the summary (".DRF") and the blanking
// file (".BLN": two polylines along the bottom).
//
// The station list dialog and the per-station dialog without their widgets,
// and the writer. Choosing files for stations replaces the set in memory;
// writing reads each station's files from disk and leaves the set closed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/data/sensor_mask.h"

// One station of the section.
struct TMyMember {
    std::string FileBase;     // path and base name of the station's set
    int32_t X = 0;            // distance along the section, whole units
    int32_t First = 0;        // measurement number of the first record used
    int32_t Last = 0;         // measurement number of the last record used
    int32_t FirstIndex = 0;   // record index of the first measurement
    int32_t LastIndex = 0;    // record index of the last measurement
    int32_t Depth = 0;        // bottom depth at the station, m
    bool Auto = false;        // the depth is the selection's greatest depth
    uint16_t Series = 1;      // series of the records
};

// What the station dialogs need of the main window.
struct TSectionHost {
    // The open dialog, starting at the current set; the chosen path.
    std::function<std::optional<std::string>(const std::string& start)> ChooseSetFile;
    // The measurement selection dialog (modal); true on OK. With CancelHidden
    // the user must confirm a selection.
    std::function<bool(bool CancelHidden)> ShowSelectDialog;
    // The main window's list is to be redrawn in full.
    std::function<void()> ListFullRedraw;
};

// The per-station dialog ("Select measurements") without its widgets.
class TSurferSelDlgLogic {
public:
    static constexpr const char* Caption = "Select measurements";

    std::string FileBase;  // empty until a file is chosen
    std::string EditFile, EditFirst, EditLast, EditDepth, EditX;
    bool CheckAuto = false;
    bool EditDepthEnabled = true;
    bool SelBtnEnabled = false;

    void FormCreate();
    void FormShow();
    // Choosing the station's file: a missing set is refused with a warning;
    // another set is read and its measurements selected; the set already in
    // memory goes straight to the selection.
    void LoadClick(const TSectionHost& Host);
    // Selecting the measurements again.
    void SelClick(const TSectionHost& Host);
    // "Auto": the depth follows the selection's greatest depth and is locked.
    void CheckAutoClick();
};

// The station list dialog ("Iso line data for SURFER") without its widgets.
class TSurferDlgLogic {
public:
    static constexpr const char* Caption = "Iso line data for SURFER";
    static const char* const Headings[6];  // "St. no", "X pos", "File", "Start", "End", "Depth"

    std::vector<TMyMember> Members;
    kvdata::TSensorMask CommonMask = ~kvdata::TSensorMask(0);
    bool AllOp1 = true;  // every station has an optical oxygen sensor on channel 1
    bool AllOp2 = true;  // ... on channel 2
    int Selected = -1;   // the selected row
    std::string EditLeftX = "0", EditLeftD = "0", EditRightX, EditRightD;

    // Empties the list; the per-station dialog forgets its file.
    void FormShow(TSurferSelDlgLogic& Sel);
    // Before the per-station dialog is shown to add a station.
    void AddPrepare(TSurferSelDlgLogic& Sel) const;
    // The per-station dialog closed with OK: a new station from it, made
    // from the set now in memory (nothing when no file was chosen).
    void AddAccept(const TSurferSelDlgLogic& Sel);
    // Before the per-station dialog is shown to edit row Row: the dialog
    // and the selection take the station's values.
    void EditPrepare(int Row, TSurferSelDlgLogic& Sel) const;
    // The per-station dialog closed with OK after EditPrepare.
    void EditAccept(int Row, const TSurferSelDlgLogic& Sel);

    // The list row of station Row: number, X, file, first and last
    // measurement and depth, with the TAB (left) and char 11 (right) marks.
    std::string RowText(int Row) const;
    // The column set of the data file: the common sensors with salinity,
    // conductivity and temperature.
    kvdata::TSensorMask ColumnSet() const;

private:
    void fillMember(TMyMember& m, const TSurferSelDlgLogic& Sel) const;
};

// The three files of the section (bytes), as the OK button writes them.
struct TSectionFiles {
    std::string Dat, Drf, Bln;
};

// Reads every station from its files on disk and makes the three files for
// the base name Base (path without extension). A record with a missing value
// among those its data row writes, or one that cannot be computed, is left
// out of the data file. Throws std::runtime_error when a station's set cannot
// be read.
TSectionFiles SectionFiles(const TSurferDlgLogic& Dlg, const std::string& Base);

// The blanking file of the stations with the border texts of the dialog.
std::string BlankingFile(const TSurferDlgLogic& Dlg);

// The OK button: gives up the set in memory, asks for the data file's name
// and writes the three files. Errors are reported; nothing is left half
// written. When no station has a row to write, that is said ("No sound
// velocity data in file!") and none of the files is written. MeasFileBase is
// left empty.
void SurferOKBtnClick(const TSurferDlgLogic& Dlg);
