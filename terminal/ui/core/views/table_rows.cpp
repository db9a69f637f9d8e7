/*
 * Supplies the table page's rows as text. The standard-depth and depth-section tables come from
 * their row lists; the standard-temperature table comes from its crossings, which are found
 * lazily.
 */
#include "terminal/ui/core/views/table_rows.h"

#include <algorithm>

#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"

using namespace kvdata;

namespace kvui {

namespace {

const std::vector<TStdDypItem>* depthRows(int Kind)
{
    // Only the two depth-based kinds have a row list; any other kind is treated as the
    // standard-temperature table.
    if (Kind == tkStdDepths)
        return &StdDepthRows;
    if (Kind == tkDepthSect)
        return &DepthSectRows;
    return nullptr;
}

} // namespace

int32_t TableRowCount(int Kind)
{
    // Without loaded records and a valid selection every table has 0 rows.
    if (!RecordsLoaded || !SelectionValid)
        return 0;
    if (const auto* rows = depthRows(Kind))
        return static_cast<int32_t>(rows->size());
    if (!StdTempCrossingsValid)
        FindStdTempCrossings();
    return StdTempCrossingCount;
}

std::vector<std::string> TableScreenCells(int Kind, int32_t Row, std::size_t ColumnCount)
{
    std::vector<std::string> cells;
    // This bound check goes through TableRowCount, which may itself run FindStdTempCrossings.
    if (Row < 0 || Row >= TableRowCount(Kind))
        return cells;
    TStdDypItem item;
    if (const auto* rows = depthRows(Kind)) {
        item = (*rows)[static_cast<std::size_t>(Row)];
    } else if (!StdTempRow(Row, item)) {
        const int32_t n = StdTempCrossings[static_cast<std::size_t>(Row)].TempNo;
        const double t = n >= 1 && n <= StdTempCount ? StdTemps[static_cast<std::size_t>(n - 1)] : 0.0;
        cells.push_back(FormatFixed(t, 2));
    }
    // Cells are already filled only in that uncrossed case; every other row is formatted by
    // TableRowCells.
    if (cells.empty())
        cells = TableRowCells(Kind, item, 0);
    // The row is padded with "- " up to ColumnCount and never cut short.
    if (!item.Valid)
        cells.resize(std::max<std::size_t>(ColumnCount, cells.size()), "- ");
    return cells;
}

} // namespace kvui
