#!/usr/bin/python3
"""Time the conversion's TEOS-10 columns with python3-gsw, for bench/bench_teos10.

    /usr/bin/python3 tools/teos10_gsw_timing.py [ROWS.f64]

ROWS.f64 holds the rows as little-endian doubles, five per row: conductivity
(mS/cm), temperature (ITS-90, degC), sea pressure (dbar), longitude, latitude
(bench_teos10 writes the file it times itself). Without it 200,000 random ocean
rows in casts of 10,000 at one position each are used. Prints "name ns_per_row"
lines: each GSW function on all rows, then "columns", the conversion's TEOS-10
columns of every row (SP from C, SA with the atlas, CT, density, sigma0 through
pt0, sound speed, O2 solubility), best of five runs.
"""

import sys
import time

import numpy as np
import gsw


def rows(path):
    if path:
        data = np.fromfile(path, dtype="<f8").reshape(-1, 5)
        return [np.ascontiguousarray(data[:, i]) for i in range(5)]
    rng = np.random.default_rng(1)
    n, cast = 200000, 10000
    t, p = rng.uniform(-2, 30, n), rng.uniform(0, 6000, n)
    c = gsw.C_from_SP(rng.uniform(30, 38, n), t, p)
    lon = np.repeat(rng.uniform(-180, 180, n // cast), cast)
    lat = np.repeat(rng.uniform(-70, 70, n // cast), cast)
    return [c, t, p, lon, lat]


def best(f, repeats=5):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    c, t, p, lon, lat = rows(sys.argv[1] if len(sys.argv) > 1 else None)
    n = len(c)
    sp = gsw.SP_from_C(c, t, p)
    sa = gsw.SA_from_SP(sp, p, lon, lat)
    pt0 = gsw.pt0_from_t(sa, t, p)

    def columns():
        sp = gsw.SP_from_C(c, t, p)
        sa = gsw.SA_from_SP(sp, p, lon, lat)
        gsw.CT_from_t(sa, t, p)
        gsw.rho_t_exact(sa, t, p)
        pt0 = gsw.pt0_from_t(sa, t, p)
        gsw.rho_t_exact(sa, pt0, 0) - 1000
        gsw.sound_speed_t_exact(sa, t, p)
        gsw.O2sol_SP_pt(sp, pt0)

    single = [
        ("gsw_sp_from_c", lambda: gsw.SP_from_C(c, t, p)),
        ("gsw_sa_from_sp", lambda: gsw.SA_from_SP(sp, p, lon, lat)),
        ("gsw_ct_from_t", lambda: gsw.CT_from_t(sa, t, p)),
        ("gsw_rho_t_exact", lambda: gsw.rho_t_exact(sa, t, p)),
        ("gsw_pt0_from_t", lambda: gsw.pt0_from_t(sa, t, p)),
        ("gsw_sound_speed_t_exact", lambda: gsw.sound_speed_t_exact(sa, t, p)),
        ("gsw_o2sol_sp_pt", lambda: gsw.O2sol_SP_pt(sp, pt0)),
        ("gsw_z_from_p", lambda: gsw.z_from_p(p, lat)),
        ("gsw_grav", lambda: gsw.grav(lat, p)),
    ]
    for name, f in single:
        print("%s %.1f" % (name, best(f) / n * 1e9))
    print("columns %.1f" % (best(columns) / n * 1e9))


if __name__ == "__main__":
    main()
