#pragma once
// A point table of the calibration dialog: a grid of data rows, each a pair
// (x, y) typed as text, with the two values kept in 1-based arrays. Column 0
// holds the row numbers and row 0 the headings. Committing a cell reads its
// text as a number (either decimal character), keeps it in its array (NaN for
// a text that is no number, an empty cell included) and writes it back
// fixed-point with the table's decimals and "." as decimal character.
#include <array>
#include <string>
#include <vector>

#include "terminal/data/fit_numerics.h"

struct TPointTableLayout {
    std::string Heading1, Heading2;  // "Resistance (R)", "Measured (T)"
    int Decimals1 = 3, Decimals2 = 5;
    bool PositiveX = false;  // a row counts only when its x is above 0
    int InitialRows = 6;
};

class TPointTable {
public:
    static constexpr int MinRows = 3;
    static constexpr int MaxRows = 100;

    explicit TPointTable(const TPointTableLayout& layout);

    const TPointTableLayout Layout;
    kvdata::FloatArray X{1};  // column 1 of data rows 1..n; NaN for an empty cell
    kvdata::FloatArray Y{1};  // column 2
    int ValidCount = 0;  // rows whose two values are numbers (and x > 0 when asked)
    int CurCol = 1, CurRow = 1;  // the remembered current cell

    // Data rows (the grid has one more, the headings).
    int RowCount() const { return static_cast<int>(cells_.size()) - 1; }
    // Text of a cell: column 0 the row number, row 0 the headings.
    std::string Cell(int col, int row) const;
    // The text as typed, not yet committed.
    void SetCell(int col, int row, const std::string& text);

    // Takes a data cell of column 1 or 2 into its array and rewrites its text,
    // then recounts the valid rows; false (nothing done) for any other cell.
    bool Commit(int col, int row);
    bool RowValid(int row);
    void Recount();
    // Sets the number of data rows (3 to 100). Rows taken away lose their
    // values; a row added is empty. True when rows were added.
    bool SetRowCount(int n);
    // Moves data row `from` to position `to` and renumbers the rows; the
    // values follow once the cells are committed again.
    void MoveRow(int from, int to);

private:
    std::vector<std::array<std::string, 3>> cells_;
};
