// The spline methods 7 and 8 through the interpolator, on a 4 x 5 basin of 100 m
// cells: the column mesh, the splines of each step, IDW where they do not reach, and
// the description lines.
//
// Cell (row, column) has its coordinates at its lower-left corner:
// x = (column - 1) * 100, y = (4 - row) * 100. The meshes are axis-parallel, so the
// mesh orientation is slope 0 and ratio 1: x' = x and y' = y.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

constexpr float N = -9999;  // the model nodata

Rows AllZones() { return Rows(4, std::vector<float>(5, 1)); }

// Every x of xs in every y of ys (from the top), row by row.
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

// The 4 x 4 mesh of 200 m around the basin: columns at x = -100, 100, 300, 500, rows
// at y = 500, 300, 100, -100. The raster starts at its corner (-100, -100), so the
// raster nodes fall on the cells.
std::vector<MeteoStation> FourByFour() { return Mesh({-100, 100, 300, 500}, {500, 300, 100, -100}); }

// A row of the station file on 1.1.2000 + day - 1 with value(x, y) of every station.
std::string Row(int day, const std::vector<MeteoStation>& stations,
                const std::function<double(double, double)>& value) {
  std::string row = "2000 1 " + std::to_string(day) + " 0";
  for (const MeteoStation& s : stations) {
    row += ' ';
    row += std::to_string(value(s.x, s.y));
  }
  return row;
}

double Plane(double x, double y) { return x / 100 + 2 * y / 100; }

MeteoSection Section(const MeteoBasin& basin, int method) {
  MeteoSection s;
  s.method = method;
  s.stationLine = basin.Path("t.dat");
  if (method == 8) {
    s.stationLine += '\n';
    s.stationLine += basin.Path("r.dat");
  }
  s.resultGrid = basin.Path("t.grd");
  s.statistics = basin.Path("t.stat");
  return s;
}

void Step(meteointerpol& m) {
  const ModelDate d = m.GetMeteoDate();
  m.Interpolate(d.hour, d.day, d.month, d.year);
}

// The result grid against the expected rows (the top row first).
void ExpectGrid(MeteoBasin& basin, const Rows& expected, const std::string& what) {
  const FloatGrid& g = basin.Grid("temperature");
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) {
      const float e = expected[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      if (e == N)
        EXPECT_EQ(g[r][c], N) << what << " at " << r << "," << c;
      else
        EXPECT_NEAR(g[r][c], e, 1e-5) << what << " at " << r << "," << c;
    }
}

// ---------------------------------------------------------------------------
// Method 7

// A plane is linear along the columns and the rows: the splines reproduce it at every
// cell, and every step resamples the step's values (the plane plus 10 on day 2).
// Cell (2, 3) lies outside the zones.
TEST(MeteoSplineMethod7, PlaneOnFourByFourMesh) {
  Rows zones = AllZones();
  zones[1][2] = N;
  MeteoBasin basin(zones);
  const std::vector<MeteoStation> stations = FourByFour();
  basin.WriteStations("t.dat", stations,
                      {Row(1, stations, Plane), Row(2, stations, [](double x, double y) { return Plane(x, y) + 10; })});
  auto m = basin.Make("temperature", Section(basin, 7));
  for (const float add : {0.0f, 10.0f}) {
    Step(*m);
    const FloatGrid& g = basin.Grid("temperature");
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c) {
        if (r == 2 && c == 3) {
          EXPECT_EQ(g[r][c], N);
          continue;
        }
        EXPECT_EQ(g[r][c], static_cast<float>(Plane(basin.X(c), basin.Y(r)) + add)) << add << ": " << r << "," << c;
      }
    m->ReadNextTimeStep();
  }
  m->ClearMemory();
}

// The station at (100, 100) has no value: column 2 splits into the runs (500, 300) and
// (-100), and the nodes x < 300, y < 300 get no spline value. There IDW (weight 2,
// within 150 m) of the other stations fills in, whatever the section's nodata: the
// missing marker -10000 or -1000 is a gap, not a value.
// Station values x / 100 + 2 y / 100: (-100, -100) -3, (100, -100) -1, (300, -100) 1,
// (-100, 100) 1, (300, 100) 5, (-100, 300) 5, (100, 300) 7, (300, 300) 9.
// (0, 0): -3, -1, 1 at 141 m: -1; (100, 0): -1 at 100 m; (200, 0): -1, 1, 5 at 141 m:
// 5/3; (0, 100): 1; (100, 100): none within 150 m; (200, 100): 5; (0, 200): 1, 5, 7:
// 13/3; (100, 200): 7; (200, 200): 7, 9, 5: 7.
TEST(MeteoSplineMethod7, GapStationIsFilledByIdw) {
  const Rows expected = {{6, 7, 8, 9, 10}, {13.0f / 3, 7, 7, 7, 8}, {1, N, 5, 5, 6}, {-1, -1, 5.0f / 3, 3, 4}};
  for (const float nodata : {9999.0f, 999.0f}) {
    MeteoBasin basin(AllZones());
    const std::vector<MeteoStation> stations = FourByFour();
    basin.WriteStations(
        "t.dat", stations,
        {Row(1, stations, [](double x, double y) { return x == 100 && y == 100 ? -50000 : Plane(x, y); })});
    MeteoSection section = Section(basin, 7);
    section.nodata = nodata;
    section.maxDistance = 150;
    auto m = basin.Make("temperature", section);
    Step(*m);
    ExpectGrid(basin, expected, "nodata " + std::to_string(nodata));
    m->ClearMemory();
  }
}

// Columns at x = -100, 100, 300: the cells at x = 300 lie on the last column, those at
// x = 400 beyond it; both get IDW (within 150 m). (300, y) finds (300, y +- 100) or the
// station at the cell: 3, 5, 7, 9 as the plane; (400, 0): 1 and 5 at 141 m: 3;
// (400, 100): 5 at 100 m; (400, 200): 5 and 9: 7; (400, 300): 9.
TEST(MeteoSplineMethod7, CellsBeyondTheLastColumnGetIdw) {
  MeteoBasin basin(AllZones());
  const std::vector<MeteoStation> stations = Mesh({-100, 100, 300}, {500, 300, 100, -100});
  basin.WriteStations("t.dat", stations, {Row(1, stations, Plane)});
  MeteoSection section = Section(basin, 7);
  section.maxDistance = 150;
  auto m = basin.Make("temperature", section);
  Step(*m);
  ExpectGrid(basin, {{6, 7, 8, 9, 9}, {4, 5, 6, 7, 7}, {2, 3, 4, 5, 5}, {0, 1, 2, 3, 3}}, "beyond");
  m->ClearMemory();
}

// One row of stations (1 at x = 0, 3 at 200, 5 at 400, y = 0): no column spline, every
// cell goes to IDW within 100 m. (100, 0): 1 and 3 at 100 m: 2; (100, 100) and the
// rows above: nothing within 100 m.
TEST(MeteoSplineMethod7, MeshOfOneRowGivesIdw) {
  MeteoBasin basin(AllZones());
  const std::vector<MeteoStation> stations = Mesh({0, 200, 400}, {0});
  basin.WriteStations("t.dat", stations, {Row(1, stations, [](double x, double) { return 1 + x / 100; })});
  MeteoSection section = Section(basin, 7);
  section.maxDistance = 100;
  auto m = basin.Make("temperature", section);
  Step(*m);
  ExpectGrid(basin, {{N, N, N, N, N}, {N, N, N, N, N}, {1, N, 3, N, 5}, {1, 2, 3, 4, 5}}, "one row");
  m->ClearMemory();
}

// A column with another number of stations than the first: code 70.
TEST(MeteoSplineMesh, ColumnWithAnotherStationCount) {
  struct Case {
    const char* what;
    double x;  // the station left out
    double y;
  };
  const std::vector<Case> cases = {
      {"the last column one short", 500, 500},
      {"the first column one short", -100, -100},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(AllZones());
    std::vector<MeteoStation> stations;
    for (const MeteoStation& s : FourByFour())
      if (!(s.x == c.x && s.y == c.y)) stations.push_back(s);
    basin.WriteStations("t.dat", stations, {Row(1, stations, Plane)});
    EXPECT_EQ(basin.MakeFails("temperature", Section(basin, 7)), 70) << c.what;
    EXPECT_THAT(basin.messages.str(),
                HasSubstr("Error converting the station coordinates into a grid:\nThe actual version of Tarvel-QEL "
                          "accepts only station meshs\nwith an equal number of more or less equally spaced "
                          "stations\nin each column, whereas the total number of both, rows \nand columns, are each "
                          "virtually unlimited\n"))
        << c.what;
  }
}

// ---------------------------------------------------------------------------
// Method 8

// Gradient v0 = x / 100 + 2 y / 100, residual v1 = 1 + y / 100, elevation 100 * row:
// cell (r, c) gets (c - 1) + 2 (4 - r) + 100 r (5 - r), e.g. (4, 1): 0 + 0 + 400 and
// (1, 5): 4 + 6 + 400. Without a residual at (100, 100) the nodes x < 300, y < 300
// get IDW of the gradients (within 150 m), which on this plane, from stations placed
// symmetrically about each cell, is the plane: v0 alone.
TEST(MeteoSplineMethod8, GradientPlusElevationTimesResidual) {
  struct Case {
    const char* what;
    bool residualGap;
  };
  for (const Case c : {Case{"both splines", false}, Case{"no residual at (100, 100)", true}}) {
    Rows elevation(4, std::vector<float>(5));
    for (int r = 1; r <= 4; ++r) elevation[static_cast<std::size_t>(r - 1)].assign(5, 100.0f * r);
    MeteoBasin basin(AllZones(), 100, elevation);
    const std::vector<MeteoStation> stations = FourByFour();
    basin.WriteStations("t.dat", stations, {Row(1, stations, Plane)});
    basin.WriteStations("r.dat", stations, {Row(1, stations, [&](double x, double y) {
                          return c.residualGap && x == 100 && y == 100 ? -50000 : 1 + y / 100;
                        })});
    MeteoSection section = Section(basin, 8);
    section.maxDistance = 150;
    section.upper = 10000;
    section.upperReplacement = 10000;
    auto m = basin.Make("temperature", section);
    Step(*m);
    Rows expected(4, std::vector<float>(5));
    for (int r = 1; r <= 4; ++r)
      for (int col = 1; col <= 5; ++col) {
        const float gradient = static_cast<float>((col - 1) + 2 * (4 - r));
        const bool idw = c.residualGap && col <= 3 && r >= 2;
        expected[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)] =
            idw ? gradient : gradient + 100.0f * r * (5 - r);
      }
    ExpectGrid(basin, expected, c.what);
    m->ClearMemory();
  }
}

// ---------------------------------------------------------------------------
// Description lines

// A station file whose every line carries `extra` columns after the date.
void WriteStationsWithColumns(const MeteoBasin& basin, const std::string& name,
                              const std::vector<MeteoStation>& stations, int extra) {
  std::string heads = "YY MM DD HH";
  for (int k = 0; k < extra; ++k) heads += " e";
  std::string text = "stations of the test\n";
  for (const auto part : {&MeteoStation::altitude, &MeteoStation::x, &MeteoStation::y}) {
    text += heads;
    for (const MeteoStation& s : stations) {
      text += ' ';
      text += std::to_string(s.*part);
    }
    text += "\n";
  }
  text += heads;
  for (const MeteoStation& s : stations) {
    text += ' ';
    text += s.name;
  }
  text += "\n2000 1 1 0";
  for (int k = 0; k < extra; ++k) text += " 0";
  text += Row(1, stations, Plane).substr(10) + "\n";
  testsupport::WriteFile(basin.Path(name), text);
}

TEST(MeteoSplineDescription, Methods7And8) {
  struct Case {
    int method;
    const char* expected;  // with <t>, <r>, <zones>, <control> for the files
  };
  const std::vector<Case> cases = {
      {7,
       "temperature interpolated with bicubic spline interpolation (<t>, add. col.: 2), zones from <zones>, "
       "control file <control>"},
      {8,
       "temperature interpolated with bicubic spline interpolation of gradients (<t>, add. col.: 2) and "
       "residuals (<r>, add. col.: 1), linearly combined, zones from <zones>, control file <control>"},
  };
  for (const Case& c : cases) {
    MeteoBasin basin(AllZones());
    const std::vector<MeteoStation> stations = FourByFour();
    WriteStationsWithColumns(basin, "t.dat", stations, 2);
    WriteStationsWithColumns(basin, "r.dat", stations, 1);
    MeteoSection section = Section(basin, c.method);
    section.stationLine = basin.Path("t.dat") + " AdditionalColumns=2";
    if (c.method == 8) {
      section.stationLine += '\n';
      section.stationLine += basin.Path("r.dat") + " AdditionalColumns=1";
    }
    auto m = basin.Make("temperature", section);
    std::string expected = c.expected;
    const auto put = [&](const std::string& key, const std::string& value) {
      expected.replace(expected.find(key), key.size(), value);
    };
    put("<t>", basin.Path("t.dat"));
    if (c.method == 8) put("<r>", basin.Path("r.dat"));
    put("<zones>", basin.table[1].fileName);
    put("<control>", basin.Path("run.$$$"));
    EXPECT_EQ(m->DescriptionLine(), expected) << c.method;
    m->ClearMemory();
  }
}

}  // namespace
