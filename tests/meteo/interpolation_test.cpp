#include "meteo/interpolation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using interpolation::IdwParameters;
using interpolation::Stations;

constexpr float kMissing = -10000;  // the marker of a section with nodata value 9999

// Station arrays indexed 1..n as the interpolator keeps them.
struct StationTable {
  std::vector<double> x{0};
  std::vector<double> y{0};
  std::vector<double> value{0};
  std::vector<char> valid{0};

  void Add(double sx, double sy, double v) {
    x.push_back(sx);
    y.push_back(sy);
    value.push_back(v);
    valid.push_back(1);
  }
  // validity "1101": station 3 switched off.
  void SetValid(const std::string& flags) {
    for (std::size_t k = 0; k < flags.size(); ++k) valid[k + 1] = flags[k] == '1' ? 1 : 0;
  }
  Stations View() const { return {x.data(), y.data(), value.data(), valid.data(), static_cast<int>(x.size()) - 1}; }
};

IdwParameters Params(float weight, float maxDistance, double xScale = 1) {
  return {interpolation::IdwMode(weight), weight, maxDistance, xScale};
}

TEST(InterpolationIdwMode, FloorOfThousandTimesTheWeight) {
  struct Case {
    float weight;
    int mode;
  };
  const std::vector<Case> cases = {
      {2, 2000},        // the squared rule
      {1, 1000},        // 1/d
      {3, 3000},        // d^-3
      {2.0004f, 2000},  // 2000.4 -> 2000: the squared rule, the distance not squared
      {1.0004f, 1000},  // 1000.4 -> 1000
      {0.5f, 500},      // d^-0.5
      {0.9999f, 999},   // 999.9 -> 999
  };
  for (const Case& c : cases) EXPECT_EQ(interpolation::IdwMode(c.weight), c.mode) << c.weight;
}

// One weight per case; the maximum distance is given as the interpolator stores it.
TEST(InterpolationIdwWeight, RulesOfTheThreeModes) {
  struct Case {
    const char* what;
    double d2;
    float weight;
    float maxDistance;
    double expected;
  };
  const std::vector<Case> cases = {
      {"weight 2: d2 = 1e6 at the squared maximum 1000^2 still counts", 1e6, 2, 1e6f, 1e-6},
      {"weight 2: just beyond the squared maximum", 1e6 + 1, 2, 1e6f, 0},
      {"weight 2: a station at the point weighs like one at distance 1", 0, 2, 1e6f, 1},
      {"weight 2.0004: d2 = 1e6 against the unsquared 1000", 1e6, 2.0004f, 1000, 0},
      {"weight 2.0004: d2 = 1000 at the unsquared maximum, 1/d2", 1000, 2.0004f, 1000, 1e-3},
      {"weight 2.0004: d2 = 900, 1/900", 900, 2.0004f, 1000, 1.0 / 900},
      {"weight 1: d = 1000 at the maximum, 1/d", 1e6, 1, 1000, 1e-3},
      {"weight 1: d = sqrt(1e6 + 2001) > 1000", 1e6 + 2001, 1, 1000, 0},
      {"weight 1: at the point, 1", 0, 1, 1000, 1},
      {"weight 3: d = 2000, 2000^-3 = 1.25e-10", 4e6, 3, 2000, 1.25e-10},
      {"weight 3: d = 2000 beyond 1999", 4e6, 3, 1999, 0},
      {"weight 3: at the point, 1", 0, 3, 2000, 1},
      {"weight 0.5: d = 100, 100^-0.5 = 0.1", 1e4, 0.5f, 2000, 0.1},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(interpolation::IdwWeight(c.d2, interpolation::IdwMode(c.weight), c.weight, c.maxDistance),
                     c.expected)
        << c.what;
}

// Station 1 holds 10 at (1000, 0), station 2 holds 20 at (2000, 0).
TEST(InterpolationIdw, ValuesOfTwoStations) {
  StationTable t;
  t.Add(1000, 0, 10);
  t.Add(2000, 0, 20);
  struct Case {
    const char* what;
    double px;
    float weight;
    float maxDistance;  // as stored: squared for weight 2
    const char* valid;
    float expected;
  };
  const std::vector<Case> cases = {
      // 1/1e6 and 1/4e6: (10 * 1 + 20 * 0.25) / 1.25 = 12
      {"weight 2", 0, 2, 4e6f, "11", 12.0f},
      // 1/1000 and 1/2000: (10 * 1 + 20 * 0.5) / 1.5 = 13.333
      {"weight 1", 0, 1, 2000, "11", 40.0f / 3},
      // 1000^-3 and 2000^-3 = 1/8 of it: (10 + 20 * 0.125) / 1.125 = 11.111
      {"weight 3", 0, 3, 2000, "11", 100.0f / 9},
      {"weight 2, maximum 1000 reaches station 1 only", 0, 2, 1e6f, "11", 10},
      {"weight 2, maximum 999.9 reaches neither", 0, 2, 999.9f * 999.9f, "11", kMissing},
      // from x = 1030: d2 = 900 and 940900; 10 + 10 * 900 / (900 + 940900) = 10.009556
      {"weight 2, squared maximum 1000^2 reaches both", 1030, 2, 1e6f, "11", 10.009556f},
      {"weight 2.0004, unsquared 1000 reaches station 1 only", 1030, 2.0004f, 1000, "11", 10},
      {"station 2 switched off", 0, 2, 4e6f, "10", 10},
      {"station 1 switched off", 0, 2, 4e6f, "01", 20},
      {"no valid station", 0, 2, 4e6f, "00", kMissing},
  };
  for (const Case& c : cases) {
    t.SetValid(c.valid);
    std::vector<double> weights(3, -1);
    const float v = interpolation::Idw(t.View(), c.px, 0, Params(c.weight, c.maxDistance), kMissing, weights.data());
    if (c.expected == kMissing)
      EXPECT_EQ(v, kMissing) << c.what;
    else
      EXPECT_NEAR(v, c.expected, 1e-5) << c.what;
    // The weights stay in the buffer, 0 for the switched off ones.
    for (int k = 1; k <= 2; ++k) {
      if (c.valid[k - 1] == '0') {
        EXPECT_EQ(weights[static_cast<std::size_t>(k)], 0.0) << c.what;
      }
    }
  }
  t.SetValid("11");
  std::vector<double> weights(3, -1);
  interpolation::Idw(t.View(), 0, 0, Params(2, 4e6f), kMissing, weights.data());
  EXPECT_DOUBLE_EQ(weights[1], 1e-6);
  EXPECT_DOUBLE_EQ(weights[2], 0.25e-6);
}

// 10 at the point and 20 at distance 1 weigh the same in every mode: (10 + 20) / 2.
TEST(InterpolationIdw, StationAtThePointWeighsLikeOneAtDistanceOne) {
  StationTable t;
  t.Add(0, 0, 10);
  t.Add(1, 0, 20);
  for (const float weight : {1.0f, 2.0f, 3.0f, 2.0004f})
    EXPECT_FLOAT_EQ(interpolation::Idw(t.View(), 0, 0, Params(weight, 100), kMissing, nullptr), 15.0f) << weight;
}

// The x difference times the ratio: 10 at dx = 200, 20 at dy = 100 from the point.
// With ratio 0.5 both are at d2 = 100^2: (10 + 20) / 2 = 15; with ratio 1 the first
// weighs 1/4 of the second: (10 * 0.25 + 20) / 1.25 = 18.
TEST(InterpolationIdw, RatioScalesTheXDifference) {
  StationTable t;
  t.Add(200, 0, 10);
  t.Add(0, 100, 20);
  EXPECT_FLOAT_EQ(interpolation::Idw(t.View(), 0, 0, Params(2, 1e8f, 0.5), kMissing, nullptr), 15.0f);
  EXPECT_FLOAT_EQ(interpolation::Idw(t.View(), 0, 0, Params(2, 1e8f, 1.0), kMissing, nullptr), 18.0f);
}

// The cached weights of every cell give Idw's value to the bit, whichever stations
// are switched off.
TEST(InterpolationIdwCache, ValueAtEqualsIdwBitForBit) {
  StationTable t;
  t.Add(0, 0, 3.7);
  t.Add(130, 260, -1.25);
  t.Add(410, 90, 12.3);
  t.Add(250, 310, 0.1);
  t.Add(333.3, 20.5, 7.77);
  // The 4 x 5 cells of 100 m and a few points between them.
  std::vector<double> xs;
  std::vector<double> ys;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) {
      xs.push_back(c * 100.0);
      ys.push_back(r * 100.0);
    }
  for (const double p : {12.5, 130.0, 333.3, 777.0}) {
    xs.push_back(p);
    ys.push_back(p / 2);
  }
  struct Case {
    const char* what;
    IdwParameters p;
  };
  const std::vector<Case> cases = {
      {"weight 2, maximum 150 squared", Params(2, 22500)},
      {"weight 2, everything in range", Params(2, 1e8f)},
      {"weight 1, maximum 200", Params(1, 200)},
      {"weight 3, maximum 300", Params(3, 300)},
      {"weight 2.0004, unsquared 40000", Params(2.0004f, 40000)},
      {"weight 2, ratio 0.4", Params(2, 40000, 0.4)},
      {"weight 1.5, ratio 0.7", Params(1.5f, 250, 0.7)},
  };
  const std::vector<std::string> validSets = {"11111", "10111", "01010", "00001", "00000"};
  for (const Case& c : cases) {
    interpolation::IdwCache cache;
    ASSERT_TRUE(cache.Build(t.View(), xs, ys, c.p)) << c.what;
    ASSERT_TRUE(cache.Built());
    int missing = 0;
    for (const std::string& valid : validSets) {
      t.SetValid(valid);
      for (std::size_t cell = 0; cell < xs.size(); ++cell) {
        const float direct = interpolation::Idw(t.View(), xs[cell], ys[cell], c.p, kMissing, nullptr);
        const float cached = cache.ValueAt(cell, t.View(), kMissing);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cached), std::bit_cast<std::uint32_t>(direct))
            << c.what << ", valid " << valid << ", cell " << cell << ": " << cached << " vs " << direct;
        if (direct == kMissing) ++missing;
      }
    }
    // Every case holds cells without a station in range (at least the empty set).
    EXPECT_GE(missing, static_cast<int>(xs.size())) << c.what;
    t.SetValid("11111");
  }
  interpolation::IdwCache cache;
  cache.Build(t.View(), xs, ys, Params(2, 1e8f));
  cache.Clear();
  EXPECT_FALSE(cache.Built());
}

// More stations than the cache can number: nothing is kept, not even the cells of
// an earlier build.
TEST(InterpolationIdwCache, TooManyStationsKeepNothing) {
  StationTable t;
  t.Add(0, 0, 1);
  interpolation::IdwCache cache;
  ASSERT_TRUE(cache.Build(t.View(), {0.0}, {0.0}, Params(2, 1e8f)));
  EXPECT_EQ(cache.ValueAt(0, t.View(), kMissing), 1.0f);
  for (int k = 2; k <= 65536; ++k) t.Add(k, 0, 1);
  EXPECT_FALSE(cache.Build(t.View(), {0.0}, {0.0}, Params(2, 1e8f)));
  EXPECT_FALSE(cache.Built());
}

// Stations 1 (0, 0), 2 (200, 0) and 3 (400, 300).
TEST(InterpolationNearestStation, NearestValidStationLaterWinsATie) {
  StationTable t;
  t.Add(0, 0, 1);
  t.Add(200, 0, 2);
  t.Add(400, 300, 3);
  struct Case {
    const char* what;
    double x;
    double y;
    const char* valid;
    int expected;
  };
  const std::vector<Case> cases = {
      {"at station 1", 0, 0, "111", 1},
      {"nearer to station 1", 90, 10, "111", 1},
      {"halfway between 1 and 2: the later", 100, 0, "111", 2},
      {"at (400, 150): 2 at d2 200^2 + 150^2, 3 at 150^2: 3", 400, 150, "111", 3},
      {"station 2 off: halfway point goes to 1", 100, 0, "101", 1},
      {"(200, 0) with 2 off: 1 at 200^2 before 3 at 200^2 + 300^2", 200, 0, "101", 1},
      {"only station 3", 0, 0, "001", 3},
      {"none valid", 0, 0, "000", 0},
  };
  for (const Case& c : cases) {
    t.SetValid(c.valid);
    EXPECT_EQ(interpolation::NearestStation(t.View(), c.x, c.y), c.expected) << c.what;
  }
}

// The short lists of the nearest stations give the station of the full search for
// every valid set: seven stations, more than a list keeps, with ties (the lattice
// points lie at equal distances from several stations) and valid sets that leave
// every listed station of some cells off, so that those cells search all stations.
TEST(InterpolationNearestCache, AgreesWithTheSearchForEveryValidSet) {
  StationTable t;
  t.Add(0, 0, 1);
  t.Add(200, 0, 2);
  t.Add(0, 200, 3);
  t.Add(200, 200, 4);
  t.Add(100, 100, 5);
  t.Add(400, 300, 6);
  t.Add(100, 100, 7);  // the same place as station 5: the later one first
  std::vector<double> xs;
  std::vector<double> ys;
  for (int r = 0; r <= 6; ++r)
    for (int c = 0; c <= 8; ++c) {
      xs.push_back(c * 50.0);
      ys.push_back(r * 50.0);
    }
  interpolation::NearestCache cache;
  ASSERT_TRUE(cache.Build(t.View(), xs, ys));
  int searched = 0;
  for (int set = 0; set < 128; ++set) {
    std::string valid;
    for (int k = 0; k < 7; ++k) valid += (set >> k) & 1 ? '1' : '0';
    t.SetValid(valid);
    for (std::size_t cell = 0; cell < xs.size(); ++cell) {
      int k = cache.NearestAt(cell, t.View());
      if (k < 0) {
        ++searched;
        k = interpolation::NearestStation(t.View(), xs[cell], ys[cell]);
      }
      EXPECT_EQ(k, interpolation::NearestStation(t.View(), xs[cell], ys[cell]))
          << "valid " << valid << ", point (" << xs[cell] << ", " << ys[cell] << ")";
    }
  }
  EXPECT_GT(searched, 0) << "some valid sets leave a cell's whole list off";
  // (100, 100): stations 7 and 5 at 0, then 1 to 4 at 100^2 + 100^2, the later first.
  const std::size_t centre = 2 * 9 + 2;
  t.SetValid("1111111");
  EXPECT_EQ(cache.NearestAt(centre, t.View()), 7);
  t.SetValid("1111110");
  EXPECT_EQ(cache.NearestAt(centre, t.View()), 5);
  t.SetValid("1111000");
  EXPECT_EQ(cache.NearestAt(centre, t.View()), 4);
  t.SetValid("1000000");
  EXPECT_EQ(cache.NearestAt(centre, t.View()), -1) << "station 1 is beyond the list: the search decides";

  // With no more stations than a list keeps, the lists decide every cell.
  StationTable few;
  few.Add(0, 0, 1);
  few.Add(300, 0, 2);
  interpolation::NearestCache small;
  ASSERT_TRUE(small.Build(few.View(), xs, ys));
  few.SetValid("00");
  for (std::size_t cell = 0; cell < xs.size(); ++cell) EXPECT_EQ(small.NearestAt(cell, few.View()), 0);
  few.SetValid("01");
  EXPECT_EQ(small.NearestAt(0, few.View()), 2);
}

TEST(InterpolationLimit, ReplacesOnlyBeyondTheLimits) {
  const interpolation::Limits l{-5, -50, 30, 300};
  struct Case {
    float v;
    float expected;
  };
  const std::vector<Case> cases = {{-5.001f, -50}, {-5, -5}, {0, 0}, {30, 30}, {30.001f, 300}, {-10000, -50}};
  for (const Case& c : cases) EXPECT_EQ(interpolation::Limit(c.v, l), c.expected) << c.v;
  // The lower limit is tested first.
  EXPECT_EQ(interpolation::Limit(0, interpolation::Limits{1, 7, -1, 9}), 7);
}

// Monthly changes 10, 20, ..., 120 for January to December.
TEST(InterpolationScenarioDayValue, DayBetweenTheMonths) {
  std::array<float, 13> monthly{};
  for (int m = 1; m <= 12; ++m) monthly[static_cast<std::size_t>(m)] = 10.0f * static_cast<float>(m);
  struct Case {
    int day;
    int month;
    float expected;
  };
  const std::vector<Case> cases = {
      {16, 1, 320.0f / 31},    // (30 * 10 + 1 * 20) / 31
      {15, 1, 420.0f / 31},    // (30 * 10 + 1 * 120) / 31, December before January
      {1, 1, 1960.0f / 31},    // (16 * 10 + 15 * 120) / 31
      {31, 12, 1960.0f / 31},  // (15 * 120 + 16 * 10) / 31, January after December
      {28, 2, 690.0f / 28},    // (15 * 20 + 13 * 30) / 28
      {1, 3, 690.0f / 28},     // (13 * 30 + 15 * 20) / 28, February of 28 days
      {16, 4, 1210.0f / 30},   // (29 * 40 + 1 * 50) / 30
      {31, 7, 2330.0f / 31},   // (15 * 70 + 16 * 80) / 31
      {16, 13, 320.0f / 31},   // month 13 counts as January
  };
  for (const Case& c : cases)
    EXPECT_NEAR(interpolation::ScenarioDayValue(monthly, c.day, c.month), c.expected, 1e-4) << c.day << "." << c.month;
}

// Points 0 at (0, 0) and 1 at (400, 0).
TEST(InterpolationNearestScenarioPoint, NearestPointLaterWinsATie) {
  std::vector<interpolation::ScenarioPoint> points(2);
  points[1].x = 400;
  struct Case {
    float x;
    float y;
    int expected;
  };
  const std::vector<Case> cases = {{0, 0, 0}, {100, 300, 0}, {300, 0, 1}, {200, 0, 1}, {200, -50, 1}, {1e6f, 0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(interpolation::NearestScenarioPoint(points, c.x, c.y), c.expected) << c.x << ", " << c.y;
  EXPECT_EQ(interpolation::NearestScenarioPoint({}, 0, 0), -1);
}

// Scaling, then the limits, then the scenario change; the marker passes untouched.
TEST(InterpolationFinishValue, ScalingLimitsScenarioAndTheMarker) {
  const interpolation::Limits wide{-1000, -1000, 1000, 1000};
  struct Case {
    const char* what;
    float value;
    interpolation::Finish finish;
    float change;
    float expected;
  };
  const std::vector<Case> cases = {
      {"scaling 0.1", 50, {0.1f, wide, 0, false}, 0, 5},
      {"scaled 2 * 50 = 100 above 90: 80, then + 5", 50, {2, {-1000, -1000, 90, 80}, 1, true}, 5, 85},
      {"scaled 0.5 * 4 = 2 below 3: -3, then * 2", 4, {0.5f, {3, -3, 90, 80}, 2, true}, 2, -6},
      {"SzenMeth 1 adds", 10, {1, wide, 1, true}, 2.5f, 12.5f},
      {"SzenMeth 6 adds", 10, {1, wide, 6, true}, 2.5f, 12.5f},
      {"SzenMeth 3 multiplies", 10, {1, wide, 3, true}, 1.1f, 11},
      {"SzenMeth 5 multiplies", 10, {1, wide, 5, true}, 3, 30},
      {"no scenario: the change is not applied", 10, {1, wide, 1, false}, 3, 10},
      // The marker: -10000 * 0.1 would be -1000, below -500 it would become 0, +5
      // would give -9995, * 0 would give 0.
      {"marker, scaling 0.1", kMissing, {0.1f, wide, 0, false}, 0, kMissing},
      {"marker, lower limit -500", kMissing, {1, {-500, 0, 1000, 1000}, 0, false}, 0, kMissing},
      {"marker, upper limit -20000", kMissing, {1, {-1e6f, 0, -20000, 7}, 0, false}, 0, kMissing},
      {"marker, SzenMeth 1 + 5", kMissing, {1, wide, 1, true}, 5, kMissing},
      {"marker, SzenMeth 2 * 0", kMissing, {1, wide, 2, true}, 0, kMissing},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(interpolation::FinishValue(c.value, kMissing, c.finish, c.change), c.expected) << c.what;
}

}  // namespace
