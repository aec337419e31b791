// The water balance of the soil model on the example basin (examples/luxembourg) over
// its four daily years, run in this process: the input water equals the outflow of the
// subbasins (direct flow, interflow, base flow, delayed base flow) and the real
// evapotranspiration plus the change of every store of the soil model and of the snow
// cover and the canopy in front of it. The stores are read from the model before and after
// the time loop; the input is read from the yearly precipitation sums the run writes,
// the outflow and the evapotranspiration from the statistics files (one line per step).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "main/ModellApplication.h"
#include "support/example_balance.h"
#include "support/example_fixtures.h"
#include "support/gridfixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace {

using testsupport::ExampleBasin;

constexpr int kSteps = 1461;  // 2012-01-01 .. 2015-12-31, daily

using testsupport::FindGridOf;
// The stores counted relative to a saturated soil (support/example_balance.h).
using Stores = testsupport::VerticalStores;

Stores StoredWater(const ModellApplication& app) { return testsupport::StoredVerticalWater(app); }

// The sum over the run of the last column (the basin's area-weighted mean, mm per
// step) of a statistics file with one line per step; checks the line count.
double RunTotal(const std::string& path) {
  const testsupport::ColumnTotal total = testsupport::RunTotal(path);
  EXPECT_EQ(total.lines, kSteps) << path;
  return total.total;
}

TEST(ExampleSoilBalance, InputIsOutflowPlusChangeOfStorageOverTheFourYears) {
  ExampleBasin basin;
  Stores before, after;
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
    ASSERT_NE(app->SoilModel(), nullptr);
    ASSERT_EQ(app->SoilModel()->GetFlowControl(), 1) << "the example runs the soil model";
    // The soil model takes the first of these grids as its input water: the throughfall
    // of the canopy below the snow cover, both of whose stores this balance counts.
    ASSERT_NE(FindGridOf(*app->Grids(), "throughfall0"), nullptr) << "the example runs the interception model";
    ASSERT_NE(FindGridOf(*app->Grids(), "snowcover_outflow"), nullptr) << "the example runs the snow model";
    before = StoredWater(*app);
    std::istringstream noMenu;
    result = app->run(noMenu);
    after = StoredWater(*app);
    // The clean-up writes the statistics.
    app->ClearMemory();
  }
  ASSERT_EQ(result, 0);

  // Precipitation enters the snow cover, whose outflow passes the canopy, whose
  // throughfall is the soil model's input water; the real evapotranspiration (from the
  // snow, the canopy and the root zone) leaves the stores besides the runoff. The
  // yearly sum grids carry the precipitation in
  // single precision (header float 11: the basin mean, mm); the per-step statistics,
  // rounded to 3 decimals, agree with them within the rounding of 1461 steps.
  double input = 0;
  for (const char* year : {"1200", "1300", "1400", "1500"})
    input += testsupport::ReadBinaryGrid(basin / ("output/precipitation_" + std::string(year) + ".sum")).header[10];
  EXPECT_NEAR(RunTotal(basin / "output/precipitation.stat"), input, 0.05);
  // The outflow, mm per step over the subbasins, carries 5 decimals: about 1e-4 mm of
  // rounding over the run.
  const double directFlow = RunTotal(basin / "output/qd.stat");
  const double interflowAndBase = RunTotal(basin / "output/qi.stat");  // QI + QB + QBB
  const double baseFlows = RunTotal(basin / "output/qb.stat");         // QB + QBB
  const double delayedBaseFlow = RunTotal(basin / "output/qbb.stat");
  const double outflow = RunTotal(basin / "output/qges.stat");
  const double interflow = interflowAndBase - baseFlows;
  const double baseFlow = baseFlows - delayedBaseFlow;
  EXPECT_NEAR(directFlow + interflow + baseFlow + delayedBaseFlow, outflow, 1e-3) << "qges is the sum of its parts";
  // Layer 0 of the real transpiration: the cell's total real evapotranspiration.
  const double evapotranspiration = RunTotal(basin / "output/etr.stat");
  const double change = after.Total() - before.Total();
  const double residual = input - outflow - evapotranspiration - change;

  char text[2000];
  std::snprintf(text, sizeof text,
                "water balance of the soil model, example basin 2012-2015, mm over the basin\n"
                "  input (precipitation)        %10.4f\n"
                "  outflow                      %10.4f\n"
                "    direct flow                %10.4f\n"
                "    interflow                  %10.4f\n"
                "    base flow                  %10.4f\n"
                "    delayed base flow          %10.4f\n"
                "  real evapotranspiration      %10.4f\n"
                "  change of storage            %10.4f\n"
                "    root zone (deficit)        %10.4f\n"
                "    inactive store (deficit)   %10.4f\n"
                "    drainage store SUZ         %10.4f\n"
                "    interflow store SIF        %10.4f\n"
                "    saturated zone (-SDmean)   %10.4f\n"
                "    flow-time queue            %10.4f\n"
                "    linear store QD            %10.4f\n"
                "    linear store QBB           %10.4f\n"
                "    snow cover SSNOW + SLIQ    %10.4f\n"
                "    interception store SI      %10.4f\n"
                "  input - outflow - evapotranspiration - change  %10.4f  (%.2e of the input)\n",
                input, outflow, directFlow, interflow, baseFlow, delayedBaseFlow, evapotranspiration, change,
                after.rootZone - before.rootZone, after.inactive - before.inactive, after.drainage - before.drainage,
                after.interflow - before.interflow, after.saturated - before.saturated, after.queue - before.queue,
                after.directFlowStore - before.directFlowStore,
                after.delayedBaseFlowStore - before.delayedBaseFlowStore, after.snowCover - before.snowCover,
                after.canopy - before.canopy, residual,
                residual / input);
  std::cout << text;

  EXPECT_GT(input, 1000) << "four years of rain";
  EXPECT_GT(outflow, 100);
  EXPECT_GT(evapotranspiration, 1000) << "four years of evapotranspiration";
  EXPECT_LE(std::fabs(residual), 1e-4 * input) << text;
}

}  // namespace
