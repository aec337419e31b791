// The storage cascade of one sub-channel: the translation register with a delay
// that stays, shrinks or grows (the water it holds is kept in every case), the
// spreading of an inflow over a longer stretch, and the two linear storages that
// share one outflow memory (their stored water kept when the flood share changes).

#include "routing/storage_cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

TEST(StorageCascade, SpreadingKeepsTheSumAndTheOrder) {
  struct Case {
    const char* name;
    std::vector<float> inflow;  // [1..S]
    int n;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"onto as many elements", {0, 5, 6}, 2, {5, 6}},
      {"one value onto three", {0, 6}, 3, {2, 2, 2}},
      {"two values onto four", {0, 5, 6}, 4, {2.5f, 2.5f, 3, 3}},
      // On a scale of 6: value 1 covers [0, 3), value 2 [3, 6); the elements [0, 2),
      // [2, 4), [4, 6).
      {"two values onto three", {0, 5, 6}, 3, {10.0f / 3, 11.0f / 3, 4}},
      {"four values onto six", {0, 1, 2, 3, 4}, 6, {2.0f / 3, 1, 4.0f / 3, 2, 7.0f / 3, 8.0f / 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int S = static_cast<int>(c.inflow.size()) - 1;
    std::vector<float> target(static_cast<std::size_t>(c.n), -1);
    cascade::Spread(c.inflow.data(), S, target.data(), c.n);
    const float in = std::accumulate(c.inflow.begin() + 1, c.inflow.end(), 0.0f);
    EXPECT_NEAR(std::accumulate(target.begin(), target.end(), 0.0f), in, 1e-5 * in);
    for (int j = 1; j < c.n; ++j)
      EXPECT_LE(target[static_cast<std::size_t>(j - 1)], target[static_cast<std::size_t>(j)] + 1e-6f);
    for (int j = 0; j < c.n; ++j)
      EXPECT_NEAR(target[static_cast<std::size_t>(j)], c.expected[static_cast<std::size_t>(j)], 1e-5) << j;
  }
}

// A sub-channel with S = 2 and room for a delay of up to 4 (stride 6) at base 0:
// elements 1..2 hold the last outflow, 3..4 the water of a delay of 2, 5..8 (the
// rest and the overflow room) what was left there before.
struct Register {
  std::vector<float> elements = {0, 9, 9, 1, 2, 7, 7, 7, 7};
  int last = 4;
  std::vector<float> inflow = {0, 5, 6};

  void Translate(int delay) { cascade::Translate(elements.data(), 0, 6, 2, delay, inflow.data(), last); }
  float Held() const {  // the water beyond the outflow, up to the last element that holds some
    float sum = 0;
    for (int m = 3; m <= last; ++m) sum += elements[static_cast<std::size_t>(m)];
    return sum;
  }
};

TEST(StorageCascade, TheRegisterKeepsItsWaterWhateverTheDelayDoes) {
  struct Case {
    const char* name;
    int delay;
    std::vector<float> expected;  // elements 1..6 after the step: outflow 1..2, then the register
    int last;
  };
  const std::vector<Case> cases = {
      // The inflow lands right behind the water of the step before.
      {"delay stays", 2, {1, 2, 5, 6, 7, 7}, 4},
      // Elements 3 and 4 still hold water: the inflow adds to it and leaves at once.
      {"delay shrinks by a step", 0, {6, 8, 7, 7, 7, 7}, 2},
      // Element 4 holds water, element 5 none.
      {"delay shrinks by one sub-interval", 1, {1, 7, 6, 7, 7, 7}, 3},
      // The gap of elements 5..6 and the inflow's own 7..8 share the inflow.
      {"delay grows by a step", 4, {1, 2, 2.5f, 2.5f, 3, 3}, 6},
      // Element 5 is the gap; 5..7 share the inflow.
      {"delay grows by one sub-interval", 3, {1, 2, 10.0f / 3, 11.0f / 3, 4, 7}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Register r;
    const float before = r.Held() + 5 + 6;
    r.Translate(c.delay);
    for (int m = 1; m <= 6; ++m)
      EXPECT_NEAR(r.elements[static_cast<std::size_t>(m)], c.expected[static_cast<std::size_t>(m - 1)], 1e-5) << m;
    EXPECT_EQ(r.last, c.last);
    EXPECT_NEAR(r.elements[1] + r.elements[2] + r.Held(), before, 1e-5);
  }
}

TEST(StorageCascade, WhileTheDelayStaysTheRegisterIsADelayLine) {
  // Delay 4 sub-intervals = 2 steps of S = 2: the water in store comes out first,
  // then every inflow two steps after it entered.
  std::vector<float> elements = {0, 0, 0, 1, 2, 3, 4, 0, 0};
  int last = 6;
  const std::vector<std::vector<float>> inflows = {{0, 10, 11}, {0, 12, 13}, {0, 14, 15}, {0, 16, 17}};
  const std::vector<std::vector<float>> outflows = {{1, 2}, {3, 4}, {10, 11}, {12, 13}};
  for (std::size_t step = 0; step < inflows.size(); ++step) {
    cascade::Translate(elements.data(), 0, 6, 2, 4, inflows[step].data(), last);
    EXPECT_EQ(elements[1], outflows[step][0]) << step;
    EXPECT_EQ(elements[2], outflows[step][1]) << step;
    EXPECT_EQ(last, 6);
  }
}

TEST(StorageCascade, AnySequenceOfDelaysKeepsTheVolume) {
  // Delays drawn at random between 0 and the room of 9 sub-intervals (S = 3, stride 12).
  const int S = 3;
  const int stride = 12;
  std::vector<float> elements(static_cast<std::size_t>(stride + S) + 1, 0.0f);
  int last = S;  // empty
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  double in = 0;
  double out = 0;
  std::vector<float> inflow(S + 1, 0.0f);
  for (int step = 0; step < 2000; ++step) {
    for (int s = 1; s <= S; ++s) {
      inflow[static_cast<std::size_t>(s)] = static_cast<float>(next() % 1000) / 100.0f;
      in += inflow[static_cast<std::size_t>(s)];
    }
    const int delay = static_cast<int>(next() % 10);
    cascade::Translate(elements.data(), 0, stride, S, delay, inflow.data(), last);
    for (int s = 1; s <= S; ++s) out += elements[static_cast<std::size_t>(s)];
    ASSERT_GE(last, S);
    ASSERT_LE(last, stride);
    double held = 0;
    for (int m = S + 1; m <= last; ++m) held += elements[static_cast<std::size_t>(m)];
    ASSERT_NEAR(out + held, in, 1e-5 * in) << step;
  }
}

TEST(StorageCascade, TheTwoStoragesAreTheFormulaWhileTheShareStays) {
  struct Case {
    float x, carried, f, km, kf;
  };
  const float km = std::exp(-1.0f / 10);
  const float kf = std::exp(-1.0f / 50);
  const std::vector<Case> cases = {
      {2, 1, 0, km, kf}, {0, 3, 0.5f, km, kf}, {5, 0, 0.9f, km, kf}, {1.5f, 2.5f, 0.3f, std::exp(-100.0f), kf}};
  for (const Case& c : cases) {
    const float g = c.f;
    const float formula =
        (1 - c.km) * (1 - c.f) * c.x + c.km * (1 - g) * c.carried + (1 - c.kf) * c.f * c.x + c.kf * g * c.carried;
    EXPECT_EQ(cascade::StorageOutflow(c.x, c.carried, c.f, g, c.km, c.kf), formula) << c.f;
  }
  // One storage of factor a: a unit inflow, then nothing, gives (1 - a) a^j.
  const float a = km * 0.5f + kf * 0.5f;
  float carried = 0;
  for (int j = 0; j < 5; ++j) {
    carried = cascade::StorageOutflow(j == 0 ? 1.0f : 0.0f, carried, 0.5f, 0.5f, km, kf);
    EXPECT_NEAR(carried, (1 - a) * std::pow(a, j), 1e-6) << j;
  }
}

TEST(StorageCascade, AChangeOfTheFloodShareKeepsTheStoredWater) {
  // Main channel 10 h, flood plain 50 h.
  const float km = std::exp(-1.0f / 10);
  const float kf = std::exp(-1.0f / 50);
  struct Case {
    const char* name;
    float x, carried, g, f;
  };
  const std::vector<Case> cases = {
      {"onto the flood plain", 0, 4, 0, 0.5f},
      {"onto the flood plain with inflow", 3, 4, 0, 0.5f},
      {"back into the main channel", 2, 1, 0.8f, 0.1f},
      {"all onto the plain", 1, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float before = cascade::StoredVolume(c.carried, c.g, km, kf);
    const float out = cascade::StorageOutflow(c.x, c.carried, c.f, c.g, km, kf);
    const float after = cascade::StoredVolume(out, c.f, km, kf);
    EXPECT_NEAR(before + c.x - out, after, 1e-5 * (before + c.x));
    EXPECT_GT(out, 0);
  }
  // Storages of the default constant keep nothing: the outflow is the inflow.
  const float none = std::exp(-100.0f);
  EXPECT_EQ(cascade::StorageOutflow(1, 4, 0.5f, 0, none, none), 1.0f);
  EXPECT_EQ(cascade::StorageOutflow(1, 4, 0.5f, 0.5f, none, none), 1.0f);
  // A storage of factor a behind an outflow Q holds a / (1 - a) Q.
  EXPECT_NEAR(cascade::StoredVolume(2, 0, km, kf), 2 * km / (1 - km), 1e-5);
  EXPECT_NEAR(cascade::StoredVolume(2, 1, km, kf), 2 * kf / (1 - kf), 1e-4);
}

}  // namespace
