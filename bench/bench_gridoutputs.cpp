// Writing and aggregating grids: the per-step output work of every registered grid.
// The basin is the ellipse inscribed in the grid (about 79 % of the cells), so rows
// have their own extents. The write benchmarks report bytes per second of wall-clock
// time; BM_Dd writes the same bytes with dd into the same directory (both without
// fsync) as the machine's measure of what a plain file write reaches.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
BENCHMARK(BM_WriteGrid)->Arg(1000)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A new file every step, as the dated names of write codes 2 and 5 give.
void BM_WriteNewGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchObject object(n);
  const std::string file = BenchFile("new.grd");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
    object.WriteGrid(file, object.data);
  }
  std::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * (48 + 4 * static_cast<int64_t>(n) * n));
}
BENCHMARK(BM_WriteNewGrid)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WriteDoubleGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchObject object(n);
  DoubleGrid sums(n, n);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) sums[r][c] = object.data[r][c] * 3.0;
  const std::string file = BenchFile("write.sum");
  for (auto _ : state) object.WriteDoubleGrid(file, sums);
  std::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * (48 + 4 * static_cast<int64_t>(n) * n));
}
BENCHMARK(BM_WriteDoubleGrid)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Write code 1: the grid written every step under its file name, as a module's step
// writes it.
void BM_WriteEveryStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchObject object(n);
  const std::string file = BenchFile("every.grd");
  object.Register(file, 1);
  for (auto _ : state) object.WriteGridOutputs(2);
  std::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * (48 + 4 * static_cast<int64_t>(n) * n));
}
BENCHMARK(BM_WriteEveryStep)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// dd of the bytes of an n x n grid file in one block into the benchmarks' directory,
// over an existing file as a step's write is. The iteration time is the copy time dd
// reports itself (it leaves out starting the process and opening, truncating and
// closing the file, which the grid writes include); "wall_bytes_per_second" counts
// the whole process, "cpu_bytes_per_second" its processor time (reading /dev/zero
// included), to set beside the CPU column of the grid writes on a busy machine.
void BM_Dd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int64_t bytes = 48 + 4 * static_cast<int64_t>(n) * n;
  const std::string file = BenchFile("dd.grd");
  const std::string output = "of=" + file;
  const std::string block = "bs=" + std::to_string(bytes);
  const std::string report = BenchFile("dd.report");
  double wallSeconds = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {"dd", "if=/dev/zero", output, block, "count=1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char locale[] = "LC_ALL=C";
    char* env[] = {locale, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    const bool ran = posix_spawnp(&pid, "dd", &actions, nullptr, argv.data(), env) == 0 &&
                     wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    posix_spawn_file_actions_destroy(&actions);
    // "... bytes (...) copied, 0.0123 s, 1.3 GB/s"
    std::FILE* in = ran ? std::fopen(report.c_str(), "r") : nullptr;
    char text[512] = {};
    if (in) {
      text[std::fread(text, 1, sizeof text - 1, in)] = '\0';
      std::fclose(in);
    }
    const char* copied = std::strstr(text, "copied, ");
    if (!copied) {
      state.SkipWithError("dd did not run or reported no copy time");
      break;
    }
    state.SetIterationTime(std::strtod(copied + 8, nullptr));
  }
  std::filesystem::remove(file);
  std::filesystem::remove(report);
  state.SetBytesProcessed(state.iterations() * bytes);
  const double total = static_cast<double>(state.iterations() * bytes);
  if (wallSeconds > 0) state.counters["wall_bytes_per_second"] = total / wallSeconds;
  if (cpuSeconds > 0) state.counters["cpu_bytes_per_second"] = total / cpuSeconds;
}
BENCHMARK(BM_Dd)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
