// Cell sizes, relative cell area and coordinates for every combination of given grids.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::Rows;
using testsupport::SetupProbe;
using testsupport::TempDir;
using testsupport::Uniform;

constexpr float N = -9999;

// A 2 x 2 grid of cellsize 100 whose lower right cell lies outside the basin; the
// given grids hold one value in every cell.
// Derived grids are written next to the zone grid, in a temporary directory.
struct CellSizes {
  TempDir dir;
  std::ostringstream out;
  SetupProbe probe{out};
  int code = 0;

  CellSizes(float x, float y, float r) {
    probe.SetZoneGrid({{1, 1}, {1, N}}, 100, N, dir / "zone.asc", 1000, 2000);
    if (x >= 0) probe.AddGrid("CellSizeX", Uniform(2, 2, x), "cx.asc");
    if (y >= 0) probe.AddGrid("CellSizeY", Uniform(2, 2, y), "cy.asc");
    if (r >= 0) probe.AddGrid("RelCellArea", Uniform(2, 2, r), "ra.asc");
    probe.Rank();
    try {
      probe.SetupCellSizes();
    } catch (const ModelError& e) {
      code = e.code();
    }
  }
};

TEST(CellSizes, EveryCombinationOfGivenGrids) {
  struct Case {
    const char* name;
    float x, y, r;  // given values, -1 = not given
    float X, Y, R;  // expected in basin cells: Y = cs^2 R / X, X = cs^2 R / Y, X = Y = sqrt(cs^2 R)
  };
  const Case cases[] = {
      {"none given", -1, -1, -1, 100, 100, 1},
      {"x given", 50, -1, -1, 50, 200, 1},
      {"x given as the cell size", 100, -1, -1, 100, 100, 1},
      {"y given", -1, 50, -1, 200, 50, 1},
      {"area given", -1, -1, 0.25f, 50, 50, 0.25f},
      {"x and area given", 50, -1, 0.5f, 50, 100, 0.5f},
      {"y and area given", -1, 25, 0.5f, 200, 25, 0.5f},
      {"x and y given", 50, 100, -1, 50, 100, 0.5f},
      {"all given", 50, 100, 0.5f, 50, 100, 0.5f},
  };
  for (const Case& c : cases) {
    CellSizes sizes(c.x, c.y, c.r);
    ASSERT_EQ(sizes.code, 0) << c.name << sizes.out.str();
    const FloatGrid& X = *sizes.probe.cellSizeX;
    const FloatGrid& Y = *sizes.probe.cellSizeY;
    const FloatGrid& R = *sizes.probe.relCellAreaGrid;
    for (auto [row, col] : {std::pair{1, 1}, {1, 2}, {2, 1}}) {
      EXPECT_FLOAT_EQ(X[row][col], c.X) << c.name;
      EXPECT_FLOAT_EQ(Y[row][col], c.Y) << c.name;
      EXPECT_FLOAT_EQ(R[row][col], c.R) << c.name;
    }
    EXPECT_FLOAT_EQ(X[2][2], N) << c.name << ": also in a given grid";
    EXPECT_FLOAT_EQ(Y[2][2], N) << c.name;
    EXPECT_FLOAT_EQ(R[2][2], N) << c.name;
    EXPECT_THAT(sizes.out.str(), HasSubstr("Checking cell sizes for variable Cells...\n")) << c.name;
    EXPECT_THAT(sizes.out.str(), ::testing::Not(HasSubstr("differs from"))) << c.name;
  }
}

TEST(CellSizes, DerivedGridsTakeConsecutiveRecords) {
  CellSizes none(-1, -1, -1);
  const GridTable& table = none.probe.table;
  EXPECT_EQ(table[2].fileName, none.dir / "zone.$csx");
  EXPECT_EQ(*table[2].label, "CellSizeX");
  EXPECT_EQ(table[3].fileName, none.dir / "zone.$csy");
  EXPECT_EQ(table[4].fileName, none.dir / "zone.$rca");
  for (const char* file : {"zone.$csx", "zone.$csy", "zone.$rca"})
    EXPECT_EQ(std::filesystem::file_size(none.dir / file), 48u + 4 * 4) << file << " written once";
  EXPECT_EQ(*table[4].label, "RelCellArea");
  EXPECT_EQ(table[4].units, 0) << "written once, then back to 0";
  EXPECT_EQ(none.probe.inputGridCount, 3);
  CellSizes y(-1, 50, -1);  // record 2 holds the given grid
  EXPECT_EQ(*y.probe.table[3].label, "CellSizeX");
  EXPECT_EQ(*y.probe.table[4].label, "RelCellArea");
}

TEST(CellSizes, ZeroSizesAndDisagreement) {
  {
    CellSizes x(0, -1, -1);
    EXPECT_EQ(x.code, 64);
    EXPECT_THAT(x.out.str(),
                HasSubstr("cell size in x direction is zero at row 1, column 1,\nread from file cx.asc\n"));
  }
  {
    CellSizes y(-1, 0, -1);
    EXPECT_EQ(y.code, 64);
    EXPECT_THAT(y.out.str(),
                HasSubstr("cell size in y direction is zero at row 1, column 1,\nread from file cy.asc\n"));
  }
  {
    CellSizes xy(50, 0, -1);  // with x given a y of 0 gives an area of 0
    EXPECT_EQ(xy.code, 0);
    EXPECT_FLOAT_EQ((*xy.probe.relCellAreaGrid)[1][1], 0);
  }
  {
    CellSizes all(50, 100, 0.7f);  // 50 x 100 / 100^2 = 0.5
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(testsupport::CountOf(all.out.str(), "differs from"), 3) << "once per basin cell";
    EXPECT_THAT(all.out.str(),
                HasSubstr("Cell size Y (100.000000, from cy.asc) times\ncell size X (50.000000, from cx.asc) \n"
                          "divided by the mean cell area is 0.500000 and differs from \nthe relative grid cell size "
                          "0.700000 (from ra.asc) by more than 0.001%\n"));
  }
}

TEST(Coordinates, RegularGrid) {
  CellSizes sizes(-1, -1, -1);
  sizes.probe.CreateCoordinateGrids();
  const FloatGrid& X = *sizes.probe.coordX;
  const FloatGrid& Y = *sizes.probe.coordY;
  EXPECT_EQ(sizes.probe.table[5].fileName, sizes.dir / "zone.$cx");
  EXPECT_TRUE(std::filesystem::exists(sizes.dir / "zone.$cy"));
  EXPECT_EQ(*sizes.probe.table[6].label, "CoordY");
  // Lower-left corners: x = 1000 + (k - 1) 100, y = 2000 + (nrows - j) 100.
  EXPECT_FLOAT_EQ(X[1][1], 1000);
  EXPECT_FLOAT_EQ(X[1][2], 1100);
  EXPECT_FLOAT_EQ(X[2][1], 1000);
  EXPECT_FLOAT_EQ(Y[1][1], 2100);
  EXPECT_FLOAT_EQ(Y[1][2], 2100);
  EXPECT_FLOAT_EQ(Y[2][1], 2000);
  EXPECT_FLOAT_EQ(X[2][2], N);
  EXPECT_FLOAT_EQ(Y[2][2], N);
}

// Variable sizes: the coordinates add up the cell sizes from the bottom row and the
// first column.
TEST(Coordinates, VariableCellSizes) {
  TempDir dir;
  std::ostringstream out;
  SetupProbe probe(out);
  probe.SetZoneGrid(Uniform(2, 3, 1), 100, N, dir / "zone.asc", 0, 0);
  probe.AddGrid("CellSizeX", {{50, 150, 100}, {50, 150, 100}}, "cx.asc");
  probe.Rank();
  probe.SetupCellSizes();
  probe.CreateCoordinateGrids();
  const FloatGrid& X = *probe.coordX;
  const FloatGrid& Y = *probe.coordY;
  // CellSizeY = 100^2 / CellSizeX: 200, 66.67, 100.
  EXPECT_FLOAT_EQ(X[2][1], 0);
  EXPECT_FLOAT_EQ(X[2][2], 50);
  EXPECT_FLOAT_EQ(X[2][3], 200);
  EXPECT_FLOAT_EQ(X[1][3], 200);
  EXPECT_FLOAT_EQ(Y[2][2], 0);
  EXPECT_FLOAT_EQ(Y[1][2], 10000.0f / 150);
  EXPECT_FLOAT_EQ(Y[1][3], 100);
  EXPECT_FLOAT_EQ(Y[1][1], 100) << "column 1 keeps its regular y";
}

// Derived grids take consecutive records; none may lie past the grid table.
TEST(CellSizes, GridTableFull) {
  constexpr char kFull[] = "no free grid found in memory (at position 500)\n";
  struct Case {
    int lastUsed;  // records 2 .. lastUsed hold a file name
    bool coordinates;
    int code;
  };
  const Case cases[] = {{496, false, 0}, {497, false, 12}, {499, false, 12}, {497, true, 0}, {498, true, 12}};
  for (const Case& c : cases) {
    TempDir dir;
    std::ostringstream out;
    SetupProbe probe(out);
    probe.SetZoneGrid(Uniform(1, 2, 1), 100, N, dir / "zone.asc");
    probe.Rank();
    for (int i = 2; i <= c.lastUsed; ++i) probe.table[i].fileName = "used";
    int code = 0;
    try {
      if (c.coordinates) {
        // Cell sizes given by hand, so that only the coordinates need records.
        probe.cellSizeX = probe.cellSizeY = probe.relCellAreaGrid = nullptr;
        probe.CreateCoordinateGrids();
      } else {
        probe.SetupCellSizes();
      }
    } catch (const ModelError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.lastUsed << " " << c.coordinates;
    EXPECT_EQ(out.str().find(kFull) != std::string::npos, c.code == 12) << c.lastUsed;
  }
}

}  // namespace
