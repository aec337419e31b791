// One daily step of the last parts of the vertical water balance on the 100 m
// elevation model of the shared data set (610 x 865 cells) with the example's zones,
// land use and soil resampled to it:
//   - the interception model (one layer, method 1), 6 mm of rain on every cell;
//   - the snow evaporation and the real evapotranspiration of the evapotranspiration
//     module (its potential rates set by hand: 2 mm of transpiration, 0.5 mm of soil
//     evaporation; 3 mm of snow on the cells above 300 m);
//   - the soil object with its infiltration on and off (the difference is the
//     infiltration), 30 mm of input water on every cell, above the conductivity of
//     most of them, so that most cells take the square root of the excess.
// Every statistics file is off, the grids are not written.
//
// The shared data set is looked for in TARVEL_EXAMPLE_DATA, else in ../shared/data/
// example-basin beside the source tree; without it every benchmark is skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "setup/landuse_table_entry.h"
#include "setup/soil_table_entry.h"
#include "setup/zone_ranking.h"
#include "setup_grids.h"
#include "waterbalance/infiltrationsmodellklasse.h"
#include "waterbalance/interzeptionsmodellklasse.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace {

using benchsupport::BasinSettings;
using benchsupport::Example;
using benchsupport::NullBuffer;
using benchsupport::Registrar;
using benchsupport::ScratchDirectory;
using benchsupport::SharedData;

namespace fs = std::filesystem;

// Prepares one basin for the vertical water balance modules and times their steps on it. Basin
// fills a grid table, ranks the zones and writes a control file for each module it makes; the
// modules share that table, so a value changed by one benchmark is still there for the next.
// TheBasin ties the Basin to its scratch directory, and Shared builds both on first use. Each
// benchmark makes its modules, resets its inputs with the clock paused, times the step and ends
// with ClearMemory, while Guarded turns an exception into a skipped benchmark.
class Basin {
 public:
  // The zone grid decides what is basin, so it is filled before the other inputs, which copy its
  // nodata cells. The geometry also comes from the zones, which were resampled onto the elevation
  // model and so have its rows and columns.
  Basin(const benchgrids::InputGrids& in, const fs::path& dir)
      : geometry_{in.zones.ncols,
                  in.zones.nrows,
                  0,
                  0,
                  static_cast<float>(in.zones.cellsize),
                  static_cast<float>(in.zones.nodata)},
        out_(&null_),
        registrar_(out_, table_, geometry_),
        dir_(dir) {
    const int rows = in.zones.nrows;
    const int cols = in.zones.ncols;
    const float nodata = geometry_.nodata;
    const auto grid = [&](const char* label) -> FloatGrid& {
      const int index = table_.FindFree();
      return registrar_.CreateGrid(index, (dir / (std::string(label) + ".asc")).string(), label, 0);
    };
    FloatGrid& zone = registrar_.CreateGrid(1, (dir / "zones.asc").string(), "[zone_grid]", 0);
    FloatGrid& elevation = registrar_.CreateGrid(2, (dir / "dem.asc").string(), "[elevation_model]", 0);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        zone[r][c] = in.zones.at(r, c);
        // Copied without the zone mask, so heights can also stand outside the basin; the snow loop
        // below therefore tests the zone as well.
        elevation[r][c] = in.dem.at(r, c);
      }
    // Returns the grid's address so that the caller can keep it for later changes, as is done for
    // the snow.
    const auto fill = [&](const char* label, auto value) {
      FloatGrid& g = grid(label);
      for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) g[r][c] = zone[r][c] == nodata ? nodata : value(r, c);
      return &g;
    };
    // The inner lambda holds its own copy of v, because the parameter is gone by the time fill
    // calls it.
    const auto uniform = [](float v) { return [v](int, int) { return v; }; };
    fill("zonegrid_soilmodel", [&](int r, int c) { return zone[r][c]; });
    fill("temperature", uniform(10));
    fill("landuse1", [&](int r, int c) {
      const float lu = in.landuse.at(r, c);
      // Keeps the code within the entries 1 to 5 of the land-use table, which has six with the
      // unused index 0. A basin cell without land use (-9999) or with code 7 becomes 1.
      return lu >= 1 && lu <= 5 ? lu : 1.0f;
    });
    fill("leaf_area_index1", uniform(4));
    fill("vegetation_coverage_degree1", uniform(0.8f));
    fill("root_depth1", uniform(0.8f));
    precipitation_ = fill("precipitation", uniform(6));
    snow_ = fill("snowstorage_solid", uniform(0));
    fill("soil_storage", uniform(0.5f));
    fill("available_soil_moisture", uniform(120));
    fill("hydraulic_conductivity", [&](int r, int c) {
      const float s = in.soil.at(r, c);
      // The 30 mm of BM_SoilStep lie between these two daily amounts: soil 4 stays below its
      // conductivity, the others exceed it.
      return s == 4 ? 4.0e-7f : 1.0e-7f;  // m/s: 34.6 and 8.6 mm per day
    });
    fill("topographic_faktor", uniform(10));
    fill("soil_types", [&](int r, int c) {
      const float s = in.soil.at(r, c);
      // The same guard for the soil table, whose filled entries are 1 to 4. A cell that falls back
      // to 1 also has the lower conductivity above.
      return s >= 1 && s <= 4 ? s : 1.0f;
    });
    fill("fillable_porosity", uniform(0));
    // Must follow the filling of the zone grid and precede the first call of Settings, which hands
    // out pointers to the result.
    ranked_ = zoneranking::RankZones(zone, nullptr, rows, cols, nodata, geometry_.cellsize, "zones.asc", out_);
    cells = benchgrids::BasinCells(in.zones);
    landuse_.resize(6);
    soil_.resize(5);
    for (int k = 1; k <= 4; ++k) {
      // Index and code coincide, so entry k describes soil k; entry 0 keeps its defaults.
      soil_[static_cast<std::size_t>(k)].code = k;
      soil_[static_cast<std::size_t>(k)].FCap = 20;
      soil_[static_cast<std::size_t>(k)].mSB = 40;
      soil_[static_cast<std::size_t>(k)].suction = 250;
    }
    // Snow on the higher part, 3 mm.
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c)
        if (zone[r][c] != nodata && elevation[r][c] > 300) (*snow_)[r][c] = 3;
  }

  // Writes the text to a control file named after the module and returns settings that refer to
  // it. A second call with the same name overwrites the file, so a repeated benchmark starts from
  // a fresh one. The settings point to members of this Basin, which must outlive the module.
  SubmodelSettings Settings(const std::string& name, const std::string& text) {
    const fs::path control = dir_ / (name + ".$$$");
    std::FILE* f = std::fopen(control.c_str(), "w");
    if (!f) throw std::runtime_error("cannot create " + control.string());
    std::fputs(text.c_str(), f);
    // Buffered text may reach the disk only on closing, so a full disk can show up here first. The
    // file must also be closed before the module reads it.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + control.string());
    // The 1440 minutes of a day match the 1440 written into the sections of all three modules.
    SubmodelSettings s = BasinSettings(out_, control.string(), ranked_, table_, geometry_, 1440);
    s.registry = &registry_;
    s.registryHighest = kStatRegistryHighest;
    s.coordinates = Coordinates{49.6f, 6.1f, 15, 0};
    s.tables.landuse = &landuse_;
    s.tables.soil = &soil_;
    return s;
  }

  // HAMON, daily: the simplest section; the potential rates are set by the benchmark.
  std::unique_ptr<verdunstungsmodellklasse> Evapotranspiration() {
    // The section is read by position, so lines may not be swapped. Paths are absolute or relative
    // just as the scratch directory is, and the 0 after each statistics file switches it off.
    std::string text = "[evapotranspiration]\n1\n1440\n2\n";
    text += "1 1 1 1 1 1 1 1 1 1 1 1\n0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3\n1.0\n";
    for (const char* stem : {"etp", "etr", "evap", "evar", "esnow", "eip"})
      text += (dir_ / (std::string(stem) + ".grd")).string() + "\n0\n" +
              (dir_ / (std::string(stem) + ".stat")).string() + " 0\n";
    text += (dir_ / "rgex.stat").string() + " 0\n0.25 0.75 0 0\n0.072 -0.808 1.749 -0.239\n0.72 0.03\n2000\n";
    text += "3 4 5 6 6 6 6 6 6 5 4 3\n0.5 0\n";
    int status = 0;
    auto module = std::make_unique<verdunstungsmodellklasse>(status, Settings("et", text));
    module->LinkSoilStorageGrids();
    // No snow model runs here, so the grid filled by the constructor is handed over directly.
    module->SetSnowStorageGrid(snow_);
    return module;
  }

  std::unique_ptr<interzeptionsmodellklasse> Interception() {
    std::string text = "[interception_model]\n1\n1440\n1\n";
    for (const char* stem : {"throughfall", "ei", "si"})
      text += (dir_ / (std::string(stem) + ".grd")).string() + "\n0\n" +
              (dir_ / (std::string(stem) + ".stat")).string() + " 0\n";
    text += "0.2\n0\n";
    int status = 0;
    return std::make_unique<interzeptionsmodellklasse>(status, Settings("interception", text));
  }

  // The soil model logs into "modell.log" of the working directory: the scratch one.
  std::unique_ptr<infiltrationsmodellklasse> Soil(int infiltration) {
    // The working directory belongs to the whole process, so it is put back on the normal path and
    // on the exception path alike.
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    try {
      auto soil = SoilIn(infiltration);
      fs::current_path(here);
      return soil;
    } catch (...) {
      fs::current_path(here);
      throw;
    }
  }

  // Expects the scratch directory to be current already; Soil sees to that and is the method to
  // call.
  std::unique_ptr<infiltrationsmodellklasse> SoilIn(int infiltration) {
    std::string text = "[soil_model]\n1\n1440\n2\n";
    for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"})
      text += (dir_ / (std::string(g) + ".grd")).string() + "\n0\n";
    text += (dir_ / "peak.grd").string() + "\n";
    for (const char* f : {"qd", "qi", "qb", "qbb", "qges", "sb", "suz", "sif", "sd"})
      text += (dir_ / (std::string(f) + ".stat")).string() + " 0\n";
    // Three codes here require three values in each parameter line, which is why the loop below
    // writes every v three times.
    text += "1 5 11\n";
    for (const char* v :
         {"0.03", "2e-5", "0.05", "12", "20", "48", "1000", "0.002", "0.1", "5", "0.5", "2", "0.8", "0"})
      text += std::string(v) + " " + v + " " + v + "\n";
    text += "0\n" + (dir_ / "storage.ftz").string() + "\n";
    // The lines after the switch are written for 0 as well as for 1, so both variants get the same
    // text apart from that one digit.
    text += "[infiltration_model]\n" + std::to_string(infiltration) + "\n1440\n" + (dir_ / "infex.grd").string() +
            "\n0\n" + (dir_ / "infex.stat").string() + " 0\n" + (dir_ / "infsat.grd").string() + "\n0\n0.2\n";
    int status = 0;
    return std::make_unique<infiltrationsmodellklasse>(status, Settings("soil", text));
  }

  // Overwrites the potential rates in the basin's rows. The constructor does not create these two
  // grids; they come with the evapotranspiration module, so one has to exist, or Grid throws.
  void SetPotentialRates() {
    const std::pair<const char*, float> rates[] = {{"pot_transpiration1", 2.0f}, {"potential_evaporation", 0.5f}};
    for (const auto& [label, value] : rates) {
      FloatGrid& g = Grid(label);
      for (const BasinRow row : BasinRows(&ranked_.extents, geometry_.nrows, geometry_.ncols))
        for (int c = row.first; c <= row.last; ++c) g[row.row][c] = value;
    }
  }
  // Searches the table from its first slot and returns the first grid with this label. Slots
  // without a label or without data are passed over, and a missing grid throws, so the caller
  // never gets a null reference.
  FloatGrid& Grid(const std::string& label) {
    for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
      if (table_[i].label && *table_[i].label == label && table_[i].data) return *table_[i].data;
    throw std::runtime_error("no grid " + label);
  }

  long cells = 0;

 private:
  // Members are initialised in the order of declaration: the stream needs the buffer above it, and
  // the registrar needs the geometry, stream and table. Keep this order.
  GridGeometry geometry_;
  NullBuffer null_;
  std::ostream out_;
  GridTable table_;
  Registrar registrar_;
  StatRegistry registry_ = StatRegistry(kStatRegistryRecords);
  // Settings gives out addresses inside this object, so it must not be replaced while a module is
  // alive.
  zoneranking::RankedCodes ranked_;
  fs::path dir_;
  std::vector<landuse_table_entry> landuse_;
  std::vector<soil_table_entry> soil_;
  FloatGrid* precipitation_ = nullptr;
  FloatGrid* snow_ = nullptr;
};

struct TheBasin {
  // Declared before the basin, so it is created first and removed last. If the constructor throws,
  // this member is already complete and its destructor still deletes the directory.
  ScratchDirectory root{fs::temp_directory_path() / ("tarvel-bench-vertical-" + std::to_string(::getpid()))};
  std::unique_ptr<Basin> basin;
  TheBasin() {
    const fs::path dem = SharedData() / "dem_100m.asc";
    if (!fs::exists(dem)) throw std::runtime_error("shared data not found: " + dem.string());
    basin = std::make_unique<Basin>(benchgrids::Resampled100m(dem, Example()), root.path);
  }
};

// The static is built at the first call, not at program start, so a failure is raised inside
// Guarded. A failed construction is tried again at the next call, and so every benchmark reports
// the reason itself.
Basin& Shared() {
  static TheBasin basin;
  return *basin.basin;
}

void Rate(benchmark::State& state, const Basin& basin) {
  state.counters["basin_cells"] = static_cast<double>(basin.cells);
  // The library multiplies the value by the iterations and divides by the measured time: 100,000
  // cells and 50 iterations in 2 s give 2.5 million per second.
  state.counters["cell_steps/s"] =
      benchmark::Counter(static_cast<double>(basin.cells), benchmark::Counter::kIsIterationInvariantRate);
}

// Runs the body and reports anything thrown as a skip, so that one failing benchmark does not end
// the program. The second handler is for thrown objects not derived from std::exception, which
// carry no text to show.
template <typename F>
void Guarded(benchmark::State& state, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  } catch (...) {
    state.SkipWithError("model error");
  }
}

void BM_Interception(benchmark::State& state) {
  Guarded(state, [&] {
    Basin& basin = Shared();
    // Never stepped here; it is made because SetPotentialRates needs its grids.
    auto et = basin.Evapotranspiration();
    auto interception = basin.Interception();
    for (auto _ : state) {
      // Refilling the rates is kept out of the measured time. It is repeated so that each step
      // starts from 2 and 0.5 mm, whatever the previous one left.
      state.PauseTiming();
      basin.SetPotentialRates();
      state.ResumeTiming();
      interception->TimeStep(24, 15, 6, 2012);
    }
    Rate(state, basin);
    interception->ClearMemory();
    et->ClearMemory();
  });
}

void BM_SnowAndRealEvapotranspiration(benchmark::State& state) {
  Guarded(state, [&] {
    Basin& basin = Shared();
    auto et = basin.Evapotranspiration();
    for (auto _ : state) {
      state.PauseTiming();
      basin.SetPotentialRates();
      state.ResumeTiming();
      // The rates are set once for the pair, so the second call works with what the first has left
      // of them.
      et->ComputeSnowEvaporation(24, 15, 6, 2012);
      et->ComputeRealEvapotranspiration(24, 15, 6, 2012);
    }
    Rate(state, basin);
    et->ClearMemory();
  });
}

// Argument: the infiltration switch (1 on, 0 off).
void BM_SoilStep(benchmark::State& state) {
  Guarded(state, [&] {
    Basin& basin = Shared();
    auto soil = basin.Soil(static_cast<int>(state.range(0)));
    // The rain grid serves as the input water and is raised from the constructor's 6 mm.
    FloatGrid& input = basin.Grid("precipitation");
    for (auto _ : state) {
      state.PauseTiming();
      for (int r = 1; r <= input.maxRow(); ++r)
        for (int c = 1; c <= input.maxCol(); ++c)
          if (input[r][c] != -9999) input[r][c] = 30;
      state.ResumeTiming();
      soil->TimeStep(24, 15, 6, 2012);
    }
    Rate(state, basin);
    soil->ClearMemory();
  });
}

}  // namespace

BENCHMARK(BM_Interception)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnowAndRealEvapotranspiration)->Unit(benchmark::kMillisecond);
// Registered last because it leaves 30 mm in the shared precipitation grid, while the interception
// is meant to be timed with 6 mm.
BENCHMARK(BM_SoilStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
