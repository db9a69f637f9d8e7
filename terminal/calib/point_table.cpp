/*
 * Keeps the grid's text in cells_, with row 0 as the headings and column 0 as the row numbers, and
 * mirrors the two data columns into the 1-based X and Y arrays. SetCell changes only the text.
 * Commit parses the text into its array, rewrites it and recounts the valid rows, so X, Y and
 * ValidCount are current only after a commit. Row changes resize or reorder the text and keep the
 * numbering in column 0.
 */
#include "terminal/calib/point_table.h"

#include <algorithm>

#include "terminal/data/helpers.h"

using namespace kvdata;

TPointTable::TPointTable(const TPointTableLayout& layout) : Layout(layout)
{
    // The heading row goes in first, so RowCount (size minus one) starts at 0 and SetRowCount
    // fills every initial row as a new one.
    cells_.push_back({"", Layout.Heading1, Layout.Heading2});
    SetRowCount(Layout.InitialRows);
}

std::string TPointTable::Cell(int col, int row) const
{
    // Reading covers the headings and row numbers too; out-of-range cells give empty text. Writing
    // and committing accept only data cells.
    if (col < 0 || col > 2 || row < 0 || row > RowCount())
        return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TPointTable::SetCell(int col, int row, const std::string& text)
{
    if (col < 1 || col > 2 || row < 1 || row > RowCount())
        return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
}

bool TPointTable::Commit(int col, int row)
{
    if (col < 1 || col > 2 || row < 1 || row > RowCount())
        return false;
    std::string& text = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    double v = NanValue();
    // The decimal character is localised before parsing, so "17,9668" and "17.9668" both read. A
    // failed parse stores NaN.
    if (!TryStrToFloat(LocalizeDecimalSeparator(text), v))
        v = NanValue();
    (col == 1 ? X : Y).Put(row, v);
    // For example, "4,993" in column 2 with Decimals2 of 5 becomes 4.993 and is written back as
    // "4.99300".
    text = IsNanOrInf(v) ? std::string() : FormatFixed(v, col == 1 ? Layout.Decimals1 : Layout.Decimals2);
    Recount();
    return true;
}

bool TPointTable::RowValid(int row)
{
    const double x = X.Get(row), y = Y.Get(row);
    if (IsNanOrInf(x) || IsNanOrInf(y))
        return false;
    // With PositiveX, a row whose x is 0 or negative does not count, even with both values
    // numeric.
    return !Layout.PositiveX || x > 0;
}

void TPointTable::Recount()
{
    ValidCount = 0;
    for (int r = 1; r <= RowCount(); ++r)
        ValidCount += RowValid(r) ? 1 : 0;
}

bool TPointTable::SetRowCount(int n)
{
    // For example, asking for 2 rows gives 3 and asking for 150 gives 100.
    n = std::clamp(n, MinRows, MaxRows);
    const int old = RowCount();
    cells_.resize(static_cast<std::size_t>(n) + 1);
    X.SetCount(n);
    Y.SetCount(n);
    // Only rows beyond the old count are initialised. Shrinking just drops trailing rows, and kept
    // rows stay untouched.
    for (int r = old + 1; r <= n; ++r) {
        cells_[static_cast<std::size_t>(r)] = {std::to_string(r), "", ""};
        X.Put(r, NanValue());
        Y.Put(r, NanValue());
    }
    Recount();
    return n > old;
}

void TPointTable::MoveRow(int from, int to)
{
    const int n = RowCount();
    if (from < 1 || from > n || to < 1 || to > n || from == to)
        return;
    // The row is copied by value before the erase. Moving row 2 to 5 removes it, shifts rows 3..5
    // up and inserts it as row 5. X and Y are not reordered here.
    const auto row = cells_[static_cast<std::size_t>(from)];
    cells_.erase(cells_.begin() + from);
    cells_.insert(cells_.begin() + to, row);
    for (int r = 1; r <= n; ++r)
        cells_[static_cast<std::size_t>(r)][0] = std::to_string(r);
}
