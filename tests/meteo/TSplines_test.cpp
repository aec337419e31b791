// The spline kernel: the one-dimensional routines against splines worked by hand,
// and the resampling of small meshes onto small model grids of 100 m cells.

#include "meteo/TSplines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

using Rows = std::vector<std::vector<float>>;  // rows[0] is the top row

constexpr float kGap = splines::kGap;
constexpr double kHalfPi = 1.570796326795;

// A matrix [1..rows][1..columns] from rows.
FloatGrid GridOf(const Rows& rows) {
  FloatGrid g(static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) g[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = rows[r][c];
  return g;
}

// value(x, y) at each of the points.
Rows Map(const Rows& xs, const Rows& ys, float (*value)(float, float)) {
  Rows out = xs;
  for (std::size_t r = 0; r < xs.size(); ++r)
    for (std::size_t c = 0; c < xs[r].size(); ++c) out[r][c] = value(xs[r][c], ys[r][c]);
  return out;
}

// Every x of xs in every row ys (from the top).
void Lattice(const std::vector<float>& xs, const std::vector<float>& ys, Rows& x, Rows& y) {
  x.assign(ys.size(), xs);
  y.clear();
  for (const float v : ys) y.push_back(std::vector<float>(xs.size(), v));
}

float Plane(float x, float y) { return x / 100 + 2 * y / 100; }

// A mesh and a model grid of 100 m cells with its corner at (0, 0), zone 1 in every
// cell: the kernel resamples the mesh values onto the cells.
struct Kernel {
  Rows meshX;
  Rows meshY;
  Rows cellX;
  Rows cellY;
  Rows zones;  // 1 in every cell when empty
  float nodata = -9999;
  double horizontal = 200;  // H
  double vertical = 200;    // V

  FloatGrid mx;
  FloatGrid my;
  FloatGrid cx;
  FloatGrid cy;
  FloatGrid zone;
  std::ostringstream messages;

  std::unique_ptr<TSplines> Make() {
    mx = GridOf(meshX);
    my = GridOf(meshY);
    cx = GridOf(cellX);
    cy = GridOf(cellY);
    zone = GridOf(zones.empty() ? Rows(cellX.size(), std::vector<float>(cellX[0].size(), 1)) : zones);
    const int n = static_cast<int>(meshY.size());
    const int m = static_cast<int>(meshY[0].size());
    return std::make_unique<TSplines>(messages, my, cy, n, cy.maxRow(), cy.maxCol(), zone, mx[n][1], my[n][1],
                                      horizontal, vertical, kGap, 0, 0, 100, nodata, 0, 1, mx, cx, m);
  }

  // One step: the column splines and the resampling of the values (a gap marked
  // kGap); the cells not written keep 123.
  FloatGrid Run(TSplines& splines, const Rows& values) {
    const FloatGrid v = GridOf(values);
    FloatGrid derivatives(v.maxRow(), v.maxCol());
    FloatGrid target(cy.maxRow(), cy.maxCol());
    target.Fill(123);
    splines.ComputeColumnSplines(v, derivatives);
    splines.Interpolate(v, derivatives, target);
    return target;
  }
};

// The 4 x 4 mesh of 200 m with columns at x = -100, 100, 300, 500 and rows at
// y = 500, 300, 100, -100 around a grid of 4 rows x `columns` cells at x = 0, 100,
// ..., y = 300, 200, 100, 0. The raster starts at the mesh's corner (-100, -100), so
// its nodes fall on the cells: 7 x 7 nodes of 100 m.
Kernel FourByFour(int columns = 5) {
  Kernel k;
  Lattice({-100, 100, 300, 500}, {500, 300, 100, -100}, k.meshX, k.meshY);
  std::vector<float> xs;
  for (int c = 0; c < columns; ++c) xs.push_back(static_cast<float>(100 * c));
  Lattice(xs, {300, 200, 100, 0}, k.cellX, k.cellY);
  return k;
}

// ---------------------------------------------------------------------------
// One-dimensional routines

// Natural ends: the interior second derivatives solve
// h[i-1] y2[i-1] + 2 (h[i-1] + h[i]) y2[i] + h[i] y2[i+1] = 6 (s[i] - s[i-1]),
// s the slopes of the intervals, h their lengths.
TEST(TSplinesSecondDerivatives, TridiagonalSolution) {
  struct Case {
    const char* what;
    std::vector<float> x;  // [1..n]
    std::vector<float> y;
    double slopeFirst;
    double slopeLast;
    std::vector<float> expected;
  };
  const double natural = splines::kNatural;
  const std::vector<Case> cases = {
      // 4 y2 = 6 (-1 - 1): -3
      {"three points", {0, 1, 2}, {0, 1, 0}, natural, natural, {0, -3, 0}},
      // the slopes and the lengths change sign together: -3 again
      {"decreasing abscissae", {2, 1, 0}, {0, 1, 0}, natural, natural, {0, -3, 0}},
      // 2 (1 + 2) y2 = 6 (-1/2 - 1): -1.5
      {"unequal lengths", {0, 1, 3}, {0, 1, 0}, natural, natural, {0, -1.5f, 0}},
      // 4 a + b = 6 (-2) and a + 4 b = 6 (2): a = -4, b = 4
      {"four points", {0, 1, 2, 3}, {0, 1, 0, 1}, natural, natural, {0, -4, 4, 0}},
      {"two points: a line", {0, 1}, {3, 5}, natural, natural, {0, 0}},
      {"one point", {7}, {3}, natural, natural, {0}},
      // y = x - x^2 has the slopes 1 and -1 at the ends and y'' = -2
      {"end slopes given", {0, 1}, {0, 0}, 1, -1, {-2, -2}},
      // an end slope just above 9.9e29 is a natural end
      {"slopes above the limit are natural", {0, 1}, {0, 0}, 9.9e29 * 1.0000001, 9.9e29 * 1.0000001, {0, 0}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.x.size());
    std::vector<float> x = {99};
    std::vector<float> y = {99};
    x.insert(x.end(), c.x.begin(), c.x.end());
    y.insert(y.end(), c.y.begin(), c.y.end());
    std::vector<float> y2(static_cast<std::size_t>(n) + 1, 77);
    std::vector<double> work(2 * (static_cast<std::size_t>(n) + 1));
    const splines::SameAbscissae same =
        splines::SecondDerivatives(x.data(), y.data(), 1, n, c.slopeFirst, c.slopeLast, y2.data(), work.data());
    EXPECT_FALSE(same.Found()) << c.what;
    EXPECT_EQ(y2[0], 77) << c.what;
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(y2[static_cast<std::size_t>(i)], c.expected[i - 1], 1e-6) << c.what << " " << i;
  }
}

// A run inside an array (entries 2..4, the three points of the first case) leaves
// the entries around it alone.
TEST(TSplinesSecondDerivatives, RunInsideAnArray) {
  const std::vector<float> x = {0, 50, 0, 1, 2, 60};
  const std::vector<float> y = {0, 8, 0, 1, 0, 9};
  std::vector<float> y2(6, 77);
  std::vector<double> work(12);
  splines::SecondDerivatives(x.data(), y.data(), 2, 4, splines::kNatural, splines::kNatural, y2.data(), work.data());
  EXPECT_EQ(y2[1], 77);
  EXPECT_FLOAT_EQ(y2[2], 0);
  EXPECT_FLOAT_EQ(y2[3], -3);
  EXPECT_FLOAT_EQ(y2[4], 0);
  EXPECT_EQ(y2[5], 77);
}

TEST(TSplinesSecondDerivatives, CoincidingAbscissaeAreNamed) {
  struct Case {
    std::vector<float> x;  // [1..n]
    int lo;
    int hi;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1}, 1, 2},
      {{0, 1, 2, 2}, 3, 4},
      // neighbours apart, but the span around entry 2 has no length
      {{0, 1, 0}, 1, 3},
  };
  for (const Case& c : cases) {
    std::vector<float> x = {0};
    x.insert(x.end(), c.x.begin(), c.x.end());
    const std::vector<float> y(x.size(), 1);
    std::vector<float> y2(x.size(), 77);
    std::vector<double> work(2 * x.size());
    const int n = static_cast<int>(c.x.size());
    const splines::SameAbscissae same = splines::SecondDerivatives(x.data(), y.data(), 1, n, splines::kNatural,
                                                                   splines::kNatural, y2.data(), work.data());
    EXPECT_EQ(same.lo, c.lo);
    EXPECT_EQ(same.hi, c.hi);
    for (std::size_t i = 1; i < y2.size(); ++i) EXPECT_EQ(y2[i], 77) << "left as it was";
  }
}

// Through (0, 0), (1, 1), (2, 0) with y2 = 0, -3, 0: on [0, 1], A = x and
// B = 1 - x, S = x + (x^3 - x)(-3)/6 = 1.5 x - 0.5 x^3; on [1, 2] the mirror image.
// Entry 4 holds the gap value.
TEST(TSplinesEvaluate, NaturalSplineThroughThreePoints) {
  struct Case {
    const char* what;
    double at;
    std::vector<float> y;   // [1..3]
    std::vector<float> y2;  // [1..3]
    bool missing;
    float expected;
    int lo;  // the bracket after the evaluation
  };
  const std::vector<float> y = {0, 1, 0};
  const std::vector<float> y2 = {0, -3, 0};
  const std::vector<Case> cases = {
      {"0.5: 0.75 - 0.0625", 0.5, y, y2, false, 0.6875f, 1},
      {"0.25: 0.375 - 0.0078125", 0.25, y, y2, false, 0.3671875f, 1},
      {"1.5, the mirror of 0.5", 1.5, y, y2, false, 0.6875f, 2},
      {"the first station", 0, y, y2, false, 0, 1},
      {"the middle station", 1, y, y2, false, 1, 2},
      // the intervals are [x_lo, x_hi): the last station begins none
      {"the last station", 2, y, y2, true, 0, 3},
      {"below the first station", -0.5, y, y2, true, 0, 0},
      {"beyond the last station", 2.5, y, y2, true, 0, 3},
      {"a gap value at the middle station", 0.5, {0, kGap, 0}, y2, true, 0, 1},
      {"a gap value beyond the interval", 0.5, {0, 1, kGap}, y2, false, 0.6875f, 1},
      {"a gap as second derivative", 1.5, y, {0, -3, kGap}, true, 0, 2},
      // -9999 + 0.01 is the limit of the values
      {"just above the limit", 0.5, {0, -9998.98f, 0}, {0, 0, 0}, false, -4999.49f, 1},
  };
  const std::vector<float> x = {0, 0, 1, 2, kGap};
  for (const Case& c : cases) {
    std::vector<float> ya = {0};
    ya.insert(ya.end(), c.y.begin(), c.y.end());
    ya.push_back(kGap);
    std::vector<float> y2a = {0};
    y2a.insert(y2a.end(), c.y2.begin(), c.y2.end());
    y2a.push_back(kGap);
    splines::Bracket bracket;
    const splines::Evaluation e = splines::Evaluate(x.data(), ya.data(), y2a.data(), 3, c.at, kGap, bracket);
    EXPECT_EQ(e.kind == splines::Evaluation::kMissing, c.missing) << c.what;
    if (!c.missing) {
      EXPECT_FLOAT_EQ(e.value, c.expected) << c.what;
    }
    EXPECT_EQ(bracket.lo, c.lo) << c.what;
    EXPECT_EQ(bracket.hi, c.lo + 1) << c.what;
  }
}

// The bracket carries from one evaluation to the next, in either direction.
TEST(TSplinesEvaluate, BracketCarriesOver) {
  const std::vector<float> x = {0, 0, 1, 2, kGap};
  const std::vector<float> y = {0, 0, 1, 0, kGap};
  const std::vector<float> y2 = {0, 0, -3, 0, kGap};
  struct Case {
    double at;
    float expected;
    int lo;
  };
  const std::vector<Case> cases = {{1.5, 0.6875f, 2}, {0.25, 0.3671875f, 1}, {1, 1, 2}, {0.5, 0.6875f, 1}};
  splines::Bracket bracket;
  for (const Case& c : cases) {
    const splines::Evaluation e = splines::Evaluate(x.data(), y.data(), y2.data(), 3, c.at, kGap, bracket);
    EXPECT_FLOAT_EQ(e.value, c.expected) << c.at;
    EXPECT_EQ(bracket.lo, c.lo) << c.at;
  }
}

// Fitted from the top (decreasing abscissae) and evaluated from the bottom, as the
// column pass does: the same spline.
TEST(TSplinesEvaluate, FittedDownwardsEvaluatedUpwards) {
  const std::vector<float> xDown = {0, 2, 1, 0};
  const std::vector<float> yDown = {0, 0, 1, 0};
  std::vector<float> y2Down(4, 77);
  std::vector<double> work(8);
  splines::SecondDerivatives(xDown.data(), yDown.data(), 1, 3, splines::kNatural, splines::kNatural, y2Down.data(),
                             work.data());
  const std::vector<float> x = {0, xDown[3], xDown[2], xDown[1], kGap};
  const std::vector<float> y = {0, yDown[3], yDown[2], yDown[1], kGap};
  const std::vector<float> y2 = {0, y2Down[3], y2Down[2], y2Down[1], kGap};
  splines::Bracket bracket;
  const splines::Evaluation e = splines::Evaluate(x.data(), y.data(), y2.data(), 3, 0.5, kGap, bracket);
  ASSERT_EQ(e.kind, splines::Evaluation::kValue);
  EXPECT_FLOAT_EQ(e.value, 0.6875f);
}

// Turned about the corner (1000, 2000) by -angle: the angle of the point from the
// corner loses `angle`, its distance stays.
TEST(TSplinesRotatePoint, TurnsAboutTheCorner) {
  struct Case {
    const char* what;
    double x;
    double y;
    double angle;
    double expectedX;
    double expectedY;
  };
  const std::vector<Case> cases = {
      {"no angle", 1100, 2050, 0, 1100, 2050},
      {"east turns south", 1100, 2000, kHalfPi, 1000, 1900},
      {"north (dx = 0, dy > 0) turns east", 1000, 2100, kHalfPi, 1100, 2000},
      {"south (dx = 0, dy < 0) turns east", 1000, 1900, -kHalfPi, 1100, 2000},
      {"the corner stays", 1000, 2000, 0.7, 1000, 2000},
      // r = 100 sqrt(2) at 45 degrees
      {"north-east turns east", 1100, 2100, kHalfPi / 2, 1000 + 100 * std::sqrt(2.0), 2000},
  };
  Kernel k = FourByFour();
  std::unique_ptr<TSplines> object = k.Make();
  for (const Case& c : cases) {
    double x = c.x;
    double y = c.y;
    splines::RotatePoint(x, y, c.angle, 1000, 2000);
    EXPECT_NEAR(x, c.expectedX, 1e-7) << c.what;
    EXPECT_NEAR(y, c.expectedY, 1e-7) << c.what;
    // The object turns about the model's corner, here (0, 0).
    double ox = c.x - 1000;
    double oy = c.y - 2000;
    object->RotatePoint(ox, oy, c.angle);
    EXPECT_NEAR(ox, c.expectedX - 1000, 1e-7) << c.what;
    EXPECT_NEAR(oy, c.expectedY - 2000, 1e-7) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The raster and its window

TEST(TSplinesRaster, ExtentsNodesAndWindow) {
  struct Case {
    const char* what;
    std::vector<float> meshXs;  // the columns
    std::vector<float> meshYs;  // the rows from the top
    Rows cellX;
    Rows cellY;
    int rasterRows;
    int rasterColumns;
    int firstRow;
    int lastRow;
    int firstColumn;
    int lastColumn;
  };
  const std::vector<Case> cases = {
      // 250 / 100 + 0.49999 truncates to 2: 3 rows and columns. The cell's node: row
      // 3 - (int)(1 + 0.4999) = 2, column (int)1 + 1 = 2, widened to the raster.
      {"3 x 3 nodes", {0, 250}, {250, 0}, {{100}}, {{100}}, 3, 3, 1, 3, 1, 3},
      // 251 / 100 + 0.49999 = 3.00999: 4 rows and columns
      {"4 x 4 nodes", {0, 251}, {251, 0}, {{100}}, {{100}}, 4, 4, 2, 4, 1, 3},
      // 1000 m: 11 x 11 nodes. (190, 160): column (int)1.9 + 1 = 2 (truncated), row
      // 11 - (int)(1.6 + 0.4999) = 9 (rounded); widened: rows 8..10, columns 1..3.
      {"x truncates, y rounds", {0, 1000}, {1000, 0}, {{190}}, {{160}}, 11, 11, 8, 10, 1, 3},
      // (500, 500): row 11 - 5 = 6, column 6; (900, 100): row 10, column 10
      {"two cells", {0, 1000}, {1000, 0}, {{500, 900}}, {{500, 100}}, 11, 11, 5, 11, 5, 11},
      // (-50, 1040): column (int)(-0.5) + 1 = 1 and row 11 - (int)(10.4 + 0.4999) = 1,
      // still on the raster; (-150, ...) and (..., 1060) lie beyond it
      {"edges", {0, 1000}, {1000, 0}, {{-50, -150, 300}}, {{1040, 500, 1060}}, 11, 11, 1, 2, 1, 2},
  };
  for (const Case& c : cases) {
    Kernel k;
    Lattice(c.meshXs, c.meshYs, k.meshX, k.meshY);
    k.cellX = c.cellX;
    k.cellY = c.cellY;
    std::unique_ptr<TSplines> s = k.Make();
    EXPECT_EQ(s->RasterRows(), c.rasterRows) << c.what;
    EXPECT_EQ(s->RasterColumns(), c.rasterColumns) << c.what;
    ASSERT_FALSE(s->WindowEmpty()) << c.what;
    EXPECT_EQ(s->FirstWindowRow(), c.firstRow) << c.what;
    EXPECT_EQ(s->LastWindowRow(), c.lastRow) << c.what;
    EXPECT_EQ(s->FirstWindowColumn(), c.firstColumn) << c.what;
    EXPECT_EQ(s->LastWindowColumn(), c.lastColumn) << c.what;
  }
}

// Cells outside the zones or without coordinates neither widen the window nor get a
// value. On the 11 x 11 nodes of a 1000 m mesh only (500, 500) counts: row 6,
// column 6, widened by one.
TEST(TSplinesRaster, CellsThatAreNotValid) {
  Kernel k;
  Lattice({0, 1000}, {1000, 0}, k.meshX, k.meshY);
  k.cellX = {{500, 900, 100}};
  k.cellY = {{500, 900, k.nodata}};
  k.zones = {{1, k.nodata, 1}};
  std::unique_ptr<TSplines> s = k.Make();
  EXPECT_EQ(s->FirstWindowRow(), 5);
  EXPECT_EQ(s->LastWindowRow(), 7);
  EXPECT_EQ(s->FirstWindowColumn(), 5);
  EXPECT_EQ(s->LastWindowColumn(), 7);
  // 1 everywhere: the cell gets 1, the others nodata.
  const FloatGrid g = k.Run(*s, {{1, 1}, {1, 1}});
  EXPECT_FLOAT_EQ(g[1][1], 1);
  EXPECT_EQ(g[1][2], k.nodata);
  EXPECT_EQ(g[1][3], k.nodata);
}

// A mesh beside the basin: no cell's node lies on the raster, the window is empty and
// nothing is allocated for it; every cell gets the model nodata.
TEST(TSplinesRaster, MeshBesideTheBasin) {
  struct Case {
    const char* what;
    std::vector<float> meshXs;
    std::vector<float> meshYs;
  };
  const std::vector<Case> cases = {
      {"far to the north-east", {5000, 5200}, {5200, 5000}},
      {"to the west", {-900, -700}, {300, 0}},
      {"above", {0, 200}, {900, 700}},
  };
  for (const Case& c : cases) {
    Kernel k;
    Lattice(c.meshXs, c.meshYs, k.meshX, k.meshY);
    Lattice({0, 100, 200}, {100, 0}, k.cellX, k.cellY);
    std::unique_ptr<TSplines> s = k.Make();
    EXPECT_TRUE(s->WindowEmpty()) << c.what;
    const FloatGrid g = k.Run(*s, {{1, 2}, {3, 4}});
    for (int r = 1; r <= 2; ++r)
      for (int col = 1; col <= 3; ++col) EXPECT_EQ(g[r][col], k.nodata) << c.what << " " << r << "," << col;
  }
}

// ---------------------------------------------------------------------------
// Resampling

// A plane is reproduced exactly: its values are linear along every column and every
// row, so all second derivatives are 0, and the nodes fall on the cells.
TEST(TSplinesInterpolate, PlaneOnFourByFourMesh) {
  Kernel k = FourByFour();
  std::unique_ptr<TSplines> s = k.Make();
  EXPECT_EQ(s->RasterRows(), 7);
  EXPECT_EQ(s->RasterColumns(), 7);
  const FloatGrid g = k.Run(*s, Map(k.meshX, k.meshY, Plane));
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      EXPECT_EQ(g[r][c],
                Plane(k.cellX[0][static_cast<std::size_t>(c - 1)], k.cellY[static_cast<std::size_t>(r - 1)][0]))
          << r << "," << c;
}

// v = y^2 / 10000 on every column: (y, v) = (-100, 1), (100, 1), (300, 9), (500, 25),
// h = 200, interval slopes 0, 0.04, 0.08. The interior second derivatives a, b solve
// 800 a + 200 b = 6 (0.04 - 0) and 200 a + 800 b = 6 (0.08 - 0.04): a = b = 0.00024.
// At y = 200 (A = B = 0.5): 0.5 * 9 + 0.5 * 1 + (-0.375 * 0.00024 * 2) * 40000 / 6
// = 5 - 1.2 = 3.8. The columns agree, so every row is constant: 3.8 at y = 200.
TEST(TSplinesInterpolate, CurvedColumns) {
  Kernel k = FourByFour();
  std::unique_ptr<TSplines> s = k.Make();
  const FloatGrid g = k.Run(*s, Map(k.meshX, k.meshY, [](float, float y) { return y * y / 10000; }));
  EXPECT_NEAR(g[2][2], 3.8f, 1e-5);
  EXPECT_NEAR(g[2][5], 3.8f, 1e-5);
}

// A gap station at (100, 100): column 2 splits into the runs (500, 300) and (-100);
// raster rows below y = 300 find the gap in column 2, and the rows split the columns
// into (-100) and (300, 500): the nodes x < 300 below y = 300 get the model nodata.
// On the last column x = 500 (cells of a sixth column) the intervals end: nodata
// too. The holes and ends of the arrays hold the gap value, so a model nodata of -1
// or any other number takes no part in the splines.
TEST(TSplinesInterpolate, GapStationAndModelNodata) {
  for (const float nodata : {-9999.0f, -1.0f, -99999.0f}) {
    Kernel k = FourByFour(6);
    k.nodata = nodata;
    std::unique_ptr<TSplines> s = k.Make();
    Rows values = Map(k.meshX, k.meshY, Plane);
    values[2][1] = kGap;
    const FloatGrid g = k.Run(*s, values);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 6; ++c) {
        const float x = k.cellX[0][static_cast<std::size_t>(c - 1)];
        const float y = k.cellY[static_cast<std::size_t>(r - 1)][0];
        const bool none = (x < 300 && y < 300) || x == 500;
        EXPECT_EQ(g[r][c], none ? nodata : Plane(x, y)) << nodata << ": " << x << "," << y;
      }
  }
}

// A cell whose node lies beyond the last mesh column gets the model nodata: off the
// raster (last column 350: nodes up to x = 300), or on it but past the column (last
// column 375: (int)(4.75 + 0.49999) + 1 = 6 nodes, up to x = 400). With columns at
// -100, 100 and the last one, the plane is linear along the rows: kept to float.
TEST(TSplinesInterpolate, CellBeyondTheLastColumn) {
  struct Case {
    float lastColumn;
    int rasterColumns;
  };
  for (const Case c : {Case{350, 5}, Case{375, 6}}) {
    Kernel k;
    Lattice({-100, 100, c.lastColumn}, {500, 300, 100, -100}, k.meshX, k.meshY);
    Lattice({0, 100, 200, 300, 400}, {300, 200, 100, 0}, k.cellX, k.cellY);
    std::unique_ptr<TSplines> s = k.Make();
    EXPECT_EQ(s->RasterColumns(), c.rasterColumns);
    const FloatGrid g = k.Run(*s, Map(k.meshX, k.meshY, Plane));
    for (int r = 1; r <= 4; ++r) {
      for (int col = 1; col <= 4; ++col)
        EXPECT_NEAR(g[r][col],
                    Plane(k.cellX[0][static_cast<std::size_t>(col - 1)], k.cellY[static_cast<std::size_t>(r - 1)][0]),
                    1e-5)
            << c.lastColumn << ": " << r << "," << col;
      EXPECT_EQ(g[r][5], k.nodata) << c.lastColumn << ": " << r;
    }
  }
}

// One mesh row: no column spline; every raster value and every cell is the model
// nodata.
TEST(TSplinesInterpolate, MeshOfOneRow) {
  Kernel k;
  Lattice({0, 200, 400}, {0}, k.meshX, k.meshY);
  Lattice({0, 100, 200, 300, 400}, {100, 0}, k.cellX, k.cellY);
  std::unique_ptr<TSplines> s = k.Make();
  EXPECT_EQ(s->RasterRows(), 1);
  EXPECT_FALSE(s->WindowEmpty());
  const FloatGrid v = GridOf({{1, 3, 5}});
  FloatGrid derivatives(1, 3);
  derivatives.Fill(55);
  FloatGrid target(2, 5);
  s->ComputeColumnSplines(v, derivatives);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(derivatives[1][c], 55) << "no column spline is fitted";
  s->Interpolate(v, derivatives, target);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(target[r][c], k.nodata) << r << "," << c;
}

// Stations closer than one cell: the raster row y = 0 lies below two mesh rows more
// than the row y = 100 does, and the column's x' there comes from its last two
// stations. Column 1: (x', y') = (0, 200), (0, 150), (0, 100), (50, 50), (60, 0);
// column 2 at x' = 300. At y = 0 column 1 stands at x' = 60 (one mesh row per raster
// row would leave it between (0, 100) and (50, 50), extrapolated to 100). With 0 in
// column 1 and 30 in column 2 the row is the line 30 (x - 60) / 240: x = 100 gives 5,
// x = 200 gives 17.5, and x = 0 lies left of the column.
TEST(TSplinesInterpolate, StationsCloserThanOneCell) {
  Kernel k;
  k.meshX = {{0, 300}, {0, 300}, {0, 300}, {50, 300}, {60, 300}};
  k.meshY = {{200, 200}, {150, 150}, {100, 100}, {50, 50}, {0, 0}};
  k.vertical = 50;
  k.cellX = {{0, 100, 200}};
  k.cellY = {{0, 0, 0}};
  std::unique_ptr<TSplines> s = k.Make();
  const FloatGrid g = k.Run(*s, {{0, 30}, {0, 30}, {0, 30}, {0, 30}, {0, 30}});
  EXPECT_EQ(g[1][1], k.nodata);
  EXPECT_FLOAT_EQ(g[1][2], 5);
  EXPECT_FLOAT_EQ(g[1][3], 17.5f);
}

// Two stations of a column at the same y', or two columns at the same x' in a row:
// the spline has an interval without length, code 82.
TEST(TSplinesInterpolate, CoincidingAbscissaeStop) {
  struct Case {
    const char* what;
    Rows meshX;
    Rows meshY;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"y' of a column",
       {{0, 200}, {0, 200}, {0, 200}},
       {{200, 200}, {100, 100}, {100, 0}},
       "The two input coordinates 100 (index 2) \nand 100 (index 3) for the 1-D-Splineevaluation are the same!\n"},
      {"x' of two columns",
       {{0, 100, 100}, {0, 100, 100}},
       {{100, 100, 100}, {0, 0, 0}},
       "The two input coordinates 100 (index 2) \nand 100 (index 3) for the 1-D-Splineevaluation are the same!\n"},
  };
  for (const Case& c : cases) {
    Kernel k;
    k.meshX = c.meshX;
    k.meshY = c.meshY;
    k.cellX = {{0, 100}};
    k.cellY = {{0, 0}};
    std::unique_ptr<TSplines> s = k.Make();
    const Rows values(c.meshX.size(), std::vector<float>(c.meshX[0].size(), 1));
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { k.Run(*s, values); }), 82) << c.what;
    EXPECT_EQ(k.messages.str(), c.message) << c.what;
  }
}

// The same pair through the routine itself.
TEST(TSplinesInterpolate, ComputeSecondDerivativesStops) {
  Kernel k = FourByFour();
  std::unique_ptr<TSplines> s = k.Make();
  const std::vector<float> x = {0, 5, 2.5f, 2.5f};
  const std::vector<float> y = {0, 1, 2, 3};
  std::vector<float> y2(4, 0);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] {
              s->ComputeSecondDerivatives(x.data(), y.data(), 1, 3, splines::kNatural, splines::kNatural, y2.data());
            }),
            82);
  EXPECT_EQ(k.messages.str(),
            "The two input coordinates 2.5 (index 2) \nand 2.5 (index 3) for the 1-D-Splineevaluation are the same!\n");
}

// The routine with the interface of the passes: hints in and out, the missing value
// where the spline has none.
TEST(TSplinesInterpolate, EvaluateSplineHintsAndMissingValue) {
  Kernel k = FourByFour();
  std::unique_ptr<TSplines> s = k.Make();
  const std::vector<float> x = {0, 0, 1, 2, kGap};
  const std::vector<float> y = {0, 0, 1, 0, kGap};
  const std::vector<float> y2 = {0, 0, -3, 0, kGap};
  struct Case {
    double at;
    float expected;
    int lo;
    int hi;
  };
  const std::vector<Case> cases = {{1.5, 0.6875f, 2, 3}, {0.5, 0.6875f, 1, 2}, {2.5, -1, 3, 4}, {-1, -1, 0, 1}};
  int lo = 1;
  int hi = 1;
  for (const Case& c : cases) {
    float out = 0;
    s->EvaluateSpline(x.data(), y.data(), lo, hi, y2.data(), 3, c.at, out, kGap, -1);
    EXPECT_FLOAT_EQ(out, c.expected) << c.at;
    EXPECT_EQ(lo, c.lo) << c.at;
    EXPECT_EQ(hi, c.hi) << c.at;
  }
}

}  // namespace
