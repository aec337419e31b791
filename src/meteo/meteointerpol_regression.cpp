// Elevation regression of methods 2 and 3: the regression regions of the cells and
// the value of a regression set at a cell or point.

#include "meteo/meteointerpol.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// The value of one regression set at (x, y) and elevation z: the line a_k + b_k * z
// of the zone of z, or, with the plane c0 + cx * x + cy * y, the plane plus the
// zone's offset from zone 1 and its gradient; the missing marker when a1 is missing.
float RegressionSetValue(const RegressionSet& r, float nodata, float missing, double x, double y, double z) {
  if (r.a[1] < -nodata) return missing;
  const int k = z > r.h2 ? 3 : (z < r.h1 ? 1 : 2);
  if (r.c0 >= -nodata) {
    if (k == 1) return static_cast<float>(r.c0 + r.cx * x + r.cy * y + r.b[1] * z);
    return static_cast<float>(r.c0 + r.cx * x + r.cy * y + (r.a[At(k)] - r.a[1]) + r.b[At(k)] * z);
  }
  return static_cast<float>(r.a[At(k)] + r.b[At(k)] * z);
}

// The rank of a region code read from a region grid, 0 for a code that is no region
// (0 where a cell has no second or third region, nodata outside the basin).
int RankOfCode(float code, const RegionTables& regions) {
  if (!(code >= 1 && code <= static_cast<float>(regions.highestCode))) return 0;
  return (*regions.rank)[At(static_cast<int>(code))];
}

// A region code of 0 or below (as an integer) has no region of its own.
bool HasRegion(float code) { return code >= 1; }

// The region whose centroid (mean row and column) is nearest to the cell in row and
// column units; the lower rank wins a tie; 0 when no region has cells.
int NearestRegion(const RegionTables& regions, int row, int column) {
  double best = 1e20;
  int nearest = 0;
  for (int k = 1; k <= regions.count; ++k) {
    const region_centroid& c = (*regions.centroids)[At(k)];
    if (c.cellCount <= 0) continue;
    const double dr = row - c.meanRowExact;
    const double dc = column - c.meanColumnExact;
    const double d2 = dr * dr + dc * dc;
    if (d2 < best) {
      best = d2;
      nearest = k;
    }
  }
  return nearest;
}

}  // namespace

void meteointerpol::SetupRegressionRegions() {
  // One regression set per region, or one without region grids.
  const RegionTables& regions = Regions();
  const bool withRegions = regions.rank && regions.count > 0;
  const int regressionSets = withRegions ? regions.count : 1;
  regressions_.assign(At(regressionSets) + 1, RegressionSet{});
  regionCodes_.fill(nullptr);
  regionWeights_.fill(nullptr);
  regionRanks_ = 0;
  if (!withRegions || !regions.centroids) return;
  static const char* const kCodes[] = {"", "regression_regions", "regression_regions2", "regression_regions3"};
  static const char* const kWeights[] = {"", "regression_weights1", "regression_weights2", "regression_weights3"};
  const int ranks = regions.count < 3 ? regions.count : 3;
  GridTable& table = *Grids();
  for (int r = 1; r <= ranks; ++r) {
    const int codes = FindGrid(kCodes[r]);
    const int weights = FindGrid(kWeights[r]);
    // The set-up registers the grids of a rank together; a rank without them ends
    // the ranks used.
    if (codes == 0 || weights == 0 || !table[codes].data || !table[weights].data) break;
    regionCodes_[At(r)] = table[codes].data;
    regionWeights_[At(r)] = table[weights].data;
    regionRanks_ = r;
  }
}

bool meteointerpol::RegressionMissingAt(int row, int column) const {
  int set = 1;
  if (regionRanks_ > 0) {
    const RegionTables& regions = Regions();
    const float code = (*regionCodes_[1])[row][column];
    set = HasRegion(code) ? RankOfCode(code, regions) : NearestRegion(regions, row, column);
    if (set == 0) return false;
  }
  return regressions_[At(set)].a[1] < -nodataValue_;
}

float meteointerpol::RegressionAt(int row, int column, double x, double y, double z) const {
  if (regionRanks_ == 0) return RegressionSetValue(regressions_[1], nodataValue_, missing_, x, y, z);
  const RegionTables& regions = Regions();
  // A cell without a region of its own reads the regions and weights of the centroid
  // cell of the nearest region; its own x, y and z stay.
  int lookRow = row;
  int lookColumn = column;
  if (!HasRegion((*regionCodes_[1])[row][column])) {
    const int k = NearestRegion(regions, row, column);
    if (k > 0) {
      lookRow = (*regions.centroids)[At(k)].meanRow;
      lookColumn = (*regions.centroids)[At(k)].meanColumn;
    }
  }
  float sum = 0;
  for (int r = 1; r <= regionRanks_; ++r) {
    const float w = (*regionWeights_[At(r)])[lookRow][lookColumn];
    if (!(w > 0)) continue;
    const int s = RankOfCode((*regionCodes_[At(r)])[lookRow][lookColumn], regions);
    if (s == 0) continue;
    const RegressionSet& set = regressions_[At(s)];
    if (set.a[1] < -nodataValue_) return missing_;
    sum += w * RegressionSetValue(set, nodataValue_, missing_, x, y, z);
  }
  return sum;
}

void meteointerpol::GetRegressionParameters(int set, float& h1, float& h2, float a[4], float b[4]) const {
  if (method_ != kRegression && method_ != kIdwRegression) {
    h1 = h2 = missing_;
    for (int k = 0; k < 4; ++k) a[k] = b[k] = missing_;
    return;
  }
  const RegressionSet& r = regressions_.at(At(set));
  h1 = r.h1;
  h2 = r.h2;
  for (int k = 0; k < 4; ++k) {
    a[k] = r.a[At(k)];
    b[k] = r.b[At(k)];
  }
}
