#pragma once
// Curve fitting for the calibration code: the fit workspace, the seven fit
// models and their objective, a quasi-Newton minimiser with numerical
// derivatives (Fletcher's factorised BFGS method), the fit statistics, the
// NaN test and marker, a growable array of doubles, and a least-squares
// polynomial fit through the normal equations with Gauss-Jordan elimination.
//
// The workspace is program-wide and shared by all fits (user-interface thread
// only). The calibration dialogs fill it, choose the model and call these.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kvdata {

// A math error of the polynomial fit and the linear solver; also raised by the
// minimiser for a zero difference step in central differences.
class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The index limit of FloatArray ("Index overflow error!").
class EIndexOverflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

constexpr int FitPointCapacity = 200;

// Fit models: 1 skewed Gaussian, 2 Gaussian, 3 straight line, 4 1/(c0 + c1 x^2.5
// + c2/x), 5 quadratic (fitted by PolyFit), 6 Steinhart-Hart with three
// coefficients, 7 with four. Any other value makes every model 0.
using TFitType = uint8_t;

// A coefficient vector: elements 1..N are the coefficients c0..c(N-1);
// element 0 is not used.
using TFitVector = std::array<double, FitPointCapacity + 1>;
// A point or work array of the workspace; index 0 = first point.
using TFitArray = std::array<double, FitPointCapacity>;

// ---- the workspace ----
// One record, its fields under the names the rest of the program uses.
struct TFitWorkspace {
    TFitType FitType = 0;
    TFitArray FitY{};      // measured values
    TFitArray FitX{};      // their abscissae
    TFitArray FitWork{};   // filled by the calibration code; the minimiser's work array
    uint8_t FitObjectiveMode = 0;    // 1: logarithmic objective; other: sum of squares
    int32_t FitEvaluationCount = 0;  // objective evaluations, stops at the largest integer
    // Sums and results of FitStatistics.
    double FitSumX = 0, FitSumXX = 0, FitSumY = 0, FitSumYY = 0, FitSumXY = 0;
    double FitVariance = 0, FitSlopeError = 0, FitRSquared = 0;
    // Subtracted from the Steinhart-Hart models (273.15, or 273.16 with the old constant).
    double KelvinOffset = 273.15;
};
extern TFitWorkspace FitWorkspace;
inline TFitType& FitType = FitWorkspace.FitType;
inline TFitArray& FitY = FitWorkspace.FitY;
inline TFitArray& FitX = FitWorkspace.FitX;
inline TFitArray& FitWork = FitWorkspace.FitWork;
inline uint8_t& FitObjectiveMode = FitWorkspace.FitObjectiveMode;
inline int32_t& FitEvaluationCount = FitWorkspace.FitEvaluationCount;
inline double& FitSumX = FitWorkspace.FitSumX;
inline double& FitSumXX = FitWorkspace.FitSumXX;
inline double& FitSumY = FitWorkspace.FitSumY;
inline double& FitSumYY = FitWorkspace.FitSumYY;
inline double& FitSumXY = FitWorkspace.FitSumXY;
inline double& FitVariance = FitWorkspace.FitVariance;
inline double& FitSlopeError = FitWorkspace.FitSlopeError;
inline double& FitRSquared = FitWorkspace.FitRSquared;
inline double& KelvinOffset = FitWorkspace.KelvinOffset;

// x < -98.5: the -99 no-value marker of the calibration tables.
bool IsNoValue(double x);

// 1 / (A0 + A1 ln x + A3 ln^3 x) - KelvinOffset; -99 on an arithmetic error
// (x <= 0, zero denominator).
double SteinhartHart3(double A3, double A1, double A0, double x);
// 1 / (A0 + A1 ln x + A2 ln^2 x + A3 ln^3 x) - KelvinOffset; -99 on an
// arithmetic error.
double SteinhartHart4(double A3, double A2, double A1, double A0, double x);

// The model of FitType at x with coefficients C[1..4]; 0 for a type outside
// 1..7 and on an arithmetic error (the Steinhart-Hart types give their -99).
double FitModel(const TFitVector& C, double x);

// The objective at C over points 0..PointCount-1 whose y is above 0: with
// FitObjectiveMode 1 the sum of ln(y / m)^2, else the sum of (y - m)^2, where
// a model value m <= 0 counts as 1e-6. C[4] counts as 0 when N < 4. Name and
// ReportEvery are not used. Counts one evaluation.
double FitObjective(const TFitVector& C, int PointCount, int N, std::string_view Name = {},
                    int ReportEvery = 0);

// Zeroes the five sums and three statistics.
void ResetFitSums();

// Sums of squares of the fit C over all PointCount points (also those with
// y <= 0) and the statistics globals; returns 1 - R^2. The variance divides
// by PointCount - 2 and the slope error by the spread of x: the caller gives
// at least three points with distinct x (else they are not finite).
double FitStatistics(const TFitVector& C, int PointCount, double& SSE, double& SSR, double& SST);

// Minimises FitObjective over X[1..N] (N at most 10) by Fletcher's
// quasi-Newton method with numerical derivatives, starting from the unit
// matrix, with X at entry as the scale of the difference steps and of the
// accuracy test. Flag, FitTypeCopy and Work are not used. IExit receives
//   1 normal end (no step longer than Eps reduces the objective),
//   2 the search direction is not a descent direction,
//   3 the evaluation limit was reached,
//   0 the run did not start.
// MaxEvaluations is the limit on entry and the number of evaluations used on
// return. Step is the relative difference step. Returns the objective at the
// final X. With N = 0 nothing is varied: IExit 1, MaxEvaluations 0.
// Throws EMathError when central differences meet a zero step (a coefficient
// that started at 0).
double MinimiseFletcher(TFitVector& X, int PointCount, int N, uint8_t Flag, uint8_t FitTypeCopy,
                        uint8_t& IExit, const TFitArray& Work, int ReportEvery,
                        int& MaxEvaluations, int Mode, double Eps, double Step);

// Progress hook of the minimiser (called when ReportEvery is not 0); does nothing.
void FletcherProgress();

// True only for a NaN; infinities give false.
bool IsNaN(double x);
// True for a NaN or an infinity (all exponent bits set).
bool IsNanOrInf(double x);
// The quiet NaN 7FFFFFFFFFFFFFFF, the no-value marker of the calibration code.
double NanValue();

// Base of the calibration containers: one word of its own.
class ContainerBase {
public:
    virtual ~ContainerBase() = default;
    intptr_t Tag = 0;
};

// A growable array of doubles addressed by index from a lower bound fixed at
// construction. Reading or writing beyond the end grows it (new elements 0);
// an index above 10,000,000 that needs growth throws EIndexOverflow
// ("Index overflow error!"); an index below the lower bound throws
// std::out_of_range.
class FloatArray : public ContainerBase {
public:
    explicit FloatArray(int LowBound = 1) : LowBound(LowBound) {}

    void Clear() { Items.clear(); }
    // Length n (0 frees the storage); new elements 0.
    void SetCount(int n);
    int Count() const { return static_cast<int>(Items.size()); }
    double Get(int Index);
    // Stores the value; Largest keeps the largest value ever stored that is not a NaN.
    void Put(int Index, double Value);
    void EnsureIndex(int Index);

    int LowBound;
    std::vector<double> Items;   // element Index - LowBound
    double Largest = -1.7e308;
};

// Least-squares polynomial Coef[0..Terms-1] with y = sum Coef[j] x^j over
// points 0..PointCount-1; R receives the correlation coefficient. Throws
// EMathError "PolyFit called with less than one term", "PolyFit called with
// less than two points", or the singular-matrix errors of the solver.
void PolyFit(std::span<const double> X, std::span<const double> Y, int Terms, int PointCount,
             double& R, std::span<double> Coef);

// Row-major square matrix for the solver.
struct TGaussMatrix {
    int n = 0;
    std::vector<double> a;  // n * n
    double& at(int r, int c) { return a[static_cast<size_t>(r) * n + c]; }
    double at(int r, int c) const { return a[static_cast<size_t>(r) * n + c]; }
};

// Inverts A in place by Gauss-Jordan elimination with full pivoting and
// applies the same operations to b (A x = b, b receives x). Throws EMathError
// "Error in GaussJordan2: matrix is singular".
void GaussJordan2(TGaussMatrix& A, std::vector<double>& b);
// Solves A x = b (b receives x; A receives its inverse). Throws EMathError
// "Error in GaussJordan: matrix is singular" or the error of GaussJordan2.
void GaussJordan(TGaussMatrix& A, std::vector<double>& b);

} // namespace kvdata
