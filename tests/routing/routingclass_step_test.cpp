// The routing element's step, driven by a hand-made runoff table: the steady state at
// the outlet in mm and m3/s, an outlet without channels, a pulse through a channel
// whose row stays (the moments of a cascade of delays and linear storages), events
// that change the row (every drop of water comes out, and at every step the inflow
// is the outflow plus the change of the water held), SUMTRIB channels, outlets routed
// on by a later element, observed discharge in place of the channel input, and the
// silence of initialization passes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "routing/routingclass.h"
#include "support/routing_fixtures.h"

namespace {

using testsupport::ChannelValues;
using testsupport::RoutingArrays;

constexpr ModelDate kDate{0, 1, 1, 2000};

// Subbasin 1 (100 km2) drains through one channel into the outlet 2 (50 km2).
const std::vector<testsupport::RoutedSubbasin> kBasin = {{1, 100}, {2, 50}};
// The channel of the hydraulics tests: 5 m / 50 m wide, 1 m deep, Strickler 30 / 15,
// slope 0.002, 5 km, 100 km2; storage constants given per test.
ChannelValues HandChannel(float kmain, float kflood) { return {kmain, kflood, 5, 50, 1, 30, 15, 0.002f, 5000, 100}; }

std::vector<float> Runoff(const RoutingArrays& arrays, std::initializer_list<std::pair<int, float>> byCode) {
  std::vector<float> runoff = arrays.NoRunoff();
  for (const auto& [code, mm] : byCode) runoff[static_cast<std::size_t>(arrays.Slot(code))] = mm;
  return runoff;
}

TEST(RoutingStep, SteadyRunoffComesOutAtTheOutletInMmAndCubicMetres) {
  // 1 mm per hour on 150 km2 is 150e6 * 0.001 / 3600 = 41.667 m3/s. With the outlet
  // factor 2 the outlet holds twice the depth, on half the area.
  struct Case {
    double tgfactor;
    float mm;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}}) {
    SCOPED_TRACE(c.tgfactor);
    RoutingArrays arrays(kBasin, 0, 4);
    std::ostringstream messages;
    auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, HandChannel(1, 1), 1, 5000, 20, c.tgfactor);
    element->CheckSubbasinAreas();
    EXPECT_FLOAT_EQ(element->AreaShare(0), static_cast<float>(c.tgfactor / 3));
    EXPECT_FLOAT_EQ(element->AreaShare(1), static_cast<float>(2 * c.tgfactor / 3));
    const std::vector<float> runoff = Runoff(arrays, {{1, 1.0f}, {2, 1.0f}});
    arrays.Start({element.get()}, runoff);
    for (int step = 0; step < 48; ++step) {
      arrays.Step({element.get()}, runoff, kDate);
      ASSERT_NEAR(arrays.input[2], c.mm, 2e-6) << step;
      for (int s = 1; s <= 4; ++s) ASSERT_NEAR(arrays.subInput[s][2], c.mm, 2e-6);
    }
    const float tgarea = element->TgArea() / element->TgFactor();
    EXPECT_NEAR(element->MmToM3s(arrays.input[2], tgarea, 60), 41.667, 1e-3);
  }
}

TEST(RoutingStep, AnOutletWithoutChannelsRoutesNothing) {
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  int status = -1;
  auto element = arrays.Element(status, messages, {}, 2, 50, 1.5);
  ASSERT_EQ(status, 0);
  element->CheckSubbasinAreas();
  EXPECT_FLOAT_EQ(element->AreaShare(0), 1.5f);  // its own share, scaled to the factor
  EXPECT_FLOAT_EQ(arrays.areatable[0][2], 1.0f / 3);
  EXPECT_FLOAT_EQ(arrays.areatable[1][2], 1.5f);
  arrays.Start({element.get()}, arrays.NoRunoff());
  for (const float mm : {1.7f, 0.0f, 3.0f}) {
    arrays.Step({element.get()}, Runoff(arrays, {{1, 9.0f}, {2, mm}}), kDate);
    EXPECT_FLOAT_EQ(arrays.input[2], 1.5f * mm);
    EXPECT_FLOAT_EQ(arrays.input[1], 9.0f);  // not routed
  }
  EXPECT_TRUE(messages.str().empty());
}

TEST(RoutingStep, APulseThroughAChannelWhoseRowStaysHasTheMomentsOfItsCascade) {
  // The pulse stays below qmin (1 l/s/km2 = 0.0036 mm per hour), so every sub-channel
  // keeps row 1 of the hand channel: 5 sub-channels, each with a delay of
  // delta[1] = 4 sub-intervals = 1 step and a linear storage of factor
  // a = kmain (flood share 0 at row 1) acting once per step. One sub-channel answers
  // a pulse at step 0 with (1 - a) a^(j - 1) at step j >= 1: mean 1 + a / (1 - a),
  // variance a / (1 - a)^2. Five in series add their means and variances.
  struct Case {
    const char* name;
    float kmain, kflood;  // h
  };
  const std::vector<Case> cases = {
      {"storage constants of 2 h and 5 h", 2, 5},
      {"storage constants of 1 h", 1, 1},
      {"default storage constants: translation alone", 0, 0},
  };
  const float pulse = 0.001f;  // mm
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingArrays arrays(kBasin, 0, 4);
    std::ostringstream messages;
    auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, HandChannel(c.kmain, c.kflood), 1, 5000, 20);
    element->CheckSubbasinAreas();
    const channel::wqtab& t = element->Table(1);
    ASSERT_EQ(t.nsub, 5.0f);
    ASSERT_EQ(t.delta[1], 4);
    ASSERT_EQ(t.floodshare[1], 0.0f);
    const double a = element->ChannelValues(1).kmain;
    const double stages = t.nsub;
    const double mean = stages * (t.delta[1] / 4.0 + a / (1 - a));
    const double variance = stages * a / ((1 - a) * (1 - a));

    arrays.Start({element.get()}, arrays.NoRunoff());
    double volume = 0;
    double first = 0;
    double second = 0;
    for (int j = 0; j < 200; ++j) {
      arrays.Step({element.get()}, Runoff(arrays, {{1, j == 0 ? pulse : 0.0f}}), kDate);
      for (int m = 1; m <= 4; ++m) ASSERT_EQ(element->FindWqTableRow(1, arrays.subInput[m][1]), 1);
      const double out = arrays.input[2] / element->AreaShare(1) / pulse;  // the channel's outflow per unit
      volume += out;
      first += j * out;
      second += j * j * out;
    }
    const double m1 = first / volume;
    EXPECT_NEAR(volume, 1.0, 1e-5);
    EXPECT_NEAR(m1, mean, 1e-5 * mean);
    EXPECT_NEAR(second / volume - m1 * m1, variance, 1e-4 * (variance + 1));
  }
}

// A flood wave that runs through most rows of the table and back: rising for 10
// steps to 20 mm (above qmax), falling for 20, then dry until the channel is empty.
std::vector<float> FloodWave(int steps) {
  std::vector<float> wave(static_cast<std::size_t>(steps), 0.0f);
  for (int j = 0; j < 30; ++j) wave[static_cast<std::size_t>(j + 5)] = j < 10 ? 2.0f * (j + 1) : 20.0f * (29 - j) / 19;
  return wave;
}

TEST(RoutingStep, AFloodWaveThatChangesTheRowKeepsItsVolume) {
  struct Case {
    const char* name;
    ChannelValues values;
  };
  const std::vector<Case> cases = {
      {"hand channel, main channel 2 h, flood plain 10 h", HandChannel(2, 10)},
      {"hand channel, default storage constants", HandChannel(0, 0)},
      // The slowest level lies in the middle of the table (the stride of the cascade
      // is its delay, not that of level 1).
      {"wide rough flood plain", {1, 3, 2, 500, 0.5f, 40, 2, 0.001f, 5000, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingArrays arrays(kBasin, 0, 4);
    std::ostringstream messages;
    auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, c.values, 1, 5000, 20);
    element->CheckSubbasinAreas();
    const float base = 0.01f;  // a small base flow at the start
    arrays.Start({element.get()}, Runoff(arrays, {{1, base}}));
    const double storedAtStart = testsupport::StoredWater(*element, 1);
    const std::vector<float> wave = FloodWave(400);
    double in = 0;
    double out = 0;
    std::vector<int> rows;
    for (std::size_t j = 0; j < wave.size(); ++j) {
      const float mm = j < 5 ? base : wave[j];
      in += mm;
      arrays.Step({element.get()}, Runoff(arrays, {{1, mm}}), kDate);
      out += arrays.input[2] / element->AreaShare(1);
      rows.push_back(element->FindWqTableRow(1, mm));
      // Inflow = outflow + change of the water held, at every step.
      const double stored = testsupport::StoredWater(*element, 1);
      ASSERT_NEAR(in, out + stored - storedAtStart, 2e-5 * (in + storedAtStart)) << j;
    }
    EXPECT_EQ(*std::max_element(rows.begin(), rows.end()), 21);
    EXPECT_NEAR(out, in + storedAtStart, 2e-5 * in);
    EXPECT_LT(testsupport::StoredWater(*element, 1), 1e-6 * in);
  }
}

TEST(RoutingStep, ASumtribChannelCarriesTheAreaWeightedRunoffOfItsSubbasins) {
  // Subbasins 3 (20 km2, 2 mm) and 4 (30 km2, 1 mm) join in one channel to the outlet
  // 5 (50 km2, 0.5 mm): the channel carries (20 * 2 + 30 * 1) / 50 = 1.4 mm, the
  // outlet (50 * 0.5 + 20 * 2 + 30 * 1) / 100 = 0.95 mm.
  RoutingArrays arrays({{3, 20}, {4, 30}, {5, 50}}, 0, 4);
  std::ostringstream messages;
  routingclass::Counts counts;
  counts.sumtrib = 1;
  counts.ampersand = 1;
  int status = -1;
  auto element = arrays.Element(status, messages, counts, 5, 100, 1);
  ASSERT_EQ(status, 0);
  element->InitChannel(1, 3, {1, 4}, {1, 1, 5, 50, 1, 30, 15, 0.002f, 5000, 50}, 1, 5000, 20, 4, 0);
  element->CheckSubbasinAreas();
  EXPECT_FLOAT_EQ(element->AreaShare(0), 0.5f);
  EXPECT_FLOAT_EQ(element->AreaShare(1), 0.5f);
  const std::vector<float> runoff = Runoff(arrays, {{3, 2.0f}, {4, 1.0f}, {5, 0.5f}});
  arrays.Start({element.get()}, runoff);
  ASSERT_NE(arrays.cascades[static_cast<std::size_t>(arrays.Slot(4))], nullptr);  // the listed subbasin's array
  for (int step = 0; step < 300; ++step) arrays.Step({element.get()}, runoff, kDate);
  EXPECT_NEAR(arrays.subInput[1][arrays.Slot(3)], 1.4f, 1e-6);
  EXPECT_NEAR(arrays.input[static_cast<std::size_t>(arrays.Slot(5))], 0.95f, 1e-5);
}

TEST(RoutingStep, ALaterElementRoutesAnOutletDividedByItsFactor) {
  // Element A: subbasin 1 into outlet 2. Element B: outlet 2 (with its upstream area)
  // and subbasin 3 into outlet 4. 1 mm everywhere gives 1 mm at 4 whatever the factor
  // of A, which B takes out again.
  for (const double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    RoutingArrays arrays({{1, 100}, {2, 50}, {3, 30}, {4, 20}}, 0, 4);
    std::ostringstream messages;
    auto a = testsupport::OneChannelElement(arrays, messages, 1, 2, HandChannel(1, 1), 1, 5000, 20, factor);
    routingclass::Counts counts;
    counts.ol = 2;
    int status = -1;
    auto b = arrays.Element(status, messages, counts, 4, 200, 1);
    ASSERT_EQ(status, 0);
    b->InitChannel(1, 2, {0}, {1, 1, 10, 80, 1.5f, 30, 15, 0.001f, 8000, 150}, 1, 5000, 20, 4, 0);
    b->InitChannel(2, 3, {0}, {1, 1, 3, 30, 1, 30, 15, 0.003f, 3000, 30}, 1, 5000, 20, 4, 0);
    a->CheckSubbasinAreas();
    b->CheckSubbasinAreas();
    EXPECT_FLOAT_EQ(b->AreaShare(1), 0.75f);  // the whole upstream area of outlet 2
    EXPECT_FLOAT_EQ(arrays.areatable[0][4], 1.0f);
    const std::vector<float> runoff = Runoff(arrays, {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}});
    arrays.Start({a.get(), b.get()}, runoff);
    arrays.WarmUp({a.get(), b.get()}, 1);
    for (int step = 0; step < 200; ++step) arrays.Step({a.get(), b.get()}, runoff, kDate);
    EXPECT_NEAR(arrays.input[2], factor, 1e-5);
    EXPECT_NEAR(arrays.input[4], 1.0f, 1e-5);
    EXPECT_TRUE(messages.str().empty());
  }
}

TEST(RoutingStep, ObservedDischargeReplacesTheChannelInputWhenItIsNotNegative) {
  struct Case {
    const char* name;
    float observed;
    int flag;
    float carried;  // what the channel carries in the steady state [mm]
  };
  const std::vector<Case> cases = {
      {"observed value", 3.0f, 1, 3.0f},
      {"observed value 0", 0.0f, 1, 0.0f},
      {"negative observed value", -1.0f, 1, 1.0f},
      {"without the flag", 3.0f, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingArrays arrays(kBasin, 0, 4);
    arrays.observedRing = FloatGrid(20, 2);
    arrays.observedRing[10][2] = c.observed;
    arrays.observedColumn[static_cast<std::size_t>(arrays.Slot(1))] = 2;
    std::ostringstream messages;
    routingclass::Counts counts;
    counts.ol = 1;
    int status = -1;
    auto element = arrays.Element(status, messages, counts, 2, 150, 1);
    ASSERT_EQ(status, 0);
    element->InitChannel(1, 1, {0}, HandChannel(1, 1), 1, 5000, 20, 4, c.flag);
    element->CheckSubbasinAreas();
    const std::vector<float> runoff = Runoff(arrays, {{1, 1.0f}});
    arrays.Start({element.get()}, runoff);
    EXPECT_FLOAT_EQ(element->Cascade(1)[1], c.carried);
    for (int step = 0; step < 100; ++step) arrays.Step({element.get()}, runoff, kDate);
    EXPECT_NEAR(arrays.input[2] / element->AreaShare(1), c.carried, 1e-5);
  }
}

TEST(RoutingStep, InitializationPassesAndStepsWriteNoLines) {
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, HandChannel(2, 10), 1, 5000, 20);
  element->CheckSubbasinAreas();
  const std::vector<float> runoff = Runoff(arrays, {{1, 2.0f}, {2, 1.0f}});
  arrays.Start({element.get()}, runoff);
  arrays.WarmUp({element.get()}, 10);
  // The passes route the start runoff and keep it in the subbasins.
  EXPECT_FLOAT_EQ(arrays.input[1], 2.0f);
  EXPECT_GT(arrays.input[2], 0.0f);
  for (int step = 0; step < 5; ++step) arrays.Step({element.get()}, runoff, kDate);
  EXPECT_EQ(messages.str(), "");
}

}  // namespace
