// The bicubic spline kernel: the one-dimensional spline routines, the raster of the
// mesh with its window of needed nodes, and the column and row passes of a step.

#include "meteo/TSplines.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "framework/ModelError.h"

namespace splines {

SameAbscissae SecondDerivatives(const float* x, const float* y, int first, int last, double slopeFirst,
                                double slopeLast, float* y2, double* work) {
  if (last < first) return {};
  if (last == first) {
    y2[first] = 0;
    return {};
  }
  // Every divisor of the solution is a difference of two abscissae.
  for (int i = first + 1; i <= last; ++i)
    if (x[i] == x[i - 1]) return {i - 1, i};
  // The equations also divide by the distance between the two neighbours of a point, so 1, 2, 1 is
  // refused although no adjacent abscissae are equal. Both checks come before the first write to
  // y2.
  for (int i = first + 1; i < last; ++i)
    if (x[i + 1] == x[i - 1]) return {i - 1, i + 1};

  // Forward elimination of the tridiagonal system: d holds the factors of the
  // decomposition, u the right-hand sides.
  double* d = work;
  // work is split into two parts of last + 1 doubles, so d and u take the same indices as x and y.
  double* u = work + last + 1;
  if (slopeFirst > kNaturalSlope) {
    d[first] = 0;
    u[first] = 0;
  } else {
    const double h = static_cast<double>(x[first + 1]) - x[first];
    d[first] = -0.5;
    u[first] = (3.0 / h) * ((static_cast<double>(y[first + 1]) - y[first]) / h - slopeFirst);
  }
  for (int i = first + 1; i < last; ++i) {
    // sig is the left interval's share of the distance between the neighbours; for falling
    // abscissae both differences change sign and it stays positive. For the points (0, 0), (1, 1),
    // (2, 0) with natural ends sig is 0.5, p is 2, d is -0.25 and u is (6 * -2 / 2) / 2 = -3.
    const double sig = (static_cast<double>(x[i]) - x[i - 1]) / (static_cast<double>(x[i + 1]) - x[i - 1]);
    const double p = sig * d[i - 1] + 2.0;
    d[i] = (sig - 1.0) / p;
    const double slopes = (static_cast<double>(y[i + 1]) - y[i]) / (static_cast<double>(x[i + 1]) - x[i]) -
                          (static_cast<double>(y[i]) - y[i - 1]) / (static_cast<double>(x[i]) - x[i - 1]);
    u[i] = (6.0 * slopes / (static_cast<double>(x[i + 1]) - x[i - 1]) - sig * u[i - 1]) / p;
  }
  double qn = 0;
  double un = 0;
  if (slopeLast <= kNaturalSlope) {
    const double h = static_cast<double>(x[last]) - x[last - 1];
    qn = 0.5;
    un = (3.0 / h) * (slopeLast - (static_cast<double>(y[last]) - y[last - 1]) / h);
  }
  // A natural end has qn and un 0, which makes this 0. The loop below replaces the factors in d by
  // second derivatives, backwards because d[k] needs the finished d[k + 1]; the middle of the
  // three points above gets -0.25 * 0 - 3 = -3.
  d[last] = (un - qn * u[last - 1]) / (qn * d[last - 1] + 1.0);
  // Back substitution.
  for (int k = last - 1; k >= first; --k) d[k] = d[k] * d[k + 1] + u[k];
  for (int k = first; k <= last; ++k) y2[k] = static_cast<float>(d[k]);
  return {};
}

Evaluation Evaluate(const float* x, const float* y, const float* y2, int count, double at, float gap,
                    Bracket& bracket) {
  // The interval from the hints: lo down while `at` lies below it, then up while it
  // is not below the next abscissa.
  int lo = std::clamp(bracket.lo, 0, std::max(count, 0));
  while (lo >= 1 && at < x[lo]) --lo;
  while (lo < count && at >= x[lo + 1]) ++lo;
  // The search needs increasing abscissae. Below the first one lo ends at 0 and the range test
  // gives no value; beyond the last one lo is count and hi the closing gap entry, which the gap
  // test turns into no value.
  int hi = lo + 1;
  while (hi <= count && at > x[hi]) ++hi;
  bracket.lo = lo;
  bracket.hi = hi;
  if (lo < 1 || lo > count || hi < 2 || hi > count + 1) return {};
  const double limit = static_cast<double>(gap) + 0.01;
  if (y[lo] < limit || y[hi] < limit || y2[lo] < limit || y2[hi] < limit) return {};
  const double h = static_cast<double>(x[hi]) - x[lo];
  if (h == 0) return {Evaluation::kSameAbscissae, 0};
  const double a = (at - x[lo]) / h;
  const double b = (x[hi] - at) / h;
  // a and b weight the upper and the lower end and add up to 1; the cubic terms vanish at both
  // ends, so the curve meets the points. Between (0, 0) and (1, 1) with second derivatives 0 and
  // -3, at = 0.5 gives 0.5 + (-0.375 * -3) / 6 = 0.6875.
  const double v = a * y[hi] + b * y[lo] + ((a * a * a - a) * y2[hi] + (b * b * b - b) * y2[lo]) * (h * h) / 6;
  return {Evaluation::kValue, static_cast<float>(v)};
}

void RotatePoint(double& x, double& y, double angle, double xll, double yll) {
  const double dx = x - xll;
  const double dy = y - yll;
  const double r = std::sqrt(dx * dx + dy * dy);
  // Polar form: r is kept and the direction reduced by angle. For the corner itself r is 0, so the
  // direction chosen at dx = 0 has no effect.
  const double a = dx == 0 ? (dy > 0 ? 1.570796326795 : -1.570796326795) : std::atan2(dy, dx);
  x = xll + std::cos(a - angle) * r;
  y = yll + std::sin(a - angle) * r;
}

}  // namespace splines

namespace {

// A matrix of a type that memory_handling has no allocator for; code 1 when the
// memory is short.
template <typename T>
Matrix<T> AllocateMatrix(memory_handling& owner, int maxRow, int maxCol) {
  try {
    return Matrix<T>(maxRow, maxCol);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  owner.MemoryError(1);
}

}  // namespace

TSplines::TSplines(std::ostream& messages, const FloatGrid& meshY, const FloatGrid& cellY, int meshRows, int rows,
                   int columns, const FloatGrid& zone, double referenceX, double referenceY,
                   double /*averageHorizontal*/, double averageVertical, float gap, double xll, double yll,
                   double cellsize, float nodata, double slope, double divisor, const FloatGrid& meshX,
                   const FloatGrid& cellX, int meshColumns)
    : messages_(messages),
      meshRows_(meshRows),
      meshColumns_(meshColumns),
      meshX_(meshX),
      meshY_(meshY),
      referenceX_(referenceX),
      referenceY_(referenceY),
      rows_(rows),
      columns_(columns),
      zone_(zone),
      cellX_(cellX),
      cellY_(cellY),
      xll_(xll),
      yll_(yll),
      nodata_(nodata),
      slope_(slope),
      averageVertical_(averageVertical),
      gap_(gap),
      s_(cellsize / divisor) {
  cellNode_ = AllocateMatrix<int>(*this, rows_, columns_);
  cellNode_.Fill(-1);

  // The extents of the mesh, from the reference point: x' over the first and the
  // last column, y' over the last and the first row.
  minX_ = maxX_ = referenceX_;
  minY_ = maxY_ = referenceY_;
  if (meshRows_ >= 1 && meshColumns_ >= 1) {
    for (int r = 1; r <= meshRows_; ++r) {
      minX_ = std::min(minX_, static_cast<double>(meshX_[r][1]));
      maxX_ = std::max(maxX_, static_cast<double>(meshX_[r][meshColumns_]));
    }
    for (int c = 1; c <= meshColumns_; ++c) {
      minY_ = std::min(minY_, static_cast<double>(meshY_[meshRows_][c]));
      maxY_ = std::max(maxY_, static_cast<double>(meshY_[1][c]));
    }
    // Rounds the extent to whole spacings and adds the node of the far edge: an extent of 1000
    // with s_ 100 gives 10.49999, cut to 10, plus 1 = 11 nodes. An empty mesh keeps 0 rows and
    // columns, and NodeOf then finds no node.
    rasterRows_ = static_cast<int>((maxY_ - minY_) / s_ + 0.49999) + 1;
    rasterColumns_ = static_cast<int>((maxX_ - minX_) / s_ + 0.49999) + 1;
  }

  // The window needs the raster size and the buffers need the window, so this order is fixed.
  // Inside the constructor the virtual calls run this class's versions, even if a derived class
  // overrides them.
  ComputeTargetWindow();
  if (!windowEmpty_) {
    const int windowRows = lastRow_ - firstRow_ + 1;
    const int windowColumns = lastColumn_ - firstColumn_ + 1;
    window_ = matrix(0, windowRows + 1, 0, windowColumns + 1);
    window_.Fill(nodata_);
    mask_ = AllocateMatrix<short>(*this, windowRows + 1, windowColumns + 1);
    MarkNeededCells();
    columnValues_ = matrix(0, windowRows + 1, 0, meshColumns_ + 1);
    columnX_ = matrix(0, windowRows + 1, 0, meshColumns_ + 1);
    for (int w = 0; w <= windowRows + 1; ++w) columnValues_[w][meshColumns_ + 1] = columnX_[w][meshColumns_ + 1] = gap_;
  }
  const std::size_t columnLength = static_cast<std::size_t>(std::max(meshRows_, 0)) + 2;
  const std::size_t rowLength = static_cast<std::size_t>(std::max(meshColumns_, 0)) + 2;
  columnAbscissae_.assign(columnLength, gap_);
  columnValuesOfOne_.assign(columnLength, gap_);
  columnY2_.assign(columnLength, gap_);
  rowY2_.assign(rowLength, gap_);
  work_.assign(2 * std::max(columnLength, rowLength), 0.0);

  rotatedReferenceX_ = referenceX_;
  rotatedReferenceY_ = referenceY_;
  RotatePoint(rotatedReferenceX_, rotatedReferenceY_, slope_);
}

void TSplines::RotatePoint(double& x, double& y, double angle) const { splines::RotatePoint(x, y, angle, xll_, yll_); }

void TSplines::FailSameAbscissae(float xLo, int lo, float xHi, int hi) const {
  std::ostringstream text;
  text << "The two input coordinates " << xLo << " (index " << lo << ") \n"
       << "and " << xHi << " (index " << hi << ") for the 1-D-Splineevaluation are the same!\n";
  Fail(messages_, text.str(), 82);
}

void TSplines::ComputeSecondDerivatives(const float* x, const float* y, int first, int last, double slopeFirst,
                                        double slopeLast, float* y2) {
  if (last < first) return;
  const std::size_t needed = 2 * (static_cast<std::size_t>(last) + 1);
  if (work_.size() < needed) work_.resize(needed);  // only for runs longer than the mesh
  const splines::SameAbscissae same =
      splines::SecondDerivatives(x, y, first, last, slopeFirst, slopeLast, y2, work_.data());
  if (same.Found()) FailSameAbscissae(x[same.lo], same.lo, x[same.hi], same.hi);
}

void TSplines::EvaluateSpline(const float* x, const float* y, int& lo, int& hi, const float* y2, int count, double at,
                              float& out, float gap, float missing) const {
  splines::Bracket bracket{lo, hi};
  const splines::Evaluation e = splines::Evaluate(x, y, y2, count, at, gap, bracket);
  // Written back before the failure check, because the message reads the coinciding abscissae
  // through lo and hi. A caller that keeps both between calls lets the next search start at this
  // interval.
  lo = bracket.lo;
  hi = bracket.hi;
  if (e.kind == splines::Evaluation::kSameAbscissae) FailSameAbscissae(x[lo], lo, x[hi], hi);
  out = e.kind == splines::Evaluation::kValue ? e.value : missing;
}

// Values 5, 7, gap, 3 form the runs 1..2 and 4..4 and give y2 = 0, 0, gap, 0. A run of a single
// point yields no value later, since Evaluate needs two valid ends.
void TSplines::FitRuns(const float* x, const float* values, int count, float* y2) {
  const double valid = static_cast<double>(gap_) + 0.01;
  int i = 1;
  while (i <= count) {
    // Negated so that a NaN, which fails the comparison, also counts as a gap.
    if (!(values[i] > valid)) {
      y2[i] = gap_;
      ++i;
      continue;
    }
    int last = i;
    while (last < count && values[last + 1] > valid) ++last;
    ComputeSecondDerivatives(x, values, i, last, splines::kNatural, splines::kNatural, y2);
    i = last + 1;
  }
}

void TSplines::ComputeColumnSplines(const FloatGrid& values, FloatGrid& secondDerivatives) {
  if (meshRows_ <= 1) return;
  float* x = columnAbscissae_.data();
  float* v = columnValuesOfOne_.data();
  float* y2 = columnY2_.data();
  // From the top: the abscissae decrease along the column.
  for (int c = 1; c <= meshColumns_; ++c) {
    for (int r = 1; r <= meshRows_; ++r) {
      x[r] = meshY_[r][c];
      v[r] = values[r][c];
    }
    FitRuns(x, v, meshRows_, y2);
    for (int r = 1; r <= meshRows_; ++r) secondDerivatives[r][c] = y2[r];
  }
}

// Expects secondDerivatives from ComputeColumnSplines for these same values. The column pass fills
// columnValues_ and columnX_, and the row pass fits splines across the columns, so it can start
// only when every column is done.
void TSplines::Interpolate(const FloatGrid& values, const FloatGrid& secondDerivatives, FloatGrid& target) {
  if (!windowEmpty_) {
    const int n = meshRows_;
    const int m = meshColumns_;
    float* xa = columnAbscissae_.data();
    float* ya = columnValuesOfOne_.data();
    float* y2a = columnY2_.data();
    // Column pass: every column's spline and its x' on the window's raster rows.
    for (int c = 1; c <= m; ++c) {
      // Reversed because Evaluate needs increasing abscissae. The second derivatives fitted from
      // the top are reused as they are, since the direction of travel does not affect them.
      for (int i = 1; i <= n; ++i) {
        const int r = n - i + 1;  // bottom to top
        const float y = meshY_[r][c];
        // A station without y' is placed by its row: with n = 4, row 2 lies two average spacings
        // above the rotated reference.
        xa[i] = y > gap_ ? y : static_cast<float>((n - r) * averageVertical_ + rotatedReferenceY_);
        ya[i] = values[r][c];
        y2a[i] = secondDerivatives[r][c];
      }
      xa[n + 1] = ya[n + 1] = y2a[n + 1] = gap_;
      int lo = 1;
      int hi = 1;
      int f = 2;  // the mesh row below the raster row, f - 1 the one above
      for (int r = firstRow_; r <= lastRow_; ++r) {
        const double y = minY_ + (rasterRows_ - r) * s_;
        // Stations closer than one cell: as many mesh rows as lie above the raster row.
        while (f < n && meshY_[f][c] > y) ++f;
        const int w = r - firstRow_ + 1;
        double x = meshX_[1][c];
        if (n > 1) {
          const double x1 = meshX_[f - 1][c];
          const double y1 = meshY_[f - 1][c];
          const double x2 = meshX_[f][c];
          const double y2 = meshY_[f][c];
          // x' follows the straight line through stations f - 1 and f: y' 300 and 200 with x' 10
          // and 14 give 12 at y = 250. Above the first or below the last station the same line is
          // extended.
          if (y2 != y1)
            x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
          else
            x = x1;
        }
        columnX_[w][c] = static_cast<float>(x);
        EvaluateSpline(xa, ya, lo, hi, y2a, n, y, columnValues_[w][c], gap_, gap_);
      }
    }
    // Row pass: every window row's spline through the columns, at the needed nodes.
    float* y2 = rowY2_.data();
    for (int r = firstRow_; r <= lastRow_; ++r) {
      const int w = r - firstRow_ + 1;
      const float* xs = columnX_[w];
      const float* vs = columnValues_[w];
      FitRuns(xs, vs, m, y2);
      y2[m + 1] = gap_;
      const short* needed = mask_[w];
      float* out = window_[w];
      int lo = 1;
      int hi = 1;
      for (int c = firstColumn_; c <= lastColumn_; ++c) {
        const int k = c - firstColumn_ + 1;
        // Skipped nodes keep the nodata_ filled in by the constructor, and no cell refers to them.
        // lo and hi stay where they are, and the next search covers the distance.
        if (!needed[k]) continue;
        const double x = minX_ + (c - 1) * s_;
        EvaluateSpline(xs, vs, lo, hi, y2, m, x, out[k], gap_, nodata_);
      }
    }
  }
  CopyToModelGrid(target);
}

bool TSplines::NodeOf(int row, int column, int& rasterRow, int& rasterColumn) const {
  if (rasterRows_ < 1 || rasterColumns_ < 1) return false;
  const double limit = static_cast<double>(nodata_) + 0.01;
  const float x = cellX_[row][column];
  const float y = cellY_[row][column];
  // Negated so that a NaN in the zone or a coordinate makes the cell invalid.
  if (!(zone_[row][column] >= limit && x >= limit && y >= limit)) return false;
  // Rows up from the bottom of the raster (rounded) and columns right of its left
  // edge (truncated); the node lies on the raster when both truncate into it.
  const double up = (y - minY_) / s_ + 0.4999;
  // With minX_ and minY_ 0, s_ 100 and 11 raster rows, x = y = 260 gives right 2.6 and up 3.0999:
  // column 3 at x' 200 and row 11 - 3 = 8 at y' 300.
  const double right = (x - minX_) / s_;
  // The limit is -1 because the casts truncate toward zero: a cell less than one spacing left of
  // the raster still gets column 1. The test must precede the casts, since converting a double
  // outside the range of int is undefined.
  if (!(up > -1 && up < rasterRows_ && right > -1 && right < rasterColumns_)) return false;
  rasterRow = rasterRows_ - static_cast<int>(up);
  rasterColumn = static_cast<int>(right) + 1;
  return true;
}

void TSplines::ComputeTargetWindow() {
  int top = rasterRows_ + 1;
  int bottom = 0;
  int left = rasterColumns_ + 1;
  int right = 0;
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= columns_; ++c) {
      int nr = 0;
      int nc = 0;
      if (!NodeOf(r, c, nr, nc)) continue;
      top = std::min(top, nr);
      bottom = std::max(bottom, nr);
      left = std::min(left, nc);
      right = std::max(right, nc);
    }
  // Raster rows start at 1, so a bottom still at 0 means that no cell has a node.
  windowEmpty_ = bottom == 0;
  if (windowEmpty_) {
    firstRow_ = firstColumn_ = 0;
    lastRow_ = lastColumn_ = -1;
    return;
  }
  firstRow_ = std::max(1, top - 1);
  lastRow_ = std::min(rasterRows_, bottom + 1);
  firstColumn_ = std::max(1, left - 1);
  lastColumn_ = std::min(rasterColumns_, right + 1);
}

void TSplines::MarkNeededCells() {
  if (windowEmpty_) return;
  // The matrix has columns 0 to windowColumns + 1, two more than the window. Raster columns 3 to
  // 10 give a stride of 10, and the node at w = 2, k = 5 gets offset 25.
  const int stride = lastColumn_ - firstColumn_ + 3;  // of the window matrix
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= columns_; ++c) {
      int nr = 0;
      int nc = 0;
      if (!NodeOf(r, c, nr, nc)) continue;
      // CopyToModelGrid uses the offset unchecked, so a cell whose node lies outside the window
      // must keep its -1.
      if (nr < firstRow_ || nr > lastRow_ || nc < firstColumn_ || nc > lastColumn_) continue;
      const int w = nr - firstRow_ + 1;
      const int k = nc - firstColumn_ + 1;
      mask_[w][k] = 1;
      cellNode_[r][c] = w * stride + k;
    }
}

void TSplines::CopyToModelGrid(FloatGrid& target) const {
  // Read with the flat offsets of MarkNeededCells, so the rows of window_ must lie one after
  // another at that same stride. With an empty window every node is -1: nothing is read and target
  // is filled with nodata_.
  const float* window = window_.data();
  for (int r = 1; r <= rows_; ++r) {
    const int* node = cellNode_[r];
    float* out = target[r];
    for (int c = 1; c <= columns_; ++c) out[c] = node[c] < 0 ? nodata_ : window[node[c]];
  }
}
