// The station meshes of the interpolator: the orientation of a mesh, the look-up
// stations of the bilinear methods 5 and 6 and their values, on basins of 50 m
// cells.
//
// Most tests use the 3 x 3 mesh of stations 200 m apart, numbered from the lowest
// row, each row from left to right:
//
//   7 (0, 400)   8 (200, 400)   9 (400, 400)
//   4 (0, 200)   5 (200, 200)   6 (400, 200)
//   1 (0, 0)     2 (200, 0)     3 (400, 0)
//
// on a basin of 9 x 9 cells whose lower-left corners run from (0, 0) to (400, 400).
// Its average horizontal and vertical distances are 200 m, so a station's
// neighbours are looked for between 150 and 250 m away and within 50 m across.
// The stations hold the plane 3 + 0.001 x - 0.002 y unless a test says otherwise.
// The maximum distance of the IDW fallback is 75 m (5625 m^2).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/meteo_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::MeteoBasin;
using testsupport::MeteoSection;
using testsupport::MeteoStation;
using testsupport::Rows;

constexpr float N = -9999;         // the model nodata
constexpr float kMarker = -10000;  // the missing marker of the section's nodata 9999
constexpr double kDegree = 0.017453292519944444;
const std::vector<double> kMesh = {0, 200, 400};

double Plane(double x, double y) { return 3 + 0.001 * x - 0.002 * y; }

// Every x of xs in every y of ys, the lowest row first, each row from left to right.
std::vector<MeteoStation> Mesh(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<MeteoStation> stations;
  for (const double y : ys)
    for (const double x : xs) {
      std::string name = "S";
      name += std::to_string(stations.size() + 1);
      stations.push_back({0, x, y, name});
    }
  return stations;
}

// The 4 x 4 mesh of 200 m turned by 30 degrees about (300, 0).
std::vector<MeteoStation> TurnedMesh() {
  const double c30 = std::cos(30 * kDegree);
  const double s30 = std::sin(30 * kDegree);
  std::vector<MeteoStation> stations = Mesh({0, 1, 2, 3}, {0, 1, 2, 3});
  for (MeteoStation& k : stations) {
    const double i = k.x;
    const double j = k.y;
    k.x = 300 + 200 * (i * c30 - j * s30);
    k.y = 200 * (i * s30 + j * c30);
  }
  return stations;
}

// A row of the date with value(x, y) at each station; the stations listed in
// `missing` (numbered from 1) hold -99999.
std::string Record(const std::string& date, const std::vector<MeteoStation>& stations,
                   const std::function<double(double, double)>& value, const std::vector<int>& missing = {}) {
  std::ostringstream row;
  row << date << std::setprecision(10);
  for (std::size_t k = 0; k < stations.size(); ++k) {
    bool gone = false;
    for (const int m : missing) gone = gone || static_cast<std::size_t>(m) == k + 1;
    row << " " << (gone ? -99999.0 : value(stations[k].x, stations[k].y));
  }
  return row.str();
}

// The zones of a basin of 50 m cells whose lower-left corners reach (width, height).
Rows Zones(double width, double height) {
  return testsupport::Uniform(static_cast<int>(height / 50) + 1, static_cast<int>(width / 50) + 1, 1);
}

MeteoSection Section(const MeteoBasin& basin, int method, const std::string& stationLine) {
  MeteoSection s;
  s.method = method;
  s.stationLine = stationLine;
  s.resultGrid = basin.Path("t.grd");
  s.statistics = basin.Path("t.stat");
  s.maxDistance = 75;
  return s;
}

// The two station lines of method 6: gradients, then residuals.
std::string TwoFiles(const std::string& gradients, const std::string& residuals) {
  return gradients + "\n" + residuals;
}

// The result at the cell whose lower-left corner is (x, y).
float CellValue(MeteoBasin& basin, double x, double y) {
  const int row = basin.Geometry().nrows - static_cast<int>(y / 50);
  const int column = static_cast<int>(x / 50) + 1;
  return basin.Grid("temperature")[row][column];
}

void Step(meteointerpol& m) {
  const ModelDate d = m.GetMeteoDate();
  m.Interpolate(d.hour, d.day, d.month, d.year);
}

// ---------------------------------------------------------------------------
// Method 5

// Inside the mesh (x and y up to 350) the four look-up stations enclose the cell and
// the bilinear value is the plane. The nearest station decides which corner it is:
// cell (50, 50) takes 1 as lower-left, (150, 50) 2 as lower-right, (50, 150) 4 as
// upper-left, (150, 150) 5 as upper-right; at a tie the first station counts, so
// (100, 100) takes 1. On the upper and right edges some corner lies outside the
// mesh and the IDW of the stations within 75 m is taken instead.
TEST(MeteoMeshBilinear, PlaneReproducedInsideTheMesh) {
  // Cell (150, 200) lies outside the zones.
  Rows zones = Zones(400, 400);
  zones[4][3] = N;
  MeteoBasin basin(zones, 50);
  const std::vector<MeteoStation> stations = Mesh(kMesh, kMesh);
  basin.WriteStations("t.dat", stations, {Record("2000 1 1 0", stations, Plane)});
  auto m = basin.Make("temperature", Section(basin, 5, basin.Path("t.dat")));
  Step(*m);
  for (double y = 0; y <= 350; y += 50)
    for (double x = 0; x <= 350; x += 50) {
      if (x == 150 && y == 200) continue;
      EXPECT_NEAR(CellValue(basin, x, y), Plane(x, y), 1e-5) << x << ", " << y;
    }

  struct Case {
    double x;
    double y;
    float expected;
  };
  const std::vector<Case> edges = {
      {400, 0, 3.4f},                   // at 3: 3 - 6 - none to the right of 6
      {400, 50, 3.4f},                  // 3 nearest, lower-left: no upper-right; 3 is 50 m away
      {400, 300, N},                    // 6 and 9 are 100 m away
      {400, 350, 2.6f},                 // 9 nearest, upper-left: nothing right of 6; 9 at 50 m
      {0, 400, 2.2f},                   // at 7: nothing above it
      {100, 400, N},                    // 7 first of 7 and 8 at 100 m: nothing above
      {350, 400, 2.6f},                 // 9 nearest, lower-right: nothing above 8
      {400, 400, 2.6f}, {150, 200, N},  // outside the zones
  };
  for (const Case& c : edges) EXPECT_FLOAT_EQ(CellValue(basin, c.x, c.y), c.expected) << c.x << ", " << c.y;

  struct PointCase {
    double x;
    double y;
    float expected;
  };
  const std::vector<PointCase> points = {
      // cell (100, 50): 1 nearest (first of 1 and 2), 1-2-5-4 around
      // (125, 75): 3 + 0.125 - 0.15 = 2.975
      {125, 75, 2.975f},
      // cell (350, 350): 9 upper-right, 8-5-6; (380, 390): 3 + 0.38 - 0.78 = 2.6
      {380, 390, 2.6f},
      // cell (150, 200) has no look-up stations: IDW, 5 at 50 m (2.8); the plane
      // would be 3 + 0.15 - 0.4 = 2.75
      {150, 200, 2.8f},
  };
  for (const PointCase& p : points)
    EXPECT_NEAR(m->InterpolateAtPoint(p.x, p.y, 0), p.expected, 1e-5) << p.x << ", " << p.y;

  // Once, with a dot for each of the 9 grid rows.
  const std::string text = basin.messages.str();
  EXPECT_EQ(testsupport::CountOf(text, "choosing look-up-stations..."), 1);
  EXPECT_THAT(text, HasSubstr("choosing look-up-stations..." + std::string(9, '.') + "\n"));
  EXPECT_THAT(text, HasSubstr("avg. horizontal distance: 200 m\n"));
  m->ClearMemory();
}

// Cell (50, 50) with the look-up stations 5 (upper-right), 4, 1, 2. Bilinear:
// 3 + 0.05 - 0.1 = 2.95. Otherwise IDW of the stations within 75 m (5625 m^2) of
// (50, 50), which reaches only 1 (3) at 5000 m^2.
TEST(MeteoMeshBilinear, CornerMissingOrCollapsedFallsBackToIdw) {
  struct Case {
    const char* what;
    std::vector<int> missing;
    std::function<void(StationSet&)> move;  // after the look-up stations are chosen
    float expected;
  };
  const std::vector<Case> cases = {
      {"four corners", {}, [](StationSet&) {}, 2.95f},
      {"upper-right 5 missing", {5}, [](StationSet&) {}, 3},
      {"lower-left 1 missing: nothing within 75 m", {1}, [](StationSet&) {}, N},
      {"every corner missing", {1, 2, 4, 5}, [](StationSet&) {}, N},
      // The windows never give two corners of one column or row: moving station 4
      // reaches the guards of the division.
      {"upper-left 4 at the x of the upper-right: dx = 0", {}, [](StationSet& s) { s.xRotated[4] = 200; }, 3},
      // 4 moves onto 1: dy = 0 - 0; IDW of 1 (3) and 4 (2.6) at the same
      // distance: (3 + 2.6) / 2 = 2.8
      {"upper-left 4 at the y of the lower-left: dy = 0", {}, [](StationSet& s) { s.yRotated[4] = 0; }, 2.8f},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones(400, 400), 50);
    const std::vector<MeteoStation> stations = Mesh(kMesh, kMesh);
    basin.WriteStations("t.dat", stations, {Record("2000 1 1 0", stations, Plane, c.missing)});
    auto m = basin.Make("temperature", Section(basin, 5, basin.Path("t.dat")));
    c.move(m->Stations(0));
    Step(*m);
    EXPECT_NEAR(CellValue(basin, 50, 50), c.expected, 1e-5) << c.what;
    const float point = m->InterpolateAtPoint(50, 50, 0);
    EXPECT_NEAR(point, c.expected == N ? kMarker : c.expected, 1e-5) << c.what;
    m->ClearMemory();
  }
}

// The windows are open: a neighbour exactly (1 - t) H = 150 m away is not found.
// Cell (50, 50) takes the station at (0, 0) as lower-left corner and holds 2.95 from
// the bilinear plane, or 3 from that station alone by IDW.
// Columns 0, 160, 400 (rows 0, 200): the right neighbours lie 160 and 240 m away,
// H = (160 + 240 + 160 + 240) / 4 = 200, V = 200; (160, 0) lies in (150, 250).
// Columns 0, 150, 400: H = (150 + 250 + 150 + 250) / 4 = 200 again, and 150 lies on
// the edge of (150, 250). Rows 0, 160, 400 and 0, 150, 400 (columns 0, 200) do the
// same upwards.
TEST(MeteoMeshBilinear, WindowsExcludeTheirEdges) {
  struct Case {
    const char* what;
    std::vector<double> xs;
    std::vector<double> ys;
    float expected;
  };
  const std::vector<Case> cases = {
      {"right neighbours inside their windows", {0, 160, 400}, {0, 200}, 2.95f},
      {"right neighbours on the edges", {0, 150, 400}, {0, 200}, 3},
      {"upper neighbours inside their windows", {0, 200}, {0, 160, 400}, 2.95f},
      {"upper neighbours on the edges", {0, 200}, {0, 150, 400}, 3},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones(c.xs.back(), c.ys.back()), 50);
    const std::vector<MeteoStation> stations = Mesh(c.xs, c.ys);
    basin.WriteStations("t.dat", stations, {Record("2000 1 1 0", stations, Plane)});
    auto m = basin.Make("temperature", Section(basin, 5, basin.Path("t.dat")));
    Step(*m);
    EXPECT_NEAR(CellValue(basin, 50, 50), c.expected, 1e-5) << c.what;
    EXPECT_THAT(basin.messages.str(), HasSubstr("avg. horizontal distance: 200 m\navg. vertical   distance: 200 m\n"))
        << c.what;
    m->ClearMemory();
  }
}

// ---------------------------------------------------------------------------
// Method 6

// Gradients: the plane. Residuals: -0.006 + 0.000005 x. Elevation of the cells:
// 100 + 2 y (1000 - 100 * row).
class MeteoMeshResiduals : public ::testing::Test {
 protected:
  static double Residual(double x, double) { return -0.006 + 0.000005 * x; }
  static Rows Elevation() {
    Rows rows = Zones(400, 400);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (float& z : rows[r]) z = 1000 - 100 * static_cast<float>(r + 1);
    return rows;
  }
  std::unique_ptr<meteointerpol> Make(const std::vector<std::string>& gradients,
                                      const std::vector<std::string>& residuals, float maxDistance) {
    basin.WriteStations("g.dat", stations, gradients);
    basin.WriteStations("r.dat", stations, residuals);
    MeteoSection section = Section(basin, 6, TwoFiles(basin.Path("g.dat"), basin.Path("r.dat")));
    section.maxDistance = maxDistance;
    return basin.Make("temperature", section);
  }

  MeteoBasin basin{Zones(400, 400), 50, Elevation()};
  const std::vector<MeteoStation> stations = Mesh(kMesh, kMesh);
};

TEST_F(MeteoMeshResiduals, GradientPlusElevationTimesResidual) {
  auto m = Make({Record("2000 1 1 0", stations, Plane)}, {Record("2000 1 1 0", stations, Residual)}, 75);
  Step(*m);
  struct Case {
    double x;
    double y;
    double z;  // of a point at (x, y)
    float cell;
    float point;
  };
  const std::vector<Case> cases = {
      // 2.95 + 200 * (-0.006 + 0.00025) = 2.95 - 1.15 = 1.8; a point at
      // z = 1000: 2.95 - 5.75 = -2.8
      {50, 50, 1000, 1.8f, -2.8f},
      // 2.95 + 400 * (-0.006 + 0.00125) = 2.95 - 1.9 = 1.05; at its own z the
      // point is the cell
      {250, 150, 400, 1.05f, 1.05f},
      // 2.75 + 700 * (-0.006 + 0.00175) = 2.75 - 2.975 = -0.225; z = 0: the
      // gradient 2.75
      {350, 300, 0, -0.225f, 2.75f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CellValue(basin, c.x, c.y), c.cell, 1e-5) << c.x << ", " << c.y;
    EXPECT_NEAR(m->InterpolateAtPoint(c.x, c.y, c.z), c.point, 1e-5) << c.x << ", " << c.y;
  }
  // Once, with a line of 9 dots for each station set.
  const std::string text = basin.messages.str();
  EXPECT_EQ(testsupport::CountOf(text, "choosing look-up-stations..."), 1);
  const std::string row(9, '.');
  EXPECT_THAT(text, HasSubstr("choosing look-up-stations..." + row + "\n" + row + "\n"));
  m->ClearMemory();
}

// A maximum distance of 10 m: at cell (50, 50) a corner without a value leaves its
// part to an IDW that reaches no station, and the cell has no value.
TEST_F(MeteoMeshResiduals, EitherPartMissingLeavesNoValue) {
  struct Case {
    const char* what;
    std::vector<int> gradientMissing;
    std::vector<int> residualMissing;
    float cell;
  };
  const std::vector<Case> cases = {
      {"both parts", {}, {}, 1.8f},  // as above
      {"a gradient corner missing", {5}, {}, N},
      {"a residual corner missing", {}, {5}, N},
  };
  for (const Case& c : cases) {
    auto m = Make({Record("2000 1 1 0", stations, Plane, c.gradientMissing)},
                  {Record("2000 1 1 0", stations, Residual, c.residualMissing)}, 10);
    Step(*m);
    EXPECT_NEAR(CellValue(basin, 50, 50), c.cell, 1e-5) << c.what;
    EXPECT_NEAR(m->InterpolateAtPoint(50, 50, 200), c.cell == N ? kMarker : c.cell, 1e-5) << c.what;
    m->ClearMemory();
  }
}

// The second record holds 5 at every gradient station and -0.0065 at every residual
// station: the cells still add their elevation's share.
TEST_F(MeteoMeshResiduals, EqualGradientsStillTakeTheResidual) {
  const auto five = [](double, double) { return 5.0; };
  const auto lapse = [](double, double) { return -0.0065; };
  auto m = Make({Record("2000 1 1 0", stations, Plane), Record("2000 1 2 0", stations, five)},
                {Record("2000 1 1 0", stations, Residual), Record("2000 1 2 0", stations, lapse)}, 10);
  Step(*m);
  m->ReadNextTimeStep();
  ASSERT_TRUE(m->Stations(0).allValuesEqual);
  Step(*m);
  struct Case {
    double x;
    double y;
    float expected;
  };
  const std::vector<Case> cases = {
      {50, 50, 3.7f},     // 5 + 200 * -0.0065 = 5 - 1.3
      {0, 0, 4.35f},      // at station 1: 5 + 100 * -0.0065
      {200, 350, -0.2f},  // 5 + 800 * -0.0065 = 5 - 5.2
      {400, 300, N},      // corner 9 missing above the mesh and no station within 10 m
  };
  for (const Case& c : cases) EXPECT_NEAR(CellValue(basin, c.x, c.y), c.expected, 1e-5) << c.x << ", " << c.y;
  EXPECT_NEAR(m->InterpolateAtPoint(50, 50, 200), 3.7f, 1e-5);
  m->ClearMemory();
}

// ---------------------------------------------------------------------------
// Set-up

// The orientation of the mesh replaces the section's slope 20 and ratio 0.5.
// Axis-parallel mesh: every station's neighbour lies at 0 or 90 degrees; class 0
// gives 0, class 9 gives 90 - 90 = 0: slope 0 and ratio 1.
// The 4 x 4 mesh of 200 m turned by 30 degrees about (300, 0): the neighbours lie at
// 30 or 120 degrees (-60 folded), 120 - 90 = 30.
// (0, 0), (200, 10) and (100, 0): 1 chooses 3 (10000 m^2 before 40100), 2 chooses 3
// (10100 before 40100), and 3, chosen by both, takes the last one it saw, 2:
// atan(10 / 100) = 5.7106 degrees for 2 and 3 (class 1), 0 degrees for 1 (class 0).
// (0, 0), (300, 0) and (400, 30): 1 chooses 2 (0 degrees, class 0), 2 chooses 3
// (atan(30 / 100) = 16.6992 degrees, class 2); 3 has D = 160900 m^2 to 1 and passes
// 2, which chose it, at B = 10900 m^2: 1.01 B < D, so 3 takes 2 (16.6992 degrees
// again) and class 2 wins; with 1 (4.29 degrees) class 0 would.
// Two stations: 2 takes back 1, both at 45 degrees (not above 45).
TEST(MeteoMeshOrientation, SlopeAndRatioOfTheMesh) {
  const std::vector<MeteoStation> turned = TurnedMesh();
  struct Case {
    const char* what;
    std::vector<MeteoStation> stations;
    double slope;  // degrees
    float ratio;
  };
  const std::vector<Case> cases = {
      {"axis-parallel mesh", Mesh(kMesh, kMesh), 0, 1},
      {"mesh turned by 30 degrees", turned, 30, 0.995f},
      {"station chosen by every other", {{0, 0, 0, "A"}, {0, 200, 10, "B"}, {0, 100, 0, "C"}}, 5.710593, 0.995f},
      {"a much nearer station that chose it", {{0, 0, 0, "A"}, {0, 300, 0, "B"}, {0, 400, 30, "C"}}, 16.699244, 0.995f},
      {"two stations", {{0, 0, 0, "A"}, {0, 100, 100, "B"}}, 45, 0.995f},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones(400, 400), 50);
    basin.WriteStations("t.dat", c.stations, {Record("2000 1 1 0", c.stations, Plane)});
    MeteoSection section = Section(basin, 5, basin.Path("t.dat"));
    section.slope = 20;
    section.ratio = 0.5f;
    auto m = basin.Make("temperature", section);
    EXPECT_NEAR(m->AnisotropySlope() / kDegree, c.slope, 1e-3) << c.what;
    EXPECT_EQ(m->AnisotropyRatio(), c.ratio) << c.what;
    if (c.ratio == 1) {
      EXPECT_THROW(basin.Grid("CoordXRot_temperature"), std::exception) << c.what;
    }
    m->ClearMemory();
  }
}

// In the mesh turned by 30 degrees the look-up stations are looked for on the
// turned coordinates. Cell (400, 400) turns to (546.4, 146.4); the mesh's origin
// (300, 0) turns to (259.8, -150): the cell lies 1.43 and 1.48 spacings into the
// mesh, inside the square of stations (1, 1) to (2, 2), and gets the plane
// 3 + 0.4 - 0.8 = 2.6.
TEST(MeteoMeshOrientation, TurnedMeshReproducesThePlane) {
  const std::vector<MeteoStation> turned = TurnedMesh();
  MeteoBasin basin(Zones(400, 400), 50);
  basin.WriteStations("t.dat", turned, {Record("2000 1 1 0", turned, Plane)});
  auto m = basin.Make("temperature", Section(basin, 5, basin.Path("t.dat")));
  Step(*m);
  EXPECT_NEAR(CellValue(basin, 400, 400), 2.6f, 1e-4);
  EXPECT_NEAR(basin.Grid("CoordXRot_temperature")[1][9], 546.41f, 1e-2);
  EXPECT_NEAR(basin.Grid("CoordYRot_temperature")[1][9], 146.41f, 1e-2);
  m->ClearMemory();
}

// A mesh needs two stations at least.
TEST(MeteoMeshSetUp, FewerThanTwoStationsStopWith70) {
  struct Case {
    int method;
    std::vector<MeteoStation> stations;
    int code;
  };
  const std::vector<MeteoStation> one = {{0, 100, 100, "A"}};
  const std::vector<Case> cases = {
      {5, one, 70},
      {5, {}, 70},
      {6, one, 70},
      {5, {{0, 100, 100, "A"}, {0, 300, 100, "B"}}, 0},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones(400, 400), 50);
    const std::string row = Record("2000 1 1 0", c.stations, Plane);
    basin.WriteStations("a.dat", c.stations, {row});
    basin.WriteStations("b.dat", c.stations, {row});
    const std::string line = c.method == 6 ? TwoFiles(basin.Path("a.dat"), basin.Path("b.dat")) : basin.Path("a.dat");
    EXPECT_EQ(basin.MakeFails("temperature", Section(basin, c.method, line)), c.code) << c.method;
    if (c.code == 70) {
      std::ostringstream message;
      message << "error in temperature: interpolation method " << c.method
              << " needs a mesh of at least two stations, but " << basin.Path("a.dat") << " holds " << c.stations.size()
              << "\n";
      EXPECT_THAT(basin.messages.str(), HasSubstr(message.str())) << c.method;
    }
  }
}

TEST(MeteoMeshSetUp, DescriptionLines) {
  MeteoBasin basin(Zones(400, 400), 50);
  const std::vector<MeteoStation> stations = Mesh(kMesh, kMesh);
  // a.dat has one additional column, in its headings too.
  std::ostringstream a1;
  a1 << "stations of the test\n";
  for (const char* line : {"altitude", "x", "y"}) {
    a1 << "YY MM DD HH " << line;
    for (const MeteoStation& k : stations) a1 << " " << (line[0] == 'x' ? k.x : line[0] == 'y' ? k.y : k.altitude);
    a1 << "\n";
  }
  a1 << "YY MM DD HH names";
  for (const MeteoStation& k : stations) a1 << " " << k.name;
  a1 << "\n" << Record("2000 1 1 0 x", stations, Plane) << "\n";
  testsupport::WriteFile(basin.Path("a.dat"), a1.str());
  basin.WriteStations("b.dat", stations, {Record("2000 1 1 0", stations, Plane)});
  const std::string a = basin.Path("a.dat");
  const std::string b = basin.Path("b.dat");
  const std::string tail = ", zones from " + basin.Path("zones.asc") + ", control file " + basin.Path("run.$$$");
  struct Case {
    int method;
    std::string line;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {5, a + " AdditionalColumns=1",
       "temperature interpolated with bilinear interpolation from " + a + tail + ", additional columns: 1"},
      {6, TwoFiles(b, a + " AdditionalColumns=1"),
       "temperature interpolated with bilinear interpolation of gradients (" + b + ", add. col.: 0) and residuals (" +
           a + ", add. col.: 1), linearly combined" + tail},
  };
  for (const Case& c : cases) {
    auto m = basin.Make("temperature", Section(basin, c.method, c.line));
    EXPECT_EQ(m->DescriptionLine(), c.expected) << c.method;
    m->ClearMemory();
  }
}

// The residual file of method 6 must hold the same stations as the gradient file.
TEST(MeteoMeshSetUp, SecondStationFileDescribesTheSameStations) {
  struct Case {
    const char* what;
    std::function<void(std::vector<MeteoStation>&)> change;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"the same stations", [](std::vector<MeteoStation>&) {}, 0, nullptr},
      {"one station fewer", [](std::vector<MeteoStation>& s) { s.pop_back(); }, 73,
       " contain a different number of stations \n(8 and 9, resp.)\n"},
      {"x of station 9 in the last decimal", [](std::vector<MeteoStation>& s) { s[8].x = 400.001; }, 73,
       "Altitude and/or coordinates of station 9 are different in\n"},
      {"altitude of station 2", [](std::vector<MeteoStation>& s) { s[1].altitude = 1; }, 73,
       "Altitude and/or coordinates of station 2 are different in\n"},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(Zones(400, 400), 50);
    const std::vector<MeteoStation> first = Mesh(kMesh, kMesh);
    std::vector<MeteoStation> second = first;
    c.change(second);
    basin.WriteStations("g.dat", first, {Record("2000 1 1 0", first, Plane)});
    basin.WriteStations("r.dat", second, {Record("2000 1 1 0", second, Plane)});
    const MeteoSection section = Section(basin, 6, TwoFiles(basin.Path("g.dat"), basin.Path("r.dat")));
    EXPECT_EQ(basin.MakeFails("temperature", section), c.code) << c.what;
    if (c.message) {
      EXPECT_THAT(basin.messages.str(), HasSubstr(c.message)) << c.what;
      EXPECT_THAT(basin.messages.str(), HasSubstr("for interpolation method 6\n")) << c.what;
    }
  }
}

}  // namespace
