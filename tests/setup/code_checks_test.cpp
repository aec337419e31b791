/*
 * Checks that land use, soil and multilayer codes in a grid are either replaced by their one-based
 * positions in the matching table or stop the run with an error code and a message. Small helpers
 * build grids and tables in the layout the checks expect, and a CheckedGrid bundles the grid with
 * its names, the zone grid and the row extents. An unknown code counts only in a basin cell, while
 * replacement also reaches cells outside it. For multilayer stacks the layer codes are replaced
 * too, by positions in the land use table.
 */
#include "setup/code_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "framework/ModelError.h"
#include "support/fixtures.h"

namespace {

using ::testing::HasSubstr;

constexpr float N = -9999.0f;  // nodata
const std::string kRule = "-----------------------------------------------------------------------";

// Copies zero-based rows into a grid addressed from 1, so rows[0][0] lands in grid[1][1]. There
// must be at least one row, and since the first row sets the width, no later row may be longer.
FloatGrid Grid(const std::vector<std::vector<float>>& rows) {
  FloatGrid grid(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = rows[r][c];
  return grid;
}

// Entry 0 carries the number of codes in its code field and the real entries start at 1: {20, 10}
// gives the codes 2, 20, 10. The position of an entry is therefore its index in the vector.
template <typename Entry>
std::vector<Entry> TableOfCodes(const std::vector<int>& codes) {
  std::vector<Entry> table(codes.size() + 1);
  table[0].code = static_cast<int>(codes.size());
  for (std::size_t p = 0; p < codes.size(); ++p) table[p + 1].code = codes[p];
  return table;
}

// Element 0 of the layer list is the number of layers and the codes follow: {10, -9999} becomes
// {2, 10, -9999}. The list is copied to layer_codes_read last, so that both start out equal.
multilayer_landuse_entry Stack(int code, const std::vector<int>& layers) {
  multilayer_landuse_entry entry;
  entry.code = entry.code_read = code;
  entry.layer_count = static_cast<int>(layers.size());
  entry.Landuse_Layers = {entry.layer_count};
  entry.Landuse_Layers.insert(entry.Landuse_Layers.end(), layers.begin(), layers.end());
  entry.layer_codes_read = entry.Landuse_Layers;
  return entry;
}

// A 2 x 4 basin: row 1 holds basin cells in columns 1..3, row 2 in columns 2..4.
const FloatGrid kZones = Grid({{1, 1, 1, N}, {N, 1, 1, 1}});
// First and last basin column of each row, both inclusive. Index 0 is a filler with an empty
// range, because rows count from 1.
const std::vector<RowExtent> kExtents = {{0, -1}, {1, 3}, {2, 4}};

TEST(CodeChecks, LanduseCodesReplacedByPositions) {
  FloatGrid grid = Grid({{10, 20, 10.5f, 20}, {10, 20, 20, 10}});  // (1,4) and (2,1) lie outside the basin
  const codecheck::CheckedGrid in{&grid, "lu.asc", "landuse", &kZones, &kExtents, 2, 4, N};
  std::ostringstream out;
  // The table order decides the positions: 20 stands first and becomes 1, 10 becomes 2. The 10.5
  // is cut to 10 and so also becomes 2.
  codecheck::CheckLanduseCodes(out, in, TableOfCodes<landuse_table_entry>({20, 10}));
  EXPECT_EQ(out.str(),
            "1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
            "20 replaced by 1 ...\n10 replaced by 2 ...\n");
  const FloatGrid expected = Grid({{2, 1, 2, 1}, {2, 1, 1, 2}});
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(grid[r][c], expected[r][c]) << r << "," << c;
}

TEST(CodeChecks, UnknownCodes) {
  struct Case {
    const char* name;
    int row, col;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"land use inside", 1, 2, 31,
       "\n\n" + kRule +
           "\nland use 99 in grid lu.asc (landuse)\nis not present in the land use table in the control file \n" +
           kRule + "\n\n"},
      {"land use outside", 2, 1, 0, ""},
      {"soil inside", 2, 4, 32,
       "\n\n" + kRule + "\nsoil type 99 in grid soil.asc (soil_types)\nis not present in the control file \n" + kRule +
           "\n\n"},
      {"soil outside", 1, 4, 0, ""},
      {"multilayer inside", 1, 1, 311,
       "\n\n" + kRule +
           "\nland use 99 in grid lu.asc (landuse\nis not present in the multilayer-landuse-table in the "
           "control file \n" +
           kRule + "\n\n"},
  };
  for (const Case& c : cases) {
    // The first word of the case name selects the check and the grid names, so renaming a case can
    // change what it tests.
    const bool soil = std::string(c.name).starts_with("soil");
    const bool multilayer = std::string(c.name).starts_with("multilayer");
    FloatGrid grid = Grid({{10, 10, 10, 10}, {10, 10, 10, 10}});
    grid[c.row][c.col] = 99;
    const codecheck::CheckedGrid in{
        &grid, soil ? "soil.asc" : "lu.asc", soil ? "soil_types" : "landuse", &kZones, &kExtents, 2, 4, N};
    std::ostringstream out;
    const auto landuse = TableOfCodes<landuse_table_entry>({10});
    // Entry 0 is a filler, here with the number of stacks as its code; the stack with code 10 is
    // at position 1.
    std::vector<multilayer_landuse_entry> stacks = {Stack(1, {}), Stack(10, {10})};
    const int code = testsupport::ErrorCodeOf([&] {
      if (soil)
        codecheck::CheckSoilCodes(out, in, TableOfCodes<soil_table_entry>({10}));
      else if (multilayer)
        codecheck::CheckMultilayerCodes(out, in, stacks, landuse);
      else
        codecheck::CheckLanduseCodes(out, in, landuse);
    });
    EXPECT_EQ(code, c.code) << c.name;
    // The passing cases have an empty message, which any output would contain, so the untouched
    // cell is checked instead.
    if (c.code) {
      EXPECT_THAT(out.str(), HasSubstr(c.message)) << c.name;
    } else {
      EXPECT_EQ(grid[c.row][c.col], 99) << c.name;  // outside and no code of the table: kept
    }
  }
}

// An empty code list still leaves entry 0 with a count of 0. No cell value can match then, and the
// check must stop instead of leaving the codes in place.
TEST(CodeChecks, EmptySoilTableFailsAtTheFirstBasinCell) {
  FloatGrid grid = Grid({{1, 1, 1, 1}, {1, 1, 1, 1}});
  const codecheck::CheckedGrid in{&grid, "soil.asc", "soil_types", &kZones, &kExtents, 2, 4, N};
  std::ostringstream out;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { codecheck::CheckSoilCodes(out, in, TableOfCodes<soil_table_entry>({})); }),
            32);
}

TEST(CodeChecks, MultilayerLayerCodes) {
  // Positions used for the layers below: 30 is 1, 10 is 2 and 20 is 3. The replacement messages
  // follow this table order, not the order of the stacks.
  const auto landuse = TableOfCodes<landuse_table_entry>({30, 10, 20});
  struct Case {
    const char* name;
    std::vector<multilayer_landuse_entry> stacks;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty lower layer accepted",
       {Stack(0, {}), Stack(5, {10, -9999}), Stack(7, {20, 30})},
       0,
       "2.:replacing codes in land use grid lu.asc\n5 replaced by 1 ...\n7 replaced by 2 ...\n"
       "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #2 from 30 to 1\n"
       "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 10 to 2\n"
       "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 20 to 3\n"},
      {"empty first layer",
       {Stack(0, {}), Stack(5, {-9999, 10}), Stack(7, {20, 30})},
       311,
       "\n\n" + kRule +
           "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid entry (not "
           "9999 or larger):\nHere, line 1 contains -9999 as first layer code.\n" +
           kRule + "\n\n"},
      {"layer code not in the land-use table",
       {Stack(0, {}), Stack(5, {10, 20}), Stack(7, {20, 40})},
       311,
       "\n\n" + kRule +
           "\nError: not all layer codes from landuse 7 from MultiLayer_Landuse-Table\nare present in "
           "the landuse-table in the control file: Here, code 40 is missing.\n" +
           kRule + "\n\n"},
  };
  // Taken by value because the check rewrites the layer lists of the stacks it is given, and the
  // cases are const.
  for (Case c : cases) {
    FloatGrid grid = Grid({{5, 7, 5, 7}, {5, 7, 7, 5}});
    const codecheck::CheckedGrid in{&grid, "lu.asc", "landuse", &kZones, &kExtents, 2, 4, N};
    std::ostringstream out;
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { codecheck::CheckMultilayerCodes(out, in, c.stacks, landuse); }), c.code)
        << c.name;
    EXPECT_THAT(out.str(), HasSubstr(c.message)) << c.name;
    if (c.code == 0) {
      // The leading 2 is the layer count and stays. Layer code 10 becomes position 2, while -9999
      // marks an empty lower layer and is neither looked up nor replaced.
      EXPECT_EQ(c.stacks[1].Landuse_Layers, (std::vector<int>{2, 2, -9999}));
      EXPECT_EQ(c.stacks[2].Landuse_Layers, (std::vector<int>{2, 3, 1}));
      // The codes as read survive the replacement, so 20 and 30 can still be found here after
      // Landuse_Layers has changed to 3 and 1.
      EXPECT_EQ(c.stacks[2].layer_codes_read, (std::vector<int>{2, 20, 30}));
      // The grid takes positions in the stack table, not in the land use table: 7 is the second
      // stack, 5 the first.
      EXPECT_EQ(grid[1][2], 2);
      EXPECT_EQ(grid[2][4], 1);
    }
  }
}

}  // namespace
