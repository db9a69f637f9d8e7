#include "terminal/data/seawater.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace kvdata {

TDepthTablesState DepthTables;

namespace {

// An arithmetic error of the equations shows as a non-finite value.
inline bool ok(double v) { return std::isfinite(v); }

// ---- PSS-78 -------------------------------------------------------------

constexpr double A0 = 0.0080, A1 = -0.1692, A2 = 25.3851, A3 = 14.0941, A4 = -7.0261,
                 A5 = 2.7081;
constexpr double B0 = 0.0005, B1 = -0.0056, B2 = -0.0066, B3 = -0.0375, B4 = 0.0636,
                 B5 = -0.0144;
constexpr double K = 0.0162;
constexpr double C0 = 0.6766097, C1 = 2.00564e-2, C2 = 1.104259e-4, C3 = -6.9698e-7,
                 C4 = 1.0031e-9;
constexpr double E1 = 2.070e-5, E2 = -6.370e-10, E3 = 3.989e-15;
constexpr double D1 = 3.426e-2, D2 = 4.464e-4, D3 = 4.215e-1, D4 = -3.107e-3;

// Ratio of the conductivity of standard seawater at T to that at 15 deg C.
inline double rt(double T) { return C0 + T * (C1 + T * (C2 + T * (C3 + T * C4))); }

// Salinity polynomial at X = sqrt(Rt) and DT = T - 15.
inline double salinityPolynomial(double X, double DT)
{
    const double a = A0 + X * (A1 + X * (A2 + X * (A3 + X * (A4 + X * A5))));
    const double b = B0 + X * (B1 + X * (B2 + X * (B3 + X * (B4 + X * B5))));
    return a + DT / (1.0 + K * DT) * b;
}

// ---- depth error reporting ------------------------------------------------

int g_scopeDepth = 0;
std::string g_pendingError;

void reportDepthError(const std::string& text)
{
    if (g_scopeDepth > 0) {
        if (g_pendingError.empty())
            g_pendingError = text;
        return;
    }
    platform::trace(text);
    platform::showError(text);
}

// The series record under CurSeries, when the series table holds it.
const TRefRecord* currentSeries()
{
    if (RefTableLoaded && CurSeries >= 1 && CurSeries <= RefCount)
        return &RefTable[CurSeries];
    return nullptr;
}

} // namespace

DepthErrorScope::DepthErrorScope() { ++g_scopeDepth; }

DepthErrorScope::~DepthErrorScope()
{
    if (--g_scopeDepth == 0 && !g_pendingError.empty()) {
        std::string text;
        text.swap(g_pendingError);
        try {
            reportDepthError(text);
        } catch (...) {
            // A destructor must not throw (a scripted prompt without answers does).
        }
    }
}

double Salinity(double p, double C, double T)
{
    if (C < 0.01)
        return 0.0;
    const double R = C / StandardConductivity;
    const double Rp =
        1.0 + p * (E1 + p * (E2 + p * E3)) / (1.0 + D1 * T + D2 * T * T + R * (D3 + D4 * T));
    const double Rt = R / (rt(T) * Rp);
    const double X = std::sqrt(std::fabs(Rt));
    const double S = salinityPolynomial(X, T - 15.0);
    return ok(Rp) && ok(Rt) && ok(S) ? S : 99.0;
}

double Conductivity(double p, double S, double T)
{
    if (S < 0.01)
        return 0.0;
    if (!ok(S) || !ok(p) || !ok(T))
        return 99.0;
    // Salinity rises with conductivity. Below 0.01 mS/cm it reads 0, so the
    // search starts there: fresh water whose salinity lies under that of
    // 0.01 mS/cm (0.011 at 25 deg C) has no conductivity of its own, and
    // 0.01 is the nearest.
    double lo = 0.01;
    double below = Salinity(p, lo, T) - S;
    if (below >= 0)
        return lo;
    double hi = 64.0;
    double above = Salinity(p, hi, T) - S;
    for (int doublings = 0; above < 0; ++doublings) {
        if (doublings == 40)
            return 99.0;
        lo = hi;
        below = above;
        hi *= 2;
        above = Salinity(p, hi, T) - S;
    }
    // Regula falsi between the two, halving the weight of an end that stays
    // put twice (the Illinois rule), so that both ends close in; a step that
    // would leave the bracket bisects it instead.
    int kept = 0;  // -1: the low end moved last, +1: the high end
    for (int step = 0; step < 200; ++step) {
        double c = (lo * above - hi * below) / (above - below);
        if (!(c > lo && c < hi))
            c = 0.5 * (lo + hi);
        if (!(c > lo && c < hi))
            break;  // no double left between the two ends
        const double f = Salinity(p, c, T) - S;
        if (std::fabs(f) <= 1e-12)
            return c;
        if (f < 0) {
            lo = c;
            below = f;
            if (kept == -1)
                above /= 2;
            kept = -1;
        } else {
            hi = c;
            above = f;
            if (kept == 1)
                below /= 2;
            kept = 1;
        }
    }
    return Salinity(p, hi, T) - S < S - Salinity(p, lo, T) ? hi : lo;
}

double SoundVelocity(double p, double T, double S)
{
    const double P = p / 10.0;
    const double S15 = std::sqrt(S * S * S);
    // Pure water term.
    const double c3 = (-2.3643e-12 * T + 3.8504e-10) * T - 9.7729e-9;
    const double c2 =
        (((1.0405e-12 * T - 2.5335e-10) * T + 2.5974e-8) * T - 1.7107e-6) * T + 3.1260e-5;
    const double c1 =
        (((-6.1185e-10 * T + 1.3621e-7) * T - 8.1788e-6) * T + 6.8982e-4) * T + 0.153563;
    const double c0 =
        ((((3.1464e-9 * T - 1.47800e-6) * T + 3.3420e-4) * T - 5.80852e-2) * T + 5.03711) * T +
        1402.388;
    const double Cw = ((c3 * P + c2) * P + c1) * P + c0;
    // Salinity terms.
    const double a3 = (-3.389e-13 * T + 6.649e-12) * T + 1.100e-10;
    const double a2 = ((7.988e-12 * T - 1.6002e-10) * T + 9.1041e-9) * T - 3.9064e-7;
    const double a1 =
        (((-2.0122e-10 * T + 1.0507e-8) * T - 6.4885e-8) * T - 1.2580e-5) * T + 9.4742e-5;
    const double a0 = (((-3.21e-8 * T + 2.006e-6) * T + 7.164e-5) * T - 1.262e-2) * T + 1.389;
    const double A = ((a3 * P + a2) * P + a1) * P + a0;
    const double B = (-1.922e-2 - 4.42e-5 * T) + (7.3637e-5 + 1.7945e-7 * T) * P;
    const double D = 1.727e-3 - 7.9836e-6 * P;
    return Cw + A * S + B * S15 + D * S * S;
}

namespace {

// EOS-80 one-atmosphere density with the given S^1.5.
double density0(double T, double S, double S15)
{
    const double rw =
        999.842594 +
        T * (6.793952e-2 + T * (-9.095290e-3 + T * (1.001685e-4 + T * (-1.120083e-6 + T * 6.536332e-9))));
    const double A = 8.24493e-1 + T * (-4.0899e-3 + T * (7.6438e-5 + T * (-8.2467e-7 + T * 5.3875e-9)));
    const double B = -5.72466e-3 + T * (1.0227e-4 - T * 1.6546e-6);
    const double C = 4.8314e-4;
    return rw + A * S + B * S15 + C * S * S;
}

// Knudsen-Ekman sigma-t, sigma-0 as a cubic in salinity.
double knudsenSigmaT(double T, double S)
{
    const double ds = S - 35.0;
    const double s0 = 28.1263 + 0.806 * ds + 2.3e-4 * ds * ds + 6.8e-6 * ds * ds * ds;
    const double sumT = -(T - 3.98) * (T - 3.98) * (T + 283.0) / (503.57 * (T + 67.26));
    const double AT = T * (4.7867 - 0.098185 * T + 0.0010843 * T * T) * 1e-3;
    const double BT = T * (18.03 - 0.8164 * T + 0.01667 * T * T) * 1e-6;
    return sumT + (s0 + 0.1324) * (1.0 - AT + BT * (s0 - 0.1324));
}

} // namespace

double SigmaT80(double T, double S)
{
    // S^1.5 of a negative salinity is no number: that density is missing.
    const double sigma = density0(T, S, std::sqrt(S * S * S)) - 1000.0;
    return ok(sigma) ? sigma : MissingValue;
}

double Sigma80(double p, double T, double S)
{
    const double P = p / 10.0;
    const double S15 = std::sqrt(std::fabs(S * S * S));
    const double rho0 = density0(T, S, S15);
    // Secant bulk modulus K(S, T, P).
    const double Kw = 19652.21 + T * (148.4206 + T * (-2.327105 + T * (1.360477e-2 - T * 5.155288e-5)));
    const double Aw = 3.239908 + T * (1.43713e-3 + T * (1.16092e-4 - T * 5.77905e-7));
    const double Bw = 8.50935e-5 + T * (-6.12293e-6 + T * 5.2787e-8);
    const double K0 = Kw + (54.6746 + T * (-0.603459 + T * (1.09987e-2 - T * 6.1670e-5))) * S +
                      (7.944e-2 + T * (1.6483e-2 - T * 5.3009e-4)) * S15;
    const double Ak = Aw + (2.2838e-3 + T * (-1.0981e-5 - T * 1.6078e-6)) * S + 1.91075e-4 * S15;
    const double Bk = Bw + (-9.9348e-7 + T * (2.0816e-8 + T * 9.1697e-10)) * S;
    const double Kp = K0 + P * (Ak + P * Bk);
    return rho0 / (1.0 - P / Kp) - 1000.0;
}

double SigmaByMode(double p, double T, double S)
{
    if (IsMissing(S))
        S = 35.0;
    // Without a temperature (or, in situ, a pressure) there is no density.
    if (IsMissing(T) || (DensityMode == 2 && IsMissing(p)))
        return MissingValue;
    double sigma = 0;
    switch (DensityMode) {
    case 1: sigma = SigmaT80(T, S); break;
    case 2: sigma = Sigma80(p, T, S); break;
    default: sigma = knudsenSigmaT(T, S); break;
    }
    return OrMissing(sigma);
}

double SeriesSigma(double p, double T, double S)
{
    if (!HasSalOrCond) {
        const TRefRecord* r = currentSeries();
        S = r ? r->SeriesSal : 35.0;
    }
    return SigmaByMode(p, T, S);
}

double OxygenSolubility(double p, double Pair, double T, double S)
{
    // A solubility needs its temperature, salinity and air pressure (and, per
    // kilogram, the pressure of the in-situ density).
    if (IsMissing(T) || IsMissing(S) || IsMissing(Pair) || (OxygenUnit == 2 && IsMissing(p)))
        return MissingValue;
    const double P = Pair * MmHgToAtm;
    const double Tk = T + 273.15;
    const double Tk2 = Tk * Tk;
    const double lnC = -139.34411 + 1.575701e5 / Tk - 6.642308e7 / Tk2 + 1.2438e10 / (Tk2 * Tk) -
                       8.621949e11 / (Tk2 * Tk2) - S * (0.017674 - 10.754 / Tk + 2140.7 / Tk2);
    const double Cstar = std::exp(lnC);
    const double Pwv = std::exp(11.8571 - 3840.7 / Tk - 216961.0 / Tk2);
    const double theta = 0.000975 - 1.426e-5 * T + 6.436e-8 * T * T;
    const double denominator = (1.0 - Pwv) * (1.0 - theta);
    const double F = denominator == 0.0 ? 1.0 : (1.0 - theta * P) * (P - Pwv) / denominator;
    const double c = Cstar * F;  // mg/l
    double result = c;
    switch (OxygenUnit) {
    case 1: result = c * 22.391 / 31.998; break;
    case 2:
        // The density is always EOS-80 with pressure here, whatever DensityMode says.
        result = c * 22.391 * 1000.0 / ((1.0 + Sigma80(p, T, S) / 1000.0) * 716.467218);
        break;
    case 3: result = c * 1000.0 / 31.998; break;
    default: break;
    }
    return ok(lnC) && ok(Cstar) && ok(Pwv) && ok(F) && ok(result) ? result : 10.0;
}

double SeriesOxygenSolubility(double p, double Pair, double T, double S)
{
    return OxygenSolubility(p, Pair, T, HasSalOrCond ? S : 34.5);
}

double OxygenConcentration(double Solubility, double Percent)
{
    if (IsMissing(Solubility) || IsMissing(Percent))
        return MissingValue;
    return OrMissing(Solubility * Percent / 100.0);
}

double Gravity(double latitude, double p)
{
    const double phi = latitude * M_PI / 180.0;
    const double s2 = std::sin(phi) * std::sin(phi);
    const double g = 9.780318 * (1.0 + 5.2788e-3 * s2 + 2.36e-5 * s2 * s2) + 1.092e-6 * p;
    return g == 0.0 ? StandardGravity : g;
}

double SeriesGravity(double p)
{
    double latitude = DefaultLatitude;
    if (const TRefRecord* r = currentSeries()) {
        if (r->StartLat > -998.0)
            latitude = std::fabs(r->StartLat);
        else if (r->EndLat > -998.0)
            latitude = std::fabs(r->EndLat);
    }
    const double g = Gravity(latitude, p);
    return ok(g) ? g : StandardGravity;
}

double UnescoDepth(double latitude, double p)
{
    const double lat = latitude > -998.0 ? std::fabs(latitude) : DefaultLatitude;
    const double g = Gravity(lat, p);
    const double depth = (((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p / g;
    return ok(g) && ok(depth) ? depth : p;
}

double DepthFromPressure(double datum, double p, double T, double S)
{
    if (p < MissingLimit)
        return MissingValue;  // no pressure, no depth
    p += datum;
    if (!ok(p)) {
        reportDepthError("Error in Depth(s,c,t,p)");
        return MissingValue;
    }
    switch (DepthMode) {
    case 0: return p;
    case 1: {
        const TRefRecord* r = currentSeries();
        if (r && r->StartLat > -998.0)
            return UnescoDepth(r->StartLat, p);
        return UnescoDepth(DefaultLatitude, p);
    }
    case 2:
    case 3: {
        // A density that cannot be computed counts as an arithmetic error.
        const double sigma = SeriesSigma(p, T, S);
        const double depth = 10.0 * p / ((1.0 + sigma / 1000.0) * SeriesGravity(p));
        return ok(depth) && !IsMissing(sigma) ? depth : p;
    }
    default: return p;
    }
}

double SeriesDepth(double p, double T, double S)
{
    const TRefRecord* r = currentSeries();
    return DepthFromPressure(r ? r->ChartDatum : 0.0, p, T, S);
}

double Depth(double p, double T, double S) { return SeriesDepth(p, T, S); }

double RecordDepth(int32_t index)
{
    if (DepthTablesValid && DepthMode == 3 && index >= 0 &&
        index < static_cast<int32_t>(DepthTable.size())) {
        const double d = DepthTable[index];
        if (ok(d))
            return d;
        reportDepthError("Error in Depth(Array[" + std::to_string(index) + "])");
        return 0.0;
    }
    if (index < 0 || index >= MeasCount || !RecBlocks[index / MeasBlockSize])
        return MissingValue;
    const TMeasRecord& rec = MeasRec(index);
    return SeriesDepth(rec.Press, rec.Temp, rec.Sal);
}

namespace {

// State of the cast being integrated.
struct CastWalk {
    double pmax = 0.0;
    int32_t cursor = -1;
    double factor = 0.0;
};

// A new deepest point: integrate from the previous one with the density of
// the new (deeper) record alone.
double IntegrateCastDepth(CastWalk& w, double p, double T, double S)
{
    const int32_t n = CastPointCount;
    CastPointCount = n + 1;
    w.cursor = n;
    CastTable[n].Pressure = p;
    w.pmax = p;
    const double sigma = SeriesSigma(p, T, S);
    const double f = 10.0 / ((1.0 + sigma / 1000.0) * SeriesGravity(p));
    w.factor = ok(f) && !IsMissing(sigma) ? f : 1.0;
    const double depth = n > 0 ? CastTable[n - 1].Depth + (p - CastTable[n - 1].Pressure) * w.factor
                               : p * w.factor;
    CastTable[n].Depth = depth;
    return depth;
}

// A point at or above the deepest so far: interpolated in the cast's table.
// The cursor stays where it stopped, so a cast costs one pass.
double InterpolateCastDepth(CastWalk& w, double p)
{
    if (w.cursor < 0)
        return p;  // no point yet: the cast starts at or above the surface
    int32_t c = w.cursor;
    while (c > 0 && CastTable[c - 1].Pressure > p)
        --c;
    while (c < CastPointCount - 1 && CastTable[c].Pressure < p)
        ++c;
    w.cursor = c;
    if (c > 0) {
        const TCastPoint& a = CastTable[c - 1];
        const TCastPoint& b = CastTable[c];
        const double d = a.Depth + (b.Depth - a.Depth) * (p - a.Pressure) / (b.Pressure - a.Pressure);
        return ok(d) ? d : a.Depth;
    }
    const double d = p * CastTable[0].Depth / CastTable[0].Pressure;
    return ok(d) ? d : 0.0;
}

} // namespace

void BuildDepthTables()
{
    DepthTable.clear();
    DepthTable.assign(static_cast<size_t>(std::max(MeasCount, 0)), 0.0);
    CastTable.assign(DepthTable.size(), TCastPoint{0.0, 0.0});
    CastPointCount = 0;
    const TDensityMode savedDensityMode = DensityMode;
    CurSeries = 1;
    struct Restore {
        TDensityMode density;
        ~Restore()
        {
            DepthTablesValid = true;
            DensityMode = density;
            CurSeries = SelSeries;
            CastTable.clear();
            CastTable.shrink_to_fit();
            CastPointCount = 0;
        }
    } restore{savedDensityMode};

    for (int32_t s = 1; s <= RefCount; ++s) {
        CurSeries = s;
        int32_t first = RefTable[s].FirstRec - 1;
        int32_t last = s < RefCount ? RefTable[s + 1].FirstRec - 2 : MeasCount - 1;
        first = std::max(first, 0);
        last = std::min(last, MeasCount - 1);
        if (last < first)
            continue;
        CastPointCount = 0;
        CastWalk walk;
        const int32_t step = SelUpCast ? -1 : 1;
        const int32_t begin = SelUpCast ? last : first;
        const int32_t end = SelUpCast ? first - 1 : last + 1;
        for (int32_t i = begin; i != end; i += step) {
            if (!RecBlocks[i / MeasBlockSize])
                continue;
            const TMeasRecord& rec = MeasRec(i);
            const double p = rec.Press;
            if (IsMissing(p)) {
                DepthTable[i] = MissingValue;  // no pressure, no depth; the walk goes on past it
                continue;
            }
            DepthTable[i] = p > walk.pmax ? IntegrateCastDepth(walk, p, rec.Temp, rec.Sal)
                                          : InterpolateCastDepth(walk, p);
        }
    }
}

void UpdateDepthTables()
{
    DepthTablesValid = false;
    if (DepthMode == 3)
        BuildDepthTables();
}

} // namespace kvdata
