// Channel hydraulics and the w-q table: the rectangular-channel flow against a
// Strickler depth found by bisection, the flood-plain split, the level ladder with
// sub-channels and delays of a channel derived by hand, the row look-up, recession
// factors, and the tables that cannot be built (which must stop, not hang).

#include "routing/channel_hydraulics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "routing/routingclass.h"
#include "support/fixtures.h"
#include "support/routing_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ChannelValues;
using testsupport::RoutingArrays;

// Strickler flow of a rectangular channel of depth d [m], with the decimal exponent
// 0.66667 of the model, in double.
double StricklerDischarge(double d, double B, double M, double slope) {
  const double A = B * d;
  return A * M * std::pow(A / (2 * d + B), 0.66667) * std::sqrt(slope);
}

// The depth that carries Q, by bisection.
double DepthByBisection(double Q, double B, double M, double slope) {
  double low = 0;
  double high = 1;
  while (StricklerDischarge(high, B, M, slope) < Q) high *= 2;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (StricklerDischarge(mid, B, M, slope) < Q ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

// Subbasin 1 (100 km2) drains through one channel into the outlet 2 (50 km2).
const std::vector<testsupport::RoutedSubbasin> kBasin = {{1, 100}, {2, 50}};

// The channel worked by hand: main channel 5 m wide and 1 m deep with Strickler 30,
// flood plain 50 m wide with Strickler 15, slope 0.002, 5 km long, 100 km2.
const ChannelValues kHandChannel = {1, 1, 5, 50, 1, 30, 15, 0.002f, 5000, 100};

TEST(ChannelHydraulics, DeepChannelsMatchTheStricklerDepthFoundByBisection) {
  struct Case {
    const char* name;
    float B, M, slope, area, qmin, qmax;
  };
  const std::vector<Case> cases = {
      {"5 m wide, Strickler 30", 5, 30, 0.002f, 100, 1, 5000},
      {"20 m wide, Strickler 40, flat", 20, 40, 0.0005f, 1000, 0.5f, 2000},
      {"1 m wide, Strickler 10, steep", 1, 10, 0.01f, 5, 1, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingArrays arrays(kBasin, 0, 4);
    std::ostringstream messages;
    // A main channel of 1000 m depth holds every level.
    const ChannelValues values = {1, 1, c.B, 50, 1000, c.M, 15, c.slope, 5000, c.area};
    auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, values, c.qmin, c.qmax, 20);
    const channel::wqtab& t = element->Table(1);
    for (int k = 1; k <= 21; ++k) {
      SCOPED_TRACE("level " + std::to_string(k));
      const double depth = DepthByBisection(t.Q[k], c.B, c.M, c.slope);
      const double velocity = t.Q[k] / (c.B * depth);
      EXPECT_EQ(t.vf[k], 0.0f);
      EXPECT_EQ(t.rf[k], 0.0f);
      EXPECT_EQ(t.df[k], 0.0f);
      EXPECT_EQ(t.floodshare[k], 0.0f);
      EXPECT_EQ(t.v[k], t.vm[k]);
      // The iteration stops when two velocities differ by at most 0.005 m/s; they
      // bracket the solution, and the depth belongs to the one before the last.
      EXPECT_NEAR(t.vm[k], velocity, 0.005);
      EXPECT_NEAR(t.Q[k] / (c.B * t.dm[k]), velocity, 0.005);
      EXPECT_NEAR(t.t[k], 5000 / t.v[k] / 3600.0, 1e-6 * t.t[k]);
    }
  }
}

TEST(ChannelHydraulics, AboveBankFullTheFloodPlainTakesItsShareAtACommonWaterLevel) {
  const channel::Values c = channel::WithDefaults(kHandChannel);
  for (const float Q : {7.0711f, 25.0f, 100.0f, 500.0f}) {
    SCOPED_TRACE(Q);
    const channel::LevelFlow f = channel::SolveLevel(Q, c, 1.0f);
    EXPECT_NEAR(f.Qm + f.Qf, Q, 1e-5 * Q);
    EXPECT_GT(f.Qf, 0);
    EXPECT_GT(f.vf, 0);
    // The rounds stop when the two water levels agree within 0.01 m.
    EXPECT_LE(std::fabs(f.dm - f.df - 1.0f), 0.01f);
    // The flood-plain depth at which both channels together carry Q.
    double low = 0;
    double high = 100;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (low + high);
      const double q = StricklerDischarge(mid + 1, 5, 30, 0.002) + StricklerDischarge(mid, 50, 15, 0.002);
      (q < Q ? low : high) = mid;
    }
    EXPECT_NEAR(f.df, low, 0.01);
  }

  // In the table: the flood share and the discharge-weighted velocity of the level.
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, kHandChannel, 1, 5000, 20);
  const channel::wqtab& t = element->Table(1);
  const channel::LevelFlow f = channel::SolveLevel(t.Q[21], element->ChannelValues(1), t.vm[21]);
  EXPECT_GT(t.floodshare[21], 0.8f);
  EXPECT_NEAR(t.v[21], (1 - t.floodshare[21]) * t.vm[21] + t.floodshare[21] * t.vf[21], 1e-5);
  EXPECT_NEAR(f.Qf / (f.Qm + f.Qf), t.floodshare[21], 0.01);
}

TEST(ChannelHydraulics, TheChannelWorkedByHandHasFiveSubChannelsOfFourSubIntervals) {
  // Level 1: 1 l/s/km2 on 100 km2 is 0.1 m3/s. Depth 0.0815 m gives A = 0.4075 m2,
  // P = 5.163 m, r = 0.0789 m, v = 30 * 0.0789^0.66667 * 0.002^0.5 = 0.247 m/s and
  // Q = 0.1006 m3/s, so t[1] = 5000 / 0.247 / 3600 = 5.6 h.
  // Level 21: 5000 l/s/km2 is 500 m3/s, far above bank-full (5.4 m3/s). At a common
  // level with 5.05 m on the flood plain: main channel 6.05 m deep, r = 1.767 m,
  // vm = 1.96 m/s, Qm = 59.3 m3/s; flood plain r = 4.21 m, vf = 1.75 m/s,
  // Qf = 440.7 m3/s; v = (59.3 * 1.96 + 440.7 * 1.75) / 500 = 1.77 m/s, t[21] = 0.78 h.
  // Sub-channels: t[1] - t[21] = 4.8 h exceeds n * 1 h for n = 1..4, not for 5: nsub 5.
  // delta[1] = trunc(5.6 / 5 / 60 * 60 * 4) = trunc(4.49) = 4, delta[21] = trunc(0.63) = 0;
  // nelem = (4 + 4) * 5 = 40.
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  routingclass::Counts counts;
  counts.ol = 1;
  int status = -1;
  auto element = arrays.Element(status, messages, counts, 2, 150, 1);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(element->InitChannel(1, 1, {0}, kHandChannel, 1, 5000, 20, 4, 0), 40);
  const channel::wqtab& t = element->Table(1);
  EXPECT_NEAR(t.t[1], 5.6, 0.05);
  EXPECT_NEAR(t.t[21], 0.78, 0.01);
  EXPECT_EQ(t.nsub, 5.0f);
  EXPECT_EQ(t.delta[1], 4);
  EXPECT_EQ(t.delta[21], 0);
  EXPECT_EQ(t.deltamax, 4);
  EXPECT_EQ(t.nelem, 40);
  EXPECT_EQ(element->MaxStorageElements(0), 40);
  EXPECT_EQ(element->MaxStorageElements(100), 100);
  EXPECT_NEAR(t.qspec[1], 1, 1e-5);
  EXPECT_NEAR(t.qspec[21], 5000, 5000e-6);
  EXPECT_FLOAT_EQ(t.qmm[21], 5000 * 0.0036f);  // 60 minutes
  EXPECT_NEAR(t.Q[1], 0.1f, 1e-6);
  // The storage constants of 1 h have become recession factors exp(-1).
  EXPECT_FLOAT_EQ(element->ChannelValues(1).kmain, std::exp(-1.0f));
  EXPECT_FLOAT_EQ(element->ChannelValues(1).kflood, std::exp(-1.0f));
  EXPECT_TRUE(messages.str().empty());
}

TEST(ChannelHydraulics, TheStrideOfTheCascadeIsTheLargestDelayOfAllLevels) {
  // A narrow smooth main channel beside a wide rough flood plain: once the water
  // spreads onto the plain it flows slower than at the lowest level.
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  const ChannelValues values = {1, 1, 2, 500, 0.5f, 40, 2, 0.001f, 5000, 100};
  auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, values, 1, 5000, 20);
  const channel::wqtab& t = element->Table(1);
  int largest = 0;
  for (int k = 1; k <= 21; ++k) largest = std::max(largest, t.delta[k]);
  EXPECT_GT(largest, t.delta[1]);
  EXPECT_EQ(t.deltamax, largest);
  EXPECT_EQ(t.nelem, static_cast<int>((largest + 4) * t.nsub));
}

TEST(ChannelHydraulics, TheRowOfADischargeInTheTable) {
  // Levels 1, 2, 4, 8, 16 l/s/km2 (logstep ln 2) at 60 minutes: 1 l/s/km2 is 0.0036 mm.
  const float dt = 60;
  // The largest depth in mm whose specific discharge in the look-up is at most x
  // (x itself where a depth gives it exactly).
  auto depthOf = [dt](float x) {
    float q = x * dt / 16666.668f;
    while (q * 16666.668f / dt < x) q = std::nextafter(q, 1e30f);
    while (q * 16666.668f / dt > x) q = std::nextafter(q, 0.0f);
    return q;
  };
  const float logstep = channel::LogStep(1, 16, 4);
  struct Case {
    const char* name;
    float q;  // mm per time step
    int row;
  };
  const std::vector<Case> cases = {
      {"nothing", 0, 1},
      {"a negative discharge", -1, 1},
      {"at qmin", depthOf(1), 1},
      {"between levels 1 and 2", depthOf(1.5f), 1},
      {"at level 2", depthOf(2), 1},
      {"just above level 2", depthOf(2.01f), 2},
      {"at level 3", depthOf(4), 2},
      {"between levels 4 and 5", depthOf(12), 4},
      {"at qmax", depthOf(16), 4},
      {"above qmax", depthOf(17), 5},
      {"far above qmax", 1e6f, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(channel::TableRow(c.q, dt, 1, logstep, 4), c.row) << c.name;

  // qmin equal to qmax: logstep 0, one discharge on every level, row 1 for everything.
  EXPECT_EQ(channel::LogStep(10, 10, 4), 0.0f);
  for (const float q : {0.0f, 0.036f, 1.0f, 1e6f}) EXPECT_EQ(channel::TableRow(q, dt, 10, 0, 4), 1) << q;

  // Through the element, with the hand channel's 20 intervals.
  RoutingArrays arrays(kBasin, 0, 4);
  std::ostringstream messages;
  auto element = testsupport::OneChannelElement(arrays, messages, 1, 2, kHandChannel, 1, 5000, 20);
  EXPECT_EQ(element->FindWqTableRow(1, 0), 1);
  EXPECT_EQ(element->FindWqTableRow(1, 1e6f), 21);
  const channel::wqtab& t = element->Table(1);
  const float between = std::sqrt(t.qmm[7] * t.qmm[8]);
  EXPECT_EQ(element->FindWqTableRow(1, between), 7);
  auto same = testsupport::OneChannelElement(arrays, messages, 1, 2, kHandChannel, 50, 50, 20);
  EXPECT_EQ(same->Table(1).qspec[1], same->Table(1).qspec[21]);
  for (const float q : {0.0f, 0.18f, 100.0f}) EXPECT_EQ(same->FindWqTableRow(1, q), 1) << q;
}

TEST(ChannelHydraulics, RecessionFactorsAndTheStorageConstantsPrintedBack) {
  struct Case {
    float k;  // h
    float factor;
    float printed;
  };
  const std::vector<Case> cases = {
      {1, std::exp(-1.0f), 1},
      {10, std::exp(-0.1f), 10},
      {0.01f, std::exp(-100.0f), 0.01f},  // the default: practically 0, printed as 0.01
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_FLOAT_EQ(channel::RecessionFactor(c.k), c.factor);
    EXPECT_NEAR(channel::StorageConstant(channel::RecessionFactor(c.k)), c.printed, 0.0005 * c.printed);
  }
  EXPECT_EQ(channel::StorageConstant(1), 0);
  EXPECT_EQ(channel::StorageConstant(0), -9999);
  EXPECT_EQ(channel::StorageConstant(-0.5f), -9999);
}

TEST(ChannelHydraulics, ValuesThatAreNotPositiveTakeTheirDefaults) {
  const channel::Values d = channel::WithDefaults({0, -1, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(d.kmain, 0.01f);
  EXPECT_EQ(d.kflood, 0.01f);
  EXPECT_EQ(d.bmain, 0.1f);
  EXPECT_EQ(d.bflood, 0.1f);
  EXPECT_EQ(d.dmain, 0.1f);
  EXPECT_EQ(d.nmain, 1.0f);
  EXPECT_EQ(d.nflood, 1.0f);
  EXPECT_EQ(d.sqrtslope, 0.0316f);  // stored as it is, not as a root
  EXPECT_EQ(d.chlength, 1.0f);
  EXPECT_EQ(d.charea, 0.000001f);
  EXPECT_FLOAT_EQ(channel::WithDefaults(kHandChannel).sqrtslope, std::sqrt(0.002f));
}

TEST(ChannelHydraulics, SubChannelsUntilTheTravelTimesDifferByAtMostOneStep) {
  EXPECT_EQ(channel::SubChannelCount(2, 2, 60), 1);
  EXPECT_EQ(channel::SubChannelCount(1.9f, 1, 60), 1);
  EXPECT_EQ(channel::SubChannelCount(5.61f, 0.78f, 60), 5);
  EXPECT_EQ(channel::SubChannelCount(5.61f, 0.78f, 30), 10);
  // A travel time without end would never be reached by counting: no count.
  EXPECT_EQ(channel::SubChannelCount(std::numeric_limits<float>::infinity(), 1, 60), 0);
}

// The element, the channel and the level named, code 39, and nothing that hangs.
TEST(ChannelHydraulics, ATableThatCannotBeBuiltStopsWithItsChannelAndLevel) {
  struct Case {
    const char* name;
    ChannelValues values;
    float qmin, qmax, intervals;
    int subintervals;
    std::vector<std::string> named;
  };
  const std::vector<Case> cases = {
      // 1e-6 km2 moves so little water that the first flood-plain round takes more out
      // of the main channel than it holds; its velocity and every one below become 0.
      {"all ten values default", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 5000, 20, 4, {"at level 20", "velocity 0 m/s"}},
      {"qmin 0", kHandChannel, 0, 5000, 20, 4, {"have to be positive", "(here: 0, 5000, 20, 4)"}},
      {"no intervals", kHandChannel, 1, 5000, 0, 4, {"have to be positive"}},
      {"no sub-intervals", kHandChannel, 1, 5000, 20, 0, {"have to be positive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingArrays arrays(kBasin, 0, 4);
    std::ostringstream messages;
    routingclass::Counts counts;
    counts.ol = 1;
    int status = -1;
    auto element = arrays.Element(status, messages, counts, 2, 150, 1);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(testsupport::ErrorCodeOf(
                  [&] { element->InitChannel(1, 1, {0}, c.values, c.qmin, c.qmax, c.intervals, c.subintervals, 0); }),
              39);
    EXPECT_THAT(
        messages.str(),
        HasSubstr("routing: the w-q-table of channel 1 (subbasin 1) to the outlet of subbasin 2 cannot be built"));
    for (const std::string& part : c.named) EXPECT_THAT(messages.str(), HasSubstr(part));
  }
}

TEST(ChannelHydraulics, TheKernelReportsTheFirstLevelWithoutFlow) {
  // The same channel as a kernel: every level from the first fault down would be
  // without velocity, and a zero discharge is a fault of its own.
  channel::wqtab t;
  for (std::vector<float>* v :
       {&t.qspec, &t.qmm, &t.Q, &t.v, &t.vm, &t.vf, &t.t, &t.rm, &t.rf, &t.dm, &t.df, &t.floodshare})
    v->assign(22, 0.0f);
  t.delta.assign(22, 0);
  const channel::Values defaults = channel::WithDefaults({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const channel::LevelFault fault = channel::FillLevels(defaults, 5000, channel::LogStep(1, 5000, 20), 20, 60, t);
  EXPECT_EQ(fault.level, 20);
  EXPECT_GT(fault.Q, 0);
  EXPECT_EQ(fault.v, 0);

  channel::Values noArea = channel::WithDefaults(kHandChannel);
  noArea.charea = 0;
  EXPECT_EQ(channel::FillLevels(noArea, 5000, channel::LogStep(1, 5000, 20), 20, 60, t).level, 21);

  const channel::LevelFault none =
      channel::FillLevels(channel::WithDefaults(kHandChannel), 5000, channel::LogStep(1, 5000, 20), 20, 60, t);
  EXPECT_EQ(none.level, 0);
}

}  // namespace
