// The methods of the interpolator through its steps: IDW with its radius rules and
// the anisotropy, Thiessen, grids from a list, and the scaling, limits and scenario
// change of the values, on a 4 x 5 basin of 100 m cells.
//
// Cell (row, column) has its coordinates at its lower-left corner:
// x = (column - 1) * 100, y = (4 - row) * 100; row 4, column 1 is (0, 0).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/meteo_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::MeteoBasin;
using testsupport::MeteoSection;
using testsupport::MeteoStation;
using testsupport::Rows;

constexpr float N = -9999;         // the model nodata
constexpr float kMarker = -10000;  // the missing marker of the section's nodata 9999
const char* const kNoStation = "no station within the specified search radius!";

// The zones of the basin: cell (2, 3) lies outside.
Rows Zones() { return {{1, 1, 1, 1, 1}, {1, 1, N, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}; }

MeteoSection Section(const MeteoBasin& basin, int method = 1) {
  MeteoSection s;
  s.method = method;
  s.stationLine = basin.Path("t.dat");
  s.resultGrid = basin.Path("t.grd");
  s.statistics = basin.Path("t.stat");
  return s;
}

// One step at the interpolator's own date.
void Step(meteointerpol& m) {
  const ModelDate d = m.GetMeteoDate();
  m.Interpolate(d.hour, d.day, d.month, d.year);
}

ModelPeriod From(int day, int month, int year) { return {ModelDate{0, day, month, year}, ModelDate{24, 31, 12, 2000}}; }

// A 4 x 5 grid file in the basin's geometry with value(row, column).
void WriteGrid(const MeteoBasin& basin, const std::string& name, const std::function<float(int, int)>& value) {
  Rows rows(4, std::vector<float>(5));
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = value(r, c);
  testsupport::WriteAsciiGrid(basin.Path(name), rows, 0, 0, 100, N);
}

// Twelve scenario grids "s1.asc" .. "s12.asc" with value(month, row, column).
std::vector<std::string> WriteScenarioGrids(const MeteoBasin& basin, const std::function<float(int, int, int)>& value) {
  std::vector<std::string> names;
  for (int m = 1; m <= 12; ++m) {
    std::string name = "s";
    name += std::to_string(m);
    name += ".asc";
    WriteGrid(basin, name, [&](int r, int c) { return value(m, r, c); });
    names.push_back(basin.Path(name));
  }
  return names;
}

std::vector<float> ScenarioRow(float x, float y, float everyMonth) {
  std::vector<float> row = {x, y};
  row.insert(row.end(), 12, everyMonth);
  return row;
}

// ---------------------------------------------------------------------------
// IDW

// 10 at (1000, 0) and 20 at (2000, 0), seen from cell (4, 1) at (0, 0).
TEST(MeteoMethodsIdw, WeightAndMaximumDistanceAtACell) {
  struct Case {
    const char* what;
    float weight;
    float maxDistance;  // as in the section
    float expected;     // at cell (4, 1); N: no station in range
  };
  const std::vector<Case> cases = {
      // 1/1e6 and 1/4e6: (10 * 1 + 20 * 0.25) / 1.25 = 12
      {"weight 2", 2, 2000, 12.0f},
      // 1/1000 and 1/2000: (10 + 20 * 0.5) / 1.5 = 13.333
      {"weight 1", 1, 2000, 40.0f / 3},
      // 1e-9 and 1.25e-10: (10 + 20 * 0.125) / 1.125 = 11.111
      {"weight 3", 3, 2000, 100.0f / 9},
      {"weight 2, station 1 at the maximum 1000 counts", 2, 1000, 10},
      {"weight 2, 999.9 reaches no station", 2, 999.9f, N},
      {"weight 1, station 1 at the maximum 1000 counts", 1, 1000, 10},
      {"weight 1, 999.9 reaches no station", 1, 999.9f, N},
      {"weight 3, station 1 at the maximum 1000 counts", 3, 1000, 10},
      {"weight 3, 999.9 reaches no station", 3, 999.9f, N},
      // d2 = 1e6 <= 1e6 (not squared), 4e6 beyond
      {"weight 2.0004 compares d2 with the unsquared 1e6", 2.0004f, 1000000, 10},
      {"weight 2.0004 with 1000: d2 = 1e6 beyond", 2.0004f, 1000, N},
      {"weight 2 with 1e6 (squared 1e12) reaches both", 2, 1000000, 12.0f},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 1000, 0, "A"}, {0, 2000, 0, "B"}}, {"2000 1 1 0 10 20"});
    MeteoSection section = Section(basin);
    section.idwWeight = c.weight;
    section.maxDistance = c.maxDistance;
    auto m = basin.Make("temperature", section);
    Step(*m);
    const float cell = basin.Grid("temperature")[4][1];
    const float point = m->InterpolateAtPoint(0, 0, 0);
    if (c.expected == N) {
      EXPECT_EQ(cell, N) << c.what;
      EXPECT_EQ(point, kMarker) << c.what;
    } else {
      EXPECT_NEAR(cell, c.expected, 1e-5) << c.what;
      EXPECT_EQ(point, cell) << c.what;
    }
    m->ClearMemory();
  }
}

// 10 at the corner of cell (4, 1) and 20 one metre to the right: both weigh 1,
// (10 + 20) / 2 = 15.
TEST(MeteoMethodsIdw, StationAtTheCellWeighsLikeOneAtDistanceOne) {
  for (const float weight : {1.0f, 2.0f, 3.0f}) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}, {0, 1, 0, "B"}}, {"2000 1 1 0 10 20"});
    MeteoSection section = Section(basin);
    section.idwWeight = weight;
    auto m = basin.Make("temperature", section);
    Step(*m);
    EXPECT_FLOAT_EQ(basin.Grid("temperature")[4][1], 15.0f) << weight;
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(0, 0, 0), 15.0f) << weight;
    m->ClearMemory();
  }
}

// One station at (0, 0) reaching 250 m (weight 2: d2 <= 62500). In reach: y = 0:
// x = 0, 100, 200; y = 100: x = 0, 100, 200; y = 200: x = 0, 100; none at y = 300:
// 8 of the 19 basin cells, the other 11 have no value.
TEST(MeteoMethodsIdw, NoStationInRangeGivesNodataAndTheWarningLine) {
  struct Case {
    int warnings;
    int lines;
  };
  for (const Case c : {Case{0, 0}, Case{1, 11}}) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 10"});
    MeteoSection section = Section(basin);
    section.maxDistance = 250;
    auto m = basin.Make("temperature", section);
    m->SetStationWarningSwitch(c.warnings);
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    EXPECT_EQ(g[4][1], 10);
    EXPECT_EQ(g[4][3], 10);  // (200, 0): d2 = 40000
    EXPECT_EQ(g[3][3], 10);  // (200, 100): d2 = 50000
    EXPECT_EQ(g[4][4], N);   // (300, 0): d2 = 90000
    EXPECT_EQ(g[1][5], N);
    EXPECT_EQ(g[2][3], N);  // outside the zones
    const std::string text = basin.messages.str();
    EXPECT_EQ(testsupport::CountOf(text, kNoStation), c.lines) << c.warnings;
    if (c.warnings) {
      EXPECT_THAT(text, HasSubstr("bei x=400, y=300 no station within the specified search radius!\n"));
      EXPECT_THAT(text, HasSubstr("bei x=300, y=0 no station within the specified search radius!\n"));
      EXPECT_THAT(text, Not(HasSubstr("bei x=200, y=200 ")));  // the cell outside the zones
    }
    m->ClearMemory();
  }
}

// ---------------------------------------------------------------------------
// Anisotropy

// 10 at (200, 200), 20 at (0, 200), seen from cell (3, 2) at (100, 100); every point
// is turned by -slope about the corner (0, 0) and the x differences are multiplied
// by the ratio.
// Slope 45: the cell goes to (141.42, 0), 10 to (282.84, 0), 20 to (141.42, 141.42):
// d2 = (141.42 * 0.5)^2 = 5000 and 141.42^2 = 20000: (10 * 4 + 20 * 1) / 5 = 12.
// Slope -45: the cell goes to (0, 141.42), 10 to (0, 282.84), 20 to (-141.42,
// 141.42): d2 = 20000 and 5000: (10 * 1 + 20 * 4) / 5 = 18.
// Ratio 1: both at d2 = 20000: 15.
TEST(MeteoMethodsAnisotropy, RotatedEllipse) {
  struct Case {
    float slope;
    float ratio;
    float expected;
    float rotatedX;  // of cell (3, 2)
    float rotatedY;
  };
  const std::vector<Case> cases = {
      {45, 0.5f, 12, 141.4214f, 0},
      {-45, 0.5f, 18, 0, 141.4214f},
      {45, 1, 15, 100, 100},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 200, 200, "A"}, {0, 0, 200, "B"}}, {"2000 1 1 0 10 20"});
    MeteoSection section = Section(basin);
    section.slope = c.slope;
    section.ratio = c.ratio;
    auto m = basin.Make("temperature", section);
    Step(*m);
    EXPECT_NEAR(basin.Grid("temperature")[3][2], c.expected, 1e-4) << c.slope << " " << c.ratio;
    // The point is turned like a cell.
    EXPECT_NEAR(m->InterpolateAtPoint(100, 100, 0), c.expected, 1e-4) << c.slope << " " << c.ratio;
    if (c.ratio < 1) {
      EXPECT_NEAR(basin.Grid("CoordXRot_temperature")[3][2], c.rotatedX, 1e-3);
      EXPECT_NEAR(basin.Grid("CoordYRot_temperature")[3][2], c.rotatedY, 1e-3);
      EXPECT_EQ(basin.Grid("CoordXRot_temperature")[4][1], 0);  // the corner stays
    } else {
      EXPECT_THROW(basin.Grid("CoordXRot_temperature"), std::exception);
    }
    m->ClearMemory();
  }
}

TEST(MeteoMethodsAnisotropy, SlopeAndRatioOutOfRangeStopWith54) {
  struct Case {
    float slope;  // degrees
    float ratio;
    int code;
    const char* message;
  };
  const char* const kSlope = "anisotropy slope has to range from -90 to +90 degree \n";
  const char* const kRatio = "ratio of anisotropy has to range from +1 to >0 liegen\n";
  const std::vector<Case> cases = {
      {89.9f, 0.5f, 0, nullptr},   // within -90..90 and 0..1
      {-89.9f, 0.5f, 0, nullptr},  // within
      {90, 0.5f, 0, nullptr},      // the bounds themselves, though 90 degrees in single
      {-90, 0.5f, 0, nullptr},     // precision lie a little beyond the half circle
      {0, 0.01f, 0, nullptr},      // a small ratio
      {30, 1, 0, nullptr},         // ratio 1: no rotation
      {90.1f, 0.5f, 54, kSlope},   // beyond +90
      {-90.1f, 0.5f, 54, kSlope},  // beyond -90
      {120, 1, 54, kSlope},        // the slope is checked without anisotropy too
      {0, 0, 54, kRatio},          // the ratio must be above 0
      {0, -0.5f, 54, kRatio},      // below 0
      {0, 1.01f, 54, kRatio},      // and at most 1
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 10"});
    MeteoSection section = Section(basin);
    section.slope = c.slope;
    section.ratio = c.ratio;
    EXPECT_EQ(basin.MakeFails("temperature", section), c.code) << c.slope << " " << c.ratio;
    if (c.message) {
      EXPECT_THAT(basin.messages.str(), HasSubstr(c.message));
    }
  }
}

// ---------------------------------------------------------------------------
// Thiessen

// Stations 1 at (0, 0), 2 at (200, 0), 3 at (400, 300); one row per step, so that
// the nearest stations follow the valid ones.
TEST(MeteoMethodsThiessen, NearestValidStation) {
  struct Case {
    const char* row;
    float c41;    // (0, 0)
    float c42;    // (100, 0): 1 and 2 at the same distance, the later wins
    float c43;    // (200, 0)
    float c45;    // (400, 0): 2 at 200^2, 3 at 300^2, 1 at 400^2
    float c15;    // (400, 300)
    float point;  // (100, 50): 1 and 2 at the same distance
  };
  const std::vector<Case> cases = {
      {"2000 1 1 0 1 2 3", 1, 2, 2, 2, 3, 2},
      {"2000 1 2 0 4 5 6", 4, 5, 5, 5, 6, 5},
      // (200, 0): 1 at 200^2 before 3 at 200^2 + 300^2; (400, 0): 3 at 300^2
      {"2000 1 3 0 1 -99999 3", 1, 1, 1, 3, 3, 1},
      {"2000 1 4 0 -99999 -99999 3", 3, 3, 3, 3, 3, 3},
      {"2000 1 5 0 -99999 -99999 -99999", N, N, N, N, N, kMarker},
      {"2000 1 6 0 1 2 3", 1, 2, 2, 2, 3, 2},
  };
  MeteoBasin basin(Zones());
  std::vector<std::string> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}, {0, 200, 0, "B"}, {0, 400, 300, "C"}}, rows);
  auto m = basin.Make("temperature", Section(basin, 4));
  for (const Case& c : cases) {
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    EXPECT_EQ(g[4][1], c.c41) << c.row;
    EXPECT_EQ(g[4][2], c.c42) << c.row;
    EXPECT_EQ(g[4][3], c.c43) << c.row;
    EXPECT_EQ(g[4][5], c.c45) << c.row;
    EXPECT_EQ(g[1][5], c.c15) << c.row;
    EXPECT_EQ(g[2][3], N) << c.row;
    EXPECT_EQ(m->InterpolateAtPoint(100, 50, 0), c.point) << c.row;
    m->ReadNextTimeStep();
  }
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// Method 9

// Grid k of the list holds k * 100 + row * 10 + column.
TEST(MeteoMethodsReadGrid, EachStepReadsTheNextGridOfTheList) {
  MeteoBasin basin(Zones());
  std::vector<std::string> rows;
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "g" + std::to_string(k) + ".asc";
    WriteGrid(basin, name, [k](int r, int c) { return static_cast<float>(k * 100 + r * 10 + c); });
    rows.push_back("2000 1 " + std::to_string(k) + " 0 " + basin.Path(name));
  }
  basin.WriteStations("t.dat", {}, rows);
  auto m = basin.Make("temperature", Section(basin, 9));
  for (int k = 1; k <= 3; ++k) {
    ASSERT_FALSE(m->IsEndOfData());
    EXPECT_EQ(m->GetMeteoDate().day, k);
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    EXPECT_EQ(g[1][1], k * 100 + 11) << k;
    EXPECT_EQ(g[3][2], k * 100 + 32) << k;
    EXPECT_EQ(g[4][5], k * 100 + 45) << k;
    EXPECT_EQ(g[2][3], N) << k;  // outside the zones
    // A point looks for the nearest station, and the list has none.
    EXPECT_EQ(m->InterpolateAtPoint(50, 50, 0), kMarker);
    m->ReadNextTimeStep();
  }
  EXPECT_TRUE(m->IsEndOfData());
  m->ClearMemory();
}

// The grids of a list pass through the scenario of the nearest point like any value.
TEST(MeteoMethodsReadGrid, GridsOfTheListTakeTheScenario) {
  MeteoBasin basin(Zones());
  WriteGrid(basin, "g1.asc", [](int r, int c) { return static_cast<float>(r * 10 + c); });
  basin.WriteStations("t.dat", {}, {"2000 1 1 0 " + basin.Path("g1.asc")});
  MeteoSection section = Section(basin, 9);
  section.szenUse = 1;
  section.szenMeth = 1;
  section.scenarioPoints = {ScenarioRow(0, 0, 1), ScenarioRow(400, 0, 3)};
  auto m = basin.Make("temperature", section);
  Step(*m);
  const FloatGrid& g = basin.Grid("temperature");
  EXPECT_EQ(g[4][1], 41 + 1);  // (0, 0): the first point adds 1
  EXPECT_EQ(g[4][5], 45 + 3);  // (400, 0): the second adds 3
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// Scaling, limits, scenarios

// One station at (0, 0): every cell gets its value, finished.
TEST(MeteoMethodsFinish, ScalingThenLimits) {
  struct Case {
    const char* value;
    float scaling;
    float lower;
    float lowerReplacement;
    float upper;
    float upperReplacement;
    float expected;
  };
  const std::vector<Case> cases = {
      {"5", 2, -1000, -1000, 1000, 1000, 10},  // 5 * 2
      {"5", 0.1f, 1, -3, 1000, 1000, -3},      // 0.5 below 1
      {"5", 0.2f, 1, -3, 1000, 1000, 1},       // 1 at the lower limit stays
      {"50", 2, -1000, -1000, 90, 80, 80},     // 100 above 90
      {"45", 2, -1000, -1000, 90, 80, 90},     // 90 at the upper limit stays
      {"-20", 1, -10, -10, 1000, 1000, -10},   // clipped to the lower limit
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {std::string("2000 1 1 0 ") + c.value});
    MeteoSection section = Section(basin);
    section.scaling = c.scaling;
    section.lower = c.lower;
    section.lowerReplacement = c.lowerReplacement;
    section.upper = c.upper;
    section.upperReplacement = c.upperReplacement;
    auto m = basin.Make("temperature", section);
    Step(*m);
    EXPECT_FLOAT_EQ(basin.Grid("temperature")[4][1], c.expected) << c.value << " * " << c.scaling;
    EXPECT_FLOAT_EQ(basin.Grid("temperature")[1][5], c.expected) << c.value << " * " << c.scaling;
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(250, 150, 0), c.expected) << c.value << " * " << c.scaling;
    m->ClearMemory();
  }
}

// 10 everywhere on 1.1.2000, changed by one scenario point (or none) with the same
// value in every month, so that the day's change is that value.
TEST(MeteoMethodsScenario, TableScenarioAddsOrMultiplies) {
  struct Case {
    const char* what;
    int szenMeth;
    std::vector<std::vector<float>> points;
    float expected;
  };
  const std::vector<Case> cases = {
      {"SzenMeth 3, 10 %: * (10 / 100 + 1) = * 1.1", 3, {ScenarioRow(0, 0, 10)}, 11},
      {"SzenMeth 3, -50 %: * 0.5", 3, {ScenarioRow(0, 0, -50)}, 5},
      {"SzenMeth 1 adds 2.5", 1, {ScenarioRow(0, 0, 2.5f)}, 12.5f},
      {"SzenMeth 2 multiplies by 0.5", 2, {ScenarioRow(0, 0, 0.5f)}, 5},
      {"SzenMeth 1 without a point adds 0", 1, {}, 10},
      {"SzenMeth 2 without a point multiplies by 0", 2, {}, 0},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 10"});
    MeteoSection section = Section(basin);
    section.szenUse = 1;
    section.szenMeth = c.szenMeth;
    section.scenarioPoints = c.points;
    auto m = basin.Make("temperature", section);
    Step(*m);
    EXPECT_FLOAT_EQ(basin.Grid("temperature")[4][1], c.expected) << c.what;
    EXPECT_FLOAT_EQ(basin.Grid("temperature")[1][5], c.expected) << c.what;
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(120, 80, 0), c.expected) << c.what;
    EXPECT_THAT(basin.messages.str(), HasSubstr("using scenarios!"));
    m->ClearMemory();
  }
}

// Point 1 at (0, 0) adds 1, point 2 at (400, 0) adds 3, to 10 everywhere.
TEST(MeteoMethodsScenario, NearestPointLaterWinsATie) {
  MeteoBasin basin(Zones());
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 10"});
  MeteoSection section = Section(basin);
  section.szenUse = 1;
  section.szenMeth = 1;
  section.scenarioPoints = {ScenarioRow(0, 0, 1), ScenarioRow(400, 0, 3)};
  auto m = basin.Make("temperature", section);
  Step(*m);
  struct Case {
    int row;
    int column;
    float expected;
  };
  const std::vector<Case> cases = {
      {4, 1, 11}, {4, 2, 11},  // (100, 0): 1 nearer
      {4, 3, 13},              // (200, 0): the same distance, the later point
      {1, 3, 13},              // (200, 300): the same distance
      {4, 5, 13}, {1, 1, 11},  // (0, 300): 1 at 300^2, 2 at 400^2 + 300^2
      {3, 4, 13},              // (300, 100)
  };
  const FloatGrid& g = basin.Grid("temperature");
  for (const Case& c : cases) EXPECT_EQ(g[c.row][c.column], c.expected) << c.row << ", " << c.column;
  EXPECT_EQ(m->InterpolateAtPoint(200, 50, 0), 13);
  EXPECT_EQ(m->InterpolateAtPoint(199, 50, 0), 11);
  m->ClearMemory();
}

// One point adds 10, 20, ..., 120 in January to December to the value 0, two steps
// on consecutive days: the change follows the day.
TEST(MeteoMethodsScenario, ChangeOfTheDayBetweenTheMonths) {
  struct Case {
    int day;
    int month;
    int year;
    const char* nextRow;
    float first;
    float second;
  };
  const std::vector<Case> cases = {
      // 15.1: (30 * 10 + 1 * 120) / 31; 16.1: (30 * 10 + 1 * 20) / 31
      {15, 1, 2000, "2000 1 16 0 0", 420.0f / 31, 320.0f / 31},
      // 28.2: (15 * 20 + 13 * 30) / 28; 1.3: (13 * 30 + 15 * 20) / 28
      {28, 2, 2000, "2000 3 1 0 0", 690.0f / 28, 690.0f / 28},
      // 31.12: (15 * 120 + 16 * 10) / 31; 1.1: (16 * 10 + 15 * 120) / 31
      {31, 12, 1999, "2000 1 1 0 0", 1960.0f / 31, 1960.0f / 31},
      // 16.4: (29 * 40 + 1 * 50) / 30; 17.4: (28 * 40 + 2 * 50) / 30
      {16, 4, 2000, "2000 4 17 0 0", 1210.0f / 30, 1220.0f / 30},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    const std::string first =
        std::to_string(c.year) + " " + std::to_string(c.month) + " " + std::to_string(c.day) + " 0 0";
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {first, c.nextRow});
    MeteoSection section = Section(basin);
    section.szenUse = 1;
    section.szenMeth = 1;
    std::vector<float> row = {0, 0};
    for (int m = 1; m <= 12; ++m) row.push_back(10.0f * static_cast<float>(m));
    section.scenarioPoints = {row};
    auto m = basin.Make("temperature", section, From(c.day, c.month, c.year));
    Step(*m);
    EXPECT_NEAR(basin.Grid("temperature")[4][1], c.first, 1e-4) << c.day << "." << c.month;
    EXPECT_NEAR(m->InterpolateAtPoint(0, 0, 0), c.first, 1e-4) << c.day << "." << c.month;
    m->ReadNextTimeStep();
    Step(*m);
    EXPECT_NEAR(basin.Grid("temperature")[1][5], c.second, 1e-4) << "after " << c.day << "." << c.month;
    EXPECT_NEAR(m->InterpolateAtPoint(0, 0, 0), c.second, 1e-4) << "after " << c.day << "." << c.month;
    m->ClearMemory();
  }
}

// Scenario grid m holds m * 10 + column; the value 2 everywhere, two steps on 31.1
// and 1.2. SzenMeth 5 multiplies, 6 adds.
TEST(MeteoMethodsScenario, MonthlyGridsFollowTheMonth) {
  struct Case {
    int szenMeth;
    float january41;   // 2 and 11
    float january15;   // 2 and 15
    float february41;  // 2 and 21
    float february15;  // 2 and 25
  };
  for (const Case& c : {Case{5, 22, 30, 42, 50}, Case{6, 13, 17, 23, 27}}) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 31 0 2", "2000 2 1 0 2"});
    MeteoSection section = Section(basin);
    section.szenUse = 1;
    section.szenMeth = c.szenMeth;
    section.scenarioGrids =
        WriteScenarioGrids(basin, [](int month, int, int column) { return static_cast<float>(month * 10 + column); });
    auto m = basin.Make("temperature", section, From(31, 1, 2000));
    EXPECT_EQ(basin.Grid("scalinggrid_temperature")[1][1], 11);
    // The January grid was read at the start: changing its file changes nothing.
    WriteGrid(basin, "s1.asc", [](int, int) { return 1000.0f; });
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    EXPECT_EQ(g[4][1], c.january41) << c.szenMeth;
    EXPECT_EQ(g[1][5], c.january15) << c.szenMeth;
    m->ReadNextTimeStep();
    Step(*m);
    EXPECT_EQ(g[4][1], c.february41) << c.szenMeth;
    EXPECT_EQ(g[1][5], c.february15) << c.szenMeth;
    EXPECT_EQ(basin.Grid("scalinggrid_temperature")[3][2], 22);
    EXPECT_EQ(m->InterpolateAtPoint(450, 50, 0), c.february15) << c.szenMeth;  // row 4, column 5: the value of (1, 5)
    m->ClearMemory();
  }
}

// The scenario of a point is taken at the point's cell: row = 4 - (int)(y / 100),
// column = (int)(x / 100) + 1, each kept on the grid. Grid m holds m * 100 + row * 10
// + column, added (SzenMeth 6) to the value 2 on 1.1.
TEST(MeteoMethodsScenario, PointTakesTheGridOfItsCell) {
  MeteoBasin basin(Zones());
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 2"});
  MeteoSection section = Section(basin);
  section.szenUse = 1;
  section.szenMeth = 6;
  section.scenarioGrids = WriteScenarioGrids(
      basin, [](int month, int row, int column) { return static_cast<float>(month * 100 + row * 10 + column); });
  auto m = basin.Make("temperature", section);
  struct Case {
    double x;
    double y;
    float expected;
  };
  const std::vector<Case> cases = {
      {450, 50, 2 + 145},      // row 4, column 5
      {0, 0, 2 + 141},         // row 4, column 1
      {150, 350, 2 + 112},     // row 4 - 3 = 1, column 2
      {-50, 1000, 2 + 111},    // (int)(-0.5) + 1 = 1; 4 - 10 kept at 1
      {-250, 150, 2 + 131},    // (int)(-2.5) + 1 = -1 kept at 1; row 3
      {10000, -500, 2 + 145},  // column 101 kept at 5; 4 + 5 kept at 4
  };
  for (const Case& c : cases) EXPECT_EQ(m->InterpolateAtPoint(c.x, c.y, 0), c.expected) << c.x << ", " << c.y;
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// The missing marker

// One station at (0, 0) holding 10, reaching 150 m: cell (1, 5) at (400, 300) has no
// value. Whatever the scaling, limits and scenario, it shows the model nodata and a
// point there gives the marker unchanged (formerly -10000 * 0.1 = -1000, a limit's
// replacement, -10000 + 5 or -10000 * 0).
TEST(MeteoMethodsMissing, MarkerUntouchedByScalingLimitsAndScenario) {
  struct Case {
    const char* what;
    std::function<void(MeteoBasin&, MeteoSection&)> set;
    const char* value;
    float cell;   // at cell (4, 1)
    float point;  // at (0, 0)
  };
  const auto scenario = [](int meth, std::vector<std::vector<float>> points) {
    return [meth, points](MeteoBasin&, MeteoSection& s) {
      s.szenUse = 1;
      s.szenMeth = meth;
      s.scenarioPoints = points;
    };
  };
  const std::vector<Case> cases = {
      {"scaling 0.1", [](MeteoBasin&, MeteoSection& s) { s.scaling = 0.1f; }, "10", 1, 1},
      {"below -500 becomes 0",
       [](MeteoBasin&, MeteoSection& s) {
         s.lower = -500;
         s.lowerReplacement = 0;
       },
       "10", 10, 10},
      {"above -20000 becomes 7",
       [](MeteoBasin&, MeteoSection& s) {
         s.lower = -1e6f;
         s.upper = -20000;
         s.upperReplacement = 7;
       },
       "10", 7, 7},
      {"SzenMeth 1 adds 5", scenario(1, {ScenarioRow(0, 0, 5)}), "10", 15, 15},
      {"SzenMeth 3 with 10 %", scenario(3, {ScenarioRow(0, 0, 10)}), "10", 11, 11},
      {"SzenMeth 2 without a point", scenario(2, {}), "10", 0, 0},
      {"SzenMeth 6 grids of 5",
       [](MeteoBasin& basin, MeteoSection& s) {
         s.szenUse = 1;
         s.szenMeth = 6;
         s.scenarioGrids = WriteScenarioGrids(basin, [](int, int, int) { return 5.0f; });
       },
       "10", 15, 15},
      {"no valid station, scaling 0.1 and limits",
       [](MeteoBasin&, MeteoSection& s) {
         s.scaling = 0.1f;
         s.lower = -500;
         s.lowerReplacement = 0;
       },
       "-99999", N, kMarker},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {std::string("2000 1 1 0 ") + c.value});
    MeteoSection section = Section(basin);
    section.maxDistance = 150;
    c.set(basin, section);
    auto m = basin.Make("temperature", section);
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    EXPECT_FLOAT_EQ(g[4][1], c.cell) << c.what;
    EXPECT_FLOAT_EQ(g[3][2], c.cell) << c.what;  // (100, 100): d2 = 20000 <= 22500
    EXPECT_EQ(g[1][5], N) << c.what;
    EXPECT_EQ(g[4][3], N) << c.what;  // (200, 0)
    EXPECT_EQ(m->InterpolateAtPoint(400, 300, 0), kMarker) << c.what;
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(0, 0, 0), c.point) << c.what;
    m->ClearMemory();
  }
}

// The same station reaching 150 m: 4 of the 19 basin cells have the value 10. The
// basin's mean (statcode 1001) is taken over those 4: 10; with the 15 others it
// would be (4 * 10 - 15 * 9999) / 19.
TEST(MeteoMethodsMissing, CellsWithoutValueStayOutOfTheStatistics) {
  MeteoBasin basin(Zones());
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 10"});
  MeteoSection section = Section(basin);
  section.maxDistance = 150;
  section.statcode = 1001;
  auto m = basin.Make("temperature", section);
  Step(*m);
  m->FlushStatistics();
  EXPECT_THAT(testsupport::ReadFile(basin.Path("t.stat")), ::testing::EndsWith("\n2000\t 1\t 1\t 0\t10.000\n"));
  m->ClearMemory();
}

// The marker is -nodata - 1 of the section: with nodata 500 a value of 600 is
// missing, and a point without a station in range gets -501.
// The marker lies below -nodata: a nodata value that is no positive magnitude (or
// whose marker an int cannot hold) would make ordinary values missing or the marker
// undefined, so the section stops.
TEST(MeteoMethodsMissing, NodataValueMustBeAPositiveMagnitude) {
  for (const float nodata : {0.0f, -9999.0f, 3e9f, std::numeric_limits<float>::infinity()}) {
    MeteoBasin basin(Zones());
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 10"});
    MeteoSection section = Section(basin);
    section.nodata = nodata;
    EXPECT_EQ(basin.MakeFails("temperature", section), 17) << nodata;
    EXPECT_THAT(basin.messages.str(), HasSubstr("the nodata value must be a positive magnitude")) << nodata;
  }
}

TEST(MeteoMethodsMissing, MarkerFollowsTheNodataValue) {
  MeteoBasin basin(Zones());
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}, {0, 400, 300, "B"}}, {"2000 1 1 0 600 20"});
  MeteoSection section = Section(basin);
  section.nodata = 500;
  section.maxDistance = 150;
  auto m = basin.Make("temperature", section);
  EXPECT_EQ(m->MissingMarker(), -501);
  Step(*m);
  EXPECT_EQ(basin.Grid("temperature")[4][1], N);
  EXPECT_EQ(basin.Grid("temperature")[1][5], 20);
  EXPECT_EQ(m->InterpolateAtPoint(0, 0, 0), -501);
  EXPECT_EQ(m->InterpolateAtPoint(400, 300, 0), 20);
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// Every valid station with the same value

// Stations at (0, 0) and (400, 300), reaching 50 m: only the cells at the stations
// are in range. A record (after the start one) whose valid values are all the same
// gives that value to every cell, beyond the maximum distance too, without warnings;
// a point still interpolates.
TEST(MeteoMethodsAllValuesEqual, SameValueEverywhereEvenBeyondTheMaximumDistance) {
  struct Case {
    const char* row;
    float atStation;  // cell (4, 1)
    float far;        // cell (3, 3) at (200, 100)
    float farPoint;   // at (200, 100)
    bool warns;
  };
  const std::vector<Case> cases = {
      // The start record is interpolated.
      {"2000 1 1 0 7 7", 7, N, kMarker, true},
      {"2000 1 2 0 7 7", 7, 7, kMarker, false},
      {"2000 1 3 0 4 -99999", 4, 4, kMarker, false},  // one valid value
      {"2000 1 4 0 -99999 -99999", N, N, kMarker, false},
      {"2000 1 5 0 5 9", 5, N, kMarker, true},
  };
  MeteoBasin basin(Zones());
  std::vector<std::string> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}, {0, 400, 300, "B"}}, rows);
  MeteoSection section = Section(basin);
  section.maxDistance = 50;
  auto m = basin.Make("temperature", section);
  m->SetStationWarningSwitch(1);
  for (const Case& c : cases) {
    const int before = testsupport::CountOf(basin.messages.str(), kNoStation);
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    EXPECT_EQ(g[4][1], c.atStation) << c.row;
    EXPECT_EQ(g[3][3], c.far) << c.row;
    EXPECT_EQ(g[2][3], N) << c.row;
    EXPECT_EQ(m->InterpolateAtPoint(200, 100, 0), c.farPoint) << c.row;
    // 17 of the 19 basin cells are out of reach when interpolated.
    EXPECT_EQ(testsupport::CountOf(basin.messages.str(), kNoStation) - before, c.warns ? 17 : 0) << c.row;
    m->ReadNextTimeStep();
  }
  m->ClearMemory();
}

}  // namespace
