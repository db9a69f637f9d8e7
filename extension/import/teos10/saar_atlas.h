#pragma once
// The Absolute Salinity Anomaly Ratio atlas (tables in saar_atlas.cpp, written
// by tools/gen_sa_atlas.py).
//
// Nodes lie on a 4-degree grid: longitude 0, 4, ..., 360 and latitude -86, -82,
// ..., 90, each with values at the standard pressures kPressure (dbar). A cell
// is the square between four neighbouring nodes; kCellLevels gives how many
// levels (from the surface) the cell's data reach, 0 for a cell without data.
// kNodes holds each node's value times kScale, rounded, or -1 where the node
// has no value at that level.

namespace teos10::atlas {

inline constexpr int kLonNodes = 91;
inline constexpr int kLatNodes = 45;
inline constexpr int kLevels = 45;
inline constexpr double kFirstLon = 0.0;
inline constexpr double kFirstLat = -86.0;
inline constexpr double kStep = 4.0;
inline constexpr double kScale = 1e16;

extern const double kPressure[kLevels];
extern const unsigned char kCellLevels[kLonNodes - 1][kLatNodes - 1];
extern const long long kNodes[kLonNodes][kLatNodes][kLevels];

// The ratio at one position for many pressures, as gsw_saar gives it there:
// the cell and its levels are looked up once.
class Position {
public:
    Position(double lon, double lat);
    double saar(double p) const;

private:
    bool inside_ = false;   // a finite position within the atlas's latitudes
    int levels_ = 0;        // levels of the cell's data; 0 where it has none
    double ratio_[kLevels] = {};  // the cell's ratio at each standard pressure
};

} // namespace teos10::atlas
