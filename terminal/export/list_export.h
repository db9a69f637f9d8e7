#pragma once
// The measurement list as delimited text: a range of records of the open set
// in one of two layouts, for spreadsheets and for older DOS programs.
//
//   Standard (mode 0)  a header block (source file and instrument, the series
//                      table, optionally the series positions, the column
//                      titles of the measurement list), then one line per
//                      record with every column the set's sensors provide,
//                      the date and time as text, optional per-record
//                      positions and an optional down-cast/up-cast mark.
//   MSDOS (mode 1)     one title line, then a fixed set of columns per record
//                      with the date and time as six integers.
//
// Files are Windows-1252 text with CR LF line ends. Numbers are fixed-point
// with the decimals of their parameter descriptors, at most 10 significant
// digits, and the computer's decimal separator (LC_NUMERIC); the degrees and
// minutes of the per-record positions keep their decimal point. Dates and
// times follow the export date-time format (ExportDateTimeFormat, the
// "ExportLocale" setting, std_tables.h).
//
// The file is written to a temporary name beside it and takes its name only
// when complete: a failed export leaves any earlier file of that name as it
// was and no partial file behind.
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

// Raised when an export file cannot be created, written or put in place.
class EExportWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TListExportMode { lemStandard = 0, lemMsdos = 1 };

// A number as the list writes it: fixed-point with Decimals, rounded to at
// most 10 significant digits, no thousands separator, the computer's decimal
// separator. Values of 10^10 and above take the exponent form. NaN and the
// infinities are written as the missing marker (-999) is.
std::string ListNumberText(double Value, int Decimals);

// |Value| with 5 decimals, Sep, then the first letter of Letters when Value is
// above 0, else the second ("60.50000;N", "0.00000;S").
std::string DecimalDegText(double Value, const std::string& Letters, const std::string& Sep);

// Text with its first degree sign and its first minute mark (') each replaced
// by Sep: degrees, minutes and hemisphere become three fields.
std::string SplitDegMinMarks(const std::string& Text, const std::string& Sep);

// One line of the series table of series Series (1-based): number, interval,
// integration (probes that report it), air pressure in hPa (when supplied),
// and for sets without salinity or conductivity sensors the series salinity
// and chart datum.
void WriteSeriesRow(std::ostream& F, int32_t Series, const std::string& Sep);

// The "Start:", "Mid:" and "End:" position lines of series Series; nothing
// when its start position is missing, only "Start:" when its end position is.
void WritePositionRows(std::ostream& F, int32_t Series, const std::string& Sep);

// Writes records First..Last of the open set to FileName in Mode. With
// Series > 0, First and Last are measurement numbers and the header's series
// and position lines cover that series only; otherwise they are store
// indexes and the header covers every series. Series >= 0 with MarkCast adds
// the "Dc/Uc" column (1 up to the deepest record of the selection, 2 after
// it). IncludePositions is the "Include GPS position" choice: the series
// position table, written when the selected series has a start position.
// Sep is one character (UTF-8). Moves CurSeries through the series written.
// Throws EExportWriteError when the file cannot be written.
void WriteListExport(const std::string& FileName, int Mode, int32_t First, int32_t Last,
                     const std::string& Sep, int32_t Series, bool MarkCast,
                     bool IncludePositions = false);
