#pragma once
// Values the calibration pages share for the whole run of the program.
#include <array>
#include <cstdint>
#include <string>

// The points of the last exact fits, for the printouts: slots 0-2 the
// resistances and 3-5 the temperatures of the last exact three-point
// thermistor fit; slots 12-15 the factors and 16-19 the conductivities of the
// last exact conductivity fit. All 0 at start.
extern std::array<long double, 20> ExactFitPoints;

// The four coefficients of a page, -999 for one without value.
using TCoefficients = std::array<long double, 4>;
constexpr long double NoCoefficient = -999.0L;

// What FitWithMinimiser reports besides the coefficients.
struct TMinimiserFit {
    double OneMinusR2 = 0;  // 1 - R^2 of the result over all points
    int Evaluations = 0;
    uint8_t ExitCode = 0;   // above 1: the minimiser did not end normally
};

// Improves the coefficients from their values in `coef` by minimising the
// objective of mode `mode` over points 0..n-1 of FitX and FitY with the model
// of FitType (the caller fills both and sets FitType). The number of
// coefficients varied follows from FitType: 3 for types 1, 4 and 6, 2 for
// types 2 and 3, 4 for type 7, none for the others.
TMinimiserFit FitWithMinimiser(int n, uint8_t mode, TCoefficients& coef);

// Why a minimisation over points 0..n-1 of FitY that did not end normally
// (exit code above 1) gave no usable coefficients, in words; empty for an
// exit code of 0 or 1.
std::string MinimiserFailureText(uint8_t exitCode, int n);
