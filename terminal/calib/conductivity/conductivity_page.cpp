/*
 * Fits the conductivity coefficients to the valid rows of the page's point table and evaluates the
 * chosen formula. SetFormula resets the start coefficients, the minimum point count and the
 * revealed result fields, then commits the current cell. Calc fits the valid rows in one of three
 * ways: by polynomial regression, by an exact solve through the first points, or by the minimiser
 * for formula 2. It then checks the values WriteValues yields and calls fitted(). Model and
 * TestPad both go through the same file-local model function, so the graph and the test pad
 * evaluate the same formula.
 */
#include "terminal/calib/conductivity/conductivity_page.h"

#include <cmath>

#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/fit_statistics.h"
#include "terminal/calib/print_job.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

// Start values a, b, c per formula index, read by SetStartCoefficients; formula 2's minimiser
// begins from its row.
constexpr long double kStart[4][3] = {
    {0, 0, 0},
    {-0.1L, 0.012L, 2.9E-11L},
    {-0.00030794104086L, 2.6864204369E-16L, 844.13411212L},
    {-0.14283990884L, 0.0012005064573L, 0},
};

// The formula at x, or NaN where it has no value.
long double model(int formula, const TCoefficients& k, long double x)
{
    switch (formula) {
    case 0: return k[0] + k[1] * x + k[2] * x * x + k[3] * x * x * x;
    case 1: return k[0] + k[1] * x + k[2] * x * x;
    // This formula takes the square root of x and divides by it, so x must be above 0. A zero
    // denominator gives an infinite value, which Model turns into 0 and TestPad into "Error".
    case 2: {
        if (x <= 0)
            return NAN;
        return 1.0L / (std::sqrt(x) * x * x * k[1] + k[0] + k[2] / x);
    }
    case 3: return k[0] + k[1] * x;
    default: return NAN;
    }
}

} // namespace

// Indexed by Formula, in the same order as the cases of model.
const std::array<const char*, 4> TConductivityPage::FormulaTexts = {"a+bx+cx^2+dx^3", "a+bx+cx^2",
                                                                    "1/(a+bx^2.5+c/x)", "a+bx"};

TConductivityPage::TConductivityPage()
    : TRawPage(TPointTableLayout{"Factor (N)", "Measured (C)", 1, 6, false, 5})
{
    SetFormula(3);
}

void TConductivityPage::SetStartCoefficients()
{
    // An out-of-range Formula falls back to row 0. The fourth coefficient always starts at 0.
    const int f = Formula >= 0 && Formula <= 3 ? Formula : 0;
    Coef = {kStart[f][0], kStart[f][1], kStart[f][2], 0};
}

void TConductivityPage::SetFormula(int index)
{
    Formula = index < 0 || index > 3 ? 0 : index;
    // The cubic and the 1/(...) formula need four valid points, the other two need three; e.g.
    // SetFormula(7) chooses formula 0 with MinCount 4.
    MinCount = Formula == 0 || Formula == 2 ? 4 : 3;
    SetStartCoefficients();
    if (GraphCleared)
        GraphCleared();
    // Once revealed, the previous formula's 1-R², Ifn and Iexit are emptied.
    if (ResultsRevealed)
        OneMinusR2.clear(), Ifn.clear(), Iexit.clear();
    CommitCurrent(true);
}

void TConductivityPage::RevealResults()
{
    ResultsRevealed = true;
    // Re-applies the current formula so that the newly revealed fields start empty.
    SetFormula(Formula);
}

void TConductivityPage::Calc()
{
    FitFailure.clear();
    if (CondCount() < MinCount)
        return;  // the button is off: nothing to fit
    // Each fit starts from the formula's start row, so the minimiser does not continue from an
    // earlier result.
    SetStartCoefficients();
    ExitCode = 0;
    std::vector<int> rows;
    for (int r = 1; r <= Table.X.Count(); ++r)
        if (Table.RowValid(r))
            rows.push_back(r);
    const int n = static_cast<int>(rows.size());
    // Copies the valid points into 1-based arrays, fits a polynomial of the given degree and
    // zeroes the coefficients above it; e.g. degree 1 fills Coef[0] and Coef[1] and sets Coef[2]
    // and Coef[3] to 0.
    auto regression = [&](int degree) {
        FloatArray x(1), y(1), c(1);
        for (int i = 0; i < n; ++i) {
            x.Put(i + 1, Table.X.Get(rows[static_cast<std::size_t>(i)]));
            y.Put(i + 1, Table.Y.Get(rows[static_cast<std::size_t>(i)]));
        }
        const TRegressionResult s = PolyRegression(n, x, y, degree, c);
        for (int k = 0; k < 4; ++k)
            Coef[static_cast<std::size_t>(k)] = k <= degree ? c.Get(k + 1) : 0.0;
        OneMinusR2 = FormatCoefficient(1.0L - s.AdjustedRSquared);
        P = FormatCoefficient(s.Probability);
    };
    // Stores the first count valid points as N at ExactFitPoints 12.. and C at 16..; the exact
    // solve and PrintHeading read them there. An exact fit has no regression statistics, so 1-R²
    // and P are emptied.
    auto exactPoints = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ExactFitPoints[12 + static_cast<std::size_t>(i)] = Table.X.Get(rows[static_cast<std::size_t>(i)]);
            ExactFitPoints[16 + static_cast<std::size_t>(i)] = Table.Y.Get(rows[static_cast<std::size_t>(i)]);
        }
        OneMinusR2.clear();
        P.clear();
    };
    try {
        switch (Formula) {
        case 0:
            // Regression with more than four points; otherwise the cubic through the first four.
            if (n > 4) {
                regression(3);
            } else {
                exactPoints(4);
                const auto c = SolveCubic4({ExactFitPoints[12], ExactFitPoints[13], ExactFitPoints[14], ExactFitPoints[15]},
                                           {ExactFitPoints[16], ExactFitPoints[17], ExactFitPoints[18], ExactFitPoints[19]});
                Coef = {c[0], c[1], c[2], c[3]};
            }
            Ifn.clear();
            Iexit.clear();
            break;
        case 1:
            if (n > 3) {
                regression(2);
            } else {
                exactPoints(3);
                const auto c = SolveQuadratic3({ExactFitPoints[12], ExactFitPoints[13], ExactFitPoints[14]},
                                               {ExactFitPoints[16], ExactFitPoints[17], ExactFitPoints[18]});
                Coef = {c[0], c[1], c[2], 0};
            }
            Coef[3] = 0;
            break;
        case 2: {
            for (int i = 0; i < n; ++i) {
                FitX[static_cast<std::size_t>(i)] = Table.X.Get(rows[static_cast<std::size_t>(i)]);
                FitY[static_cast<std::size_t>(i)] = Table.Y.Get(rows[static_cast<std::size_t>(i)]);
                FitWork[static_cast<std::size_t>(i)] = 1.0;
            }
            FitType = 4;
            // Starts from the start coefficients, with the points in FitX/FitY and a weight of 1
            // for each in FitWork.
            const TMinimiserFit m = FitWithMinimiser(n, 2, Coef);
            ExitCode = m.ExitCode;
            FitFailure = MinimiserFailureText(ExitCode, n);
            OneMinusR2 = FormatCoefficient(m.OneMinusR2);
            Ifn = std::to_string(m.Evaluations);
            Iexit = std::to_string(m.ExitCode);
            break;
        }
        case 3:
            regression(1);
            Coef[2] = Coef[3] = 0;
            break;
        }
    } catch (const std::exception&) {
        // Points the fit cannot take (one factor for all of them).
        Coef = {NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient};
        OneMinusR2.clear();
        P.clear();
        FitFailure = "The fit failed: the points have too few different factors.";
    }
    // A fit can finish without an exception and still yield NoCoefficient values. With formula 0
    // or 1 and exactly MinCount points the exact solve was used, so the text points to two points
    // with the same factor.
    if (FitFailure.empty()) {
        const auto values = WriteValues();
        for (long double v : values)
            if (NoCoefficientValue(v)) {
                FitFailure = Formula <= 1 && n == MinCount
                                 ? "The fit failed: no curve passes through the points (two of them have the same "
                                   "factor?)."
                                 : "The fit failed: it gave no finite coefficients for these points.";
                break;
            }
    }
    // Only exit codes above 1 show a hint; 0 and 1 leave BHint empty.
    BHint = ExitCode > 1 ? "iExit = " + std::to_string(ExitCode) : std::string();
    // Reached after every attempted fit, whether it failed or not.
    WriteEnabled = true;
    fitted();
}

double TConductivityPage::Model(double x) const
{
    const long double v = model(Formula, Coef, x);
    // NaN or an infinite value draws as 0.
    return std::isfinite(v) ? static_cast<double>(v) : 0.0;
}

void TConductivityPage::TestPad()
{
    if (Formula < 0 || Formula > 3) {
        TestC.clear();
        return;
    }
    // A test N that does not parse reads 0 and is refused by the N > 0 check.
    const double N = StrToFloatDef(LocalizeDecimalSeparator(TestN), 0);
    // Only the coefficients the formula uses must be set: four for the cubic, two for the straight
    // line, three otherwise.
    const int used = Formula == 0 ? 4 : Formula == 3 ? 2 : 3;
    bool usable = N > 0;
    for (int i = 0; i < used; ++i)
        usable = usable && !NoCoefficientValue(Coef[static_cast<std::size_t>(i)]);
    const long double C = usable ? model(Formula, Coef, N) : NAN;
    TestC = std::isfinite(C) ? FormatFixed(static_cast<double>(C), 10) : "Error";
}

std::vector<std::string> TConductivityPage::PrintHeading(const std::string& instrument) const
{
    auto l = PrintoutHeadingStart("Conductivity calibration from RAW data.", instrument);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string k = std::to_string(i + 1);
        // All four stored exact-fit points are printed, whichever formula is chosen.
        l.push_back(PrintoutPair("N" + k + " = ", static_cast<double>(ExactFitPoints[12 + i]), "  C" + k + "= ",
                                 static_cast<double>(ExactFitPoints[16 + i]), 10, 6));
    }
    // G..J label a..d.
    const char* names[4] = {"G = ", "H = ", "I = ", "J = "};
    for (std::size_t i = 0; i < 4; ++i)
        l.push_back(names[i] + FormatCoefficient(Coef[i]));
    l.push_back("");
    return l;
}

// -999 when TestC holds no number, e.g. "Error".
double TConductivityPage::TestPadValue() const { return StrToFloatAny(TestC, -999); }

std::string TConductivityPage::PrintLine() const
{
    return PrintoutPair("N = ", StrToFloatAny(TestN, 0), "  C = ", StrToFloatAny(TestC, 0), 10, 6);
}

// The terms a formula lacks are written as 0. An out-of-range Formula gives no values, and Calc's
// check then finds nothing to refuse.
std::vector<long double> TConductivityPage::WriteValues() const
{
    switch (Formula) {
    case 0: return {Coef[0], Coef[1], Coef[2], Coef[3]};
    case 1:
    case 2: return {Coef[0], Coef[1], Coef[2], 0};
    case 3: return {Coef[0], Coef[1], 0, 0};
    default: return {};
    }
}
