#pragma once
// What the Temperature and the Conductivity page of the calibration dialog
// share: their point table and the rules that tie it to the page's buttons and
// fit. Every change of a cell is committed into the table's arrays; a page
// with fewer valid rows than its fit needs switches its fit, test-pad, print,
// write and record buttons off; a commit that asks for it runs the fit.
#include <functional>
#include <string>

#include "terminal/calib/point_table.h"

class TRawPage {
public:
    explicit TRawPage(const TPointTableLayout& layout) : Table(layout) {}
    virtual ~TRawPage() = default;

    TPointTable Table;

    // The fit's Calc, the test pad's Calc and Calc+Print.
    bool CalcEnabled = false;
    // Write and the saving Inst file, enabled by a fit; Day file follows.
    bool WriteEnabled = false;
    // Why the last fit gave no coefficients fit for the instrument, in
    // words; empty after a fit that succeeded. Write stays off while it is
    // set, so a failed fit never reaches the instrument.
    std::string FitFailure;
    bool WriteAllowed() const { return WriteEnabled && FitFailure.empty(); }

    // Valid rows the page's fit needs.
    virtual int RequiredCount() const = 0;
    // The page's fit (its Calc button).
    virtual void Calc() = 0;

    // Commits a cell; with Recalculate the fit runs when Calc is enabled.
    void CommitCell(int col, int row, bool Recalculate);
    void CommitCurrent(bool Recalculate) { CommitCell(Table.CurCol, Table.CurRow, Recalculate); }
    // Every cell of columns 1 and 2, without the fit.
    void CommitAll();
    // Another cell becomes current: the old one is committed with the fit.
    void SelectCell(int col, int row);
    // The grid is left or Enter released in it.
    void LeaveGrid() { CommitCurrent(true); }
    // A row dragged to another position.
    void MoveRow(int from, int to);
    // The up-down control: `rows` data rows.
    void SetRowCount(int rows);

    // Told when the page's rows change under the fit graph (it empties its
    // series) and after every fit (an open fit graph draws again).
    std::function<void()> GraphCleared;
    std::function<void()> Fitted;

protected:
    void fitted()
    {
        if (Fitted)
            Fitted();
    }
};
