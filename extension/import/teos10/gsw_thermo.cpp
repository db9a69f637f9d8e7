// Temperatures, density, sound speed and oxygen solubility of seawater from
// the TEOS-10 Gibbs function.
#include "extension/import/teos10/gibbs.h"
#include "extension/import/teos10/gsw.h"

#include <cmath>

namespace {

using teos10::Gibbs;
using teos10::Need;

constexpr std::integral_constant<Need, Need::surface> kAtSurface;

// Potential temperature at the surface: the temperature of equal entropy at
// p = 0, by two modified Newton-Raphson steps (McDougall and Wotherspoon 2013)
// from a polynomial first guess, which leave an error below 1e-14 K. The
// reciprocal of each slope serves two corrections, so each step waits for one
// division only.
double pt0(const Gibbs& g, double sa, double t, double p)
{
    const double s1 = sa / teos10::kUps;
    double pt = t + p * (8.65483913395442e-6 - s1 * 1.41636299744881e-6 - p * 7.38286467135737e-9 +
                         t * (-8.38241357039698e-6 + s1 * 2.83933368585534e-8 + t * 1.77803965218656e-8 +
                              p * 1.71155619208233e-10));
    double slopeInverse = (teos10::kT0 + pt) * (1.0 - 0.05 * (1.0 - sa / teos10::kSso)) * (1.0 / teos10::kCp0);
    const double trueEntropy = g.entropyPart(t, p);
    for (int iteration = 0; iteration < 2; ++iteration) {
        const double old = pt;
        const double dentropy = g.entropyPartAtSurface(old) - trueEntropy;
        pt = old - dentropy * slopeInverse;
        const double mid = 0.5 * (pt + old);
        slopeInverse = -1.0 / g.gttAtSurface(mid);
        pt = old - dentropy * slopeInverse;
    }
    return pt;
}

} // namespace

extern "C" {

double gsw_pt0_from_t(double sa, double t, double p)
{
    return pt0(Gibbs(sa, kAtSurface), sa, t, p);
}

double gsw_ct_from_pt(double sa, double pt)
{
    return Gibbs(sa, kAtSurface).enthalpyAtSurface(pt) / teos10::kCp0;
}

double gsw_ct_from_t(double sa, double t, double p)
{
    const Gibbs g(sa, kAtSurface);
    return g.enthalpyAtSurface(pt0(g, sa, t, p)) / teos10::kCp0;
}

double gsw_rho_t_exact(double sa, double t, double p)
{
    const double x2 = teos10::kSfac * sa;
    return 1.0 / (teos10::gibbsPolynomial<0, 1>(std::sqrt(x2), x2, t * 0.025, p * 1e-4) * 1e-8);
}

double gsw_sound_speed_t_exact(double sa, double t, double p)
{
    const auto g = Gibbs(sa).soundDerivatives(t, p);
    return g.gp * std::sqrt(g.gtt / (g.gtp * g.gtp - g.gtt * g.gpp));
}

// Garcia and Gordon (1992), their fit to the Benson and Krause (1984) data in
// umol/kg (second column of their Table 1), with temperature on IPTS-68.
double gsw_o2sol_sp_pt(double sp, double pt)
{
    const double pt68 = pt * 1.00024;
    const double y = std::log((298.15 - pt68) / (teos10::kT0 + pt68));
    const double a0 = 5.80871, a1 = 3.20291, a2 = 4.17887, a3 = 5.10006, a4 = -9.86643e-2, a5 = 3.80369;
    const double b0 = -7.01577e-3, b1 = -7.70028e-3, b2 = -1.13864e-2, b3 = -9.51519e-3;
    const double c0 = -2.75915e-7;
    return std::exp(a0 + y * (a1 + y * (a2 + y * (a3 + y * (a4 + a5 * y)))) +
                    sp * (b0 + y * (b1 + y * (b2 + b3 * y)) + c0 * sp));
}

} // extern "C"
