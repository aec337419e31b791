// Station meshes of methods 5 to 8: the orientation of the mesh, the look-up
// stations of the bilinear methods, the columns of the spline mesh and the values
// of a cell.

#include <array>
#include <cmath>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }
constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 1.570796326795;
// The window tolerance: a neighbour lies within (1 - t) to (1 + t) average distances
// in its direction and within t of them across it.
constexpr double kTolerance = 0.25;

// The corners of a cell's look-up stations, in the order of their index grids.
enum Corner { kUpperRight = 0, kUpperLeft = 1, kLowerLeft = 2, kLowerRight = 3 };

}  // namespace

void meteointerpol::EstimateMeshOrientation() {
  const StationSet& s = sets_[0];
  const int n = s.count;
  // A mesh needs a neighbour for its stations: below two stations it has no
  // direction and no look-up stations.
  if (n < 2) {
    std::ostringstream text;
    text << "error in " << name_ << ": interpolation method " << method_
         << " needs a mesh of at least two stations, but " << s.fileName << " holds " << n << "\n";
    Fail(Messages(), text.str(), 70);
  }

  // The neighbour of each station: the nearest one that did not choose it, unless one
  // that did is clearly nearer (B, Bj, the last one nearer than D).
  std::vector<int> neighbour(At(n) + 1, 0);
  std::vector<double> direction(At(n) + 1, 0.0);   // degrees, folded into -90..90
  std::vector<int> directionClass(At(n) + 1, -1);  // -1: no neighbour, not counted
  std::array<double, 37> histogram{};
  for (int i = 1; i <= n; ++i) {
    bool defined = false;
    double d = 0;  // D, squared
    int nearest = 0;
    double fallback = 0;  // B, squared
    int fallbackStation = 0;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double dx = s.x[At(j)] - s.x[At(i)];
      const double dy = s.y[At(j)] - s.y[At(i)];
      const double d2 = dx * dx + dy * dy;
      if (!defined || d2 < d) {
        fallback = d2;
        fallbackStation = j;
        if (neighbour[At(j)] != i) {
          d = d2;
          nearest = j;
          defined = true;
        }
      }
    }
    if (defined) {
      if (d > 0 && 1.01 * fallback < d) nearest = fallbackStation;
    } else {
      // Every other station chose this one: it takes the fallback.
      nearest = fallbackStation;
    }
    neighbour[At(i)] = nearest;
    if (nearest == 0) continue;
    double a = std::atan2(s.y[At(nearest)] - s.y[At(i)], s.x[At(nearest)] - s.x[At(i)]);
    if (a > kHalfPi)
      a -= kPi;
    else if (a < -kHalfPi)
      a += kPi;
    const double degrees = a * (180 / kPi);
    // Class k holds the directions within 5 degrees of 10 k, modulo 180.
    const int k = static_cast<int>(std::fmod(degrees + 365, 360) / 10) % 18;
    direction[At(i)] = degrees;
    directionClass[At(i)] = k;
    histogram[At(k)] += 1;
  }

  // The modal class: the first with the largest count.
  int modal = 0;
  for (int k = 1; k <= 35; ++k)
    if (histogram[At(k)] > histogram[At(modal)]) modal = k;

  // The mean direction of the modal class; a mesh is the same turned by 90 degrees.
  double sum = 0;
  int counted = 0;
  for (int i = 1; i <= n; ++i) {
    if (directionClass[At(i)] != modal) continue;
    double d = std::fmod(direction[At(i)] + 360, 180);
    if (modal == 0 && d > 5) d -= 180;
    if (10.0 * modal - 5 <= d && d <= 10.0 * modal + 5) {
      sum += d;
      ++counted;
    }
  }
  double mean = counted > 0 ? sum / counted : 0;
  if (mean > 45) mean -= 90;
  slope_ = static_cast<float>(mean);
  if (std::fabs(slope_) > 0.001) {
    ratio_ = 0.995f;
  } else {
    ratio_ = 1;
    slope_ = 0;
  }
}

void meteointerpol::ChooseLookUpStations(int setCount) {
  std::ostream& messages = Messages();
  messages << "choosing look-up-stations...";
  const StationSet& mesh = sets_[0];
  const double h = averageHorizontal_;
  const double v = averageVertical_;
  const double t = kTolerance;
  // The stations of set 0 in the window beside station p (none from no station).
  const auto window = [&](int p, double xlo, double xhi, double ylo, double yhi) {
    if (p == 0) return 0;
    return FindStationInWindow(mesh.xRotated[At(p)], mesh.yRotated[At(p)], xlo, xhi, ylo, yhi);
  };
  const auto left = [&](int p) { return window(p, -(1 + t) * h, -(1 - t) * h, -t * v, t * v); };
  const auto right = [&](int p) { return window(p, (1 - t) * h, (1 + t) * h, -t * v, t * v); };
  const auto above = [&](int p) { return window(p, -t * h, t * h, (1 - t) * v, (1 + t) * v); };
  const auto below = [&](int p) { return window(p, -t * h, t * h, -(1 + t) * v, -(1 - t) * v); };

  const float nodata = Nodata();
  const FloatGrid& zone = *(*Grids())[1].data;
  lookUp_.assign(At(setCount), Matrix<std::array<int, 4>>(Rows(), Columns()));
  for (int set = 0; set < setCount; ++set) {
    const StationSet& s = sets_[At(set)];
    Matrix<std::array<int, 4>>& corners = lookUp_[At(set)];
    for (const BasinRow row : Basin()) {
      const float* zones = zone[row.row];
      const float* xs = (*cellX_)[row.row];
      const float* ys = (*cellY_)[row.row];
      std::array<int, 4>* out = corners[row.row];
      for (int c = row.first; c <= row.last; ++c) {
        if (zones[c] == nodata) continue;
        const double x = xs[c];
        const double y = ys[c];
        int nearest = 0;
        double best = 1e30;
        for (int k = 1; k <= s.count; ++k) {
          const double dx = s.xRotated[At(k)] - x;
          const double dy = s.yRotated[At(k)] - y;
          const double d = std::sqrt(dx * dx + dy * dy);
          if (d < best) {
            best = d;
            nearest = k;
          }
        }
        if (nearest == 0) continue;
        std::array<int, 4>& q = out[c];
        const bool isRight = s.xRotated[At(nearest)] - x > 0;
        const bool isUpper = s.yRotated[At(nearest)] - y > 0;
        if (isRight && isUpper) {
          q[kUpperRight] = nearest;
          q[kUpperLeft] = left(nearest);
          q[kLowerLeft] = below(q[kUpperLeft]);
          q[kLowerRight] = below(nearest);
        } else if (isRight) {
          q[kLowerRight] = nearest;
          q[kLowerLeft] = left(nearest);
          q[kUpperLeft] = above(q[kLowerLeft]);
          q[kUpperRight] = above(nearest);
        } else if (isUpper) {
          q[kUpperLeft] = nearest;
          q[kLowerLeft] = below(nearest);
          q[kLowerRight] = right(q[kLowerLeft]);
          q[kUpperRight] = right(nearest);
        } else {
          q[kLowerLeft] = nearest;
          q[kUpperLeft] = above(nearest);
          q[kUpperRight] = right(q[kUpperLeft]);
          q[kLowerRight] = right(nearest);
        }
      }
      messages << ".";
    }
    messages << "\n";
  }
}

int meteointerpol::FindStationInWindow(double px, double py, double xlo, double xhi, double ylo, double yhi) const {
  // The first station of set 0 strictly inside the window around (px, py), in the
  // coordinates of the methods.
  const StationSet& s = sets_[0];
  for (int k = 1; k <= s.count; ++k) {
    const double x = s.xRotated[static_cast<std::size_t>(k)];
    const double y = s.yRotated[static_cast<std::size_t>(k)];
    if (px + xlo < x && x < px + xhi && py + ylo < y && y < py + yhi) return k;
  }
  return 0;
}

int meteointerpol::AnyStationUnassigned(const std::vector<int>& flags, int n) {
  for (int k = 1; k <= n; ++k)
    if (flags[static_cast<std::size_t>(k)] != 0) return 1;
  return 0;
}

float meteointerpol::BilinearAt(int set, int row, int column, double x, double y) const {
  // Both sets hold the same stations: the look-up stations are set 0's. A corner
  // without a value this step counts as none.
  const StationSet& s = sets_.at(At(set));
  const char* valid = ValidOf(set);
  const std::array<int, 4>& found = lookUp_[0][row][column];
  std::array<int, 4> p{};
  for (std::size_t i = 0; i < 4; ++i) p[i] = found[i] != 0 && valid[At(found[i])] ? found[i] : 0;
  if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3])
    return p[0] != 0 ? static_cast<float>(s.current[At(p[0])]) : IdwAnisotropicAt(set, x, y, nullptr);
  if (p[0] == 0 || p[1] == 0 || p[2] == 0 || p[3] == 0) return IdwAnisotropicAt(set, x, y, nullptr);
  const std::size_t p1 = At(p[kUpperRight]);
  const std::size_t p2 = At(p[kUpperLeft]);
  const std::size_t p3 = At(p[kLowerLeft]);
  const std::size_t p4 = At(p[kLowerRight]);
  const double dx = s.xRotated[p1] - s.xRotated[p2];
  const double dy = s.yRotated[p3] - s.yRotated[p2];
  if (dx == 0 || dy == 0) return IdwAnisotropicAt(set, x, y, nullptr);
  // u runs from the upper-left corner to the right, v from it downwards.
  const double u = (x - s.xRotated[p2]) / dx;
  const double w = (y - s.yRotated[p2]) / dy;
  return static_cast<float>(s.current[p1] * (u * (1 - w)) + s.current[p2] * ((1 - u) * (1 - w)) +
                            s.current[p3] * (w * (1 - u)) + s.current[p4] * (u * w));
}
