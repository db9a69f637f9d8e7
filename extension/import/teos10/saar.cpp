// The Absolute Salinity Anomaly Ratio from the atlas: bilinear in longitude and
// latitude, linear in pressure, with the atlas's rules for gaps and for the
// Isthmus of Panama.
#include "extension/import/teos10/gsw.h"
#include "extension/import/teos10/longitude.h"
#include "extension/import/teos10/saar_atlas.h"

#include <cmath>

namespace {

using namespace teos10::atlas;
using teos10::wrapLongitude;

// The isthmus line: inside its box only corners on the point's side count.
constexpr int kPanamaPoints = 6;
constexpr double kPanamaLon[kPanamaPoints] = {260.0, 272.59, 276.5, 278.65, 280.73, 292.0};
constexpr double kPanamaLat[kPanamaPoints] = {19.55, 13.97, 9.6, 8.1, 9.33, 3.4};

// Index of the interval of an ascending axis that holds z: a node starts its
// interval; values beyond the ends use the first or last interval.
int interval(const double* axis, int n, double z)
{
    if (!(z > axis[0]))
        return 0;
    if (!(z < axis[n - 1]))
        return n - 2;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (z >= axis[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The same on the standard pressures, without branches to mispredict.
int levelAbove(double p)
{
    int k = 0;
    for (int step = 32; step > 0; step /= 2)
        if (k + step <= kLevels - 2 && kPressure[k + step] <= p)
            k += step;
    return k;
}

// The same on the regular grid of nodes first + step * i.
int gridInterval(double first, int n, double z)
{
    int i = static_cast<int>(std::floor((z - first) / kStep));
    if (i < 0)
        i = 0;
    if (i > n - 2)
        i = n - 2;
    while (i > 0 && z < first + kStep * i)
        --i;
    while (i < n - 2 && z >= first + kStep * (i + 1))
        ++i;
    return i;
}

double lineLat(double lon)
{
    const int k = interval(kPanamaLon, kPanamaPoints, lon);
    const double r = (lon - kPanamaLon[k]) / (kPanamaLon[k + 1] - kPanamaLon[k]);
    return kPanamaLat[k] + r * (kPanamaLat[k + 1] - kPanamaLat[k]);
}

struct Cell {
    int i, j;
    double r, s;        // position inside the cell, 0..1
    bool panama;        // inside the isthmus box
    bool sameSide[4];   // corner on the point's side of the isthmus line
};

// Corners in the order (i, j), (i+1, j), (i+1, j+1), (i, j+1).
constexpr int kCornerDi[4] = {0, 1, 1, 0};
constexpr int kCornerDj[4] = {0, 0, 1, 1};

// Bilinear value of one level; gaps take the mean of the corners that count.
double level(const Cell& cell, int k)
{
    double d[4];
    bool counts[4];
    bool gap = false;
    double sum = 0;
    int n = 0;
    for (int q = 0; q < 4; ++q) {
        const long long v = kNodes[cell.i + kCornerDi[q]][cell.j + kCornerDj[q]][k];
        d[q] = v < 0 ? 0.0 : static_cast<double>(v) * (1.0 / kScale);
        counts[q] = v >= 0 && (!cell.panama || cell.sameSide[q]);
        gap = gap || !counts[q];
        if (counts[q]) {
            sum += d[q];
            ++n;
        }
    }
    if (gap) {
        const double mean = n > 0 ? sum / n : 0.0;
        for (int q = 0; q < 4; ++q)
            if (!counts[q])
                d[q] = mean;
    }
    return (1.0 - cell.s) * (d[0] + cell.r * (d[1] - d[0])) + cell.s * (d[3] + cell.r * (d[2] - d[3]));
}

// The cell of a position inside the atlas's latitudes (lon already wrapped);
// its level count, 0 where it has no data.
int cellOf(double lon, double lat, Cell& cell)
{
    cell.i = gridInterval(kFirstLon, kLonNodes, lon);
    cell.j = gridInterval(kFirstLat, kLatNodes, lat);
    const int levels = kCellLevels[cell.i][cell.j];
    if (levels == 0)
        return 0;

    const double lon0 = kFirstLon + kStep * cell.i, lat0 = kFirstLat + kStep * cell.j;
    cell.r = (lon - lon0) / kStep;
    cell.s = (lat - lat0) / kStep;
    cell.panama = kPanamaLon[0] <= lon && lon <= kPanamaLon[kPanamaPoints - 1] - 0.001 &&
                  kPanamaLat[kPanamaPoints - 1] <= lat && lat <= kPanamaLat[0];
    if (cell.panama) {
        const bool above = lineLat(lon) <= lat;
        const double west = lineLat(lon0), east = lineLat(lon0 + kStep);
        const bool cornerAbove[4] = {west <= lat0, east <= lat0, east <= lat0 + kStep, west <= lat0 + kStep};
        for (int q = 0; q < 4; ++q)
            cell.sameSide[q] = cornerAbove[q] == above;
    }
    return levels;
}

bool insideLatitudes(double lat)
{
    return !(lat < kFirstLat || lat > kFirstLat + kStep * (kLatNodes - 1));
}

// Below the cell's deepest level the pressure is held at that level; between
// levels the ratio is linear in pressure. `at(k)` is the ratio of level k.
template <typename Level>
double inPressure(int levels, double p, Level at)
{
    const double deepest = kPressure[levels - 1];
    const double p1 = p > deepest ? deepest : p;
    const int k = levelAbove(p1);
    const double t = (p1 - kPressure[k]) / (kPressure[k + 1] - kPressure[k]);
    const double upper = at(k);
    const double lower = at(k + 1);
    return upper + t * (lower - upper);
}

} // namespace

namespace teos10::atlas {

Position::Position(double lon, double lat)
{
    if (!std::isfinite(lon) || std::isnan(lat) || !insideLatitudes(lat))
        return;
    inside_ = true;
    Cell cell;
    levels_ = cellOf(wrapLongitude(lon), lat, cell);
    for (int k = 0; k < (levels_ > 0 ? kLevels : 0); ++k)
        ratio_[k] = level(cell, k);
}

double Position::saar(double p) const
{
    if (std::isnan(p) || !inside_)
        return GSW_INVALID_VALUE;
    if (levels_ == 0)
        return 0.0;
    return inPressure(levels_, p, [this](int k) { return ratio_[k]; });
}

} // namespace teos10::atlas

extern "C" double gsw_saar(double p, double lon, double lat)
{
    if (std::isnan(p) || !std::isfinite(lon) || std::isnan(lat))
        return GSW_INVALID_VALUE;
    if (!insideLatitudes(lat))
        return GSW_INVALID_VALUE;
    Cell cell;
    const int levels = cellOf(teos10::wrapLongitude(lon), lat, cell);
    if (levels == 0)
        return 0.0;
    return inPressure(levels, p, [&cell](int k) { return level(cell, k); });
}
