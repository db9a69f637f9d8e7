#pragma once
// The measurement list as text: the cells of each row in the list's column
// order (the order of BuildColumnTitles), the series marks, the average line
// of the selection, the columns' widths and the range the list scrolls
// through. The list painter draws these texts; it formats nothing itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvui {

// The cells of store record Index with the series cursor at Series (the
// series whose air pressure, salinity, latitude and chart datum apply;
// CurSeries is set to it). One cell per list column: series, measurement
// number, the values the set has, depth, date, time and, with positions
// shown, latitude and longitude (each ending with its hemisphere letter).
// A salinity or density longer than its field width + 2 reads "-  ";
// oxygen concentrations are empty outside the series table. A value that is
// missing or cannot be computed (a concentration of a missing saturation, a
// density of a negative salinity) reads as the set's marker, -999 with the
// column's decimals.
std::vector<std::string> ListCells(int32_t Index, int32_t Series);

// A row as the list paints it.
struct ListRow {
    bool Drawn = false;     // false: left blank (another series while only the selected one is listed)
    bool Inactive = false;  // outside the selection while only the selected series is listed
    bool Mark = false;      // "*" at the left margin: a series starts here
    std::vector<std::string> Cells;
};

// Rows of the list from a first row down, with the series cursor carried
// from row to row: it starts at the last series that begins before the first
// row and moves on over every series that begins at or before a row. When it
// goes, CurSeries is set back to SelSeries.
class ListRowWriter {
public:
    ListRowWriter(int32_t FirstRow, bool OnlySelected);
    ~ListRowWriter();
    ListRowWriter(const ListRowWriter&) = delete;
    ListRowWriter& operator=(const ListRowWriter&) = delete;

    // The next row; rows must be asked for in order, from FirstRow on.
    ListRow Next();
    // The next row without its texts: its store index, or -1 when it is
    // left blank.
    int32_t NextIndex();
    int32_t SeriesCursor() const { return cursor_; }

private:
    int32_t place(ListRow& Row);
    int32_t row_;
    int32_t cursor_ = 0;
    bool onlySelected_;
};

// The averages of the selection (SelMeans), placed like the list's cells:
// empty for the series and measurement columns and from the date on.
std::vector<std::string> AverageCells();

// Per column of the list, the widest texts that the rows First..Last show,
// each with its digits read as "0" (digits are as wide as "0" in the list's
// and the printer's fonts): a missing value's "-999.000" and a long negative
// value count as they are written. Found without writing every row: a
// number's text grows with its size, so of a value column only the largest
// value of either sign is written (beside the marker that a value which
// could not be computed reads as, and where a salinity or density is too
// long for its field the longest text that still fits). The series cursor moves as the list moves it, but is at least
// LeastSeries (the printed list counts records before the first series as
// the first series').
using TColumnTexts = std::vector<std::vector<std::string>>;
TColumnTexts ListWidestTexts(int32_t First, int32_t Last, bool OnlySelected, int32_t LeastSeries = 0);
// Those of the rows the list shows (ListScrollRange) and of its average line.
TColumnTexts ListShownWidestTexts(bool OnlySelected);

// Widths in pixels of the list's columns: each at least its title plus three
// blanks, its field width in digits "0" plus one, and each of its Widest
// texts plus one "0", so that no value runs into the column before it.
// TextWidth measures a UTF-8 text in the list's font.
std::vector<int> ListColumnWidths(const std::function<int(const std::string&)>& TextWidth,
                                  const TColumnTexts& Widest = {});

// Store indexes the list scrolls through while a selection is shown: the
// selected records, or with only the selected series listed the whole
// series. Empty (Last < First) without a selection.
struct ListRange {
    int32_t First = 0;
    int32_t Last = -1;
};
ListRange ListScrollRange(bool OnlySelected);

} // namespace kvui
