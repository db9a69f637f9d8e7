// Polynomial regression with its figures, the exact polynomial through three
// and four points, the F-distribution tail, and the coefficient text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/fit_statistics.h"

using namespace kvdata;

namespace {

// Each value goes to position i + 1, so the arrays the regression reads are filled from index 1
// upward. An empty vector leaves the array as it was.
void fill(FloatArray& a, const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        a.Put(static_cast<int>(i) + 1, v[i]);
}

// The expected tails follow from the standard relation P(F > f) = I_x(df2/2, df1/2) with x = df2 /
// (df2 + df1·f). For example, df1 = 2, df2 = 2 and F = 3 give x = 2/8 = 0.25, and df1 = 2, df2 = 4
// and F = 1 give x = 2/3 and x² = 4/9.
TEST(FitStatistics, FTailIdentities)
{
    struct Case {
        int df1, df2;
        double F, expected;
    } cases[] = {
        {2, 2, 3, 0.25},        // I_x(1, 1) = x
        {2, 4, 1, 4.0 / 9.0},   // I_x(2, 1) = x^2
        {1, 1, 1, 0.5},         // equal degrees of freedom at F = 1
        {5, 5, 1, 0.5},
        {12, 12, 1, 0.5},
        {3, 7, 0, 1.0},         // F = 0: certain to be exceeded
        {4, 3, 0, 1.0},
        {4, 3, 1e12, 0.0},      // large F: never exceeded
        {4, 30, 2.69, 0.0500},  // the 5 % point from the tables
        {10, 20, 2.35, 0.0500},
    };
    // The 5 % points are printed in tables to three figures, so those rows are only held to 1e-3.
    // The exact identities are held to 1e-7.
    for (const auto& c : cases)
        EXPECT_NEAR(FTailProbability(c.df1, c.df2, c.F), c.expected, c.expected == 0.05 ? 1e-3 : 1e-7)
            << c.df1 << ", " << c.df2 << ", " << c.F;
    // LogGamma(5) is ln 4! = ln 24, and LogGamma(0.5) is ln √π.
    EXPECT_NEAR(LogGamma(5.0), std::log(24.0), 1e-9);
    EXPECT_NEAR(LogGamma(0.5), std::log(std::sqrt(M_PI)), 1e-9);
    // The symmetry I_x(a, b) + I_(1-x)(b, a) = 1 checks both tails of the incomplete beta at once.
    EXPECT_NEAR(IncompleteBeta(2.5, 3.5, 0.4) + IncompleteBeta(3.5, 2.5, 0.6), 1.0, 1e-9);
}

TEST(FitStatistics, ExactPolynomialsThroughPoints)
{
    // The points are evaluated in long double from known coefficients. The solver must return them
    // in the order constant, linear, quadratic.
    auto q = [](long double x) { return 0.5L - 1.2L * x + 0.33L * x * x; };
    const auto c = SolveQuadratic3({1.0L, 4.0L, 7.5L}, {q(1), q(4), q(7.5L)});
    EXPECT_NEAR(double(c[0]), 0.5, 1e-14);
    EXPECT_NEAR(double(c[1]), -1.2, 1e-14);
    EXPECT_NEAR(double(c[2]), 0.33, 1e-14);

    auto k = [](long double x) { return -0.14L + 1.2e-3L * x + 3e-8L * x * x - 2e-13L * x * x * x; };
    // The x values lie in the tens of thousands while the coefficients span thirteen orders of
    // magnitude. That is why each tolerance is scaled to its own coefficient.
    const std::array<long double, 4> xs = {15085, 24777, 37543, 42728};
    const auto d = SolveCubic4(xs, {k(xs[0]), k(xs[1]), k(xs[2]), k(xs[3])});
    EXPECT_NEAR(double(d[0]), -0.14, 1e-9);
    EXPECT_NEAR(double(d[1]), 1.2e-3, 1e-12);
    EXPECT_NEAR(double(d[2]), 3e-8, 1e-16);
    EXPECT_NEAR(double(d[3]), -2e-13, 1e-20);
    // Besides the coefficients, the solved cubic must reproduce every given point to 1e-12.
    for (long double x : xs)
        EXPECT_NEAR(double(d[0] + d[1] * x + d[2] * x * x + d[3] * x * x * x), double(k(x)), 1e-12);

    // The same x twice: no solution.
    const auto s3 = SolveQuadratic3({2.0L, 5.0L, 2.0L}, {1.0L, 2.0L, 3.0L});
    // A repeated x fills every coefficient with -999, which CoefficientText below turns into empty
    // text.
    for (long double v : s3)
        EXPECT_EQ(v, -999.0L);
    // Here 0.7 occurs twice among the four x values.
    const auto s4 = SolveCubic4({0.1L, 0.7L, 0.3L, 0.7L}, {1.0L, 2.0L, 3.0L, 4.0L});
    for (long double v : s4)
        EXPECT_EQ(v, -999.0L);
}

TEST(FitStatistics, RegressionOfANearlyStraightLine)
{
    FloatArray x(1), y(1), c(1);
    fill(x, {1, 2, 3, 4, 5});
    fill(y, {2.1, 3.9, 6.2, 7.8, 10.1});
    // Worked case: the mean y is 6.02, Sxy = 19.9 and Sxx = 10, so the slope is 1.99 and the
    // intercept is 6.02 − 5.97 = 0.05. The total sum of squares is 39.708 and the explained one is
    // 1.99² · 10 = 39.601.
    const TRegressionResult r = PolyRegression(5, x, y, 1, c);

    // Coefficients start at index 1 with the constant, then the slope.
    EXPECT_NEAR(c.Get(1), 0.05, 1e-12);
    EXPECT_NEAR(c.Get(2), 1.99, 1e-12);
    EXPECT_DOUBLE_EQ(r.SumX, 15);
    EXPECT_DOUBLE_EQ(r.SumXX, 55);
    const double SSE = 39.708 - 39.601;
    EXPECT_NEAR(r.Variance, SSE / 3, 1e-10);
    EXPECT_NEAR(r.SlopeError, std::sqrt(SSE / 3 / 10), 1e-10);
    EXPECT_NEAR(r.RSquared, 39.601 / 39.708, 1e-12);
    EXPECT_NEAR(r.AdjustedRSquared, 1 - 4.0 / 3.0 * (1 - 39.601 / 39.708), 1e-12);
    // The F checked here divides the total sum of squares over n − 1 = 4 by the residual variance
    // over n − 2 = 3. The probability uses the same 4 and 3 degrees of freedom.
    EXPECT_NEAR(r.F, (39.708 / 4) / (SSE / 3), 1e-6);
    EXPECT_NEAR(r.Probability, FTailProbability(4, 3, r.F), 1e-15);
    EXPECT_GT(r.Probability, 0.0);
    EXPECT_LT(r.Probability, 0.01);
}

TEST(FitStatistics, RegressionRecoversPolynomials)
{
    // A cubic through conductivity-like factors, with n = degree + 2.
    FloatArray x(1), y(1), c(1);
    const std::vector<double> xs = {15085, 24777, 37543, 42728, 50111};
    std::vector<double> ys;
    for (double v : xs)
        ys.push_back(-0.14 + 1.2e-3 * v + 3e-8 * v * v - 2e-13 * v * v * v + (v == 37543 ? 1e-4 : 0));
    fill(x, xs);
    fill(y, ys);
    const TRegressionResult r = PolyRegression(5, x, y, 3, c);
    // The linear term is still recovered to 1e-6 despite the bump.
    EXPECT_NEAR(c.Get(2), 1.2e-3, 1e-6);
    // The adjusted figure uses the factor (n - 1) / 1.
    EXPECT_NEAR(r.AdjustedRSquared, 1 - 4.0 * (1 - r.RSquared), 1e-12);
    EXPECT_LT(r.AdjustedRSquared, 1.0);

    // Points exactly on a quadratic: a perfect fit keeps its coefficients and
    // reports an F test that can not be beaten.
    FloatArray qx(1), qy(1), qc(1);
    for (int i = 1; i <= 6; ++i) {
        qx.Put(i, i);
        qy.Put(i, 0.5 - 1.2 * i + 0.33 * i * i);
    }
    // With six points on a quadratic the residuals vanish, so F exceeds 1e12 and the tail
    // probability is 0.
    const TRegressionResult q = PolyRegression(6, qx, qy, 2, qc);
    EXPECT_NEAR(qc.Get(1), 0.5, 1e-9);
    EXPECT_NEAR(qc.Get(2), -1.2, 1e-9);
    EXPECT_NEAR(qc.Get(3), 0.33, 1e-9);
    EXPECT_NEAR(q.RSquared, 1.0, 1e-12);
    EXPECT_TRUE(q.F > 1e12) << q.F;
    EXPECT_NEAR(q.Probability, 0.0, 1e-12);

    // All y equal: R^2 is 1 and the probability 0, not NaN.
    FloatArray fy(1), fc(1);
    fill(fy, {4, 4, 4, 4});
    // Only the first four x values of qx (1 to 4) are read because n is 4. The total sum of
    // squares is 0, so R² is set to 1 and F to infinity.
    const TRegressionResult f = PolyRegression(4, qx, fy, 1, fc);
    EXPECT_NEAR(fc.Get(1), 4, 1e-12);
    EXPECT_NEAR(fc.Get(2), 0, 1e-12);
    EXPECT_EQ(f.RSquared, 1.0);
    EXPECT_EQ(f.Probability, 0.0);
    EXPECT_TRUE(std::isinf(f.F));
}

TEST(FitStatistics, RegressionRejectsTooFewDistinctX)
{
    struct Case {
        std::vector<double> x;
        int degree;
    } cases[] = {
        {{3, 3, 3, 3, 3}, 1},
        {{1, 1, 2, 2, 2}, 2},
        {{1, 2, 3, 1, 2, 3}, 3},
    };
    for (const auto& c : cases) {
        FloatArray x(1), y(1), out(1);
        fill(x, c.x);
        for (size_t i = 0; i < c.x.size(); ++i)
            y.Put(static_cast<int>(i) + 1, double(i));
        try {
            PolyRegression(static_cast<int>(c.x.size()), x, y, c.degree, out);
            ADD_FAILURE() << "no error for degree " << c.degree;
        } catch (const ERegressionError& e) {
            EXPECT_NE(std::string(e.what()).find("distinct x values are needed"), std::string::npos);
        }
        // The output array stays empty when the regression throws.
        EXPECT_EQ(out.Count(), 0);  // nothing written
    }
}

TEST(CoefficientText, ExponentNotation)
{
    struct Case {
        long double x;
        const char* text;
    } cases[] = {
        {0.001391255L, "+1.3912550000E-03"},
        {0.0L, "+0.0000000000E+00"},
        {-999.0L, "-9.9900000000E+02"},
        {0.08L, "+8.0000000000E-02"},
        {2.7215060000E-04L, "+2.7215060000E-04"},
        {844.13411212L, "+8.4413411212E+02"},
        {-1.5986080000E-07L, "-1.5986080000E-07"},
        {1.23456789012345e-123L, "+1.2345678901E-123"},
        {99999999999.9L, "+1.0000000000E+11"},
    };
    // The format always carries a sign, ten decimals and an exponent of at least two digits.
    // 99999999999.9 rounds up to 1.0000000000E+11.
    for (const auto& c : cases)
        EXPECT_EQ(FormatCoefficient(c.x), c.text);

    // -999, -900, NaN and minus infinity give empty text, while -899.5 is formatted.
    EXPECT_EQ(CoefficientText(-999.0L), "");
    EXPECT_EQ(CoefficientText(-900.0L), "");
    EXPECT_EQ(CoefficientText(-899.5L), "-8.9950000000E+02");
    EXPECT_EQ(CoefficientText(std::numeric_limits<long double>::quiet_NaN()), "");
    EXPECT_EQ(CoefficientText(-std::numeric_limits<long double>::infinity()), "");
    EXPECT_EQ(CoefficientText(0.001391255L), "+1.3912550000E-03");
}

} // namespace
