/*
 * Runs the shared minimiser on four coefficients for the current FitType, writes the result back
 * into coef and reports the exit code, the evaluation count and 1 − R² from FitStatistics.
 */
#include "terminal/calib/raw_data/cal_shared.h"

#include "terminal/data/fit_numerics.h"

std::array<long double, 20> ExactFitPoints{};

TMinimiserFit FitWithMinimiser(int n, uint8_t mode, TCoefficients& coef)
{
    int free = 0;
    // The count of free coefficients passed to the minimiser follows FitType: 3 for types 1, 4 and
    // 6, 2 for types 2 and 3, 4 for type 7 and 0 otherwise.
    switch (FitType) {
    case 1: case 4: case 6: free = 3; break;
    case 2: case 3: free = 2; break;
    case 7: free = 4; break;
    default: free = 0; break;
    }
    // coef[0..3] is copied into x[1..4], because the vector is used 1-based, and is copied back
    // the same way after minimising.
    TFitVector x{};
    for (int i = 0; i < 4; ++i)
        x[static_cast<std::size_t>(i) + 1] = static_cast<double>(coef[static_cast<std::size_t>(i)]);
    FitObjectiveMode = mode;
    TMinimiserFit r;
    // Starts at 20000 and is passed to the minimiser as its evaluation count.
    r.Evaluations = 20000;
    MinimiseFletcher(x, n, free, 0, FitType, r.ExitCode, FitWork, 0, r.Evaluations, 1, 0.005, 5e-6);
    for (int i = 0; i < 4; ++i)
        coef[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i) + 1];
    double sse = 0, ssr = 0, sst = 0;
    r.OneMinusR2 = FitStatistics(x, n, sse, ssr, sst);
    return r;
}
