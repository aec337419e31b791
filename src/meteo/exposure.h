#pragma once
// The arithmetic of the exposure correction: the daylight of a sub-step, the sun and
// the clear-sky radiation of a sub-step, the weight of one cell (its share of the
// direct radiation relative to a horizontal plane), the walk of the terrain shading
// and the corrected temperature. The declination, sun position and sunrise and
// sunset are the framework's (framework/solar_geometry.h).
//
// Times are local hours, angles radians unless said, the radiation in Wh/m2 per
// sub-step.

#include <cmath>
#include <cstddef>
#include <vector>

#include "framework/BasinRows.h"
#include "framework/memory_handling.h"
#include "framework/solar_geometry.h"

namespace exposure {

// Sunrise and sunset of the day, brought onto the 24-hour circle, and whether the
// sun neither rises nor sets.
enum class Polar { kNone, kDay, kNight };
struct DayLimits {
  double sunrise = 0;  // hours, 0 <= sunrise < 24
  double sunset = 0;
  Polar polar = Polar::kNone;
};
DayLimits LimitsOfDay(const solar::Day& day, const solar::Site& site);

// The hour on the 24-hour circle, 0 <= result < 24.
double OnDayCircle(double hour);

// Night and day shares of the sub-step from start to end (length hours): the night
// hours before sunrise and after sunset, and the day fraction (1 - night fraction).
// In polar day every sub-step is day, in polar night every one is night.
struct SubStepLight {
  float beforeSunrise = 0;  // hours
  float afterSunset = 0;    // hours
  float nightFraction = 0;
  float dayFraction = 0;
  bool night = false;  // day fraction below 0.05
};
SubStepLight LightOfSubStep(const DayLimits& limits, double start, double end, double length);

// Direct clear-sky radiation R of a sub-step on a plane facing the sun: 1367 W/m2
// times the transmissivity 0.86 raised to 0.9 / sin h, times the sub-step length
// (hours) and its day fraction; a horizontal plane receives R sin h.
double ClearSkyRadiation(double sinElevation, double length, float dayFraction);

// The sun of one sub-step, taken at the middle of its daylit part.
struct SubStepSun {
  SubStepLight light;
  bool night = true;
  double azimuth = 0;        // clockwise from north
  double elevation = 0;      // h
  double zenith = 0;         // pi/2 - h
  double sinElevation = 1;   // taken as cos(zenith); 1 at night
  double radiation = 0;      // R, Wh/m2 of the sub-step; 0 at night and for h <= 0.017
};
// The sub-step centred at time t (hours, the circle's hour) of length hours.
SubStepSun SunOfSubStep(const solar::Day& day, const solar::Site& site, const DayLimits& limits, double t,
                        double length);

// cos and sin of a cell's slope and aspect, computed once: cos s, sin s cos e, sin s sin e.
struct CellAngles {
  double cosSlope = 1;
  double sinSlopeCosAspect = 0;
  double sinSlopeSinAspect = 0;
};
// From slope and aspect in degrees (aspect clockwise from north).
CellAngles AnglesOfCell(float slopeDegrees, float aspectDegrees);

// What the cell weight needs of the sun of a sub-step.
struct SunTerms {
  double cosZenith = 1;
  double sinZenith = 0;
  double cosAzimuth = 1;
  double sinAzimuth = 0;
  double sinElevation = 1;
};
SunTerms TermsOf(const SubStepSun& sun);

// The cosine of incidence on the cell, cos s cos z + sin s sin z cos(e - a), as a
// weight of the sub-step's radiation by day: 0 for a shaded cell (shadow 0.5 or
// more); sin h, as for a horizontal cell, for a lit cell under a dull sky (relative
// sunshine duration below 0.1); never below 0 and never above 5 sin h.
inline double CellWeight(const CellAngles& cell, const SunTerms& sun, float shadow, bool dull) {
  if (shadow >= 0.5f) return 0;
  double c = cell.cosSlope * sun.cosZenith +
             sun.sinZenith * (cell.sinSlopeCosAspect * sun.cosAzimuth + cell.sinSlopeSinAspect * sun.sinAzimuth);
  if (c > 0 && dull) c = sun.sinElevation;
  if (c <= 0) c = 0;
  const double cap = 5 * sun.sinElevation;
  if (c > cap) c = cap;
  return c;
}

// Corrected temperature from the temperature T, the exposure factor, the relative
// sunshine duration S and the spreading factor: T + ln(factor) * spread * S above a
// factor of 0.2, T - spread * 1.6094 * S (ln 0.2 = -1.6094) up to it; without sun
// over the computation (sunUp false) T.
inline float CorrectedTemperature(float temperature, float factor, float sunshine, float spread, bool sunUp) {
  // 0.2 as a float, so that a factor of exactly 0.2 is not above it.
  if (factor > 0.2f)
    return static_cast<float>(temperature + std::log(static_cast<double>(factor)) * spread * sunshine);
  return static_cast<float>(temperature - spread * 1.6094 * sunshine * (sunUp ? 1.0 : 0.0));
}

// The straight line from a cell towards the sun, walked cell by cell. Its sequence of
// steps is the same from every start cell (the error term starts anew each time), so
// it is built once per sub-step as offsets into the row-major block of the grid.
struct Walk {
  int rowDirection = 1;     // +1 towards row 1 (north), -1 towards the last row
  int columnDirection = 1;  // +1 towards the last column (east), -1 towards column 1
  bool columnMajor = true;  // each step moves one column (else one row)
  double rise = 0;          // m the ray rises per step
  int steps = 0;            // steps along the main axis the grid allows at most
  int minorReach = 0;       // offset along the other axis after the last step
  std::vector<std::ptrdiff_t> offset;  // [1..steps] from the start cell
  std::vector<int> firstStepAt;        // [m] the step at which the other axis reaches offset m, m = 1..minorReach
};
// Sizes the walk's arrays for the grid, once.
void ReserveWalk(Walk& walk, int nrows, int ncols);
// The walk towards the sun at azimuth and elevation h for a grid of cells of
// cellsize m; allocates nothing once reserved.
void BuildWalk(Walk& walk, double azimuth, double elevation, int nrows, int ncols, float cellsize);
// Steps of the walk from (row, column) that stay inside the grid.
int StepsWithin(const Walk& walk, int row, int column, int nrows, int ncols);

// Shades the basin cells (zone value above nodata) of the grid: from each cell whose
// shadow is below 0.5, cells visited from the side away from the sun, the ray from
// the cell's elevation rises along the walk; the cell is shaded (1) when the ray
// passes below the elevation of a cell it reaches, before it leaves the grid or
// reaches maxElevation. For a low sun (lowSun) the cells walked before the blocking
// one are shaded as well (1, nodata where the zone value is 0 or below).
void ShadeTerrain(const Walk& walk, bool lowSun, const FloatGrid& elevation, const FloatGrid& zone, FloatGrid& shadow,
                  const BasinRows& basin, int nrows, int ncols, float nodata, float maxElevation);

// The sun counts as low for the shading up to this elevation.
inline constexpr double kLowSun = 0.3;

}  // namespace exposure
