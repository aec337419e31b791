// Region weights on a 1000 x 1000 grid: the basin is the disc inscribed in the grid,
// with three regions in vertical stripes and a fourth in the upper right corner; the
// transition distance is given in cells (cellsize 100 m).
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

#include "setup/defaultini.h"

namespace {

class RegionBench : public defaultini {
 public:
  RegionBench(int& status, std::ostream& out, GridTable* table) : defaultini(status, out, "bench.cntrl", table) {}

  void Build(int n, double transitionCells) {
    ncols = nrows = n;
    cellsize = 100;
    nodata = -9999;
    RegisterGrid(1, "zones", nullptr, nullptr, 1, "[zone_grid]", 0);
    FloatGrid& zone = NewOwnGrid(1);
    FloatGrid& regions = NewOwnGrid(2);
    const double half = n / 2.0;
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c) {
        const double x = c - 0.5 - half;
        const double y = r - 0.5 - half;
        const bool inside = x * x + y * y <= half * half;
        zone[r][c] = inside ? 1.0f : nodata;
        float code = c < 0.4 * n ? 1.0f : (c < 0.7 * n ? 2.0f : 3.0f);
        if (r < 0.25 * n && c > 0.6 * n) code = 4;
        regions[r][c] = inside ? code : nodata;
      }
    }
    (*gridTable)[1].data = &zone;
    zoneGrid = &zone;
    RankZones(*gridTable, nullptr, ncols, nrows, nodata);
    RegisterGrid(2, "regions.asc", &regions, nullptr, 1, "regression_regions", 0);
    inputGridCount = 1;
    transitionDistance = transitionCells * cellsize;
    RankRegions(2);
    RegisterRegionGrids();
  }
  void Run() { CreateRegionWeightGrids(); }
  int BasinCells() const {
    int cells = 0;
    for (int k = 1; k <= zoneCount; ++k) cells += static_cast<int>(zoneTable[static_cast<std::size_t>(k)].sx);
    return cells;
  }
};

void BM_RegionWeights(benchmark::State& state) {
  const int n = 1000;
  std::ostringstream out;
  GridTable table;
  int status = 0;
  RegionBench bench(status, out, &table);
  bench.Build(n, static_cast<double>(state.range(0)));
  for (auto _ : state) {
    out.str("");
    bench.Run();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench.BasinCells()));
}
BENCHMARK(BM_RegionWeights)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
