/*
 * Turns the time of a sub-step into sun position, radiation and terrain shadow. SunOfSubStep takes
 * the limits from LimitsOfDay, finds the daylit part through LightOfSubStep and places the sun at
 * its middle. For shading, ReserveWalk must size the arrays first; BuildWalk then fills them for
 * one sun position, and ShadeTerrain follows that single list of offsets from the basin cells,
 * relying on StepsWithin to stay inside the grid. The functions keep no state of their own: the
 * walk and the grids belong to the caller.
 */
#include "meteo/exposure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/ParallelRows.h"

namespace exposure {

DayLimits LimitsOfDay(const solar::Day& day, const solar::Site& site) {
  double rise = 0;
  double set = 0;
  solar::SunriseSunset(day, site.referenceMeridian, site.latitude, site.longitude, rise, set);
  DayLimits limits;
  // Polar day when latitude and declination lie on the same side of the equator.
  if (rise == solar::kPolarMarker && set == solar::kPolarMarker)
    limits.polar = day.declination * site.latitude > 0 ? Polar::kDay : Polar::kNight;
  // A sunset at 24.5 becomes 0.5 and then lies before sunrise, the case LightOfSubStep treats
  // apart.
  limits.sunrise = std::fmod(rise + 24, 24.0);
  limits.sunset = std::fmod(set + 24, 24.0);
  return limits;
}

double OnDayCircle(double hour) {
  // fmod keeps the sign of its argument: -0.5 stays -0.5 and becomes 23.5 in the next line.
  double h = std::fmod(hour, 24.0);
  if (h < 0) h += 24;
  if (h >= 24) h -= 24;  // -1e-17 + 24 rounds to 24
  return h;
}

SubStepLight LightOfSubStep(const DayLimits& limits, double start, double end, double length) {
  SubStepLight light;
  const double s = start;
  const double e = end;
  if (limits.polar == Polar::kNone) {
    const double rise = limits.sunrise;
    const double set = limits.sunset;
    light.beforeSunrise = (s <= rise && rise < e) ? static_cast<float>(rise - s) : 0.0f;
    double after;
    // A sub-step wholly before sunrise is booked under afterSunset with its full length, because
    // beforeSunrise covers only a sunrise inside the sub-step.
    if (set > rise) {
      if (set > e)
        after = rise < e ? 0 : length;
      else
        after = (s >= set || set >= e) ? length : e - set;
    } else {
      // Here the sun sets after midnight, so the night lies between set and rise: with set 0.5 and
      // rise 2, a sub-step from 1 to 1.5 is all night.
      if (set > e)
        after = 0;
      else if (s < set)
        after = e - set;
      else
        after = rise > e ? length : 0;
    }
    light.afterSunset = static_cast<float>(after);
  } else if (limits.polar == Polar::kNight) {
    light.beforeSunrise = static_cast<float>(length);
  }
  float night = static_cast<float>((light.beforeSunrise + light.afterSunset) / length);
  if (night > 1) night -= 1;
  // Less than a twentieth of daylight, under 3 minutes in an hour, counts as none.
  if (night > 0.95f) night = 1;
  light.nightFraction = night;
  light.dayFraction = 1 - night;
  light.night = light.dayFraction < 0.05f;
  return light;
}

double ClearSkyRadiation(double sinElevation, double length, float dayFraction) {
  // With sin h = 0.9 the exponent is 1, and a full hour of day gives 1367 * 0.86 = 1176 Wh/m2. The
  // sine must be above 0, which the caller ensures.
  return 1367 * std::pow(0.86, 0.9 / sinElevation) * length * dayFraction;
}

SubStepSun SunOfSubStep(const solar::Day& day, const solar::Site& site, const DayLimits& limits, double t,
                        double length) {
  const double hour = OnDayCircle(t);
  SubStepSun sun;
  sun.light = LightOfSubStep(limits, hour - length / 2, hour + length / 2, length);
  if (sun.light.night) return sun;
  sun.night = false;
  // The middle of the daylit part of the sub-step.
  const double time = (sun.light.dayFraction - 1) * length / 2 + hour + sun.light.beforeSunrise;
  // With sunrise at 6 and a sub-step from 5.5 to 6.5, dayFraction is 0.5 and time is -0.25 + 6 +
  // 0.5 = 6.25, the middle of 6 to 6.5.
  solar::SunPosition(day, site.referenceMeridian, site.latitude, site.longitude, time, sun.azimuth, sun.elevation);
  sun.zenith = solar::kPi / 2 - sun.elevation;
  sun.sinElevation = std::cos(sun.zenith);
  sun.radiation = sun.elevation > 0.017 ? ClearSkyRadiation(sun.sinElevation, length, sun.light.dayFraction) : 0;
  return sun;
}

CellAngles AnglesOfCell(float slopeDegrees, float aspectDegrees) {
  const double slope = slopeDegrees * solar::kPi / 180;
  const double aspect = aspectDegrees * solar::kPi / 180;
  const double sinSlope = std::sin(slope);
  return CellAngles{std::cos(slope), sinSlope * std::cos(aspect), sinSlope * std::sin(aspect)};
}

SunTerms TermsOf(const SubStepSun& sun) {
  return SunTerms{sun.sinElevation, std::sin(sun.zenith), std::cos(sun.azimuth), std::sin(sun.azimuth),
                  sun.sinElevation};
}

// ---------------------------------------------------------------------------
// Terrain shading

void ReserveWalk(Walk& walk, int nrows, int ncols) {
  // One more than the longer side, since either axis can be the main one and the entries count
  // from 1.
  const std::size_t length = static_cast<std::size_t>(std::max(nrows, ncols)) + 1;
  walk.offset.assign(length, 0);
  walk.firstStepAt.assign(length + 1, 0);
}

void BuildWalk(Walk& walk, double azimuth, double elevation, int nrows, int ncols, float cellsize) {
  // Towards the sun: north-east up to pi/2, south-east up to pi, south-west up to
  // 3 pi/2, north-west beyond.
  if (azimuth <= solar::kPi / 2) {
    walk.columnDirection = 1;
    walk.rowDirection = 1;
  } else if (azimuth <= 3.14159265359) {
    walk.columnDirection = 1;
    walk.rowDirection = -1;
  } else if (azimuth <= 4.7123889803850005) {
    walk.columnDirection = -1;
    walk.rowDirection = -1;
  } else {
    walk.columnDirection = -1;
    walk.rowDirection = 1;
  }
  const double cosAzimuth = std::cos(azimuth);
  const double sinAzimuth = std::sin(azimuth);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(ncols) + 1;
  const std::ptrdiff_t rowStep = -walk.rowDirection * stride;  // direction +1 runs towards row 1
  // The main axis is the one closer to the sun's direction. This keeps the divisors below away
  // from 0 and the decrement within the length, so one sideways move per step is enough.
  walk.columnMajor = std::fabs(cosAzimuth) <= 0.707106781;
  int length = 0;     // cells along the main axis
  int decrement = 0;  // of the error term per step
  std::ptrdiff_t majorStep = 0;
  std::ptrdiff_t minorStep = 0;
  if (walk.columnMajor) {
    length = ncols;
    decrement = std::abs(static_cast<int>(ncols * cosAzimuth / sinAzimuth));
    walk.rise = std::tan(elevation) * cellsize / std::fabs(sinAzimuth);
    majorStep = walk.columnDirection;
    minorStep = rowStep;
  } else {
    length = nrows;
    decrement = std::abs(static_cast<int>(nrows * sinAzimuth / cosAzimuth));
    walk.rise = std::tan(elevation) * cellsize / std::fabs(cosAzimuth);
    majorStep = rowStep;
    minorStep = walk.columnDirection;
  }
  walk.steps = length - 1;
  // For 10 columns and azimuth 60 degrees the decrement is int(5.77) = 5. The error runs 5, 0, 5,
  // 0, so the walk changes row at steps 1, 3, 5, 7 and 9.
  int error = length / 2;
  int minor = 0;
  std::ptrdiff_t offset = 0;
  for (int k = 1; k <= walk.steps; ++k) {
    offset += majorStep;
    error -= decrement;
    if (error < 1) {
      offset += minorStep;
      error += length;
      walk.firstStepAt[static_cast<std::size_t>(++minor)] = k;
    }
    walk.offset[static_cast<std::size_t>(k)] = offset;
  }
  walk.minorReach = minor;
}

int StepsWithin(const Walk& walk, int row, int column, int nrows, int ncols) {
  const int rowsAhead = walk.rowDirection > 0 ? row - 1 : nrows - row;
  const int columnsAhead = walk.columnDirection > 0 ? ncols - column : column - 1;
  const int major = walk.columnMajor ? columnsAhead : rowsAhead;
  const int minor = walk.columnMajor ? rowsAhead : columnsAhead;
  // If that walk starts in row 3 there are 2 rows ahead; the third change comes at step 5, so at
  // most 4 steps remain.
  int steps = std::min(major, walk.steps);
  // The walk leaves the grid sideways at the step that needs one row (column) more
  // than there is.
  if (minor < walk.minorReach) steps = std::min(steps, walk.firstStepAt[static_cast<std::size_t>(minor) + 1] - 1);
  return steps;
}

void ShadeTerrain(const Walk& walk, bool lowSun, const FloatGrid& elevation, const FloatGrid& zone, FloatGrid& shadow,
                  const BasinRows& basin, int nrows, int ncols, float nodata, float maxElevation) {
  const float* z = elevation.data();
  const float* zones = zone.data();
  float* shade = shadow.data();
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(ncols) + 1;
  const std::ptrdiff_t* offset = walk.offset.data();
  const double rise = walk.rise;
  const auto shadeRow = [&](int r) {
    const BasinRow row = basin.At(r);
    if (row.first > row.last) return;
    // Within a row, too, the cells are taken from the side away from the sun, as the low sun's
    // order needs.
    const int step = walk.columnDirection;
    const int from = step > 0 ? row.first : row.last;
    const int to = step > 0 ? row.last + 1 : row.first - 1;
    for (int c = from; c != to; c += step) {
      const std::ptrdiff_t start = r * stride + c;
      if (!(zones[start] > nodata) || shade[start] >= 0.5f) continue;
      double ray = z[start];
      if (!(ray < maxElevation)) continue;
      const int steps = StepsWithin(walk, r, c, nrows, ncols);
      for (int k = 1; k <= steps; ++k) {
        ray += rise;
        if (ray >= maxElevation) break;
        // From 500 m with a rise of 30 m, the ray is at 590 m after three steps, so a cell of 600
        // m there blocks it. Equal height does not.
        if (ray < z[start + offset[k]]) {
          shade[start] = 1;
          if (lowSun) {
            // These cells did not block the ray, so they lie no higher than it and are hidden
            // behind the same obstacle.
            for (int j = 1; j < k; ++j) {
              const std::ptrdiff_t cell = start + offset[j];
              shade[cell] = zones[cell] <= 0 ? nodata : 1.0f;
            }
          }
          break;
        }
      }
    }
  };
  // This branch must stay serial: a walk writes into other rows, and later walks read what it
  // wrote.
  if (lowSun) {
    // From the side away from the sun, so that a low sun's walk shades the cells ahead
    // of it before their own walks come.
    for (int i = 0; i < nrows; ++i) shadeRow(walk.rowDirection > 0 ? nrows - i : 1 + i);
    return;
  }
  // A higher sun shades only the cell whose walk is blocked: every cell is its own,
  // and the rows may go to any thread.
  parallel::ForRows(1, nrows + 1, [&](int first, int last) {
    for (int r = first; r < last; ++r) shadeRow(r);
  });
}

}  // namespace exposure
