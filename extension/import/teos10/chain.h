#pragma once
// The TEOS-10 quantities of one water sample that the conversion stores, in
// one pass that works out each shared intermediate once: the saline part of
// the Gibbs coefficients, the surface coefficients, potential temperature.
// Every value is the same double the separate GSW functions give.
#include "extension/import/teos10/saar_atlas.h"

#include <cstddef>

namespace teos10 {

// What a pass works out beyond Conservative Temperature.
inline constexpr unsigned kDensity = 1, kSigma0 = 2, kSoundSpeed = 4, kOxygen = 8;
inline constexpr unsigned kAllQuantities = kDensity | kSigma0 | kSoundSpeed | kOxygen;

struct Quantities {
    double ct = 0;          // gsw_ct_from_t(sa, t, p)
    double rho = 0;         // gsw_rho_t_exact(sa, t, p)
    double sigma0 = 0;      // gsw_rho_t_exact(sa, gsw_pt0_from_t(sa, t, p), 0) - 1000
    double soundSpeed = 0;  // gsw_sound_speed_t_exact(sa, t, p)
    double o2sol = 0;       // gsw_o2sol_sp_pt(sp, gsw_pt0_from_t(sa, t, p))
};

// Quantities of Absolute Salinity sa (with the Practical Salinity sp it came
// from), in-situ temperature t and sea pressure p; those not in `needs` stay 0.
Quantities quantities(double sa, double sp, double t, double p, unsigned needs = kAllQuantities);
// The same for the n rows of the arrays, several at a time, into out[0..n).
void quantities(const double* sa, const double* sp, const double* t, const double* p, std::size_t n, unsigned needs,
                Quantities* out);

// Absolute Salinity from Practical Salinity at one position, as
// gsw_sa_from_sp gives it there, for many pressures: the atlas cell and its
// levels are looked up once.
class AbsoluteSalinityAt {
public:
    AbsoluteSalinityAt(double lon, double lat);
    double operator()(double sp, double p) const;

private:
    bool baltic_;
    atlas::Position atlas_;
};

// Height and gravity at one latitude for many pressures, as gsw_z_from_p
// (with no dynamic height or geopotential) and gsw_grav give them there: the
// gravity at the sea surface is worked out once.
class GravityAt {
public:
    explicit GravityAt(double lat);
    double height(double p) const;   // gsw_z_from_p(p, lat, 0, 0)
    double gravity(double p) const;  // gsw_grav(lat, p)

private:
    double surface_;
};

} // namespace teos10
