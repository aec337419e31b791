// The per-cell work of one daily land-use update on a 1000 x 1000 grid with two
// vegetation layers: the day located once per cell and layer, every parameter
// evaluated at it, the balance period, the phenology of the second layer and the
// root-zone rescaling. Layer 1 is a "VariableDayCount" land use with an altitude
// shift, layer 2 a "DynamicPhenology_1" land use with a per-cell start day.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "setup/landuse_table_entry.h"
#include "setup/phenology.h"
#include "setup/root_zone.h"

namespace {

// Calls the table entry, phenology and root-zone functions directly, cell by cell, with no model
// object around them. Two entries and the grids are set up before the timed loop, whose iterations
// step through the year by weeks. In each cell the phenology runs first and stores its start day,
// the located day then gives the parameters of both layers, and the deepest root before and after
// drives the rescaling. Forcing sums, start days, root depths and soil stores carry over between
// iterations.
constexpr int kSize = 1000;

// Samples 1 to n follow a copy of the last one in slot 0, dated 366 days earlier, so a series
// ending on day 366 gets JulDays[0] = 0. Both vectors must be non-empty and equally long.
landuse_table_entry Entry(int method, const std::vector<int>& days, const std::vector<float>& values) {
  landuse_table_entry e;
  e.method = method;
  e.sample_count = static_cast<int>(days.size());
  e.JulDays = {days.back() - 366};
  e.JulDays.insert(e.JulDays.end(), days.begin(), days.end());
  std::vector<float> series = {values.back()};
  series.insert(series.end(), values.begin(), values.end());
  for (auto* s : {&e.rsc, &e.rs_interception, &e.rs_evaporation, &e.Albedo, &e.LAI, &e.Z0, &e.VCF, &e.RootDepth})
    *s = series;
  e.AltDep.assign(series.size(), 0.0f);
  e.StartVegetationPeriodForBalance = 2;
  e.StopVegetationPeriodForBalance = 4;
  e.tstart_default = -1;
  e.first_tstart_sample = -1;
  // For beech JulDays is 0, 1, -1, 30, 280, 366, so the search stops at i = 2; meadow has method 2
  // and keeps -1.
  for (int i = 1; i < e.sample_count; ++i)
    if (method >= 3 && e.JulDays[static_cast<std::size_t>(i)] < 0) {
      e.first_tstart_sample = i;
      break;
    }
  return e;
}

void BM_LanduseDayKernel(benchmark::State& state) {
  landuse_table_entry meadow = Entry(2, {1, 100, 160, 250, 366}, {0.5f, 1.0f, 4.0f, 3.0f, 0.5f});
  // Six values for five samples: slot 0 repeats the last one, as in the series Entry builds.
  meadow.AltDep = {0.0f, 0.0f, -0.02f, -0.02f, 0.02f, 0.0f};
  landuse_table_entry beech = Entry(3, {1, -1, 30, 280, 366}, {0.3f, 0.3f, 1.2f, 1.0f, 0.3f});
  beech.FStar = 200;
  beech.DP1_t1_dorm = 30;
  beech.DP1_T_Bf = 0;
  beech.JDReset_TStart = 300;

  FloatGrid elevation(kSize, kSize), temperature(kSize, kSize);
  FloatGrid phenoStart(kSize, kSize), forcingSum(kSize, kSize);
  FloatGrid nFK(kSize, kSize), SB(kSize, kSize), nFKia(kSize, kSize), SBia(kSize, kSize), SSP(kSize, kSize),
      SBold(kSize, kSize);
  std::vector<FloatGrid> params;
  for (int k = 0; k < 16; ++k) params.emplace_back(kSize, kSize);
  for (int r = 1; r <= kSize; ++r)
    for (int c = 1; c <= kSize; ++c) {
      elevation[r][c] = 300.0f + static_cast<float>((r + c) % 900);
      temperature[r][c] = 10.0f + static_cast<float>((r * c) % 15);
      phenoStart[r][c] = -1;
      nFK[r][c] = 100;
      SB[r][c] = 0.5f;
      nFKia[r][c] = 50;
      SBia[r][c] = 0.4f;
      SSP[r][c] = 0.1f;
      params[0][r][c] = 0.3f;  // root depth of layer 1
      params[8][r][c] = 0.8f;  // root depth of layer 2
    }
  // Indexed by layer number from 1, matching the L + 1 given to LocateDay. The entry holds only a
  // pointer, so the vector must outlive the loop.
  const std::vector<FloatGrid*> starts = {nullptr, nullptr, &phenoStart};
  beech.Pheno_start = &starts;

  std::ostream& messages = std::cout;
  int doy = 90;
  for (auto _ : state) {
    // The day of the year is passed as a day of January: doy 90 gives 91, the next iteration 98,
    // and doy 370 wraps to 6.
    const int jd = meadow.JulianDayFromDate(doy % 365 + 1, 1, 2001);
    beech.JulianDayFromDate(doy % 365 + 1, 1, 2001);
    for (int r = 1; r <= kSize; ++r) {
      for (int c = 1; c <= kSize; ++c) {
        const float altitude = elevation[r][c];
        phenology::CellState s;
        s.forcingSum = forcingSum[r][c];
        s.phenoStart = phenoStart[r][c];
        phenology::Model1(beech, jd, temperature[r][c], 1.0f, s);
        forcingSum[r][c] = s.forcingSum;
        phenoStart[r][c] = s.phenoStart;

        float rootOld = params[0][r][c];
        float rootNew = 0;
        const landuse_table_entry* layers[2] = {&meadow, &beech};
        for (int L = 0; L < 2; ++L) {
          const landuse_table_entry& e = *layers[L];
          FloatGrid* p = &params[static_cast<std::size_t>(L) * 8];
          // Must read the old depth before p[0] is overwritten below. In the first iteration layer
          // 1 has 0.3 and layer 2 has 0.8, so rootOld becomes 0.8.
          if (p[0][r][c] > rootOld) rootOld = p[0][r][c];
          const SamplePosition at = e.LocateDay(messages, jd, altitude, L + 1, r, c, true);
          p[0][r][c] = std::max(0.01f, e.ValueAt(at, e.RootDepth));
          p[1][r][c] = std::max(0.0f, e.ValueAt(at, e.LAI));
          p[2][r][c] = std::clamp(e.ValueAt(at, e.VCF), 0.0f, 1.0f);
          p[3][r][c] = std::max(0.0f, e.ValueAt(at, e.rsc, true));
          p[4][r][c] = std::max(0.0f, e.ValueAt(at, e.rs_interception));
          p[5][r][c] = std::max(0.01f, e.ValueAt(at, e.Z0));
          if (p[6][r][c] < 0) p[6][r][c] = e.BalanceStartAt(at, jd);
          if (p[7][r][c] < 0) p[7][r][c] = e.BalanceStopAt(at, jd);
          if (L == 0) {
            params[15][r][c] = e.ValueAt(at, e.Albedo);
            params[14][r][c] = e.ValueAt(at, e.rs_evaporation);
          }
          rootNew = std::max(rootNew, p[0][r][c]);
        }
        // Filled by position, so the order must match the members of Stores. Rescale changes st,
        // and the lines after it copy the result back to the grids.
        rootzone::Stores st{nFK[r][c], SB[r][c], nFKia[r][c], SBia[r][c], SSP[r][c], SBold[r][c]};
        rootzone::Rescale(rootOld, rootNew, st);
        nFK[r][c] = st.nFK;
        SB[r][c] = st.SB;
        nFKia[r][c] = st.nFKia;
        SBia[r][c] = st.SBia;
        SSP[r][c] = st.SSP;
        SBold[r][c] = st.SBold;
      }
    }
    benchmark::DoNotOptimize(params[0][kSize / 2][kSize / 2]);
    doy += 7;
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kSize) * kSize, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LanduseDayKernel)->Unit(benchmark::kMillisecond);

}  // namespace
