#pragma once
// The Conductivity page of the calibration dialog: the coefficients a, b, c, d
// that map the instrument's raw conductivity factor N to the conductivity C
// (mS/cm) of a reference, by one of four formulas:
//   0 "a+bx+cx^2+dx^3"    exact through four points, regression above
//   1 "a+bx+cx^2"         exact through three points, regression above
//   2 "1/(a+bx^2.5+c/x)"  minimised from start values
//   3 "a+bx"              straight-line regression
// and its test pad, printout and the values written as A3, B3, C3, D3.
#include <array>
#include <string>
#include <vector>

#include "terminal/calib/cal_shared.h"
#include "terminal/calib/raw_page.h"

class TConductivityPage : public TRawPage {
public:
    TConductivityPage();

    static const std::array<const char*, 4> FormulaTexts;

    TCoefficients Coef{NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
    int Formula = 3;
    int MinCount = 3;
    uint8_t ExitCode = 0;
    std::string BHint;  // "iExit = <code>" after a minimisation that did not end normally

    // The result fields, hidden until revealed by a double click at the
    // dialog's right edge.
    bool ResultsRevealed = false;
    std::string OneMinusR2, P, Ifn, Iexit;
    // Which fields the formula shows.
    bool C3Shown() const { return Formula != 3; }
    bool D3Shown() const { return Formula == 0; }
    bool PShown() const { return ResultsRevealed && Formula != 2; }
    bool IfnShown() const { return ResultsRevealed && Formula == 2; }

    // The test pad: N typed, C shown.
    std::string TestN;
    std::string TestC;

    int RequiredCount() const override { return MinCount; }
    int CondCount() const { return Table.ValidCount; }

    void Calc() override;
    // The formula list's choice; an index outside 0..3 chooses 0.
    void SetFormula(int index);
    // The formula's start values.
    void SetStartCoefficients();
    // The formula with the page's coefficients at x; 0 on an arithmetic error.
    double Model(double x) const;
    void TestPad();
    void RevealResults();

    std::vector<std::string> PrintHeading(const std::string& instrument) const;
    std::string PrintLine() const;
    double TestPadValue() const;

    // A3, B3, C3, D3 with the formula's values (0 for the terms it lacks).
    std::vector<std::string> WriteNames() const { return {"A3", "B3", "C3", "D3"}; }
    std::vector<long double> WriteValues() const;
};
