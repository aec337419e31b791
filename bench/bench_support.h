#pragma once
// What the module benchmarks share: where the shared data set and the example basin
// are, a stream that swallows the modules' messages, a guard that runs in a directory
// with the console silenced, a scratch directory removed at the end, a cut of a generated grid, and a model object that
// registers grids in a grid table as a module does.
//
// The shared data set is looked for in TARVEL_EXAMPLE_DATA, else in ../shared/data/
// example-basin beside the source tree.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>

#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "setup/zone_ranking.h"
#include "setup_grids.h"

namespace benchsupport {

inline std::filesystem::path SharedData() {
  if (const char* dir = std::getenv("TARVEL_EXAMPLE_DATA")) return dir;
  return std::filesystem::path(TARVEL_SOURCE_DIR) / ".." / "shared" / "data" / "example-basin";
}

inline std::filesystem::path Example() { return std::filesystem::path(TARVEL_SOURCE_DIR) / "examples" / "luxembourg"; }

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// A directory made at once and removed with everything in it when the owner goes,
// also when the generation of its contents fails halfway.
struct ScratchDirectory {
  std::filesystem::path path;
  explicit ScratchDirectory(std::filesystem::path p) : path(std::move(p)) { std::filesystem::create_directories(path); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Runs in the directory and sends std::cout nowhere while it lives; restores both on
// the way out, also when an exception passes.
class QuietRunIn {
 public:
  explicit QuietRunIn(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
    console_ = std::cout.rdbuf(&null_);
  }
  QuietRunIn(const QuietRunIn&) = delete;
  QuietRunIn& operator=(const QuietRunIn&) = delete;
  ~QuietRunIn() {
    std::cout.rdbuf(console_);
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
  NullBuffer null_;
  std::streambuf* console_ = nullptr;
};

// The first rows x columns cells of the grid.
inline benchgrids::Grid Cut(const benchgrids::Grid& g, int rows, int columns) {
  benchgrids::Grid cut = g.Empty(columns, rows);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) cut.at(r, c) = g.at(r, c);
  return cut;
}

// Registers grids in the table as a module does.
class Registrar : public modelobject {
 public:
  Registrar(std::ostream& out, GridTable& table, const GridGeometry& geometry) : modelobject(out, "unused") {
    SetModuleName("bench");
    SetGridTable(&table);
    SetGeometry(geometry);
  }
};

// The settings block of a module on a ranked basin: messages, the control file, the
// output list of every subbasin, grid table, zone tables, geometry and a period that
// outlasts any benchmark; the caller adds coordinates, registry and tables.
inline SubmodelSettings BasinSettings(std::ostream& out, const std::string& controlFile,
                                      const zoneranking::RankedCodes& ranked, GridTable& table,
                                      const GridGeometry& geometry, float minToIntEnd) {
  SubmodelSettings s;
  s.messages = &out;
  s.controlFileName = controlFile;
  s.outputInterval = 0;
  s.minToIntEnd = minToIntEnd;
  s.outputList = {ranked.count};
  for (int k = 1; k <= ranked.count; ++k)
    s.outputList.push_back(static_cast<int>(ranked.records[static_cast<std::size_t>(k)].zonenwert));
  s.gridTable = &table;
  s.zones = ZoneTables{&ranked.rank, &ranked.records, &ranked.extents, ranked.count, ranked.highest};
  s.geometry = geometry;
  s.period = ModelPeriod{ModelDate{0, 1, 1, 2000}, ModelDate{23, 31, 12, 2030}};
  return s;
}

}  // namespace benchsupport
