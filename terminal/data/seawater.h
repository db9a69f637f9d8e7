#pragma once
// The seawater equations of the terminal program: practical salinity from
// conductivity and back (PSS-78), sound velocity (UNESCO 1983, Chen and
// Millero), EOS-80 and Knudsen-Ekman density, oxygen solubility, gravity, and
// depth from pressure by four depth modes, including per-cast depth tables
// integrated through the water column.
//
// Units: conductivity mS/cm, temperature deg C used as given (no scale
// conversion), pressure dbar sea pressure, practical salinity, air pressure
// mmHg, latitude in decimal degrees, depth m, density anomaly kg/m3 - 1000.
//
// The plain routines are pure functions of their arguments. The "Series"
// routines read the series record under CurSeries (salinity, latitude, chart
// datum) and the computation modes below; they and BuildDepthTables move the
// global CurSeries and are not re-entrant (user-interface thread only).
//
// The argument order of Salinity, SoundVelocity, Sigma80 and Gravity is fixed:
// the extension library calls them by index with its arguments in this order.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/seawater_modes.h"

namespace kvdata {

// Conductivity of standard seawater (S 35, 15 deg C, 0 dbar), mS/cm.
constexpr double StandardConductivity = 42.914;
// Latitude used when a series has none: the one where Gravity gives 9.80665.
constexpr double DefaultLatitude = 45.508368287;
constexpr double StandardGravity = 9.80665;
// mmHg to standard atmospheres.
constexpr double MmHgToAtm = 0.00131578955679;

// One point of the depth integration of a cast.
struct TCastPoint {
    double Pressure;
    double Depth;
};

// The depth tables of depth mode 3: one record, its fields under the names
// the rest of the program uses.
struct TDepthTablesState {
    // One depth per store record (index = record index), valid for depth mode 3
    // while DepthTablesValid.
    std::vector<double> DepthTable;
    // The integration points of the cast being built; only while BuildDepthTables
    // runs (empty otherwise). CastPointCount counts its valid points.
    std::vector<TCastPoint> CastTable;
    int32_t CastPointCount = 0;
    bool DepthTablesValid = false;  // DepthTable matches the store
};
extern TDepthTablesState DepthTables;
inline std::vector<double>& DepthTable = DepthTables.DepthTable;
inline std::vector<TCastPoint>& CastTable = DepthTables.CastTable;
inline int32_t& CastPointCount = DepthTables.CastPointCount;
inline bool& DepthTablesValid = DepthTables.DepthTablesValid;

// Practical salinity (PSS-78); 0 when C < 0.01; 99 on an arithmetic error.
double Salinity(double p, double C, double T);
// Conductivity mS/cm from practical salinity: the conductivity whose Salinity
// is S, found by a search that always converges; 0 when S < 0.01. A salinity
// below that of 0.01 mS/cm, the lowest conductivity Salinity reads, gives
// 0.01; 99 on an arithmetic error (a value that is not finite, or a salinity
// no conductivity reaches).
double Conductivity(double p, double S, double T);
// Sound velocity m/s (UNESCO 1983). No fallback of its own: a negative
// salinity gives NaN, which callers must test for.
double SoundVelocity(double p, double T, double S);
// EOS-80 one-atmosphere density minus 1000; missing (-999) for a negative
// salinity, where the formula has no value.
double SigmaT80(double T, double S);
// EOS-80 in-situ density minus 1000.
double Sigma80(double p, double T, double S);
// Density anomaly by DensityMode; a missing salinity counts as 35. Missing
// (-999) without a temperature, in situ without a pressure, and wherever the
// formula has no value: never NaN.
double SigmaByMode(double p, double T, double S);
// SigmaByMode with the series salinity when the set has no salinity or
// conductivity sensor.
double SeriesSigma(double p, double T, double S);
// Oxygen solubility in OxygenUnit at air pressure Pair (mmHg); 10 on an
// arithmetic error. Missing (-999) when the temperature, the salinity or the
// air pressure is (in umol/kg also the pressure).
double OxygenSolubility(double p, double Pair, double T, double S);
// OxygenSolubility with S = 34.5 when the set has no salinity or conductivity
// sensor.
double SeriesOxygenSolubility(double p, double Pair, double T, double S);
// The oxygen concentration of a saturation (or an optical oxygen channel) in
// percent: Solubility x Percent / 100; missing (-999) when either is, or
// when the product is.
double OxygenConcentration(double Solubility, double Percent);
// Gravity m/s2; a result of exactly 0 gives 9.80665.
double Gravity(double latitude, double p);
// Gravity at the series latitude (start, else end position, else the default
// latitude); 9.80665 on an arithmetic error.
double SeriesGravity(double p);
// Depth m by the UNESCO 1983 formula; a latitude of -998 or below means the
// default latitude; p on an arithmetic error.
double UnescoDepth(double latitude, double p);
// Depth m by DepthMode of pressure p plus the chart datum; missing (-999)
// without a pressure. In the hydrostatic modes a density that cannot be
// computed gives the pressure itself, as an arithmetic error does.
double DepthFromPressure(double datum, double p, double T, double S);
// DepthFromPressure with the chart datum of the series under CurSeries.
double SeriesDepth(double p, double T, double S);
// The public depth entry (the download and the iso-line export): SeriesDepth.
double Depth(double p, double T, double S);
// Depth of one store record: from DepthTable in depth mode 3 when it is
// valid and holds the index, else SeriesDepth of the record's pressure,
// temperature and salinity with CurSeries where the caller left it. An index
// outside the store gives -999.
double RecordDepth(int32_t index);
// Fills DepthTable for every series (depth mode 3).
void BuildDepthTables();
// DepthTablesValid := false; rebuilds the tables when DepthMode is 3.
void UpdateDepthTables();

// Depth errors ("Error in Depth(s,c,t,p)", "Error in Depth(Array[i])") are
// shown as error messages. A loop over records holds a DepthErrorScope so that
// its errors are shown once, when the outermost scope ends, instead of once
// per record. Without a scope an error is shown at once.
class DepthErrorScope {
public:
    DepthErrorScope();
    ~DepthErrorScope();
    DepthErrorScope(const DepthErrorScope&) = delete;
    DepthErrorScope& operator=(const DepthErrorScope&) = delete;
};

} // namespace kvdata
