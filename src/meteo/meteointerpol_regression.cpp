// Elevation regression of methods 2 and 3: the regression regions of the cells and
// the value of a regression set at a cell or point.

#include "framework/ModelError.h"
#include "meteo/meteointerpol.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

void meteointerpol::SetupRegressionRegions() {
  // One regression set per region, or one without region grids.
  const RegionTables& regions = Regions();
  const int regressionSets = regions.rank && regions.count > 0 ? regions.count : 1;
  regressions_.assign(At(regressionSets) + 1, RegressionSet{});
}

bool meteointerpol::RegressionMissingAt(int, int) const { return true; }

float meteointerpol::RegressionAt(int, int, double, double, double) const { return missing_; }

void meteointerpol::GetRegressionParameters(int, float& h1, float& h2, float a[4], float b[4]) const {
  h1 = h2 = missing_;
  for (int k = 0; k < 4; ++k) a[k] = b[k] = missing_;
}
