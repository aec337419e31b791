// The spline methods 7 and 8: the columns of the station mesh, and the splines of
// each step resampled onto the model grid.

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "framework/ModelError.h"
#include "meteo/TSplines.h"
#include "meteo/meteointerpol.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }
// The window tolerance t: a neighbour lies (1 - t) to (1 + t) average distances in its
// direction and within t of them across it.
constexpr double kTolerance = 0.25;

}  // namespace

void meteointerpol::BuildSplineMesh() {
  const StationSet& s = sets_[0];
  const int n = s.count;
  const double t = kTolerance;
  const double h = averageHorizontal_;
  const double v = averageVertical_;

  // Columns of stations, each from top to bottom, in the order found: a column starts
  // at the unassigned station with the smallest x' and follows the windows below and
  // above it.
  std::vector<int> unassigned(At(n) + 1, 1);
  unassigned[0] = 0;
  std::vector<std::deque<int>> columns;
  while (AnyStationUnassigned(unassigned, n)) {
    int start = 0;
    for (int k = 1; k <= n; ++k)
      if (unassigned[At(k)] && (start == 0 || s.xRotated[At(k)] < s.xRotated[At(start)])) start = k;
    std::deque<int> column{start};
    unassigned[At(start)] = 0;
    for (int p = start;;) {
      const int below =
          FindStationInWindow(s.xRotated[At(p)], s.yRotated[At(p)], -t * h, t * h, -(1 + t) * v, -(1 - t) * v);
      if (below == 0 || !unassigned[At(below)]) break;
      column.push_back(below);
      unassigned[At(below)] = 0;
      p = below;
    }
    for (int p = start;;) {
      const int above =
          FindStationInWindow(s.xRotated[At(p)], s.yRotated[At(p)], -t * h, t * h, (1 - t) * v, (1 + t) * v);
      if (above == 0 || !unassigned[At(above)]) break;
      column.push_front(above);
      unassigned[At(above)] = 0;
      p = above;
    }
    columns.push_back(std::move(column));
  }
  for (const std::deque<int>& column : columns)
    if (column.size() != columns.front().size())
      Fail(Messages(),
           "Error converting the station coordinates into a grid:\nThe actual version of Tarvel-QEL accepts only "
           "station meshs\nwith an equal number of more or less equally spaced stations\nin each column, whereas the "
           "total number of both, rows \nand columns, are each virtually unlimited\n",
           70);
  if (columns.empty()) return;  // no station: every cell goes to IDW

  meshColumns_ = static_cast<int>(columns.size());
  meshRows_ = static_cast<int>(columns.front().size());
  meshStation_ = Matrix<int>(meshRows_, meshColumns_);
  meshX_ = matrix(0, meshRows_, 0, meshColumns_);
  meshY_ = matrix(0, meshRows_, 0, meshColumns_);
  meshValues_ = matrix(0, meshRows_, 0, meshColumns_);
  meshDerivatives_ = matrix(0, meshRows_, 0, meshColumns_);
  for (int c = 1; c <= meshColumns_; ++c)
    for (int r = 1; r <= meshRows_; ++r) {
      const int k = columns[At(c - 1)][At(r - 1)];
      meshStation_[r][c] = k;
      meshX_[r][c] = static_cast<float>(s.xRotated[At(k)]);
      meshY_[r][c] = static_cast<float>(s.yRotated[At(k)]);
    }
  if (method_ == kSplineResiduals) {
    residualSpline_ = matrix(0, Rows(), 0, Columns());
    residualSpline_.Fill(Nodata());
  }
  const GridGeometry& g = Geometry();
  splines_ = std::make_unique<TSplines>(Messages(), meshY_, *cellY_, meshRows_, Rows(), Columns(), *(*Grids())[1].data,
                                        meshX_[meshRows_][1], meshY_[meshRows_][1], h, v, splines::kGap, g.xllcorner,
                                        g.yllcorner, g.cellsize, g.nodata, slope_, 1.0, meshX_, *cellX_, meshColumns_);
}

void meteointerpol::ResampleSplines() {
  const int sets = method_ == kSplineResiduals ? 2 : 1;
  for (int set = 0; set < sets; ++set) {
    FloatGrid& target = set == 0 ? *result_ : residualSpline_;
    if (!splines_) {
      target.Fill(Nodata());
      continue;
    }
    // A missing station value is a gap of the mesh, whatever the section's nodata.
    const std::vector<double>& current = sets_[At(set)].current;
    for (int r = 1; r <= meshRows_; ++r) {
      const int* station = meshStation_[r];
      float* value = meshValues_[r];
      for (int c = 1; c <= meshColumns_; ++c) {
        const double x = current[At(station[c])];
        value[c] = x < -nodataValue_ ? splines::kGap : static_cast<float>(x);
      }
    }
    splines_->ComputeColumnSplines(meshValues_, meshDerivatives_);
    splines_->Interpolate(meshValues_, meshDerivatives_, target);
  }
}

float meteointerpol::SplineAt(int set, int row, int column) const {
  return set == 0 ? (*result_)[row][column] : residualSpline_[row][column];
}
