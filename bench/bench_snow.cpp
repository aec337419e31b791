// One daily step of the snow model (module "snow_model", night and day parts) on
//   - the 100 m elevation model of the shared data set (610 x 865 cells) with the
//     example's zones and land use resampled to it, and
//   - a 2000 x 2000 grid cut from the basin's window of those grids tiled,
// with the degree-day method (1) and the energy balance with rain on snow (3). The
// day is 15 January; the temperature falls with the elevation from +3 degC at 200 m
// to -2 degC at 450 m, so that the higher part of the basin keeps a snow cover (snow
// albedo) and the lower part stays snow-free (the land use's albedo of the day); 3 mm
// of precipitation fall on every cell every step. Every statistics file is on.
//
// The shared data set is looked for in TARVEL_EXAMPLE_DATA, else in ../shared/data/
// example-basin beside the source tree; without it every benchmark is skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "bench_support.h"
#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "setup/landuse_table_entry.h"
#include "setup/zone_ranking.h"
#include "setup_grids.h"
#include "waterbalance/schneemodellklasse.h"

namespace {

using benchsupport::BasinSettings;
using benchsupport::Cut;
using benchsupport::Example;
using benchsupport::NullBuffer;
using benchsupport::Registrar;
using benchsupport::ScratchDirectory;
using benchsupport::SharedData;

namespace fs = std::filesystem;

// The five land uses of the example with their albedo through the year.
std::vector<landuse_table_entry> LanduseTable() {
  const char* const albedo[] = {"0.23 0.23 0.23", "0.15 0.18 0.15", "0.11 0.11 0.11", "0.15 0.15 0.15",
                                "0.20 0.18 0.20"};
  std::vector<landuse_table_entry> table(1);
  table[0].code = 5;
  std::ostringstream ignored;
  for (int code = 1; code <= 5; ++code) {
    landuse_table_entry e;
    e.ReadBlock(ignored,
                std::to_string(code) +
                    " landuse method VariableDayCount {\n  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
                    "  JulDays = 1 182 366; Albedo = " +
                    albedo[code - 1] +
                    "; rsc = 80 60 80; rs_interception = 20 20 20;\n  LAI = 2 4 2; Z0 = 0.1 0.1 0.1;"
                    " VCF = 0.8 0.9 0.8; RootDepth = 0.5 0.5 0.5;\n  AltDep = 0 0 0;\n}\n",
                "VariableDayCount");
    table.push_back(e);
  }
  return table;
}

class Basin {
 public:
  Basin(const benchgrids::InputGrids& in, const fs::path& dir)
      : geometry_{in.zones.ncols,
                  in.zones.nrows,
                  0,
                  0,
                  static_cast<float>(in.zones.cellsize),
                  static_cast<float>(in.zones.nodata)},
        out_(&null_),
        registrar_(out_, table_, geometry_),
        dir_(dir),
        landuse_(LanduseTable()) {
    const int rows = in.zones.nrows;
    const int cols = in.zones.ncols;
    const auto grid = [&](int index, const char* label) -> FloatGrid& {
      return registrar_.CreateGrid(index, (dir / (std::string(label) + ".asc")).string(), label, 0);
    };
    FloatGrid& zone = grid(1, "[zone_grid]");
    FloatGrid& elevation = grid(2, "[elevation_model]");
    FloatGrid& P = grid(table_.FindFree(), "precipitation");
    FloatGrid& T = grid(table_.FindFree(), "temperature");
    FloatGrid& Tnight = grid(table_.FindFree(), "temperature_night");
    FloatGrid& u = grid(table_.FindFree(), "wind_speed");
    FloatGrid& e = grid(table_.FindFree(), "vapor_pressure");
    FloatGrid& albedo = grid(table_.FindFree(), "albedo");
    FloatGrid& landuse = grid(table_.FindFree(), "landuse1");
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        zone[r][c] = in.zones.at(r, c);
        elevation[r][c] = in.dem.at(r, c);
        const float z = in.dem.at(r, c) == in.dem.nodata ? 300.0f : in.dem.at(r, c);
        P[r][c] = 3;
        T[r][c] = 3 - (z - 200) * 0.02f;
        Tnight[r][c] = T[r][c] - 4;
        u[r][c] = 3;
        e[r][c] = 5;
        albedo[r][c] = 0.2f;
        const float lu = in.landuse.at(r, c);
        landuse[r][c] = lu >= 1 && lu <= 5 ? lu : 1;
      }
    ranked_ =
        zoneranking::RankZones(zone, nullptr, rows, cols, geometry_.nodata, geometry_.cellsize, "zones.asc", out_);
    cells = benchgrids::BasinCells(in.zones);
  }

  std::unique_ptr<schneemodellklasse> Make(int method) {
    const fs::path control = dir_ / ("snow" + std::to_string(method) + ".$$$");
    std::FILE* f = std::fopen(control.c_str(), "w");
    if (!f) throw std::runtime_error("cannot create " + control.string());
    std::fprintf(f, "[snow_model]\n1\n1440\n%d\n1\n1\n0\n0.1\n1\n3\n2\n1.3\n0.002\n1.5\n3.5\n0.45\n0.9\n", method);
    const auto output = [&](const char* stem, bool grid) {
      if (grid) std::fprintf(f, "%s\n0\n", (dir_ / (std::string(stem) + ".grd")).c_str());
      std::fprintf(f, "%s 2001\n", (dir_ / (std::string(stem) + ".stat")).c_str());
    };
    for (const char* stem : {"rain", "snowfall", "snowdays", "snowage"}) output(stem, true);
    output("albedo", false);
    output("qsnow", true);
    output("qmelt", true);
    std::fprintf(f, "%s\n0\n%s\n0\n", (dir_ / "ssnow.grd").c_str(), (dir_ / "sliq.grd").c_str());
    output("ssto", false);
    std::fprintf(f, "%s\n0\n0\n\n", (dir_ / "ssto.grd").c_str());
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + control.string());
    SubmodelSettings s = BasinSettings(out_, control.string(), ranked_, table_, geometry_, 1440);
    s.registry = &registry_;
    s.registryHighest = kStatRegistryHighest;
    s.coordinates = Coordinates{49.6f, 6.1f, 15, 0};
    s.tables.landuse = &landuse_;
    int status = 0;
    return std::make_unique<schneemodellklasse>(status, s);
  }

  long cells = 0;

 private:
  GridGeometry geometry_;
  NullBuffer null_;
  std::ostream out_;
  GridTable table_;
  Registrar registrar_;
  StatRegistry registry_ = StatRegistry(kStatRegistryRecords);
  zoneranking::RankedCodes ranked_;
  fs::path dir_;
  std::vector<landuse_table_entry> landuse_;
};

struct Basins {
  ScratchDirectory root{fs::temp_directory_path() / ("tarvel-bench-snow-" + std::to_string(::getpid()))};
  std::map<std::string, std::unique_ptr<Basin>> byName;

  Basins() {
    const fs::path dem = SharedData() / "dem_100m.asc";
    if (!fs::exists(dem)) throw std::runtime_error("shared data not found: " + dem.string());
    const benchgrids::InputGrids fine = benchgrids::Resampled100m(dem, Example());
    byName["100m"] = std::make_unique<Basin>(fine, root.path);
    benchgrids::InputGrids tiled = benchgrids::TiledBasin(fine, 5, 9, 8, 11);
    tiled.zones = Cut(tiled.zones, 2000, 2000);
    tiled.dem = Cut(tiled.dem, 2000, 2000);
    tiled.landuse = Cut(tiled.landuse, 2000, 2000);
    byName["2000x2000"] = std::make_unique<Basin>(tiled, root.path);
  }
};

Basins& TheBasins() {
  static Basins basins;
  return basins;
}

void BM_SnowStep(benchmark::State& state, const char* grid) {
  const int method = static_cast<int>(state.range(0));
  try {
    Basin& basin = *TheBasins().byName.at(grid);
    std::unique_ptr<schneemodellklasse> module = basin.Make(method);
    module->SetInitialized(1);
    // A few days first: the snow cover of the higher part builds up.
    for (int day = 1; day <= 5; ++day) module->TimeStep(0, 10 + day, 1, 2012);
    for (auto _ : state) module->TimeStep(0, 15, 1, 2012);
    state.counters["basin_cells"] = static_cast<double>(basin.cells);
    state.counters["cell_steps/s"] =
        benchmark::Counter(static_cast<double>(basin.cells), benchmark::Counter::kIsIterationInvariantRate);
    module->ClearMemory();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  } catch (...) {
    state.SkipWithError("model error");
  }
}

}  // namespace

// Argument: the melt method, 1 degree-day, 3 energy balance with rain on snow.
BENCHMARK_CAPTURE(BM_SnowStep, dem100m, "100m")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SnowStep, grid2000, "2000x2000")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
