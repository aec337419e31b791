// The exposure correction: its kernels (daylight of a sub-step, clear-sky radiation,
// the weight of a cell, the corrected temperature, the shading walk) against numbers
// worked by hand, and the module on a 4 x 5 basin of 100 m cells through its steps.
//
// Where the sun's position matters, the site and time are chosen so that the sun's
// place is known by hand: solar noon at the equinox, sunrise at the equator, the
// solstices at 80 N. The solar geometry itself is the framework's (its own tests).

#include "meteo/expokorrklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/BasinRows.h"
#include "framework/solar_geometry.h"
#include "meteo/exposure.h"
#include "support/exposure_fixtures.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ExposureBasin;
using testsupport::ExposureSection;
using testsupport::Rows;
using testsupport::Uniform;

constexpr float N = -9999;  // the model nodata
constexpr double kDegree = 3.141592653589793 / 180;

// A 4 x 5 grid whose row r (1..4) holds values[r - 1] in every column.
Rows ByRow(const std::vector<float>& values) {
  Rows rows;
  for (float v : values) rows.push_back(std::vector<float>(5, v));
  return rows;
}

FloatGrid GridOf(const Rows& rows) {
  FloatGrid grid(static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = rows[r][c];
  return grid;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// ---------------------------------------------------------------------------
// Daylight of a sub-step

TEST(ExposureLight, NightPartsAndDayFractionOfASubStep) {
  using exposure::Polar;
  struct Case {
    const char* name;
    exposure::DayLimits limits;
    double start, end;
    float before, after, day;
  };
  const exposure::DayLimits day6to18{6, 18, Polar::kNone};
  // Sunset after local midnight (0.5) and sunrise at 4: the set <= rise branch.
  const exposure::DayLimits lateSet{4, 0.5, Polar::kNone};
  const std::vector<Case> cases = {
      {"noon", day6to18, 11.5, 12.5, 0, 0, 1},
      {"half before sunrise", day6to18, 5.5, 6.5, 0.5f, 0, 0.5f},
      {"half after sunset", day6to18, 17.5, 18.5, 0, 0.5f, 0.5f},
      {"evening", day6to18, 20, 21, 0, 1, 0},
      {"small hours", day6to18, 2, 3, 0, 1, 0},
      // A whole day with sunrise at 6 h and sunset at 18 h: 6 h of night before
      // sunrise, 6 h after sunset, day fraction 0.5.
      {"a whole day", day6to18, 0, 24, 6, 6, 0.5f},
      // 0.96 of the sub-step before sunrise counts as all night.
      {"night above 0.95", day6to18, 5.04, 6.04, 0.96f, 0, 0},
      {"late sunset, first hour", lateSet, 0, 1, 0, 0.5f, 0.5f},
      {"late sunset, before sunrise", lateSet, 2, 3, 0, 1, 0},
      {"late sunset, morning", lateSet, 3.5, 4.5, 0.5f, 0, 0.5f},
      {"late sunset, day", lateSet, 10, 11, 0, 0, 1},
      // Sunset at 6.2 and sunrise at 6.5 in one sub-step: 1.3 hours of night less 1.
      {"night shares above 1", exposure::DayLimits{6.5, 6.2, Polar::kNone}, 6, 7, 0.5f, 0.8f, 0.7f},
      {"polar day", exposure::DayLimits{23, 23, Polar::kDay}, 22.5, 23.5, 0, 0, 1},
      {"polar night", exposure::DayLimits{23, 23, Polar::kNight}, 11.5, 12.5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const exposure::SubStepLight light = exposure::LightOfSubStep(c.limits, c.start, c.end, c.end - c.start);
    EXPECT_NEAR(light.beforeSunrise, c.before, 1e-6);
    EXPECT_NEAR(light.afterSunset, c.after, 1e-6);
    EXPECT_NEAR(light.dayFraction, c.day, 1e-6);
    EXPECT_EQ(light.night, c.day < 0.05f);
  }
}

TEST(ExposureLight, LimitsOfTheDayOnTheCircleAndPolarDays) {
  // 80 N: no sunrise at either solstice; the equator has one every day.
  struct Case {
    double latitude;
    int day, month;
    exposure::Polar polar;
  };
  for (const Case& c : std::vector<Case>{{80, 21, 6, exposure::Polar::kDay},
                                         {80, 21, 12, exposure::Polar::kNight},
                                         {-80, 21, 12, exposure::Polar::kDay},
                                         {0, 21, 6, exposure::Polar::kNone}}) {
    SCOPED_TRACE(c.latitude);
    const exposure::DayLimits limits =
        exposure::LimitsOfDay(solar::ForDay(c.day, c.month), solar::Site{c.latitude, 15, 15});
    EXPECT_EQ(limits.polar, c.polar);
    EXPECT_GE(limits.sunrise, 0);
    EXPECT_LT(limits.sunset, 24);
  }
  // 165 degrees east of the reference meridian: sunrise at 6 - 11 h = -5 h, that is 19 h.
  const exposure::DayLimits far = exposure::LimitsOfDay(solar::ForDay(22, 3), solar::Site{0, 180, 15});
  EXPECT_GT(far.sunrise, 18.5);
  EXPECT_LT(far.sunrise, 19.5);

  struct Hour {
    double in, out;
  };
  for (const Hour& h : std::vector<Hour>{{7, 7}, {-16.5, 7.5}, {24, 0}, {30, 6}, {-40, 8}, {-1e-17, 0}})
    EXPECT_DOUBLE_EQ(exposure::OnDayCircle(h.in), h.out) << h.in;
}

// ---------------------------------------------------------------------------
// The sun and the radiation of a sub-step

TEST(ExposureRadiation, ClearSkyRadiationOfASubStep) {
  // 1367 W/m2 x 0.86^(0.9 / sin h) x hours x day fraction.
  struct Case {
    double sinElevation, hours;
    float day;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 1, 1193.4854276734948},    // 1367 x 0.86^0.9
                                         {0.5, 1, 1, 1041.9952202406616},  // 1367 x 0.86^1.8
                                         {0.5, 0.5, 0.5f, 260.4988050601654}}) {
    EXPECT_NEAR(exposure::ClearSkyRadiation(c.sinElevation, c.hours, c.day), c.expected, 1e-9) << c.sinElevation;
  }
}

TEST(ExposureSun, TheSunOfASubStepAtTheMiddleOfItsDaylight) {
  const solar::Day day = solar::ForDay(22, 3);
  const solar::Site site{45, 15, 15};
  const exposure::DayLimits limits{6, 18, exposure::Polar::kNone};
  struct Case {
    const char* name;
    exposure::DayLimits limits;
    double t;
    bool night;
    double sunTime;  // where the sun is taken
  };
  const std::vector<Case> cases = {
      // Sunrise in the middle of the hour: the sun of 6.25, the middle of 6 .. 6.5.
      {"sunrise", limits, 6, false, 6.25},
      {"a day before on the circle", limits, -18, false, 6.25},
      {"noon", limits, 12, false, 12},
      {"night", limits, 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const exposure::SubStepSun sun = exposure::SunOfSubStep(day, site, c.limits, c.t, 1);
    EXPECT_EQ(sun.night, c.night);
    if (c.night) {
      EXPECT_EQ(sun.radiation, 0);
      EXPECT_EQ(sun.azimuth, 0);
      EXPECT_EQ(sun.sinElevation, 1);
      continue;
    }
    double azimuth = 0;
    double elevation = 0;
    solar::SunPosition(day, 15, 45, 15, c.sunTime, azimuth, elevation);
    EXPECT_NEAR(sun.azimuth, azimuth, 1e-12);
    EXPECT_NEAR(sun.elevation, elevation, 1e-12);
    EXPECT_NEAR(sun.zenith, solar::kPi / 2 - elevation, 1e-12);
    EXPECT_DOUBLE_EQ(sun.sinElevation, std::cos(sun.zenith));
    EXPECT_DOUBLE_EQ(sun.radiation, sun.elevation > 0.017
                                        ? exposure::ClearSkyRadiation(sun.sinElevation, 1, sun.light.dayFraction)
                                        : 0.0);
    EXPECT_GT(sun.radiation, 0);
  }
  // By day but with the sun at most 0.017 above the horizon (midnight at 45 N, with
  // limits that call it day): no radiation.
  const exposure::SubStepSun low = exposure::SunOfSubStep(day, site, exposure::DayLimits{0, 23.99}, 0.5, 1);
  EXPECT_FALSE(low.night);
  EXPECT_LT(low.elevation, 0.017);
  EXPECT_EQ(low.radiation, 0);
}

// ---------------------------------------------------------------------------
// The weight of a cell

TEST(ExposureCell, WeightOfACellInASubStep) {
  const auto sunAt = [](double azimuthDegrees, double elevationDegrees) {
    exposure::SubStepSun sun;
    sun.night = false;
    sun.azimuth = azimuthDegrees * kDegree;
    sun.elevation = elevationDegrees * kDegree;
    sun.zenith = solar::kPi / 2 - sun.elevation;
    sun.sinElevation = std::cos(sun.zenith);
    return exposure::TermsOf(sun);
  };
  struct Case {
    const char* name;
    float slope, aspect;  // degrees
    double sunAzimuth, sunElevation;
    float shadow;
    bool dull;
    double expected;
  };
  const double sin45 = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"flat", 0, 0, 180, 45, 0, false, sin45},
      {"30 degrees facing the sun at 45", 30, 180, 180, 45, 0, false, std::cos(15 * kDegree)},
      {"30 degrees facing away", 30, 0, 180, 45, 0, false, std::cos(75 * kDegree)},
      // cos 60 cos 45 - sin 60 sin 45 < 0: in its own shade.
      {"60 degrees facing away", 60, 0, 180, 45, 0, false, 0},
      {"east slope, noon sun", 30, 90, 180, 45, 0, false, std::cos(30 * kDegree) * sin45},
      {"shaded", 30, 180, 180, 45, 1, false, 0},
      {"shadow 0.5 is shaded", 30, 180, 180, 45, 0.5f, false, 0},
      {"shadow below 0.5 is lit", 30, 180, 180, 45, 0.49f, false, std::cos(15 * kDegree)},
      {"nodata shadow is lit", 30, 180, 180, 45, N, false, std::cos(15 * kDegree)},
      {"dull sky: like a horizontal cell", 30, 180, 180, 45, 0, true, sin45},
      {"dull sky, facing away", 60, 0, 180, 45, 0, true, 0},
      // cos 5 = 0.996 on the 80 degree slope facing a sun 5 degrees high: 5 sin 5 = 0.436.
      {"capped at 5 sin h", 80, 90, 90, 5, 0, false, 5 * std::sin(5 * kDegree)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double w = exposure::CellWeight(exposure::AnglesOfCell(c.slope, c.aspect),
                                          sunAt(c.sunAzimuth, c.sunElevation), c.shadow, c.dull);
    EXPECT_NEAR(w, c.expected, 1e-6);
  }
  // The cell's angles, taken apart once, give the framework's cosine of incidence.
  const double zenith = solar::kPi / 2 - 60 * kDegree;
  for (double azimuth : {0.3, 1.9, 3.5, 5.9})
    for (float slope : {5.0f, 35.0f, 70.0f})
      for (float aspect : {0.0f, 95.0f, 200.0f, 330.0f}) {
        const exposure::SunTerms sun = sunAt(azimuth / kDegree, 60);
        const exposure::CellAngles cell = exposure::AnglesOfCell(slope, aspect);
        const double c = cell.cosSlope * sun.cosZenith + sun.sinZenith * (cell.sinSlopeCosAspect * sun.cosAzimuth +
                                                                          cell.sinSlopeSinAspect * sun.sinAzimuth);
        EXPECT_NEAR(c, solar::CosIncidence(azimuth, zenith, aspect * solar::kPi / 180, slope * solar::kPi / 180),
                    1e-12);
      }
}

// ---------------------------------------------------------------------------
// The corrected temperature

TEST(ExposureTemperature, CorrectedTemperatureOfACell) {
  struct Case {
    const char* name;
    float t, factor, sunshine, spread;
    bool sunUp;
    double expected;
  };
  const std::vector<Case> cases = {
      {"factor 1", 10, 1, 0.8f, 0.5f, true, 10},
      {"factor e", 10, 2.7182817f, 0.8f, 0.5f, true, 10.4},
      {"factor 0.5", 10, 0.5f, 1, 0.5f, true, 10 + 0.5 * std::log(0.5)},
      // Exactly 0.2 is not above 0.2: 10 - 2 x 1.6094 = 6.7812, not 10 + 2 ln 0.2 = 6.78112.
      {"factor exactly 0.2", 10, 0.2f, 1, 2, true, 6.7812},
      {"factor below 0.2", 10, 0.1f, 1, 2, true, 6.7812},
      {"no sunshine", 10, 0.1f, 0, 2, true, 10},
      // Shaded all day: the lowest correction.
      {"factor 0 by day", 10, 0, 0.5f, 2, true, 10 - 2 * 1.6094 * 0.5},
      {"factor 0 without sun", 10, 0, 0.5f, 2, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(exposure::CorrectedTemperature(c.t, c.factor, c.sunshine, c.spread, c.sunUp), c.expected, 2e-6);
  }
}

// ---------------------------------------------------------------------------
// The shading walk

// The shadow of a 4 x 5 grid, every cell in the basin, after one walk.
Rows Shade(const Rows& elevation, double azimuth, double elevationAngle, const Rows& zones = Uniform(4, 5, 1)) {
  const FloatGrid z = GridOf(elevation);
  const FloatGrid zone = GridOf(zones);
  Rows start = zones;
  float highest = -1e10f;
  for (std::size_t r = 0; r < zones.size(); ++r)
    for (std::size_t c = 0; c < zones[r].size(); ++c) {
      start[r][c] = zones[r][c] != N ? 0 : N;
      if (zones[r][c] > N && elevation[r][c] > highest) highest = elevation[r][c];
    }
  FloatGrid shadow = GridOf(start);
  exposure::Walk walk;
  exposure::ReserveWalk(walk, 4, 5);
  exposure::BuildWalk(walk, azimuth, elevationAngle, 4, 5, 100);
  exposure::ShadeTerrain(walk, elevationAngle <= exposure::kLowSun, z, zone, shadow, BasinRows(nullptr, 4, 5), 4, 5, N,
                         highest);
  Rows out = start;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) out[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = shadow[r][c];
  return out;
}

TEST(ExposureShading, AWallShadesAboutItsHeightOverTanHTimesTheCellSize) {
  // A wall of height H in the column nearest the sun, the rest flat at 0. The ray from
  // a cell k columns away reaches the wall at k tan(h) x 100 m; it is shaded while that
  // stays below H, so about H / (tan h x 100) cells lie in the wall's shadow.
  struct Case {
    const char* name;
    double azimuth;
    double tanElevation;
    float height;
    int wallColumn;
    std::vector<int> shaded;  // columns
  };
  const double east = solar::kPi / 2;
  const double west = 1.5 * solar::kPi;
  const std::vector<Case> cases = {
      {"east, 5 m, 0.5 cells", east, 0.1, 5, 5, {}},
      {"east, 15 m, 1.5 cells", east, 0.1, 15, 5, {4}},
      {"east, 25 m, 2.5 cells", east, 0.1, 25, 5, {3, 4}},
      {"east, 35 m, 3.5 cells", east, 0.1, 35, 5, {2, 3, 4}},
      {"east, 45 m, the whole row", east, 0.1, 45, 5, {1, 2, 3, 4}},
      // tan h = 1 (h = 0.785, no low sun): 250 m reach 2.5 cells.
      {"east, high sun", east, 1, 250, 5, {3, 4}},
      {"west, 25 m", west, 0.1, 25, 1, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows elevation = Uniform(4, 5, 0);
    for (auto& row : elevation) row[static_cast<std::size_t>(c.wallColumn - 1)] = c.height;
    const Rows shadow = Shade(elevation, c.azimuth, std::atan(c.tanElevation));
    for (std::size_t r = 0; r < 4; ++r)
      for (int column = 1; column <= 5; ++column) {
        const bool inShade = std::find(c.shaded.begin(), c.shaded.end(), column) != c.shaded.end();
        EXPECT_EQ(shadow[r][static_cast<std::size_t>(column - 1)], inShade ? 1.0f : 0.0f)
            << "row " << r + 1 << ", column " << column;
      }
  }
  // A low southern sun (row main axis, towards the last row): a 25 m wall in row 4
  // shades rows 3 and 2.
  Rows elevation = ByRow({0, 0, 0, 25});
  EXPECT_EQ(Shade(elevation, solar::kPi, std::atan(0.1)), ByRow({0, 1, 1, 0}));
}

TEST(ExposureShading, ALowSunShadesTheCellsOfTheWalkBeforeTheBlock) {
  // A pillar at row 3, column 4, the sun to the north-east at azimuth atan 2
  // (|cos| = 0.447: columns are the main axis). With 5 columns the error term starts
  // at 2 and loses (int)(5 x 0.5) = 2 per step, so the walk's offsets are (row,
  // column) = (-1, +1), (-1, +2), (-1, +3), (-2, +4). The cells whose own walk meets
  // the pillar are (4,3), (4,2) and (4,1); the walk from (4,1) passes (3,2) and (3,3)
  // first, whose own walks miss the pillar.
  Rows pillar = Uniform(4, 5, 0);
  const double azimuth = std::atan(2.0);
  struct Case {
    const char* name;
    float height;
    double tanElevation;
    Rows expected;
  };
  const std::vector<Case> cases = {
      // tan h = 0.1: 11.18 m per step, the pillar's 40 m stand above 33.5 m at step 3.
      {"low sun", 40, 0.1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, {1, 1, 1, 0, 0}}},
      // tan h = 0.35 (h = 0.337): 39.1 m per step, the pillar's 200 m above 117.4 m.
      {"high sun", 200, 0.35, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pillar[2][3] = c.height;
    EXPECT_EQ(Shade(pillar, azimuth, std::atan(c.tanElevation)), c.expected);
  }

  // The steps that stay inside the grid from a cell: the main axis, or the step that
  // needs one row more than there is (the row offset reaches 1 at step 1, 2 at step 4).
  exposure::Walk walk;
  exposure::ReserveWalk(walk, 4, 5);
  exposure::BuildWalk(walk, azimuth, std::atan(0.1), 4, 5, 100);
  EXPECT_TRUE(walk.columnMajor);
  EXPECT_NEAR(walk.rise, 0.1 * 100 / std::sin(azimuth), 1e-9);
  struct Start {
    int row, column, steps;
  };
  for (const Start& s : std::vector<Start>{{4, 1, 4}, {2, 1, 3}, {1, 1, 0}, {4, 3, 2}, {3, 5, 0}})
    EXPECT_EQ(exposure::StepsWithin(walk, s.row, s.column, 4, 5), s.steps) << s.row << ", " << s.column;
}

TEST(ExposureShading, CellsOutsideTheBasinAreNoStartsButBlock) {
  // Column 5 lies outside the basin: no walk starts there, but its cells block (rows
  // 2 and 3). A low eastern sun, 10 m per step: every walk ends when the ray reaches
  // the basin's highest cell (20 m), so in row 1 only the cell next to it is shaded,
  // and in row 2 the 100 m outside shade no cell two steps away (20 m).
  const Rows zones = {{1, 1, 1, 1, N}, {1, 1, 1, 1, N}, {1, 1, 1, 1, N}, {1, 1, 1, 1, N}};
  Rows elevation = {{0, 0, 0, 20, 100}, {0, 0, 0, 0, 100}, {0, 0, 0, 0, 15}, {0, 0, 0, 0, 0}};
  const Rows shadow = Shade(elevation, solar::kPi / 2, std::atan(0.1), zones);
  const Rows expected = {{0, 0, 1, 0, N}, {0, 0, 0, 1, N}, {0, 0, 0, 1, N}, {0, 0, 0, 0, N}};
  EXPECT_EQ(shadow, expected);
}

// ---------------------------------------------------------------------------
// The module

// The equinox at 45 N on the reference meridian: declination -0.1 degrees on 22 March,
// equation of time (10/31 x -12.6 + 21/31 x -4.2) min = -6.91 min, solar noon at
// 12.1152 h. An hourly step ending at 13 h with a time shift of -0.3848 h has its
// middle there.
constexpr double kNoonShift = 12 + 0.1151613 - 12.5;

TEST(ExposureModule, FlatBasinFactorOneByDayZeroAtNightTemperatureUnchanged) {
  struct Case {
    const char* name;
    float interval;
    int W, hour;
    bool day;
  };
  const std::vector<Case> cases = {
      {"hour after noon", 60, 1, 14, true},
      {"hour in four sub-steps", 60, 4, 10, true},
      {"night hour", 60, 1, 2, false},
      {"day of hourly sub-steps", 1440, 24, 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureBasin basin({{1, 1, 1, 1, 1}, {1, 1, N, 1, 1}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}});
    basin.AddGrid("temperature", Uniform(4, 5, 7.5f));
    basin.AddGrid("sunshine_duration", Uniform(4, 5, 1));
    ExposureSection section;
    section.method = 4;
    section.interval = c.interval;
    section.W = c.W;
    int status = -1;
    auto module = basin.Make(section, basin.Settings(), status);
    ASSERT_EQ(status, 0) << basin.messages.str();
    module->TimeStep(c.hour, 21, 6, 2000);
    const FloatGrid& factor = basin.Grid("radiation_correction");
    const FloatGrid& corrected = basin.Grid("corr_temperature");
    for (int r = 1; r <= 4; ++r)
      for (int col = 1; col <= 5; ++col) {
        if (r == 2 && col == 3) {
          EXPECT_EQ(factor[r][col], N);
          EXPECT_EQ(corrected[r][col], N);
          continue;
        }
        EXPECT_NEAR(factor[r][col], c.day ? 1 : 0, 1e-5);
        EXPECT_NEAR(corrected[r][col], 7.5f, 1e-5);
      }
  }
}

TEST(ExposureModule, SlopesAtSolarNoonOfTheEquinox) {
  // One sub-step with the sun in the south at 45 degrees: a 30 degree slope facing it
  // receives cos 15 / cos 45 = 1.366 of the horizontal, one facing north cos 75 / cos
  // 45 = 0.366, east and west ones cos 30 = 0.866 (incidence cos 30 cos 45).
  ExposureBasin basin(Uniform(4, 5, 1), {}, Uniform(4, 5, 30), ByRow({180, 0, 90, 270}));
  int status = -1;
  auto module = basin.Make(ExposureSection{}, basin.At(45, 15, 15, kNoonShift), status);
  ASSERT_EQ(status, 0) << basin.messages.str();
  module->TimeStep(13, 22, 3, 2000);
  const FloatGrid& factor = basin.Grid("radiation_correction");
  const double expected[] = {1.366, 0.366, 0.866, 0.866};
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_NEAR(factor[r][c], expected[r - 1], 0.01 * expected[r - 1]) << "row " << r;
}

TEST(ExposureModule, CapForACellFacingALowSun) {
  // The hour after sunrise at 45 N on 22 March (sunrise 6.12 h): the sun 4.7 degrees
  // high at azimuth 95 degrees. An 85 degree slope facing east takes cos(incidence)
  // 0.997, above 5 sin h = 0.41: its factor is held at 5. A 10 degree east slope is
  // not capped.
  ExposureBasin basin(Uniform(4, 5, 1), {}, ByRow({85, 10, 0, 0}), Uniform(4, 5, 90));
  int status = -1;
  auto module = basin.Make(ExposureSection{}, basin.At(45, 15, 15), status);
  ASSERT_EQ(status, 0);
  module->TimeStep(7, 22, 3, 2000);
  const FloatGrid& factor = basin.Grid("radiation_correction");
  EXPECT_NEAR(factor[1][1], 5, 1e-5);
  EXPECT_GT(factor[2][1], 1.5);
  EXPECT_LT(factor[2][1], 4.5);
  EXPECT_NEAR(factor[3][1], 1, 1e-6);
}

TEST(ExposureModule, AWallShadesCellsFromTheRisingSunAtTheEquator) {
  // At the equator at the equinox the sun rises in the east and climbs 15 degrees an
  // hour: in the hour ending at 7 h (sunrise 6.12 h) it stands at the middle of its
  // daylight 6.6 degrees high (tan h = 0.116, 11.6 m per 100 m cell) at azimuth 90.1.
  struct Case {
    float height;
    int shaded;  // columns in front of the wall, H / 11.6 m
  };
  for (const Case& c : std::vector<Case>{{10, 0}, {30, 2}, {60, 4}}) {
    SCOPED_TRACE(c.height);
    Rows elevation = Uniform(4, 5, 0);
    for (auto& row : elevation) row[4] = c.height;
    ExposureBasin basin(Uniform(4, 5, 1), elevation);
    ExposureSection section;
    section.method = 1;
    int status = -1;
    auto module = basin.Make(section, basin.At(0, 15, 15), status);
    ASSERT_EQ(status, 0);
    module->TimeStep(7, 22, 3, 2000);
    const FloatGrid& shadow = basin.Grid("Shadow");
    const FloatGrid& factor = basin.Grid("radiation_correction");
    for (int r = 1; r <= 4; ++r)
      for (int col = 1; col <= 5; ++col) {
        const bool inShade = col < 5 && col >= 5 - c.shaded;
        EXPECT_EQ(shadow[r][col], inShade ? 1 : 0) << r << ", " << col;
        EXPECT_NEAR(factor[r][col], inShade ? 0 : 1, 1e-6) << r << ", " << col;
      }
  }
}

TEST(ExposureModule, FactorHeldForNStepsWhileTheTemperatureFollowsEveryStep) {
  // N = 3: the factor is computed at steps 1, 4 and 7 and held in between; the
  // corrected temperature follows each step's temperature with the factor held:
  // T + ln(factor) x 0.5 x 0.8 above a factor of 0.2, T - 0.5 x 1.6094 x 0.8 up to it
  // (the west slope in the morning).
  ExposureBasin basin(Uniform(4, 5, 1), {}, ByRow({30, 30, 30, 0}), ByRow({90, 180, 270, 0}));
  FloatGrid& temperature = basin.AddGrid("temperature", Uniform(4, 5, 0));
  basin.AddGrid("sunshine_duration", Uniform(4, 5, 0.8f));
  ExposureSection section;
  section.method = 4;
  section.N = 3;
  int status = -1;
  auto module = basin.Make(section, basin.Settings(), status);
  ASSERT_EQ(status, 0);
  const FloatGrid& factor = basin.Grid("radiation_correction");
  const FloatGrid& corrected = basin.Grid("corr_temperature");
  std::vector<float> east;  // the east slope's factor after each step
  for (int step = 1; step <= 7; ++step) {
    SCOPED_TRACE(step);
    const int hour = 7 + step;
    temperature.Fill(static_cast<float>(10 + step));
    module->TimeStep(hour, 21, 6, 2000);
    EXPECT_EQ(module->CurrentDate().hour, hour);
    east.push_back(factor[1][1]);
    for (int r = 1; r <= 4; ++r) {
      const double f = factor[r][2];
      const double change = f > 0.2 ? std::log(f) * 0.5 * 0.8 : -0.5 * 1.6094 * 0.8;
      EXPECT_NEAR(corrected[r][2], 10 + step + change, 1e-5) << "row " << r;
    }
  }
  EXPECT_EQ(east[1], east[0]);
  EXPECT_EQ(east[2], east[0]);
  EXPECT_GT(std::fabs(east[3] - east[0]), 0.01);  // the morning sun has moved south
  EXPECT_EQ(east[4], east[3]);
  EXPECT_EQ(east[5], east[3]);
  EXPECT_GT(std::fabs(east[6] - east[3]), 0.01);
}

TEST(ExposureModule, GridOutputsFollowEveryStepAlsoBetweenComputations) {
  // N = 3 and a run that ends at the second step (9 h), which computes nothing: the
  // dated factor of every step is written, and the shadow's end-of-run output too.
  ExposureBasin basin;
  ExposureSection section;
  section.N = 3;
  section.exkorrCode = 2;
  section.shapeCode = 3;
  SubmodelSettings settings = basin.Settings();
  settings.period.end = ModelDate{9, 21, 6, 2000};
  int status = -1;
  auto module = basin.Make(section, settings, status);
  ASSERT_EQ(status, 0);
  module->TimeStep(8, 21, 6, 2000);
  EXPECT_TRUE(Exists(basin.Path("exkorr_0621.008")));
  EXPECT_FALSE(Exists(basin.Path("shade.grd")));
  module->TimeStep(9, 21, 6, 2000);
  EXPECT_TRUE(Exists(basin.Path("exkorr_0621.009")));
  EXPECT_TRUE(Exists(basin.Path("shade.grd")));
}

TEST(ExposureModule, SubStepStampNamesTheShadowOutputsButDatesNothing) {
  struct Step {
    ModelDate date;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  struct Case {
    const char* name;
    int shapeCode;
    int W;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      // Every sub-step's shadow dated 10 x hour + k, the step's own with the hour.
      {"dated shadows", 2, 2, {{{12, 21, 6, 2000}, {"shade_0621.120", "shade_0621.121", "shade_0621.012"}, {}}}},
      // Stamps 20 .. 24 at 2 h: none of them is the end of the day.
      {"end of day", 4, 5, {{{2, 21, 6, 2000}, {}, {"shade.grd"}}, {{24, 21, 6, 2000}, {"shade.grd"}, {}}}},
      // Stamp 30 at 3 h on the last day lies beyond the end of the run (24 h) as a date.
      {"end of run", 3, 1, {{{3, 31, 12, 2000}, {}, {"shade.grd"}}, {{24, 31, 12, 2000}, {"shade.grd"}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureBasin basin;
    ExposureSection section;
    section.method = 1;
    section.shapeCode = c.shapeCode;
    section.W = c.W;
    int status = -1;
    auto module = basin.Make(section, basin.Settings(), status);
    ASSERT_EQ(status, 0);
    for (const Step& s : c.steps) {
      module->TimeStep(s.date.hour, s.date.day, s.date.month, s.date.year);
      for (const std::string& name : s.present) EXPECT_TRUE(Exists(basin.Path(name))) << s.date.hour << " " << name;
      for (const std::string& name : s.absent) EXPECT_FALSE(Exists(basin.Path(name))) << s.date.hour << " " << name;
    }
  }
}

TEST(ExposureModule, DailyStepOverMidnightSeesTheDaylightOfTheHoursBefore) {
  // 21 December at 47.5 N: the sun rises at 8.3 h local time. A daily step stamped
  // 7 h covers 7 h of the day before to 7 h: its sub-steps lie on the same hours of
  // the 24-hour circle as those of the step stamped 24 h, so the factors agree; none of
  // its daylight is night.
  const Rows slope = {{0, 20, 20, 20, 20}, {0, 40, 40, 40, 40}, {10, 10, 10, 10, 10}, {60, 60, 60, 60, 60}};
  const Rows aspect = {{0, 90, 180, 270, 0}, {0, 90, 180, 270, 0}, {45, 135, 225, 315, 0}, {45, 135, 225, 315, 0}};
  ExposureBasin basin(Uniform(4, 5, 1), {}, slope, aspect);
  ExposureSection section;
  section.interval = 1440;
  section.W = 24;
  int status = -1;
  auto seven = basin.Make(section, basin.Settings(), status);
  ASSERT_EQ(status, 0);
  auto midnight = basin.Make(section, basin.Settings(), status);
  ASSERT_EQ(status, 0);
  seven->TimeStep(7, 21, 12, 2000);
  midnight->TimeStep(24, 21, 12, 2000);
  const FloatGrid& a = *seven->GetCorrectionFactorGrid();
  const FloatGrid& b = *midnight->GetCorrectionFactorGrid();
  EXPECT_NEAR(a[1][1], 1, 1e-6);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_NEAR(a[r][c], b[r][c], 1e-5) << r << ", " << c;
  EXPECT_GT(a[1][3], 1.5);  // the south slope
}

TEST(ExposureModule, DullSkyCountsEveryLitCellLikeAHorizontalOne) {
  // The equinox noon of SlopesAtSolarNoonOfTheEquinox: below a relative sunshine of
  // 0.1 the south and north slopes get 1; 0.1 itself is not below.
  struct Case {
    float sunshine;
    double south, north;
  };
  for (const Case& c : std::vector<Case>{{0.05f, 1, 1}, {0, 1, 1}, {0.1f, 1.366, 0.366}}) {
    SCOPED_TRACE(c.sunshine);
    ExposureBasin basin(Uniform(4, 5, 1), {}, Uniform(4, 5, 30), ByRow({180, 0, 180, 0}));
    basin.AddGrid("sunshine_duration", Uniform(4, 5, c.sunshine));
    int status = -1;
    auto module = basin.Make(ExposureSection{}, basin.At(45, 15, 15, kNoonShift), status);
    ASSERT_EQ(status, 0);
    module->TimeStep(13, 22, 3, 2000);
    const FloatGrid& factor = basin.Grid("radiation_correction");
    EXPECT_NEAR(factor[1][1], c.south, 0.01 * c.south);
    EXPECT_NEAR(factor[2][1], c.north, 0.01 * c.north);
  }
}

TEST(ExposureModule, NightTemperatureOfDailyStepsEvenWithTheModuleOff) {
  struct Case {
    int flowControl;
    float interval;
    bool registered;
  };
  for (const Case& c : std::vector<Case>{{1, 1440, true}, {0, 1440, true}, {0, 720, false}, {1, 60, false}}) {
    SCOPED_TRACE(std::to_string(c.flowControl) + " / " + std::to_string(c.interval));
    ExposureBasin basin({{1, 1, 1, 1, 1}, {1, 1, N, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}});
    FloatGrid& temperature = basin.AddGrid("temperature", Uniform(4, 5, 0));
    ExposureSection section;
    section.flowControl = c.flowControl;
    section.interval = c.interval;
    section.W = 4;
    int status = -1;
    auto module = basin.Make(section, basin.Settings(), status);
    ASSERT_EQ(status, 0) << basin.messages.str();
    const int record = basin.Record("temperature_night");
    ASSERT_EQ(record != 0, c.registered);
    if (!c.registered) continue;
    EXPECT_EQ(basin.table[record].fileName, "$$temperature_night$$");
    EXPECT_EQ(basin.table[record].units, 0);
    const FloatGrid& night = *basin.table[record].data;
    for (int day = 1; day <= 3; ++day) {
      for (int r = 1; r <= 4; ++r)
        for (int col = 1; col <= 5; ++col) temperature[r][col] = static_cast<float>(day * 10 + r + 0.1 * col);
      module->TimeStep(24, day, 6, 2000);
      for (int r = 1; r <= 4; ++r)
        for (int col = 1; col <= 5; ++col)
          EXPECT_EQ(night[r][col], r == 2 && col == 3 ? N : temperature[r][col]) << day << ": " << r << ", " << col;
    }
  }
}

TEST(ExposureModule, PolarDayAndPolarNight) {
  // 80 N: the sun circles above the horizon on 21 June (13.4 degrees at its lowest)
  // and stays below it on 21 December. The hour 22.5 .. 23.5 h of the polar day holds
  // the 23 h that sunrise and sunset (-1) become on the circle: it is still day.
  struct Case {
    const char* name;
    int day, month, hour;
    float shift;
    double factor;
  };
  const std::vector<Case> cases = {
      {"polar day, noon", 21, 6, 13, 0, 1},
      {"polar day, 22.5 to 23.5 h", 21, 6, 23, 0.5f, 1},
      {"polar night, noon", 21, 12, 13, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureBasin basin;
    basin.AddGrid("temperature", Uniform(4, 5, -12));
    basin.AddGrid("sunshine_duration", Uniform(4, 5, 1));
    ExposureSection section;
    section.method = 4;
    int status = -1;
    auto module = basin.Make(section, basin.At(80, 15, 15, c.shift), status);
    ASSERT_EQ(status, 0);
    module->TimeStep(c.hour, c.day, c.month, 2000);
    EXPECT_NEAR(basin.Grid("radiation_correction")[2][2], c.factor, 1e-6);
    EXPECT_NEAR(basin.Grid("corr_temperature")[2][2], -12, 1e-5);
  }
}

TEST(ExposureModule, FactorGridHandedOverOnlyWithFlowControlOne) {
  struct Case {
    int flowControl;
    bool handed, computed;
  };
  for (const Case& c : std::vector<Case>{{1, true, true}, {2, false, true}, {0, false, false}}) {
    SCOPED_TRACE(c.flowControl);
    ExposureBasin basin;
    ExposureSection section;
    section.flowControl = c.flowControl;
    int status = -1;
    auto module = basin.Make(section, basin.Settings(), status);
    ASSERT_EQ(status, 0);
    module->TimeStep(12, 21, 6, 2000);
    EXPECT_EQ(module->GetCorrectionFactorGrid() != nullptr, c.handed);
    const int record = basin.Record("radiation_correction");
    ASSERT_EQ(record != 0, c.computed);
    if (c.handed) {
      EXPECT_EQ(module->GetCorrectionFactorGrid(), basin.table[record].data);
    }
    if (c.computed) {
      EXPECT_NEAR((*basin.table[record].data)[1][1], 1, 1e-6);
    }
  }
}

TEST(ExposureModule, MethodsAndTheirGrids) {
  // Values outside 1..4 become 2: shading and the corrected temperature.
  struct Case {
    int read, method;
    bool corrected;
  };
  for (const Case& c : std::vector<Case>{
           {1, 1, false}, {2, 2, true}, {3, 3, false}, {4, 4, true}, {0, 2, true}, {5, 2, true}, {-3, 2, true}}) {
    SCOPED_TRACE(c.read);
    ExposureBasin basin;
    basin.AddGrid("temperature", Uniform(4, 5, 3));
    ExposureSection section;
    section.method = c.read;
    int status = -1;
    auto module = basin.Make(section, basin.Settings(), status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(module->GetMethod(), c.method);
    // Records 1..5 are the fixture's: the factor takes 6, the shadow 7, then 8.
    EXPECT_EQ(basin.Record("radiation_correction"), 6);
    EXPECT_EQ(basin.Record("Shadow"), 7);
    EXPECT_EQ(basin.Record("corr_temperature"), c.corrected ? 8 : 0);
    EXPECT_EQ(basin.table[7].fileName, basin.Path("shade.grd"));
  }
  // Without a temperature grid there is nothing to correct.
  ExposureBasin basin;
  ExposureSection section;
  section.method = 2;
  int status = -1;
  auto module = basin.Make(section, basin.Settings(), status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(basin.Record("corr_temperature"), 0);
  EXPECT_THAT(basin.messages.str(), HasSubstr("initializing module radiation_correction\n"));
  EXPECT_THAT(basin.messages.str(), HasSubstr("file src/meteo/expokorrklasse.cpp, compiled at "));
}

TEST(ExposureModule, ClearMemoryReleasesTheRecords) {
  ExposureBasin basin;
  basin.AddGrid("temperature", Uniform(4, 5, 3));
  ExposureSection section;
  section.method = 2;
  section.interval = 1440;
  int status = -1;
  auto module = basin.Make(section, basin.Settings(), status);
  ASSERT_EQ(status, 0);
  module->TimeStep(24, 21, 6, 2000);
  module->ClearMemory();
  for (const char* label : {"radiation_correction", "Shadow", "corr_temperature", "temperature_night"})
    EXPECT_EQ(basin.Record(label), 0) << label;
  EXPECT_NE(basin.Record("temperature"), 0);
  module->ClearMemory();  // twice does no harm
}

TEST(ExposureSetup, ErrorsOfTheSection) {
  struct Case {
    const char* name;
    std::function<void(ExposureBasin&, ExposureSection&)> change;
    int code;
    std::string message;
  };
  // Labels every free record from the n-th free one on.
  const auto fillFrom = [](ExposureBasin& basin, int n) {
    int seen = 0;
    for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
      if (!basin.table[i].label && ++seen > n) basin.table[i].label = "taken";
  };
  const std::vector<Case> cases = {
      {"section ends before N", [](ExposureBasin&, ExposureSection& s) { s.lines = 10; }, 17,
       "error in control file, number if timesteps for radiation_correctionnot found!\n"},
      {"W = 0", [](ExposureBasin&, ExposureSection& s) { s.W = 0; }, 17,
       "error in control file, [radiation_correction]: the number of splittings is 0, it must be 1 or more"},
      {"W < 0", [](ExposureBasin&, ExposureSection& s) { s.W = -2; }, 17,
       "[radiation_correction]: the number of splittings is -2, it must be 1 or more"},
      {"N = 0", [](ExposureBasin&, ExposureSection& s) { s.N = 0; }, 17,
       "[radiation_correction]: the number if timesteps is 0, it must be 1 or more"},
      {"N < 0", [](ExposureBasin&, ExposureSection& s) { s.N = -1; }, 17,
       "[radiation_correction]: the number if timesteps is -1, it must be 1 or more"},
      {"no aspect",
       [](ExposureBasin& b, ExposureSection&) { b.table[b.Record("slope_aspect")].label = "aspect given elsewhere"; },
       33, "slope_aspect not found in memory"},
      {"no slope", [](ExposureBasin& b, ExposureSection&) { b.table[b.Record("slope_angle")].label = "slope"; }, 33,
       "slope_angle not found in memory"},
      {"no elevation model",
       [](ExposureBasin& b, ExposureSection&) { b.table[b.Record("[elevation_model]")].label = "dem"; }, 33,
       "[elevation_model] not found in memory"},
      {"no record for the factor", [&](ExposureBasin& b, ExposureSection&) { fillFrom(b, 0); }, 12,
       "kein freies Grid mehr, gridmaxanzahl hoeher als 500 setzen!\n"},
      // Record 5 is free, 6 is not.
      {"the record after the factor's taken", [&](ExposureBasin& b, ExposureSection&) { fillFrom(b, 1); }, 12,
       "kein freies Grid mehr, gridmaxanzahl hoeher als 6 setzen!\n"},
      {"no record for the corrected temperature",
       [&](ExposureBasin& b, ExposureSection& s) {
         b.AddGrid("temperature", Uniform(4, 5, 3));
         s.method = 4;
         fillFrom(b, 2);
       },
       12, "kein freies Grid mehr fuer Tkorr, gridmaxanzahl hoeher als 500 setzen!\n"},
      {"no record for the night temperature",
       [&](ExposureBasin& b, ExposureSection& s) {
         b.AddGrid("temperature", Uniform(4, 5, 3));
         s.flowControl = 0;
         s.interval = 1440;
         fillFrom(b, 0);
       },
       12, "kein freies Grid mehr fuer Tnacht, gridmaxanzahl hoeher als 500 setzen!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureBasin basin;
    ExposureSection section;
    c.change(basin, section);
    int status = -1;
    testsupport::CaptureStdout quiet;
    auto module = basin.Make(section, basin.Settings(), status);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(status, c.code);
    EXPECT_THAT(basin.messages.str(), HasSubstr(c.message));
  }
}

}  // namespace

TEST(ExposureModule, DaySumOfTheShadowCountsEverySubStepOnce) {
  // A daily step (ending at 24 h) at the equator at the equinox, W = 4: sub-steps at 3,
  // 9, 15 and 21 h. A 300 m wall in the last column shades cells west of it from the
  // morning sun (9 h, about 45 degrees high in the east). Write code 42: every call's
  // shadow dated, and the day's sum. The sum holds each sub-step's shadow and the
  // step's own (that of the last sub-step) once, written once at the end of the day.
  Rows elevation = Uniform(4, 5, 0);
  for (auto& row : elevation) row[4] = 300;
  ExposureBasin basin(Uniform(4, 5, 1), elevation);
  ExposureSection section;
  section.method = 1;
  section.interval = 1440;
  section.W = 4;
  section.shapeCode = 42;
  int status = -1;
  auto module = basin.Make(section, basin.At(0, 15, 15), status);
  ASSERT_EQ(status, 0);
  module->TimeStep(24, 22, 3, 2000);
  std::vector<float> expected(20, 0);
  for (const char* name : {"shade_0322.240", "shade_0322.241", "shade_0322.242", "shade_0322.243", "shade_0322.024"}) {
    const testsupport::BinaryGrid sample = testsupport::ReadBinaryGrid(basin.Path(name));
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] += sample.values[i];
  }
  const testsupport::BinaryGrid daySum = testsupport::ReadBinaryGrid(basin.Path("shade_0003.22s"));
  EXPECT_EQ(daySum.values, expected);
  // The wall shades at 9 h: the sum is not empty.
  EXPECT_GE(*std::max_element(expected.begin(), expected.end()), 1.0f);
}
