// One step of the routing module (module "routing_model") at hourly steps with 4
// sub-intervals, after its set-up and warm-up, on
//   - the example basin: 11 subbasins, one routing description each with the
//     channels, lengths and slopes of examples/luxembourg/subbasins.csv, and
//   - a synthetic tree of 1000 subbasins of 10 km2: subbasin k drains into k / 2,
//     so every description but those of the leaves routes two channels,
// with the runoff changing every step, an observed column for every subbasin (the
// goodness-of-fit sums of 21 shifts run) and the statistics file off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench_support.h"
#include "framework/SubmodelSettings.h"
#include "framework/ZoneRecord.h"
#include "framework/gridinfo.h"
#include "routing/abflussmodellklasse.h"

namespace {

using benchsupport::NullBuffer;

namespace fs = std::filesystem;

struct Subbasin {
  int code = 0;
  int downstream = 0;
  double area = 0;    // km2
  double length = 0;  // m
  double slope = 0;
};

std::vector<Subbasin> ExampleSubbasins() {
  std::ifstream in(fs::path(TARVEL_SOURCE_DIR) / "examples" / "luxembourg" / "subbasins.csv");
  std::vector<Subbasin> list;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string f[9];
    for (std::string& field : f) std::getline(fields, field, ',');
    list.push_back(Subbasin{std::stoi(f[0]), std::stoi(f[1]), std::stod(f[2]), std::stod(f[5]), std::stod(f[6])});
  }
  return list;
}

std::vector<Subbasin> Tree(int count) {
  std::vector<Subbasin> list;
  for (int k = 1; k <= count; ++k) list.push_back(Subbasin{k, k / 2, 10, 3000 + 10.0 * (k % 50), 0.002});
  return list;
}

constexpr int kObservedRecords = 200000;

// A basin of the subbasins (codes 1..n in order) and the routing module on it.
class RoutedBasin {
 public:
  explicit RoutedBasin(const std::vector<Subbasin>& subbasins) : messages_(&null_), dir_(MakeDirectory()) {
    const int n = static_cast<int>(subbasins.size());
    double total = 0;
    for (const Subbasin& s : subbasins) total += s.area;
    rank_.assign(static_cast<std::size_t>(n) + 1, 0);
    records_.assign(static_cast<std::size_t>(n) + 1, ZoneRecord{});
    records_[0].rel = total;
    for (int k = 1; k <= n; ++k) {
      rank_[static_cast<std::size_t>(k)] = k;
      records_[static_cast<std::size_t>(k)].zonenwert = k;
      records_[static_cast<std::size_t>(k)].rel = subbasins[static_cast<std::size_t>(k - 1)].area / total;
    }
    extents_.assign(2, RowExtent{1, 1});

    // The descriptions upstream first: by falling number of reaches to the outlet.
    const auto depth = [&](int k) {
      int d = 0;
      for (; k > 0; k = subbasins[static_cast<std::size_t>(k - 1)].downstream) ++d;
      return d;
    };
    std::vector<int> order;
    for (int k = 1; k <= n; ++k) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth(a) > depth(b); });
    std::vector<double> upstream(static_cast<std::size_t>(n) + 1, 0);
    for (const int k : order) {
      const Subbasin& s = subbasins[static_cast<std::size_t>(k - 1)];
      upstream[static_cast<std::size_t>(k)] += s.area;
      if (s.downstream > 0) upstream[static_cast<std::size_t>(s.downstream)] += upstream[static_cast<std::size_t>(k)];
    }
    std::ostringstream section;
    section << "1\n60\n1 2000 20 4\nnone.stat 0\n" << (dir_ / "observed.txt").string() << "\n" << n << "\n";
    for (int k = 1; k <= n; ++k) section << k << " 1\n";
    section << "0\n";
    for (const int k : order) {
      section << "TG " << k << " (a = " << upstream[static_cast<std::size_t>(k)] << ", f = 1)\n";
      for (const Subbasin& s : subbasins)
        if (s.downstream == k)
          section << " OL " << s.code << " (= 0.5, = 1, = 5, = 50, = 1, = 30, = 15, = " << s.slope << ", = " << s.length
                  << ", = " << upstream[static_cast<std::size_t>(s.code)] << ")\n";
    }
    section << "end\n";
    std::ofstream(dir_ / "run.$$$") << "[output_interval]\n24\n0\n0\n0\n[routing_model]\n" << section.str();
    std::ofstream observed(dir_ / "observed.txt");
    observed << "observed\n";
    // Every record and every step carry one date, so that the window passes its date
    // check in as many steps as the benchmark takes (up to the records' count).
    for (int h = 0; h < kObservedRecords; ++h) observed << "2000 1 1 0 " << 0.5 + 0.01 * (h % 50) << "\n";

    SubmodelSettings settings;
    settings.messages = &messages_;
    settings.registry = &registry_;
    settings.registryHighest = kStatRegistryHighest;
    settings.controlFileName = (dir_ / "run.$$$").string();
    settings.outputInterval = 0;
    settings.outputList = {0};
    settings.gridTable = &table_;
    settings.zones = ZoneTables{&rank_, &records_, &extents_, n, n};
    settings.geometry = GridGeometry{1, 1, 0, 0, 1000, -9999};
    settings.period = ModelPeriod{ModelDate{0, 1, 1, 2000}, ModelDate{0, 1, 1, 2000}};
    runoff_ = FloatGrid(1, n + 1);
    for (int k = 1; k <= n; ++k) runoff_[0][k] = 0.1f;
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    int status = 0;
    routing_ = std::make_unique<abflussmodellklasse>(status, settings);
    routing_->SetRunoffInput(&runoff_, 60);
    routing_->InitRouting();
    fs::current_path(here);
  }
  ~RoutedBasin() {
    routing_->ClearMemory();
    routing_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // One step with a runoff that rises and falls over a day.
  void Step(long k) {
    const int n = routing_->SubbasinCount();
    const float q = 0.1f + 0.05f * static_cast<float>(k % 24);
    for (int z = 1; z <= n; ++z) runoff_[0][z] = q;
    routing_->TimeStep(0, 1, 1, 2000);
  }
  int Subbasins() const { return routing_->SubbasinCount(); }

 private:
  static fs::path MakeDirectory() {
    char name[] = "/tmp/bench_routing_module_XXXXXX";
    return fs::path(mkdtemp(name));
  }
  NullBuffer null_;
  std::ostream messages_;
  fs::path dir_;
  std::vector<int> rank_;
  std::vector<ZoneRecord> records_;
  std::vector<RowExtent> extents_;
  GridTable table_;
  StatRegistry registry_ = StatRegistry(kStatRegistryRecords);
  FloatGrid runoff_;
  std::unique_ptr<abflussmodellklasse> routing_;
};

void Run(benchmark::State& state, const std::vector<Subbasin>& subbasins) {
  RoutedBasin basin(subbasins);
  long k = 0;
  for (auto _ : state) {
    basin.Step(k);
    k = (k + 1) % 24;
  }
  state.counters["subbasins/s"] =
      benchmark::Counter(static_cast<double>(basin.Subbasins()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RoutingStepExampleBasin(benchmark::State& state) { Run(state, ExampleSubbasins()); }
void BM_RoutingStepTree1000(benchmark::State& state) { Run(state, Tree(1000)); }

BENCHMARK(BM_RoutingStepExampleBasin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutingStepTree1000)->Unit(benchmark::kMicrosecond);

}  // namespace
