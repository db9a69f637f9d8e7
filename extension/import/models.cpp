/*
 * Implements the seawater equations as functions of their arguments alone, except Teos10Chain,
 * which keeps an optional atlas position and the bit set of wanted quantities. TEOS-10 values pass
 * through valid under their names. The sound-speed equations instead refuse inputs outside fixed
 * inclusive ranges, with a message, before computing anything. integrateProfile builds depths row
 * by row and keeps increasing-pressure knots so that rows on a pressure reversal are interpolated
 * rather than integrated.
 */
#include "extension/import/models.h"

#include "extension/import/teos10/gsw.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vyt {

double oxygen(double S, double T, double airPressure)
{
    // The exponential terms use the Kelvin temperature and its powers. The salinity factor fs and
    // the pressure correction then scale cStar. When m is exactly zero, the pressure correction is
    // dropped rather than divided by zero.
    const double tk = T + 273.15;
    const double tk2 = tk * tk, tk3 = tk2 * tk, tk4 = tk3 * tk;
    const double cStar = std::exp(-139.34411 + 157570.1 / tk - 66423080 / tk2 + 1.2438e10 / tk3 - 8.621949e11 / tk4);
    const double fs = std::exp(-S * (0.017674 - 10.754 / tk + 2140.7 / tk2));
    const double u = std::exp(11.8571 - 3840.7 / tk - 216961 / tk2);
    const double theta = 0.000975 - 1.426e-5 * T + 6.436e-8 * T * T;
    const double pa = airPressure * 760 / 1013.25 * 0.00131578955679;
    const double m = (1 - u) * (1 - theta);
    if (m == 0)
        return cStar * fs;
    return cStar * fs * (1 - theta * pa) * (pa - u) / m;
}

} // namespace vyt

namespace vytmodels {

namespace {

bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

} // namespace

void outsideDomain(std::string_view name)
{
    throw std::runtime_error(std::string(name) + " is outside the supported domain");
}

Teos10Chain::Teos10Chain(double latitude, double longitude, bool atlas, unsigned needs) : needs_(needs)
{
    // The atlas is built with longitude first, the reverse of this constructor's order.
    if (atlas)
        atlas_.emplace(longitude, latitude);
}

Teos10 Teos10Chain::operator()(double SP, double T90, double P) const
{
    // Without the atlas, SA is Reference Salinity from gsw_sr_from_sp. Every result goes through
    // check, so a row out of domain throws here.
    const double sa = atlas_ ? (*atlas_)(SP, P) : gsw_sr_from_sp(SP);
    const teos10::Quantities q = teos10::quantities(sa, SP, T90, P, needs_);
    const Teos10 r{sa, q.ct, q.rho, q.sigma0, q.soundSpeed, q.o2sol};
    check(r);
    return r;
}

void Teos10Chain::compute(const double* SP, const double* T90, const double* P, std::size_t n, Teos10* out) const
{
    // The check comes before the fixed 256-slot stack arrays, so an n above kBlock never writes
    // past them.
    if (n > kBlock)
        throw std::logic_error("a TEOS-10 block holds at most 256 rows");
    double sa[kBlock] = {};
    teos10::Quantities q[kBlock];
    for (std::size_t i = 0; i < n; ++i)
        sa[i] = atlas_ ? (*atlas_)(SP[i], P[i]) : gsw_sr_from_sp(SP[i]);
    teos10::quantities(sa, SP, T90, P, n, needs_, q);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = {sa[i], q[i].ct, q[i].rho, q[i].sigma0, q[i].soundSpeed, q[i].o2sol};
}

// Only the parts named in needs_ are checked, since the others stay 0. The first value out of
// domain throws with its name.
void Teos10Chain::check(const Teos10& r) const
{
    valid(r.sa, "Absolute Salinity");
    valid(r.ct, "Conservative Temperature");
    if (needs_ & kTeosDensity)
        valid(r.rho, "TEOS-10 density");
    if (needs_ & kTeosSigma0)
        valid(r.sigma0, "TEOS-10 sigma0");
    if (needs_ & kTeosSoundSpeed)
        valid(r.soundSpeed, "TEOS-10 sound speed");
    if (needs_ & kTeosOxygen)
        valid(r.o2sol, "Garcia-Gordon oxygen solubility");
}

double gswPracticalSalinity(double C, double T90, double P)
{
    return valid(gsw_sp_from_c(C, T90, P), "GSW Practical Salinity");
}

double legacySigmaT(double S, double T)
{
    const double s = S - 35;
    const double sigma0 = 28.1263 + 0.806 * s + 0.00023 * s * s + 6.8e-6 * s * s * s;
    const double a = (4.7867 * T - 0.098185 * T * T + 0.0010843 * T * T * T) * 0.001;
    const double b = (18.03 * T - 0.8164 * T * T + 0.01667 * T * T * T) * 1e-6;
    const double sigmaT = -(T - 3.98) * (T - 3.98) * (T + 283) / (503.57 * (T + 67.26));
    return (b * (sigma0 - 0.1324) + 1 - a) * (sigma0 + 0.1324) + sigmaT;
}

double unescoDepth(double P, double latitude)
{
    // x is the squared sine of the latitude. g grows with latitude and, by 1.092e-6 per dbar, with
    // pressure. P = 0 gives depth 0.
    const double s = std::sin(latitude * M_PI / 180);
    const double x = s * s;
    const double g = 9.780318 * (1 + (0.0052788 + 2.36e-5 * x) * x) + 1.092e-6 * P;
    return (((-1.82e-15 * P + 2.279e-10) * P - 2.2512e-5) * P + 9.72659) * P / g;
}

double mackenzie(double S, double T, double D)
{
    if (!within(S, 25, 40) || !within(T, 2, 30) || !within(D, 0, 8000))
        fail("Mackenzie requires S 25..40, T68 2..30 C, depth 0..8000 m; choose another sound-speed method for these "
             "rows");
    const double s = S - 35;
    return 1448.96 + 4.591 * T - 0.05304 * T * T + 0.0002374 * T * T * T + 1.34 * s + 0.0163 * D + 1.675e-7 * D * D -
           0.01025 * T * s - 7.139e-13 * T * D * D * D;
}

double delGrosso(double S, double T, double P)
{
    // Q is P divided by 9.80665, so the limit Q <= 1000 is the 9806.65 dbar of the message.
    const double Q = P / 9.80665;
    if (!within(S, 30, 40) || !within(T, 0, 30) || !within(Q, 0, 1000))
        fail("Del Grosso requires S 30..40, T68 0..30 C, pressure 0..9806.65 dbar; choose another method for these "
             "rows");
    const double T2 = T * T, T3 = T2 * T, S2 = S * S, Q2 = Q * Q, Q3 = Q2 * Q;
    return 1402.392 + 5.01109398873 * T - 0.0550946843172 * T2 + 0.00022153596924 * T3 + 1.32952290781 * S +
           0.000128955756844 * S2 + 0.156059257041 * Q + 2.44998688441e-5 * Q2 - 8.83392332513e-9 * Q3 -
           0.0127562783426 * T * S + 0.00635191613389 * T * Q + 2.65484716608e-8 * T2 * Q2 -
           1.59349479045e-6 * T * Q2 + 5.22116437235e-10 * T * Q3 - 4.38031096213e-7 * T3 * Q -
           1.61674495909e-9 * S2 * Q2 + 9.6840315641e-5 * S * T2 + 4.85639620015e-6 * S2 * T * Q -
           0.000340597039004 * S * T * Q;
}

double npl(double S, double T, double Z, double latitude)
{
    if (!within(S, 0, 42) || !within(T, -2, 40) || !within(Z, 0, 11000))
        fail("NPL requires S 0..42, temperature -2..40 C and depth 0..11000 m in this converter");
    // Only the absolute latitude enters, so 30 S and 30 N give the same speed, and the latitude
    // term vanishes at 45 degrees.
    const double phi = std::fabs(latitude);
    const double T2 = T * T, Z2 = Z * Z, Z3 = Z2 * Z;
    return 1402.5 + 5 * T - 0.0544 * T2 + 0.00021 * T2 * T + 1.33 * S - 0.0123 * S * T + 8.7e-5 * S * T2 +
           0.0156 * Z + 2.55e-7 * Z2 - 7.3e-12 * Z3 + 1.2e-6 * Z * (phi - 45) - 9.5e-13 * T * Z3 + 3e-7 * T2 * Z +
           1.43e-5 * S * Z;
}

namespace {

// mL/L and umol/L are fixed multiples of mg/L. umolKg stays 0 for the caller to set.
OxygenUnits fromMgL(double mgL)
{
    OxygenUnits u;
    u.mgL = mgL;
    u.mLL = mgL * 22.391 / 31.998;
    u.umolL = mgL * 1000 / 31.998;
    return u;
}

} // namespace

OxygenUnits oxygenOriginal(double v, double S, double T, double airPressure, double rho)
{
    // The saturation v in percent scales the solubility, so v = 50 gives half of it in mg/L. rho
    // in kg/m3 becomes kg/L for the per-kilogram value.
    OxygenUnits u = fromMgL(vyt::oxygen(S, T, airPressure) * v / 100);
    u.umolKg = u.mgL * 22.391 * 1000 / ((rho / 1000) * 716.467218);
    return u;
}

OxygenUnits oxygenGsw(double v, double o2sol, double rho)
{
    // umol/kg comes straight from the solubility; mg/L goes back through 0.031998 mg per umol and
    // rho/1000. Example: v = 100, o2sol = 250 and rho = 1025 give 250 umol/kg and about 8.20 mg/L.
    OxygenUnits u = fromMgL(v / 100 * o2sol * 0.031998 * rho / 1000);
    u.umolKg = v * o2sol / 100;
    return u;
}

std::vector<double> integrateProfile(const std::vector<double>& pressure, const std::vector<double>& factor,
                                     bool upcast, bool trapezoid)
{
    // factor must hold at least as many entries as pressure. A row at or below zero pressure gets
    // depth 0 and lays no knot, so the knots keep strictly increasing pressures.
    const std::size_t n = pressure.size();
    std::vector<double> depth(n, 0.0);
    struct Knot {
        double p, d;
    };
    std::vector<Knot> knots;
    double lastFactor = 0;
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t i = upcast ? n - 1 - step : step;
        const double p = pressure[i], f = factor[i];
        if (p <= 0) {
            depth[i] = 0;
        } else if (knots.empty()) {
            depth[i] = p * f;  // the first positive knot, extrapolated to zero pressure
            knots.push_back({p, depth[i]});
            lastFactor = f;
        } else if (p <= knots.back().p) {
            // A reversal: interpolate between the knots already laid down.
            std::size_t lo = 0, hi = knots.size() - 1;
            // Finds the first knot with pressure >= p; a pressure equal to the last knot's lands
            // on it and repeats its depth. With f = 1, the pressures 10, 20, 15 give 10, 20 and
            // then 15, interpolated between the two knots.
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (knots[mid].p >= p)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            // Below the first knot, the depth is scaled linearly from zero through it.
            if (lo == 0) {
                depth[i] = p * knots[0].d / knots[0].p;
            } else {
                const Knot& a = knots[lo - 1];
                const Knot& b = knots[lo];
                depth[i] = a.d + (p - a.p) * (b.d - a.d) / (b.p - a.p);
            }
        } else {
            // Trapezoid layers average the last knot's factor with this row's. From 10 m at 10
            // dbar with factors 1.0 then 1.2, 20 dbar gives 10 + 10 * 1.1 = 21 m; endpoint layers
            // use 1.2 alone and give 22 m.
            const double layer = trapezoid ? (lastFactor + f) / 2 : f;
            depth[i] = knots.back().d + (p - knots.back().p) * layer;
            knots.push_back({p, depth[i]});
            lastFactor = f;
        }
    }
    return depth;
}

} // namespace vytmodels
