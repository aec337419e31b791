// One daily land-use update of the set-up on a 1000 x 1000 grid with two vegetation
// layers: the day's mean temperature, the 7-day mean, the phenology, every parameter
// grid of both layers, the balance period and the root-zone rescaling of the soil
// stores. Layer 1 is a "VariableDayCount" land use with an altitude shift, layer 2 a
// "DynamicPhenology_1" land use. The basin is the ellipse inscribed in the grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "setup/defaultini.h"

namespace {

// Runs the daily update through the set-up class itself, on an object prepared in memory instead
// of from a control file. The constructor registers the input grids, parses two land-use blocks,
// creates the parameter grids and fills the soil stores. Each timed iteration passes one date to
// Day and reads a single root depth back through Probe. The object lives through the whole
// benchmark, so each day starts from the state the day before left behind.
constexpr int kSize = 1000;

const char* const kMeadow =
    "10 meadow method VariableDayCount {\n"
    "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
    "  JulDays = 1 100 160 250 366; Albedo = 0.2 0.2 0.25 0.3 0.2; rsc = 100 80 60 70 100;\n"
    "  LAI = 0.5 1 4 3 0.5; Z0 = 0.02 0.03 0.05 0.04 0.02; VCF = 0.5 0.6 0.9 0.7 0.5;\n"
    "  RootDepth = 0.2 0.3 0.5 0.4 0.2; AltDep = 0 -0.02 -0.02 0.02 0;\n"
    "  StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 4;\n}\n";
const char* const kBeech =
    "20 beech method DynamicPhenology_1 {\n"
    "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
    "  JulDays = 1 -1 30 280 366; Albedo = 0.15 0.15 0.18 0.18 0.15; rsc = 200 200 100 120 200;\n"
    "  LAI = 0.5 0.5 5 4 0.5; Z0 = 1 1 1.5 1.5 1; VCF = 0.3 0.3 0.9 0.8 0.3; RootDepth = 0.8 0.8 1.2 1.1 0.8;\n"
    "  AltDep = 0 0 0 0 0; F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 0; JDReset_TStart = 300; maxStartJDforDP1 = 160;\n"
    "}\n";

// Bases are constructed in the order they are listed, so with Holder first, status and table
// already exist when the defaultini constructor receives them. As members of BenchSetup they would
// not be constructed yet.
struct Holder {
  GridTable table;
  int status = 0;
};

class BenchSetup : public Holder, public defaultini {
 public:
  explicit BenchSetup(std::ostream& out) : defaultini(status, out, "bench.cntrl", &table) {
    SetGeometry(GridGeometry{kSize, kSize, 0, 0, 100, -9999});
    const float nodata = Nodata();
    rowExtentTable.resize(kSize + 1);
    zone = matrix(1, kSize, 1, kSize);
    zone.Fill(nodata);
    const double half = kSize / 2.0;
    for (int r = 1; r <= kSize; ++r) {
      const double y = (r - 0.5 - half) / half;
      // Half the row's width in cells. Row 1 has y = -0.999 and width 22, so columns 479 to 522
      // belong to the basin; row 500 has width 499 and covers columns 2 to 999.
      const int width = static_cast<int>(half * std::sqrt(std::max(0.0, 1.0 - y * y)));
      RowExtent& e = rowExtentTable[static_cast<std::size_t>(r)];
      e.first = static_cast<int>(half) - width + 1;
      e.last = static_cast<int>(half) + width;
      for (int c = e.first; c <= e.last; ++c) zone[r][c] = 1;
    }
    SetZoneTables(ZoneTables{nullptr, nullptr, &rowExtentTable, 0, 0});
    zoneGrid = &zone;
    RegisterGrid(1, "zone", &zone, nullptr, 1, "[zone_grid]", 0);
    elevation = Filled([](int r, int c) { return 300.0f + static_cast<float>((r + c) % 900); });
    RegisterGrid(2, "dem", &elevation, nullptr, 1, "[elevation_model]", 0);
    elevationGrid = &elevation;
    albedo = Filled([](int, int) { return 0.2f; });
    RegisterGrid(3, "albedo", &albedo, nullptr, 1, "albedo", 0);
    temperature = Filled([](int r, int c) { return 8.0f + static_cast<float>((r * 3 + c) % 11); });
    RegisterGrid(4, "temperature", &temperature, nullptr, 1, "temperature", 0);
    layer1 = Filled([](int, int) { return 1.0f; });
    layer2 = Filled([](int, int) { return 2.0f; });
    RegisterGrid(5, "landuse1", &layer1, nullptr, 1, "landuse1", 0);
    RegisterGrid(6, "landuse2", &layer2, nullptr, 1, "landuse2", 0);
    std::ostringstream ignored;
    landuse_table_entry meadow, beech;
    meadow.ReadBlock(ignored, kMeadow, "VariableDayCount");
    beech.ReadBlock(ignored, kBeech, "DynamicPhenology_1");
    // The layer grids hold positions in this vector, not the codes 10 and 20 of the blocks: meadow
    // lands at 1 and beech at 2. Slot 0 is no land use; its code equals the number of entries
    // after it.
    landuseEntries.resize(1);
    landuseEntries[0].code = 2;
    landuseEntries.push_back(meadow);
    landuseEntries.push_back(beech);
    // Indexed by layer number from 1; slot 0 repeats the grid of layer 1.
    layerLanduseGrids = {&layer1, &layer1, &layer2};
    layerCount = 2;
    SetStartDate(ModelDate{0, 1, 3, 2001});
    SetMinToIntEnd(1440);
    SetOutputInterval(1);
    CreateLanduseParameterGrids(2);
    nFK = Filled([](int, int) { return 120.0f; });
    SB = Filled([](int, int) { return 0.6f; });
    SBold = Filled([](int, int) { return 0.6f; });
    SSP = Filled([](int, int) { return 0.1f; });
    nFKia = Filled([](int, int) { return 300.0f; });
    SBia = Filled([](int, int) { return 0.5f; });
    // These two stores reach the update through members of the set-up, while Day passes the other
    // four as arguments.
    availableSoilMoisture = &nFK;
    soilStorageGrid = &SB;
  }

  // The update gets the new date as arguments while the current date is still that of the previous
  // call; SetCurrentDate moves it on only afterwards.
  void Day(const ModelDate& d) {
    UpdateLanduseParameters(d.hour, d.day, d.month, d.year, 1440, &SBold, &SSP, &nFKia, &SBia);
    SetCurrentDate(d);
  }
  // Cell (500, 500) lies inside the ellipse, so it belongs to the basin.
  float Probe() const { return (*LanduseGrids().LayerGrids(2).rootDepth)[kSize / 2][kSize / 2]; }

 private:
  // Calls value with row and column counted from 1 and fills the whole square, cells outside the
  // basin included.
  template <typename F>
  FloatGrid Filled(F value) {
    FloatGrid grid = matrix(1, kSize, 1, kSize);
    for (int r = 1; r <= kSize; ++r)
      for (int c = 1; c <= kSize; ++c) grid[r][c] = value(r, c);
    return grid;
  }

  FloatGrid zone, elevation, albedo, temperature, layer1, layer2;
  FloatGrid nFK, SB, SBold, SSP, nFKia, SBia;
};

void BM_DailyLanduseUpdate(benchmark::State& state) {
  std::ostringstream messages;
  BenchSetup setup(messages);
  int day = 1;
  int month = 3;
  for (auto _ : state) {
    setup.Day(ModelDate{0, day, month, 2001});
    benchmark::DoNotOptimize(setup.Probe());
    // Months are cut to 28 days, so every date is valid in February too. 28 March is followed by 1
    // April, and 28 December by 1 January of the same year, 2001.
    if (++day > 28) {
      day = 1;
      month = month % 12 + 1;
    }
    // Empties the message buffer, which would otherwise keep the text of all earlier iterations.
    messages.str("");
  }
  // Basin cells (about 79 % of the grid) times two layers.
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kSize) * kSize, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DailyLanduseUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
