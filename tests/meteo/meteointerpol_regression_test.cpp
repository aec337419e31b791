// The elevation regression of methods 2 and 3: the three elevation zones and the
// plane of a regression set, the weighted regression regions with the nearest
// centroid for cells without a region, the mix of regression and IDW, the value at a
// point, the coefficients handed out, the description lines and the date checks of
// the advance.
//
// Regression rows are "year month day hour a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy"; the
// section's nodata is 9999, so -99999 is a missing coefficient and the marker is
// -10000. Cell (row, column) has its coordinates at its lower-left corner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using testsupport::Rows;

constexpr float N = -9999;         // the model nodata
constexpr float kMarker = -10000;  // the missing marker of the section's nodata 9999
const std::string kRule(77, '-');

MeteoSection Section(const MeteoBasin& basin, int method, const std::vector<std::string>& regressionFiles) {
  MeteoSection s;
  s.method = method;
  s.stationLine = basin.Path("t.dat");
  s.regressionFiles.clear();
  for (const std::string& file : regressionFiles) s.regressionFiles.push_back(basin.Path(file));
  s.resultGrid = basin.Path("t.grd");
  s.statistics = basin.Path("t.stat");
  return s;
}

// One step at the interpolator's own date.
void Step(meteointerpol& m) {
  const ModelDate d = m.GetMeteoDate();
  m.Interpolate(d.hour, d.day, d.month, d.year);
}

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Row r of a grid, columns 1..n.
std::vector<float> RowOf(const FloatGrid& g, int r, int n) {
  std::vector<float> row;
  for (int c = 1; c <= n; ++c) row.push_back(g[r][c]);
  return row;
}

// Row 1 of the result grid, columns 1..n.
std::vector<float> FirstRow(MeteoBasin& basin, int n) { return RowOf(basin.Grid("temperature"), 1, n); }

void ExpectRow(const std::vector<float>& got, const std::vector<float>& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t c = 0; c < got.size(); ++c) {
    if (expected[c] == N)
      EXPECT_EQ(got[c], N) << what << ", column " << c + 1;
    else
      EXPECT_FLOAT_EQ(got[c], expected[c]) << what << ", column " << c + 1;
  }
}

// ---------------------------------------------------------------------------
// The value of one regression set

// Zones: 1 below h1, 3 above h2 (tested first), else 2; the elevation is the one
// given to the point, never the elevation model's 5000 m. Coefficients: a 1, 2, 4,
// b 0.01, 0.005, 0.002, h1 500, h2 1500 unless the case says otherwise.
TEST(MeteoRegressionSet, ZoneAndPlaneAtAPointWithTheGivenElevation) {
  struct Case {
    std::string what;
    std::string coefficients;  // a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy
    double x, y, z;
    float expected;
  };
  const std::string lines = "1 0.01 500 2 0.005 1500 4 0.002";
  const std::string noPlane = lines + " -99999 0 0";
  const std::string plane = lines + " 10 0.001 0.002";
  const std::vector<Case> cases = {
      {"zone 1: 1 + 0.01 * 100", noPlane, 0, 0, 100, 2},
      {"z = h1 is zone 2: 2 + 0.005 * 500", noPlane, 0, 0, 500, 4.5f},
      {"z = h2 is zone 2: 2 + 0.005 * 1500", noPlane, 0, 0, 1500, 9.5f},
      {"zone 3: 4 + 0.002 * 2000", noPlane, 0, 0, 2000, 8},
      // h1 1500 above h2 500, z 1000: z > h2 decides first: 4 + 0.002 * 1000 = 6
      // (zone 1 would give 1 + 10 = 11).
      {"z > h2 is tested before z < h1", "1 0.01 1500 2 0.005 500 4 0.002 -99999 0 0", 0, 0, 1000, 6},
      {"the plane is ignored while c0 is missing", "1 0.01 500 2 0.005 1500 4 0.002 -99999 5 5", 1000, 500, 100, 2},
      // 10 + 0.001 * 1000 + 0.002 * 500 + 0.01 * 100 = 13
      {"zone 1 on the plane", plane, 1000, 500, 100, 13},
      // 10 + 1 + 1 + (2 - 1) + 0.005 * 1000 = 18
      {"zone 2 on the plane with its offset from a1", plane, 1000, 500, 1000, 18},
      // 10 + 1 + 1 + (4 - 1) + 0.002 * 2000 = 19
      {"zone 3 on the plane with its offset from a1", plane, 1000, 500, 2000, 19},
      // c0 = -9999 is not below -nodata: -9999 + 0 + 0 + 0.01 * 100 = -9998
      {"c0 at -nodata is valid", lines + " -9999 0 0", 0, 0, 100, -9998},
      {"a1 missing gives the marker", "-99999 0.01 500 2 0.005 1500 4 0.002 -99999 0 0", 0, 0, 100, kMarker},
      {"a1 missing gives the marker on the plane too", "-99999 0.01 500 2 0.005 1500 4 0.002 10 0 0", 0, 0, 1000,
       kMarker},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(testsupport::Uniform(2, 3, 1), 1000, testsupport::Uniform(2, 3, 5000));
    basin.WriteRegression("r1.txt", {"2000 1 1 0 " + c.coefficients});
    MeteoSection section = Section(basin, 2, {"r1.txt"});
    section.lower = -100000;
    auto m = basin.Make("temperature", section);
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(c.x, c.y, c.z), c.expected) << c.what;
    m->ClearMemory();
  }
}

// The cells take the elevation model and "CoordX": 1 x 5 cells of 100 m, the fourth
// outside the zones, at x = 0, 100, 200, 300, 400 and y = 0, elevations 100, 500
// (h1), 1500 (h2), -, 2000. Lines a 1, 2, 4 and b 0.01, 0.005, 0.002.
TEST(MeteoRegressionSet, CellsOfMethod2StepByStep) {
  struct Case {
    std::string what;
    std::string row;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      // 1 + 1; 2 + 2.5; 2 + 7.5; 4 + 4
      {"zones 1, 2, 2, 3", "2000 1 1 0 1 0.01 500 2 0.005 1500 4 0.002 -99999 0 0", {2, 4.5f, 9.5f, N, 8}},
      {"a1 missing leaves every cell nodata",
       "2000 1 1 1 -99999 0.01 500 2 0.005 1500 4 0.002 -99999 0 0",
       {N, N, N, N, N}},
      // c0 10, cx 0.01: 10 + 0 + 1; 10 + 1 + 1 + 2.5; 10 + 2 + 1 + 7.5; 10 + 4 + 3 + 4
      {"the plane over x", "2000 1 1 2 1 0.01 500 2 0.005 1500 4 0.002 10 0.01 0", {11, 14.5f, 20.5f, N, 21}},
  };
  MeteoBasin basin({{1, 1, 1, N, 1}}, 100, {{100, 500, 1500, 700, 2000}});
  std::vector<std::string> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  basin.WriteRegression("r1.txt", rows);
  auto m = basin.Make("temperature", Section(basin, 2, {"r1.txt"}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) m->ReadNextTimeStep();
    Step(*m);
    ExpectRow(FirstRow(basin, 5), cases[i].expected, cases[i].what);
  }
  m->ClearMemory();
}

// A scenario point that adds 3 in every month changes every regression value by 3:
// 2 + 3, 4.5 + 3 (the cells of the first step above).
TEST(MeteoRegressionSet, ScenarioChangeOfMethod2) {
  MeteoBasin basin({{1, 1}}, 100, {{100, 500}});
  basin.WriteRegression("r1.txt", {"2000 1 1 0 1 0.01 500 2 0.005 1500 4 0.002 -99999 0 0"});
  MeteoSection section = Section(basin, 2, {"r1.txt"});
  section.szenUse = 1;
  section.szenMeth = 1;
  std::vector<float> point = {0, 0};
  point.insert(point.end(), 12, 3.0f);
  section.scenarioPoints = {point};
  auto m = basin.Make("temperature", section);
  Step(*m);
  ExpectRow(FirstRow(basin, 2), {5, 7.5f}, "scenario");
  EXPECT_FLOAT_EQ(m->InterpolateAtPoint(0, 0, 100), 5);
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// Regression regions

// Region codes 10 (rank 1, file r1.txt) and 20 (rank 2, r2.txt) on 1 x 4 cells at
// elevations 100..400, every cell in zone 2 (h1 0, h2 10000): code 10 gives
// 10 + 0.01 z, code 20 gives 20 + 0.02 z. Cells 2 and 3 weigh their own region 0.7
// and the other one 0.3.
TEST(MeteoRegressionRegions, TwoRegionsWeighted) {
  struct Case {
    std::string what;
    std::string a10, a20;  // a1 of the two sets
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      // 1 * 11; 0.7 * 12 + 0.3 * 24 = 15.6; 0.7 * 26 + 0.3 * 13 = 22.1; 1 * 28
      {"both sets valid", "10", "20", {11, 15.6f, 22.1f, 28}},
      // cell 2 weighs code 20 with 0.3, cells 3 and 4 are code 20 themselves
      {"a1 of code 20 missing", "10", "-99999", {11, N, N, N}},
      {"a1 of code 10 missing", "-99999", "20", {N, N, N, 28}},
  };
  MeteoBasin basin({{1, 1, 1, 1}}, 100, {{100, 200, 300, 400}});
  basin.AddRegions({{{10, 10, 20, 20}}, {{0, 20, 10, 0}}}, {{{1, 0.7f, 0.7f, 1}}, {{0, 0.3f, 0.3f, 0}}});
  ASSERT_EQ(basin.regions.count, 2);
  std::vector<std::string> rows10, rows20;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string date = "2000 1 1 " + std::to_string(i) + " ";
    const Case& c = cases[i];
    rows10.push_back(date + c.a10 + " 0.01 0 10 0.01 10000 10 0.01 -99999 0 0");
    rows20.push_back(date + c.a20 + " 0.02 0 20 0.02 10000 20 0.02 -99999 0 0");
  }
  basin.WriteRegression("r1.txt", rows10);
  basin.WriteRegression("r2.txt", rows20);
  auto m = basin.Make("temperature", Section(basin, 2, {"r1.txt", "r2.txt"}));
  ASSERT_EQ(m->RegressionSetCount(), 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) m->ReadNextTimeStep();
    Step(*m);
    ExpectRow(FirstRow(basin, 4), cases[i].expected, cases[i].what);
  }
  m->ClearMemory();
}

// Three regions of codes 5, 7 and 9 (sets of a = 10, 20, 30, b = 0): cell 1 weighs
// them 0.5, 0.3, 0.2: 5 + 6 + 6 = 17; cells 2 and 3 are 7 and 9 alone.
TEST(MeteoRegressionRegions, ThreeRegionsWeighted) {
  MeteoBasin basin({{1, 1, 1}}, 100);
  basin.AddRegions({{{5, 7, 9}}, {{7, 0, 0}}, {{9, 0, 0}}}, {{{0.5f, 1, 1}}, {{0.3f, 0, 0}}, {{0.2f, 0, 0}}});
  ASSERT_EQ(basin.regions.count, 3);
  for (const char* a : {"10", "20", "30"}) {
    const std::string file = std::string("r") + a + ".txt";
    basin.WriteRegression(file, {std::string("2000 1 1 0 ") + a + " 0 0 " + a + " 0 10000 " + a + " 0 -99999 0 0"});
  }
  auto m = basin.Make("temperature", Section(basin, 2, {"r10.txt", "r20.txt", "r30.txt"}));
  Step(*m);
  ExpectRow(FirstRow(basin, 3), {17, 20, 30}, "three regions");
  m->ClearMemory();
}

// A cell of region code 0 takes the regions and weights of the centroid cell (integer
// mean row and column) of the region whose centroid (mean row and column) is nearest,
// and keeps its own elevation. Code 10 (rank 1) gives 10 + 0.01 z, code 20 (rank 2)
// 20 + 0.02 z, all cells in zone 2; the code-0 cells weigh nothing themselves.
TEST(MeteoRegressionRegions, CellWithoutRegionTakesTheNearestCentroid) {
  struct Case {
    std::string what;
    Rows codes1, weights1, codes2, weights2, dem;
    Rows expected;         // both sets valid
    Rows expectedWithout;  // a1 of code 20 missing
  };
  const std::vector<Case> cases = {
      // Centroids: code 20 at column 1.5 (cell 1), code 10 at 5.5 (cell 5). Column 3:
      // 1.5 < 2.5, code 20's cell 1: 0.75 * (20 + 6) + 0.25 * (10 + 3) = 22.75. Column 4:
      // 2.5 > 1.5, code 10's cell 5: 10 + 4 = 14. Cell 1 itself: 0.75 * 22 + 0.25 * 11 =
      // 19.25; cells 2, 5, 6: 24, 15, 16.
      {"the nearer centroid",
       {{20, 20, 0, 0, 10, 10}},
       {{0.75f, 1, 0, 0, 1, 1}},
       {{10, 0, 0, 0, 0, 0}},
       {{0.25f, 0, 0, 0, 0, 0}},
       {{100, 200, 300, 400, 500, 600}},
       {{19.25f, 24, 22.75f, 14, 15, 16}},
       {{N, N, N, 14, 15, 16}}},
      // Centroids at columns 1.5 (code 20) and 4.5 (code 10), both 1.5 from column 3:
      // the lower rank, code 10, with its cell 4: 10 + 0.01 * 300 = 13.
      {"a tie goes to the lower rank",
       {{20, 20, 0, 10, 10}},
       {{1, 1, 0, 1, 1}},
       {{0, 0, 0, 0, 0}},
       {{0, 0, 0, 0, 0}},
       {{100, 200, 300, 400, 500}},
       {{22, 24, 13, 14, 15}},
       {{N, N, 13, 14, 15}}},
      // Centroids (1, 1.5) of code 10 and (4, 1.5) of code 20, centroid cells (1, 1)
      // and (4, 1). Row 2 is 1.25 from code 10 and 4.25 from code 20: 10 + 3, 10 + 4;
      // row 3 the other way round: 20 + 10, 20 + 12.
      {"the centroid cell in another row",
       {{10, 10}, {0, 0}, {0, 0}, {20, 20}},
       {{1, 1}, {0, 0}, {0, 0}, {1, 1}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {{100, 200}, {300, 400}, {500, 600}, {700, 800}},
       {{11, 12}, {13, 14}, {30, 32}, {34, 36}},
       {{11, 12}, {13, 14}, {N, N}, {N, N}}},
  };
  for (const Case& c : cases) {
    const int rows = static_cast<int>(c.codes1.size());
    const int columns = static_cast<int>(c.codes1[0].size());
    MeteoBasin basin(testsupport::Uniform(rows, columns, 1), 100, c.dem);
    basin.AddRegions({c.codes1, c.codes2}, {c.weights1, c.weights2});
    ASSERT_EQ(basin.regions.count, 2) << c.what;
    basin.WriteRegression("r1.txt", {"2000 1 1 0 10 0.01 0 10 0.01 10000 10 0.01 -99999 0 0",
                                     "2000 1 1 1 10 0.01 0 10 0.01 10000 10 0.01 -99999 0 0"});
    basin.WriteRegression("r2.txt", {"2000 1 1 0 20 0.02 0 20 0.02 10000 20 0.02 -99999 0 0",
                                     "2000 1 1 1 -99999 0.02 0 20 0.02 10000 20 0.02 -99999 0 0"});
    auto m = basin.Make("temperature", Section(basin, 2, {"r1.txt", "r2.txt"}));
    const FloatGrid& grid = basin.Grid("temperature");
    Step(*m);
    for (int r = 1; r <= rows; ++r)
      ExpectRow(RowOf(grid, r, columns), c.expected[At(r - 1)], c.what + ", row " + std::to_string(r));
    m->ReadNextTimeStep();
    Step(*m);
    for (int r = 1; r <= rows; ++r)
      ExpectRow(RowOf(grid, r, columns), c.expectedWithout[At(r - 1)],
                c.what + ", a1 of code 20 missing, row " + std::to_string(r));
    m->ClearMemory();
  }
}

// A point takes the regions of its cell; outside the basin the region grids hold
// nodata, so the point takes the nearest centroid's region like a cell of code 0.
// Codes 10 and 20 on cells 1 and 2 of 1 x 3 cells of 100 m, cell 3 outside;
// 10 + 0.01 z and 20 + 0.02 z at z = 100.
TEST(MeteoRegressionRegions, PointOutsideTheBasinTakesTheNearestRegion) {
  struct Case {
    std::string what;
    double x;
    float expected;
  };
  const std::vector<Case> cases = {
      {"cell 1, code 10", 50, 11},
      {"cell 2, code 20", 150, 22},
      // column 3: centroids at columns 1 and 2, code 20 is nearer
      {"cell 3 outside the basin", 250, 22},
      // beyond the grid: clamped to column 3
      {"beyond the grid", 900, 22},
  };
  MeteoBasin basin({{1, 1, N}}, 100);
  basin.AddRegions({{{10, 20, N}}, {{0, 0, N}}}, {{{1, 1, N}}, {{0, 0, N}}});
  basin.WriteRegression("r1.txt", {"2000 1 1 0 10 0.01 0 10 0.01 10000 10 0.01 -99999 0 0"});
  basin.WriteRegression("r2.txt", {"2000 1 1 0 20 0.02 0 20 0.02 10000 20 0.02 -99999 0 0"});
  auto m = basin.Make("temperature", Section(basin, 2, {"r1.txt", "r2.txt"}));
  for (const Case& c : cases) EXPECT_FLOAT_EQ(m->InterpolateAtPoint(c.x, 50, 100), c.expected) << c.what;
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// Method 3: regression and IDW

// 1 x 3 cells of 100 m at x = 0, 100, 200 (y = 0), elevations 100, 200, 300. The
// stations at (0, 10) and (0, -10) are 10 m from cell 1 and beyond the maximum
// distance of 50 m from the others: IDW gives cell 1 their mean, the others nothing.
// The regression 1 + 0.01 z gives 2, 3, 4 at the cells and 6 at z = 500. Fraction
// 0.25: (1 - 0.25) * r + 0.25 * w.
TEST(MeteoRegressionIdw, MixOfRegressionAndIdw) {
  struct Case {
    std::string what;
    std::string stations;  // values of the two stations
    std::string a1;        // of the regression row
    std::vector<float> cells;
    float nearPoint;  // at (0, 0) with z = 500
    float farPoint;   // at (200, 0) with z = 500
    int warnings;     // "x=" lines of cells 2 and 3
  };
  const std::vector<Case> cases = {
      // 0.75 * 2 + 0.25 * 15 = 5.25; r alone: 3, 4; points: 0.75 * 6 + 0.25 * 15 = 8.25, 6
      {"both", "10 20", "1", {5.25f, 3, 4}, 8.25f, 6, 2},
      // w alone: 15; no value at cells 2 and 3
      {"a1 missing", "10 20", "-99999", {15, N, N}, 15, kMarker, 2},
      // Equal stations: every cell takes their value; the point still mixes:
      // 0.75 * 6 + 0.25 * 7 = 6.25.
      {"all stations equal", "7 7", "1", {7, 7, 7}, 6.25f, 6, 0},
  };
  MeteoBasin basin({{1, 1, 1}}, 100, {{100, 200, 300}});
  std::vector<std::string> stationRows, regressionRows;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string date = "2000 1 1 " + std::to_string(i) + " ";
    stationRows.push_back(date + cases[i].stations);
    regressionRows.push_back(date + cases[i].a1 + " 0.01 0 1 0.01 10000 1 0.01 -99999 0 0");
  }
  basin.WriteStations("t.dat", {{0, 0, 10, "A"}, {0, 0, -10, "B"}}, stationRows);
  basin.WriteRegression("r1.txt", regressionRows);
  MeteoSection section = Section(basin, 3, {"r1.txt"});
  section.fraction = 0.25f;
  section.maxDistance = 50;
  auto m = basin.Make("temperature", section);
  m->SetStationWarningSwitch(1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (i > 0) m->ReadNextTimeStep();
    const std::size_t before = basin.messages.str().size();
    Step(*m);
    ExpectRow(FirstRow(basin, 3), c.cells, c.what);
    const std::string printed = basin.messages.str().substr(before);
    EXPECT_EQ(testsupport::CountOf(printed, "no station within the specified search radius!"), c.warnings) << c.what;
    if (c.warnings) {
      EXPECT_THAT(printed, HasSubstr("x=100, y=0 no station within the specified search radius!\n")) << c.what;
      EXPECT_THAT(printed, HasSubstr("x=200, y=0 no station within the specified search radius!\n")) << c.what;
      EXPECT_THAT(printed, Not(HasSubstr("bei x="))) << c.what;
    }
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(0, 0, 500), c.nearPoint) << c.what;
    EXPECT_FLOAT_EQ(m->InterpolateAtPoint(200, 0, 500), c.farPoint) << c.what;
  }
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// What the interpolator hands out

// The coefficients of the current record for methods 2 and 3 (elements 0 stay 0);
// every output is the marker for the other methods.
TEST(MeteoRegressionParameters, CurrentCoefficientsOfMethods2And3) {
  struct Case {
    int method;
    bool coefficients;
  };
  for (const Case c : {Case{2, true}, Case{3, true}, Case{1, false}, Case{4, false}}) {
    MeteoBasin basin({{1, 1}}, 100);
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}, {0, 100, 0, "B"}}, {"2000 1 1 0 1 2", "2000 1 1 1 1 2"});
    basin.WriteRegression("r1.txt", {"2000 1 1 0 1.5 0.25 300 2.5 0.5 900 3.5 0.75 -99999 0 0",
                                     "2000 1 1 1 4.5 1.25 200 5.5 1.5 800 6.5 1.75 -99999 0 0"});
    auto m = basin.Make("temperature", Section(basin, c.method, {"r1.txt"}));
    const auto expect = [&](float h1, float h2, std::vector<float> a, std::vector<float> b, const std::string& when) {
      float gh1 = 0, gh2 = 0, ga[4] = {}, gb[4] = {};
      m->GetRegressionParameters(1, gh1, gh2, ga, gb);
      if (!c.coefficients) {
        h1 = h2 = kMarker;
        a = b = {kMarker, kMarker, kMarker, kMarker};
      }
      EXPECT_EQ(gh1, h1) << c.method << when;
      EXPECT_EQ(gh2, h2) << c.method << when;
      EXPECT_EQ(std::vector<float>(ga, ga + 4), a) << c.method << when;
      EXPECT_EQ(std::vector<float>(gb, gb + 4), b) << c.method << when;
    };
    expect(300, 900, {0, 1.5f, 2.5f, 3.5f}, {0, 0.25f, 0.5f, 0.75f}, ", first record");
    m->ReadNextTimeStep();
    expect(200, 800, {0, 4.5f, 5.5f, 6.5f}, {0, 1.25f, 1.5f, 1.75f}, ", second record");
    m->ClearMemory();
  }
}

// The description lines: method 2 appends " <file>," per regression file to the text
// so far; method 3 prints weight, fraction and distance with their formats (the
// distance as entered, 50, while 2500 is kept for weight 2).
TEST(MeteoRegressionDescription, LinesOfMethods2And3) {
  MeteoBasin basin({{1, 1}}, 100);
  basin.AddRegions({{{1, 2}}, {{0, 0}}}, {{{1, 1}}, {{0, 0}}});
  basin.WriteStations("t.dat", {{0, 0, 0, "A"}}, {"2000 1 1 0 1"});
  for (const char* file : {"r1.txt", "r2.txt"})
    basin.WriteRegression(file, {"2000 1 1 0 1 0 0 1 0 10000 1 0 -99999 0 0"});
  const std::string zones = basin.Path("zones.asc");
  const std::string control = basin.Path("run.$$$");

  auto m2 = basin.Make("temperature", Section(basin, 2, {"r1.txt", "r2.txt"}));
  EXPECT_EQ(m2->DescriptionLine(), "temperature interpolated with regression from  " + basin.Path("r1.txt") + ", " +
                                       basin.Path("r2.txt") + ", zones from " + zones + ", control file: " + control);
  m2->ClearMemory();

  MeteoSection section = Section(basin, 3, {"r1.txt", "r2.txt"});
  section.fraction = 0.3f;
  section.maxDistance = 50;
  auto m3 = basin.Make("temperature", section);
  EXPECT_EQ(m3->DescriptionLine(), "temperature interpolated with idh+regression from " + basin.Path("t.dat") +
                                       ", zones from " + zones +
                                       ",weighting =  2.0, fraction distance: =  0.3 max distance =       50, control "
                                       "file " +
                                       control + ", additional columns: 0");
  m3->ClearMemory();
}

// ---------------------------------------------------------------------------
// The dates of the advance

// Method 2: every regression file after the first must be at the first one's date;
// method 3: every regression file at the station file's date. Code 52 in the
// advance that finds them apart.
TEST(MeteoRegressionDates, AdvanceChecksTheDatesOfTheFiles) {
  struct Case {
    std::string what;
    int method;
    std::vector<std::string> secondDates;  // of the second row of r1.txt and r2.txt
    std::string stationDate;               // of the station file's second row
    int code;
    std::string before, after;  // the files the message names
    std::string beforeDate, afterDate;
  };
  const std::vector<Case> cases = {
      {"method 2, same dates", 2, {"2000 1 1 1", "2000 1 1 1"}, "2000 1 1 1", 0, "", "", "", ""},
      {"method 2, the second regression file apart",
       2,
       {"2000 1 1 1", "2000 1 1 2"},
       "2000 1 1 1",
       52,
       "r1.txt",
       "r2.txt",
       "1.1.2000 1 h",
       "1.1.2000 2 h"},
      {"method 3, same dates", 3, {"2000 1 1 1", "2000 1 1 1"}, "2000 1 1 1", 0, "", "", "", ""},
      {"method 3, the regression file apart from the stations",
       3,
       {"2000 1 2 0", "2000 1 2 0"},
       "2000 1 1 1",
       52,
       "t.dat",
       "r1.txt",
       "1.1.2000 1 h",
       "2.1.2000 0 h"},
      // Both regression files agree with each other, the second is still checked
      // against the date of the first, which is the stations' date.
      {"method 3, the second regression file apart",
       3,
       {"2000 1 1 1", "2000 1 1 3"},
       "2000 1 1 1",
       52,
       "t.dat",
       "r2.txt",
       "1.1.2000 1 h",
       "1.1.2000 3 h"},
  };
  for (const Case& c : cases) {
    MeteoBasin basin({{1, 1}}, 100);
    basin.AddRegions({{{1, 2}}, {{0, 0}}}, {{{1, 1}}, {{0, 0}}});
    basin.WriteStations("t.dat", {{0, 0, 0, "A"}, {0, 100, 0, "B"}}, {"2000 1 1 0 1 2", c.stationDate + " 1 2"});
    const std::vector<std::string> files = {"r1.txt", "r2.txt"};
    for (std::size_t f = 0; f < files.size(); ++f)
      basin.WriteRegression(files[f], {"2000 1 1 0 1 0 0 1 0 10000 1 0 -99999 0 0",
                                       c.secondDates[f] + " 1 0 0 1 0 10000 1 0 -99999 0 0"});
    auto m = basin.Make("temperature", Section(basin, c.method, {"r1.txt", "r2.txt"}));
    const std::size_t before = basin.messages.str().size();
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { m->ReadNextTimeStep(); }), c.code) << c.what;
    if (c.code == 52) {
      EXPECT_EQ(basin.messages.str().substr(before),
                kRule + "\nerror in date column of temperature for IDW*Regress \n\nDate from station/regress file " +
                    basin.Path(c.before) + ":\n" + c.beforeDate + "\n\nbut date from regres file " +
                    basin.Path(c.after) + ":\n" + c.afterDate + "\n\n" + kRule + "\n")
          << c.what;
    } else {
      const ModelDate d = m->GetMeteoDate();
      EXPECT_EQ(d.hour, 1) << c.what;
      EXPECT_FALSE(m->IsEndOfData()) << c.what;
    }
    m->ClearMemory();
  }
}

}  // namespace
