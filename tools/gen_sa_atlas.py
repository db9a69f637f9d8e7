#!/usr/bin/python3
"""Generate the Absolute Salinity Anomaly Ratio atlas of the TEOS-10 functions.

Usage (from the repository root, with Debian's own interpreter, which has the
python3-gsw and python3-numpy packages):

    /usr/bin/python3 tools/gen_sa_atlas.py [output.cpp]

The output (default extension/import/teos10/saar_atlas.cpp) is committed; run
this again only to follow a new python3-gsw. It takes about half a minute.

What the atlas is. gsw_sa_from_sp needs the Absolute Salinity Anomaly Ratio
SAAR(p, longitude, latitude) of the TEOS-10 atlas: node values on a 4 x 4
degree grid (longitude 0..360, latitude -86..90) at 45 standard pressures,
interpolated bilinearly in position and linearly in pressure. Below the
deepest level of a cell the pressure is held at that level; a corner without a
value takes the mean of the cell's corners that have one; inside the Panama box
only corners on the same side of the isthmus line as the point count, and the
others take the mean of those. Cells without any value give 0.

How the values are recovered. python3-gsw exposes the atlas only through
gsw.SAAR, so this script reads the grid back from that function:
  1. the standard pressures are where SAAR bends in pressure (checked on 1-dbar
     steps over a few hundred casts);
  2. the deepest level of each cell is the shallowest level from which SAAR no
     longer changes with pressure anywhere in the cell;
  3. in each cell, for each region that is treated alike (outside the Panama
     box, or one side of its line), SAAR at four points of a small square gives
     the bilinear surface and so the four corner values that region sees;
  4. a node value seen alike from every cell and region that uses it is kept;
     one seen differently is a gap filled by a mean. A gap that every user sees
     as the same value may be kept as that value: adding a value equal to the
     mean of the others leaves every mean, and so every result, unchanged.
Finally the atlas is evaluated here exactly as the C++ code does and compared
with gsw.SAAR at several hundred thousand points (random ones worldwide, a dense
set around Panama, every node, cell edges, the box edges and points on the
isthmus line); the script stops without writing when any differs by more than
1e-16 (1e-15 at the negative pressures where the atlas extrapolates).

Stored form: the node values as integers in units of 1e-16 (half a unit in the
last place of 1 + SAAR, so Absolute Salinity comes out as from the exact
values), -1 where a node has no value.
"""

import math
import os
import sys

import numpy as np

try:
    import gsw
except ImportError:  # pragma: no cover
    sys.exit("python3-gsw is needed: run with /usr/bin/python3 on Debian")

NX, NY = 91, 45                      # longitude 0..360, latitude -86..90, 4 degrees
LON = np.arange(NX) * 4.0
LAT = -86.0 + np.arange(NY) * 4.0
PAN_LON = [260.0, 272.59, 276.5, 278.65, 280.73, 292.0]
PAN_LAT = [19.55, 13.97, 9.6, 8.1, 9.33, 3.4]
SCALE = 1e16
TOLERANCE = 1e-16


def saar(p, lon, lat):
    p, lon, lat = np.broadcast_arrays(np.asarray(p, float), np.asarray(lon, float), np.asarray(lat, float))
    return gsw.SAAR(p, lon, lat)


def indx(axis, z):
    """Lower index of the interval of axis holding z (exact nodes start an interval)."""
    z = np.asarray(z, float)
    k = np.searchsorted(axis, z, side="right") - 1
    return np.clip(k, 0, len(axis) - 2)


def line_lat(lon):
    lon = np.asarray(lon, float)
    k = indx(PAN_LON, lon)
    a = np.take(PAN_LON, k)
    b = np.take(PAN_LON, k + 1)
    r = (lon - a) / (b - a)
    return np.take(PAN_LAT, k) + r * (np.take(PAN_LAT, k + 1) - np.take(PAN_LAT, k))


def in_box(lon, lat):
    return (PAN_LON[0] <= lon) & (lon <= PAN_LON[-1] - 0.001) & (PAN_LAT[-1] <= lat) & (lat <= PAN_LAT[0])


def region(lon, lat):
    """'n' outside the Panama box, 'a'/'b' above/below its line inside it."""
    if not in_box(lon, lat):
        return "n"
    return "a" if line_lat(lon) <= lat else "b"


def find_pressures():
    rng = np.random.default_rng(1)
    p = np.arange(0.0, 12001.0)
    kinks = {0.0}
    for lo, la in zip(rng.uniform(0, 360, 600), rng.uniform(-70, 70, 600)):
        v = saar(p, lo, la)
        if np.all(v == 0) or np.any(np.isnan(v)):
            continue
        d2 = v[:-2] - 2 * v[1:-1] + v[2:]
        kinks.update(p[np.nonzero(np.abs(d2) > 1e-15)[0] + 1].tolist())
    return np.array(sorted(kinks))


def cell_regions(i, j):
    rs = np.linspace(0, 1, 81)[:-1]          # r = 1 belongs to the next cell
    seen = set()
    for r in rs:
        for s in rs:
            seen.add(region(LON[i] + 4 * r, LAT[j] + 4 * s))
    return sorted(seen)


def square_in(i, j, reg):
    """A square (a, b, h) of the cell, in cell units, lying wholly in the region."""
    for h in (0.5, 0.25, 0.1, 0.03, 0.01):
        steps = np.arange(0, 1 - h - 1e-9, h / 4)
        for a in steps:
            for b in steps:
                if all(region(LON[i] + 4 * (a + u * h), LAT[j] + 4 * (b + v * h)) == reg
                       for u in (0, 1) for v in (0, 1)):
                    return a, b, h
    raise SystemExit("no square found in cell %d,%d region %s" % (i, j, reg))


def recover(pref):
    nz = len(pref)
    levels = np.zeros((NX - 1, NY - 1), int)
    candidates = {}
    generic = [(0, 0), (.5, 0), (0, .5), (.5, .5), (.25, .75), (.75, .25), (.9, .9), (.1, .6), (.6, .1)]
    for i in range(NX - 1):
        for j in range(NY - 1):
            squares = [(reg,) + square_in(i, j, reg) for reg in cell_regions(i, j)]
            pts = [(LON[i] + 4 * (a + u * h), LAT[j] + 4 * (b + v * h))
                   for (_, a, b, h) in squares for u in (0, 1) for v in (0, 1)]
            pts += [(LON[i] + 4 * r, LAT[j] + 4 * s) for r, s in generic]
            plon = np.array([q[0] for q in pts])
            plat = np.array([q[1] for q in pts])
            deep = saar(1e5, plon, plat)
            at = np.stack([saar(pk, plon, plat) for pk in pref])
            if np.all(deep == 0) and np.all(at == 0):
                continue
            n = nz
            for k in range(nz - 1, -1, -1):
                if not np.all(at[k] == deep):
                    break
                n = k + 1
            levels[i, j] = n
            for reg, a, b, h in squares:
                f = {}
                for u in (0, 1):
                    for v in (0, 1):
                        f[u, v] = saar(pref[:n], LON[i] + 4 * (a + u * h), LAT[j] + 4 * (b + v * h))
                c3 = (f[1, 1] - f[1, 0] - f[0, 1] + f[0, 0]) / (h * h)
                c1 = (f[1, 0] - f[0, 0]) / h - c3 * b
                c2 = (f[0, 1] - f[0, 0]) / h - c3 * a
                c0 = f[0, 0] - c1 * a - c2 * b - c3 * a * b
                corner = [c0, c0 + c1, c0 + c1 + c2 + c3, c0 + c2]
                exact = a == 0 and b == 0
                if exact:
                    corner[0] = f[0, 0]
                for q, (di, dj) in enumerate(((0, 0), (1, 0), (1, 1), (0, 1))):
                    ni, nj = i + di, j + dj
                    if reg != "n":
                        side = "a" if line_lat(LON[ni]) <= LAT[nj] else "b"
                        if side != reg:
                            continue
                    for k in range(n):
                        candidates.setdefault((ni, nj, k), []).append((corner[q][k], exact and q == 0, h))
    nodes = np.full((NX, NY, nz), np.nan)
    for key, seen in candidates.items():
        values = np.array([c[0] for c in seen])
        tol = max(1e-17, max(1e-19 / (c[2] ** 2) for c in seen))
        if np.max(np.abs(values - values[0])) <= tol:
            exact = [c[0] for c in seen if c[1]]
            nodes[key] = exact[0] if exact else max(seen, key=lambda c: c[2])[0]
    return levels, nodes


def model(p, lon, lat, pref, levels, nodes):
    """The atlas interpolation, as extension/import/teos10/saar.cpp does it."""
    p, lon, lat = [np.array(a, float) for a in np.broadcast_arrays(p, lon, lat)]
    bad = np.isnan(p) | ~np.isfinite(lon) | np.isnan(lat) | (lat < -86) | (lat > 90)
    lon = np.where(bad, 0.0, lon)
    lat = np.where(bad, 0.0, lat)
    lon = np.fmod(lon, 360.0)
    lon = np.where(lon < 0, lon + 360.0, lon)
    i = indx(LON, lon)
    j = indx(LAT, lat)
    n = levels[i, j]
    p1 = np.minimum(p, pref[np.maximum(n, 1) - 1])
    k = indx(pref, p1)
    r1 = (lon - LON[i]) / (LON[i + 1] - LON[i])
    s1 = (lat - LAT[j]) / (LAT[j + 1] - LAT[j])
    t1 = (p1 - pref[k]) / (pref[k + 1] - pref[k])
    box = in_box(lon, lat)
    above = line_lat(lon) <= lat
    left, right = line_lat(LON[i]), line_lat(LON[i + 1])
    corner_above = np.stack([left <= LAT[j], right <= LAT[j], right <= LAT[j + 1], left <= LAT[j + 1]], 1)
    out = []
    for lev in (k, k + 1):
        d = np.stack([nodes[i, j, lev], nodes[i + 1, j, lev], nodes[i + 1, j + 1, lev], nodes[i, j + 1, lev]], 1)
        have = ~np.isnan(d)
        use = np.where(box[:, None], have & (corner_above == above[:, None]), have)
        count = use.sum(1)
        mean = np.where(count > 0, np.where(use, d, 0).sum(1) / np.maximum(count, 1), 0.0)
        d = np.where(use, d, mean[:, None])
        out.append((1 - s1) * (d[:, 0] + r1 * (d[:, 1] - d[:, 0])) + s1 * (d[:, 3] + r1 * (d[:, 2] - d[:, 3])))
    result = out[0] + t1 * (out[1] - out[0])
    result = np.where(n == 0, 0.0, result)
    return np.where(bad, np.nan, result)


def check_points(pref):
    rng = np.random.default_rng(7)
    sets = []
    n = 400000
    sets.append((rng.uniform(-20, 8000, n), rng.uniform(-400, 760, n), rng.uniform(-90, 92, n)))
    n = 150000
    sets.append((rng.uniform(0, 6500, n), rng.uniform(255, 296, n), rng.uniform(-1, 24, n)))
    gi, gj, gk = np.meshgrid(np.arange(NX), np.arange(NY), np.arange(len(pref)), indexing="ij")
    sets.append((pref[gk].ravel(), LON[gi].ravel(), LAT[gj].ravel()))
    edge = rng.uniform(0, 1, 100000)
    sets.append((rng.choice(pref, 100000), np.floor(rng.uniform(0, 90, 100000)) * 4, -86 + 4 * 44 * edge))
    sets.append((rng.uniform(0, 6000, 100000), rng.uniform(0, 360, 100000), -86 + 4 * np.floor(rng.uniform(0, 45, 100000))))
    lons = rng.uniform(260, 292, 50000)
    sets.append((rng.uniform(0, 6000, 50000), lons, line_lat(lons)))
    special_lon = np.array([260.0, 291.999, 292.0, 0.0, 360.0, -360.0, 720.0, 359.9999999])
    special_lat = np.array([3.4, 19.55, 10.0, -86.0, 90.0, 0.0, 45.0, -60.0])
    L, A, P = np.meshgrid(special_lon, special_lat, np.concatenate([pref, [-10.0, 1e4, 2e4]]), indexing="ij")
    sets.append((P.ravel(), L.ravel(), A.ravel()))
    return [np.concatenate([s[q] for s in sets]) for q in range(3)]


def write(path, version, pref, levels, stored):
    lines = []
    lines.append("// Absolute Salinity Anomaly Ratio atlas of the TEOS-10 functions.")
    lines.append("// Generated by tools/gen_sa_atlas.py from python3-gsw %s; do not edit." % version)
    lines.append('#include "extension/import/teos10/saar_atlas.h"')
    lines.append("")
    lines.append("namespace teos10::atlas {")
    lines.append("")
    lines.append("const double kPressure[kLevels] = {%s};" % ", ".join(repr(float(v)) for v in pref))
    lines.append("")
    lines.append("const unsigned char kCellLevels[kLonNodes - 1][kLatNodes - 1] = {")
    for i in range(NX - 1):
        lines.append("{%s}," % ",".join(str(v) for v in levels[i]))
    lines.append("};")
    lines.append("")
    lines.append("const long long kNodes[kLonNodes][kLatNodes][kLevels] = {")
    for i in range(NX):
        lines.append("{")
        for j in range(NY):
            lines.append("{%s}," % ",".join(str(v) for v in stored[i, j]))
        lines.append("},")
    lines.append("};")
    lines.append("")
    lines.append("} // namespace teos10::atlas")
    tmp = path + ".tmp"
    with open(tmp, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "extension/import/teos10/saar_atlas.cpp")
    pref = find_pressures()
    if len(pref) != 45:
        sys.exit("expected 45 standard pressures, found %d: %s" % (len(pref), pref))
    levels, nodes = recover(pref)
    if np.nanmin(nodes) < -1e-19:
        sys.exit("negative atlas value %g" % np.nanmin(nodes))
    stored = np.where(np.isnan(nodes), -1, np.rint(np.nan_to_num(nodes) * SCALE).astype(np.int64))
    stored = np.maximum(stored, np.where(np.isnan(nodes), -1, 0))
    rounded = np.where(stored < 0, np.nan, stored * (1.0 / SCALE))
    p, lon, lat = check_points(pref)
    want = saar(p, lon, lat)
    got = model(p, lon, lat, pref, levels, rounded)
    # Above the surface the pressure interpolation extrapolates, which magnifies
    # the rounding of the stored values a little.
    tolerance = np.where(p < 0, 10 * TOLERANCE, TOLERANCE)
    differ = ~((np.isnan(want) & np.isnan(got)) | (np.abs(want - got) <= tolerance))
    if differ.any():
        bad = np.nonzero(differ)[0][:10]
        for b in bad:
            print("p=%r lon=%r lat=%r gsw=%r atlas=%r" % (p[b], lon[b], lat[b], want[b], got[b]))
        sys.exit("%d of %d check points differ; nothing written" % (differ.sum(), len(p)))
    write(path, gsw.__version__, pref, levels, stored)
    print("%s: %d cells with data, %d node values; %d check points agree within %g"
          % (path, (levels > 0).sum(), (stored >= 0).sum(), len(p), TOLERANCE))


if __name__ == "__main__":
    main()
