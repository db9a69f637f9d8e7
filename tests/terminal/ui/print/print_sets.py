#!/usr/bin/python3
"""Writes the measurement set of the printing tests, byte by byte with the
record layouts of tests/terminal/data/fixtures/make_sets.py:

    print_sets.py OUTDIR NAME

NAME is the set's base name. Three series of 30 records with the longest
values a set gives its printed texts: five-digit measurement numbers (the
last one 99999), dates in May, an interval of 32767 s (its records a minute apart)
with the times kept in GMT, an instrument number of ten digits, the integration count 32767 and the
air pressure 760 mmHg (1013.25 hPa). Series 1 has a start and an end
position (two-digit latitudes, three-digit longitudes, southern and western),
series 2 none, series 3 a start position only. Each series goes down from
1 m by 1 m per record.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'fixtures'))
import make_sets  # noqa: E402

SERIES = [
    # start time, interval, first number, time zone, start lat/lon, end lat/lon
    ((24, 5, 30, 23, 58, 58), 32767, 99900, 0, (-59.5, -105.25), (-59.75, -105.5)),
    ((24, 5, 31, 1, 0, 0), 120, 99935, -999, None, None),
    ((24, 5, 31, 8, 30, 0), 5, 99970, -999, (10.125, 5.5), None),
]


def main(out, name):
    recs, refs = [], b''
    for s, (t0, step, first_no, tz, start, end) in enumerate(SERIES):
        slat, slon = start if start else (-999.0, -999.0)
        elat, elon = end if end else (-999.0, -999.0)
        refs += make_sets.ref(30 * s + 1, first_no, t0, step, 760.0, slat, slon, elat, elon,
                              integ=32767, tz=tz)
        for i in range(30):
            secs = t0[3] * 3600 + t0[4] * 60 + t0[5] + (i * step if s != 0 else i * 60)
            day = t0[2] + secs // 86400
            secs %= 86400
            t = (t0[0], t0[1], day, secs // 3600, secs // 60 % 60, secs % 60)
            recs.append(make_sets.rec(t, step if i == 0 else 0, first_no + i, 33.0 + 0.05 * i, 40.0,
                                      12.0 - 0.1 * i, 1.0 + i, 1490.0))
    make_sets.put(out, name + '.KV5', make_sets.header(12, 0x1F, model=5, flags=1, inst=2147483647)
                  + b''.join(recs))
    make_sets.put(out, name + '.RF2', refs)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
