// Abstractions and reservoirs at the outlet of a routing element: the water an
// internal abstraction takes arrives at the internal inflow of another element, in
// either order of the two elements, and the balance of an element with a channel,
// two abstractions and a reservoir closes over a run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "routing/routingclass.h"
#include "support/fixtures.h"
#include "support/reservoir_fixtures.h"
#include "support/routing_fixtures.h"

namespace {

using testsupport::ChannelValues;
using testsupport::RoutingArrays;

constexpr ModelDate kDate{0, 1, 6, 2000};

// Subbasin 1 (100 km2) drains into outlet 2 (50 km2); outlet 3 (30 km2) takes inflow 1.
const std::vector<testsupport::RoutedSubbasin> kBasin = {{1, 100}, {2, 50}, {3, 30}};
const ChannelValues kChannel = {2, 10, 5, 50, 1, 30, 15, 0.002f, 5000, 100};

routingtext::AbstractionEntry Entry(int code, int mode, const std::string& text) {
  routingtext::AbstractionEntry e;
  e.code = code;
  e.mode = mode;
  e.text = " " + std::to_string(code) + " (mode = " + text + ")";
  return e;
}

std::vector<float> Runoff(const RoutingArrays& arrays, int step) {
  std::vector<float> runoff = arrays.NoRunoff();
  runoff[static_cast<std::size_t>(arrays.Slot(1))] = 1.0f + 0.8f * static_cast<float>(std::sin(step / 7.0));
  runoff[static_cast<std::size_t>(arrays.Slot(2))] = 0.5f;
  runoff[static_cast<std::size_t>(arrays.Slot(3))] = 0.2f;
  return runoff;
}

struct TwoElements {
  TwoElements() : arrays(kBasin, 1, 4) {
    int status = 0;
    routingclass::Counts a;
    a.ol = 1;
    a.al = 1;
    source = arrays.Element(status, messages, a, 2, 150, 1);
    source->InitChannel(1, 1, {0}, kChannel, 1, 5000, 20, 4, 0);
    source->SetAblaufModus(2, Entry(1, routingtext::kAbsIntern, "intern 0.1 0.5 100 mm"), 4, 2000, 1, 1, 0);
    routingclass::Counts b;
    b.zl = 1;
    target = arrays.Element(status, messages, b, 3, 30, 1);
    target->InitInflow(1, 1, routingclass::kIntern, "", 0, 0, 0, 2000, 1, 1, 0);
    target->InitChannel(1, 1, {}, kChannel, 1, 5000, 20, 4, 0);
    source->CheckSubbasinAreas();
    target->CheckSubbasinAreas();
  }
  RoutingArrays arrays;
  std::ostringstream messages;
  std::unique_ptr<routingclass> source;
  std::unique_ptr<routingclass> target;
};

TEST(OutletAbstraction, TheWaterTakenArrivesAtTheInternalInflowInEitherOrder) {
  for (const bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "source first" : "target first");
    TwoElements e;
    const std::vector<routingclass*> order = sourceFirst ? std::vector<routingclass*>{e.source.get(), e.target.get()}
                                                         : std::vector<routingclass*>{e.target.get(), e.source.get()};
    e.source->SetAbstractionTarget(1, e.arrays.Slot(3), e.target->TgArea(), e.target->TgFactor());
    e.arrays.Start(order, Runoff(e.arrays, 0));
    e.arrays.WarmUp(order, 5);
    const int L = e.arrays.InflowSlot(1);
    const float charea = e.target->ChannelValues(1).charea;
    const double sourceArea = e.source->TgArea() / e.source->TgFactor();
    double removedBefore = e.source->GetAbstractedTotal() * sourceArea * 1000;  // the last warm-up pass
    const double warmUpHandover = removedBefore;
    double removed = 0;
    double received = 0;
    for (int step = 0; step < 100; ++step) {
      // The module's step, element by element, to look at the inflow when the
      // target has taken it.
      const std::vector<float> runoff = Runoff(e.arrays, step);
      std::copy(runoff.begin() + 1, runoff.end(), e.arrays.input.begin() + 1);
      e.arrays.CopyToSubintervals();
      double arrived = 0;
      for (routingclass* element : order) {
        element->RouteTimeStep(kDate.year, kDate.month, kDate.day, kDate.hour);
        // After the target routed it, the inflow slot holds the depth on the inflow's area.
        if (element == e.target.get())
          arrived = static_cast<double>(e.arrays.input[static_cast<std::size_t>(L)]) * charea * 1000;
      }
      const double taken = e.source->GetAbstractedTotal() * sourceArea * 1000;  // m3
      ASSERT_GT(taken, 0);
      // Source first: the water of the step; target first: that of the step before.
      const double handed = sourceFirst ? taken : removedBefore;
      ASSERT_NEAR(arrived, handed, 1e-6 * handed) << step;
      removed += taken;
      received += arrived;
      removedBefore = taken;
    }
    // Over the run the target lacks, in the one order, the water of the last step and
    // has, in the other, that of the last warm-up pass.
    EXPECT_NEAR(received, removed - (sourceFirst ? 0 : removedBefore) + (sourceFirst ? 0 : warmUpHandover),
                1e-6 * removed);
  }
}

TEST(OutletReservoir, TheBalanceOfAnElementWithAReservoirAndAbstractionsCloses) {
  RoutingArrays arrays(kBasin, 1, 4);
  testsupport::TempDir dir;
  std::ostringstream messages;
  routingclass::Counts counts;
  counts.ol = 1;
  counts.al = 2;
  counts.sp = 1;
  int status = 0;
  auto element = arrays.Element(status, messages, counts, 2, 150, 1);
  ASSERT_EQ(status, 0);
  element->InitChannel(1, 1, {0}, kChannel, 1, 5000, 20, 4, 0);
  element->SetAblaufModus(2, Entry(2, routingtext::kAbsExtern, "extern " + (dir / "al_2.txt") + " 0 0.2 5 m3/s"), 4,
                          2000, 1, 1, 0);
  element->SetAblaufModus(3, Entry(1, routingtext::kAbsIntern, "intern 0 0.1 2 m3/s"), 4, 2000, 1, 1, 0);
  routingtext::ReservoirEntry reservoir;
  reservoir.code = 1;
  reservoir.file = dir / "sp_1.txt";
  reservoir.V0 = 3e6;
  element->SetSpeicherParams(4, reservoir, 4);
  testsupport::OpenText rules("[abstraction_rule_reservoir_1]\n3 365\n0 0\n5e6 20\n1e7 100\n");
  element->ReadReservoirRules(rules.get());
  element->ReadAbstractionRules(rules.get());
  element->CheckSubbasinAreas();
  // The inflow of the internal abstraction belongs to another element (not routed here).
  element->SetAbstractionTarget(2, arrays.Slot(3), 30, 1);  // AL 1, the second entry

  arrays.Start({element.get()}, Runoff(arrays, 0));
  arrays.WarmUp({element.get()}, 5);
  EXPECT_EQ(element->Reservoir(1).Volume(), 3e6);  // the warm-up leaves the reservoir alone
  const double A1 = 100e3;                         // m3 per mm on subbasin 1
  const double channelAtStart = testsupport::StoredWater(*element, 1) * A1;
  const double volumeAtStart = element->Reservoir(1).Volume();
  double in = 0, out = 0, abstracted = 0;
  for (int step = 0; step < 300; ++step) {
    const std::vector<float> runoff = Runoff(arrays, step);
    in += runoff[1] * A1 + runoff[2] * 50e3;
    arrays.Step({element.get()}, runoff, kDate);
    const SP_class::Balance& b = element->Reservoir(1).StepBalance();
    out += b.Qout.m3;
    abstracted += b.Abstr.m3;
    // The outlet carries the reservoir's outflow.
    ASSERT_NEAR(arrays.input[2], element->M3sToMm(static_cast<float>(element->Reservoir(1).RuleOutflow()), 150, 60),
                1e-6);
  }
  const double channel = testsupport::StoredWater(*element, 1) * A1 - channelAtStart;
  const double reservoirChange = element->Reservoir(1).Volume() - volumeAtStart;
  EXPECT_GT(abstracted, 0.05 * in);
  EXPECT_GT(out, 0.05 * in);
  EXPECT_NEAR(in, out + abstracted + channel + reservoirChange, 1e-6 * in);
}

TEST(OutletReservoir, AnAbstractionThatEmptiesTheReservoirHandsOverNoMoreThanItHeld) {
  // An internal abstraction takes all that the reservoir holds (no residual flow, the
  // whole flow, no cap); the rule releases nothing below 1e9 m3. The reservoir's volume
  // reaches the abstraction as a depth per step in single precision, and back in m3
  // that depth can exceed the volume by a few parts in 1e8: for some of these volumes
  // it does, and the water handed over must still be what the reservoir gave.
  const double kVolumes[] = {1234.5, 10000.0 / 3, 98765.4321, 500000.7, 3.3e6, 7777777.7, 12345678.9, 0.3};
  constexpr float kDt = 60;
  constexpr double T = 60.0 * kDt;
  int roundTripsAbove = 0;
  for (const double V0 : kVolumes) {
    SCOPED_TRACE(V0);
    RoutingArrays arrays(kBasin, 1, 4);
    testsupport::TempDir dir;
    std::ostringstream messages;
    routingclass::Counts counts;
    counts.ol = 1;
    counts.al = 1;
    counts.sp = 1;
    int status = 0;
    auto element = arrays.Element(status, messages, counts, 2, 150, 1, kDt);
    ASSERT_EQ(status, 0);
    element->InitChannel(1, 1, {0}, kChannel, 1, 5000, 20, 4, 0);
    element->SetAblaufModus(2, Entry(1, routingtext::kAbsIntern, "intern 0 1 1e9 mm"), 4, 2000, 1, 1, 0);
    routingtext::ReservoirEntry reservoir;
    reservoir.code = 1;
    reservoir.file = dir / "sp_1.txt";
    reservoir.V0 = V0;
    element->SetSpeicherParams(3, reservoir, 4);
    testsupport::OpenText rules("[abstraction_rule_reservoir_1]\n2 365\n1e9 0\n2e9 0\n");
    element->ReadReservoirRules(rules.get());
    element->CheckSubbasinAreas();
    element->SetAbstractionTarget(1, arrays.Slot(3), 30, 1);
    arrays.Start({element.get()}, Runoff(arrays, 0));

    const float area = element->TgArea() / element->TgFactor();
    const float depth = element->M3sToMm(static_cast<float>(V0 / T), area, kDt);
    if (static_cast<double>(element->MmToM3s(depth, area, kDt)) * T > V0) ++roundTripsAbove;

    arrays.Step({element.get()}, Runoff(arrays, 1), kDate);
    const SP_class::Balance& b = element->Reservoir(1).StepBalance();
    const double handedOver = static_cast<double>(arrays.input[static_cast<std::size_t>(arrays.InflowSlot(1))]) * T;
    EXPECT_EQ(b.Abstr.m3, handedOver) << "the reservoir gives what is handed over";
    EXPECT_LE(handedOver, V0);
    EXPECT_GE(handedOver, V0 * (1 - 1e-6)) << "all of it, but for the rounding";
    EXPECT_EQ(b.Qout.m3, 0);
    EXPECT_NEAR(element->Reservoir(1).Volume(), V0 - handedOver + b.Qin.m3, 1e-9 * (V0 + b.Qin.m3));
  }
  EXPECT_GT(roundTripsAbove, 0) << "no volume of the table shows the rounding";
}

}  // namespace
