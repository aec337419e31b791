// The methods of the interpolator: the anisotropy with its rotated coordinates, the
// average distances between stations, the value of a cell (method, scaling,
// limits, scenario) and of a point, with the per-cell caches of the step.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/ParallelRows.h"
#include "meteo/meteointerpol.h"

namespace {

// Turns station values into values for the basin's cells or for a single point. SetupAnisotropy
// comes first, because the average distances and the IDW cache read the rotated station
// coordinates it fills. In a step, UpdateValidity and PrepareScenarios have to precede FillCells,
// which takes each cell through MethodValueAt and then through scaling, limits and scenario. The
// caches, nearestScenario_ and counted_ share one cell numbering, row by row without the cells
// outside the zones, so the loops that build and read them must skip the same cells.
// InterpolateAtPoint works without these caches and refreshes the validity itself.
constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }
constexpr double kHalfPi = 1.570796326795;

// A point rotated about the lower-left corner by -slope: its rotated coordinates and
// its distance from the corner.
struct Rotated {
  double x = 0;
  double y = 0;
  double r = 0;
};
// The slope is in radians, and a point lying in the direction of the slope ends up level with the
// corner. With a slope of 0.5236 (30 degrees), a point 100 east and 57.7 north of the corner has r
// = 115.5 and lands 115.5 east and 0 north of it.
Rotated Rotate(double x, double y, double xll, double yll, double slope) {
  const double dx = x - xll;
  const double dy = y - yll;
  const double r = std::sqrt(dx * dx + dy * dy);
  // The corner itself also takes the dx == 0 branch; its r is 0, so the angle chosen there has no
  // effect.
  const double a = dx == 0 ? (dy > 0 ? kHalfPi : -kHalfPi) : std::atan2(dy, dx);
  return {xll + std::cos(a - slope) * r, yll + std::sin(a - slope) * r, r};
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void meteointerpol::CreateRotatedCoordinateGrids() {
  // Two neighbouring records are needed, x in the first and y in the next. The search ends one
  // short of kLast so that index + 1 is still a record of the table; index stays 0 if nothing is
  // free.
  GridTable& table = *Grids();
  int index = 0;
  for (int i = GridTable::kFirst; i <= GridTable::kLast - 1 && index == 0; ++i)
    if (!table[i].data && !table[i].label) index = i;
  const auto full = [&] {
    std::ostringstream text;
    text << "no more free grids in memeory, (max. " << GridTable::kNoFreeRecord << ")!\n";
    Fail(Messages(), text.str(), 12);
  };
  if (index == 0) full();
  // Only the record right after the first free one is tried; if it is taken, the set-up fails.
  if (table[index + 1].data || table[index + 1].label) full();
  FloatGrid& xr = CreateGrid(index, "CoordXRot_" + name_, "CoordXRot_" + name_, 0);
  FloatGrid& yr = CreateGrid(index + 1, "CoordYRot_" + name_, "CoordYRot_" + name_, 0);
  rotatedXIndex_ = index;
  rotatedYIndex_ = index + 1;
  const GridGeometry& g = Geometry();
  for (int r = 1; r <= g.nrows; ++r) {
    for (int c = 1; c <= g.ncols; ++c) {
      const float x = (*coordX_)[r][c];
      // Cells without coordinates get nodata in both grids, as rotating the nodata number would
      // give a plausible but meaningless position.
      if (x == g.nodata) {
        xr[r][c] = yr[r][c] = g.nodata;
        continue;
      }
      const Rotated p = Rotate(x, (*coordY_)[r][c], g.xllcorner, g.yllcorner, slope_);
      xr[r][c] = static_cast<float>(p.x);
      yr[r][c] = static_cast<float>(p.y);
    }
  }
  // From here on cellX_ and cellY_ give rotated positions while coordX_ and coordY_ keep the plain
  // ones. Whoever measures a distance must take station and cell from the same system.
  cellX_ = &xr;
  cellY_ = &yr;
}

// Checks the anisotropy and gives each station set its rotated coordinates. Must run again
// whenever slope, ratio or station positions change, since the later steps read xRotated and
// yRotated without checking them.
void meteointerpol::SetupAnisotropy() {
  idwMode_ = interpolation::IdwMode(idwWeight_);
  const GridGeometry& g = Geometry();
  for (StationSet& s : sets_) {
    // The slope is kept in single precision: +-90 degrees round to just beyond the
    // half circle, and are still inside it.
    constexpr float kLimit = static_cast<float>(kHalfPi);
    // Written as a negated range so that a NaN, which fails every comparison, is rejected too; the
    // ratio check below works the same way.
    if (!(slope_ >= -kLimit && slope_ <= kLimit))
      Fail(Messages(), "anisotropy slope has to range from -90 to +90 degree \n", 54);
    if (!(ratio_ > 0 && ratio_ <= 1)) Fail(Messages(), "ratio of anisotropy has to range from +1 to >0 liegen\n", 54);
    // A ratio of exactly 1 means no anisotropy: the slope is ignored and the rotated coordinates
    // are plain copies, so code that reads xRotated works either way. This is why
    // EstimateMeshOrientation sets 0.995 for a turned mesh.
    if (ratio_ == 1) {
      s.xRotated = s.x;
      s.yRotated = s.y;
      s.cornerDistance.assign(s.x.size(), 0.0);
      continue;
    }
    s.xRotated.assign(s.x.size(), 0.0);
    s.yRotated.assign(s.y.size(), 0.0);
    s.cornerDistance.assign(s.x.size(), 0.0);
    for (int k = 1; k <= s.count; ++k) {
      const Rotated p = Rotate(s.x[At(k)], s.y[At(k)], g.xllcorner, g.yllcorner, slope_);
      s.xRotated[At(k)] = p.x;
      s.yRotated[At(k)] = p.y;
      s.cornerDistance[At(k)] = p.r;
    }
  }
}

// Averages, over the stations that have one, the distance to the nearest neighbour on the right
// and above. For stations at (0,0), (1000,0), (0,800) and (1000,800), two have a right neighbour
// at 1000 and two an upper one at 800, so the averages are 1000 and 800. ChooseLookUpStations
// scales its search windows by them.
void meteointerpol::ComputeAverageStationDistances() {
  std::ostream& messages = Messages();
  messages << "calculating average horizontal and vertical distance to the next station...\n";
  const StationSet& s = sets_[0];
  double horizontal = 0;
  double vertical = 0;
  int right = 0;
  int upper = 0;
  for (int i = 1; i <= s.count; ++i) {
    double nearestRight = -1;
    double nearestUpper = -1;
    for (int j = 1; j <= s.count; ++j) {
      if (j == i) continue;
      const double dx = s.xRotated[At(j)] - s.xRotated[At(i)];
      const double dy = s.yRotated[At(j)] - s.yRotated[At(i)];
      const double d = std::sqrt(dx * dx + dy * dy);
      // The plane is split along the diagonals: steeper than 45 degrees counts as above, the
      // diagonal itself as right. Neighbours to the left or below are skipped, as are stations at
      // the same place, where dx and dy are both 0.
      if (std::fabs(dy) > std::fabs(dx) && dy > 0) {
        if (nearestUpper < 0 || d < nearestUpper) nearestUpper = d;
      } else if (std::fabs(dy) <= std::fabs(dx) && dx > 0) {
        if (nearestRight < 0 || d < nearestRight) nearestRight = d;
      }
    }
    if (nearestRight >= 0) {
      horizontal += nearestRight;
      ++right;
    }
    if (nearestUpper >= 0) {
      vertical += nearestUpper;
      ++upper;
    }
  }
  // With no neighbour in a direction the average is -9999. A negative average puts the lower bound
  // of a look-up window above its upper one, so FindStationInWindow finds nothing and BilinearAt
  // falls back to IDW.
  averageHorizontal_ = right > 0 ? horizontal / right : -9999;
  averageVertical_ = upper > 0 ? vertical / upper : -9999;
  messages << "avg. horizontal distance: " << averageHorizontal_ << " m\n";
  messages << "avg. vertical   distance: " << averageVertical_ << " m\n";
}

void meteointerpol::BuildIdwCache() {
  std::vector<double> xs;
  std::vector<double> ys;
  const float nodata = Nodata();
  const FloatGrid& zone = *(*Grids())[1].data;
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      // The cells are collected in the order in which FillCells numbers them; the position in xs
      // is later the cell argument of ValueAt.
      if (zone[row.row][c] == nodata) continue;
      xs.push_back((*cellX_)[row.row][c]);
      ys.push_back((*cellY_)[row.row][c]);
    }
  const StationSet& s = sets_[0];
  // All stations count as valid while the cache is built, because validity changes from step to
  // step; UpdateValidity sets the real flags and ValueAt receives them through stepStations_. Slot
  // 0 is unused, stations count from 1.
  valid_.assign(At(s.count) + 1, 1);
  // Must agree with cellX_: rotated cells need rotated stations.
  const bool rotated = ratio_ < 1;
  const interpolation::Stations stations{rotated ? s.xRotated.data() : s.x.data(),
                                         rotated ? s.yRotated.data() : s.y.data(), s.current.data(), valid_.data(),
                                         s.count};
  const interpolation::IdwParameters p{idwMode_, idwWeight_, maxDistance_, rotated ? static_cast<double>(ratio_) : 1.0};
  idwCache_.Build(stations, xs, ys, p);
}

// ---------------------------------------------------------------------------
// Scenarios

void meteointerpol::LoadScenarioGrid(int month) {
  // Months beyond 12 wrap round: 13 becomes 1, 24 becomes 12 and 25 becomes 1.
  const int m = month > 12 ? (month - 1) % 12 + 1 : month;
  const int index = resultIndex_ + 1;
  GridTable& table = *Grids();
  // The scenario grid lives in the record after the result. If this object already holds a grid
  // there, it is released and the record reused; otherwise the record must exist and be empty, so
  // that no other grid is overwritten.
  if (scenarioGrid_) {
    FreeGrid(index);
    scenarioGrid_ = nullptr;
  } else if (index > GridTable::kLast || table[index].label || table[index].data) {
    std::ostringstream text;
    text << "no free grid in memory for the scenario grid of " << name_ << " (record " << index << ")\n";
    Fail(Messages(), text.str(), 12);
  }
  // For a month below 1 no grid is loaded; scenarioGrid_ stays null and the scenario change is
  // then 0.
  if (m < 1 || m > 12) return;
  const std::string& file = scenarioGridNames_[At(m)];
  RegisterGrid(index, file, nullptr, nullptr, 1, "scalinggrid_" + name_, 0);
  scenarioGrid_ = &ReadRecordGrid(index, 1);
  // Set only after the grid has been read, since PrepareScenarios takes this month as the sign
  // that the right grid is in memory.
  scenarioMonth_ = m;
}

// Brings the scenario data to the current date. Methods 5 and 6 use a monthly grid and reload it
// only when the month changes; the others compute a day value for each scenario point from its
// monthly values.
void meteointerpol::PrepareScenarios() {
  const ModelDate& d = date_;
  if (scenario_.method == 5 || scenario_.method == 6) {
    const int m = d.month > 12 ? (d.month - 1) % 12 + 1 : d.month;
    if (m != scenarioMonth_) LoadScenarioGrid(m);
    return;
  }
  for (interpolation::ScenarioPoint& p : scenario_.points)
    p.day = interpolation::ScenarioDayValue(p.monthly, d.day, d.month);
}

// The change for any position, found by a fresh search; CellScenarioValue gives the same for a
// numbered cell from the stored index. Scenario points count from 0, unlike stations, so a
// negative index means none.
float meteointerpol::ScenarioValueAt(int row, int column, double x, double y) const {
  if (scenario_.method == 5 || scenario_.method == 6) return scenarioGrid_ ? (*scenarioGrid_)[row][column] : 0.0f;
  const int p = interpolation::NearestScenarioPoint(scenario_.points, static_cast<float>(x), static_cast<float>(y));
  return p < 0 ? 0.0f : scenario_.points[At(p)].day;
}

float meteointerpol::FinishValue(float value, int row, int column, double x, double y) const {
  interpolation::Finish finish{scaling_, limits_, scenario_.method, scenario_.use == 1};
  // No change is looked up for a missing value or with scenarios off; 0 is passed instead.
  const float change = finish.scenario && value != missing_ ? ScenarioValueAt(row, column, x, y) : 0.0f;
  return interpolation::FinishValue(value, missing_, finish, change);
}

// ---------------------------------------------------------------------------
// The value of a cell

float meteointerpol::IdwAt(int set, double x, double y, std::vector<double>* weights) const {
  const StationSet& s = sets_.at(At(set));
  const interpolation::Stations stations{s.x.data(), s.y.data(), s.current.data(), ValidOf(set), s.count};
  const interpolation::IdwParameters p{idwMode_, idwWeight_, maxDistance_, 1.0};
  // One weight per station, indexed like the stations from 1, hence count + 1 entries. A null
  // pointer means the caller does not want the weights.
  if (weights) weights->resize(At(s.count) + 1);
  return interpolation::Idw(stations, x, y, p, missing_, weights ? weights->data() : nullptr);
}

// Expects x and y already rotated, as the stations are; plain coordinates would give wrong
// distances whenever the ratio is below 1.
float meteointerpol::IdwAnisotropicAt(int set, double x, double y, std::vector<double>* weights) const {
  const StationSet& s = sets_.at(At(set));
  const interpolation::Stations stations{s.xRotated.data(), s.yRotated.data(), s.current.data(), ValidOf(set), s.count};
  const interpolation::IdwParameters p{idwMode_, idwWeight_, maxDistance_, static_cast<double>(ratio_)};
  if (weights) weights->resize(At(s.count) + 1);
  return interpolation::Idw(stations, x, y, p, missing_, weights ? weights->data() : nullptr);
}

float meteointerpol::ThiessenAt(int set, double x, double y) const {
  const StationSet& s = sets_.at(At(set));
  const interpolation::Stations stations{s.x.data(), s.y.data(), s.current.data(), ValidOf(set), s.count};
  const int k = interpolation::NearestStation(stations, x, y);
  return k == 0 ? missing_ : static_cast<float>(s.current[At(k)]);
}

// Any set other than 0 gets the flags of set 1. The pointer holds only until UpdateValidity next
// resizes the vectors.
const char* meteointerpol::ValidOf(int set) const { return set == 0 ? valid_.data() : valid1_.data(); }

// Derives the flags, the common value and stepStations_ from the current station values, so it has
// to run after these change and before any cell is computed. stepStations_ holds raw pointers into
// the vectors and must be renewed when they are reallocated.
void meteointerpol::UpdateValidity() {
  if (sets_.empty()) return;
  const StationSet& s = sets_[0];
  valid_.resize(At(s.count) + 1);
  // Index 0 stands for no station and is therefore never valid.
  valid_[0] = 0;
  // Valid means not below the negative of nodataValue_: if that were 900, -900 would still count
  // and -901 would not.
  for (int k = 1; k <= s.count; ++k) valid_[At(k)] = s.current[At(k)] >= -nodataValue_ ? 1 : 0;
  if (sets_.size() > 1) {
    const StationSet& s1 = sets_[1];
    valid1_.resize(At(s1.count) + 1);
    valid1_[0] = 0;
    for (int k = 1; k <= s1.count; ++k) valid1_[At(k)] = s1.current[At(k)] >= -nodataValue_ ? 1 : 0;
  }
  // The value of every cell when all valid stations agree: the first valid one.
  equalValue_ = missing_;
  for (int k = 1; k <= s.count; ++k)
    if (valid_[At(k)]) {
      equalValue_ = static_cast<float>(s.current[At(k)]);
      break;
    }
  // The Thiessen search in MethodValueAt compares these stations with coordX_ and coordY_, so it
  // needs the plain coordinates even when the ratio is below 1.
  const bool rotated = ratio_ < 1 && method_ == kIdw;
  stepStations_ =
      interpolation::Stations{rotated ? s.xRotated.data() : s.x.data(), rotated ? s.yRotated.data() : s.y.data(),
                              s.current.data(), valid_.data(), s.count};
}

void meteointerpol::BuildNearestCaches() {
  std::vector<double> xs;
  std::vector<double> ys;
  const float nodata = Nodata();
  const FloatGrid& zone = *(*Grids())[1].data;
  for (const BasinRow row : Basin())
    for (int c = row.first; c <= row.last; ++c) {
      if (zone[row.row][c] == nodata) continue;
      // Plain coordinates, since nearest stations and scenario points are both looked up
      // unrotated.
      xs.push_back((*coordX_)[row.row][c]);
      ys.push_back((*coordY_)[row.row][c]);
    }
  if (method_ == kThiessen) {
    const StationSet& s = sets_[0];
    valid_.assign(At(s.count) + 1, 1);
    const interpolation::Stations stations{s.x.data(), s.y.data(), s.current.data(), valid_.data(), s.count};
    nearestCache_.Build(stations, xs, ys);
  }
  // The nearest scenario point of every cell, by the same arithmetic as a point's.
  nearestScenario_.clear();
  // The points keep their places and only their day values change, so the index can be stored
  // once. Methods 5 and 6 read a grid and leave the list empty.
  if (scenario_.use == 1 && scenario_.method != 5 && scenario_.method != 6) {
    nearestScenario_.reserve(xs.size());
    for (std::size_t c = 0; c < xs.size(); ++c)
      nearestScenario_.push_back(
          interpolation::NearestScenarioPoint(scenario_.points, static_cast<float>(xs[c]), static_cast<float>(ys[c])));
  }
}

// Returns the raw value of a cell, or missing_, before scaling, limits and scenario. The argument
// cell must be the running number of this row and column among the cells inside the zones, as the
// caches are indexed by it.
float meteointerpol::MethodValueAt(int row, int column, std::size_t cell) const {
  switch (method_) {
    case kReadGrid:
      return (*result_)[row][column];
    case kRegression:
      if (RegressionMissingAt(row, column)) return missing_;
      return RegressionAt(row, column, (*coordX_)[row][column], (*coordY_)[row][column], (*elevation_)[row][column]);
    case kBilinearResiduals:
    case kSplineResiduals:
      // Gradient plus elevation times residual: never one value for every cell.
      return CombinedValueAt(row, column, cell);
    default:
      break;
  }
  // Placed after the first switch because those methods do not yield the common station value. For
  // the rest it saves the search, for instance when every station reports 0.
  if (sets_[0].allValuesEqual) return equalValue_;
  switch (method_) {
    case kThiessen: {
      // A negative k means the cache is absent or has no answer, and the stations are searched
      // directly; k = 0 means that no station was found.
      int k = nearestCache_.Built() ? nearestCache_.NearestAt(cell, stepStations_) : -1;
      if (k < 0) k = interpolation::NearestStation(stepStations_, (*coordX_)[row][column], (*coordY_)[row][column]);
      return k == 0 ? missing_ : static_cast<float>(sets_[0].current[At(k)]);
    }
    case kIdwRegression:
      return IdwRegressionAt(row, column, cell);
    case kBilinear:
      return BilinearAt(0, row, column, (*cellX_)[row][column], (*cellY_)[row][column]);
    case kSpline: {
      const float v = SplineAt(0, row, column);
      // SplineAt signals a missing value with the model nodata, not with missing_. The cell then
      // takes the IDW value, without a warning.
      return v == Nodata() ? IdwOfCell(row, column, cell, false) : v;
    }
    default:
      break;
  }
  // Inverse distance weighting.
  float value;
  if (idwCache_.Built()) {
    value = idwCache_.ValueAt(cell, stepStations_, missing_);
  } else {
    const double x = (*cellX_)[row][column];
    const double y = (*cellY_)[row][column];
    value = ratio_ < 1 ? IdwAnisotropicAt(0, x, y, nullptr) : IdwAt(0, x, y, nullptr);
  }
  if (value == missing_ && stationWarnings_) WarnNoStation(row, column, "bei x=");
  return value;
}

// IDW as a part or a substitute of another method; warn lets the caller keep it silent where IDW
// is only the fallback.
float meteointerpol::IdwOfCell(int row, int column, std::size_t cell, bool warn) const {
  float value;
  if (idwCache_.Built()) {
    value = idwCache_.ValueAt(cell, stepStations_, missing_);
  } else {
    const double x = (*cellX_)[row][column];
    const double y = (*cellY_)[row][column];
    value = ratio_ < 1 ? IdwAnisotropicAt(0, x, y, nullptr) : IdwAt(0, x, y, nullptr);
  }
  if (value == missing_ && warn && stationWarnings_) WarnNoStation(row, column, "x=");
  return value;
}

// Prints the position from cellX_ and cellY_, which is the rotated one under anisotropy. It writes
// to the shared message stream, the reason why FillCells keeps to one thread while warnings are
// on.
void meteointerpol::WarnNoStation(int row, int column, const char* head) const {
  Messages() << head << (*cellX_)[row][column] << ", y=" << (*cellY_)[row][column] << " "
             << "no station within the specified search radius!"
             << "\n";
}

float meteointerpol::IdwRegressionAt(int row, int column, std::size_t cell) const {
  // Regression and IDW of the residual stations, mixed by the fraction of IDW.
  const float w = IdwOfCell(row, column, cell, true);
  if (RegressionMissingAt(row, column)) return w;
  const float r =
      RegressionAt(row, column, (*coordX_)[row][column], (*coordY_)[row][column], (*elevation_)[row][column]);
  // With idwFraction_ = 0.25, a regression of 8 and an IDW value of 4 give 0.75 * 8 + 0.25 * 4 =
  // 7. If only one part exists it is taken whole, not scaled by its share.
  if (r != missing_ && w != missing_) return (1 - idwFraction_) * r + idwFraction_ * w;
  if (r != missing_) return r;
  if (w != missing_) return w;
  return missing_;
}

// Adds the value of set 0 to that of set 1 times the elevation: 12 and -0.0065 at 1000 m give 5.5.
float meteointerpol::CombinedValueAt(int row, int column, std::size_t cell) const {
  const float z = (*elevation_)[row][column];
  if (method_ == kBilinearResiduals) {
    const double x = (*cellX_)[row][column];
    const double y = (*cellY_)[row][column];
    const float gradient = BilinearAt(0, row, column, x, y);
    const float residual = BilinearAt(1, row, column, x, y);
    // Either part missing leaves the cell without a value.
    if (gradient == missing_ || residual == missing_) return missing_;
    return gradient + z * residual;
  }
  const float v0 = SplineAt(0, row, column);
  const float v1 = SplineAt(1, row, column);
  // The spline parts are tested against the model nodata, the bilinear ones above against
  // missing_, because each routine marks a gap in its own way.
  if (v0 == Nodata() || v1 == Nodata()) return IdwOfCell(row, column, cell, false);
  return v0 + z * v1;
}

float meteointerpol::CellScenarioValue(int row, int column, std::size_t cell) const {
  if (scenario_.method == 5 || scenario_.method == 6) return scenarioGrid_ ? (*scenarioGrid_)[row][column] : 0.0f;
  // Valid only with scenarios in use and after BuildNearestCaches has run for the same cells;
  // otherwise the list is empty.
  const int p = nearestScenario_[cell];
  return p < 0 ? 0.0f : scenario_.points[At(p)].day;
}

// Stores for each row the number of its first cell, so that a row can be computed without counting
// the ones before it. Rows with 4, 0 and 5 cells inside the zones start at 0, 4 and 4. Must be
// repeated if the zone grid changes.
void meteointerpol::IndexBasinCells() {
  const float nodata = Nodata();
  const FloatGrid& zone = *(*Grids())[1].data;
  const BasinRows basin = Basin();
  firstCell_.assign(At(basin.RowCount()) + 2, 0);
  std::size_t cells = 0;
  for (const BasinRow row : basin) {
    firstCell_[At(row.row)] = cells;
    for (int c = row.first; c <= row.last; ++c)
      if (zone[row.row][c] != nodata) ++cells;
  }
  counted_.assign(cells, 0);
}

void meteointerpol::FillCells() {
  // Cells outside the zones and cells without a value show the model nodata; the
  // others are finished and enter the statistics.
  const float nodata = Nodata();
  const FloatGrid& zone = *(*Grids())[1].data;
  const interpolation::Finish finish{scaling_, limits_, scenario_.method, scenario_.use == 1};
  const BasinRows basin = Basin();
  // Every cell's value depends on its own inputs alone, so the rows may go to any
  // thread; the station warnings are printed as the cells are met, so with them on
  // the rows go in order.
  const auto fillRow = [&](const BasinRow row) {
    const int r = row.row;
    const float* zones = zone[r];
    float* out = (*result_)[r];
    std::size_t cell = firstCell_[At(r)];
    for (int c = row.first; c <= row.last; ++c) {
      if (zones[c] == nodata) {
        out[c] = nodata;
        continue;
      }
      // Only cells inside the zones use up a number; counting the others would shift every cache
      // look-up after them.
      const std::size_t here = cell++;
      const float value = MethodValueAt(r, c, here);
      if (value == missing_) {
        out[c] = nodata;
        // Must be cleared explicitly, as the flag may still be set from an earlier step.
        counted_[here] = 0;
        continue;
      }
      const float change = finish.scenario ? CellScenarioValue(r, c, here) : 0.0f;
      out[c] = interpolation::FinishValue(value, missing_, finish, change);
      counted_[here] = 1;
    }
  };
  if (stationWarnings_) {
    for (const BasinRow row : basin) fillRow(row);
  } else {
    parallel::ForBasinRows(basin, fillRow);
  }
  // The statistics sum the cells in row order.
  if (!statistics_->IsOn()) return;
  // Summing after the parallel part, in a fixed order, keeps the floating-point totals independent
  // of how the rows were shared among threads.
  const std::vector<int>& rank = *Zones().rank;
  for (const BasinRow row : basin) {
    const int r = row.row;
    const float* zones = zone[r];
    const float* out = (*result_)[r];
    std::size_t cell = firstCell_[At(r)];
    for (int c = row.first; c <= row.last; ++c) {
      if (zones[c] == nodata) continue;
      // The number advances for cells without a value too, otherwise the flags of the following
      // cells would be misread.
      if (counted_[cell++])
        statistics_->AddValue(r, c, rank[static_cast<std::size_t>(static_cast<int>(zones[c]))], out[c]);
    }
  }
}

// ---------------------------------------------------------------------------
// The value of a point

float meteointerpol::InterpolateAtPoint(double x, double y, double z) {
  if (scenario_.use == 1 && scenario_.method != 5 && scenario_.method != 6)
    for (interpolation::ScenarioPoint& p : scenario_.points)
      p.day = interpolation::ScenarioDayValue(p.monthly, date_.day, date_.month);
  UpdateValidity();
  const GridGeometry& g = Geometry();
  double xr = x;
  double yr = y;
  if (ratio_ < 1 && method_ != kReadGrid) {
    const Rotated p = Rotate(x, y, g.xllcorner, g.yllcorner, slope_);
    xr = p.x;
    yr = p.y;
  }
  // The point's cell, truncated and kept on the grid.
  const auto clamp = [](double v, int low, int high) {
    // The limits are compared before the conversion, so a point far off the grid cannot overflow
    // the int.
    return v < low ? low : (v > high ? high : static_cast<int>(v));
  };
  // Row 1 is the northern one, so rows count down from nrows. With 100 rows, cells of 50 and the
  // corner at (0,0), the point (120,120) falls in row 98 and column 3. The plain x and y are used,
  // because the grid itself is not rotated.
  const int row = clamp(g.nrows - std::trunc((y - g.yllcorner) / g.cellsize), 1, g.nrows);
  const int column = clamp(std::trunc((x - g.xllcorner) / g.cellsize) + 1, 1, g.ncols);
  const auto idw = [&] { return ratio_ < 1 ? IdwAnisotropicAt(0, xr, yr, &scratch_) : IdwAt(0, x, y, &scratch_); };
  float value = missing_;
  switch (method_) {
    case kIdw:
      value = idw();
      break;
    case kRegression:
      value = RegressionAt(row, column, x, y, z);
      break;
    case kIdwRegression: {
      const float w = idw();
      const float r = RegressionAt(row, column, x, y, z);
      if (r != missing_ && w != missing_)
        value = (1 - idwFraction_) * r + idwFraction_ * w;
      else
        value = r != missing_ ? r : w;
      break;
    }
    case kThiessen:
      value = ThiessenAt(0, x, y);
      break;
    case kBilinear:
      // Row and column select the look-up stations of the cell, while the weights come from the
      // exact rotated point.
      value = BilinearAt(0, row, column, xr, yr);
      break;
    case kBilinearResiduals: {
      // The elevation of the point itself, as for the regression.
      const float gradient = BilinearAt(0, row, column, xr, yr);
      const float residual = BilinearAt(1, row, column, xr, yr);
      value = gradient == missing_ || residual == missing_ ? missing_ : static_cast<float>(gradient + z * residual);
      break;
    }
    default:
      // Uses the coordinates of the cell, not of the point, so all points within a cell get the
      // same station.
      value = ThiessenAt(0, (*coordX_)[row][column], (*coordY_)[row][column]);
      break;
  }
  // A gap is returned as missing_, whereas FillCells writes the model nodata.
  if (value == missing_) return value;
  return FinishValue(value, row, column, x, y);
}
