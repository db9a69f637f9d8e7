#pragma once
// The functions of the TEOS-10 Gibbs SeaWater (GSW) library that the conversion
// uses, under their GSW names, signatures and units, exported from the
// extension library for any caller that wants them.
//
// Units as in GSW: Practical Salinity SP (PSS-78, unitless), Absolute Salinity
// SA (g/kg), in-situ temperature t and potential temperature pt (ITS-90, deg C),
// sea pressure p (absolute pressure - 10.1325 dbar, in dbar), conductivity C
// (mS/cm), longitude and latitude in degrees (east and north positive).
//
// Outside their domain the functions return GSW_INVALID_VALUE, as GSW does:
// gsw_sa_from_sp and gsw_saar for a latitude outside -86..90 or a missing input,
// gsw_sp_from_c for a negative conductivity ratio or a negative result.

#define GSW_INVALID_VALUE 9e15
#define GSW_ERROR_LIMIT 1e10

#if defined(__GNUC__)
#define GSW_EXPORT __attribute__((visibility("default")))
#else
#define GSW_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Practical Salinity from conductivity (PSS-78; the Hill et al. 1986 extension
// below SP 2).
GSW_EXPORT double gsw_sp_from_c(double c, double t, double p);
// The factor that joins the Hill et al. extension to PSS-78 at SP = 2.
GSW_EXPORT double gsw_hill_ratio_at_sp2(double t);

// Absolute Salinity from Practical Salinity with the Absolute Salinity atlas
// (the Baltic Sea by its own relation).
GSW_EXPORT double gsw_sa_from_sp(double sp, double p, double lon, double lat);
// Absolute Salinity in the Baltic Sea; GSW_INVALID_VALUE outside it.
GSW_EXPORT double gsw_sa_from_sp_baltic(double sp, double lon, double lat);
// The Absolute Salinity Anomaly Ratio of the atlas (0 where it has no data).
GSW_EXPORT double gsw_saar(double p, double lon, double lat);
// Reference Salinity (seawater of Reference Composition).
GSW_EXPORT double gsw_sr_from_sp(double sp);

// Conservative Temperature from in-situ and from potential temperature.
GSW_EXPORT double gsw_ct_from_t(double sa, double t, double p);
GSW_EXPORT double gsw_ct_from_pt(double sa, double pt);
// Potential temperature referred to the sea surface, from equal entropy.
GSW_EXPORT double gsw_pt0_from_t(double sa, double t, double p);
// In-situ density (kg/m3) and sound speed (m/s) from the Gibbs function.
GSW_EXPORT double gsw_rho_t_exact(double sa, double t, double p);
GSW_EXPORT double gsw_sound_speed_t_exact(double sa, double t, double p);

// Oxygen solubility (umol/kg) at one standard atmosphere, Garcia and Gordon's
// fit of the Benson and Krause data.
GSW_EXPORT double gsw_o2sol_sp_pt(double sp, double pt);

// Height (m, negative below the sea surface) from sea pressure.
GSW_EXPORT double gsw_z_from_p(double p, double lat, double geo_strf_dyn_height,
                               double sea_surface_geopotential);
// Enthalpy (J/kg) at SA = 35.16504 g/kg, CT = 0 deg C, the reference of gsw_z_from_p.
GSW_EXPORT double gsw_enthalpy_sso_0(double p);
// Gravitational acceleration (m/s2) at a latitude and sea pressure.
GSW_EXPORT double gsw_grav(double lat, double p);

#ifdef __cplusplus
}
#endif
