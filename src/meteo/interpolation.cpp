/*
 * Turns station positions and values into weighted means or nearest-station choices for single
 * cells, and blends the monthly changes of scenario points into daily ones. Idw and NearestStation
 * go through the stations directly, while the Build methods do the same geometry once for a list
 * of cells and leave station validity to each lookup. The caches must be rebuilt when coordinates
 * or IDW parameters change, but not when values do. A failed Build leaves Built() false, which
 * sends the caller to the direct search.
 */
#include "meteo/interpolation.h"

#include <algorithm>
#include <limits>
#include <new>

#include "framework/calendar.h"

namespace interpolation {

int IdwMode(float weight) { return static_cast<int>(std::floor(1000 * weight)); }

namespace {

// The squared distance of station k from (x, y), the x difference scaled.
inline double SquaredDistance(const Stations& s, int k, double x, double y, double xScale) {
  const double dy = s.y[k] - y;
  const double dx = (s.x[k] - x) * xScale;
  return dy * dy + dx * dx;
}

}  // namespace

float Idw(const Stations& s, double x, double y, const IdwParameters& p, float missing, double* weights) {
  // Invalid stations and stations out of reach weigh 0 and add nothing to either sum.
  float sum = 0;
  // The types of both sums matter: ValueAt also rounds the weight sum to float at each addition
  // and keeps this one in double, which makes cached and direct results agree to the bit.
  double weighted = 0;
  for (int k = 1; k <= s.count; ++k) {
    double w = 0;
    if (s.valid[k]) {
      w = IdwWeight(SquaredDistance(s, k, x, y, p.xScale), p.mode, p.weight, p.maxDistance);
      sum += w;
      if (w > 0) weighted += w * s.value[k];
    }
    if (weights) weights[k] = w;
  }
  if (sum == 0) return missing;
  return static_cast<float>(weighted / sum);
}

bool IdwCache::Build(const Stations& s, const std::vector<double>& cellX, const std::vector<double>& cellY,
                     const IdwParameters& p) {
  Clear();
  // Station numbers are stored in 16 bits, so 65535 is the highest that fits.
  if (s.count > std::numeric_limits<std::uint16_t>::max()) return false;
  const std::size_t cells = cellX.size();
  // Count first, so that nothing is kept when the pairs exceed the budget.
  std::size_t entries = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    for (int k = 1; k <= s.count; ++k)
      if (IdwWeight(SquaredDistance(s, k, cellX[c], cellY[c], p.xScale), p.mode, p.weight, p.maxDistance) > 0)
        ++entries;
    if (entries > kMaxEntries) return false;
  }
  try {
    start_.resize(cells + 1);
    station_.reserve(entries);
    weight_.reserve(entries);
  } catch (const std::bad_alloc&) {
    // Without the memory the cells are computed from the stations each step.
    Clear();
    return false;
  }
  for (std::size_t c = 0; c < cells; ++c) {
    // The pairs of cell c lie from start_[c] up to, but not including, start_[c + 1]: two stations
    // for cell 0 and none for cell 1 give 0, 2, 2.
    start_[c] = static_cast<std::uint32_t>(station_.size());
    for (int k = 1; k <= s.count; ++k) {
      const double w = IdwWeight(SquaredDistance(s, k, cellX[c], cellY[c], p.xScale), p.mode, p.weight, p.maxDistance);
      // Drops the pairs the count left out, so the reserved room suffices; k ascends as in Idw,
      // which keeps the order of summation.
      if (w <= 0) continue;
      station_.push_back(static_cast<std::uint16_t>(k));
      weight_.push_back(w);
    }
  }
  start_[cells] = static_cast<std::uint32_t>(station_.size());
  return true;
}

void IdwCache::Clear() {
  std::vector<std::uint32_t>().swap(start_);
  std::vector<std::uint16_t>().swap(station_);
  std::vector<double>().swap(weight_);
}

int NearestStation(const Stations& s, double x, double y) {
  double best = 1e20;
  int nearest = 0;
  for (int k = 1; k <= s.count; ++k) {
    if (!s.valid[k]) continue;
    const double d2 = SquaredDistance(s, k, x, y, 1.0);
    if (d2 <= best) {
      best = d2;
      nearest = k;
    }
  }
  return nearest;
}

bool NearestCache::Build(const Stations& s, const std::vector<double>& cellX, const std::vector<double>& cellY) {
  Clear();
  // Zero stations must be refused here because kept is the divisor of the budget test below.
  if (s.count > std::numeric_limits<std::uint16_t>::max() || s.count == 0) return false;
  const int kept = std::min(s.count, kKept);
  const std::size_t cells = cellX.size();
  if (cells > kMaxEntries / static_cast<std::size_t>(kept)) return false;
  try {
    station_.assign(cells * static_cast<std::size_t>(kept), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  struct Candidate {
    double d2;
    int k;
  };
  std::array<Candidate, kKept> best;
  for (std::size_t c = 0; c < cells; ++c) {
    // Insertion into the short list, which stays ordered by preference; a station
    // beyond the search's starting distance is never the nearest.
    int n = 0;
    for (int k = 1; k <= s.count; ++k) {
      const double d2 = SquaredDistance(s, k, cellX[c], cellY[c], 1.0);
      if (!(d2 <= 1e20)) continue;
      // A later station goes before every one at the same distance.
      int at = n;
      while (at > 0 && best[static_cast<std::size_t>(at - 1)].d2 >= d2) --at;
      // With squared distances 9, 4, 4 for stations 1, 2, 3 the list ends as 3, 2, 1; a full list
      // drops its last entry.
      if (at >= kept) continue;
      if (n < kept) ++n;
      for (int i = n - 1; i > at; --i) best[static_cast<std::size_t>(i)] = best[static_cast<std::size_t>(i - 1)];
      best[static_cast<std::size_t>(at)] = Candidate{d2, k};
    }
    std::uint16_t* list = &station_[c * static_cast<std::size_t>(kept)];
    for (int i = 0; i < n; ++i) list[i] = static_cast<std::uint16_t>(best[static_cast<std::size_t>(i)].k);
  }
  kept_ = kept;
  // With up to four stations the list can hold them all, and NearestAt answers 0 instead of -1
  // when none is valid.
  complete_ = kept == s.count;
  return true;
}

void NearestCache::Clear() {
  kept_ = 0;
  complete_ = false;
  std::vector<std::uint16_t>().swap(station_);
}

float ScenarioDayValue(const std::array<float, 13>& monthly, int day, int month) {
  // A month of the data beyond the calendar counts as the month it wraps to.
  const int m = ((month - 1) % 12 + 12) % 12 + 1;
  // The two weights add up to the month length: 31 January takes 15/31 of January and 16/31 of
  // February.
  if (day > 15) {
    const int next = m == 12 ? 1 : m + 1;
    const int length = calendar::kDaysPerMonth[m];
    return (static_cast<float>(length - day + 15) * monthly[static_cast<std::size_t>(m)] +
            static_cast<float>(day - 15) * monthly[static_cast<std::size_t>(next)]) /
           static_cast<float>(length);
  }
  // Here the length of the previous month counts: 1 March takes 13/28 of March and 15/28 of
  // February.
  const int previous = m == 1 ? 12 : m - 1;
  const int length = calendar::kDaysPerMonth[previous];
  return (static_cast<float>(length + day - 16) * monthly[static_cast<std::size_t>(m)] +
          static_cast<float>(16 - day) * monthly[static_cast<std::size_t>(previous)]) /
         static_cast<float>(length);
}

int NearestScenarioPoint(const std::vector<ScenarioPoint>& points, float x, float y) {
  // Points with a squared distance above 1e15 are passed over, so -1 can also come from a table
  // that has points.
  float best = 1e15f;
  int nearest = -1;
  for (std::size_t p = 0; p < points.size(); ++p) {
    const float dx = points[p].x - x;
    const float dy = points[p].y - y;
    const float d2 = dx * dx + dy * dy;
    if (d2 <= best) {
      best = d2;
      nearest = static_cast<int>(p);
    }
  }
  return nearest;
}

}  // namespace interpolation
