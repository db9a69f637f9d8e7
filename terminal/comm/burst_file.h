#pragma once
// Burst files: the characters of a burst (fast pressure sampling) captured
// from the instrument link into a ".burst" text file, and their reading into
// a measurement file set (pressure only, records 0.2 s apart).
#include <span>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

// The items of the format and unit boxes of the burst page.
extern const char* const BurstFormats[2];  // "KV500", "Digi"
extern const char* const BurstUnits[3];    // "Decibar", "Bar", "PSI"
// Unit factors to dbar, by unit index.
extern const double BurstUnitFactors[3];

struct TBurstHeader {
    int Format = 0;  // index into BurstFormats
    int Unit = 0;    // index into BurstUnits
    int InstrumentNo = 0;
    kvdata::TDateTime Start = 0;
};

// Line 2 of a burst file: format name, blank, unit name, ":", the time as
// "yyyymmdd-hhnnss", ";" and the instrument number. The names are matched in
// any case ("digi", "psi"). An unreadable time gives Now; an unknown format
// gives format 0 and unit 0, an unknown unit unit 0.
TBurstHeader ParseBurstHeader(const std::string& Line, kvdata::TDateTime Now);
// A data line of the format ("P" then the value for KV500, "*" and the value
// from the sixth character for Digi) as dbar; false for any other line, and
// for a line holding a NUL byte (damaged). An unreadable value is 0.
bool ParseBurstLine(int Format, int Unit, const std::string& Line, double& Dbar);

// What a burst file holds after its first line: the header (its second line;
// without one, format 0, unit 0, number 0 and Now) and the pressures of its
// data lines in dbar, in order, at most MaxMeasCount of them (later data
// lines are ignored).
struct TBurstData {
    TBurstHeader Header;
    std::vector<double> Dbar;
};
// Lines: the file's lines after the first, without their line ends
// (platform/lines.h).
TBurstData ReadBurstLines(std::span<const std::string> Lines, kvdata::TDateTime Now);

// The first line of a burst file, and the start of its second (completed by
// the time and the instrument number).
extern const char* const BurstFirstLine;  // "Burst data from MEVO instrument"
std::string BurstSecondLine(int Format, int Unit, kvdata::TDateTime Now, const std::string& InstrumentNoText);
// The capture file's name for a chosen name: ".burst" is always appended.
std::string BurstCaptureName(const std::string& Chosen);

} // namespace kvcomm
