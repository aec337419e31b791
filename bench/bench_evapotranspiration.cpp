// One potential-evapotranspiration step (module "evapotranspiration"): daily
// Penman-Monteith with one and with three vegetation layers, and one HAMON step, on
//   - the 100 m elevation model of the shared data set (610 x 865 cells) with the
//     example's zones resampled to it, and
//   - a 2000 x 2000 grid cut from the basin's window of those grids tiled.
// The meteorological inputs and land-use parameters are uniform; the radiation is a
// global radiation grid without a sunshine grid, so that every step prepares the
// clear sky and the sunshine of every cell. The step is that of 21 June at the
// example's site. The night temperature is the day's, and in the CoolNights cases
// 8 K below it.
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
#include <vector>

#include "bench_support.h"
#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "setup/multilayer_landuse_entry.h"
#include "setup/zone_ranking.h"
#include "setup_grids.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace {

using benchsupport::BasinSettings;
using benchsupport::Cut;
using benchsupport::Example;
using benchsupport::NullBuffer;
using benchsupport::Registrar;
using benchsupport::ScratchDirectory;
using benchsupport::SharedData;

namespace fs = std::filesystem;

// The grids of a run with the given layer count, in a grid table of their own.
class Basin {
 public:
  Basin(const benchgrids::Grid& zones, const benchgrids::Grid& dem, const fs::path& dir, int layers)
      : geometry_{zones.ncols, zones.nrows, 0, 0, static_cast<float>(zones.cellsize), static_cast<float>(zones.nodata)},
        out_(&null_),
        registrar_(out_, table_, geometry_),
        dir_(dir),
        layers_(layers) {
    FloatGrid& zone = registrar_.CreateGrid(1, (dir / "zones.asc").string(), "[zone_grid]", 0);
    FloatGrid& elevation = registrar_.CreateGrid(2, (dir / "dem.asc").string(), "[elevation_model]", 0);
    for (int r = 1; r <= zones.nrows; ++r)
      for (int c = 1; c <= zones.ncols; ++c) {
        zone[r][c] = zones.at(r, c);
        elevation[r][c] = dem.at(r, c) > geometry_.nodata ? dem.at(r, c) : 300.0f;
      }
    ranked_ = zoneranking::RankZones(zone, nullptr, zones.nrows, zones.ncols, geometry_.nodata, geometry_.cellsize,
                                     "zones.asc", out_);
    cells = benchgrids::BasinCells(zones);
    const auto uniform = [&](const std::string& label, float value) {
      FloatGrid& g = registrar_.CreateGrid(table_.FindFree(), (dir / (label + ".asc")).string(), label, 0);
      for (int r = 1; r <= zones.nrows; ++r)
        for (int c = 1; c <= zones.ncols; ++c) g[r][c] = value;
    };
    uniform("temperature", 18);
    uniform("temperature_night", 18);
    uniform("wind_speed", 2.5f);
    uniform("air_humidity", 0.65f);
    uniform("global_radiation", 5500);
    uniform("albedo", 0.2f);
    uniform("SurfaceEvaporationResistance", 250);
    if (layers > 1) uniform("landuse", 1);
    for (int k = 1; k <= layers; ++k) {
      const std::string n = std::to_string(k);
      uniform("landuse" + n, 1);
      uniform("leaf_area_index" + n, 4.0f / static_cast<float>(k));
      uniform("root_depth" + n, 0.8f);
      uniform("vegetation_coverage_degree" + n, 0.8f);
      uniform("SurfaceCanopyResistance" + n, 60.0f * static_cast<float>(k));
      uniform("SurfaceIntercepResistance" + n, 20);
      uniform("RoughnessLength" + n, 1.0f / static_cast<float>(k));
    }
    if (layers > 1) {
      stacks_.resize(2);
      stacks_[0].code = 1;
      stacks_[1].code = 1;
      stacks_[1].layer_count = layers;
      stacks_[1].Landuse_Layers.assign(static_cast<std::size_t>(layers) + 1, 1);
    }
  }

  std::unique_ptr<verdunstungsmodellklasse> Make(int method) {
    const fs::path control = dir_ / ("et" + std::to_string(method) + "_" + std::to_string(layers_) + ".$$$");
    std::FILE* f = std::fopen(control.c_str(), "w");
    if (!f) throw std::runtime_error("cannot create " + control.string());
    std::fprintf(f, "[evapotranspiration]\n1\n1440\n%d\n1 1 1 1 1 1.2 1 1 1 1 1 1\n", method);
    std::fprintf(f, "0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3\n1.0\n");
    for (const char* name : {"etp", "etr", "evap", "evar", "esnow", "eip"})
      std::fprintf(f, "%s/%s.grd\n0\n%s/%s.stat 0\n", dir_.c_str(), name, dir_.c_str(), name);
    std::fprintf(f, "%s/rgex.stat 0\n0.25 0.75 0 0\n0.072 -0.808 1.749 -0.239\n0.72 0.03\n2000\n", dir_.c_str());
    // Amplitudes of 0: the day and night temperatures are computed but stay put over
    // the repeated step.
    std::fprintf(f, "0 0 0 0 0 0 0 0 0 0 0 0\n0.5 0\n");
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + control.string());
    SubmodelSettings s = BasinSettings(out_, control.string(), ranked_, table_, geometry_, 1440);
    s.coordinates = Coordinates{49.67f, 6.3f, 15, 0};
    if (layers_ > 1) s.tables.multilayer = &stacks_;
    int status = 0;
    return std::make_unique<verdunstungsmodellklasse>(status, s);
  }

  // Sets every cell of the grid of the label to the value.
  void Fill(const std::string& label, float value) {
    for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
      if (table_[i].label && *table_[i].label == label && table_[i].data) table_[i].data->Fill(value);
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
  int layers_;
  std::vector<multilayer_landuse_entry> stacks_;
};

struct Basins {
  ScratchDirectory root{fs::temp_directory_path() / ("tarvel-bench-et-" + std::to_string(::getpid()))};
  std::map<std::string, std::unique_ptr<Basin>> byName;

  Basins() {
    const fs::path dem = SharedData() / "dem_100m.asc";
    if (!fs::exists(dem)) throw std::runtime_error("shared data not found: " + dem.string());
    const benchgrids::InputGrids fine = benchgrids::Resampled100m(dem, Example());
    const benchgrids::InputGrids tiled = benchgrids::TiledBasin(fine, 5, 9, 8, 11);
    for (int layers : {1, 3}) {
      const std::string n = std::to_string(layers);
      byName["100m/" + n] = std::make_unique<Basin>(fine.zones, fine.dem, root.path, layers);
      byName["2000x2000/" + n] =
          std::make_unique<Basin>(Cut(tiled.zones, 2000, 2000), Cut(tiled.dem, 2000, 2000), root.path, layers);
    }
  }
};

Basins& TheBasins() {
  static Basins basins;
  return basins;
}

// Arguments: the method (1 Penman-Monteith, 2 HAMON) and the layer count. The night
// part has the temperature given.
void PotentialStep(benchmark::State& state, const char* grid, float nightTemperature) {
  const int method = static_cast<int>(state.range(0));
  const int layers = static_cast<int>(state.range(1));
  try {
    Basin& basin = *TheBasins().byName.at(std::string(grid) + "/" + std::to_string(layers));
    basin.Fill("temperature_night", nightTemperature);
    std::unique_ptr<verdunstungsmodellklasse> module = basin.Make(method);
    module->SetInitialized(1);
    for (auto _ : state) module->ComputePotentialEvapotranspiration(0, 21, 6, 2012);
    state.counters["basin_cells"] = static_cast<double>(basin.cells);
    state.counters["cell_steps/s"] =
        benchmark::Counter(static_cast<double>(basin.cells), benchmark::Counter::kIsIterationInvariantRate);
    module->ClearMemory();
    basin.Fill("temperature_night", 18);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  } catch (...) {
    state.SkipWithError("model error");
  }
}

// The night as warm as the day: both parts share what depends on the temperature
// alone, as they always do in steps of up to 12 hours.
void BM_PotentialStep(benchmark::State& state, const char* grid) { PotentialStep(state, grid, 18); }

// Nights 8 K cooler than the days, as in daily steps with a night temperature of
// their own: each part computes its saturation vapour pressure and the terms of it.
void BM_PotentialStepCoolNights(benchmark::State& state, const char* grid) { PotentialStep(state, grid, 10); }

}  // namespace

BENCHMARK_CAPTURE(BM_PotentialStep, dem100m, "100m")
    ->Args({1, 1})
    ->Args({1, 3})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PotentialStep, grid2000, "2000x2000")
    ->Args({1, 1})
    ->Args({1, 3})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PotentialStepCoolNights, dem100m, "100m")
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PotentialStepCoolNights, grid2000, "2000x2000")
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond);
