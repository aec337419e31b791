// The meteorological interpolator on a 1000 x 1000 grid (100 m cells, every cell in
// the basin, four zones) with 30 stations spread over it:
//
//   BM_Interpolate/<section>/<threads>
//                              one step: Interpolate at the interpolator's own date,
//                              then ReadNextTimeStep, with the per-cell pass on 1, 2, 4
//                              and 8 threads; IDW (weight 2, 50 km reach) and
//                              Thiessen, each with a steady set of valid stations and
//                              with one station missing every other step; elevation
//                              regression (three zones), bilinear and spline methods
//                              on an 8 x 8 station mesh.
//   BM_IdwCells/<path>         the IDW of every basin cell alone, once through the
//                              per-cell cache of the station weights and once through
//                              the plain kernel, on the interpolator's stations: their
//                              ratio is what the cache saves per step.
//   BM_ReadStations            construction and the advance through ten years of
//                              hourly rows of 30 stations on a 2 x 2 grid: the cost
//                              of reading the station file.
//
// The inputs (control file, station files, statistics) live in a temporary directory
// that is removed at exit. The program counts its operator-new calls: "allocs/step"
// and "allocs/row" are those of a step (two days of steps before the timing) and of
// the advance from row to row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "framework/ParallelRows.h"
#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "meteo/interpolation.h"
#include "meteo/meteointerpol.h"
#include "setup/zone_ranking.h"

// Every operator new of the program is counted, for the allocations of a step. The
// replacements stay out of line: inlined, malloc and free look mismatched to the compiler.
namespace {
std::atomic<long> allocations{0};
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using benchsupport::Registrar;
namespace fs = std::filesystem;

constexpr int kSize = 1000;
constexpr float kCellSize = 100;
constexpr float kGridNodata = -9999;
constexpr int kStationCount = 30;
constexpr double kMaxDistance = 50000;  // m
constexpr float kStationNodata = 9999;  // station values below -9999 are missing
constexpr int kMissingStation = 7;      // the station that drops out every other step
constexpr int kStepRows = 8760;         // one year of hourly rows for the step benchmarks
constexpr int kReadingRows = 87600;     // ten years of hourly rows

// ---------------------------------------------------------------------------
// Inputs

class TempDirectory {
 public:
  TempDirectory() {
    path_ = fs::temp_directory_path() / ("tarvel_bench_meteo_" + std::to_string(::getpid()));
    fs::create_directories(path_);
  }
  ~TempDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

TempDirectory& Directory() {
  static TempDirectory directory;
  return directory;
}

struct Station {
  double altitude = 0;
  double x = 0;
  double y = 0;
};

// A 6 x 5 lattice over the grid, each station shifted by up to a third of its mesh.
std::vector<Station> SpreadStations(double width, double height) {
  std::vector<Station> stations;
  unsigned state = 12345;
  const auto jitter = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 10000) / 10000.0 - 0.5;  // -0.5 .. 0.5
  };
  const int across = 6;
  const int up = 5;
  for (int j = 0; j < up; ++j)
    for (int i = 0; i < across; ++i) {
      const double dx = width / across;
      const double dy = height / up;
      Station s;
      s.x = std::round((i + 0.5 + 0.66 * jitter()) * dx);
      s.y = std::round((j + 0.5 + 0.66 * jitter()) * dy);
      s.altitude = std::round(250 + 400 * (s.x + s.y) / (width + height));
      stations.push_back(s);
    }
  return stations;
}

// Consecutive hours from 1.1.2000 0 h by the civil calendar.
class HourClock {
 public:
  void Next() {
    if (++hour < 24) return;
    hour = 0;
    static const int kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : kDays[month];
    if (++day <= length) return;
    day = 1;
    if (++month <= 12) return;
    month = 1;
    ++year;
  }
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
};

// A station file of hourly rows: the heading, the altitude, x and y lines, the names
// and the rows "year month day hour v1 .. vn". With a missing station it holds
// -99999 in every odd row (rows counted from 0). Returns the date of the last row.
ModelDate WriteStationFile(const std::string& path, const std::vector<Station>& stations, int rows,
                           int missingStation) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot create " + path);
  std::fprintf(f, "hourly air temperature, degrees C, stations of the benchmark\n");
  std::fprintf(f, "YY\tMM\tDD\tHH");
  for (const Station& s : stations) std::fprintf(f, "\t%.1f", s.altitude);
  std::fprintf(f, "\nYY\tMM\tDD\tHH");
  for (const Station& s : stations) std::fprintf(f, "\t%.1f", s.x);
  std::fprintf(f, "\nYY\tMM\tDD\tHH");
  for (const Station& s : stations) std::fprintf(f, "\t%.1f", s.y);
  std::fprintf(f, "\nYY\tMM\tDD\tHH");
  for (std::size_t k = 1; k <= stations.size(); ++k) std::fprintf(f, "\tS%02zu", k);
  std::fprintf(f, "\n");
  HourClock clock;
  ModelDate last;
  const int n = static_cast<int>(stations.size());
  for (int row = 0; row < rows; ++row) {
    if (row > 0) clock.Next();
    std::fprintf(f, "%d\t%d\t%d\t%d", clock.year, clock.month, clock.day, clock.hour);
    const double daily = 8 * std::sin(6.283185307179586 * (clock.hour - 9) / 24.0);
    const double yearly = 10 * std::sin(6.283185307179586 * (row / 24.0 - 110) / 365.0);
    for (int k = 1; k <= n; ++k) {
      if (k == missingStation && row % 2 == 1) {
        std::fprintf(f, "\t-99999");
        continue;
      }
      const double v = 9 + yearly + daily - 0.0065 * stations[static_cast<std::size_t>(k - 1)].altitude +
                       0.1 * ((row * 7 + k * 13) % 17);
      std::fprintf(f, "\t%.1f", v);
    }
    std::fprintf(f, "\n");
    last = ModelDate{clock.hour, clock.day, clock.month, clock.year};
  }
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
  return last;
}

// An 8 x 8 mesh of stations, regular over the grid, for the mesh methods.
std::vector<Station> MeshStations(double width, double height) {
  std::vector<Station> stations;
  const int across = 8;
  for (int j = 0; j < across; ++j)
    for (int i = 0; i < across; ++i) {
      Station s;
      s.x = (i + 0.5) * width / across;
      s.y = (j + 0.5) * height / across;
      s.altitude = std::round(250 + 400 * (s.x + s.y) / (width + height));
      stations.push_back(s);
    }
  return stations;
}

// A regression file of hourly records in the text form: a lapse rate of -0.0065 K/m
// in three elevation zones and no plane.
void WriteRegressionFile(const std::string& path, int rows) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot create " + path);
  std::fprintf(f, "jr mo tg hh a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n");
  HourClock clock;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) clock.Next();
    const double a = 12 + 8 * std::sin(6.283185307179586 * (clock.hour - 9) / 24.0);
    std::fprintf(f, "%d %d %d %d %.3f -0.0065 400 %.3f -0.0060 800 %.3f -0.0050 -99999 0 0\n", clock.year, clock.month,
                 clock.day, clock.hour, a, a - 0.2, a - 0.6);
  }
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

// A section of the control file as the preprocessed copy holds it.
std::string Section(const std::string& name, int method, const std::string& stationFile,
                    const std::string& regressionFile = "none") {
  std::ostringstream s;
  s << "[" << name << "]\n"
    << method << "   method: 1 = idw, 2 = regression, 4 = Thiessen, 5 = bilinear, 7 = spline\n"
    << stationFile << "   AdditionalColumns=0\n"
    << regressionFile << "   regression file\n"
    << Directory().Path(name + ".grd") << "   result grid\n"
    << "0   write code\n"
    << "1.0   scaling factor\n"
    << Directory().Path(name + ".stat") << "   2001   statistics: zone means, one line per step\n"
    << kStationNodata << "   nodata value\n"
    << "2   idw-weight\n"
    << "0   fraction of idw\n"
    << kMaxDistance << "   maximum distance in m\n"
    << "0   slope of the anisotropy\n"
    << "1   anisotropy b/a\n"
    << "-60   lower limit\n"
    << "-60   replacement\n"
    << "60   upper limit\n"
    << "60   replacement\n"
    << "0   SzenUse\n"
    << "0   SzenNum\n\n";
  return s.str();
}

struct Inputs {
  std::string controlFile;
  std::vector<Station> stations;
  ModelDate lastReadingRow;
};

// The station files and the control file, written once.
const Inputs& TheInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    in.stations = SpreadStations(kSize * kCellSize, kSize * kCellSize);
    const std::string steady = Directory().Path("stations_steady.dat");
    const std::string changing = Directory().Path("stations_changing.dat");
    const std::string tenYears = Directory().Path("stations_10y.dat");
    WriteStationFile(steady, in.stations, kStepRows, 0);
    WriteStationFile(changing, in.stations, kStepRows, kMissingStation);
    // The reading benchmark's stations lie on its 2 x 2 grid.
    std::vector<Station> near = in.stations;
    for (Station& s : near) {
      s.x = s.x / (kSize * kCellSize) * 2 * kCellSize;
      s.y = s.y / (kSize * kCellSize) * 2 * kCellSize;
    }
    in.lastReadingRow = WriteStationFile(tenYears, near, kReadingRows, 0);
    const std::string mesh = Directory().Path("stations_mesh.dat");
    WriteStationFile(mesh, MeshStations(kSize * kCellSize, kSize * kCellSize), kStepRows, 0);
    const std::string regression = Directory().Path("regression.txt");
    WriteRegressionFile(regression, kStepRows);
    in.controlFile = Directory().Path("bench.$$$");
    std::FILE* f = std::fopen(in.controlFile.c_str(), "w");
    if (!f) throw std::runtime_error("cannot create " + in.controlFile);
    const std::string text = Section("idw_steady", 1, steady) + Section("idw_changing", 1, changing) +
                             Section("thiessen_steady", 4, steady) + Section("thiessen_changing", 4, changing) +
                             Section("reading", 1, tenYears) + Section("regression", 2, steady, regression) +
                             Section("bilinear", 5, mesh) + Section("spline", 7, mesh);
    std::fputs(text.c_str(), f);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + in.controlFile);
    return in;
  }();
  return inputs;
}

// ---------------------------------------------------------------------------
// The basin

// A square grid of which every cell is in the basin, split into four zones, with
// the grids an interpolator looks up: zones in record 1, elevation in record 2,
// "RelCellArea", and "CoordX", "CoordY" at the cells' lower-left corners.
class Basin {
 public:
  explicit Basin(int size)
      : geometry_{size, size, 0, 0, kCellSize, kGridNodata}, registrar_(ignored_, table, geometry_) {
    const int half = (size + 1) / 2;
    FloatGrid& zone = registrar_.CreateGrid(1, Directory().Path("zones.asc"), "[zone_grid]", 0);
    FloatGrid& dem = registrar_.CreateGrid(2, Directory().Path("dem.asc"), "[elevation_model]", 0);
    FloatGrid& area = registrar_.CreateGrid(table.FindFree(), Directory().Path("rca.asc"), "RelCellArea", 0);
    FloatGrid& x = registrar_.CreateGrid(table.FindFree(), Directory().Path("cx.asc"), "CoordX", 0);
    FloatGrid& y = registrar_.CreateGrid(table.FindFree(), Directory().Path("cy.asc"), "CoordY", 0);
    for (int r = 1; r <= size; ++r)
      for (int c = 1; c <= size; ++c) {
        zone[r][c] = static_cast<float>(1 + (r > half ? 2 : 0) + (c > half ? 1 : 0));
        dem[r][c] = 250.0f + static_cast<float>((r * 7 + c * 3) % 400);
        area[r][c] = 1;
        x[r][c] = static_cast<float>(c - 1) * kCellSize;
        y[r][c] = static_cast<float>(size - r) * kCellSize;
        cellX.push_back(x[r][c]);
        cellY.push_back(y[r][c]);
      }
    ranked_ = zoneranking::RankZones(zone, nullptr, size, size, kGridNodata, kCellSize, "zones.asc", ignored_);
  }

  // Constructs the interpolator of the section in the first free record; the step
  // benchmarks' period runs beyond their rows, which end the data.
  std::unique_ptr<meteointerpol> Make(const std::string& section) {
    messages.str("");
    SubmodelSettings s;
    s.messages = &messages;
    s.registry = &registry_;
    s.registryHighest = kStatRegistryHighest;
    s.coordinates = Coordinates{49.6f, 6.1f, 15, 0};
    s.controlFileName = TheInputs().controlFile;
    s.outputInterval = 24;
    s.minToIntEnd = 60;
    s.outputList = {ranked_.count};
    for (int k = 1; k <= ranked_.count; ++k)
      s.outputList.push_back(static_cast<int>(ranked_.records[static_cast<std::size_t>(k)].zonenwert));
    s.gridTable = &table;
    s.zones = ZoneTables{&ranked_.rank, &ranked_.records, &ranked_.extents, ranked_.count, ranked_.highest};
    s.geometry = geometry_;
    s.period = ModelPeriod{ModelDate{0, 1, 1, 2000}, ModelDate{23, 31, 12, 2030}};
    int status = 0;
    return std::make_unique<meteointerpol>(status, section, s, table.FindFree());
  }

  // Frees what the interpolator holds in the table (its result grid, its statistics).
  static void Release(std::unique_ptr<meteointerpol>& interpolator) {
    if (interpolator) interpolator->ClearMemory();
    interpolator.reset();
  }

  std::size_t Cells() const { return cellX.size(); }

  GridTable table;
  std::vector<double> cellX;  // the basin cells in row order, as the interpolator walks them
  std::vector<double> cellY;
  std::ostringstream messages;  // the interpolators' message stream

 private:
  GridGeometry geometry_;
  std::ostringstream ignored_;
  Registrar registrar_;
  zoneranking::RankedCodes ranked_;
  StatRegistry registry_ = StatRegistry(kStatRegistryRecords);
};

Basin& LargeBasin() {
  static Basin basin(kSize);
  return basin;
}

Basin& TinyBasin() {
  static Basin basin(2);
  return basin;
}

// The mean count of stations within reach of a cell.
double StationsPerCell() {
  static const double mean = [] {
    const Basin& basin = LargeBasin();
    const std::vector<Station>& stations = TheInputs().stations;
    double pairs = 0;
    for (std::size_t c = 0; c < basin.Cells(); ++c)
      for (const Station& s : stations) {
        const double dx = s.x - basin.cellX[c];
        const double dy = s.y - basin.cellY[c];
        pairs += dx * dx + dy * dy <= kMaxDistance * kMaxDistance;
      }
    return pairs / static_cast<double>(basin.Cells());
  }();
  return mean;
}

// Runs body(); a model error or another exception ends the benchmark with the
// interpolators' messages.
template <typename F>
bool Guarded(benchmark::State& state, Basin& basin, F body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    const std::string text = std::string(e.what()) + "\n" + basin.messages.str();
    std::fprintf(stderr, "%s\n", text.c_str());
    state.SkipWithError(e.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n", basin.messages.str().c_str());
    state.SkipWithError("model error");
  }
  return false;
}

// ---------------------------------------------------------------------------
// One step

void BM_Interpolate(benchmark::State& state, const char* section) {
  Basin& basin = LargeBasin();
  parallel::SetThreadCount(static_cast<int>(state.range(0)));
  std::unique_ptr<meteointerpol> interpolator;
  if (!Guarded(state, basin, [&] { interpolator = basin.Make(section); })) return;
  const bool idw = interpolator->GetMethod() == meteointerpol::kIdw;
  // The operator-new calls of a step, over two days of steps after the first (which
  // builds the Thiessen cache) and before the timing; the progress line comes once a day.
  double allocationsPerStep = 0;
  const bool probed = Guarded(state, basin, [&] {
    const auto step = [&] {
      const ModelDate d = interpolator->GetMeteoDate();
      interpolator->Interpolate(d.hour, d.day, d.month, d.year);
      interpolator->ReadNextTimeStep();
    };
    step();
    const int steps = 48;
    const long before = allocations.load(std::memory_order_relaxed);
    for (int i = 0; i < steps; ++i) step();
    allocationsPerStep = static_cast<double>(allocations.load(std::memory_order_relaxed) - before) / steps;
  });
  if (!probed) {
    Basin::Release(interpolator);
    parallel::SetThreadCount(1);
    return;
  }
  Guarded(state, basin, [&] {
    for (auto _ : state) {
      const ModelDate d = interpolator->GetMeteoDate();
      interpolator->Interpolate(d.hour, d.day, d.month, d.year);
      interpolator->ReadNextTimeStep();
      if (interpolator->IsEndOfData()) {
        state.PauseTiming();
        Basin::Release(interpolator);
        interpolator = basin.Make(section);
        state.ResumeTiming();
      }
    }
    const FloatGrid& result = *basin.table[interpolator->ResultIndex()].data;
    benchmark::DoNotOptimize(result[kSize / 2][kSize / 2]);
  });
  Basin::Release(interpolator);
  parallel::SetThreadCount(1);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(basin.Cells()));
  state.counters["allocs/step"] = allocationsPerStep;
  if (idw) state.counters["stations/cell"] = StationsPerCell();
}
// The thread counts of a step.
void Threads(benchmark::internal::Benchmark* b) {
  for (const int n : {1, 2, 4, 8}) b->Arg(n);
  b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_CAPTURE(BM_Interpolate, idw_steady, "idw_steady")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Interpolate, idw_changing, "idw_changing")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Interpolate, thiessen_steady, "thiessen_steady")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Interpolate, thiessen_changing, "thiessen_changing")->Apply(Threads);
// The methods of elevation regression and of a regular 8 x 8 station mesh.
BENCHMARK_CAPTURE(BM_Interpolate, regression, "regression")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Interpolate, bilinear, "bilinear")->Apply(Threads);
BENCHMARK_CAPTURE(BM_Interpolate, spline, "spline")->Apply(Threads);

// ---------------------------------------------------------------------------
// The IDW of the cells alone, with and without the cache

// The kernel's view of the interpolator's current stations.
struct KernelStations {
  explicit KernelStations(const meteointerpol& interpolator) : set(&interpolator.Stations(0)) {
    valid.assign(static_cast<std::size_t>(set->count) + 1, 0);
  }
  void Update() {
    for (int k = 1; k <= set->count; ++k)
      valid[static_cast<std::size_t>(k)] = set->current[static_cast<std::size_t>(k)] >= -kStationNodata ? 1 : 0;
  }
  interpolation::Stations View() const {
    return interpolation::Stations{set->x.data(), set->y.data(), set->current.data(), valid.data(), set->count};
  }
  const StationSet* set;
  std::vector<char> valid;
};

const interpolation::IdwParameters kIdw{interpolation::IdwMode(2), 2, static_cast<float>(kMaxDistance* kMaxDistance),
                                        1.0};

void IdwCells(const Basin& basin, const interpolation::Stations& stations, const interpolation::IdwCache* cache,
              float missing, std::vector<float>& out) {
  const std::size_t cells = basin.Cells();
  if (cache) {
    for (std::size_t c = 0; c < cells; ++c) out[c] = cache->ValueAt(c, stations, missing);
  } else {
    for (std::size_t c = 0; c < cells; ++c)
      out[c] = interpolation::Idw(stations, basin.cellX[c], basin.cellY[c], kIdw, missing, nullptr);
  }
}

void BM_IdwCells(benchmark::State& state, const char* section, bool cached) {
  Basin& basin = LargeBasin();
  std::unique_ptr<meteointerpol> interpolator;
  if (!Guarded(state, basin, [&] { interpolator = basin.Make(section); })) return;
  auto stations = std::make_unique<KernelStations>(*interpolator);
  interpolation::IdwCache cache;
  if (cached && !cache.Build(stations->View(), basin.cellX, basin.cellY, kIdw)) {
    state.SkipWithError("the cache exceeds its budget");
    Basin::Release(interpolator);
    return;
  }
  std::vector<float> out(basin.Cells());
  const float missing = interpolator->MissingMarker();

  // The kernel must give the interpolator's values of the first record.
  bool same = true;
  Guarded(state, basin, [&] {
    const ModelDate d = interpolator->GetMeteoDate();
    interpolator->Interpolate(d.hour, d.day, d.month, d.year);
    stations->Update();
    IdwCells(basin, stations->View(), cached ? &cache : nullptr, missing, out);
    const FloatGrid& result = *basin.table[interpolator->ResultIndex()].data;
    std::size_t c = 0;
    for (int r = 1; r <= kSize && same; ++r)
      for (int col = 1; col <= kSize; ++col, ++c)
        if (result[r][col] != (out[c] == missing ? kGridNodata : out[c])) {
          same = false;
          break;
        }
  });
  if (!same) {
    state.SkipWithError("the kernel's values differ from the interpolator's");
    Basin::Release(interpolator);
    return;
  }

  Guarded(state, basin, [&] {
    for (auto _ : state) {
      stations->Update();
      IdwCells(basin, stations->View(), cached ? &cache : nullptr, missing, out);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      interpolator->ReadNextTimeStep();
      if (interpolator->IsEndOfData()) {
        state.PauseTiming();
        Basin::Release(interpolator);
        interpolator = basin.Make(section);
        stations = std::make_unique<KernelStations>(*interpolator);
        state.ResumeTiming();
      }
    }
  });
  Basin::Release(interpolator);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(basin.Cells()));
  state.counters["stations/cell"] = StationsPerCell();
}
BENCHMARK_CAPTURE(BM_IdwCells, cached_steady, "idw_steady", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdwCells, uncached_steady, "idw_steady", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdwCells, cached_changing, "idw_changing", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdwCells, uncached_changing, "idw_changing", false)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Reading the station file

void BM_ReadStations(benchmark::State& state) {
  Basin& basin = TinyBasin();
  const ModelDate last = TheInputs().lastReadingRow;
  long records = 0;
  long advanceAllocations = 0;  // operator-new calls of the advance through the rows
  ModelDate reached;
  Guarded(state, basin, [&] {
    for (auto _ : state) {
      std::unique_ptr<meteointerpol> interpolator = basin.Make("reading");
      const long before = allocations.load(std::memory_order_relaxed);
      records = 1;
      for (;;) {
        interpolator->ReadNextTimeStep();
        if (interpolator->IsEndOfData()) break;
        ++records;
      }
      advanceAllocations = allocations.load(std::memory_order_relaxed) - before;
      reached = interpolator->GetMeteoDate();
      Basin::Release(interpolator);
    }
  });
  if (records != kReadingRows || reached.Key() != last.Key()) {
    state.SkipWithError("the advance did not reach every row");
    return;
  }
  state.SetItemsProcessed(state.iterations() * kReadingRows);
  state.counters["allocs/row"] = static_cast<double>(advanceAllocations) / kReadingRows;
}
BENCHMARK(BM_ReadStations)->Unit(benchmark::kMillisecond);

}  // namespace
