#pragma once
// Longitudes brought into the range the TEOS-10 functions and the atlas expect.
#include <cmath>

namespace teos10 {

// Longitude in degrees east, brought into 0 <= lon < 360 as GSW does it
// (fmod, then a turn added to negative values).
inline double wrapLongitude(double lon)
{
    if (lon >= 0.0 && lon < 360.0)
        return lon;
    if (lon < 0.0 && lon > -360.0)
        return lon + 360.0;  // what fmod leaves, plus a turn
    lon = std::fmod(lon, 360.0);
    return lon < 0.0 ? lon + 360.0 : lon;
}

} // namespace teos10
