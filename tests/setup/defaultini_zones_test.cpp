// The zone grid, the zone table, glacier subbasins and the regression regions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/setup_fixtures.h"

namespace {

using testsupport::ErrorCodeOf;

using ::testing::HasSubstr;
using testsupport::Rows;
using testsupport::SetupProbe;
using testsupport::SmallRunZones;
using testsupport::TempDir;
using testsupport::Uniform;
using testsupport::WriteAsciiGrid;
using testsupport::WriteFile;

constexpr float N = -9999;

// ---------------------------------------------------------------------------
// Zone grid file

struct ZoneRead {
  int code = 0;
  std::string messages;
  int ncols = 0, nrows = 0;
  float xll = 0, yll = 0, cellsize = 0, nodata = 0;
  std::vector<float> cells;  // row by row
};

ZoneRead ReadZone(const std::string& file) {
  std::ostringstream out;
  SetupProbe probe(out);
  out.str("");
  probe.RegisterGrid(1, file, nullptr, nullptr, 1, "[zone_grid]", 0);
  ZoneRead read;
  read.code =
      ErrorCodeOf([&] { probe.ReadZoneGrid(read.ncols, read.nrows, read.xll, read.yll, read.cellsize, read.nodata); });
  read.messages = out.str();
  if (read.code == 0) {
    const FloatGrid& grid = *probe.table[1].data;
    for (int r = 1; r <= read.nrows; ++r)
      for (int c = 1; c <= read.ncols; ++c) read.cells.push_back(grid[r][c]);
  }
  return read;
}

TEST(ZoneGrid, ReadsAsciiAndBinaryFiles) {
  TempDir dir;
  WriteAsciiGrid(dir / "zone.asc", {{1, 2, 3}, {N, 5, 6}}, 1000.5, 2000, 50, N);
  ZoneRead ascii = ReadZone(dir / "zone.asc");
  ASSERT_EQ(ascii.code, 0) << ascii.messages;
  EXPECT_EQ(ascii.ncols, 3);
  EXPECT_EQ(ascii.nrows, 2);
  EXPECT_FLOAT_EQ(ascii.xll, 1000.5f) << "the corner is kept as read";
  EXPECT_FLOAT_EQ(ascii.yll, 2000);
  EXPECT_FLOAT_EQ(ascii.cellsize, 50);
  EXPECT_FLOAT_EQ(ascii.nodata, N);
  EXPECT_EQ(ascii.cells, (std::vector<float>{1, 2, 3, N, 5, 6}));

  testsupport::WriteBinaryGrid(dir / "zone.bin", {2, 2, 10, 20, 25, -1, 0, 0, 0, 0, 0, 0}, {7, 8, 9, -1});
  ZoneRead binary = ReadZone(dir / "zone.bin");
  ASSERT_EQ(binary.code, 0) << binary.messages;
  EXPECT_EQ(binary.ncols, 2);
  EXPECT_EQ(binary.nrows, 2);
  EXPECT_FLOAT_EQ(binary.cellsize, 25);
  EXPECT_FLOAT_EQ(binary.nodata, -1);
  EXPECT_EQ(binary.cells, (std::vector<float>{7, 8, 9, -1}));
}

TEST(ZoneGrid, Failures) {
  TempDir dir;
  const std::string file = dir / "zone.asc";
  struct Case {
    const char* name;
    std::string contents;  // empty: no file
    int code;
    const char* message;
    std::string cause;  // the line that follows the message, if any
  };
  const std::string header = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n";
  std::string binary;
  for (float v : {2.0f, 2.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f})
    binary.append(reinterpret_cast<const char*>(&v), sizeof v);
  const Case cases[] = {
      {"missing file", "", 21, "error opening ", ""},
      {"short header", "ncols 2\nnrows 2\nxllcorner 0\n", 22, "error reading ", ""},
      {"no columns", "ncols 0\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n", 22, "error reading ",
       "the number of columns (0) is not a whole number from 1 to 2147483647\n"},
      {"fractional rows", "ncols 2\nnrows 0.5\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2\n", 22,
       "error reading ", "the number of rows (0.5) is not a whole number from 1 to 2147483647\n"},
      {"zero cell size", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 0\nnodata_value -1\n1\n", 22,
       "error reading ", "the cell size (0) is not a positive number\n"},
      {"negative cell size", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize -5\nnodata_value -1\n1\n", 22,
       "error reading ", "the cell size (-5) is not a positive number\n"},
      // Nothing is allocated for a header that the file cannot fill.
      {"huge ASCII header",
       "ncols 100000\nnrows 100000\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2 3\n", 22,
       "error reading ",
       "the header announces 100000 columns and 100000 rows, 10000000000 values, but the file holds only 7 "
       "characters after it\n"},
      {"short rows", header + "1 2 3\n", 22, "error reading grid ", ""},
      {"word among the values", header + "1 2 x 4\n", 22, "error reading grid ", ""},
      {"binary one cell short", binary, 22, "error reading ",
       "the header announces 2 columns and 2 rows, which take 64 bytes; the file holds 60 bytes\n"},
  };
  for (const Case& c : cases) {
    std::remove(file.c_str());
    if (!c.contents.empty()) WriteFile(file, c.contents);
    const ZoneRead read = ReadZone(file);
    EXPECT_EQ(read.code, c.code) << c.name;
    EXPECT_EQ(read.messages, std::string(c.message) + file + "\n" + c.cause) << c.name;
  }
  // A value that is no finite number.
  WriteFile(file, header + "1 2\nnan 4\n");
  const ZoneRead read = ReadZone(file);
  EXPECT_EQ(read.code, 22);
  EXPECT_EQ(read.messages,
            "error reading grid " + file + ": the value in row 2, column 1 (nan) is not a finite number\n");
}

// ---------------------------------------------------------------------------
// Zone table

TEST(RankZones, RanksCodesInAscendingOrder) {
  // Codes 3, 1, 2 in row order, an empty third row; 11 cells of 100 m.
  std::ostringstream out;
  SetupProbe probe(out);
  out.str("");
  probe.SetZoneGrid(SmallRunZones());
  probe.Rank();
  EXPECT_EQ(out.str(), "ranking zones from zone.asc for defaults\n");
  EXPECT_EQ(probe.Zones().count, 3);
  EXPECT_EQ(probe.Zones().highestCode, 3);
  EXPECT_EQ(probe.zoneRankMap, (std::vector<int>{0, 1, 2, 3}));
  const double cells[] = {0, 4, 3, 4};
  for (int k = 1; k <= 3; ++k) {
    const ZoneRecord& z = probe.zoneTable[static_cast<std::size_t>(k)];
    EXPECT_DOUBLE_EQ(z.zonenwert, k);
    EXPECT_DOUBLE_EQ(z.sx, cells[k]);
    EXPECT_DOUBLE_EQ(z.n, cells[k]) << "without RelCellArea n counts cells";
    EXPECT_DOUBLE_EQ(z.RelCellSum, cells[k]);
    EXPECT_DOUBLE_EQ(z.rel, cells[k] / 11);
  }
  EXPECT_DOUBLE_EQ(probe.zoneTable[0].rel, 11 * 100.0 * 100.0 / 1e6);  // 0.11 km2
  EXPECT_DOUBLE_EQ(probe.zoneTable[0].n, 0);
  const std::pair<int, int> extents[] = {{0, -1}, {1, 4}, {1, 4}, {0, -1}, {1, 3}};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(probe.rowExtentTable[static_cast<std::size_t>(r)].first, extents[r].first) << r;
    EXPECT_EQ(probe.rowExtentTable[static_cast<std::size_t>(r)].last, extents[r].second) << r;
  }
}

TEST(RankZones, WeighsCellsByRelCellArea) {
  std::ostringstream out;
  SetupProbe probe(out);
  probe.SetZoneGrid({{0, 0, 7.8f}, {N, 7, N}});  // code 0 is a zone; 7.8 counts as 7
  probe.AddGrid("RelCellArea", {{0.5f, 1.5f, 2}, {N, 1, N}}, "rca.asc");
  probe.Rank();
  ASSERT_EQ(probe.Zones().count, 2);
  EXPECT_EQ(probe.zoneRankMap, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_DOUBLE_EQ(probe.zoneTable[1].zonenwert, 0);
  EXPECT_DOUBLE_EQ(probe.zoneTable[2].zonenwert, 7.8f) << "the value of the zone's first cell";
  EXPECT_DOUBLE_EQ(probe.zoneTable[1].n, 2);
  EXPECT_DOUBLE_EQ(probe.zoneTable[1].sx, 2);
  EXPECT_DOUBLE_EQ(probe.zoneTable[2].n, 3);
  EXPECT_DOUBLE_EQ(probe.zoneTable[2].RelCellSum, 3);
  EXPECT_DOUBLE_EQ(probe.zoneTable[2].sx, 2);
  EXPECT_DOUBLE_EQ(probe.zoneTable[1].rel, 0.4);
  EXPECT_DOUBLE_EQ(probe.zoneTable[0].rel, 5 * 100.0 * 100.0 / 1e6);  // weighted cells x cellsize^2
}

TEST(RankZones, Failures) {
  struct Case {
    const char* name;
    Rows zones;
    int code;
    const char* message;
  };
  Rows many(1, std::vector<float>(16001));
  for (int c = 0; c < 16001; ++c) many[0][static_cast<std::size_t>(c)] = static_cast<float>(c);
  // The limits themselves: codes 0 to 15998 and 32767.
  Rows most(1, std::vector<float>(16000));
  for (int c = 0; c < 16000; ++c) most[0][static_cast<std::size_t>(c)] = static_cast<float>(c < 15999 ? c : 32767);
  const std::vector<Case> cases = {
      {"code above 32767",
       {{1, 40000}},
       3,
       "invalid zone code in zone.asc!\n (codes has to be between 0 and 32767)!\n"},
      {"negative code", {{1, -5}}, 3, "invalid zone code in zone.asc!\n (codes has to be between 0 and 32767)!\n"},
      {"16001 zones", many, 4, "too much zones in zone.asc, (max. 16000)!\n"},
      {"16000 zones up to code 32767", most, 0, "ranking zones from zone.asc for defaults\n"},
      {"only nodata", Uniform(2, 3, N), 7, "all cells in the zone grid zone.asc are NODATA!\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    SetupProbe probe(out);
    probe.SetZoneGrid(c.zones);
    EXPECT_EQ(ErrorCodeOf([&] { probe.Rank(); }), c.code) << c.name;
    EXPECT_THAT(out.str(), HasSubstr(c.message)) << c.name;
  }
  // A total weight of 0 is no basin either.
  std::ostringstream out;
  SetupProbe probe(out);
  probe.SetZoneGrid({{1, 1}});
  probe.AddGrid("RelCellArea", {{0, 0}}, "rca.asc");
  EXPECT_EQ(ErrorCodeOf([&] { probe.Rank(); }), 7);
}

TEST(GridMaximum, LooksAtTheBasinCellsOfEveryRow) {
  std::ostringstream out;
  SetupProbe probe(out);
  probe.SetZoneGrid(SmallRunZones());
  probe.Rank();
  const int record = probe.AddGrid(
      "dem", {{1, 2, 3, 4, 900}, {5, 6, 7, 8, N}, {999, 999, 999, 999, 999}, {9, 10, 11, 950, N}}, "dem.asc");
  EXPECT_FLOAT_EQ(probe.GetGridMaximum(record), 11);
  EXPECT_FLOAT_EQ(probe.GetMaxElevation(), 11);
  const int low = probe.AddGrid("low", Uniform(4, 5, -20000), "low.asc");
  EXPECT_FLOAT_EQ(probe.GetGridMaximum(low), -9999);
}

// ---------------------------------------------------------------------------
// Glaciers

TEST(GlacierSubbasins, IceAndFirnFormTheirOwnSubbasins) {
  const auto check = [](const Rows& ice, std::string& messages) {
    std::ostringstream out;
    SetupProbe probe(out);
    probe.SetZoneGrid({{1, 1, 2}, {1, 2, 2}, {3, 3, N}});
    probe.Rank();
    if (!ice.empty()) probe.AddGrid("ice_firn", ice, "ice.asc");
    const int code = ErrorCodeOf([&] { probe.CheckGlacierSubbasins(); });
    messages = out.str();
    return code;
  };
  std::string messages;
  EXPECT_EQ(check({}, messages), 0);
  EXPECT_THAT(messages, HasSubstr("ice-grid not found in memory (at position 2)\n"));
  EXPECT_EQ(check({{0, 0, 1}, {0, 2, 1}, {0, 0, N}}, messages), 0) << messages;
  EXPECT_EQ(check({{0, 0, 1}, {0, 0, 1}, {0, 0, N}}, messages), 59) << "a cell of a glacier subbasin without ice";
  EXPECT_THAT(messages, HasSubstr("error in subbasin codes with respect to the codes in the ice_firn_grid:\n"));
  EXPECT_EQ(check({{0, 0, 1}, {0, 3, 1}, {0, 0, N}}, messages), 59) << "code 3 is neither ice nor firn";
}

// ---------------------------------------------------------------------------
// Regions

struct Regions {
  std::ostringstream out;
  SetupProbe probe{out};
  std::vector<int> records;

  // All cells of the zone grid are basin cells except those given as nodata in `zones`.
  Regions(const Rows& regions, double transition, const std::string& fileName = "reg.asc", Rows zones = {}) {
    if (zones.empty()) zones = Uniform(static_cast<int>(regions.size()), static_cast<int>(regions[0].size()), 1);
    probe.SetZoneGrid(zones);
    probe.Rank();
    const int record = probe.AddGrid("regression_regions", regions, fileName);
    probe.transitionDistance = transition;
    probe.RankRegions(record);
    records = probe.RegisterRegionGrids();
    probe.CreateRegionWeightGrids();
  }
  float At(const char* label, int r, int c) const { return probe.Grid(label)[r][c]; }
};

TEST(RegionWeights, OneRegion) {
  Regions one(Uniform(2, 3, 5), 1000);
  EXPECT_EQ(one.probe.regionCount, 1);
  EXPECT_EQ(one.probe.highestRegionCode, 5);
  EXPECT_EQ(one.records, (std::vector<int>{3}));
  EXPECT_EQ(one.probe.table[3].fileName, "reg.$w1");
  EXPECT_EQ(one.probe.table[3].units, 0);
  EXPECT_EQ(one.probe.FindGrid("regression_regions2"), 0);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_FLOAT_EQ(one.At("regression_weights1", r, c), 1);
  EXPECT_THAT(one.out.str(),
              HasSubstr("ranking regions from reg.asc for defaults\ngenerating region weight grids\n..\n"));
  Regions noDot(Uniform(1, 2, 5), 1000, "reg");
  EXPECT_EQ(noDot.probe.table[3].fileName, "reg.$rw1");
}

// Two regions of 15 columns each, d = 1000 m / 100 m = 10 cells. A cell t cells from
// the other region has weight1 = t / 20 + 0.5 (at most 1), weight2 = 1 - weight1.
TEST(RegionWeights, TwoRegionsAcrossTheTransitionDistance) {
  Rows regions(1, std::vector<float>(30, 1));
  for (int c = 15; c < 30; ++c) regions[0][static_cast<std::size_t>(c)] = 2;
  Regions two(regions, 1000, "reg");
  EXPECT_EQ(two.records, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(two.probe.table[4].fileName, "reg.$r2");
  EXPECT_EQ(two.probe.table[5].fileName, "reg.$w2");
  struct Case {
    int column;
    float weight1, region2, weight2;
  };
  const Case cases[] = {
      {5, 1, 0, 0},           // 11 cells away: outside the disc
      {6, 1, 2, 0},           // 10 cells away: found, weight 10/20 + 0.5 = 1
      {12, 0.7f, 2, 0.3f},    // 4 cells
      {15, 0.55f, 2, 0.45f},  // next to the border
      {16, 0.55f, 1, 0.45f}, {30, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(two.At("regression_weights1", 1, c.column), c.weight1) << c.column;
    EXPECT_FLOAT_EQ(two.At("regression_regions2", 1, c.column), c.region2) << c.column;
    EXPECT_FLOAT_EQ(two.At("regression_weights2", 1, c.column), c.weight2) << c.column;
  }
  EXPECT_EQ(two.probe.regionCentroids[1].meanColumn, 8);
  EXPECT_DOUBLE_EQ(two.probe.regionCentroids[2].meanColumnExact, 23);
  EXPECT_DOUBLE_EQ(two.probe.regionCentroids[2].cellCount, 15);
}

TEST(RegionWeights, ADistanceFarBeyondTheGridReachesEveryCell) {
  // 10^13 cells: every cell finds the other region, and both weigh about one half.
  Rows regions(1, std::vector<float>(30, 1));
  for (int c = 15; c < 30; ++c) regions[0][static_cast<std::size_t>(c)] = 2;
  Regions far(regions, 1e15, "reg");
  for (int column : {1, 15, 16, 30}) {
    EXPECT_NEAR(far.At("regression_weights1", 1, column), 0.5f, 1e-6) << column;
    EXPECT_NEAR(far.At("regression_weights2", 1, column), 0.5f, 1e-6) << column;
    EXPECT_EQ(far.At("regression_regions2", 1, column), column <= 15 ? 2 : 1) << column;
  }
}

// Three stripes of 7 columns, d = 10 cells.
TEST(RegionWeights, ThreeStripesSumToOne) {
  Rows regions = Uniform(5, 21, 1);
  for (auto& row : regions)
    for (int c = 7; c < 21; ++c) row[static_cast<std::size_t>(c)] = c < 14 ? 2.0f : 3.0f;
  Regions three(regions, 1000);
  EXPECT_EQ(three.records, (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(three.probe.table[6].fileName, "reg.$r3");
  EXPECT_EQ(three.probe.table[7].fileName, "reg.$w3");
  for (int r = 1; r <= 5; ++r) {
    for (int c = 1; c <= 21; ++c) {
      const float w1 = three.At("regression_weights1", r, c);
      const float w2 = three.At("regression_weights2", r, c);
      const float w3 = three.At("regression_weights3", r, c);
      EXPECT_NEAR(w1 + w2 + w3, 1.0, 1e-6) << r << "," << c;
      EXPECT_GE(w2, 0) << r << "," << c;
      EXPECT_GE(w3, 0) << r << "," << c;
    }
  }
  // Middle row, column 11 (own region 2): the first foreign cell met is region 1, then
  // region 3. Nearest cells by whole distance t = 4 are taken last in scan order, row 5:
  // e2 = e3 = sqrt(2^2 + 4^2) = 4.4721360, so a = 10 - e2 = 5.5278640, b2 = b3 = 14.4721360
  // and m = a; g = (0.9 - 0.5 cos(pi/2 * 0.5527864)) / 20 = (0.9 - 0.5 * 0.6461136) / 20
  // = 0.0288472; w1 = 1/a - g = 0.1520545, w2 = w3 = 1/b2 - g = 0.0402511, together
  // 0.2325568: weight1 = 0.6538382, weight2 = weight3 = 0.1730809.
  EXPECT_FLOAT_EQ(three.At("regression_regions2", 3, 11), 1);
  EXPECT_FLOAT_EQ(three.At("regression_regions3", 3, 11), 3);
  EXPECT_NEAR(three.At("regression_weights1", 3, 11), 0.6538382, 1e-6);
  EXPECT_NEAR(three.At("regression_weights2", 3, 11), 0.1730809, 1e-6);
  EXPECT_NEAR(three.At("regression_weights3", 3, 11), 0.1730809, 1e-6);
  // Far from both other regions only the nearer one counts.
  EXPECT_FLOAT_EQ(three.At("regression_regions3", 3, 1), 0);
  EXPECT_FLOAT_EQ(three.At("regression_weights3", 3, 1), 0);
}

// Four regions, d = 3 cells. A region met after two others replaces the farther of
// them when it lies nearer; on a tie it replaces region 2. The cell (in region 1)
// then has its nearest cells of regions 2 and 3 at e2 and e3 whole cells, a = 3 - 1 = 2
// and m = a, so g = (0.9 - 0.5 cos(pi/3)) / 6 = 13/120 and w1 = 1/2 - g = 47/120.
TEST(RegionWeights, AFourthRegionReplacesTheFartherOfTheOtherTwo) {
  struct Case {
    const char* name;
    Rows regions;
    int row, column;
    float region2, region3, weight1, weight2, weight3;
  };
  const Case cases[] = {
      // Region 2 above the cell (t = 1), then region 3 two cells to its left (t = 2),
      // then region 4 below it (t = 1): region 4 takes the place of region 3.
      // e2 = e3 = 1: w2 = w3 = 1/4 - g = 17/120; together 81/120.
      {"the farther region 3", {{1, 1, 2}, {3, 1, 1}, {1, 1, 4}}, 2, 3, 2, 4, 47.0f / 81, 17.0f / 81, 17.0f / 81},
      // Regions 2 and 3 two rows up (t = 2 both), then region 4 next to the cell
      // (t = 1): region 4 takes the place of region 2. e2 = 1: w2 = 17/120; e3 = 2:
      // w3 = 1/5 - g = 11/120; together 75/120.
      {"region 2 on a tie", {{1, 1}, {2, 3}, {1, 1}, {4, 1}}, 4, 2, 4, 3, 47.0f / 75, 17.0f / 75, 11.0f / 75},
  };
  for (const Case& c : cases) {
    const Regions four(c.regions, 300);
    EXPECT_EQ(four.At("regression_regions2", c.row, c.column), c.region2) << c.name;
    EXPECT_EQ(four.At("regression_regions3", c.row, c.column), c.region3) << c.name;
    EXPECT_NEAR(four.At("regression_weights1", c.row, c.column), c.weight1, 1e-6) << c.name;
    EXPECT_NEAR(four.At("regression_weights2", c.row, c.column), c.weight2, 1e-6) << c.name;
    EXPECT_NEAR(four.At("regression_weights3", c.row, c.column), c.weight3, 1e-6) << c.name;
  }
}

// The search is skipped for cells whose neighbourhood holds only their own region:
// every cell with a foreign cell within the disc of d cells must still find it.
TEST(RegionWeights, EveryCellNearAnotherRegionFindsIt) {
  const int rows = 30;
  const int cols = 40;
  Rows regions = Uniform(rows, cols, 1);
  Rows zones = Uniform(rows, cols, 1);
  unsigned state = 12345;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      state = state * 1103515245u + 12345u;
      // Blocks of four regions with a few scattered cells of others.
      float code = static_cast<float>(1 + (r / 10) % 2 + 2 * ((c / 13) % 2));
      if ((state >> 16) % 97 == 0) code = 5;
      regions[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = code;
      if ((state >> 8) % 53 == 0) zones[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = N;
    }
  const double d = 3.7;
  Regions many(regions, d * 100, "reg.asc", zones);
  const FloatGrid& region = many.probe.Grid("regression_regions");
  const int k = static_cast<int>(d);
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      if (zones[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] == N) continue;
      bool foreign = false;
      for (int r = std::max(1, i - k); r <= std::min(rows, i + k); ++r) {
        const int c = static_cast<int>(std::sqrt(d * d - (i - r) * (i - r)));
        for (int s = std::max(1, j - c); s <= std::min(cols, j + c); ++s)
          foreign = foreign || (region[r][s] != region[i][j] && region[r][s] > N);
      }
      EXPECT_EQ(many.At("regression_regions2", i, j) != 0, foreign) << i << "," << j;
    }
  }
}

TEST(RegionWeights, Failures) {
  struct Case {
    const char* name;
    Rows regions;
    int code;
    const char* message;
  };
  Rows many(1, std::vector<float>(31));
  for (int c = 0; c < 31; ++c) many[0][static_cast<std::size_t>(c)] = static_cast<float>(c + 1);
  // The limits themselves: codes 1 to 29 and 32767.
  Rows most(1, std::vector<float>(30));
  for (int c = 0; c < 30; ++c) most[0][static_cast<std::size_t>(c)] = static_cast<float>(c < 29 ? c + 1 : 32767);
  const std::vector<Case> cases = {
      {"region code 0", {{1, 0}}, 3, "invalid region code in reg.asc!\n (codes has to be between 1 and 32767)!\n"},
      {"nodata in the basin", {{1, N}}, 3, "invalid region code in reg.asc!\n"},
      {"31 regions", many, 4, "too much zones in reg.asc, (max. 30)!\n"},
      {"30 regions up to code 32767", most, 0, "ranking regions from reg.asc for defaults\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    SetupProbe probe(out);
    probe.SetZoneGrid(Uniform(1, static_cast<int>(c.regions[0].size()), 1));
    probe.Rank();
    const int record = probe.AddGrid("regression_regions", c.regions, "reg.asc");
    EXPECT_EQ(ErrorCodeOf([&] { probe.RankRegions(record); }), c.code) << c.name;
    EXPECT_THAT(out.str(), HasSubstr(c.message)) << c.name;
  }
}

// The region grids take consecutive records; none may lie past the grid table.
TEST(RegionWeights, GridTableFull) {
  constexpr char kFull[] = "no free grid found in memory (at position 500)\n";
  struct Case {
    int lastUsed;  // records up to this one hold a file name
    int code;
  };
  const Case cases[] = {{494, 0}, {495, 12}, {498, 12}};  // five grids for three regions
  for (const Case& c : cases) {
    std::ostringstream out;
    SetupProbe probe(out);
    probe.SetZoneGrid(Uniform(1, 3, 1));
    probe.Rank();
    const int record = probe.AddGrid("regression_regions", {{1, 2, 3}}, "reg.asc");
    for (int i = record + 1; i <= c.lastUsed; ++i) probe.table[i].fileName = "used";
    probe.RankRegions(record);
    EXPECT_EQ(ErrorCodeOf([&] { probe.RegisterRegionGrids(); }), c.code) << c.lastUsed;
    EXPECT_EQ(out.str().find(kFull) != std::string::npos, c.code == 12) << c.lastUsed;
  }
}

}  // namespace
