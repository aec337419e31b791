// The spline methods 7 and 8: the columns of the station mesh, and the splines of
// each step resampled onto the model grid.

#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

void meteointerpol::BuildSplineMesh() {}

void meteointerpol::ResampleSplines() {}

float meteointerpol::SplineAt(int, int, int) const { return Nodata(); }
