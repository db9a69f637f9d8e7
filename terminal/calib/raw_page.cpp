/*
 * Ties the point table's commits to the page's button state and fit. Each commit updates whether
 * Calc and Write are enabled. Moving rows and changing the row count commit again, because the
 * table changes only the text or adds empty rows.
 */
#include "terminal/calib/raw_page.h"

void TRawPage::CommitCell(int col, int row, bool Recalculate)
{
    if (!Table.Commit(col, row))
        return;
    // Calc is enabled once ValidCount reaches RequiredCount. Falling below it also disables Write,
    // but reaching it again does not re-enable Write; that waits for a fit.
    if (Table.ValidCount < RequiredCount()) {
        CalcEnabled = false;
        WriteEnabled = false;
    } else {
        CalcEnabled = true;
    }
    if (Recalculate && CalcEnabled)
        Calc();
}

void TRawPage::CommitAll()
{
    for (int r = 1; r <= Table.RowCount(); ++r)
        for (int c = 1; c <= 2; ++c)
            CommitCell(c, r, false);
}

void TRawPage::SelectCell(int col, int row)
{
    CommitCurrent(true);
    Table.CurCol = col;
    Table.CurRow = row;
}

void TRawPage::MoveRow(int from, int to)
{
    // The table moves only the text, so CommitAll reads every cell into X and Y at its new row
    // before the fit.
    Table.MoveRow(from, to);
    CommitAll();
    CommitCurrent(true);
}

void TRawPage::SetRowCount(int rows)
{
    const int old = Table.RowCount();
    // Added rows are committed so that ValidCount and the button state take them into account.
    if (Table.SetRowCount(rows))
        for (int r = old + 1; r <= Table.RowCount(); ++r) {
            CommitCell(1, r, false);
            CommitCell(2, r, false);
        }
    // The current row is clamped after shrinking, so CommitCurrent commits an existing row.
    if (Table.CurRow > Table.RowCount())
        Table.CurRow = Table.RowCount();
    if (GraphCleared)
        GraphCleared();
    CommitCurrent(true);
}
