/*
 * Fits least-squares polynomials by building orthonormal polynomials over the points one degree at
 * a time, accumulating both the fitted values and the power-basis coefficients. It reports R²,
 * adjusted R², the variance, the slope error and an F test. The F tail probability comes from the
 * regularised incomplete beta function, which uses LogGamma for its prefactor and
 * BetaContinuedFraction for its series. SolveQuadratic3 and SolveCubic4 instead solve the system
 * through exactly three or four points by Cramer's rule in long double, returning NoSolution in
 * every slot when it is singular. Nothing is kept between calls.
 */
#include "terminal/calib/fit_statistics.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace kvdata;

namespace {

const char* const DistinctXNeeded = "Fit failed: distinct x values are needed";

} // namespace

double LogGamma(double x)
{
    static const double coefficients[6] = {76.1800917294715,     -86.5053203294168,
                                           24.0140982408309,     -1.23173957245015,
                                           0.00120865097386618, -5.395239384953E-6};
    // Meant for positive x, since the last step divides the series by x and takes its logarithm.
    double tmp = x + 5.5;
    tmp = (x + 0.5) * std::log(tmp) - tmp;
    double ser = 1.00000000019001;
    double y = x;
    for (double c : coefficients) {
        y += 1.0;
        ser += c / y;
    }
    return tmp + std::log(2.506628274631 * ser / x);
}

double BetaContinuedFraction(double a, double b, double x)
{
    constexpr int MAXIT = 100;
    constexpr double EPS = 3E-8;
    constexpr double FPMIN = 1E-30;
    // Any denominator or ratio smaller in size than 1E-30 is replaced by 1E-30, so the divisions
    // 1/d and aa/c never divide by zero.
    auto guard = [](double v) { return std::fabs(v) < FPMIN ? FPMIN : v; };
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0;
    double d = guard(1.0 - qab * x / qap);
    d = 1.0 / d;
    double h = d;
    // Each pass applies the even term and then the odd term of the fraction. The loop stops once
    // the odd term's factor is within 3E-8 of 1; otherwise it returns the value after 100 passes.
    for (int m = 1; m <= MAXIT; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < EPS)
            break;
    }
    return h;
}

double IncompleteBeta(double a, double b, double x)
{
    // bt is the prefactor x^a (1-x)^b / B(a,b). It is set to 0 at the endpoints, where the logs
    // would be infinite, so x = 0 returns 0 and x = 1 returns 1 - 0 = 1.
    const double bt = (x == 0.0 || x == 1.0)
                          ? 0.0
                          : std::exp(LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) +
                                     b * std::log(1.0 - x));
    // Below (a+1)/(a+b+2) the fraction is used as it stands; above it, the symmetry I_x(a,b) = 1 -
    // I_{1-x}(b,a) is used instead.
    if (x < (a + 1.0) / (a + b + 2.0))
        return bt * BetaContinuedFraction(a, b, x) / a;
    return 1.0 - bt * BetaContinuedFraction(b, a, 1.0 - x) / b;
}

double FTailProbability(int df1, int df2, double F)
{
    const double d1 = df1, d2 = df2;
    // F = 0 gives x = 1 and probability 1, while a growing F drives x and the probability towards
    // 0.
    return IncompleteBeta(d2 / 2.0, d1 / 2.0, d2 / (d2 + d1 * F));
}

TRegressionResult PolyRegression(int n, FloatArray& x, FloatArray& y, int degree, FloatArray& c)
{
    if (degree < 1)
        throw ERegressionError("Fit failed: the polynomial needs a degree of at least 1");
    if (n < degree + 2)
        throw ERegressionError("Fit failed: " + std::to_string(degree + 2) +
                               " points or more are needed");
    const int m = degree + 1;
    std::vector<double> X(n), Y(n);
    std::set<double> distinct;
    for (int i = 0; i < n; ++i) {
        X[i] = x.Get(i + 1);
        Y[i] = y.Get(i + 1);
        distinct.insert(X[i]);
    }
    // For example, a line (m = 2) through points that all have x = 3 throws here.
    if (static_cast<int>(distinct.size()) < m)
        throw ERegressionError(DistinctXNeeded);

    TRegressionResult r;
    double sumY = 0.0;
    for (int i = 0; i < n; ++i) {
        r.SumX += X[i];
        r.SumXX += X[i] * X[i];
        sumY += Y[i];
    }
    const double dn = n;
    const double meanY = sumY / dn;

    // Values of the current and the previous orthonormal polynomial at the
    // points, and their coefficients in the power basis (index 1..m).
    std::vector<double> p(n, 1.0 / std::sqrt(dn)), pPrev(n, 0.0), yFit(n);
    std::vector<double> P(m + 1, 0.0), PPrev(m + 1, 0.0), C(m + 1, 0.0);
    // P[k] is the coefficient of x^(k-1). P[0] stays 0, so the shift to P[k-1] in the recurrence
    // multiplies by x. The start polynomial is the constant 1/sqrt(n), which has unit norm over
    // the n points.
    P[1] = 1.0 / std::sqrt(dn);
    double beta = std::sqrt(dn);
    double alpha = r.SumX / dn;

    // s is the projection of y onto the current orthonormal polynomial. The fit so far is the sum
    // of these projections times their polynomials, in yFit for the values and in C for the
    // coefficients.
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += Y[i] * p[i];
    for (int i = 0; i < n; ++i)
        yFit[i] = s * p[i];
    C[1] = P[1] * s;

    double V = 0.0;
    bool allYEqual = true;
    for (int i = 1; i < n; ++i)
        allYEqual = allYEqual && Y[i] == Y[0];
    for (int j = 2; j <= m; ++j) {
        const double alphaJ = alpha, betaJ = beta;
        double norm = 0.0;
        for (int i = 0; i < n; ++i) {
            // This is the three-term recurrence q = (x - alpha) p - beta pPrev, where alpha is the
            // p²-weighted mean of x and beta the previous norm. pPrev is zero on the first pass,
            // so the starting beta has no effect.
            const double q = (X[i] - alphaJ) * p[i] - betaJ * pPrev[i];
            pPrev[i] = p[i];
            p[i] = q;
            norm += q * q;
        }
        norm = std::sqrt(norm);
        // A zero or non-finite norm means the points cannot carry another independent term.
        if (!(norm > 0.0) || !std::isfinite(norm))
            throw ERegressionError(DistinctXNeeded);
        for (int i = 0; i < n; ++i)
            p[i] /= norm;
        alpha = 0.0;
        for (int i = 0; i < n; ++i)
            alpha += p[i] * p[i] * X[i];
        beta = norm;
        s = 0.0;
        for (int i = 0; i < n; ++i)
            s += Y[i] * p[i];
        // The loop runs downwards so that P[k-1] still holds the old coefficient when P[k] is
        // updated; it applies the same recurrence to the coefficients as to the values.
        for (int k = j; k >= 1; --k) {
            const double next = (P[k - 1] - alphaJ * P[k] - betaJ * PPrev[k]) / norm;
            PPrev[k] = P[k];
            P[k] = next;
        }
        for (int i = 0; i < n; ++i)
            yFit[i] += s * p[i];
        for (int k = 1; k <= m; ++k)
            C[k] += P[k] * s;

        // Figures of the fit with j terms.
        double SSE = 0.0, SSR = 0.0;
        for (int i = 0; i < n; ++i) {
            SSE += (Y[i] - yFit[i]) * (Y[i] - yFit[i]);
            SSR += (yFit[i] - meanY) * (yFit[i] - meanY);
        }
        const double SST = SSR + SSE;
        // Since n >= degree + 2, n - j is at least 1 for every j up to m, so V is set on every
        // pass.
        if (n - j > 0)
            V = SSE / (n - j);
        r.Variance = V;
        // Uses the spread of x, SumXX - SumX²/n.
        r.SlopeError = std::sqrt(V / (r.SumXX - r.SumX * r.SumX / dn));
        // Each pass overwrites the figures, so the result describes the fit with all m terms. A
        // zero SST leaves RSquared as it was.
        if (SST != 0.0)
            r.RSquared = SSR / SST;
        if (allYEqual || V == 0.0) {
            // No residual at all: a perfect fit (all y equal is one, whatever
            // rounding leaves in the sums).
            if (allYEqual)
                r.RSquared = 1.0;
            r.F = std::numeric_limits<double>::infinity();
            r.Probability = 0.0;
        } else {
            r.F = (SST / (n - 1)) / V;
            // Degrees of freedom n - 1 and n - j, matching the way the ratio above is formed.
            r.Probability = FTailProbability(n - 1, n - j, r.F);
        }
    }
    for (int k = 1; k <= m; ++k)
        c.Put(k, C[k]);
    const int dfAdj = n - degree - 1;
    // dfAdj = n - degree - 1 is at least 1 after the point check. Example: n 5, degree 1 and R²
    // 0.9 give 1 - 4/3 · 0.1, about 0.867.
    r.AdjustedRSquared =
        dfAdj != 0 ? 1.0 - double(n - 1) / dfAdj * (1.0 - r.RSquared) : r.RSquared;
    return r;
}

namespace {

using LD = long double;

// Compares every pair, and only exact equality counts.
bool anyEqual(const LD* x, int count)
{
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (x[i] == x[j])
                return true;
    return false;
}

LD det3(LD a11, LD a12, LD a13, LD a21, LD a22, LD a23, LD a31, LD a32, LD a33)
{
    // Rule of Sarrus: the three diagonal products minus the three anti-diagonal products.
    return a11 * a22 * a33 + a12 * a23 * a31 + a13 * a21 * a32 - a13 * a22 * a31 -
           a11 * a23 * a32 - a12 * a21 * a33;
}

// Full expansion of a 4x4 determinant along its first row.
LD det4(const LD m[4][4])
{
    LD sum = 0.0L;
    // Each minor drops row 0 and column col and is filled row by row from rows 1 to 3; the signs
    // alternate +, -, +, - across the columns.
    for (int col = 0; col < 4; ++col) {
        LD minor[9];
        int k = 0;
        for (int r = 1; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (c != col)
                    minor[k++] = m[r][c];
        const LD d = det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6],
                          minor[7], minor[8]);
        sum += (col % 2 == 0 ? 1.0L : -1.0L) * m[0][col] * d;
    }
    return sum;
}

} // namespace

std::array<LD, 3> SolveQuadratic3(const std::array<LD, 3>& x, const std::array<LD, 3>& y)
{
    const LD x1 = x[0], x2 = x[1], x3 = x[2];
    const LD y1 = y[0], y2 = y[1], y3 = y[2];
    // The determinant of the rows [1, x, x²]; the anyEqual test adds an exact check for repeated
    // x.
    const LD det = x3 * x3 * x2 + x1 * x1 * x3 + x2 * x2 * x1 - x2 * x2 * x3 - x3 * x3 * x1 -
                   x1 * x1 * x2;
    if (det == 0.0L || anyEqual(x.data(), 3))
        return {NoSolution, NoSolution, NoSolution};
    // Cramer's rule: each coefficient is the determinant with its column replaced by y, divided by
    // det. Example: the points (0,1), (1,2) and (2,5) give det 2 and c = {1, 0, 1}, that is y = 1
    // + x².
    const LD c1 = (x3 * x3 * x2 * y1 + x1 * x1 * x3 * y2 + x2 * x2 * x1 * y3 - x2 * x2 * x3 * y1 -
                   x3 * x3 * x1 * y2 - x1 * x1 * x2 * y3) /
                  det;
    const LD c2 = (x3 * x3 * y2 + x1 * x1 * y3 + x2 * x2 * y1 - x2 * x2 * y3 - x3 * x3 * y1 -
                   x1 * x1 * y2) /
                  det;
    const LD c3 = (x2 * y3 + x3 * y1 + x1 * y2 - x3 * y2 - x1 * y3 - x2 * y1) / det;
    return {c1, c2, c3};
}

std::array<LD, 4> SolveCubic4(const std::array<LD, 4>& x, const std::array<LD, 4>& y)
{
    LD m[4][4];
    for (int i = 0; i < 4; ++i) {
        // Row i holds 1, x, x² and x³ of point i.
        m[i][0] = 1.0L;
        m[i][1] = x[i];
        m[i][2] = x[i] * x[i];
        m[i][3] = x[i] * x[i] * x[i];
    }
    const LD det = det4(m);
    if (det == 0.0L || anyEqual(x.data(), 4))
        return {NoSolution, NoSolution, NoSolution, NoSolution};
    std::array<LD, 4> c{};
    // Column k is replaced by y, so c[k] is the coefficient of x^k.
    for (int k = 0; k < 4; ++k) {
        LD mk[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                mk[i][j] = j == k ? y[i] : m[i][j];
        c[k] = det4(mk) / det;
    }
    return c;
}
