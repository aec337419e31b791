// The whole set-up of a run (the application's construction: preprocessor, global
// sections, tables, grids read, zones ranked, every derived grid computed and written,
// then the clean-up) with the example basin's control file on larger grids:
//   - the 100 m elevation model of the shared data set (610 x 865 cells) with the
//     example's other input grids resampled to it by nearest neighbour;
//   - a synthetic grid of 1980 x 2040 cells: the basin's window of those 100 m grids
//     (220 x 255 cells) tiled 9 x 8 times, every tile with the same 11 subbasin codes
//     (the soil model's and the routing's parameters are given for those 11).
// Each with ASCII input grids (argument 0) and binary ones (argument 1). The grids are
// generated once per process into a temporary directory, which is removed at the end.
//
// The shared data set is looked for in TARVEL_EXAMPLE_DATA, else in ../shared/data/
// example-basin beside the source tree; without it every benchmark is skipped with the
// reason.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "framework/ModelError.h"
#include "main/ModellApplication.h"
#include "setup_grids.h"

namespace {

using benchsupport::Example;
using benchsupport::QuietRunIn;
using benchsupport::ScratchDirectory;
using benchsupport::SharedData;

namespace fs = std::filesystem;

// A directory removed with everything in it when the owner goes, also when the
// generation of its contents fails halfway.

// The run directories, generated on first use and removed at exit. Throws
// std::runtime_error when the shared data cannot be read.
struct Runs {
  ScratchDirectory root;
  std::map<std::string, fs::path> dirs;
  std::map<std::string, long> cells, basinCells;

  Runs() : root(fs::temp_directory_path() / ("tarvel-bench-setup-" + std::to_string(::getpid()))) {
    const fs::path dem = SharedData() / "dem_100m.asc";
    if (!fs::exists(dem))
      throw std::runtime_error("shared data not found: " + dem.string() +
                               " (set TARVEL_EXAMPLE_DATA to the example-basin folder)");
    const benchgrids::InputGrids fine = benchgrids::Resampled100m(dem, Example());
    const benchgrids::InputGrids tiled = benchgrids::TiledBasin(fine, 5, 9, 8, 0);
    for (bool binary : {false, true}) {
      Add("100m", fine, binary);
      Add("tiled", tiled, binary);
    }
  }
  void Add(const std::string& name, const benchgrids::InputGrids& in, bool binary) {
    const std::string key = name + (binary ? "-binary" : "-ascii");
    dirs[key] = root.path / key;
    benchgrids::WriteRun(dirs[key], Example(), in, binary);
    cells[key] = static_cast<long>(in.zones.ncols) * in.zones.nrows;
    basinCells[key] = benchgrids::BasinCells(in.zones);
  }
};

Runs& TheRuns() {
  static Runs runs;
  return runs;
}

// Builds and clears one application on the run's control file; the messages go nowhere.
// Returns the error code, 0 after a complete set-up.
int SetUpOnce(const fs::path& dir) {
  QuietRunIn quiet(dir);
  std::string program = "tarvelvcz";
  std::string control = "luxembourg.cntrl";
  char* argv[] = {program.data(), control.data(), nullptr};
  int code = 0;
  try {
    ModellApplication application(2, argv, 1);
    application.ClearMemory();
  } catch (const ModelError& e) {
    code = e.code();
  }
  return code;
}

void BM_SetUp(benchmark::State& state, const std::string& name) {
  const std::string key = name + (state.range(0) ? "-binary" : "-ascii");
  try {
    Runs& runs = TheRuns();
    const fs::path dir = runs.dirs.at(key);
    if (const int code = SetUpOnce(dir)) {
      state.SkipWithError(("the set-up stopped with code " + std::to_string(code)).c_str());
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SetUpOnce(dir));
    state.SetItemsProcessed(state.iterations() * runs.cells.at(key));
    state.counters["cells"] = static_cast<double>(runs.cells.at(key));
    state.counters["basin_cells"] = static_cast<double>(runs.basinCells.at(key));
  } catch (const std::exception& e) {
    // Missing shared data, a grid that cannot be written, or a failure outside the
    // model's own error codes.
    state.SkipWithError(e.what());
  }
}

BENCHMARK_CAPTURE(BM_SetUp, dem100m, std::string("100m"))->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetUp, tiled2000, std::string("tiled"))->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
