#!/usr/bin/python3
"""Reference values of the GSW functions from python3-gsw, for the TEOS-10 tests.

    teos10_reference.py check OUT   the official check values shipped with
                                    python3-gsw: lines "name expected tolerance args..."
    teos10_reference.py eval IN OUT for each line "name args..." of IN, the value
                                    python3-gsw gives (nan where it has none)

Exit status 3 when python3-gsw or its check values are missing.
"""

import os
import sys

try:
    import numpy as np
    import gsw
except ImportError:
    sys.exit(3)

FUNCTIONS = {
    "gsw_sp_from_c": gsw.SP_from_C,
    "gsw_hill_ratio_at_sp2": gsw.Hill_ratio_at_SP2,
    "gsw_sa_from_sp": gsw.SA_from_SP,
    "gsw_sa_from_sp_baltic": gsw.SA_from_SP_Baltic,
    "gsw_saar": gsw.SAAR,
    "gsw_sr_from_sp": gsw.SR_from_SP,
    "gsw_ct_from_t": gsw.CT_from_t,
    "gsw_ct_from_pt": gsw.CT_from_pt,
    "gsw_pt0_from_t": gsw.pt0_from_t,
    "gsw_rho_t_exact": gsw.rho_t_exact,
    "gsw_sound_speed_t_exact": gsw.sound_speed_t_exact,
    "gsw_o2sol_sp_pt": gsw.O2sol_SP_pt,
    "gsw_z_from_p": gsw.z_from_p,
    "gsw_grav": gsw.grav,
}


def check(out):
    path = os.path.join(os.path.dirname(gsw.__file__), "tests", "gsw_cv_v3_0.npz")
    if not os.path.exists(path):
        sys.exit(3)
    cv = np.load(path)
    shape = cv["SP_chck_cast"].shape
    lon = np.broadcast_to(cv["long_chck_cast"].astype(float), shape)
    lat = np.broadcast_to(cv["lat_chck_cast"].astype(float), shape)
    SP, SA, t, p = cv["SP_chck_cast"], cv["SA_chck_cast"], cv["t_chck_cast"], cv["p_chck_cast"]
    zero = np.zeros(shape)
    cases = [
        ("gsw_sp_from_c", "SP_from_C", [cv["C_from_SP"], t, p]),
        ("gsw_sa_from_sp", "SA_from_SP", [SP, p, lon, lat]),
        ("gsw_sr_from_sp", "SR_from_SP", [SP]),
        ("gsw_ct_from_t", "CT_from_t", [SA, t, p]),
        ("gsw_ct_from_pt", "CT_from_pt", [SA, cv["pt0_from_t"]]),
        ("gsw_pt0_from_t", "pt0_from_t", [SA, t, p]),
        ("gsw_rho_t_exact", "rho_t_exact", [SA, t, p]),
        ("gsw_sound_speed_t_exact", "sound_speed_t_exact", [SA, t, p]),
        ("gsw_o2sol_sp_pt", "O2sol_SP_pt", [SP, cv["pt0_from_t"]]),
        ("gsw_z_from_p", "z_from_p", [p, lat, zero, zero]),
        ("gsw_grav", "grav", [lat, p]),
    ]
    with open(out, "w") as f:
        for name, key, args in cases:
            expected, tolerance = cv[key], float(cv[key + "_ca"])
            for index in np.ndindex(shape):
                values = [a[index] for a in args]
                if np.isfinite(expected[index]) and all(np.isfinite(values)):
                    f.write("%s %r %r %s\n" % (name, float(expected[index]), tolerance,
                                               " ".join(repr(float(v)) for v in values)))


def evaluate(inp, out):
    rows = [line.split() for line in open(inp) if line.strip()]
    results = [None] * len(rows)
    by_name = {}
    for n, row in enumerate(rows):
        by_name.setdefault(row[0], []).append(n)
    for name, indices in by_name.items():
        args = np.array([[float(v) for v in rows[n][1:]] for n in indices]).T
        if name == "gsw_z_from_p":
            args = args[:2]  # the two zero geopotentials are the defaults
        with np.errstate(all="ignore"):
            values = np.atleast_1d(FUNCTIONS[name](*args))
        for n, v in zip(indices, values):
            results[n] = repr(float(v))
    with open(out, "w") as f:
        f.write("\n".join(results) + "\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "eval":
        evaluate(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
