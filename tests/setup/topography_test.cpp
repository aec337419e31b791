#include "setup/topography.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr float kNodata = -9999.0f;

// A grid of rows x cols cells from a function of row and column (1-based).
FloatGrid Grid(int rows, int cols, const std::function<float(int, int)>& z) {
  FloatGrid grid(rows, cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) grid[r][c] = z(r, c);
  return grid;
}

TEST(Topography, PlanesFacingEachDirection) {
  // Cell size 10 m, 1 m per cell: the gradient is 2 m over 20 m = 0.1, so the slope is
  // atan(0.1) = 5.7106 degrees; along the diagonal both gradients are 0.1 and the slope
  // is atan(sqrt(0.02)) = 8.0495 degrees. The aspect is the direction the plane faces
  // (downhill): 0 north, 90 east, 180 south, 270 west.
  struct Case {
    const char* name;
    std::function<float(int, int)> z;
    float slope;
    float aspect;
  };
  const std::vector<Case> cases = {
      {"rising to the east", [](int, int c) { return static_cast<float>(c); }, 5.710593f, 270.0f},
      {"rising to the west", [](int, int c) { return static_cast<float>(-c); }, 5.710593f, 90.0f},
      {"rising to the north", [](int r, int) { return static_cast<float>(-r); }, 5.710593f, 180.0f},
      {"rising to the south", [](int r, int) { return static_cast<float>(r); }, 5.710593f, 0.0f},
      {"rising to the north-east", [](int r, int c) { return static_cast<float>(c - r); }, 8.049467f, 225.0f},
      {"flat", [](int, int) { return 500.0f; }, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const FloatGrid z = Grid(4, 5, c.z);
    FloatGrid slope(4, 5);
    FloatGrid aspect(4, 5);
    topography::ComputeSlopeAndAspect(z, 4, 5, 10.0f, kNodata, &slope, &aspect);
    // Inner cells from the formula, border cells filled from their neighbours.
    for (int r = 1; r <= 4; ++r) {
      for (int col = 1; col <= 5; ++col) {
        EXPECT_NEAR(slope[r][col], c.slope, 1e-4) << c.name << " at " << r << "," << col;
        EXPECT_NEAR(aspect[r][col], c.aspect, 1e-4) << c.name << " at " << r << "," << col;
      }
    }
  }
}

TEST(Topography, BorderCellsFilledInRowOrder) {
  // z = column^2, cell size 1: dzx = ((c+1)^2 - (c-1)^2) / 2 = 2c, so the inner slopes
  // are atan(4) = 75.963757, atan(6) = 80.537678 and atan(8) = 82.874984 degrees.
  const FloatGrid z = Grid(4, 5, [](int, int c) { return static_cast<float>(c * c); });
  FloatGrid slope(4, 5);
  FloatGrid aspect(4, 5);
  topography::ComputeSlopeAndAspect(z, 4, 5, 1.0f, kNodata, &slope, &aspect);
  EXPECT_NEAR(slope[2][2], 75.963757, 1e-4);
  EXPECT_NEAR(slope[3][3], 80.537678, 1e-4);
  EXPECT_NEAR(slope[2][4], 82.874984, 1e-4);
  // (1,1): only (2,2) is set.
  EXPECT_NEAR(slope[1][1], 75.963757, 1e-4);
  // (1,2): the filled (1,1), (2,2) and (2,3): (2 * 75.963757 + 80.537678) / 3.
  EXPECT_NEAR(slope[1][2], 77.488397, 1e-4);
  // (2,1): (1,1), (1,2), (2,2), (3,2): (3 * 75.963757 + 77.488397) / 4.
  EXPECT_NEAR(slope[2][1], 76.344917, 1e-4);
  EXPECT_FLOAT_EQ(aspect[1][1], 270.0f);
  EXPECT_FLOAT_EQ(aspect[4][5], 270.0f);
}

TEST(Topography, NodataNeighbourAndGivenGrids) {
  // A nodata elevation outside the corner: the cells next to it get nodata and are
  // filled; the nodata cell itself keeps no filled value.
  FloatGrid z = Grid(4, 5, [](int, int c) { return static_cast<float>(c); });
  z[1][3] = kNodata;
  FloatGrid aspect(4, 5);
  topography::ComputeSlopeAndAspect(z, 4, 5, 10.0f, kNodata, nullptr, &aspect);  // slope given
  EXPECT_FLOAT_EQ(aspect[2][3], 270.0f);                                         // filled from its neighbours
  EXPECT_FLOAT_EQ(aspect[1][3], kNodata);
}

TEST(Topography, FillFromNeighbours) {
  FloatGrid grid(3, 3);
  const float rows[3][3] = {{1, 2, kNodata}, {kNodata, kNodata, 4}, {kNodata, kNodata, kNodata}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid[r + 1][c + 1] = rows[r][c];
  topography::FillFromNeighbours(grid, 3, 1, 3, 3, kNodata);  // no valid neighbour: unchanged
  EXPECT_FLOAT_EQ(grid[3][1], kNodata);
  topography::FillFromNeighbours(grid, 1, 3, 3, 3, kNodata);  // 2 and 4
  EXPECT_FLOAT_EQ(grid[1][3], 3.0f);
  grid[1][3] = kNodata;
  topography::FillFromNeighbours(grid, 2, 2, 3, 3, kNodata);  // 1, 2 and 4
  EXPECT_FLOAT_EQ(grid[2][2], 7.0f / 3.0f);
}

}  // namespace
