#!/usr/bin/env python3
"""Writes the station files of the Luxembourg example basin.

Usage: python3 examples/make_station_files.py [DATA_DIR]

DATA_DIR holds station_daily.csv, wind_12_stations.csv and wind_stations.csv; the default is
../shared/data/example-basin relative to the project root. The basin geometry is read from
examples/luxembourg/grids/zones.asc and dem.asc. The files are written to
examples/luxembourg/stations/:

  precipitation.dat  one station, mm per day
  temperature.dat    one station, degC (mean of the daily maximum and minimum)
  wind_speed.dat     one station, m/s
  vapor_pressure.dat one station, hPa (from the daily minimum temperature)
  sunshine_duration.dat  one station, relative sunshine duration (from the weather class)
  wind_12.dat        12 stations, m/s

The station data are real records from elsewhere (Seattle, USA, and Ireland); their positions
in the basin and the dates of the Irish record are synthetic. Same input, same bytes.
Standard library only.
"""
import csv
import datetime
import math
import os
import sys
from decimal import Decimal, ROUND_HALF_UP
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GRIDS = os.path.join(HERE, "luxembourg", "grids")
OUTDIR = os.path.join(HERE, "luxembourg", "stations")
DEFAULT_DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "example-basin"))

NODATA = -9999.0
KNOT = Decimal("0.514444")            # m/s per knot
START = datetime.date(2012, 1, 1)     # first day of every file
NDAYS = 1461                          # 2012-01-01 .. 2015-12-31
HEAD = "YY\tMM\tDD\tHH"
# Relative sunshine duration of a day by its weather class (a stand-in for a measured one).
SUNSHINE = {"sun": "0.8", "fog": "0.3", "drizzle": "0.3", "rain": "0.2", "snow": "0.1"}


def read_asc(path):
    """Reads an ESRI ASCII grid; returns the header dict and the rows (top row first)."""
    with open(path) as f:
        lines = f.read().split("\n")
    hdr = {}
    for line in lines[:6]:
        key, val = line.split()
        hdr[key.lower()] = Fraction(val)          # exact, so that cell edges are exact
    nrows, ncols = int(hdr["nrows"]), int(hdr["ncols"])
    rows = [[float(v) for v in line.split()] for line in lines[6:] if line.strip()]
    if len(rows) != nrows or any(len(r) != ncols for r in rows):
        sys.exit("%s: expected %d rows of %d values" % (path, nrows, ncols))
    return hdr, rows


def rounded(value, places):
    """Decimal string of value with the given places, halves rounded away from zero, no '-0.0'.
    value is a decimal string, a Decimal or a Fraction (rounded exactly)."""
    step = Decimal(1).scaleb(-places)
    if isinstance(value, Fraction):
        n = value / Fraction(step)
        k = (abs(n.numerator) * 2 + n.denominator) // (2 * n.denominator)   # |n| rounded half up
        q = Decimal(k if n >= 0 else -k) * step
    else:
        q = Decimal(value).quantize(step, rounding=ROUND_HALF_UP)
    if q == 0:
        q = abs(q)
    return "%s" % q


def coord(v):
    return rounded(v if isinstance(v, Fraction) else repr(float(v)), 1)


class Grid:
    def __init__(self):
        self.hdr, self.zones = read_asc(os.path.join(GRIDS, "zones.asc"))
        hdr_dem, self.dem = read_asc(os.path.join(GRIDS, "dem.asc"))
        if hdr_dem != self.hdr:
            sys.exit("dem.asc and zones.asc differ in geometry")
        self.nrows, self.ncols = int(self.hdr["nrows"]), int(self.hdr["ncols"])
        self.xll, self.yll, self.cs = self.hdr["xllcorner"], self.hdr["yllcorner"], self.hdr["cellsize"]
        nd = float(self.hdr.get("nodata_value", NODATA))
        # basin cells, 1-based (row, col), row 1 at the top
        self.basin = [(r + 1, c + 1) for r in range(self.nrows) for c in range(self.ncols)
                      if self.zones[r][c] != nd]
        self.nodata = nd
        rs = [r for r, _ in self.basin]
        cs = [c for _, c in self.basin]
        self.rmin, self.rmax, self.cmin, self.cmax = min(rs), max(rs), min(cs), max(cs)
        # bounding box of the basin cells, by their outer edges
        self.xmin = self.xll + (self.cmin - 1) * self.cs
        self.xmax = self.xll + self.cmax * self.cs
        self.ymin = self.yll + (self.nrows - self.rmax) * self.cs
        self.ymax = self.yll + (self.nrows - self.rmin + 1) * self.cs

    def centre(self, r, c):
        return (self.xll + (c - 0.5) * self.cs, self.yll + (self.nrows - r + 0.5) * self.cs)

    def elev(self, r, c):
        return self.dem[r - 1][c - 1]

    def nearest(self, x, y, cells):
        """The cell of cells whose centre is nearest to (x, y); ties go to the first in row-major order."""
        def key(rc):
            cx, cy = self.centre(*rc)
            return ((cx - x) ** 2 + (cy - y) ** 2, rc)
        return min(cells, key=key)

    def containing(self, x, y):
        """The cell containing (x, y); a point on the outer edge of the basin box goes to the edge cell."""
        c = int((x - self.xll) // self.cs) + 1
        r = int((self.yll + self.nrows * self.cs - y) // self.cs) + 1
        return min(max(r, self.rmin), self.rmax), min(max(c, self.cmin), self.cmax)


def write_station_file(path, title, stations, rows):
    """stations: list of (name, x, y, altitude); rows: list of (date, [value strings])."""
    out = [title,
           HEAD + "".join("\t" + rounded(repr(s[3]), 1) for s in stations),
           HEAD + "".join("\t" + coord(s[1]) for s in stations),
           HEAD + "".join("\t" + coord(s[2]) for s in stations),
           HEAD + "".join("\t" + s[0] for s in stations)]
    for d, vals in rows:
        out.append("%04d\t%d\t%d\t0\t%s" % (d.year, d.month, d.day, "\t".join(vals)))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    return len(out)


def check_dates(dates, first, path):
    for i, d in enumerate(dates):
        if d != first + datetime.timedelta(days=i):
            sys.exit("%s: date %s breaks the daily sequence" % (path, d))


def main():
    data = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_DATA
    g = Grid()
    os.makedirs(OUTDIR, exist_ok=True)
    print("basin: %d cells, rows %d..%d, cols %d..%d; box x %s..%s, y %s..%s" % (
        len(g.basin), g.rmin, g.rmax, g.cmin, g.cmax, coord(g.xmin), coord(g.xmax), coord(g.ymin), coord(g.ymax)))
    dates = [START + datetime.timedelta(days=i) for i in range(NDAYS)]

    # --- one station: the daily Seattle record, at the basin cell nearest the centre of the box
    path = os.path.join(data, "station_daily.csv")
    with open(path, newline="") as f:
        daily = list(csv.DictReader(f))
    if len(daily) != NDAYS:
        sys.exit("%s: %d rows, expected %d" % (path, len(daily), NDAYS))
    check_dates([datetime.date.fromisoformat(r["date"]) for r in daily], START, path)
    r, c = g.nearest((g.xmin + g.xmax) / 2, (g.ymin + g.ymax) / 2, g.basin)
    x, y = g.centre(r, c)
    seattle = [("Seattle", x, y, g.elev(r, c))]
    print("Seattle station: cell row %d col %d, x %s, y %s, altitude %s m" % (
        r, c, coord(x), coord(y), rounded(repr(g.elev(r, c)), 1)))
    src = "daily record of Seattle (USA), NOAA NCDC, placed in the basin for the example"
    series = [
        ("precipitation.dat", "Precipitation, mm per day, " + src,
         lambda row: rounded(row["precipitation"], 1)),
        ("temperature.dat", "Air temperature, degC, mean of daily max and min, " + src,
         lambda row: rounded((Decimal(row["temp_max"]) + Decimal(row["temp_min"])) / 2, 1)),
        ("wind_speed.dat", "Wind speed, m/s, " + src,
         lambda row: rounded(row["wind"], 2)),
        # Stand-ins for the inputs of Penman-Monteith that the record lacks: the vapour pressure
        # is the saturation vapour pressure at the daily minimum temperature (the dew point taken
        # at the minimum, FAO-56 eq. 48), the relative sunshine duration a fixed value per weather
        # class of the "weather" column.
        ("vapor_pressure.dat", "Vapour pressure, hPa, 6.108 exp(17.27 Tmin / (Tmin + 237.3)) of the daily "
         "minimum temperature (stand-in), " + src,
         lambda row: rounded(repr(6.108 * math.exp(17.27 * float(row["temp_min"]) /
                                                  (float(row["temp_min"]) + 237.3))), 2)),
        ("sunshine_duration.dat", "Relative sunshine duration, 0..1, by the weather class (sun 0.8, fog 0.3, "
         "drizzle 0.3, rain 0.2, snow 0.1; stand-in), " + src,
         lambda row: SUNSHINE[row["weather"]]),
    ]
    for name, title, value in series:
        n = write_station_file(os.path.join(OUTDIR, name), title, seattle,
                               [(d, [value(row)]) for d, row in zip(dates, daily)])
        print("%-18s 1 station, %d lines (5 header + %d days)" % (name, n, n - 5))

    # --- 12 stations: Irish daily mean wind, layout mapped onto the basin box, re-dated to 2012
    path = os.path.join(data, "wind_stations.csv")
    with open(path, newline="") as f:
        loc = {row["code"]: row for row in csv.DictReader(f)}
    path = os.path.join(data, "wind_12_stations.csv")
    with open(path, newline="") as f:
        rd = csv.reader(f)
        header = next(rd)
        wind = [row for _, row in zip(range(NDAYS), rd)]
    codes = header[1:]
    if len(codes) != 12 or set(codes) != set(loc):
        sys.exit("%s: station columns do not match wind_stations.csv" % path)
    if len(wind) != NDAYS:
        sys.exit("%s: fewer than %d rows" % (path, NDAYS))
    check_dates([datetime.date.fromisoformat(row[0]) for row in wind], datetime.date(1961, 1, 1), path)
    lon = {k: Fraction(loc[k]["longitude"]) for k in codes}
    lat = {k: Fraction(loc[k]["latitude"]) for k in codes}
    lo0, lo1 = min(lon.values()), max(lon.values())
    la0, la1 = min(lat.values()), max(lat.values())
    valid_dem = [(r + 1, c + 1) for r in range(g.nrows) for c in range(g.ncols) if g.dem[r][c] != g.nodata]
    stations = []
    for k in codes:
        # exact arithmetic; the cell is taken from the coordinates as written (one decimal), so that
        # a point on a cell edge goes to the same cell for the file as for this script
        x = Fraction(rounded(g.xmin + (lon[k] - lo0) / (lo1 - lo0) * (g.xmax - g.xmin), 1))
        y = Fraction(rounded(g.ymin + (lat[k] - la0) / (la1 - la0) * (g.ymax - g.ymin), 1))
        r, c = g.containing(x, y)
        if g.elev(r, c) == g.nodata:
            r, c = g.nearest(x, y, valid_dem)
        stations.append((k, x, y, g.elev(r, c)))
        print("  %-3s %-14s x %s, y %s, altitude %s m (cell row %d col %d)" % (
            k, loc[k]["name"], coord(x), coord(y), rounded(repr(g.elev(r, c)), 1), r, c))
    rows = [(d, [rounded(Decimal(v) * KNOT, 2) for v in row[1:]]) for d, row in zip(dates, wind)]
    title = ("Wind speed, m/s (from knots), daily means of 12 Irish stations 1961-1964 re-dated to "
             "2012-2015, positions mapped onto the basin for the example")
    n = write_station_file(os.path.join(OUTDIR, "wind_12.dat"), title, stations, rows)
    print("%-18s 12 stations, %d lines (5 header + %d days)" % ("wind_12.dat", n, n - 5))


if __name__ == "__main__":
    main()
