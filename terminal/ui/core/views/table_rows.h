#pragma once
// The table page as text: the rows of the standard-temperature, standard-
// depth and depth-section tables of the selection as the page shows them.
#include <cstdint>
#include <string>
#include <vector>

namespace kvui {

// Rows of the table of that kind (TTableKind): the crossings of the
// standard temperatures (found first when they are not current), or the
// rows of the standard-depth or depth-section list.
int32_t TableRowCount(int Kind);

// The cells of row Row (from 0) under the table's ColumnCount titles: the
// values with the dates of the table page; a row without values (a standard
// depth above the cast, a standard temperature that was not crossed) shows
// its first value and "- " in every further column.
std::vector<std::string> TableScreenCells(int Kind, int32_t Row, std::size_t ColumnCount);

} // namespace kvui
