// Station meshes of methods 5 to 8: the orientation of the mesh, the look-up
// stations of the bilinear methods, the columns of the spline mesh and the values
// of a cell.

#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

void meteointerpol::EstimateMeshOrientation() {}

void meteointerpol::ChooseLookUpStations(int) {}

int meteointerpol::FindStationInWindow(double, double, double, double, double, double) const { return 0; }

int meteointerpol::AnyStationUnassigned(const std::vector<int>& flags, int n) {
  for (int k = 1; k <= n; ++k)
    if (flags[static_cast<std::size_t>(k)] != 0) return 1;
  return 0;
}

float meteointerpol::BilinearAt(int, int, int, double, double) const { return missing_; }

void meteointerpol::BuildSplineMesh() {}

void meteointerpol::ResampleSplines() {}

float meteointerpol::SplineAt(int, int, int) const { return Nodata(); }
