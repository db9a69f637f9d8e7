// Height from sea pressure and gravity.
#include "extension/import/teos10/chain.h"
#include "extension/import/teos10/gsw.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kGamma = 2.26e-7;  // vertical gradient of gravity, 1/m

// Gravity at the sea surface, m/s2 (the GRS80 normal gravity formula).
double surfaceGravity(double lat)
{
    const double x = std::sin(lat * kDegToRad);
    const double sin2 = x * x;
    return 9.780327 * (1.0 + (5.2792e-3 + (2.32e-5 * sin2)) * sin2);
}

double heightFrom(double surface, double p, double geo_strf_dyn_height, double sea_surface_geopotential)
{
    const double b = surface;
    const double a = -0.5 * kGamma * b;
    const double c = gsw_enthalpy_sso_0(p) - (geo_strf_dyn_height + sea_surface_geopotential);
    return -2.0 * c / (b + std::sqrt(b * b - 4.0 * a * c));
}

double gravityFrom(double surface, double z)
{
    return surface * (1.0 - kGamma * z);
}

} // namespace

namespace teos10 {

GravityAt::GravityAt(double lat) : surface_(surfaceGravity(lat)) {}

double GravityAt::height(double p) const
{
    return heightFrom(surface_, p, 0.0, 0.0);
}

double GravityAt::gravity(double p) const
{
    return gravityFrom(surface_, heightFrom(surface_, p, 0.0, 0.0));
}

} // namespace teos10

extern "C" {

// Dynamic enthalpy of the 75-term specific volume at SA = 35.16504 g/kg and
// CT = 0 degC, integrated from the surface.
double gsw_enthalpy_sso_0(double p)
{
    const double h006 = -2.1078768810e-9, h007 = 2.8019291329e-10;
    const double z = p * 1.0e-4;
    const double dynamic =
        z * (9.726613854843870e-4 +
             z * (-2.252956605630465e-5 +
                  z * (2.376909655387404e-6 +
                       z * (-1.664294869986011e-7 + z * (-5.988108894465758e-9 + z * (h006 + h007 * z))))));
    return dynamic * 1.0e4 * 1.0e4;
}

// Solves g(z) z - enthalpy = geopotential for z, with gravity falling off
// linearly with height: the root of a quadratic.
double gsw_z_from_p(double p, double lat, double geo_strf_dyn_height, double sea_surface_geopotential)
{
    return heightFrom(surfaceGravity(lat), p, geo_strf_dyn_height, sea_surface_geopotential);
}

double gsw_grav(double lat, double p)
{
    const double surface = surfaceGravity(lat);
    return gravityFrom(surface, heightFrom(surface, p, 0.0, 0.0));
}

} // extern "C"
