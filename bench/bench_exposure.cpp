// One computing step of the exposure correction (module "radiation_correction"):
// hourly steps, the factor recomputed every step over W = 4 sub-steps, on
//   - the 100 m elevation model of the shared data set (610 x 865 cells) with the
//     example's zones resampled to it, and
//   - a 2000 x 2000 grid cut from the basin's window of those grids tiled,
// with terrain shading (method 1) and without (method 3). Slope and aspect come
// from the elevation model as the set-up derives them. The step is taken at 10 h on
// 21 June at the example's site, when every sub-step has the sun up.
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
#include <stdexcept>
#include <streambuf>
#include <string>

#include "bench_support.h"
#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "meteo/expokorrklasse.h"
#include "setup/topography.h"
#include "setup/zone_ranking.h"
#include "setup_grids.h"

namespace {

using benchsupport::BasinSettings;
using benchsupport::Cut;
using benchsupport::Example;
using benchsupport::NullBuffer;
using benchsupport::Registrar;
using benchsupport::ScratchDirectory;
using benchsupport::SharedData;

namespace fs = std::filesystem;

// The grids the module looks up, in a grid table of their own, and the control file.
class Basin {
 public:
  Basin(const benchgrids::Grid& zones, const benchgrids::Grid& dem, const fs::path& dir)
      : geometry_{zones.ncols, zones.nrows, 0, 0, static_cast<float>(zones.cellsize), static_cast<float>(zones.nodata)},
        out_(&null_),
        registrar_(out_, table_, geometry_),
        dir_(dir) {
    FloatGrid& zone = registrar_.CreateGrid(1, (dir / "zones.asc").string(), "[zone_grid]", 0);
    FloatGrid& elevation = registrar_.CreateGrid(2, (dir / "dem.asc").string(), "[elevation_model]", 0);
    FloatGrid& slope = registrar_.CreateGrid(table_.FindFree(), (dir / "slope.asc").string(), "slope_angle", 0);
    FloatGrid& aspect = registrar_.CreateGrid(table_.FindFree(), (dir / "aspect.asc").string(), "slope_aspect", 0);
    for (int r = 1; r <= zones.nrows; ++r)
      for (int c = 1; c <= zones.ncols; ++c) {
        zone[r][c] = zones.at(r, c);
        elevation[r][c] = dem.at(r, c);
      }
    topography::ComputeSlopeAndAspect(elevation, zones.nrows, zones.ncols, geometry_.cellsize, geometry_.nodata, &slope,
                                      &aspect);
    ranked_ = zoneranking::RankZones(zone, nullptr, zones.nrows, zones.ncols, geometry_.nodata, geometry_.cellsize,
                                     "zones.asc", out_);
    cells = benchgrids::BasinCells(zones);
  }

  // The module with the method, W = 4, every step computing.
  std::unique_ptr<expokorrklasse> Make(int method) {
    const fs::path control = dir_ / ("exposure" + std::to_string(method) + ".$$$");
    std::FILE* f = std::fopen(control.c_str(), "w");
    if (!f) throw std::runtime_error("cannot create " + control.string());
    std::fprintf(f, "[radiation_correction]\n1\n60\n%d\n%s\n0\n0.5\n%s\n0\n%s\n0\n1\n4\n\n", method,
                 (dir_ / "tkorr.asc").c_str(), (dir_ / "exkorr.asc").c_str(), (dir_ / "shade.asc").c_str());
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + control.string());
    SubmodelSettings s = BasinSettings(out_, control.string(), ranked_, table_, geometry_, 60);
    s.coordinates = Coordinates{49.6f, 6.1f, 15, 0};
    int status = 0;
    return std::make_unique<expokorrklasse>(status, s);
  }

  long cells = 0;

 private:
  GridGeometry geometry_;
  NullBuffer null_;
  std::ostream out_;
  GridTable table_;
  Registrar registrar_;
  zoneranking::RankedCodes ranked_;
  fs::path dir_;
};

struct Basins {
  ScratchDirectory root{fs::temp_directory_path() / ("tarvel-bench-exposure-" + std::to_string(::getpid()))};
  std::map<std::string, std::unique_ptr<Basin>> byName;

  Basins() {
    const fs::path dem = SharedData() / "dem_100m.asc";
    if (!fs::exists(dem)) throw std::runtime_error("shared data not found: " + dem.string());
    const benchgrids::InputGrids fine = benchgrids::Resampled100m(dem, Example());
    byName["100m"] = std::make_unique<Basin>(fine.zones, fine.dem, root.path);
    const benchgrids::InputGrids tiled = benchgrids::TiledBasin(fine, 5, 9, 8, 11);
    byName["2000x2000"] = std::make_unique<Basin>(Cut(tiled.zones, 2000, 2000), Cut(tiled.dem, 2000, 2000), root.path);
  }
};

Basins& TheBasins() {
  static Basins basins;
  return basins;
}

void BM_ComputingStep(benchmark::State& state, const char* grid) {
  const int method = static_cast<int>(state.range(0));
  try {
    Basin& basin = *TheBasins().byName.at(grid);
    std::unique_ptr<expokorrklasse> module = basin.Make(method);
    module->SetInitialized(1);
    for (auto _ : state) module->TimeStep(10, 21, 6, 2012);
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

// Argument: the method, 1 with terrain shading, 3 without.
BENCHMARK_CAPTURE(BM_ComputingStep, dem100m, "100m")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ComputingStep, grid2000, "2000x2000")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
