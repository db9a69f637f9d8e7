/*
 * Computes the Temperature page's thermistor coefficients and what the page shows, prints and
 * writes from them. Calc gathers the valid rows and then does one of three things: it solves three
 * points exactly by determinants, refuses when there are too few points, or fills the fit arrays
 * and runs the cubic regression or the minimiser. It leaves Coef, FitFailure, ExitCode and BHint
 * set and the buttons enabled before it calls fitted(). The check-box setters change CoefCount,
 * the Kelvin offset or Lsqfit and then rerun Calc. TestPad, Model and the print and write methods
 * read Coef afterwards.
 */
#include "terminal/calib/thermistor/thermistor_page.h"

#include <cmath>

#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/fit_statistics.h"
#include "terminal/calib/print_job.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

// Start values of the minimising fit.
constexpr long double kStart[4] = {1.338e-3L, 2.9056e-4L, 8.31e-8L, 1e-8L};
// The nominal coefficients written with Ctrl held down.
constexpr long double kNominal[4] = {1.391255e-3L, 2.721506e-4L, 1.598608e-7L, 1.598608e-7L};

// Determinant of the 3×3 matrix with rows (a,b,c), (d,e,f) and (g,h,i), expanded along the first
// row.
long double det3(long double a, long double b, long double c, long double d, long double e, long double f,
                 long double g, long double h, long double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

} // namespace

TThermistorPage::TThermistorPage()
    : TRawPage(TPointTableLayout{"Resistance (R)", "Measured (T)", 3, 5, true, 6})
{
}

void TThermistorPage::Calc()
{
    ExitCode = 0;
    FitFailure.clear();
    const int n = TempCount();
    const long double K = KelvinOffset;
    std::vector<int> rows;
    for (int r = 1; r <= Table.RowCount(); ++r)
        if (Table.RowValid(r))
            rows.push_back(r);

    bool tooFew = false;
    // Stays empty when the table has fewer valid rows than CoefCount; the fit is then skipped, and
    // Calc and Write are turned off below.
    if (CoefCount == 3 && n == 3) {
        // Three points, three coefficients: the curve through them.
        long double L[3], y[3];
        for (int i = 0; i < 3; ++i) {
            const double R = Table.X.Get(rows[static_cast<std::size_t>(i)]);
            const double T = Table.Y.Get(rows[static_cast<std::size_t>(i)]);
            // Slots 0..2 keep the resistances and slots 3..5 the temperatures; PrintHeading prints
            // them as its three R/T pairs.
            ExactFitPoints[static_cast<std::size_t>(i)] = R;
            ExactFitPoints[static_cast<std::size_t>(i) + 3] = T;
            L[i] = std::log(static_cast<long double>(R));
            y[i] = 1.0L / (T + K);
        }
        const auto cube = [](long double v) { return v * v * v; };
        // Cramer's rule on rows (1, ln R, (ln R)^3) = 1/(T+K): each coefficient is det with its
        // column replaced by y, divided by det.
        const long double det = det3(1, L[0], cube(L[0]), 1, L[1], cube(L[1]), 1, L[2], cube(L[2]));
        Coef = {det3(y[0], L[0], cube(L[0]), y[1], L[1], cube(L[1]), y[2], L[2], cube(L[2])) / det,
                det3(1, y[0], cube(L[0]), 1, y[1], cube(L[1]), 1, y[2], cube(L[2])) / det,
                det3(1, L[0], y[0], 1, L[1], y[1], 1, L[2], y[2]) / det, NoCoefficient};
        // The determinant is (L[1] - L[0])(L[2] - L[0])(L[2] - L[1])(L[0] +
        // L[1] + L[2]): two equal resistances make it 0, which the expanded
        // sum above misses by its rounding (and gives coefficients of 1E13
        // and more).
        const bool singular = L[0] == L[1] || L[0] == L[2] || L[1] == L[2] || L[0] + L[1] + L[2] == 0;
        if (singular || det == 0 || !std::isfinite(Coef[0]) || !std::isfinite(Coef[1]) || !std::isfinite(Coef[2])) {
            Coef = {NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
            FitFailure = "The fit failed: no curve passes through the three points (two of them have the same "
                         "resistance?).";
        }
    } else if (n < CoefCount) {
        Coef = {NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
        tooFew = true;
    } else {
        // Filled from index 1 on by k, in step with the page's fit arrays at k-1, with a weight of
        // 1 for every point.
        FloatArray lx(1), iy(1);
        int k = 0;
        for (int r : rows) {
            const double R = Table.X.Get(r), T = Table.Y.Get(r);
            ++k;
            lx.Put(k, std::log(R));
            iy.Put(k, 1.0 / (T + static_cast<double>(K)));
            FitX[static_cast<std::size_t>(k - 1)] = R;
            FitY[static_cast<std::size_t>(k - 1)] = T;
            FitWork[static_cast<std::size_t>(k - 1)] = 1.0;
        }
        FitObjectiveMode = 2;
        // The minimiser starts from kStart; with three coefficients the fourth starts at 0 and is
        // cleared after the fit.
        Coef = {kStart[0], kStart[1], kStart[2], CoefCount == 4 ? kStart[3] : 0.0L};
        FitType = CoefCount == 4 ? 7 : 6;
        try {
            // LSQFIT needs more points than coefficients; otherwise all coefficients become
            // NoCoefficient with a message.
            if (Lsqfit && n <= CoefCount) {
                Coef = {NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
                FitFailure = "The least-squares fit (LSQFIT) of four coefficients needs at least five points.";
            } else if (Lsqfit) {
                FloatArray c(1);
                // A degree-3 regression of 1/(T+K) on ln R gives c1..c4 as A, B, C, D in rising
                // powers.
                PolyRegression(n, lx, iy, 3, c);
                Coef = {c.Get(1), c.Get(2), c.Get(3), c.Get(4)};
            } else {
                ExitCode = FitWithMinimiser(n, 2, Coef).ExitCode;
                FitFailure = MinimiserFailureText(ExitCode, n);
            }
        } catch (const std::exception&) {
            // Points the fit cannot take (one resistance for all of them).
            Coef = {NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
            FitFailure = "The fit failed: the points have too few different resistances.";
        }
        // Runs only when no failure was set yet, so an earlier, more specific message is kept.
        for (int i = 0; i < CoefCount && FitFailure.empty(); ++i)
            if (!std::isfinite(Coef[static_cast<std::size_t>(i)]))
                FitFailure = "The fit failed: it gave no finite coefficients for these points.";
    }
    if (CoefCount == 3)
        Coef[3] = NoCoefficient;

    // The B field's hint is shown only for exit codes 2 and above, for example "iExit = 3".
    BHint = ExitCode >= 2 ? "iExit = " + std::to_string(ExitCode) : std::string();
    // Too few points turn off both Calc and Write. Any other outcome turns Write on, even with
    // FitFailure set, and leaves CalcEnabled as it was.
    if (tooFew) {
        CalcEnabled = false;
        WriteEnabled = false;
    } else {
        WriteEnabled = true;
    }
    fitted();
}

double TThermistorPage::Model(double R) const
{
    if (R <= 0)
        return 0;
    // The Steinhart-Hart helpers take the coefficients highest power first, so Coef is passed in
    // reverse order.
    if (CoefCount == 4)
        return SteinhartHart4(static_cast<double>(Coef[3]), static_cast<double>(Coef[2]),
                              static_cast<double>(Coef[1]), static_cast<double>(Coef[0]), R);
    return SteinhartHart3(static_cast<double>(Coef[2]), static_cast<double>(Coef[1]),
                          static_cast<double>(Coef[0]), R);
}

void TThermistorPage::TestPad()
{
    // Unreadable text gives R = 0, which is not usable; T then stays -999 and the pad shows
    // "Error", as it also does when any coefficient in use is missing.
    const double R = StrToFloatDef(LocalizeDecimalSeparator(TestR), 0);
    bool usable = R > 0;
    for (int i = 0; i < CoefCount; ++i)
        usable = usable && !NoCoefficientValue(Coef[static_cast<std::size_t>(i)]);
    const double T = usable ? Model(R) : -999;
    // The models' -99 says the arithmetic failed: no temperature.
    TestT = T > -999 && !IsNoValue(T) ? FormatFixed(T, 10) : "Error";
}

void TThermistorPage::SetFourCoefficients(bool on)
{
    CoefCount = on ? 4 : 3;
    // LSQFIT is only offered with four coefficients, so leaving four clears it.
    if (!on)
        Lsqfit = false;
    CommitCurrent(true);
    // The fit runs even when the commit left it out (its Calc is off).
    Calc();
}

void TThermistorPage::SetOldKelvin(bool on)
{
    OldKelvin = on;
    // Changes K in 1/(T+K), so the fit is rerun for the new offset.
    KelvinOffset = on ? 273.16 : 273.15;
    Calc();
}

void TThermistorPage::SetLsqfit(bool on)
{
    // A request for LSQFIT is refused while the page has three coefficients.
    Lsqfit = on && LsqfitEnabled();
    Calc();
}

std::vector<std::string> TThermistorPage::PrintHeading(const std::string& instrument) const
{
    auto l = PrintoutHeadingStart("Temperature calibration from RAW data.", instrument);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string k = std::to_string(i + 1);
        l.push_back(PrintoutPair("R" + k + " = ", static_cast<double>(ExactFitPoints[i]), "  T" + k + "= ",
                                 static_cast<double>(ExactFitPoints[i + 3]), 2, 5));
    }
    l.push_back("A = " + FormatCoefficient(Coef[0]));
    l.push_back("B = " + FormatCoefficient(Coef[1]));
    l.push_back("C = " + FormatCoefficient(Coef[2]));
    l.push_back("");
    return l;
}

// A TestT of "Error" or empty reads as -999.
double TThermistorPage::TestPadValue() const { return StrToFloatAny(TestT, -999); }

std::string TThermistorPage::PrintLine() const
{
    return PrintoutPair("R = ", StrToFloatAny(TestR, 0), "  T = ", StrToFloatAny(TestT, 0), 2, 5);
}

std::vector<std::string> TThermistorPage::WriteNames() const
{
    std::vector<std::string> names = {"A1", "B1", "C1"};
    if (CoefCount == 4)
        names.push_back("D1");
    return names;
}

std::vector<long double> TThermistorPage::WriteValues(bool nominal) const
{
    std::vector<long double> v;
    // Only the first CoefCount values are given, matching WriteNames: A1..C1, plus D1 with four
    // coefficients.
    for (int i = 0; i < CoefCount; ++i)
        v.push_back(nominal ? kNominal[i] : Coef[static_cast<std::size_t>(i)]);
    return v;
}
