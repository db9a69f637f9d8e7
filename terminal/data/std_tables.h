#pragma once
// The three standard tables of the selection as text: standard depths, depth
// sections and standard temperatures, each in two layouts. Layout 1 is a
// table under a header block; layout 2 is one flat line per row with the
// file and series in front, so that many series can be collected in one
// file. Also the cells of a row as the table page shows them, for the
// painters of the main window.
//
// The writers emit Windows-1252 text with CR LF line ends; numbers use "."
// and the decimals of the parameter descriptors. Nothing is written unless a
// set is loaded and a selection made (RecordsLoaded, SelectionValid). The row
// lists must be current (RebuildDepthSections); the standard-temperature
// crossings are found here when they are not.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"
#include "terminal/data/std_depths.h"

namespace kvdata {

// Table kinds, as the table page numbers its views.
enum TTableKind { tkStdTemps = 0, tkStdDepths = 1, tkDepthSect = 2 };

// Date and time format of exported files ("Settings"/"ExportLocale"):
// 0 the computer's own short date and long time, 1 dd.mm.yyyy hh:nn:ss,
// 2 mm/dd/yyyy hh:nn:ss AM/PM. Other values count as 0. The computer's
// formats are those of the C library's time locale (LC_TIME): its date
// format, and its long time format (LongTimePattern).
extern int32_t ExportDateTimeFormat;
std::string ExportDateText(TDateTime DT);
std::string ExportTimeText(TDateTime DT);

// The computer's long time format as a strftime pattern, from the locale's
// time format (T_FMT) and 12-hour time format (T_FMT_AMPM): hours, minutes
// and seconds (with the AM/PM mark of a 12-hour time) in the locale's own
// order, separators and digits, without the zone or any words around the
// time. Seconds missing from the locale's format follow the minutes with the
// separator it puts between hours and minutes ("kl. %H.%M %z" gives
// "%H.%M.%S"). A format without hours and minutes gives "%H:%M:%S".
std::string LongTimePattern(const std::string& TimeFormat, const std::string& AmPmFormat);

// "Up-cast selected" or "Down-cast selected" by SelUpCast.
std::string TableCastCaption();

// The standard-temperature row of crossing entry Entry (0-based): the values
// interpolated between the records on both sides of the crossing, with the
// standard temperature itself as temperature (a value missing on either
// side is missing in the row). False for an entry of a standard temperature
// that was not crossed.
bool StdTempRow(int32_t Entry, TStdDypItem& Row);

// The value cells of a row in column order. Layout 1: the columns the set
// has; Layout 2: the fixed eight value fields, empty where the set lacks the
// quantity; Layout 0: as layout 1 with the table page's date form. An
// invalid row gives its first cell only. A value that is missing or cannot
// be computed from the row's values is written as the set's marker (-999 with
// the column's decimals), never as a number made up from it.
std::vector<std::string> TableRowCells(int Kind, const TStdDypItem& Row, int Layout);

// The column titles of a table (Kind as TTableKind): the vertical quantity
// (standard temperatures: "Temp" first), the measurement list's value
// columns, and for depth sections the mean and date columns that are on.
std::vector<std::string> TableHeaderTitles(int Kind);

// The column titles of layout 1 (Kind as TTableKind), each followed by
// Delim; the line end is the caller's.
void WriteTableColumnHeader(std::ostream& F, int Kind, const std::string& Delim);

// The tables of the current selection. Delim is one character (UTF-8);
// Layout 1 or 2. A stream error is raised as std::ios_base::failure.
void WriteStdDepthTable(std::ostream& F, const std::string& Delim, int Layout);
void WriteDepthSectTable(std::ostream& F, const std::string& Delim, int Layout);
void WriteStdTempTable(std::ostream& F, const std::string& Delim, int Layout);

} // namespace kvdata
