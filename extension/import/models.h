#pragma once
// The seawater equations of the conversion: oxygen solubility and its units,
// the TEOS-10 chain, the older sigma-t, the UNESCO 1983 depth, three published
// sound-speed equations with this converter's validity domains, the profile
// depth integration, and the domain guard every stored value passes.
// Temperatures in deg C, pressures in dbar sea pressure, practical salinity.
#include "extension/import/teos10/chain.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vyt {

// Oxygen solubility in mg/L at salinity S, temperature T and air pressure AP
// (hPa): Benson and Krause with salinity and pressure terms.
double oxygen(double S, double T, double airPressure);

} // namespace vyt

namespace vytmodels {

[[noreturn]] void outsideDomain(std::string_view name);

// x when it is finite and |x| <= 1e10, else the error "<name> is outside the
// supported domain" (this also catches GSW's large error value).
inline double valid(double x, std::string_view name)
{
    if (!(std::fabs(x) <= 1e10)) [[unlikely]]
        outsideDomain(name);
    return x;
}

struct Teos10 {
    double sa = 0;          // Absolute Salinity, g/kg
    double ct = 0;          // Conservative Temperature, deg C
    double rho = 0;         // in-situ density, kg/m3
    double sigma0 = 0;      // potential density anomaly at 0 dbar, kg/m3
    double soundSpeed = 0;  // m/s
    double o2sol = 0;       // Garcia-Gordon oxygen solubility, umol/kg
};
// Parts of the chain beyond SA and CT, computed only when asked for.
inline constexpr unsigned kTeosDensity = teos10::kDensity, kTeosSigma0 = teos10::kSigma0,
                          kTeosSoundSpeed = teos10::kSoundSpeed, kTeosOxygen = teos10::kOxygen;
inline constexpr unsigned kTeosAll = teos10::kAllQuantities;

// The TEOS-10 chain of the rows of one conversion, at one position: SA from
// the atlas or as Reference Composition, then CT and the parts in `needs`
// (the others stay 0), each through the domain guard under its name. The
// values are those of the GSW functions one by one; the chain works out what
// they share once per row, and the atlas cell once per conversion.
class Teos10Chain {
public:
    // Rows a call of compute takes at most.
    static constexpr std::size_t kBlock = 256;

    Teos10Chain(double latitude, double longitude, bool atlas, unsigned needs = kTeosAll);
    // Practical salinity, ITS-90 temperature and sea pressure of one row.
    Teos10 operator()(double SP, double T90, double P) const;
    // The same for n <= kBlock rows at once, not yet through the domain
    // guard: check each row's values before using them.
    void compute(const double* SP, const double* T90, const double* P, std::size_t n, Teos10* out) const;
    // The domain guard of one row's values, in the order of the chain.
    void check(const Teos10& values) const;

private:
    std::optional<teos10::AbsoluteSalinityAt> atlas_;
    unsigned needs_;
};

// Salinity from conductivity by the GSW method.
double gswPracticalSalinity(double C, double T90, double P);

// The earlier terminal program's Knudsen-Ekman sigma-t (T68).
double legacySigmaT(double S, double T68);

// Depth (m) from pressure and latitude, UNESCO 1983 (Fofonoff and Millard).
double unescoDepth(double P, double latitude);

// Sound speed (m/s); each checks its domain first and fails with a message
// asking for another method.
double mackenzie(double S, double T68, double depth);
double delGrosso(double S, double T68, double P);
double npl(double S, double T90, double depth, double latitude);

struct OxygenUnits {
    double mgL = 0, mLL = 0, umolL = 0, umolKg = 0;
};
// Concentrations from a saturation v (%). Original model: solubility of
// vyt::oxygen, EOS-80 in-situ density for the mass unit. GSW model:
// Garcia-Gordon solubility (umol/kg) and TEOS-10 in-situ density.
OxygenUnits oxygenOriginal(double v, double S, double T, double airPressure, double rho);
OxygenUnits oxygenGsw(double v, double o2sol, double rho);

// Depth of every row of one cast from its pressures and layer factors
// f = 10000 / (g * rho) (m per dbar), visited first to last (or last to first
// with `upcast`), by endpoint layers or by trapezoid layers.
std::vector<double> integrateProfile(const std::vector<double>& pressure, const std::vector<double>& factor,
                                     bool upcast, bool trapezoid);

} // namespace vytmodels
