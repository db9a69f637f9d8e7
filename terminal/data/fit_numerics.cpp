/*
 * Numerics for curve fitting on the shared point arrays FitX and FitY and the global FitType.
 * modelValue evaluates the model shapes; FitObjective sums squared residuals, on a log or a plain
 * scale, and counts its calls; MinimiseFletcher searches for the coefficients that minimise it by
 * a quasi-Newton method with finite-difference gradients; FitStatistics then fills the FitSum and
 * quality globals for the result. The file also holds bit-pattern NaN tests, FloatArray, a
 * growable array with a lower bound, and a polynomial least-squares fit whose normal equations are
 * solved by Gauss-Jordan elimination with full pivoting.
 */
#include "terminal/data/fit_numerics.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <string>

namespace kvdata {

TFitWorkspace FitWorkspace;

namespace {

// True for any value but NaN and the infinities.
inline bool ok(double v) { return std::isfinite(v); }

// The model of `type` with coefficients c0..c3; 0 on an arithmetic error.
double modelValue(TFitType type, double c0, double c1, double c2, double c3, double x)
{
    double v = 0.0;
    switch (type) {
    // Types 1 and 2 are bell curves centred on c0 with width c1; type 1 multiplies in a correction
    // scaled by c2.
    case 1: {
        const double z = x - c0;
        const double g = std::exp(-z * z / (2.0 * c1 * c1)) / (2.5066 * c1);
        const double c13 = c1 * c1 * c1;
        v = g * (1.0 - std::sqrt(c13) * (c2 / 2.0) * (z / c1 - z * z * z / (3.0 * c13)));
        break;
    }
    case 2: {
        const double z = x - c0;
        v = std::exp(-z * z / (2.0 * c1 * c1)) / (2.5066 * c1);
        break;
    }
    case 3: v = c0 + c1 * x; break;
    // At x = 0 the c2/x term makes the denominator infinite or NaN, and the result is 0 either
    // way.
    case 4: v = 1.0 / (c0 + c1 * x * x * std::sqrt(x) + c2 / x); break;
    case 5: v = c0 + c1 * x + c2 * x * x; break;
    // The Steinhart-Hart types return their own -99 marker instead of 0. For type 6 the arguments
    // map as A3 = c2, A1 = c1, A0 = c0, so the denominator is c0 + c1 L + c2 L^3.
    case 6: return SteinhartHart3(c2, c1, c0, x);
    case 7: return SteinhartHart4(c3, c2, c1, c0, x);
    default: return 0.0;
    }
    return ok(v) ? v : 0.0;
}

void checkPointCount(int PointCount)
{
    // PointCount indexes FitX and FitY, so counts beyond their capacity throw.
    if (PointCount > FitPointCapacity)
        throw std::out_of_range("A fit holds at most " + std::to_string(FitPointCapacity) +
                                " points");
}

} // namespace

// Anything below -98.5 counts as missing, so the -99 marker is caught while -98 is a value.
bool IsNoValue(double x) { return x < -98.5; }

double SteinhartHart4(double A3, double A2, double A1, double A0, double x)
{
    // A non-positive or NaN x has no logarithm and gives the -99 marker.
    if (!(x > 0.0))
        return -99.0;
    const double L = std::log(x);
    const double den = A0 + A1 * L + A2 * L * L + A3 * L * L * L;
    if (!ok(L) || !ok(den) || den == 0.0)
        return -99.0;
    // 1/den is in kelvin; KelvinOffset turns it into the returned temperature.
    const double t = 1.0 / den - KelvinOffset;
    return ok(t) ? t : -99.0;
}

double SteinhartHart3(double A3, double A1, double A0, double x)
{
    return SteinhartHart4(A3, 0.0, A1, A0, x);
}

double FitModel(const TFitVector& C, double x)
{
    return modelValue(FitType, C[1], C[2], C[3], C[4], x);
}

// The last two parameters are ignored. With N below 4 the fourth coefficient is taken as 0, so a
// three-coefficient fit is not affected by C[4].
double FitObjective(const TFitVector& C, int PointCount, int N, std::string_view, int)
{
    checkPointCount(PointCount);
    // The call count stops at INT32_MAX instead of overflowing.
    if (FitEvaluationCount < INT32_MAX)
        ++FitEvaluationCount;
    const double c3 = N < 4 ? 0.0 : C[4];
    double L = 0.0, Q = 0.0;
    for (int i = 0; i < PointCount; ++i) {
        const double y = FitY[i];
        // Points with y at or below zero, or NaN, are left out of both sums so the logarithm stays
        // defined.
        if (!(y > 0.0))
            continue;
        double m = modelValue(FitType, C[1], C[2], C[3], c3, FitX[i]);
        // A non-positive model value is raised to 1e-6. Example: y = 2 with m = 0 adds log(2e6)^2
        // to L.
        if (m <= 0.0)
            m = 1e-6;
        const double l = std::log(y / m);
        L += l * l;
        Q += (y - m) * (y - m);
    }
    // Mode 1 uses the log-ratio sum; any other mode uses plain squared differences.
    return FitObjectiveMode == 1 ? L : Q;
}

void ResetFitSums()
{
    FitSumX = FitSumXX = FitSumY = FitSumYY = FitSumXY = 0.0;
    FitVariance = FitSlopeError = FitRSquared = 0.0;
}

// Two passes, because the second needs the mean of y from the first. Unlike FitObjective, every
// point counts here, including those with y at or below zero.
double FitStatistics(const TFitVector& C, int PointCount, double& SSE, double& SSR, double& SST)
{
    checkPointCount(PointCount);
    ResetFitSums();
    SSE = SSR = SST = 0.0;
    const double n = PointCount;
    for (int i = 0; i < PointCount; ++i) {
        const double x = FitX[i], y = FitY[i];
        FitSumX += x;
        FitSumXX += x * x;
        FitSumY += y;
        FitSumYY += y * y;
        FitSumXY += x * y;
        const double r = y - FitModel(C, x);
        SSE += r * r;
    }
    for (int i = 0; i < PointCount; ++i) {
        const double d = FitModel(C, FitX[i]) - FitSumY / n;
        SSR += d * d;
    }
    // SST is taken as SSR + SSE, not summed about the mean, and the return value is 1 - SSR/SST.
    SST = SSR + SSE;
    FitVariance = SSE / (n - 2.0);
    // Standard error of a slope: sqrt(variance / (sum x^2 - (sum x)^2 / n)).
    FitSlopeError = std::sqrt(FitVariance / (FitSumXX - FitSumX * FitSumX / n));
    FitRSquared = SST <= 0.0 ? 0.0 : SSR / SST;
    return 1.0 - FitRSquared;
}

// The progress hook that MinimiseFletcher calls when ReportEvery is nonzero does nothing.
void FletcherProgress() {}

// X holds the coefficients in entries 1..N. MaxEvaluations is the evaluation limit on entry and
// the count used on return. IExit comes back as 3 when the limit stopped the search; otherwise it
// is 1 when the last line search started and 2 when the last direction was not downhill. Three
// unnamed parameters and the array are ignored.
double MinimiseFletcher(TFitVector& X, int PointCount, int N, uint8_t, uint8_t, uint8_t& IExit,
                        const TFitArray&, int ReportEvery, int& MaxEvaluations, int, double Eps,
                        double Step)
{
    constexpr int MaxN = 10;
    if (N < 0 || N > MaxN)
        throw std::invalid_argument("The minimiser varies at most 10 coefficients");
    checkPointCount(PointCount);
    FitEvaluationCount = 0;
    IExit = 0;
    // With nothing to vary, the objective at X is the whole result.
    if (N == 0) {
        IExit = 1;
        MaxEvaluations = 0;
        return FitObjective(X, PointCount, N);
    }
    const int n = N;
    const bool hook = ReportEvery != 0;
    const int64_t limit = MaxEvaluations;
    auto objective = [&](const TFitVector& v) { return FitObjective(v, PointCount, N); };

    // The Hessian approximation as L D L^T (L unit lower triangular), from the
    // unit matrix; elements 1..n.
    double D[MaxN + 1], L[MaxN + 1][MaxN + 1];
    for (int i = 1; i <= n; ++i) {
        D[i] = 1.0;
        for (int j = 1; j <= n; ++j)
            L[i][j] = 0.0;
    }
    double dmin = 1.0;
    // XM is taken from the starting X and never updated, so a coefficient starting at 0 gets a
    // zero difference step: the forward gradient becomes 1e30 and the central one throws.
    double XM[MaxN + 1];  // scale of the difference steps and of the accuracy test
    for (int i = 1; i <= n; ++i)
        XM[i] = X[i];

    bool central = false;
    double F = objective(X);
    int64_t IFN = 1;
    // DF is the expected decrease that sets the first trial step below; a non-positive start value
    // uses 1.
    double DF = F <= 0.0 ? 1.0 : F;
    double g[MaxN + 1], gOld[MaxN + 1], s[MaxN + 1], w[MaxN + 1], u[MaxN + 1];

    // Forward differences cost n evaluations, central ones 2n; t is reset after each coordinate so
    // each difference varies one coefficient only.
    auto gradient = [&] {
        TFitVector t = X;
        for (int i = 1; i <= n; ++i) {
            const double z = Step * XM[i];
            if (!central) {
                t[i] = X[i] + z;
                const double f1 = objective(t);
                g[i] = z == 0.0 ? 1e30 : (f1 - F) / z;
            } else {
                if (z == 0.0)
                    throw EMathError("Zero difference step in the minimiser");
                t[i] = X[i] + z;
                const double f1 = objective(t);
                t[i] = X[i] - z;
                const double f2 = objective(t);
                g[i] = (f1 - f2) / (2.0 * z);
            }
            t[i] = X[i];
        }
        IFN += central ? 2 * n : n;
    };

    // One rank-one correction sigma u u^T of the factors (u is overwritten).
    auto correct = [&](double sigma) {
        double v[MaxN + 1], b[MaxN + 1];
        for (int i = 1; i <= n; ++i) {
            double t = u[i];
            for (int j = 1; j < i; ++j)
                t -= L[i][j] * v[j];
            v[i] = t;
        }
        for (int i = 1; i <= n; ++i) {
            double d = D[i] + sigma * v[i] * v[i];
            if (d <= 0.0)
                d = dmin;
            if (d < dmin)
                dmin = d;
            D[i] = d;
            b[i] = v[i] * sigma / d;
            sigma -= d * b[i] * b[i];
        }
        for (int i = 1; i < n; ++i)
            for (int j = i + 1; j <= n; ++j) {
                u[j] -= L[j][i] * v[i];
                L[j][i] += b[i] * u[j];
            }
    };

    enum class Outcome { Step, Failure, Limit };
    TFitVector trial = X;
    auto evaluateAt = [&](double alpha) {
        for (int i = 1; i <= n; ++i)
            trial[i] = X[i] + alpha * s[i];
        ++IFN;
        return objective(trial);
    };

    gradient();
    // The starting gradient can already use up the limit. Example: n = 3 with forward differences
    // needs 1 + 3 = 4 evaluations, so MaxEvaluations 3 returns IExit 3 without a step.
    bool running = IFN < limit;
    if (!running)
        IExit = 3;
    while (running) {
        if (hook)
            FletcherProgress();

        // Search direction: solve L D L^T s = -g.
        for (int i = 1; i <= n; ++i) {
            double t = -g[i];
            for (int j = 1; j < i; ++j)
                t -= L[i][j] * w[j];
            w[i] = t;
        }
        s[n] = w[n] / D[n];
        for (int i = n - 1; i >= 1; --i) {
            double t = w[i] / D[i];
            for (int j = i + 1; j <= n; ++j)
                t -= L[j][i] * s[j];
            s[i] = t;
        }
        // Z is the largest |s_i| / XM_i, so AEPS is the step length at which the largest scaled
        // change equals Eps. Example: s_1 = 0.2 and XM_1 = 2 give Z = 0.1 and, with Eps 1e-5, AEPS
        // = 1e-4.
        double Z = 0.0;
        for (int i = 1; i <= n; ++i)
            if (Z * XM[i] < std::fabs(s[i]))
                Z = XM[i] == 0.0 ? 1e30 : std::fabs(s[i]) / XM[i];
        const double AEPS = Eps / Z;
        double GS0 = 0.0;
        for (int i = 1; i <= n; ++i)
            GS0 += g[i] * s[i];
        IExit = 2;

        Outcome outcome = Outcome::Failure;
        double FF = F, TOT = 0.0;
        // A GS0 that is non-negative or NaN means s is not downhill, and the iteration counts as a
        // failure.
        if (!(GS0 >= 0.0)) {
            // Line search along s.
            double alpha = std::min(-2.0 * DF / GS0, 1.0);
            int INT = 0;
            double F1 = 0.0, F2 = 0.0;
            IExit = 1;
            enum class Stage { Trial, Accept, Reduce, EndTest } stage = Stage::Trial;
            for (bool searching = true; searching;) {
                switch (stage) {
                case Stage::Trial:
                    if (IFN >= limit) {
                        outcome = Outcome::Limit;
                        searching = false;
                        break;
                    }
                    F1 = evaluateAt(alpha);
                    // F2 keeps the previous value for the extrapolation test.
                    if (F1 < F) {
                        F2 = F;
                        TOT += alpha;
                        stage = Stage::Accept;
                    } else {
                        stage = Stage::Reduce;
                    }
                    break;
                case Stage::Accept:
                    X = trial;
                    F = F1;
                    // INT 1 means the step was found by reduction, so the search ends without
                    // extrapolating.
                    if (INT == 1) {
                        stage = Stage::EndTest;
                    } else if (INT == 2) {
                        outcome = Outcome::Step;
                        searching = false;
                    } else {
                        // Extrapolate with the same step from the new point.
                        if (IFN >= limit) {
                            outcome = Outcome::Limit;
                            searching = false;
                            break;
                        }
                        F1 = evaluateAt(alpha);
                        if (F1 >= F) {
                            outcome = Outcome::Step;
                            searching = false;
                            break;
                        }
                        // Both tests on the last three values set INT 2, so the point just
                        // evaluated is accepted and the search ends without another evaluation.
                        if (F1 + F2 >= 2.0 * F && 7.0 * F1 + 5.0 * F2 > 12.0 * F)
                            INT = 2;
                        TOT += alpha;
                        alpha *= 2.0;
                    }
                    break;
                case Stage::Reduce: {
                    // A step already below AEPS ends the search as a failure.
                    if (alpha < AEPS) {
                        outcome = Outcome::Failure;
                        searching = false;
                        break;
                    }
                    alpha /= 2.0;
                    if (IFN >= limit) {
                        outcome = Outcome::Limit;
                        searching = false;
                        break;
                    }
                    F2 = evaluateAt(alpha);
                    if (F2 < F) {
                        TOT += alpha;
                        X = trial;
                        F = F2;
                        stage = Stage::EndTest;
                    } else {
                        // With positive curvature, z times alpha is the minimum of the parabola
                        // through F at 0, F2 at alpha and F1 at twice alpha; otherwise, or below
                        // 0.1, the factor is 0.1.
                        double z = F1 + F > 2.0 * F2 ? 1.0 + 0.5 * (F - F1) / (F + F1 - 2.0 * F2) : 0.1;
                        if (z < 0.1)
                            z = 0.1;
                        alpha *= z;
                        INT = 1;
                        stage = Stage::Trial;
                    }
                    break;
                }
                case Stage::EndTest:
                    // A total movement under AEPS counts as no progress.
                    outcome = TOT < AEPS ? Outcome::Failure : Outcome::Step;
                    searching = false;
                    break;
                }
            }
        }

        if (outcome == Outcome::Limit) {
            IExit = 3;
            break;
        }
        if (outcome == Outcome::Failure) {
            // A failure with forward differences switches for good to central differences and
            // retries; a failure with central differences ends the search.
            if (central)
                break;  // IExit as last set
            central = true;  // for good
            gradient();
            if (IFN >= limit) {
                IExit = 3;
                break;
            }
            continue;
        }

        // New gradient at the accepted point.
        const double alpha = TOT;
        std::copy(std::begin(g), std::end(g), std::begin(gOld));
        gradient();
        if (IFN >= limit) {
            IExit = 3;
            break;
        }
        // The decrease of this iteration sets the first trial step of the next.
        DF = FF - F;
        double DGS = -GS0;
        for (int i = 1; i <= n; ++i)
            DGS += g[i] * s[i];
        // A non-positive change of the directional derivative would break positive definiteness,
        // so the factors are left unchanged.
        if (DGS <= 0.0)
            continue;

        // BFGS update of the factors by two rank-one corrections.
        if (DGS + alpha * GS0 <= 0.0) {
            for (int i = 1; i <= n; ++i)
                u[i] = g[i] - gOld[i];
            correct(1.0 / (alpha * DGS));
            for (int i = 1; i <= n; ++i)
                u[i] = gOld[i];
            correct(1.0 / GS0);
        } else {
            const double zeta = alpha / (DGS - alpha * GS0);
            for (int i = 1; i <= n; ++i)
                u[i] = (DGS * zeta - 1.0) * gOld[i] + g[i];
            correct(1.0 / (zeta * DGS * DGS));
            for (int i = 1; i <= n; ++i)
                u[i] = gOld[i];
            correct(-zeta);
        }
    }

    if (hook)
        FletcherProgress();
    // The final objective call below is not counted here, though FitEvaluationCount counts it.
    MaxEvaluations = static_cast<int>(std::min<int64_t>(IFN, INT32_MAX));
    return objective(X);
}

bool IsNaN(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    // All exponent bits set with a nonzero fraction; infinities, whose fraction is zero, give
    // false.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull &&
           (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

bool IsNanOrInf(double x)
{
    return (std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// Sign clear, exponent and fraction all ones, so IsNaN accepts it.
double NanValue() { return std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull); }

// ---- FloatArray --------------------------------------------------------------

void FloatArray::SetCount(int n)
{
    // A count of zero or less releases the storage; growth pads with 0.0 and shrinking drops the
    // tail. Largest is not reset.
    if (n <= 0) {
        Items.clear();
        Items.shrink_to_fit();
        return;
    }
    Items.resize(static_cast<size_t>(n), 0.0);
}

void FloatArray::EnsureIndex(int Index)
{
    if (Index < LowBound)
        throw std::out_of_range("Index " + std::to_string(Index) + " is below the lower bound " +
                                std::to_string(LowBound));
    // k is the offset from LowBound. Example: LowBound 1, Index 5 and 2 items give k = 4, so the
    // array grows to 5.
    const size_t k = static_cast<size_t>(static_cast<int64_t>(Index) - LowBound);
    if (k < Items.size())
        return;
    // Indexes up to 10,000,000 may grow the array; above that they throw.
    if (Index > 10'000'000)
        throw EIndexOverflow("Index overflow error!");
    Items.resize(k + 1, 0.0);
}

double FloatArray::Get(int Index)
{
    EnsureIndex(Index);
    return Items[static_cast<size_t>(static_cast<int64_t>(Index) - LowBound)];
}

void FloatArray::Put(int Index, double Value)
{
    EnsureIndex(Index);
    Items[static_cast<size_t>(static_cast<int64_t>(Index) - LowBound)] = Value;
    // Largest only rises, and NaN puts are ignored.
    if (!IsNaN(Value) && Value > Largest)
        Largest = Value;
}

// ---- polynomial fit --------------------------------------------------------

namespace {

// Gauss-Jordan elimination with full pivoting; returns the pivot use of each
// column (1 when pivoted once).
std::vector<int> eliminate(TGaussMatrix& A, std::vector<double>& b)
{
    // A is replaced by its inverse and b by the solution. Each step picks the largest remaining
    // element among the unpivoted columns.
    const int n = A.n;
    if (static_cast<int>(b.size()) != n || static_cast<int>(A.a.size()) != n * n)
        throw std::invalid_argument("Matrix and right-hand side do not match");
    std::vector<int> ipiv(n, 0), indxr(n, 0), indxc(n, 0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int irow = -1, icol = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < n; ++k)
                if (ipiv[k] == 0 && std::fabs(A.at(j, k)) > big) {
                    big = std::fabs(A.at(j, k));
                    irow = j;
                    icol = k;
                }
        }
        // No usable pivot left: the column would be chosen a second time.
        if (icol < 0)
            throw EMathError("Error in GaussJordan2: matrix is singular");
        ++ipiv[icol];
        // The pivot row is swapped onto the diagonal, and the swap is recorded in indxr and indxc.
        if (irow != icol) {
            for (int l = 0; l < n; ++l)
                std::swap(A.at(irow, l), A.at(icol, l));
            std::swap(b[irow], b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        const double pivinv = 1.0 / A.at(icol, icol);
        A.at(icol, icol) = 1.0;
        for (int l = 0; l < n; ++l)
            A.at(icol, l) *= pivinv;
        b[icol] *= pivinv;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const double dum = A.at(ll, icol);
            A.at(ll, icol) = 0.0;
            for (int l = 0; l < n; ++l)
                A.at(ll, l) -= A.at(icol, l) * dum;
            b[ll] -= b[icol] * dum;
        }
    }
    // The column swaps are undone in reverse order to unscramble the inverse.
    for (int l = n - 1; l >= 0; --l)
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; ++k)
                std::swap(A.at(k, indxr[l]), A.at(k, indxc[l]));
    return ipiv;
}

} // namespace

// GaussJordan2 relies only on the singular-matrix throw inside eliminate; GaussJordan also
// requires each column to have been pivoted exactly once.
void GaussJordan2(TGaussMatrix& A, std::vector<double>& b) { eliminate(A, b); }

void GaussJordan(TGaussMatrix& A, std::vector<double>& b)
{
    const std::vector<int> ipiv = eliminate(A, b);
    for (int used : ipiv)
        if (used != 1)
            throw EMathError("Error in GaussJordan: matrix is singular");
}

// Coef[j] is the coefficient of x^j, so Terms 2 fits c0 + c1 x. R comes back as sqrt(1 - SSE/SST).
void PolyFit(std::span<const double> X, std::span<const double> Y, int Terms, int PointCount,
             double& R, std::span<double> Coef)
{
    if (Terms <= 0)
        throw EMathError("PolyFit called with less than one term");
    if (PointCount < 2)
        throw EMathError("PolyFit called with less than two points");
    if (X.size() < static_cast<size_t>(PointCount) || Y.size() < static_cast<size_t>(PointCount) ||
        Coef.size() < static_cast<size_t>(Terms))
        throw std::out_of_range("PolyFit called with arrays shorter than the counts");

    // Design matrix M[i][j] = x_i^j.
    std::vector<double> M(static_cast<size_t>(PointCount) * Terms);
    for (int i = 0; i < PointCount; ++i) {
        double v = 1.0;
        for (int j = 0; j < Terms; ++j) {
            M[static_cast<size_t>(i) * Terms + j] = v;
            v *= X[i];
        }
    }
    // Normal equations A = M^T M (lower triangle, mirrored), b = M^T y.
    TGaussMatrix A{Terms, std::vector<double>(static_cast<size_t>(Terms) * Terms, 0.0)};
    std::vector<double> b(Terms, 0.0);
    for (int r = 0; r < Terms; ++r) {
        for (int c = 0; c <= r; ++c) {
            double sum = 0.0;
            for (int i = 0; i < PointCount; ++i)
                sum += M[static_cast<size_t>(i) * Terms + r] * M[static_cast<size_t>(i) * Terms + c];
            A.at(r, c) = sum;
            A.at(c, r) = sum;
        }
        double sum = 0.0;
        for (int i = 0; i < PointCount; ++i)
            sum += M[static_cast<size_t>(i) * Terms + r] * Y[i];
        b[r] = sum;
    }
    GaussJordan(A, b);
    for (int j = 0; j < Terms; ++j)
        Coef[j] = b[j];

    double SSE = 0.0, sumY = 0.0, sumYY = 0.0;
    for (int i = 0; i < PointCount; ++i) {
        double fit = 0.0;
        for (int j = 0; j < Terms; ++j)
            fit += Coef[j] * M[static_cast<size_t>(i) * Terms + j];
        SSE += (fit - Y[i]) * (fit - Y[i]);
        sumY += Y[i];
        sumYY += Y[i] * Y[i];
    }
    const double SST = sumYY - sumY * sumY / PointCount;
    // When all Y are equal, SST is 0 and the ratio is 0, giving R = 1.
    R = SST == 0.0 ? SST : SSE / SST;
    // Example: SSE 2 and SST 8 give 0.25 and R = sqrt(0.75), about 0.866; a ratio of 1 or more
    // gives R = 0.
    R = R >= 1.0 ? 0.0 : std::sqrt(1.0 - R);
}

} // namespace kvdata
