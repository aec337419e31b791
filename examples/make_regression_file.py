#!/usr/bin/env python3
"""Writes the temperature regression file of the Luxembourg example basin.

Usage: python3 examples/make_regression_file.py

Reads examples/luxembourg/stations/temperature.dat (one station) and writes
examples/luxembourg/stations/temperature_regression.txt, the ASCII form of a regression file
for interpolation method 2: a heading line that begins with "jr mo", then one record per day

  year month day hour a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy

The temperature of a cell at elevation z is a + b * z. Here a is the station's daily value
reduced to sea level with a fixed lapse rate, a = T - b * 251.0 (the station altitude from
line 2 of temperature.dat), and b = -0.0065 K/m in all three elevation zones. The lapse rate
is fixed, not fitted: one station gives no gradient of its own. h1 = 0 m and h2 = 9000 m put
every cell of the basin (192..425 m) into zone 2; the three zones carry the same line anyway.
c0 is missing (-99999, below -9999 of the section's nodata value 9999), so there is no plane,
and cx = cy = 0. A missing station value (below -9999) gives a missing a in all zones.
Same input, same bytes. Standard library only.
"""
import os
import sys
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
STATIONS = os.path.join(HERE, "luxembourg", "stations")
SOURCE = os.path.join(STATIONS, "temperature.dat")
TARGET = os.path.join(STATIONS, "temperature_regression.txt")

LAPSE = Decimal("-0.0065")  # K/m, b of every zone
H1 = "0"                    # m: zone 1 below it
H2 = "9000"                 # m: zone 3 above it
MISSING = "-99999"          # below -nodata of the section (nodata 9999)
NODATA = Decimal("-9999")
PLACES = Decimal("0.0001")    # a is written with four decimals (exact for one-decimal values)


def read_station(path):
    """Altitude of the one station and its rows (year, month, day, hour, value as text)."""
    with open(path) as f:
        lines = f.read().split("\n")
    heads = [line.split() for line in lines[1:4]]
    if any(len(h) != 5 for h in heads):
        sys.exit("%s: expected one station on lines 2 to 4" % path)
    altitude = Decimal(heads[0][4])
    rows = []
    for line in lines[5:]:
        words = line.split()
        if not words:
            continue
        if len(words) != 5:
            sys.exit("%s: expected year, month, day, hour and one value: %r" % (path, line))
        rows.append(words)
    return altitude, rows


def main():
    altitude, rows = read_station(SOURCE)
    heading = ("jr mo tg st a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy   "
               "temperature.dat reduced to sea level from %s m with %s K/m (fixed)"
               % (altitude, LAPSE))
    out = [heading]
    for year, month, day, hour, value in rows:
        t = Decimal(value)
        a = MISSING if t < NODATA else str((t - LAPSE * altitude).quantize(PLACES))
        b = str(LAPSE)
        out.append("\t".join([year, month, day, hour, a, b, H1, a, b, H2, a, b, MISSING, "0", "0"]))
    with open(TARGET, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print("%s: %d records, station altitude %s m, b = %s K/m" % (TARGET, len(rows), altitude, LAPSE))


if __name__ == "__main__":
    main()
