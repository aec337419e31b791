// One soil step (the soil model through the infiltration shell) on the 100 m grid of
// the example data set (its valid elevation cells as the basin, 100 subbasins in
// blocks) and on a 2000 x 2000 grid that is all basin; reports cell-steps per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "framework/StatRegistry.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "setup/soil_table_entry.h"
#include "setup/zone_ranking.h"
#include "setup_grids.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace {

using benchsupport::Registrar;

// Sets up a complete soil-model run from generated grids and times single steps of it. SoilRun
// moves into a scratch directory, fills the zone grid and the labelled input grids, ranks the
// zones, writes the control file and passes pointers to its own members to the model. Both
// benchmarks then call TimeStep on that one model with an advancing hour, so whatever state it
// keeps carries over from one iteration to the next.
constexpr float kNodata = -9999;

// The entries are positional, so their order must stay as it is. The 0 after each statistics file
// switches it off.
std::string Section(int smallest, int highest) {
  std::string s = "1\n60\n2\n";
  for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s += std::string(g) + ".grd\n0\n";
  s += "peak.grd\n";
  for (const char* f : {"qd", "qi", "qb", "qbb", "qges", "sb", "suz", "sif", "sd"}) s += std::string(f) + ".stat 0\n";
  // Two codes on this line mean two columns in the parameter lines below; a third code would need
  // a third value in each of them.
  s += std::to_string(smallest) + " " + std::to_string(highest) +
       "\n0.03 0.03\n1e-5 1e-5\n0.05 0.05\n12 12\n20 20\n48 48\n1000 1000\n0.002 0.002\n0.1 0.1\n5 5\n0.5 0.5\n"
       "2 2\n0.8 0.8\n0 0\n0\nstorage.ftz\n";
  return s;
}

// A soil model on a basin whose cells are those where inBasin is true.
struct SoilRun {
  std::filesystem::path dir;
  std::filesystem::path previous;
  std::ostringstream messages;
  GridTable table;
  GridGeometry geometry;
  zoneranking::RankedCodes ranked;
  StatRegistry registry = StatRegistry(kStatRegistryRecords);
  std::vector<soil_table_entry> soilTable = std::vector<soil_table_entry>(2);
  // Declared after the tables it points into, so that it is destroyed before them if the
  // constructor fails late.
  std::unique_ptr<infiltrationsmodellklasse> soil;
  long cells = 0;

  template <typename InBasin>
  SoilRun(int nrows, int ncols, InBasin inBasin) {
    // The process id keeps simultaneous runs apart. Runs within one process reuse the name, which
    // works because each removes its directory before the next begins.
    dir = std::filesystem::temp_directory_path() / ("tarvel_bench_soil_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    previous = std::filesystem::current_path();
    // The control file names its grids and statistics files without a path, so this has to happen
    // before the model is built.
    std::filesystem::current_path(dir);
    geometry = GridGeometry{ncols, nrows, 0, 0, 100, kNodata};
    Registrar registrar(messages, table, geometry);
    FloatGrid& zone = registrar.CreateGrid(1, "zones.asc", "[zone_grid]", 0);
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) {
        const bool in = inBasin(r, c);
        cells += in;
        // Integer division gives ten row bands and ten column bands, hence codes 1 to 100. On 2000
        // x 2000 cells, row 201 and column 401 give 1 + 1 x 10 + 2 = 13.
        zone[r][c] = in ? static_cast<float>(1 + ((r - 1) * 10 / nrows) * 10 + (c - 1) * 10 / ncols) : kNodata;
      }
    // Needs the finished zone grid; the control file and the settings below take their codes and
    // tables from the result.
    ranked = zoneranking::RankZones(zone, nullptr, nrows, ncols, kNodata, 100, "zones.asc", messages);
    // Takes the next free table slot and copies the basin's outline from the zone grid, so all
    // inputs agree on which cells are nodata.
    const auto add = [&](const char* label, auto value) {
      FloatGrid& g = registrar.CreateGrid(table.FindFree(), std::string(label) + ".asc", label, 0);
      for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) g[r][c] = zone[r][c] == kNodata ? kNodata : value(r, c);
    };
    add("zonegrid_soilmodel", [&](int r, int c) { return zone[r][c]; });
    add("hydraulic_conductivity", [](int, int) { return 5e-6f; });
    // Varies from 8 to 17.8 in steps of 0.2; row 1, column 1 gives 8 + 20 / 5 = 12.
    add("topographic_faktor", [](int r, int c) { return 8.0f + static_cast<float>((r * 7 + c * 13) % 50) / 5; });
    add("soil_storage", [](int r, int c) { return 0.3f + static_cast<float>((r + c) % 7) / 10; });
    add("available_soil_moisture", [](int r, int) { return 60.0f + static_cast<float>(r % 5) * 20; });
    add("root_depth1", [](int, int) { return 1.0f; });
    add("soil_types", [](int, int) { return 1.0f; });
    add("precipitation", [](int r, int c) { return static_cast<float>((r + 3 * c) % 11) * 0.8f; });
    add("flow_times", [](int r, int c) { return static_cast<float>(((r + c) % 8) * 1800); });
    soilTable[0].code = 1;
    soilTable[1].code = 1;
    soilTable[1].mSB = 40;
    soilTable[1].FCap = 20;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the model opens it. Rank 1 supplies the smallest code.
    std::ofstream(dir / "run.$$$") << "[soil_model]\n"
                                   << Section(static_cast<int>(ranked.records[1].zonenwert), ranked.highest)
                                   << "[infiltration_model]\n0\n";

    SubmodelSettings s;
    s.messages = &messages;
    s.registry = &registry;
    s.registryHighest = kStatRegistryHighest;
    s.controlFileName = (dir / "run.$$$").string();
    s.outputInterval = 0;
    // The first element is the number of subbasins that follow, here none.
    s.outputList = {0};
    s.gridTable = &table;
    s.zones = ZoneTables{&ranked.rank, &ranked.records, &ranked.extents, ranked.count, ranked.highest};
    s.geometry = geometry;
    s.period = ModelPeriod{ModelDate{0, 1, 1, 2000}, ModelDate{24, 31, 12, 2000}};
    s.tables.soil = &soilTable;
    int status = 0;
    try {
      soil = std::make_unique<infiltrationsmodellklasse>(status, s);
    } catch (...) {
      // The messages exist only in memory and would be lost with the exception.
      std::fputs(messages.str().c_str(), stderr);
      throw;
    }
    soil->SetInitialized(1);
  }
  ~SoilRun() {
    // The model goes first, while the scratch directory is still current; the directory is left
    // before it is deleted.
    soil.reset();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
};

void BM_SoilStepExample100m(benchmark::State& state) {
  const benchgrids::Grid dem =
      benchgrids::ReadAscii(std::filesystem::path(TARVEL_SOURCE_DIR) / "../shared/data/example-basin/dem_100m.asc");
  // The nodata value is read as a double but the cells are floats, so it is narrowed before the
  // comparison.
  SoilRun run(dem.nrows, dem.ncols, [&](int r, int c) { return dem.at(r, c) != static_cast<float>(dem.nodata); });
  int hour = 0;
  for (auto _ : state) {
    run.soil->TimeStep(hour, 1, 1, 2000);
    hour = (hour + 1) % 24;
    // Makes the compiler treat the grids as read here, so that it cannot drop the step's writes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * run.cells);
  state.counters["cells"] = static_cast<double>(run.cells);
}
BENCHMARK(BM_SoilStepExample100m)->Unit(benchmark::kMillisecond);

void BM_SoilStep2000x2000(benchmark::State& state) {
  // Gives 4,000,000 basin cells in 100 square blocks of 200 x 200.
  SoilRun run(2000, 2000, [](int, int) { return true; });
  int hour = 0;
  for (auto _ : state) {
    run.soil->TimeStep(hour, 1, 1, 2000);
    hour = (hour + 1) % 24;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * run.cells);
}
BENCHMARK(BM_SoilStep2000x2000)->Unit(benchmark::kMillisecond);

}  // namespace
