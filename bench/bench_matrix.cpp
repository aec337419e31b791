// Allocation and a row-wise sweep of a 1000 x 1000 grid: the pattern of every per-cell loop.
#include <benchmark/benchmark.h>

#include "framework/memory_handling.h"

namespace {

class Allocator : public memory_handling {};

void BM_AllocateAndSweep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Allocator a;
  for (auto _ : state) {
    FloatGrid grid = a.matrix(1, n, 1, n);
    double sum = 0;
    for (int r = 1; r <= n; ++r) {
      float* row = grid[r];
      for (int c = 1; c <= n; ++c) sum += row[c] + 1.0f;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_AllocateAndSweep)->Arg(1000);

}  // namespace
