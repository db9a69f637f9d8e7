#pragma once
// The derived tables of the selected cast: values interpolated at a list of
// standard depths, and values on a regular grid of depth sections (optionally
// averaged over the repeated passes of a yo-yo profile within a time window).
// This file also owns the three reference lists (standard depths, standard
// temperatures, depth sections) with their settings, and the switches of the
// depth-section table.
//
// The row lists are rebuilt whole from the selection (SelFirst .. SelLast,
// SelUpCast, SelDeepestIndex) and run from shallow to deep. Depths are
// RecordDepth values, so the series cursor must be where the caller wants it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"
#include "terminal/data/meas_store.h"

namespace platform {
class RegistryIniFile;
} // namespace platform

namespace kvdata {

// ---- Reference lists ----

constexpr int StdDepthCount = 33;
constexpr int StdTempCount = 20;

struct TDepthSection {
    double Min = 0;       // depth where the section starts, m
    double Intv = 0;      // grid increment, m
    bool Active = true;
};

std::array<int32_t, StdDepthCount> DefaultStdDepths();
std::array<double, StdTempCount> DefaultStdTemps();
std::array<TDepthSection, 3> DefaultDepthSections();

// The reference lists and the switches of the depth-section table: one
// record, its fields under the names the rest of the program uses.
struct TStdDepthSettings {
    // Entry n of the lists (1-based in the settings and the dialogs) is index n - 1.
    std::array<int32_t, StdDepthCount> StdDepths{};   // m, ascending
    std::array<double, StdTempCount> StdTemps{};      // deg C, descending
    std::array<TDepthSection, 3> DepthSections{};     // section 1 starts at 0, always active

    // Switches of the depth-section table (settings section "Settings").
    bool AvgInStdDepthSect = false;   // gravity and depth-weighted mean columns
    bool ShowDypSectSnitt = false;    // multiple-pass mode: averaged passes are shown
    int32_t StdDypAvgMax = 0;         // multiple-pass mode: deepest row shown, m; 0 shows all
    int32_t StdDypAvgTime = 30;       // multiple-pass mode: averaging window, minutes (>= 1)
};
// Starts with the default lists.
extern TStdDepthSettings StdDepthSettings;
inline std::array<int32_t, StdDepthCount>& StdDepths = StdDepthSettings.StdDepths;
inline std::array<double, StdTempCount>& StdTemps = StdDepthSettings.StdTemps;
inline std::array<TDepthSection, 3>& DepthSections = StdDepthSettings.DepthSections;
inline bool& AvgInStdDepthSect = StdDepthSettings.AvgInStdDepthSect;
inline bool& ShowDypSectSnitt = StdDepthSettings.ShowDypSectSnitt;
inline int32_t& StdDypAvgMax = StdDepthSettings.StdDypAvgMax;
inline int32_t& StdDypAvgTime = StdDepthSettings.StdDypAvgTime;

// Settings keys below the program's key.
extern const char* const StdDepthSection;      // "KV500StdDepth"
extern const char* const StdTempSection;       // "KV500StdTemp"
extern const char* const DepthSectSection;     // "KV500StdDepthSect"

// Reads the three lists from the settings store, starting from the defaults;
// an integer or a Boolean is taken also when it is stored as the text of a
// number (a value copied from an older settings file), and a value that is
// not a number counts as missing.
// Standard depths: keys "1".."33" until the first missing one; entries from
// there on that do not rise above their predecessor are raised to one above
// it, up to the first one that already does; then the list is sorted.
// Standard temperatures likewise from text values with "." or "," (keys
// "1".."20", lowered to one below the predecessor, sorted descending).
// Depth sections: "Min2", "Min3" (integers), "Intv1".."Intv3" (text, used
// when above 0), "Active2", "Active3".
void LoadStdTables(const platform::RegistryIniFile& Store);
// Reads the switches from "Settings" (StdDypAvgTime at least 1), as above.
void LoadStdTableSwitches(const platform::RegistryIniFile& Store);

// What the settings dialogs store. Each sorts or repairs as its dialog does
// and writes the keys. A value with more decimals than its text form has
// (one the dialog left untouched) is written with as many as it needs to
// read back unchanged.
void SaveStdDepths(std::array<int32_t, StdDepthCount> values);  // sorted ascending
void SaveStdTemps(std::array<double, StdTempCount> values);     // sorted descending, 2 decimals
// Min3 not above Min2 becomes Min2 + 1; Min2/Min3 are rewritten as rounded
// integers, the increments as text with one decimal.
void SaveDepthSections(std::array<TDepthSection, 3> sections);

// Cell conversions of the list dialogs: the value a cell's text stands for,
// or Stored when the text does not convert. A temperature cell is read from
// its first 10 characters with the first "," taken as ".".
int32_t StdDepthCellValue(const std::string& Text, int32_t Stored);
double StdTempCellValue(const std::string& Text, double Stored);

// ---- Rows ----

struct TStdDypItem {
    bool Valid = false;       // the row holds values; an invalid row carries only its depth
    TMeasRecord Rec{};        // time bytes (multiple-pass rows), Sal, Cond, Temp, SoundVel; Press = depth
    double RowDepth = 0;      // the row's depth, m
    float OxSat = 0;          // oxygen saturation
    float Opt1 = 0;           // optional channels (compensated values)
    float Opt2 = 0;
    double RowGravity = 0;    // SeriesGravity(RowDepth)
    double MeanSigma = 0;     // depth-weighted mean sigma from the surface to the row
    double MeanSoundVel = 0;  // depth-weighted mean sound velocity from the surface to the row

    void Assign(const TStdDypItem& Source) { *this = Source; }
};

// Running sum of one row position over the passes of a yo-yo profile.
struct TStdDypSumItem {
    static constexpr int ValueCount = 12;  // the values a row carries (see Add)
    TStdDypItem Sum;
    int32_t Count = 0;
    std::array<int32_t, ValueCount> ValueCounts{};  // per value, the rows it was not missing in
    double GridDepth = 0;  // depth of the row position (kept for rows that never got a value)

    // Adds the five record values, RowDepth, OxSat, Opt1, Opt2, RowGravity,
    // MeanSigma and MeanSoundVel of Row, each unless it is missing.
    void Add(const TStdDypItem& Row);
    // Dest.Valid := Count > 0; with values, each sum divided by the number of
    // rows that had the value, or missing (-999) when none had it. A row
    // position that never got a value keeps its depth.
    void GetAverage(TStdDypItem& Dest) const;
};

// The value a fraction W of the way from A to B: missing (-999) when an end
// that carries weight is missing, so that a row between a value and a
// missing one is never given an invented number.
double InterpolateValue(double A, double B, double W);

// One averaging window: its start time and the averaged rows.
struct TStdDypAvgItem {
    TDateTime Time = 0;
    std::vector<TStdDypItem> Rows;
};

// The tables built from the selection: one record, its fields under the
// names the rest of the program uses.
struct TDerivedDepthTables {
    // Rows of the three depth sections for the current selection's depth range,
    // set by ComputeSelectionStats (sizing of the table view).
    std::array<int32_t, 3> SectRows{};
    std::vector<TStdDypItem> StdDepthRows;         // standard-depth table
    std::vector<TStdDypItem> DepthSectRows;        // depth-section table
    std::vector<TStdDypAvgItem> DepthSectPasses;   // averaged windows (multiple-pass mode)
};
extern TDerivedDepthTables DerivedDepthTables;
inline std::array<int32_t, 3>& SectRows = DerivedDepthTables.SectRows;
inline std::vector<TStdDypItem>& StdDepthRows = DerivedDepthTables.StdDepthRows;
inline std::vector<TStdDypItem>& DepthSectRows = DerivedDepthTables.DepthSectRows;
inline std::vector<TStdDypAvgItem>& DepthSectPasses = DerivedDepthTables.DepthSectPasses;

// Fills StdDepthRows for the current selection (empty unless RecordsLoaded).
void BuildStdDepthTable();
// Fills DepthSectRows, and DepthSectPasses in multiple-pass mode.
void BuildDepthSectTable();
// BuildDepthSectTable, then BuildStdDepthTable.
void RebuildDepthSections();
// Empties the three row lists (a set was closed).
void ClearDepthTables();

// The grid steps of the depth sections: (D, s) is a grid depth and its
// 1-based section. Down: the next deeper grid depth; Up: the next shallower
// one, s = 0 when there is none above section 1.
void NextSectionDepthDown(double& D, int& s);
void NextSectionDepthUp(double& D, int& s);

// A depth-section table never grows beyond this many rows per pass (a
// corrupt depth far beyond the ocean's would otherwise run the grid on and on).
constexpr int MaxSectionRows = 200000;

} // namespace kvdata
