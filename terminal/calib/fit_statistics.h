#pragma once
// Least-squares polynomial regression with its goodness-of-fit figures, the
// exact polynomial through three or four points, and the tail probability of
// the F distribution. No state: every routine works on its arguments.
#include <array>
#include <stdexcept>

#include "terminal/data/fit_numerics.h"

// The figures of a regression, in the order the calibration pages read them.
struct TRegressionResult {
    double SumX = 0.0;
    double SumXX = 0.0;
    double Variance = 0.0;         // residual variance SSE / (n - terms)
    double SlopeError = 0.0;       // standard error of the slope
    double AdjustedRSquared = 0.0;
    double Probability = 0.0;      // of the F test
    double RSquared = 0.0;
    double F = 0.0;                // the F ratio behind Probability
};

// The regression needs as many distinct x values as the polynomial has terms.
class ERegressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fits y = c[1] + c[2] x + ... + c[degree+1] x^degree over the points
// x[1..n], y[1..n] through orthonormal polynomials (Forsythe's three-term
// recurrence), writing the coefficients into c (1-based, power order) and
// returning the figures of the fit with all terms. A perfect fit (no residual)
// reports F = infinity and probability 0; with all y equal R^2 is 1.
// Throws ERegressionError for degree < 1, n < degree + 2, or fewer distinct x
// values than terms ("distinct x values are needed").
TRegressionResult PolyRegression(int n, kvdata::FloatArray& x, kvdata::FloatArray& y, int degree, kvdata::FloatArray& c);

// The no-solution marker of the exact solvers.
constexpr long double NoSolution = -999.0L;

// c1, c2, c3 with y = c1 + c2 x + c3 x^2 through the three points (Cramer's
// rule in extended precision); all -999 when the system is singular (two
// equal x values or a zero determinant).
std::array<long double, 3> SolveQuadratic3(const std::array<long double, 3>& x,
                                           const std::array<long double, 3>& y);
// c1..c4 with y = c1 + c2 x + c3 x^2 + c4 x^3 through the four points; all
// -999 when singular.
std::array<long double, 4> SolveCubic4(const std::array<long double, 4>& x,
                                       const std::array<long double, 4>& y);

// Probability that an F-distributed variable with df1 and df2 degrees of
// freedom exceeds F.
double FTailProbability(int df1, int df2, double F);
// Regularised incomplete beta function I_x(a, b), x in [0, 1].
double IncompleteBeta(double a, double b, double x);
// Its continued fraction (modified Lentz; at most 100 iterations).
double BetaContinuedFraction(double a, double b, double x);
// ln Gamma(x) by a six-term Lanczos series.
double LogGamma(double x);
