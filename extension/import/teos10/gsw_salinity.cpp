// Practical Salinity from conductivity, and Absolute and Reference Salinity.
#include "extension/import/teos10/chain.h"
#include "extension/import/teos10/gibbs.h"
#include "extension/import/teos10/gsw.h"
#include "extension/import/teos10/longitude.h"

#include <cmath>

namespace {

// PSS-78 (UNESCO 1983).
constexpr double a0 = 0.0080, a1 = -0.1692, a2 = 25.3851, a3 = 14.0941, a4 = -7.0261, a5 = 2.7081;
constexpr double b0 = 0.0005, b1 = -0.0056, b2 = -0.0066, b3 = -0.0375, b4 = 0.0636, b5 = -0.0144;
constexpr double c0 = 0.6766097, c1 = 2.00564e-2, c2 = 1.104259e-4, c3 = -6.9698e-7, c4 = 1.0031e-9;
constexpr double d1 = 3.426e-2, d2 = 4.464e-4, d3 = 4.215e-1, d4 = -3.107e-3;
constexpr double e1 = 2.070e-5, e2 = -6.370e-10, e3 = 3.989e-15;
constexpr double k = 0.0162;

double ft68Of(double t68) { return (t68 - 15.0) / (1.0 + k * (t68 - 15.0)); }

// SP of PSS-78 at the square root of the conductivity ratio Rt.
double pss78(double rtx, double ft68)
{
    return a0 + (a1 + (a2 + (a3 + (a4 + a5 * rtx) * rtx) * rtx) * rtx) * rtx +
           ft68 * (b0 + (b1 + (b2 + (b3 + (b4 + b5 * rtx) * rtx) * rtx) * rtx) * rtx);
}

double pss78Slope(double rtx, double ft68)
{
    return a1 + (2 * a2 + (3 * a3 + (4 * a4 + 5 * a5 * rtx) * rtx) * rtx) * rtx +
           ft68 * (b1 + (2 * b2 + (3 * b3 + (4 * b4 + 5 * b5 * rtx) * rtx) * rtx) * rtx);
}

// Hill et al. (1986): SP of the low-salinity form before its ratio is applied.
double hillRaw(double sp, double rt, double rtx, double ft68)
{
    const double x = 400.0 * rt;
    const double sqrty = 10.0 * rtx;
    const double part1 = 1.0 + x * (1.5 + x);
    const double part2 = 1.0 + sqrty * (1.0 + sqrty * (1.0 + sqrty));
    return sp - a0 / part1 - b0 * ft68 / part2;
}

// The Baltic Sea: between these two lines of longitude against latitude.
constexpr double kBalticLeftLat[3] = {50.0, 59.0, 69.0}, kBalticLeftLon[3] = {12.6, 7.0, 26.0};
constexpr double kBalticRightLat[2] = {50.0, 69.0}, kBalticRightLon[2] = {45.0, 26.0};

template <int N>
double interpolate(const double (&x)[N], const double (&y)[N], double x0)
{
    int i = 0;
    while (i < N - 2 && x0 >= x[i + 1])
        ++i;
    const double r = (x0 - x[i]) / (x[i + 1] - x[i]);
    return y[i] + r * (y[i + 1] - y[i]);
}

// Inside the Baltic Sea (lon already wrapped).
bool inBaltic(double lon, double lat)
{
    if (kBalticLeftLon[1] < lon && lon < kBalticRightLon[0] && kBalticLeftLat[0] < lat && lat < kBalticLeftLat[2]) {
        const double left = interpolate(kBalticLeftLat, kBalticLeftLon, lat);
        const double right = interpolate(kBalticRightLat, kBalticRightLon, lat);
        return left <= lon && lon <= right;
    }
    return false;
}

double balticSa(double sp)
{
    return ((teos10::kSso - 0.087) / 35.0) * sp + 0.087;
}

double saFromSaar(double sp, double saar)
{
    if (saar == GSW_INVALID_VALUE)
        return saar;
    return teos10::kUps * sp * (1.0 + saar);
}

} // namespace

namespace teos10 {

AbsoluteSalinityAt::AbsoluteSalinityAt(double lon, double lat)
    : baltic_(inBaltic(wrapLongitude(lon), lat)), atlas_(lon, lat)
{
}

double AbsoluteSalinityAt::operator()(double sp, double p) const
{
    if (baltic_) {
        const double baltic = balticSa(sp);
        if (baltic < GSW_ERROR_LIMIT)
            return baltic;
    }
    return saFromSaar(sp, atlas_.saar(p));
}

} // namespace teos10

extern "C" {

double gsw_hill_ratio_at_sp2(double t)
{
    const double t68 = t * 1.00024;
    const double ft68 = ft68Of(t68);
    // First guess of sqrt(Rt) at SP = 2, then one modified Newton-Raphson step
    // (error in sqrt(Rt) below 1e-15 for 0 < t < 40).
    const double rtx0 =
        2.641463563366498e-1 +
        t68 * (2.007883247811176e-4 +
               t68 * (-4.107694432853053e-6 +
                      t68 * (8.401670882091225e-8 +
                             t68 * (-1.711392021989210e-9 +
                                    t68 * (3.374193893377380e-11 +
                                           t68 * (-5.923731174730784e-13 +
                                                  t68 * (8.057771569962299e-15 +
                                                         t68 * (-7.054313817447962e-17 +
                                                                t68 * 2.859992717347235e-19))))))));
    const double spEstimate = pss78(rtx0, ft68);
    double rtx = rtx0 - (spEstimate - 2.0) / pss78Slope(rtx0, ft68);
    const double rtxm = 0.5 * (rtx + rtx0);
    rtx = rtx0 - (spEstimate - 2.0) / pss78Slope(rtxm, ft68);
    return 2.0 / hillRaw(2.0, rtx * rtx, rtx, ft68);
}

double gsw_sp_from_c(double c, double t, double p)
{
    const double t68 = t * 1.00024;
    const double ft68 = ft68Of(t68);
    // Conductivity ratio to C(35, 15 degC, 0) = 42.9140 mS/cm.
    const double r = 0.023302418791070513 * c;
    const double rtLc = c0 + (c1 + (c2 + (c3 + c4 * t68) * t68) * t68) * t68;
    const double rp = 1.0 + (p * (e1 + e2 * p + e3 * p * p)) / (1.0 + d1 * t68 + d2 * t68 * t68 + (d3 + d4 * t68) * r);
    const double rt = r / (rp * rtLc);
    if (rt < 0.0)
        return GSW_INVALID_VALUE;
    const double rtx = std::sqrt(rt);
    double sp = pss78(rtx, ft68);
    if (sp < 2.0)
        sp = gsw_hill_ratio_at_sp2(t) * hillRaw(sp, rt, rtx, ft68);
    if (sp < 0.0)
        return GSW_INVALID_VALUE;
    return sp;
}

double gsw_sr_from_sp(double sp)
{
    return sp * teos10::kUps;
}

double gsw_sa_from_sp_baltic(double sp, double lon, double lat)
{
    return inBaltic(teos10::wrapLongitude(lon), lat) ? balticSa(sp) : GSW_INVALID_VALUE;
}

double gsw_sa_from_sp(double sp, double p, double lon, double lat)
{
    const double baltic = gsw_sa_from_sp_baltic(sp, lon, lat);
    if (baltic < GSW_ERROR_LIMIT)
        return baltic;
    return saFromSaar(sp, gsw_saar(p, lon, lat));
}

} // extern "C"
