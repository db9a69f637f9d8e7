/*
 * Fits a page's coefficients by minimising an objective over the shared FitX and FitY points with
 * a Fletcher minimiser, then puts a failed minimisation into words. FitWithMinimiser copies the
 * four coefficients into the fit vector, sets the shared objective mode, runs the minimiser with
 * at most 20000 evaluations, copies the result back and reports 1 - R^2. MinimiserFailureText
 * picks its reason from the exit code and from how many points have a measured value above 0.
 */
#include "terminal/calib/cal_shared.h"

#include "terminal/data/fit_numerics.h"

using namespace kvdata;

std::array<long double, 20> ExactFitPoints{};

TMinimiserFit FitWithMinimiser(int n, uint8_t mode, TCoefficients& coef)
{
    int free = 0;
    switch (FitType) {
    case 1: case 4: case 6: free = 3; break;
    case 2: case 3: free = 2; break;
    case 7: free = 4; break;
    default: free = 0; break;
    }
    TFitVector x{};
    // The fit vector is indexed from 1, so coefficient i goes to slot i+1 and comes back from it
    // after the minimisation.
    for (int i = 0; i < 4; ++i)
        x[static_cast<std::size_t>(i) + 1] = static_cast<double>(coef[static_cast<std::size_t>(i)]);
    // The objective reads FitObjectiveMode as shared state, so it has to be set before the
    // minimiser runs.
    FitObjectiveMode = mode;
    TMinimiserFit r;
    r.Evaluations = 20000;
    MinimiseFletcher(x, n, free, 0, FitType, r.ExitCode, FitWork, 0, r.Evaluations, 1, 0.005, 5e-6);
    for (int i = 0; i < 4; ++i)
        coef[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i) + 1];
    double sse = 0, ssr = 0, sst = 0;
    r.OneMinusR2 = FitStatistics(x, n, sse, ssr, sst);
    return r;
}

std::string MinimiserFailureText(uint8_t exitCode, int n)
{
    if (exitCode <= 1)
        return {};
    // The objective leaves out points whose measured value is not above 0.
    int used = 0;
    // Bounded by FitY's size as well, so an n beyond the stored points cannot index past the
    // array.
    for (int i = 0; i < n && i < static_cast<int>(FitY.size()); ++i)
        used += FitY[static_cast<std::size_t>(i)] > 0;
    std::string why;
    switch (exitCode) {
    case 2:
        // For exit code 2 with every FitY at or below 0, the used count is 0 and the "no point"
        // reason is chosen.
        why = used == 0 ? "no point has a measured value above 0, and the fit leaves such points out"
                        : "the minimiser found no direction that lowers the error any further";
        break;
    case 3: why = "the minimiser used up its 20000 evaluations without converging"; break;
    default: why = "the minimiser ended abnormally"; break;
    }
    return "The fit failed: " + why + " (exit code " + std::to_string(exitCode) +
           "). The coefficients shown do not fit the points and cannot be written; check the points.";
}
