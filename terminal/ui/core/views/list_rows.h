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
// oxygen concentrations are empty outside the series table.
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
    int32_t SeriesCursor() const { return cursor_; }

private:
    int32_t row_;
    int32_t cursor_ = 0;
    bool onlySelected_;
};

// The averages of the selection (SelMeans), placed like the list's cells:
// empty for the series and measurement columns and from the date on.
std::vector<std::string> AverageCells();

// Widths in pixels of the list's columns: each at least its title plus three
// blanks and its field width in digits "0" plus one. TextWidth measures a
// UTF-8 text in the list's font.
std::vector<int> ListColumnWidths(const std::function<int(const std::string&)>& TextWidth);

// Store indexes the list scrolls through while a selection is shown: the
// selected records, or with only the selected series listed the whole
// series. Empty (Last < First) without a selection.
struct ListRange {
    int32_t First = 0;
    int32_t Last = -1;
};
ListRange ListScrollRange(bool OnlySelected);

} // namespace kvui
