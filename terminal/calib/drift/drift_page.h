#pragma once
// The Drift page of the calibration dialog: how an instrument's conductivity
// reading drifts with its own temperature. Three reference levels (rows 2-4 of
// the grid) are read at five bath temperatures, from 20 degrees C down (Low
// group: 20, 15, 10, 5, 0.5) or up (High group: 20, 24, 28, 32, 36); row 1
// holds the temperature a reference thermometer measured at each step. From
// the table the page fits, for the first and the third level, the drift
// against temperature (a quadratic regression: LA, LB, LC or HA, HB, HC) and
// how the drift of the three levels relates to their 20-degree readings (the
// quadratic through the three levels: Z1, Z2, Z3 or H1, H2, H3).
//
// The grid has 12 columns and 5 rows (column 0 and row 0 fixed). For the five
// steps j = 0..4 of the current group (table index k = Dir * j) column 2j+1
// shows the value of step j and column 2j the difference from the 20-degree
// reading; columns 10 and 11 show each level's last difference divided by
// that of the first and of the third level.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "terminal/calib/coefficients/coefficient_dialogue.h"
#include "terminal/data/date_time.h"
#include "terminal/data/fit_numerics.h"

// Bath temperature of each step, index -4..4 (0.5, 5, 10, 15, 20, 24, 28, 32,
// 36): one table for the whole program, changed by loading a drift file.
double& DriftTemp(int k);
void ResetDriftTemps();

// One fit of the page: its points and its coefficients c1 + c2 t + c3 t^2.
struct TDriftFit {
    kvdata::FloatArray X{1}, Y{1}, C{1};
    double R2 = 0;
    void Clear();
    bool HasCoefficients() const { return C.Count() >= 3; }
    // c1 + c2 x + c3 x^2 (coefficients not there count as 0).
    double Model(double x);
};

// A cell of the grid.
struct TDriftCell {
    int Col = 0, Row = 0;
    bool operator==(const TDriftCell&) const = default;
};

class TDriftPage {
public:
    static constexpr int ColCount = 12;
    static constexpr int RowCount = 5;

    // Which fit the graph draws (the graph buttons' tags).
    enum GraphKind { MaxDriftLevel1 = 0, DistributionLevel1 = 1, MaxDriftLevel3 = 2, DistributionLevel3 = 3 };

    TDriftPage();

    // The three reference levels shown in column 0 of rows 2-4.
    std::array<double, 3> Levels{51, 82, 221};
    // -1 Low group, +1 High group.
    int Dir = -1;
    // "High reading " chosen: Write sends the fits of level 1; else level 3.
    bool HighReading = true;
    int GraphKind = MaxDriftLevel1;

    // Table row 1..4 (1 the measured temperature, 2-4 the levels' readings)
    // at step index -4..4; 0 means no value.
    double& Value(int row, int k);
    double Value(int row, int k) const;

    // The fits of a group (-1 or +1), by GraphKind.
    TDriftFit& Fit(int dir, int kind);
    TDriftFit& Fit(int kind) { return Fit(Dir, kind); }

    // Grid texts (column 0 and row 0 the headings).
    std::string Cell(int col, int row) const;
    // The text as typed, not yet committed.
    void SetCell(int col, int row, const std::string& text);

    // The coefficient fields: the three texts of a fit, empty when it has none.
    std::array<std::string, 3> FieldTexts(int kind);
    // Labels of the coefficient rows: {"LA","LB","LC"} and {"Z1","Z2","Z3"} in the
    // Low group, {"HA","HB","HC"} and {"H1","H2","H3"} in the High group.
    std::array<std::string, 3> MaxDriftLabels() const;
    std::array<std::string, 3> DistributionLabels() const;
    // The header above step j (0..4): "20 deg C", "0.5 deg C" (the locale's
    // decimal separator).
    std::string StepHeader(int j) const;

    // ---- editing
    // Takes an odd column below 10 of rows 1-4 into the table, rewrites it
    // and the differences of its row, then the ratios and the fits.
    void CommitCell(int col, int row);
    void CommitCurrent() { CommitCell(Current.Col, Current.Row); }
    // The cell the cursor ends on when the user moves from the current cell
    // to `target` (difference and ratio columns are skipped); the current
    // cell is committed first.
    TDriftCell SelectCell(TDriftCell target);
    // Leaving the grid commits the cell, remembers it and parks the cursor in
    // row 1, column 11; entering it goes back to the remembered cell.
    void LeaveGrid();
    void EnterGrid();
    TDriftCell Current{11, 1};
    TDriftCell Remembered{1, 1};  // column 0: none

    // The group choice: Dir, grid and fits of the new group.
    void SetGroup(int dir);
    // The grid from the table, then the ratios and the fits.
    void FillGrid();
    void UpdateRatios();
    // Calc: all eight fits emptied, the four of the current group fitted.
    void Calc();
    void FitMaxDrift(TDriftFit& fit, int levelRow);
    void FitDistribution(TDriftFit& fit, int levelRow);

    // ---- the instrument
    // Z1..Z3, LA..LC (Low) or H1..H3, HA..HC (High).
    std::vector<std::string> WriteNames() const;
    // The distribution fit then the maximum-drift fit of the chosen level;
    // empty, with *why, unless both fits have all three coefficients.
    std::vector<long double> WriteValues(std::string* why);
    // Writes the six coefficients through the back-up menu (refused when a
    // value is missing).
    TWriteOutcome Write(TCoefficientDialogue& dialogue);

    // ---- the drift file
    // "InstDrift_" + instrument + "_" + yyyymmdd_hhnnss + ".txt".
    static std::string DefaultFileName(const std::string& instrument, kvdata::TDateTime now);
    // The instrument number in a file name "InstDrift_<n>_...", or "" when the
    // part after the prefix is not a whole number above 0.
    static std::string InstrumentFromFileName(const std::string& path);
    // The five lines of the file, CR LF ended.
    std::string FileText() const;
    // Reads the file's lines, whatever their line ends, into the temperatures,
    // the table and the levels (fields with either decimal character; empty
    // or bad fields read 0), then fills the grid. Lines missing at the end
    // leave their values as they were. A file without a reading (no value in
    // rows 1-4 of the table) changes nothing: false.
    bool LoadText(const std::string& text);

    // Told after every change the page made (the window shows it).
    std::function<void()> Changed;

private:
    void setCell(int col, int row, const std::string& text);
    void updateDifferences(int row, int editedCol);
    void commit(int col, int row);

    std::array<std::array<double, 9>, 5> table_{};
    std::array<std::array<TDriftFit, 4>, 2> fits_;
    std::array<std::array<std::string, ColCount>, RowCount> cells_;
};

// A value of the page as shown: fixed-point with the locale's decimal
// separator; a text that reads as zero ("0", "0.00") is empty.
std::string DriftValueText(double value, int decimals);
// numerator / denominator with 2 decimals; empty when the denominator is 0.
std::string RatioText(double numerator, double denominator);
