// The whole model per step: the application built from the example basin's control
// file, with its grids swapped for larger ones, and one call of its step timed
// (meteorological interpolation, precipitation and exposure corrections, potential
// evapotranspiration, snow, snow evaporation, interception, infiltration, soil, real
// evapotranspiration, routing and the daily land-use update). Every grid output and
// every statistics file is off; the set-up stays outside the timed loop. Grids:
//   - dem100m: the 100 m elevation model of the shared data set (610 x 865 cells) with
//     the example's zone, land-use, soil, topographic-index and flow-time grids
//     resampled to it by nearest neighbour;
//   - tiled2000: the basin's window of those grids tiled 9 x 8 times (1980 x 2040
//     cells), every tile with its own 11 subbasins, soil parameters and routing descriptions
//     (the abstractions, the inflow and the reservoir stay with the first tile).
// Arguments: the method of the potential evapotranspiration (1 Penman-Monteith, 2
// HAMON) and the two corrections (1 on, 0 off). The run starts on the control file's
// first day; when its station data end, it is built again outside the timing.
//
// The shared data set is looked for in TARVEL_EXAMPLE_DATA, else in ../shared/data/
// example-basin beside the source tree; without it every benchmark is skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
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

constexpr int kTilesX = 9;
constexpr int kTilesY = 8;
constexpr int kMargin = 5;
constexpr int kZones = 11;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FirstWord(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  return word;
}

bool IsInteger(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// Replaces the n-th word (from 0) of the line.
std::string ReplaceWord(const std::string& line, int n, const std::string& value) {
  std::size_t start = 0;
  for (int k = 0;; ++k) {
    start = line.find_first_not_of(" \t", start);
    if (start == std::string::npos) throw std::runtime_error("no word " + std::to_string(n) + " in: " + line);
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    if (k == n) return line.substr(0, start) + value + line.substr(end);
    start = end;
  }
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The routing descriptions of tile k: the example's subbasins and channels with the
// codes of the tile; the abstractions, inflows and the reservoir stay with tile 0.
std::string TileDescriptions(const std::vector<std::string>& lines, int k) {
  std::string text;
  const int offset = k * kZones;
  for (const std::string& line : lines) {
    const std::string word = FirstWord(line);
    if (word != "TG" && word != "OL") continue;
    std::istringstream words(line);
    std::string w, code;
    words >> w >> code;
    std::string rest;
    std::getline(words, rest);
    text += "   " + w + " " + std::to_string(std::stoi(code) + offset) + rest + "\n";
  }
  return text;
}

// The first three words of the line repeated for every tile, each repetition raised
// by tile x step.
std::string RepeatedColumns(const std::string& line, int tiles, int step) {
  std::istringstream words(line);
  std::string w[3];
  words >> w[0] >> w[1] >> w[2];
  std::string text;
  for (int k = 0; k < tiles; ++k)
    for (const std::string& v : w) text += (step ? std::to_string(std::stoi(v) + k * step) : v) + " ";
  return text;
}

// The example's control file with every output off, the method of the potential
// evapotranspiration and the two corrections set, and the routing descriptions of
// every tile.
std::string ControlFile(int method, bool corrections, int tiles) {
  std::istringstream in(ReadText(Example() / "luxembourg.cntrl"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string section;
  int inSection = 0;  // line number within the section
  std::vector<std::string> descriptions;
  std::size_t descriptionsEnd = 0;
  int parameterLines = 0;  // lines of the soil parameters still to widen
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    const std::string word = FirstWord(line);
    if (!word.empty() && word[0] == '[') {
      section = word;
      inSection = 0;
      continue;
    }
    if (word.empty() || word[0] == '#') continue;
    ++inSection;
    if (EndsWith(word, ".stat")) line = ReplaceWord(line, 1, "0");
    if (EndsWith(word, ".grd") && i + 1 < lines.size() && IsInteger(FirstWord(lines[i + 1])))
      lines[i + 1] = ReplaceWord(lines[i + 1], 0, "0");
    if ((section == "[precipitation_correction]" || section == "[radiation_correction]") && inSection == 1)
      line = ReplaceWord(line, 0, corrections ? "1" : "0");
    if (section == "[evapotranspiration]" && inSection == 3) line = ReplaceWord(line, 0, std::to_string(method));
    // The soil parameters by subbasin code: the example's three columns for every tile.
    if (section == "[soil_model]" && line.find("subbasin codes") != std::string::npos) parameterLines = 15;
    if (parameterLines > 0) {
      --parameterLines;
      line = RepeatedColumns(line, tiles, parameterLines == 14 ? kZones : 0);
    }
    if (section == "[routing_model]" && (word == "TG" || word == "OL")) descriptions.push_back(line);
    if (section == "[routing_model]" && word == "end") descriptionsEnd = i;
  }
  std::string extra;
  for (int k = 1; k < tiles; ++k) extra += TileDescriptions(descriptions, k);
  lines[descriptionsEnd] = extra + lines[descriptionsEnd];
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A run directory: binary grids under the example's names, the station files, an
// empty output folder and one control file per case.
struct Run {
  fs::path dir;
  long basinCells = 0;
  long cells = 0;
  int tiles = 1;
};

Run WriteRun(const fs::path& dir, const benchgrids::InputGrids& g, int tiles) {
  benchgrids::WriteRun(dir, Example(), g, true);
  for (int method : {1, 2})
    for (bool corrections : {false, true})
      std::ofstream(dir / ("run" + std::to_string(method) + std::to_string(corrections) + ".cntrl"), std::ios::binary)
          << ControlFile(method, corrections, tiles);
  return Run{dir, benchgrids::BasinCells(g.zones), static_cast<long>(g.zones.ncols) * g.zones.nrows, tiles};
}

struct Runs {
  ScratchDirectory root{fs::temp_directory_path() / ("tarvel-bench-model-" + std::to_string(::getpid()))};
  std::map<std::string, Run> runs;
  Runs() {
    const fs::path dem = SharedData() / "dem_100m.asc";
    if (!fs::exists(dem)) throw std::runtime_error("shared data not found: " + dem.string());
    const benchgrids::InputGrids fine = benchgrids::Resampled100m(dem, Example());
    runs["dem100m"] = WriteRun(root.path / "dem100m", fine, 1);
    runs["tiled2000"] = WriteRun(root.path / "tiled2000",
                                 benchgrids::TiledBasin(fine, kMargin, kTilesX, kTilesY, kZones), kTilesX * kTilesY);
  }
};

Runs& TheRuns() {
  static Runs runs;
  return runs;
}

std::unique_ptr<ModellApplication> Build(const std::string& control) {
  std::string program = "tarvelvcz";
  std::string name = control;
  char* argv[] = {program.data(), name.data(), nullptr};
  return std::make_unique<ModellApplication>(2, argv, 1);
}

// Arguments: method of the potential evapotranspiration, corrections on.
void BM_ModelStep(benchmark::State& state, const std::string& grid) {
  const std::string control = "run" + std::to_string(state.range(0)) + std::to_string(state.range(1)) + ".cntrl";
  try {
    const Run& run = TheRuns().runs.at(grid);
    QuietRunIn quiet(run.dir);
    std::unique_ptr<ModellApplication> application = Build(control);
    for (auto _ : state) {
      if (application->InputsEnded()) {
        state.PauseTiming();
        application->ClearMemory();
        application = Build(control);
        state.ResumeTiming();
      }
      application->Step();
    }
    application->ClearMemory();
    state.counters["basin_cells"] = static_cast<double>(run.basinCells);
    state.counters["cell_steps/s"] =
        benchmark::Counter(static_cast<double>(run.basinCells), benchmark::Counter::kIsIterationInvariantRate);
  } catch (const ModelError& e) {
    state.SkipWithError(("the model stopped with code " + std::to_string(e.code())).c_str());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"method", "corrections"});
  for (int method : {2, 1})
    for (int corrections : {0, 1}) b->Args({method, corrections});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ModelStep, dem100m, std::string("dem100m"))->Apply(Cases)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ModelStep, tiled2000, std::string("tiled2000"))->Apply(Cases)->Iterations(10);

}  // namespace
