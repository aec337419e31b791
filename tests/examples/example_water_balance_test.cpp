// The water balance of the whole model on the example basin (examples/luxembourg) over
// its four daily years, run in this process: the corrected precipitation over the
// basin equals the real evapotranspiration, the routed discharge at the basin outlet
// (subbasin 7), the water the waterworks of subbasin 11 pump out of the basin, and the
// change of every store: snow cover, canopy, the soil model's stores and its flow to
// the outlets, and in the routing the channels (translation registers and linear
// storages, the mill race's channel among them) and the reservoir.
//
// The soil stores are counted relative to a saturated soil, as the model counts them
// (support/example_balance.h). The daily land-use update moves root-zone capacity to
// and from the inactive store with the root depth (grassland and arable land change
// theirs over the year here) and keeps the deficits; a root zone that grows beyond
// the inactive store is filled as saturated, with soil of the saturated zone, so it
// gains capacity but no deficit: relative to saturation no water appears, and the
// balance needs no term of its own for it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/ModelError.h"
#include "main/ModellApplication.h"
#include "routing/abflussmodellklasse.h"
#include "support/example_balance.h"
#include "support/example_fixtures.h"
#include "support/gridfixtures.h"

namespace {

using testsupport::ExampleBasin;

constexpr int kSteps = 1461;  // 2012-01-01 .. 2015-12-31, daily
constexpr int kOutlet = 7;

TEST(ExampleWaterBalance, PrecipitationIsEvapotranspirationOutflowAbstractionAndChangeOfStorage) {
  ExampleBasin basin;
  testsupport::VerticalStores verticalBefore, verticalAfter;
  testsupport::RoutingStores routedBefore, routedAfter;
  double basinKm2 = 0;
  double stepSeconds = 0;
  int result = -1;
  {
    testsupport::WorkingDirectory cwd(basin.path());
    testsupport::CaptureStdout capture;
    char program[] = "tarvelvcz";
    char file[] = "luxembourg.cntrl";
    char* argv[] = {program, file};
    std::unique_ptr<ModellApplication> app;
    try {
      app = std::make_unique<ModellApplication>(2, argv, 1);
    } catch (const ModelError& e) {
      FAIL() << "set-up stopped with " << e.code() << ":\n" << capture.str();
    }
    const abflussmodellklasse* routing = app->RoutingModel();
    ASSERT_NE(routing, nullptr);
    ASSERT_EQ(routing->GetFlowControl(), 1) << "the example routes its runoff";
    ASSERT_EQ(routing->OutputUnit(), 1) << "routed discharge in m3/s";
    const routingtext::WordCounts& works = routing->BasinCounts();
    ASSERT_EQ(works.sp, 1) << "the reservoir";
    ASSERT_EQ(works.al, 2) << "the mill race and the waterworks";
    ASSERT_EQ(works.zl, 1) << "the mill race's return";
    basinKm2 = routing->GetSubbasinAreas()[0][0];
    stepSeconds = 60.0 * routing->TimeIntervalMinutes();
    // The start state includes the channels filled by the warm-up passes.
    verticalBefore = testsupport::StoredVerticalWater(*app);
    routedBefore = testsupport::StoredRoutedWater(*routing);
    std::istringstream noMenu;
    result = app->run(noMenu);
    verticalAfter = testsupport::StoredVerticalWater(*app);
    routedAfter = testsupport::StoredRoutedWater(*routing);
    // The clean-up writes the statistics and series.
    app->ClearMemory();
  }
  ASSERT_EQ(result, 0);
  ASSERT_NEAR(basinKm2, 269.25, 1e-3) << "1077 cells of 500 m";
  ASSERT_EQ(stepSeconds, 86400);
  const double m3PerMm = basinKm2 * 1000;

  // The yearly sum grids carry the corrected precipitation in single precision
  // (header float 11: the basin mean, mm).
  double precipitation = 0;
  for (const char* year : {"1200", "1300", "1400", "1500"})
    precipitation +=
        testsupport::ReadBinaryGrid(basin / ("output/precipitation_" + std::string(year) + ".sum")).header[10];
  // Basin means per step with 5 decimals: cell totals of transpiration, soil, snow and
  // interception evaporation; the runoff of the subbasins that routing receives.
  const testsupport::ColumnTotal etr = testsupport::RunTotal(basin / "output/etr.stat");
  const testsupport::ColumnTotal runoff = testsupport::RunTotal(basin / "output/qges.stat");
  // m3/s per step: the outlet's mean over the step's sub-intervals with 4 decimals, the
  // pumped water in six digits.
  const testsupport::ColumnTotal outlet = testsupport::RunTotalOfSubbasin(basin / "output/routed.stat", kOutlet);
  const testsupport::ColumnTotal pumped = testsupport::SeriesTotal(basin / "output/abstraction_2.txt", 0);
  for (const testsupport::ColumnTotal* total : {&etr, &runoff, &outlet, &pumped}) EXPECT_EQ(total->lines, kSteps);

  const double P = precipitation * m3PerMm;
  const double ET = etr.total * m3PerMm;
  const double Q = outlet.total * stepSeconds;
  const double abstraction = pumped.total * stepSeconds;
  const double vertical = (verticalAfter.Total() - verticalBefore.Total()) * m3PerMm;
  const double channels = routedAfter.channels - routedBefore.channels;
  const double reservoir = routedAfter.reservoirs - routedBefore.reservoirs;
  const double residual = P - ET - Q - abstraction - vertical - channels - reservoir;
  // The routing's own part: what it receives leaves at the outlet or the waterworks or stays.
  const double routed = runoff.total * m3PerMm;
  const double routingResidual = routed - Q - abstraction - channels - reservoir;

  const auto change = [&](double testsupport::VerticalStores::*term) {
    return (verticalAfter.*term - verticalBefore.*term) * m3PerMm;
  };
  using VS = testsupport::VerticalStores;
  const struct {
    const char* name;
    double m3;
  } lines[] = {
      {"precipitation (corrected)", P},
      {"real evapotranspiration", ET},
      {"routed outflow at the outlet (7)", Q},
      {"waterworks of subbasin 11 (AL 2)", abstraction},
      {"change of storage", vertical + channels + reservoir},
      {"  snow cover SSNOW + SLIQ", change(&VS::snowCover)},
      {"  interception store SI", change(&VS::canopy)},
      {"  root zone (deficit)", change(&VS::rootZone)},
      {"  inactive store (deficit)", change(&VS::inactive)},
      {"  drainage store SUZ", change(&VS::drainage)},
      {"  interflow store SIF", change(&VS::interflow)},
      {"  saturated zone (-SDmean)", change(&VS::saturated)},
      {"  flow-time queue", change(&VS::queue)},
      {"  linear store QD", change(&VS::directFlowStore)},
      {"  linear store QBB", change(&VS::delayedBaseFlowStore)},
      {"  routing channels", channels},
      {"  reservoir SP 1", reservoir},
      {"residual", residual},
      {"runoff received by routing", routed},
      {"routing residual", routingResidual},
  };
  std::ostringstream text;
  text << "water balance of the whole model, example basin 2012-2015\n";
  char line[160];
  for (const auto& l : lines) {
    std::snprintf(line, sizeof line, "  %-34s %12.4f mm %18.1f m3\n", l.name, l.m3 / m3PerMm, l.m3);
    text << line;
  }
  std::snprintf(line, sizeof line, "  residual / precipitation %.2e, routing residual / its input %.2e\n", residual / P,
                routingResidual / routed);
  text << line;
  std::cout << text.str();

  EXPECT_GT(precipitation, 1000) << "four years of rain";
  EXPECT_GT(Q, 0.1 * P);
  EXPECT_GT(abstraction, 0);
  EXPECT_NE(reservoir, 0);
  EXPECT_LE(std::fabs(routingResidual), 1e-5 * routed) << text.str();
  EXPECT_LE(std::fabs(residual), 1e-5 * P) << text.str();
}

}  // namespace
