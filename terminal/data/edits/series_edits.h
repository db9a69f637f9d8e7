#pragma once
// Edits of the open set's series table: the air pressure (shown in mbar, kept
// in mmHg) and, for probes without salinity or conductivity, the salinity and
// chart datum of each series; the start and end positions; the start times,
// from which every record's time stamp follows. The grids' texts are built
// and read here; the dialogs only show them.
//
// Every edit reads all its rows before any series changes, and writes the
// files through temporary files (the previous ones kept as backups). When a
// write fails the table and the records are put back as they were.
//
// An edit takes only what the user changed: a grid cell whose text differs
// from the text shown for it, a start time that differs from the stored one.
// Everything else keeps its stored value bit for bit (the texts show fewer
// decimals than the values hold), and when no value changes no file is
// written and no backup made.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/series_table.h"

namespace kvdata {

using TGridRows = std::vector<std::vector<std::string>>;

// A cell of a series grid that OK refuses: where it is and what is said.
struct TGridCellError {
    int row = 0;  // grid row (1-based)
    int col = 0;
    std::string message;  // "Error in latitude in line 3"
};

constexpr double MmHgPerMbar = 0.7500616;

// ---- air pressure, salinity and chart datum
// Column headers: "Ser", "First", "Date", "Time", "mbar" and, without
// salinity or conductivity, "Salinity" and "Cart Datum".
std::vector<std::string> BarPressHeaders(bool WithSalinity);
// One row per series of the table.
TGridRows BarPressRows(bool WithSalinity);
// The text of an edited cell of series s (1-based) as it stands once
// accepted: the number, or the stored value when it is not one.
std::string NormaliseBarPressCell(int32_t s, int col, const std::string& text);
// Takes the cells of `rows` whose text differs from `shown` (the rows as
// BarPressRows gave them to the grid) into the table, a cell that is not a
// number keeping the stored value, and writes Base + ".RF2" when a value
// changed. An air pressure the table's single-precision field cannot hold
// ("Error in barometric pressure in line 2") changes nothing and *err tells
// where. False, with *why and the table as it was, when the file could not
// be written.
bool ApplyBarPress(const TGridRows& shown, const TGridRows& rows, bool WithSalinity, const std::string& Base,
                   TGridCellError* err, std::string* why);

// ---- positions: two grid rows per series (start, end), grid row 0 the header
std::vector<std::string> PositionHeaders();
TGridRows PositionRows();  // without the header row
// The text of an edited cell in grid row `row` (1-based) whose current texts
// are `cells`.
std::string NormalisePositionCell(int row, int col, const std::vector<std::string>& cells);

// Reads one row's position: blank "Lat D" gives -999 for both.
bool ParseRowPosition(const std::vector<std::string>& cells, int row, double& Lat, double& Lon,
                      TGridCellError* err);
// Reads every row with a cell whose text differs from `shown` (the rows as
// PositionRows gave them), then takes those rows' positions into the table
// and writes Base + ".RF2" when a value changed; the other rows keep their
// stored positions. On a bad cell nothing changes and *err tells where; on a
// failed write *why says why and the table is as it was.
bool ApplyPositions(const TGridRows& shown, const TGridRows& rows, const std::string& Base, TGridCellError* err,
                    std::string* why);

// ---- start times
// Days of a month in the year of a two-digit year byte.
int MonthDayLimit(uint8_t YearByte, int Month);
// The list row of series i (1-based) of a working table of `count` series:
// i VT first VT last VT count VT TAB yy.mm.dd TAB hh:nn:ss.
std::string SeriesStartRow(const std::vector<TRefRecord>& work, int32_t i, int32_t MeasCount);
// Takes the start times of `work` (entries 1..RefCount) into the table,
// stamps every record from them and writes the set (records, companions and
// the .RF2 as one commit); when no start time differs from the stored one
// nothing changes and nothing is written. False, with *why, table and
// records as they were and every file as it was, when a file could not be
// written.
bool ApplyStartTimes(const std::vector<TRefRecord>& work, std::string* why);

} // namespace kvdata
