// What the precipitation correction writes back into the interpolator of
// "precipitation" before the step interpolates: the corrected lines of the
// regression sets and, after it changed the current station values, the flags that
// follow from them.

#include "meteo/meteointerpol.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

void meteointerpol::SetRegressionParameters(int set, float h2, const float a[4], const float b[4]) {
  // The other methods have no regression lines (GetRegressionParameters hands out markers).
  if (method_ != kRegression && method_ != kIdwRegression) return;
  RegressionSet& r = regressions_.at(At(set));
  r.h2 = h2;
  for (int k = 0; k < 4; ++k) {
    r.a[At(k)] = a[k];
    r.b[At(k)] = b[k];
  }
}

void meteointerpol::StationValuesChanged() {
  // Method 9 reads grids: its set is a grid list without station values.
  if (method_ == kReadGrid) return;
  for (StationSet& s : sets_) UpdateAllValuesEqual(s);
}
