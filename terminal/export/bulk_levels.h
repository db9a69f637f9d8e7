#pragma once
// The bulk level export: many measurement sets into one text file of
// profiles resampled to whole decibars. For every series of every set a
// header line, then one line per pressure level 1, 2, 3 ... dbar with
// temperature, salinity and, where the instrument has them, fluorescence,
// oxygen concentration and turbidity, each interpolated linearly between the
// records on both sides of the level. Series are separated by "$" lines.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The values of one level's neighbour; -999 is no value.
struct TLevelValues {
    double T = -999;   // temperature
    double S = -999;   // salinity
    double F = -999;   // fluorescence
    double O2 = -999;  // oxygen concentration
    double Tu = -999;  // turbidity
    double P = -999;   // pressure, dbar
};

// The start values of a series: T and S missing; fluorescence, oxygen and
// turbidity 0 where the set has such a sensor; pressure 0.5.
void InitLevelValues(TLevelValues& Values);
// The values of record Index of the open set, series Series (its air
// pressure serves the oxygen concentration). A record without temperature,
// or without salinity in a set that measures it, has no concentration.
void ReadLevelValues(int32_t Index, int32_t Series, TLevelValues& Values);
// Upper + (L - Upper.P) x (Lower - Upper) / (Lower.P - Upper.P).
double InterpolateLevel(double Lower, double Upper, double L, double UpperP, double LowerP);
// The line of level L between Upper and Lower; empty when the upper
// neighbour has no salinity. A value whose neighbours do not both hold one
// is written as blanks.
std::string LevelLine(int32_t L, const TLevelValues& Upper, const TLevelValues& Lower);

// Writes the level profiles of Files (full paths of measurement sets, in
// that order) to OutFile. The sets are read one after the other into the
// store; the last stays open for the caller to close. Any error ends the
// export with "Export error:" and the reason (not in BatchMode) and leaves
// no output file; false then.
bool BulkExportSelected(const std::vector<std::string>& Files, const std::string& OutFile);

// What the bulk command needs of the main window.
struct TBulkExportHost {
    std::function<void()> ShowListPage;
    std::function<void(bool)> Busy;            // the hourglass on and off
    std::function<void()> CloseSeriesFile;
};

// The "Bulk export" command: a file chosen in the source folder names the
// folder; every measurement set there, sorted by name, goes to the output
// chosen next ("toktfil.txt" proposed).
void BulkExportCommand(const TBulkExportHost& Host);
