#pragma once
// The arithmetic of the meteorological interpolation, as plain functions of values:
// inverse-distance weights and their per-cell cache, the nearest station, the day's
// change of a scenario point, and the final scaling, limits and scenario change of a
// value. The interpolator (meteointerpol.h) supplies the stations and the cells.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace interpolation {

// The IDW mode of an idw-weight: floor(1000 * weight). 2000 and 1000 have their own
// rules; every other mode uses the weight as an exponent.
int IdwMode(float weight);

// The weight of a station at squared distance d2 from the cell; 0 beyond the
// maximum distance (mode 2000 compares d2 with maxDistance, which is the square of
// the section's value when the weight is exactly 2; the others compare d with it).
// A station at the cell weighs like one at distance 1.
inline double IdwWeight(double d2, int mode, float weight, float maxDistance) {
  if (mode == 2000) {
    if (d2 == 0) d2 = 1;
    return d2 <= maxDistance ? 1 / d2 : 0.0;
  }
  if (mode == 1000) {
    if (d2 == 0) d2 = 1;
    const double d = std::sqrt(d2);
    return d <= maxDistance ? 1 / d : 0.0;
  }
  if (d2 <= 0) d2 = 1;
  const double d = std::sqrt(d2);
  return d <= maxDistance ? std::pow(d, -weight) : 0.0;
}

// The stations of one station set as the interpolation sees them, [1..count].
struct Stations {
  const double* x = nullptr;
  const double* y = nullptr;
  const double* value = nullptr;
  const char* valid = nullptr;  // 1 where the current value is not missing
  int count = 0;
};

// The parameters of an IDW.
struct IdwParameters {
  int mode = 2000;
  float weight = 2;
  float maxDistance = 0;
  double xScale = 1;  // the anisotropy ratio on rotated coordinates, else 1
};

// Inverse-distance value at (x, y): the weight sum in single precision over the
// valid stations, the weighted values summed in station order; the missing marker
// when no valid station weighs. The weights are left in weights[1..count] when given.
float Idw(const Stations& s, double x, double y, const IdwParameters& p, float missing, double* weights);

// The stations within reach of every basin cell and their weights, which depend on
// the positions only: per step only the valid ones are summed, so the cached value
// is the value of Idw to the bit.
class IdwCache {
 public:
  // Most station-cell pairs kept (10 bytes each, so at most 320 MB).
  static constexpr std::size_t kMaxEntries = std::size_t{32} << 20;

  // Cells in order, with their coordinates; false (nothing kept) beyond the budget.
  bool Build(const Stations& s, const std::vector<double>& cellX, const std::vector<double>& cellY,
             const IdwParameters& p);
  bool Built() const { return !start_.empty(); }
  void Clear();
  float ValueAt(std::size_t cell, const Stations& s, float missing) const {
    float sum = 0;
    double weighted = 0;
    const std::uint32_t end = start_[cell + 1];
    for (std::uint32_t e = start_[cell]; e < end; ++e) {
      const int k = station_[e];
      if (!s.valid[k]) continue;
      sum += weight_[e];
      weighted += weight_[e] * s.value[k];
    }
    if (sum == 0) return missing;
    return static_cast<float>(weighted / sum);
  }

 private:
  std::vector<std::uint32_t> start_;  // [cells + 1]
  std::vector<std::uint16_t> station_;
  std::vector<double> weight_;
};

// The nearest valid station of (x, y) by the squared distance; a later station wins
// a tie; 0 when no station is valid.
int NearestStation(const Stations& s, double x, double y);

// The few nearest stations of every basin cell in the order NearestStation prefers
// them (distance, then the later station first), which depends on the positions
// only: the nearest valid station is the first valid one of the list, and only a
// cell whose listed stations are all invalid needs the search over every station.
class NearestCache {
 public:
  static constexpr int kKept = 4;
  static constexpr std::size_t kMaxEntries = std::size_t{64} << 20;

  bool Build(const Stations& s, const std::vector<double>& cellX, const std::vector<double>& cellY);
  bool Built() const { return kept_ > 0; }
  void Clear();
  // The nearest valid station of the cell, 0 when none is valid, -1 when the cell's
  // list does not decide it.
  int NearestAt(std::size_t cell, const Stations& s) const {
    const std::uint16_t* list = &station_[cell * static_cast<std::size_t>(kept_)];
    for (int i = 0; i < kept_; ++i) {
      const int k = list[i];
      if (k == 0) return 0;  // the list holds every station within reach
      if (s.valid[k]) return k;
    }
    return complete_ ? 0 : -1;
  }

 private:
  int kept_ = 0;
  bool complete_ = false;               // every station is in every list
  std::vector<std::uint16_t> station_;  // [cell * kept + i], 0 after the last
};

// Replacement of a value outside the limits.
struct Limits {
  float lower = 0;
  float lowerReplacement = 0;
  float upper = 0;
  float upperReplacement = 0;
};
inline float Limit(float v, const Limits& l) {
  if (v < l.lower) return l.lowerReplacement;
  if (v > l.upper) return l.upperReplacement;
  return v;
}

// A point of a scenario table: its position and its change per month [1..12];
// `day` is the change of the current day.
struct ScenarioPoint {
  float x = 0;
  float y = 0;
  std::array<float, 13> monthly{};
  float day = 0;
};

struct Scenario {
  int use = 0;     // SzenUse: 1 applies the scenario
  int method = 0;  // SzenMeth: 1 and 6 add the change, the others multiply
  std::vector<ScenarioPoint> points;
};

// The change of day D of month m between the monthly changes (months of 31, 28, 31,
// ... days; December and January follow each other).
float ScenarioDayValue(const std::array<float, 13>& monthly, int day, int month);

// The index of the nearest point by the squared distance in single precision
// (a later point wins a tie); -1 when there is none.
int NearestScenarioPoint(const std::vector<ScenarioPoint>& points, float x, float y);

inline float ApplyScenario(float value, float change, int method) {
  return (method == 1 || method == 6) ? value + change : value * change;
}

// The scaling, the limits and the scenario change of a value; the missing marker is
// left as it is.
struct Finish {
  float scaling = 1;
  Limits limits;
  int scenarioMethod = 0;  // when the scenario applies, else 0 with no change given
  bool scenario = false;
};
inline float FinishValue(float value, float missing, const Finish& f, float change) {
  if (value == missing) return value;
  float v = value * f.scaling;
  v = Limit(v, f.limits);
  if (f.scenario) v = ApplyScenario(v, change, f.scenarioMethod);
  return v;
}

}  // namespace interpolation
