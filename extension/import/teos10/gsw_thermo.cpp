// Temperatures, density, sound speed and oxygen solubility of seawater from
// the TEOS-10 Gibbs function.
#include "extension/import/teos10/chain.h"
#include "extension/import/teos10/gibbs.h"
#include "extension/import/teos10/gsw.h"

#include <cmath>
#include <cstddef>

namespace {

using teos10::Double2;
using teos10::Need;

template <typename V>
using DirectSaline = teos10::DirectSaline<V>;
template <typename V>
using StoredSaline = teos10::StoredSaline<V>;
template <typename V>
using Gibbs = teos10::Gibbs<V>;

constexpr std::integral_constant<Need, Need::surface> kAtSurface;

// Potential temperature at the surface: the temperature of equal entropy at
// p = 0, by two modified Newton-Raphson steps (McDougall and Wotherspoon 2013)
// from a polynomial first guess, which leave an error below 1e-14 K. The
// reciprocal of each slope serves two corrections, so each step waits for one
// division only.
template <typename V, typename Saline>
V pt0(const Gibbs<V>& g, const Saline& s, V sa, V t, V p)
{
    const V s1 = sa / teos10::kUps;
    V pt = t + p * (8.65483913395442e-6 - s1 * 1.41636299744881e-6 - p * 7.38286467135737e-9 +
                    t * (-8.38241357039698e-6 + s1 * 2.83933368585534e-8 + t * 1.77803965218656e-8 +
                         p * 1.71155619208233e-10));
    V slopeInverse = (teos10::kT0 + pt) * (1.0 - 0.05 * (1.0 - sa / teos10::kSso)) * (1.0 / teos10::kCp0);
    const V trueEntropy = teos10::entropyPart(s, t, p);
    for (int iteration = 0; iteration < 2; ++iteration) {
        const V old = pt;
        const V dentropy = g.entropyPartAtSurface(old) - trueEntropy;
        pt = old - dentropy * slopeInverse;
        const V mid = 0.5 * (pt + old);
        slopeInverse = -1.0 / g.gttAtSurface(mid);
        pt = old - dentropy * slopeInverse;
    }
    return pt;
}

template <typename V>
V soundSpeed(const Gibbs<V>& g, V t, V p)
{
    const auto d = g.soundDerivatives(t, p);
    return d.gp * teos10::sqrtOf(d.gtt / (d.gtp * d.gtp - d.gtt * d.gpp));
}

double oxygenSolubility(double sp, double pt)
{
    return gsw_o2sol_sp_pt(sp, pt);
}

Double2 oxygenSolubility(Double2 sp, Double2 pt)
{
    return Double2{gsw_o2sol_sp_pt(sp[0], pt[0]), gsw_o2sol_sp_pt(sp[1], pt[1])};
}

template <typename V>
struct Values {
    V ct{}, rho{}, sigma0{}, soundSpeed{}, o2sol{};
};

// The quantities of one value or of two side by side. The saline products
// serve every coefficient below; the Gibbs coefficients off the surface only
// the sound speed.
template <typename V>
Values<V> quantities(V sa, V sp, V t, V p, unsigned needs)
{
    const StoredSaline<V> s(sa);
    const auto rest = [&](const Gibbs<V>& g) {
        Values<V> q;
        const V pt = pt0(g, s, sa, t, p);
        q.ct = g.enthalpyAtSurface(pt) / teos10::kCp0;
        if (needs & teos10::kDensity)
            q.rho = teos10::density(s, t, p);
        if (needs & teos10::kSigma0)
            q.sigma0 = teos10::density(s, pt, V{}) - 1000;
        if (needs & teos10::kSoundSpeed)
            q.soundSpeed = soundSpeed(g, t, p);
        if (needs & teos10::kOxygen)
            q.o2sol = oxygenSolubility(sp, pt);
        return q;
    };
    if (needs & teos10::kSoundSpeed)
        return rest(Gibbs<V>(s));
    return rest(Gibbs<V>(s, kAtSurface));
}

} // namespace

namespace teos10 {

Quantities quantities(double sa, double sp, double t, double p, unsigned needs)
{
    const Values<double> v = ::quantities(sa, sp, t, p, needs);
    return {v.ct, v.rho, v.sigma0, v.soundSpeed, v.o2sol};
}

void quantities(const double* sa, const double* sp, const double* t, const double* p, std::size_t n, unsigned needs,
                Quantities* out)
{
    std::size_t i = 0;
    const auto load = [&](const double* from) { return Double2{from[i], from[i + 1]}; };
    for (; i + 2 <= n; i += 2) {
        const Values<Double2> v = ::quantities(load(sa), load(sp), load(t), load(p), needs);
        for (int lane = 0; lane < 2; ++lane)
            out[i + lane] = {v.ct[lane], v.rho[lane], v.sigma0[lane], v.soundSpeed[lane], v.o2sol[lane]};
    }
    for (; i < n; ++i)
        out[i] = quantities(sa[i], sp[i], t[i], p[i], needs);
}

} // namespace teos10

extern "C" {

double gsw_pt0_from_t(double sa, double t, double p)
{
    const DirectSaline<double> s(sa);
    return pt0(Gibbs<double>(s, kAtSurface), s, sa, t, p);
}

double gsw_ct_from_pt(double sa, double pt)
{
    return Gibbs<double>(sa, kAtSurface).enthalpyAtSurface(pt) / teos10::kCp0;
}

double gsw_ct_from_t(double sa, double t, double p)
{
    const DirectSaline<double> s(sa);
    const Gibbs<double> g(s, kAtSurface);
    return g.enthalpyAtSurface(pt0(g, s, sa, t, p)) / teos10::kCp0;
}

double gsw_rho_t_exact(double sa, double t, double p)
{
    return teos10::density(DirectSaline<double>(sa), t, p);
}

double gsw_sound_speed_t_exact(double sa, double t, double p)
{
    return soundSpeed(Gibbs<double>(sa), t, p);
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
