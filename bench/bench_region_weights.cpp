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
    SetGeometry(GridGeometry{n, n, 0, 0, 100, -9999});
    const float nodata = Nodata();
    FloatGrid& zone = CreateGrid(1, "zones", "[zone_grid]", 0);
    FloatGrid& regions = CreateGrid(2, "regions.asc", "regression_regions", 0);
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
    zoneGrid = &zone;
    RankZones(*Grids(), nullptr, n, n, nodata);
    inputGridCount = 1;
    transitionDistance = transitionCells * CellSize();
    RankRegions(2);
    RegisterRegionGrids();
  }
  void Run() { CreateRegionWeightGrids(); }
  int BasinCells() const {
    int cells = 0;
    for (int k = 1; k <= Zones().count; ++k) cells += static_cast<int>(zoneTable[static_cast<std::size_t>(k)].sx);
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
