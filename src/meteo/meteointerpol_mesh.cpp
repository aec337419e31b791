// Station meshes of methods 5 to 8: the orientation of the mesh, the look-up
// stations of the bilinear methods, the columns of the spline mesh and the values
// of a cell.

#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

void meteointerpol::EstimateMeshOrientation() {}

void meteointerpol::ChooseLookUpStations(int) {}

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

float meteointerpol::BilinearAt(int, int, int, double, double) const { return missing_; }
