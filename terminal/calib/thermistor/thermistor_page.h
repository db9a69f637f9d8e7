#pragma once
// The Temperature page of the calibration dialog: the thermistor's
// coefficients from pairs of raw resistance and reference temperature, by
// the Steinhart-Hart relation with three coefficients,
//   1/(T + K) = A + B ln R + C (ln R)^3,
// or four, 1/(T + K) = A + B ln R + C (ln R)^2 + D (ln R)^3, where K is the
// program's Kelvin offset (273.15, or 273.16 with the old constant). Three
// points and three coefficients are solved exactly; otherwise the
// coefficients are fitted by the minimiser, or with four coefficients and
// more than four points by a cubic regression in ln R.
#include <string>
#include <vector>

#include "terminal/calib/cal_shared.h"
#include "terminal/calib/raw_page.h"

class TThermistorPage : public TRawPage {
public:
    TThermistorPage();

    TCoefficients Coef{NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
    int CoefCount = 3;
    bool OldKelvin = false;
    bool Lsqfit = false;  // only with four coefficients
    // The minimiser's exit code of the last fit; above 1 the B field turns
    // red with this hint.
    uint8_t ExitCode = 0;
    std::string BHint;

    // The test pad: R typed, T shown.
    std::string TestR;
    std::string TestT;

    int RequiredCount() const override { return CoefCount; }
    // Valid rows (both values numbers, resistance above 0).
    int TempCount() const { return Table.ValidCount; }

    // The fit (Calc).
    void Calc() override;
    // The test pad's Calc: T from R with the coefficients.
    void TestPad();
    // The check boxes: "4 coefficients", "Old Kelvin constant", "LSQFIT".
    void SetFourCoefficients(bool on);
    void SetOldKelvin(bool on);
    void SetLsqfit(bool on);
    bool LsqfitEnabled() const { return CoefCount == 4; }

    // The model at R with the page's coefficients; 0 for R <= 0.
    double Model(double R) const;

    // The printout's heading block and the line of the test pad's pair.
    std::vector<std::string> PrintHeading(const std::string& instrument) const;
    std::string PrintLine() const;
    // T of the test pad read back as the print reads it (-999 when none).
    double TestPadValue() const;

    // Names and values for the instrument: A1, B1, C1 (and D1); the nominal
    // coefficients in place of the page's when `nominal`.
    std::vector<std::string> WriteNames() const;
    std::vector<long double> WriteValues(bool nominal) const;
};
