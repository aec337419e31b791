// The level-volume table of a lake: the rungs of the level ladder by depth, the
// volume below a level over the lake's cells, and the interpolation in both
// directions, against hand-worked values and the analytic curve of a bowl.

#include "routing/lake_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(LakeTable, DepthGivesTheRungsOfTheLadder) {
  struct Case {
    double depth;
    int n1, n2, n3;
  };
  const std::vector<Case> cases = {
      {2.5, 250, 0, 0},    // 2.5 m / 0.01 m
      {16, 400, 500, 40},  // 4 m / 0.01, 10 m / 0.02, 2 m / 0.05
      {4, 400, 0, 0},
      {5, 400, 50, 0},
      // A lake shallower than two rungs still has two rows.
      {0.015, 2, 0, 0},
      {0.005, 2, 0, 0},
      {0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    const lake::Rungs r = lake::LadderRungs(c.depth);
    EXPECT_EQ(r.n1, c.n1) << c.depth;
    EXPECT_EQ(r.n2, c.n2) << c.depth;
    EXPECT_EQ(r.n3, c.n3) << c.depth;
  }
}

TEST(LakeTable, ThreeCellsOfTenMetres) {
  // Cells at 100.0, 100.5 and 101.0 m, the top at 101.5 m, 100 m2 each:
  // V(101.5) = (1.5 + 1.0 + 0.5) * 100 = 300 m3, V(100.75) = (0.75 + 0.25) * 100 = 100 m3.
  const std::vector<lake::Cell> cells = {{100.0, 100}, {100.5, 100}, {101.0, 100}};
  const lake::LevelVolumeTable t = lake::BuildTable(cells, 101.5, 100.0);
  ASSERT_EQ(t.Rows(), 150);
  EXPECT_DOUBLE_EQ(t.level[0], 101.5);
  EXPECT_DOUBLE_EQ(t.volume[0], 300);
  EXPECT_NEAR(lake::VolumeFromLevel(t, 101.5), 300, 1e-9);
  EXPECT_NEAR(lake::VolumeFromLevel(t, 100.75), 100, 1e-6);
  EXPECT_NEAR(lake::LevelFromVolume(t, 300), 101.5, 1e-9);
  EXPECT_NEAR(lake::LevelFromVolume(t, 100), 100.75, 1e-6);
  // Beyond the top row the top segment goes on: 300 m2 of lake above 101.0 m.
  EXPECT_NEAR(lake::VolumeFromLevel(t, 101.6), 330, 1e-6);
}

TEST(LakeTable, ABowlFollowsItsStageStorageCurve) {
  // A cone of rings: the cells of ring k (k = 0..19) lie k * 0.1 m above the bottom at
  // 200 m, 8 (k + 1) cells of 1 m2 per ring. The volume below a level h above the
  // bottom is the sum over the rings below it of 8 (k + 1) (h - 0.1 k).
  std::vector<lake::Cell> cells;
  for (int k = 0; k < 20; ++k)
    for (int n = 0; n < 8 * (k + 1); ++n) cells.push_back({200 + 0.1 * k, 1});
  const lake::LevelVolumeTable t = lake::BuildTable(cells, 202.0, 200.0);
  ASSERT_EQ(t.Rows(), 200);
  for (double h = 0.05; h <= 2.0; h += 0.05) {
    double analytic = 0;
    for (int k = 0; k < 20; ++k)
      if (0.1 * k < h) analytic += 8.0 * (k + 1) * (h - 0.1 * k);
    EXPECT_NEAR(lake::VolumeFromLevel(t, 200 + h), analytic, 1e-6 * analytic + 1e-6) << h;
    EXPECT_NEAR(lake::LevelFromVolume(t, analytic), 200 + h, 1e-7) << h;
  }
}

TEST(LakeTable, ATwoRowTableOfAShallowLakeInterpolates) {
  // 5 mm of water over one cell of 4 m2: rows at the top and 0.01 m below it.
  const lake::LevelVolumeTable t = lake::BuildTable({{10.0, 4}}, 10.005, 10.0);
  ASSERT_EQ(t.Rows(), 2);
  EXPECT_NEAR(t.volume[0], 0.02, 1e-12);
  EXPECT_DOUBLE_EQ(t.volume[1], 0);
  EXPECT_NEAR(lake::LevelFromVolume(t, 0.02), 10.005, 1e-9);
  // The second row, at 9.995 m, holds nothing: half the volume lies half way down.
  EXPECT_DOUBLE_EQ(t.level[1], 10.005 - 0.01);
  EXPECT_NEAR(lake::LevelFromVolume(t, 0.01), 10.0, 1e-9);
  // No water and no depth: the segment of two equal volumes gives its lower level.
  const lake::LevelVolumeTable flat = lake::BuildTable({{10.0, 4}}, 10.0, 10.0);
  EXPECT_NEAR(lake::LevelFromVolume(flat, 0), 9.99, 1e-9);
}

}  // namespace
