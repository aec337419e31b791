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
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "main/ModellApplication.h"
#include "support/example_fixtures.h"
#include "support/gridfixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace {

using testsupport::ExampleBasin;

constexpr float N = -9999;
constexpr int kSteps = 1461;  // 2012-01-01 .. 2015-12-31, daily

const FloatGrid* FindGridOf(const GridTable& table, const std::string& label) {
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (table[i].label && *table[i].label == label && table[i].data) return table[i].data;
  return nullptr;
}

const FloatGrid& GridOf(const GridTable& table, const std::string& label) {
  if (const FloatGrid* grid = FindGridOf(table, label)) return *grid;
  throw std::runtime_error("no grid " + label + " in the grid table");
}

// The stores of the soil model, mm over the basin. Water is counted as the model
// counts it, relative to a saturated soil: the root zone and the inactive store below
// it by minus their deficits (which the daily land-use update keeps when it moves
// capacity between them with the root depth), the saturated zone by minus its mean
// deficit; the drainage and interflow stores, the direct flow on its way to the outlets
// and the two single linear stores by their contents. The saturated zone of a subbasin
// lies under its soil cells, which in the example (no lakes, no glaciers) are all its
// cells.
struct Stores {
  double rootZone = 0;
  double inactive = 0;
  double drainage = 0;
  double interflow = 0;
  double saturated = 0;
  double queue = 0;
  double directFlowStore = 0;
  double delayedBaseFlowStore = 0;
  double snowCover = 0;  // SSNOW + SLIQ of the snow model, which passes the precipitation on to the canopy
  double canopy = 0;     // SI of the interception model, whose throughfall is the soil model's input water
  double Total() const {
    return rootZone + inactive + drainage + interflow + saturated + queue + directFlowStore + delayedBaseFlowStore +
           snowCover + canopy;
  }
};

Stores StoredWater(const ModellApplication& app) {
  const GridTable& grids = *app.Grids();
  const infiltrationsmodellklasse& soil = *app.SoilModel();
  const FloatGrid& zone = GridOf(grids, "zonegrid_soilmodel");
  const FloatGrid& weight = GridOf(grids, "RelCellArea");
  const FloatGrid& SB = GridOf(grids, "soil_storage");
  const FloatGrid& nFK = GridOf(grids, "available_soil_moisture");
  const FloatGrid& SUZ = GridOf(grids, "unsaturated_zone_storage");
  const FloatGrid& SIF = GridOf(grids, "interflow_itorage");
  const FloatGrid& SBia = GridOf(grids, "inaktive_soil_moisture");
  const FloatGrid& nFKia = GridOf(grids, "inaktive_field_capacity");
  const FloatGrid& SSNOW = GridOf(grids, "snowstorage_solid");
  const FloatGrid& SLIQ = GridOf(grids, "snowstorage_liquid");
  const FloatGrid& SI = GridOf(grids, "interception_storage0");
  Stores s;
  double area = 0;
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      if (zone[r][c] == N) continue;
      const double w = weight[r][c];
      area += w;
      s.rootZone -= (1.0 - SB[r][c]) * nFK[r][c] * w;
      s.inactive -= (1.0 - SBia[r][c]) * nFKia[r][c] * w;
      s.drainage += SUZ[r][c] * w;
      s.interflow += SIF[r][c] * w;
      s.snowCover += (SSNOW[r][c] + SLIQ[r][c]) * w;
      s.canopy += SI[r][c] * w;
    }
  const ZoneTables& zones = soil.Zones();
  for (int z = 1; z <= zones.count; ++z) {
    const double w = zones.records->at(static_cast<std::size_t>(z)).RelCellSum;
    const auto& subbasin = soil.Subbasin(z);
    s.saturated -= subbasin.SDmean * w;
    // Slot 1 has reached the outlet in the last step; the later slots are on their way.
    const std::vector<ZoneRecord>& queue = soil.Queue(z);
    for (std::size_t t = 2; t < queue.size(); ++t) s.queue += queue[t].sx;
    // A single linear store with outflow Q per step and factor k holds Q k / (1 - k).
    const double kd = soil.DirectFlowFactor(z);
    const double kb = soil.DelayedBaseFlowFactor(z);
    s.directFlowStore += subbasin.QD * kd / (1 - kd) * w;
    s.delayedBaseFlowStore += subbasin.QBB * kb / (1 - kb) * w;
  }
  for (double* term : {&s.rootZone, &s.inactive, &s.drainage, &s.interflow, &s.saturated, &s.queue, &s.directFlowStore,
                       &s.delayedBaseFlowStore, &s.snowCover, &s.canopy})
    *term /= area;
  return s;
}

// The sum over the run of the last column (the basin's area-weighted mean, mm per
// step) of a statistics file with one line per step; checks the line count.
double RunTotal(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);  // codes, title, area shares
  double total = 0;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::size_t tab = line.find_last_of('\t');
    total += std::stod(line.substr(tab + 1));
    ++lines;
  }
  EXPECT_EQ(lines, kSteps) << path;
  return total;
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
