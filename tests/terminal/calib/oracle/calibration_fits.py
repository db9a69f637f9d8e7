#!/usr/bin/env python3
"""Independent reference values of the calibration fits, from the formulas.

The calibration dialog's example data (four conductivity points, eight
thermistor points) fitted in every branch: exact polynomials by solving the
linear system, regressions by numpy's least squares, and the minimised models
by Gauss-Newton iterations on the same objective (sum of squared differences
over the points whose measured value is above 0).

Prints one line per value: "<name> <value>" with 17 significant digits.
"""
from fractions import Fraction

import numpy as np

N = np.array([15085.0, 24777.0, 37543.0, 42728.0])
C = np.array([17.9668, 29.5970, 44.9440, 51.1524])
R = np.array([2626.567, 2109.377, 1708.155, 1393.826, 1143.358, 944.386, 781.113, 651.309])
T = np.array([-0.00910, 4.99300, 9.99630, 14.99960, 20.00340, 24.92620, 29.94090, 34.94690])

out = []


def put(name, values):
    for i, v in enumerate(np.atleast_1d(values)):
        out.append("%s%d %.17g" % (name, i + 1, v))


def exact(x, y, powers):
    """The polynomial through the points, solved in exact rational arithmetic
    from the double values the program holds."""
    x = [Fraction(float(v)) for v in x]
    y = [Fraction(float(v)) for v in y]
    n = len(x)
    m = [[xi ** p for p in powers] + [yi] for xi, yi in zip(x, y)]
    for col in range(n):
        piv = next(r for r in range(col, n) if m[r][col] != 0)
        m[col], m[piv] = m[piv], m[col]
        for r in range(n):
            if r != col and m[r][col] != 0:
                f = m[r][col] / m[col][col]
                m[r] = [a - f * b for a, b in zip(m[r], m[col])]
    return [float(m[i][n] / m[i][i]) for i in range(n)]


def regression(x, y, degree):
    m = np.vander(x, degree + 1, increasing=True)
    c, *_ = np.linalg.lstsq(m, y, rcond=None)
    fit = m @ c
    sse = np.sum((y - fit) ** 2)
    ssr = np.sum((fit - np.mean(y)) ** 2)
    r2 = ssr / (ssr + sse)
    n = len(x)
    adj = 1 - (n - 1) / (n - degree - 1) * (1 - r2) if n - degree - 1 else r2
    return c, 1 - adj


def gauss_newton(model, p, x, y, rounds=200):
    """Least squares of y - model(p, x) over the points with y > 0."""
    use = y > 0
    x, y = x[use], y[use]
    p = np.array(p, dtype=float)
    for _ in range(rounds):
        r = y - model(p, x)
        jac = np.empty((len(x), len(p)))
        for k in range(len(p)):
            h = abs(p[k]) * 1e-7 or 1e-12
            q = p.copy()
            q[k] += h
            jac[:, k] = (model(q, x) - model(p - (q - p), x)) / (2 * h)
        # Columns scaled to one, so the coefficients' sizes do not matter.
        scale = np.linalg.norm(jac, axis=0)
        step, *_ = np.linalg.lstsq(jac / scale, r, rcond=None)
        p = p + step / scale
        if np.all(np.abs(step / scale) <= 1e-15 * np.abs(p)):
            break
    return p, np.sum((y - model(p, x)) ** 2)


# ---- conductivity
put("cond_f0_exact_", exact(N, C, [0, 1, 2, 3]))
c, one_minus = regression(N, C, 2)
put("cond_f1_regr_", c)
out.append("cond_f1_regr_1mr2 %.17g" % one_minus)
put("cond_f1_exact_", exact(N[:3], C[:3], [0, 1, 2]))
c, one_minus = regression(N, C, 1)
put("cond_f3_regr_", c)
out.append("cond_f3_regr_1mr2 %.17g" % one_minus)


def cond2(p, x):
    return 1 / (p[0] + p[1] * x ** 2.5 + p[2] / x)


p, sse = gauss_newton(cond2, [-0.00030794104086, 2.6864204369e-16, 844.13411212], N, C)
put("cond_f2_min_", p)
out.append("cond_f2_min_sse %.17g" % sse)
out.append("cond_f2_min_fit " + " ".join("%.17g" % v for v in cond2(p, N)))

# ---- temperature
for kelvin, tag in ((273.15, ""), (273.16, "old_")):
    L = np.log(R)
    Y = 1 / (T + kelvin)
    pick = [1, 4, 7]  # three points for the exact fit
    put("temp_%sexact3_" % tag, exact(L[pick], Y[pick], [0, 1, 3]))
    c, _ = regression(L, Y, 3)
    put("temp_%sregr4_" % tag, c)

    def sh3(p, r):
        l = np.log(r)
        return 1 / (p[0] + p[1] * l + p[2] * l ** 3) - kelvin

    def sh4(p, r):
        l = np.log(r)
        return 1 / (p[0] + p[1] * l + p[2] * l ** 2 + p[3] * l ** 3) - kelvin

    p, sse = gauss_newton(sh3, [1.338e-3, 2.9056e-4, 8.31e-8], R, T)
    put("temp_%smin3_" % tag, p)
    out.append("temp_%smin3_sse %.17g" % (tag, sse))
    out.append("temp_%smin3_fit " % tag + " ".join("%.17g" % v for v in sh3(p, R)))
    p, sse = gauss_newton(sh4, [1.338e-3, 2.9056e-4, 8.31e-8, 1e-8], R, T)
    put("temp_%smin4_" % tag, p)
    out.append("temp_%smin4_sse %.17g" % (tag, sse))
    out.append("temp_%smin4_fit " % tag + " ".join("%.17g" % v for v in sh4(p, R)))

print("\n".join(out))
