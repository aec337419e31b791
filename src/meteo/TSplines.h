#pragma once
// The bicubic spline kernel of the interpolation methods 7 ("bicubic spline") and 8
// ("SPLINERES"): the values of a regular station mesh resampled onto the model grid.
//
// The mesh is a set of columns of stations in the rotated frame (x', y'), each column
// ordered from top to bottom, all with the same number of stations. Each step natural
// cubic splines are fitted along every mesh column (in y') and evaluated on the rows
// of a raster with the model's cell size; along every raster row natural splines are
// fitted through the columns' values (in x') and evaluated at the raster nodes of the
// model cells. Splines are fitted over runs of valid values only: a gap (a value at
// or below the gap value + 0.01) cuts a column or a row, and a cell that no run
// covers gets the model nodata, which the interpolator fills by IDW.
//
// Arrays and matrices are indexed from 1. Gaps, the holes between runs and the entry
// after the last one of every array hold the gap value: the kernel never takes the
// model nodata for a value, whatever number it is.

#include <iosfwd>
#include <string_view>
#include <vector>

#include "framework/memory_handling.h"

namespace splines {

// The value that marks gaps, the holes between runs and the ends of the arrays.
constexpr float kGap = -9999.0f;
// An end slope above this gives a natural end (second derivative 0).
constexpr double kNaturalSlope = 9.9e29;
// The end slope that the kernel passes: natural ends.
constexpr double kNatural = 1e30;

// The interval [lo, hi] of the last evaluation along an array, where the next one
// starts its search.
struct Bracket {
  int lo = 1;
  int hi = 1;
};

// Two abscissae that coincide, by their indices (both 0 when none do).
struct SameAbscissae {
  int lo = 0;
  int hi = 0;
  bool Found() const { return lo != 0; }
};

// Second derivatives y2[first..last] of the cubic spline through (x[i], y[i]),
// i = first..last; an end slope above kNaturalSlope gives a natural end, one point
// the second derivative 0. The abscissae may increase or decrease along the run.
// work holds 2 * (last + 1) doubles. Two abscissae that coincide are returned and
// y2 is left as it was.
SameAbscissae SecondDerivatives(const float* x, const float* y, int first, int last, double slopeFirst,
                                double slopeLast, float* y2, double* work);

// The spline through (x[1..count], y[1..count]) with second derivatives y2 at `at`;
// the arrays hold one more entry, count + 1, with the gap value. The bracket moves
// from where it is to the interval that holds `at`.
struct Evaluation {
  enum Kind { kValue, kMissing, kSameAbscissae } kind = kMissing;
  float value = 0;  // kValue only
};
Evaluation Evaluate(const float* x, const float* y, const float* y2, int count, double at, float gap, Bracket& bracket);

// The point turned about (xll, yll) by -angle (radians).
void RotatePoint(double& x, double& y, double angle, double xll, double yll);

}  // namespace splines

class TSplines : public memory_handling {
 public:
  // The mesh matrices (mesh rows x mesh columns) and the cell grids (grid rows x grid
  // columns) are borrowed and must outlive the object; the reference point is x', y'
  // of the bottom station of the first mesh column; H and V are the average
  // horizontal and vertical station distances (the resampling needs only V), the
  // raster spacing is cell size / divisor, the slope in radians.
  TSplines(std::ostream& messages, const FloatGrid& meshY, const FloatGrid& cellY, int meshRows, int rows, int columns,
           const FloatGrid& zone, double referenceX, double referenceY, double averageHorizontal,
           double averageVertical, float gap, double xll, double yll, double cellsize, float nodata, double slope,
           double divisor, const FloatGrid& meshX, const FloatGrid& cellX, int meshColumns);
  ~TSplines() override = default;
  TSplines(const TSplines&) = delete;
  TSplines& operator=(const TSplines&) = delete;

  // The point turned about the lower-left corner by -angle.
  virtual void RotatePoint(double& x, double& y, double angle) const;
  // Second derivatives y2[first..last] of the spline through the points first..last
  // (code 82 when two abscissae coincide).
  virtual void ComputeSecondDerivatives(const float* x, const float* y, int first, int last, double slopeFirst,
                                        double slopeLast, float* y2);
  // The spline's value at `at` into out, or `missing` where it has none; lo and hi
  // are the bracket hints (code 82 when the interval has no length).
  virtual void EvaluateSpline(const float* x, const float* y, int& lo, int& hi, const float* y2, int count, double at,
                              float& out, float gap, float missing) const;
  // The second derivatives of every mesh column's runs of valid values.
  virtual void ComputeColumnSplines(const FloatGrid& values, FloatGrid& secondDerivatives);
  // The mesh values resampled onto the target grid (grid rows x grid columns).
  virtual void Interpolate(const FloatGrid& values, const FloatGrid& secondDerivatives, FloatGrid& target);
  // The raster rows and columns that the model cells use, widened by one.
  virtual void ComputeTargetWindow();
  // Every cell gets the value of its raster node, the model nodata where it has none.
  virtual void CopyToModelGrid(FloatGrid& target) const;
  // The raster nodes of the valid cells inside the window.
  virtual void MarkNeededCells();

  int RasterRows() const { return rasterRows_; }
  int RasterColumns() const { return rasterColumns_; }
  // The window of raster rows and columns; empty when no valid cell falls on the raster.
  bool WindowEmpty() const { return windowEmpty_; }
  int FirstWindowRow() const { return firstRow_; }
  int LastWindowRow() const { return lastRow_; }
  int FirstWindowColumn() const { return firstColumn_; }
  int LastWindowColumn() const { return lastColumn_; }
  double MinX() const { return minX_; }
  double MaxX() const { return maxX_; }
  double MinY() const { return minY_; }
  double MaxY() const { return maxY_; }

 protected:
  std::ostream& MemoryMessages() override { return messages_; }
  std::string_view MemoryOwnerName() const override { return "TSplines"; }

 private:
  // The raster node of a valid cell; false for a cell that is not valid or whose node
  // lies outside the raster.
  bool NodeOf(int row, int column, int& rasterRow, int& rasterColumn) const;
  // The second derivatives of the runs of valid values in values[1..count]; the
  // entries outside runs get the gap value.
  void FitRuns(const float* x, const float* values, int count, float* y2);
  [[noreturn]] void FailSameAbscissae(float xLo, int lo, float xHi, int hi) const;

  std::ostream& messages_;

  // The mesh (borrowed): x' and y' of every station, mesh rows x mesh columns.
  int meshRows_;
  int meshColumns_;
  const FloatGrid& meshX_;
  const FloatGrid& meshY_;
  double referenceX_;  // x', y' of the bottom station of the first column
  double referenceY_;
  double rotatedReferenceX_ = 0;  // the reference point turned once more by the slope
  double rotatedReferenceY_ = 0;

  // The model grid (borrowed).
  int rows_;
  int columns_;
  const FloatGrid& zone_;
  const FloatGrid& cellX_;  // x' of every cell
  const FloatGrid& cellY_;
  double xll_;
  double yll_;
  float nodata_;
  double slope_;            // radians
  double averageVertical_;  // V, m: the spacing of a mesh row without its y'
  float gap_;

  // The raster: spacing s, extents of the mesh, rows counted from the top.
  double s_;
  double minX_ = 0;
  double maxX_ = 0;
  double minY_ = 0;
  double maxY_ = 0;
  int rasterRows_ = 0;
  int rasterColumns_ = 0;
  bool windowEmpty_ = true;
  int firstRow_ = 0;
  int lastRow_ = -1;
  int firstColumn_ = 0;
  int lastColumn_ = -1;
  // Window row w, column k is raster row firstRow_ + w - 1, column firstColumn_ + k - 1.
  FloatGrid window_;    // resampled values at the needed nodes
  Matrix<short> mask_;  // 1 where a model cell falls
  // Per model cell the offset of its node in window_, -1 for none.
  Matrix<int> cellNode_;

  // Work of the passes, per window row and mesh column (the entry after the last
  // mesh column holds the gap value): the column splines' values and the columns' x'.
  FloatGrid columnValues_;
  FloatGrid columnX_;
  // One column (bottom to top in the column pass) and one row.
  std::vector<float> columnAbscissae_;
  std::vector<float> columnValuesOfOne_;
  std::vector<float> columnY2_;
  std::vector<float> rowY2_;
  std::vector<double> work_;  // of the tridiagonal solution
};
