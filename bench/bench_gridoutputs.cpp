// Writing and aggregating a 1000 x 1000 grid: the per-step output work of every
// registered grid. The basin is the ellipse inscribed in the grid (about 79 % of
// the cells), so rows have their own extents.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "framework/modelobject.h"

namespace {

class BenchObject : public modelobject {
 public:
  explicit BenchObject(int n) : modelobject(std::cout, "unused") {
    SetModuleName("bench");
    SetGeometry(GridGeometry{n, n, 0, 0, 100, -9999});
    const float nodata = -9999;
    SetGridTable(&table);
    extents.resize(static_cast<std::size_t>(n) + 1);
    zone = matrix(1, n, 1, n);
    zone.Fill(nodata);
    const double half = n / 2.0;
    for (int r = 1; r <= n; ++r) {
      const double y = (r - 0.5 - half) / half;
      const int width = static_cast<int>(half * std::sqrt(std::max(0.0, 1.0 - y * y)));
      RowExtent& e = extents[static_cast<std::size_t>(r)];
      e.first = static_cast<int>(half) - width + 1;
      e.last = static_cast<int>(half) + width;
      for (int c = e.first; c <= e.last; ++c) zone[r][c] = 1;
    }
    ZoneTables zones;
    zones.rowExtents = &extents;
    SetZoneTables(zones);
    RegisterGrid(1, "zones.asc", &zone, nullptr, 1, "[zone_grid]", 0);
    data = matrix(1, n, 1, n);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) data[r][c] = static_cast<float>((r * 7 + c * 13) % 100) * 0.1f;
    SetMinToIntEnd(60);
    SetEndDate(2100, 1, 1, 0);
    SetCurrentDate(ModelDate{0, 1, 6, 2008});
  }
  void Register(const std::string& file, int writeCode) {
    RegisterGrid(2, file, &data, nullptr, 1, "temperature", writeCode);
  }

  GridTable table;
  std::vector<RowExtent> extents;
  FloatGrid zone;
  FloatGrid data;
};

std::string BenchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tarvel_bench_") + name)).string();
}

void BM_WriteGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchObject object(n);
  const std::string file = BenchFile("write.grd");
  for (auto _ : state) object.WriteGrid(file, object.data);
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  state.SetBytesProcessed(state.iterations() * (48 + 4 * static_cast<int64_t>(n) * n));
}
BENCHMARK(BM_WriteGrid)->Arg(1000)->Unit(benchmark::kMillisecond);

// Write code 350: run mean, minimum and maximum kept each step, nothing written.
void BM_AggregateGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchObject object(n);
  object.Register(BenchFile("aggregate.grd"), 350);
  for (auto _ : state) object.WriteGridOutputs(2);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_AggregateGrid)->Arg(1000)->Unit(benchmark::kMillisecond);

// Write code 351: the same, and the grid written every step.
void BM_WriteAndAggregateGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchObject object(n);
  const std::string file = BenchFile("step.grd");
  object.Register(file, 351);
  for (auto _ : state) object.WriteGridOutputs(2);
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_WriteAndAggregateGrid)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
