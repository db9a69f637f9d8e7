// The calibration fit numerics: models and objective, the quasi-Newton
// minimiser on synthetic sensor data, the fit statistics, the polynomial fit,
// the growable array and the NaN helpers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "terminal/data/fit_numerics.h"

using namespace kvdata;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// Each test writes the shared globals FitType, FitObjectiveMode, FitX, FitY and KelvinOffset.
// SetUp restores them before every test and TearDown restores them again after it, so no test
// depends on the order the tests run in.
class FitNumerics : public ::testing::Test {
protected:
    void SetUp() override
    {
        FitType = 0;
        FitObjectiveMode = 0;
        FitX.fill(0);
        FitY.fill(0);
        KelvinOffset = 273.15;
    }
    void TearDown() override { SetUp(); }

    // Fills slots from index 1 upward and leaves slot 0 and every slot past the list at zero;
    // vec({5, 2}) gives v[1] = 5, v[2] = 2 and v[3] = 0, which the Gaussian test checks later.
    static TFitVector vec(std::initializer_list<double> c)
    {
        TFitVector v{};
        int i = 1;
        for (double x : c)
            v[i++] = x;
        return v;
    }
};

TEST_F(FitNumerics, ModelsAndTheirFallbacks)
{
    struct Case {
        TFitType type;
        std::vector<double> c;
        double x, expected;
    } cases[] = {
        {0, {1, 2, 3, 4}, 2, 0},                                    // no model
        {8, {1, 2, 3, 4}, 2, 0},                                    // no model
        {3, {1, 2}, 3, 7},                                          // straight line
        {5, {1, 2, 3}, 2, 17},                                      // quadratic
        {4, {0.5, 0.001, 4}, 4, 1.0 / (0.5 + 0.001 * 32 + 1)},      // 1/(a + b x^2.5 + c/x)
        {4, {0.5, 0.001, 4}, 0, 0},                                 // c/x divides by zero
        {4, {0.5, 0.001, 4}, -1, 0},                                // root of a negative x
        {2, {5, 2}, 5, 1.0 / (2.5066 * 2)},                         // Gaussian at its centre
        {2, {5, 0}, 5, 0},                                          // zero width
        {1, {5, 2, 0}, 5, 1.0 / (2.5066 * 2)},                      // unskewed at its centre
        {1, {5, -2, 1}, 6, 0},                                      // root of a negative width
        {7, {1e-3, 2e-4, 0, 1e-7}, 0, -99},                         // ln 0
        {6, {1e-3, 2e-4, 1e-7}, -5, -99},                           // ln of a negative x
        {6, {0, 0, 0}, 1000, -99},                                  // zero denominator
    };
    for (const auto& c : cases) {
        FitType = c.type;
        TFitVector v{};
        // Case coefficients go into slots 1..n, the same layout vec builds.
        for (size_t i = 0; i < c.c.size(); ++i)
            v[i + 1] = c.c[i];
        EXPECT_NEAR(FitModel(v, c.x), c.expected, 1e-12) << "type " << int(c.type) << " x " << c.x;
    }

    // The skew term: positive c2 lifts the curve on the near side of the centre.
    FitType = 1;
    // Compares the two curves at x = 4, one unit below the centre at 5.
    EXPECT_GT(FitModel(vec({5, 1, 0.5}), 4), FitModel(vec({5, 1, 0}), 4));

    // Steinhart-Hart: coefficient order as the thermistor page passes them.
    const double L = std::log(5000.0);
    EXPECT_NEAR(SteinhartHart3(1e-7, 2.4e-4, 1.4e-3, 5000),
                1 / (1.4e-3 + 2.4e-4 * L + 1e-7 * L * L * L) - 273.15, 1e-12);
    EXPECT_NEAR(SteinhartHart4(1e-7, 3e-6, 2.4e-4, 1.4e-3, 5000),
                1 / (1.4e-3 + 2.4e-4 * L + 3e-6 * L * L + 1e-7 * L * L * L) - 273.15, 1e-12);
    // The conversion reads the global offset, so changing it moves the result by the same 0.01.
    KelvinOffset = 273.16;
    EXPECT_NEAR(SteinhartHart3(1e-7, 2.4e-4, 1.4e-3, 5000),
                1 / (1.4e-3 + 2.4e-4 * L + 1e-7 * L * L * L) - 273.16, 1e-12);
    // -99 is the "no value" marker that the fallback cases above return.
    EXPECT_TRUE(IsNoValue(-99));
    EXPECT_FALSE(IsNoValue(-98));
}

TEST_F(FitNumerics, ObjectiveSkipsNonPositivePointsAndFloorsTheModel)
{
    FitType = 3;
    FitX[0] = 1, FitY[0] = 2;
    FitX[1] = 2, FitY[1] = 0;    // skipped
    FitX[2] = 3, FitY[2] = -1;   // skipped
    // The line -3 + 0·x is -3 at every x, and slot 4 (55) is not used by a straight line. Only the
    // point (1, 2) counts, and the model is raised to the floor 1e-6: mode 2 gives (2 - 1e-6)²,
    // mode 1 gives ln(2 / 1e-6)².
    const TFitVector c = vec({-3, 0, 0, 55});  // the model is -3 everywhere
    FitEvaluationCount = 0;
    FitObjectiveMode = 2;
    EXPECT_NEAR(FitObjective(c, 3, 2), (2 - 1e-6) * (2 - 1e-6), 1e-12);
    FitObjectiveMode = 1;
    EXPECT_NEAR(FitObjective(c, 3, 2), std::pow(std::log(2 / 1e-6), 2), 1e-9);
    // The counter rises once per FitObjective call.
    EXPECT_EQ(FitEvaluationCount, 2);

    // With fewer than four coefficients the fourth is taken as 0.
    FitType = 7;
    FitObjectiveMode = 2;
    FitX[0] = 3000, FitY[0] = 20;
    const TFitVector sh = vec({1.4e-3, 2.4e-4, 0, 1e-7});
    // The objective is asked for 3 coefficients, so the 1e-7 in slot 4 is ignored. The expected
    // value is the four-term formula with both higher coefficients zero (slot 3 is already 0).
    const double m3 = SteinhartHart4(0, 0, 2.4e-4, 1.4e-3, 3000);
    EXPECT_NEAR(FitObjective(sh, 1, 3), (20 - m3) * (20 - m3), 1e-9);
}

// Synthetic thermistor points on a known curve, fitted from the start values
// the thermistor page uses.
TEST_F(FitNumerics, MinimiserRecoversSteinhartHartCoefficients)
{
    const double A = 1.40e-3, B = 2.37e-4, C = 9.9e-8;
    // Eight resistances from 28000 down to 1200; each y is the exact curve value in Celsius with
    // the fixture's 273.15 offset.
    const double resistances[] = {28000, 16000, 9800, 6000, 3900, 2600, 1750, 1200};
    int n = 0;
    for (double R : resistances) {
        const double L = std::log(R);
        FitX[n] = R;
        FitY[n] = 1 / (A + B * L + C * L * L * L) - 273.15;
        ++n;
    }
    FitType = 6;
    FitObjectiveMode = 2;
    // Start values about 5 to 25 percent away from the true coefficients.
    TFitVector X = vec({1.338e-3, 2.9056e-4, 8.31e-8});
    uint8_t iexit = 99;
    int evaluations = 20000;
    // evaluations goes in as the limit and comes back as the count used; iexit 1 marks a converged
    // run.
    const double f = MinimiseFletcher(X, n, 3, 0, 6, iexit, FitWork, 0, evaluations, 1, 0.005, 5e-6);

    EXPECT_EQ(iexit, 1);
    // More evaluations than the 1 + 3N (10 for N = 3) that a run with no descent uses, and fewer
    // than the limit.
    EXPECT_GT(evaluations, 3 * 3);
    EXPECT_LT(evaluations, 20000);
    EXPECT_LT(f, 1e-8);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(SteinhartHart3(X[3], X[2], X[1], FitX[i]), FitY[i], 1e-4) << "point " << i;
    EXPECT_NEAR(X[1], A, A * 1e-4);
    EXPECT_NEAR(X[2], B, B * 1e-4);
    // C gets a tenfold looser relative tolerance than A and B.
    EXPECT_NEAR(X[3], C, C * 1e-3);

    double SSE, SSR, SST;
    // FitStatistics returns 1 - R², which is near zero for an exact fit.
    EXPECT_LT(FitStatistics(X, n, SSE, SSR, SST), 1e-6);
}

TEST_F(FitNumerics, MinimiserRecoversAGaussian)
{
    const double centre = 5.0, width = 1.5;
    int n = 0;
    // Steps of 0.5 are exact in binary, so the loop reaches 10 and makes 20 points.
    for (double x = 0.5; x <= 10; x += 0.5, ++n) {
        FitX[n] = x;
        // The normalising constant 2.5066 is the one the model uses; see the "Gaussian at its
        // centre" case.
        FitY[n] = std::exp(-(x - centre) * (x - centre) / (2 * width * width)) / (2.5066 * width);
    }
    FitType = 2;
    FitObjectiveMode = 2;
    TFitVector X = vec({4.4, 1.2});
    uint8_t iexit = 99;
    int evaluations = 20000;
    MinimiseFletcher(X, n, 2, 0, 2, iexit, FitWork, 1, evaluations, 1, 0.005, 5e-6);
    EXPECT_EQ(iexit, 1);
    EXPECT_NEAR(X[1], centre, 1e-6);
    EXPECT_NEAR(X[2], width, 1e-6);
    // Only the N = 2 coefficients are varied.
    EXPECT_EQ(X[3], 0.0);  // untouched beyond N
}

TEST_F(FitNumerics, MinimiserEdgeRuns)
{
    // A constant objective (no point above 0): no descent direction, also
    // after the switch to central differences.
    FitType = 3;
    // The single point has y ≤ 0, so it is skipped and the objective is the same for every X.
    FitY[0] = -1;
    for (int N : {1, 2, 3}) {
        TFitVector X = vec({1.5, -2, 3});
        const TFitVector start = X;
        uint8_t iexit = 99;
        int evaluations = 20000;
        MinimiseFletcher(X, 1, N, 0, 3, iexit, FitWork, 0, evaluations, 1, 0.005, 5e-6);
        EXPECT_EQ(iexit, 2) << N;
        EXPECT_EQ(X, start) << N;
        // One evaluation at the start plus three per coefficient; for N = 2 that is 7.
        EXPECT_EQ(evaluations, 1 + 3 * N) << N;
    }

    // The evaluation limit.
    FitType = 2;
    for (int i = 0; i < 20; ++i) {
        FitX[i] = i * 0.5;
        FitY[i] = std::exp(-(FitX[i] - 5) * (FitX[i] - 5) / 2) / 2.5066;
    }
    TFitVector X = vec({3, 2});
    uint8_t iexit = 99;
    // A limit of 10 stops the run with iexit 3. The count may go past the limit by up to 4,
    // because a step already started is finished.
    int evaluations = 10;
    MinimiseFletcher(X, 20, 2, 0, 2, iexit, FitWork, 0, evaluations, 1, 0.005, 5e-6);
    EXPECT_EQ(iexit, 3);
    EXPECT_GE(evaluations, 10);
    EXPECT_LE(evaluations, 10 + 4);

    // Nothing to vary: the objective at X.
    X = vec({5, 1});
    evaluations = 20000;
    // With N = 0 nothing is evaluated, iexit is 1, and the result equals a direct objective call.
    const double f = MinimiseFletcher(X, 20, 0, 0, 2, iexit, FitWork, 0, evaluations, 1, 0.005, 5e-6);
    EXPECT_EQ(iexit, 1);
    EXPECT_EQ(evaluations, 0);
    EXPECT_DOUBLE_EQ(f, FitObjective(X, 20, 0));

    // A coefficient that starts at 0 has no difference step: once central
    // differences are needed the run ends with a math error, not with garbage.
    X = vec({0, 2});
    evaluations = 20000;
    EXPECT_THROW(MinimiseFletcher(X, 20, 2, 0, 2, iexit, FitWork, 0, evaluations, 1, 0.005, 5e-6),
                 EMathError);
}

TEST_F(FitNumerics, StatisticsOfAStraightLine)
{
    // Worked numbers: mean x = 3, mean y = 6.02 and Sxx = 10, so the slope is 19.9/10 = 1.99 and
    // the intercept is 6.02 - 5.97 = 0.05. SST = Σ(y - 6.02)² = 39.708, SSR = 1.99²·10 = 39.601,
    // and SSE = 0.107.
    const double ys[] = {2.1, 3.9, 6.2, 7.8, 10.1};
    for (int i = 0; i < 5; ++i) {
        FitX[i] = i + 1;
        FitY[i] = ys[i];
    }
    FitType = 3;
    const TFitVector c = vec({0.05, 1.99});  // the least-squares line
    double SSE, SSR, SST;
    const double oneMinusR2 = FitStatistics(c, 5, SSE, SSR, SST);
    EXPECT_NEAR(SST, 39.708, 1e-9);
    EXPECT_NEAR(SSR, 1.99 * 1.99 * 10, 1e-9);
    EXPECT_NEAR(SSE, 39.708 - 39.601, 1e-9);
    EXPECT_NEAR(FitRSquared, 39.601 / 39.708, 1e-12);
    EXPECT_NEAR(oneMinusR2, 1 - 39.601 / 39.708, 1e-12);
    // The variance divides SSE by n - 2 = 3; the slope error is √(variance / Sxx).
    EXPECT_NEAR(FitVariance, 0.107 / 3, 1e-9);
    EXPECT_NEAR(FitSlopeError, std::sqrt(0.107 / 3 / 10), 1e-9);
    EXPECT_DOUBLE_EQ(FitSumX, 15);
    EXPECT_DOUBLE_EQ(FitSumXX, 55);
    EXPECT_NEAR(FitSumY, 30.1, 1e-12);

    // ResetFitSums clears the running sums and R² together.
    ResetFitSums();
    EXPECT_EQ(FitSumX, 0);
    EXPECT_EQ(FitRSquared, 0);
}

TEST_F(FitNumerics, PolyFitOfAQuadratic)
{
    std::vector<double> x, y;
    // Eleven exact points from -2 to 3. coef[0] is the constant term and the terms rise from
    // there.
    for (double v = -2; v <= 3; v += 0.5) {
        x.push_back(v);
        y.push_back(0.5 - 1.2 * v + 0.33 * v * v);
    }
    double R = 0, coef[3];
    PolyFit(x, y, 3, static_cast<int>(x.size()), R, coef);
    EXPECT_NEAR(coef[0], 0.5, 1e-10);
    EXPECT_NEAR(coef[1], -1.2, 1e-10);
    EXPECT_NEAR(coef[2], 0.33, 1e-10);
    EXPECT_NEAR(R, 1.0, 1e-6);

    // A straight line through noisy points: R is the correlation coefficient.
    const std::vector<double> lx = {1, 2, 3, 4, 5}, ly = {2.1, 3.9, 6.2, 7.8, 10.1};
    PolyFit(lx, ly, 2, 5, R, coef);
    EXPECT_NEAR(coef[0], 0.05, 1e-10);
    EXPECT_NEAR(coef[1], 1.99, 1e-10);
    // For a straight line, R is √R² with the statistics from the straight-line test.
    EXPECT_NEAR(R, std::sqrt(39.601 / 39.708), 1e-10);

    const std::vector<double> flat = {3, 3, 3, 3};
    // Only the first four x values are used. With y constant SST is zero, and R is still exactly
    // 1.
    PolyFit(lx, flat, 2, 4, R, coef);
    EXPECT_EQ(R, 1.0);
}

TEST_F(FitNumerics, PolyFitErrors)
{
    // All x equal leaves the normal equations with no unique solution once two terms are fitted.
    const std::vector<double> x = {1, 1, 1}, y = {1, 2, 3};
    double R, coef[3];
    struct Case {
        int terms, points;
        const char* message;
    } cases[] = {
        {0, 3, "PolyFit called with less than one term"},
        {2, 1, "PolyFit called with less than two points"},
        {2, 3, "Error in GaussJordan2: matrix is singular"},  // every x the same
    };
    for (const auto& c : cases) {
        try {
            PolyFit(x, y, c.terms, c.points, R, coef);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EMathError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(FitNumerics, FloatArrayGrowsOnDemand)
{
    // With base 1, Get(5) grows the array to count 5 and returns 0. Index 7 is stored in Items[6].
    FloatArray a(1);
    EXPECT_EQ(a.Get(5), 0.0);
    EXPECT_EQ(a.Count(), 5);
    a.Put(7, 2.5);
    EXPECT_EQ(a.Count(), 7);
    EXPECT_EQ(a.Get(7), 2.5);
    EXPECT_EQ(a.Items[6], 2.5);
    EXPECT_EQ(a.Largest, 2.5);

    // Largest keeps the running maximum of stored values, skips NaN, accepts infinity, and is not
    // reset by SetCount.
    a.Put(2, NanValue());
    EXPECT_EQ(a.Largest, 2.5);  // a NaN is not counted
    a.Put(3, Inf);
    EXPECT_EQ(a.Largest, Inf);
    a.SetCount(2);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Largest, Inf);  // resizing does not reset it
    a.SetCount(0);
    EXPECT_EQ(a.Count(), 0);

    try {
        // 10'000'001 is past the allowed index range.
        a.Put(10'000'001, 1);
        ADD_FAILURE() << "no overflow error";
    } catch (const EIndexOverflow& e) {
        EXPECT_STREQ(e.what(), "Index overflow error!");
    }
    // Index 0 is rejected by the array built with base 1.
    EXPECT_THROW(a.Get(0), std::out_of_range);

    FloatArray z(0);
    // The array built with 0 accepts index 0, and count becomes 1.
    z.Put(0, -3);
    EXPECT_EQ(z.Count(), 1);
    EXPECT_EQ(z.Largest, -3);
}

TEST_F(FitNumerics, NanHelpers)
{
    // NanValue has every bit set except the sign bit.
    EXPECT_EQ(std::bit_cast<uint64_t>(NanValue()), 0x7FFFFFFFFFFFFFFFull);
    struct Case {
        double x;
        bool nan, nanOrInf;
    } cases[] = {
        {NanValue(), true, true},
        {std::numeric_limits<double>::quiet_NaN(), true, true},
        {-std::numeric_limits<double>::quiet_NaN(), true, true},
        {Inf, false, true},
        {-Inf, false, true},
        {0.0, false, false},
        {-999.0, false, false},
        {std::numeric_limits<double>::max(), false, false},
    };
    // Both helpers treat a NaN of either sign alike; only IsNanOrInf also accepts ±infinity.
    for (const auto& c : cases) {
        EXPECT_EQ(IsNaN(c.x), c.nan) << c.x;
        EXPECT_EQ(IsNanOrInf(c.x), c.nanOrInf) << c.x;
    }
}

} // namespace
