#!/usr/bin/env python3
"""Writes the hourly station files of the Luxembourg example basin.

Usage: python3 examples/make_hourly_station_files.py [DATA_DIR]

DATA_DIR holds station_hourly_normals.csv and station_daily.csv; the default is
../shared/data/example-basin relative to the project root. The files are written to
examples/luxembourg/stations/hourly/, one row per hour from 2010-01-01 01:00 to 2010-12-31 23:00
(8759 hours: the record has no 00:00 hour of 1 January). A row's time stamp is the start of its
hour.

  temperature.dat      one station, degC, the hourly climate normals of Seattle (USA)
  temperature_regression.txt  that temperature as a + b * elevation per hour (b = -0.0065 K/m)
  wind_speed.dat       one station, m/s, the hourly normals
  precipitation.dat    one station, mm per hour, SYNTHETIC (see below)
  vapor_pressure.dat   one station, hPa, from the day's lowest hourly temperature (stand-in)
  sunshine_duration.dat  one station, relative sunshine duration by weather class (stand-in)

Precipitation: the normals have none. The hourly series is made from the daily record of
Seattle for 2014 (station_daily.csv), re-dated day by day to 2010 (both years have 365 days, so
month and day agree). Each day's amount is spread over the twelve hours 06:00 to 18:00 (time
stamps 6 to 17) in whole hundredths of a millimetre: every hour gets the day's amount // 12, the
remainder goes one hundredth each to the first hours. So every day keeps its amount exactly and
the night hours stay dry. The weather class of the same 2014 day gives the relative sunshine
duration of all hours of the day (sun 0.8, fog and drizzle 0.3, rain 0.2, snow 0.1, as for the
daily files).

Vapour pressure: the saturation vapour pressure of the day's lowest hourly temperature,
6.108 exp(17.27 Tmin / (Tmin + 237.3)) hPa (the dew point taken at the minimum, FAO-56 eq. 48),
for every hour of that day.

The station stands where the daily files place it (make_station_files.py). Same input, same
bytes. Standard library only.
"""
import csv
import datetime
import math
import os
import sys
from decimal import Decimal

sys.dont_write_bytecode = True   # the two sibling scripts are imported; leave no __pycache__ beside them
from make_regression_file import H1, H2, LAPSE, MISSING, PLACES  # noqa: E402
from make_station_files import DEFAULT_DATA, HEAD, HERE, SUNSHINE, Grid, coord, rounded  # noqa: E402

OUTDIR = os.path.join(HERE, "luxembourg", "stations", "hourly")
FIRST = datetime.datetime(2010, 1, 1, 1)   # first hour of the normals
NHOURS = 8759                               # 2010-01-01 01:00 .. 2010-12-31 23:00
RAIN_YEAR = 2014                            # the daily year whose precipitation is spread over the hours
RAIN_HOURS = range(6, 18)                   # the hours that receive a day's precipitation


def write_station_file(path, title, station, rows):
    """station: (name, x, y, altitude); rows: list of (datetime, value string)."""
    name, x, y, altitude = station
    out = [title,
           HEAD + "\t" + rounded(repr(altitude), 1),
           HEAD + "\t" + coord(x),
           HEAD + "\t" + coord(y),
           HEAD + "\t" + name]
    for t, value in rows:
        out.append("%04d\t%d\t%d\t%d\t%s" % (t.year, t.month, t.day, t.hour, value))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    return len(out)


def spread_over_hours(amount):
    """The hourly amounts (hour -> string, two decimals) of one day's precipitation (text, mm)."""
    hundredths = int(Decimal(amount) * 100)
    share, rest = divmod(hundredths, len(RAIN_HOURS))
    return {h: "%d.%02d" % divmod(share + (1 if k < rest else 0), 100) for k, h in enumerate(RAIN_HOURS)}


def main():
    data = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_DATA
    g = Grid()
    os.makedirs(OUTDIR, exist_ok=True)
    r, c = g.nearest((g.xmin + g.xmax) / 2, (g.ymin + g.ymax) / 2, g.basin)
    x, y = g.centre(r, c)
    station = ("Seattle", x, y, g.elev(r, c))
    print("Seattle station: cell row %d col %d, x %s, y %s, altitude %s m" % (
        r, c, coord(x), coord(y), rounded(repr(g.elev(r, c)), 1)))

    path = os.path.join(data, "station_hourly_normals.csv")
    with open(path, newline="") as f:
        normals = list(csv.DictReader(f))
    if len(normals) != NHOURS:
        sys.exit("%s: %d rows, expected %d" % (path, len(normals), NHOURS))
    hours = [FIRST + datetime.timedelta(hours=i) for i in range(NHOURS)]
    for t, row in zip(hours, normals):
        if datetime.datetime.fromisoformat(row["date"]) != t:
            sys.exit("%s: date %s breaks the hourly sequence" % (path, row["date"]))

    path = os.path.join(data, "station_daily.csv")
    with open(path, newline="") as f:
        daily = {row["date"]: row for row in csv.DictReader(f) if row["date"].startswith("%d-" % RAIN_YEAR)}
    if len(daily) != 365:
        sys.exit("%s: %d days of %d, expected 365" % (path, len(daily), RAIN_YEAR))

    def day_of(t):
        return daily["%04d-%02d-%02d" % (RAIN_YEAR, t.month, t.day)]

    tmin = {}
    for t, row in zip(hours, normals):
        v = float(row["temperature"])
        tmin[t.date()] = min(v, tmin.get(t.date(), v))

    src = "hourly climate normals 1981-2010 of Seattle (USA), NOAA NCDC, placed in the basin for the example"
    rain = "daily record of Seattle (USA) for %d, NOAA NCDC, re-dated to 2010" % RAIN_YEAR
    series = [
        ("temperature.dat", "Air temperature, degC, " + src,
         lambda t, row: rounded(row["temperature"], 1)),
        ("wind_speed.dat", "Wind speed, m/s, " + src,
         lambda t, row: rounded(row["wind"], 1)),
        ("precipitation.dat", "SYNTHETIC precipitation, mm per hour: each day's amount of the " + rain +
         ", spread evenly over the hours 06:00 to 18:00 (see make_hourly_station_files.py)",
         lambda t, row: spread_over_hours(day_of(t)["precipitation"]).get(t.hour, "0.00")),
        ("vapor_pressure.dat", "Vapour pressure, hPa, 6.108 exp(17.27 Tmin / (Tmin + 237.3)) of the day's lowest "
         "hourly temperature (stand-in), " + src,
         lambda t, row: rounded(repr(6.108 * math.exp(17.27 * tmin[t.date()] / (tmin[t.date()] + 237.3))), 2)),
        ("sunshine_duration.dat", "Relative sunshine duration, 0..1, by the weather class of the day (sun 0.8, fog "
         "0.3, drizzle 0.3, rain 0.2, snow 0.1; stand-in), " + rain,
         lambda t, row: SUNSHINE[day_of(t)["weather"]]),
    ]
    for name, title, value in series:
        n = write_station_file(os.path.join(OUTDIR, name), title, station,
                               [(t, value(t, row)) for t, row in zip(hours, normals)])
        print("%-26s 1 station, %d lines (5 header + %d hours)" % (name, n, n - 5))

    # The temperature as a + b * elevation, reduced to sea level from the station's altitude with
    # the fixed lapse rate of make_regression_file.py, in its format.
    altitude = Decimal(rounded(repr(g.elev(r, c)), 1))
    out = ["jr mo tg st a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy   "
           "temperature.dat reduced to sea level from %s m with %s K/m (fixed)" % (altitude, LAPSE)]
    for t, row in zip(hours, normals):
        a = str((Decimal(rounded(row["temperature"], 1)) - LAPSE * altitude).quantize(PLACES))
        b = str(LAPSE)
        out.append("\t".join(["%d" % t.year, "%d" % t.month, "%d" % t.day, "%d" % t.hour,
                              a, b, H1, a, b, H2, a, b, MISSING, "0", "0"]))
    with open(os.path.join(OUTDIR, "temperature_regression.txt"), "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print("%-26s %d records" % ("temperature_regression.txt", len(out) - 1))
    total = sum(Decimal(row["precipitation"]) for row in daily.values())
    print("synthetic precipitation: %s mm in the year (the daily record of %d)" % (total, RAIN_YEAR))


if __name__ == "__main__":
    main()
