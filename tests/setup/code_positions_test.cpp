/*
 * Tests the steps beneath the code checks: a map from codes to one-based table positions, the cut
 * of a float cell to an integer code, the search for an unknown code in the basin, and the
 * replacement of codes in a whole grid. The search and the replacement share one map, and the
 * search has to come first because replaced cells no longer hold codes. A last test derives soil
 * parameter grids from a soil grid that already holds positions.
 */
#include "setup/code_positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "setup/soil_parameter_grids.h"

namespace {

constexpr float N = -9999.0f;  // nodata

// Shifts zero-based rows to the one-based cells of the grid; the first row sets the width for all
// rows.
FloatGrid Grid(const std::vector<std::vector<float>>& rows) {
  FloatGrid grid(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = rows[r][c];
  return grid;
}

TEST(CodePositionMap, PositionsOfCodes) {
  struct Case {
    const char* name;
    std::vector<int> codes;  // [0] unused
    std::vector<std::pair<int, int>> lookups;
  };
  // Find gives 0 for a code that is not in the table, which is free because positions start at 1.
  // Of duplicates the last position wins unless it equals the code itself: {2, 3, 2} sends 2 to 3,
  // but {2, 2} sends it to 1. The codes far apart span 4000000000, more than a 32-bit int can
  // hold.
  const std::vector<Case> cases = {
      {"reversed", {0, 20, 10}, {{20, 1}, {10, 2}, {99, 0}, {0, 0}, {-5, 0}}},
      {"code equal to its position", {0, 1, 7}, {{1, 1}, {7, 2}}},
      // Duplicates end where replacing position by position leaves them.
      {"duplicate, later position wins", {0, 2, 3, 2}, {{2, 3}, {3, 2}}},
      {"duplicate, own position kept", {0, 2, 2}, {{2, 1}}},
      {"duplicate at its own position", {0, 5, 2, 2}, {{2, 3}, {5, 1}}},
      {"codes far apart", {0, -2000000000, 5, 2000000000}, {{-2000000000, 1}, {5, 2}, {2000000000, 3}, {6, 0}}},
      {"empty table", {0}, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    const codecheck::CodePositionMap map(c.codes);
    for (auto [code, position] : c.lookups) EXPECT_EQ(map.Find(code), position) << c.name << " code " << code;
  }
}

TEST(CodePositionMap, TruncatedCodes) {
  int code = 0;
  EXPECT_TRUE(codecheck::TruncatedCode(10.5f, code));
  EXPECT_EQ(code, 10);
  // The cut goes toward zero, so -3.7 gives -3 and not -4.
  EXPECT_TRUE(codecheck::TruncatedCode(-3.7f, code));
  EXPECT_EQ(code, -3);
  // NaN and 3e9, which is above the largest 32-bit int, have no integer value; converting them
  // directly would be undefined behaviour.
  EXPECT_FALSE(codecheck::TruncatedCode(std::numeric_limits<float>::quiet_NaN(), code));
  EXPECT_FALSE(codecheck::TruncatedCode(3e9f, code));
}

// Zone grid of a 4 x 5 basin and its row extents (worked out by hand).
const FloatGrid kZones = Grid({{N, 1, 1, 1, N}, {1, 1, 1, 1, 1}, {1, 1, 2, 2, N}, {N, N, 2, 2, N}});
// Inclusive column ranges with a filler at index 0. Zones 1 and 2 both belong to the basin; only
// nodata cells lie outside.
const std::vector<RowExtent> kExtents = {{0, -1}, {2, 4}, {1, 5}, {1, 4}, {3, 4}};

TEST(CodeCheck, CodesReplacedByPositionsInsideAndOutside) {
  FloatGrid landuse = Grid({{10, 10, 20, 20, 20}, {20, 10, 10.5f, 20, 10}, {10, 20, 20, 10, 99}, {20, 10, 10, 20, N}});
  const codecheck::CodePositionMap map({0, 20, 10});
  // 99 lies outside the basin and passes; 10.5 is code 10.
  EXPECT_FALSE(codecheck::FindUnknownCode(landuse, kZones, N, BasinRows(&kExtents, 4, 5), map).has_value());
  // No zone grid is passed, so cells outside the basin change as well: the 10 at (1,1) becomes 2.
  // Values without a position, here 99 and nodata, stay as they are.
  codecheck::ReplaceCodesByPositions(landuse, 4, 5, map);
  const FloatGrid expected = Grid({{2, 2, 1, 1, 1}, {1, 2, 2, 1, 2}, {2, 1, 1, 2, 99}, {1, 2, 2, 1, N}});
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(landuse[r][c], expected[r][c]) << r << "," << c;
}

TEST(CodeCheck, UnknownCodeInsideTheBasin) {
  const codecheck::CodePositionMap map({0, 20, 10});
  struct Case {
    int row, col;
    float value;
    std::optional<std::pair<int, int>> found;
  };
  const std::vector<Case> cases = {
      {2, 3, 99, std::make_pair(2, 3)}, {4, 3, 10.9f, std::nullopt},  // truncated to 10
      {4, 1, 99, std::nullopt},                                       // outside the basin
      {1, 5, 99, std::nullopt},                                       // outside the row extent
      {3, 4, N, std::make_pair(3, 4)},                                // a nodata land use in the basin is no code
  };
  for (const Case& c : cases) {
    FloatGrid landuse = Grid({{10, 10, 20, 20, 20}, {20, 10, 10, 20, 10}, {10, 20, 20, 10, 10}, {20, 10, 10, 20, 10}});
    // Every other cell holds a known code, so a reported row and column can only come from this
    // one change.
    landuse[c.row][c.col] = c.value;
    EXPECT_EQ(codecheck::FindUnknownCode(landuse, kZones, N, BasinRows(&kExtents, 4, 5), map), c.found)
        << c.row << "," << c.col;
  }
}

TEST(SoilParameterGrids, ValuesOfTheSoilEntries) {
  std::vector<soil_table_entry> table(3);
  table[1].FCap = 20;
  table[1].mSB = 35;
  table[1].ksat = 1e-4f;
  table[2].FCap = 30;
  table[2].mSB = 45;
  table[2].ksat = 2e-5f;
  const FloatGrid zones = Grid({{1, 1, N}, {1, N, 1}});
  // These are positions in the soil table, not codes, so entry 0 of the table is never addressed.
  const FloatGrid soils = Grid({{1, 2, N}, {2, N, 1}});
  const FloatGrid roots = Grid({{1.0f, 0.5f, N}, {1.0f, N, 0.25f}});
  const std::vector<RowExtent> extents = {{0, -1}, {1, 2}, {1, 3}};
  FloatGrid available(2, 3), conductivity(2, 3), porosity(2, 3);
  soilgrids::DeriveSoilParameterGrids({&soils, &zones, &roots, BasinRows(&extents, 2, 3), &table, N}, &available,
                                      &conductivity, &porosity);
  // FCap x root depth x 10: 20 x 1 x 10, 30 x 0.5 x 10, 30 x 1 x 10, 20 x 0.25 x 10.
  EXPECT_FLOAT_EQ(available[1][1], 200);
  EXPECT_FLOAT_EQ(available[1][2], 150);
  EXPECT_FLOAT_EQ(available[2][1], 300);
  EXPECT_FLOAT_EQ(available[2][3], 50);
  // Nodata is written explicitly here, since the row extent 1..3 spans the gap in the zone grid.
  EXPECT_FLOAT_EQ(available[2][2], N);  // inside the row extent, outside the basin
  EXPECT_FLOAT_EQ(available[1][3], 0);  // outside the row extent: not written
  EXPECT_FLOAT_EQ(conductivity[1][2], 2e-5f);
  EXPECT_FLOAT_EQ(conductivity[2][2], N);
  // mSB is a percentage and porosity a fraction: 35 / 100 = 0.35.
  EXPECT_FLOAT_EQ(porosity[1][1], 0.35f);
  EXPECT_FLOAT_EQ(porosity[2][1], 0.45f);

  FloatGrid onlyPorosity(2, 3);
  // An output passed as null is skipped. The root grid may be null here because only the available
  // water, FCap times root depth, needs it.
  soilgrids::DeriveSoilParameterGrids({&soils, &zones, nullptr, BasinRows(&extents, 2, 3), &table, N}, nullptr, nullptr,
                                      &onlyPorosity);
  EXPECT_FLOAT_EQ(onlyPorosity[2][3], 0.35f);
}

}  // namespace
