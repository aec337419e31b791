/*
 * Advances the phenology state of one cell and layer by one day. ModelOf picks the model, which
 * adds the day's forcing, scaled for soil-moisture stress, to a running sum and compares it with a
 * threshold; models 1, 3 and 4 can also write the days reached into the sample array c. The state
 * lives in CellState and c between calls, so a model has to run once a day in day order: resets
 * and thresholds are tied to single days of the year and are missed when that day is skipped.
 */
#include "setup/phenology.h"

#include <algorithm>
#include <cmath>

namespace phenology {

namespace {
constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }
}  // namespace

float ForcingUnit(float T, float base) {
  // The negated test also gives 0 for a NaN temperature. The curve does not start at 0: just above
  // the base it yields about 0.91, and 18.4 degrees above it half the maximum, 14.2.
  if (!(T > base)) return 0.0f;
  return static_cast<float>(28.4 / (1.0 + std::exp(-0.185 * ((static_cast<double>(T) - base) - 18.4))));
}

float StressFactor(float theta, float HReduDry) {
  if (theta < HReduDry) return 0.0f;
  // Linear from 0 at HReduDry to 1 at 150, with no upper limit: HReduDry 50 and theta 100 give 50
  // / 100 = 0.5.
  return (theta - HReduDry) / (150.0f - HReduDry);
}

float ScaledIncrement(float increment, float StressFactorDynPhen, float stress) {
  // Example: factor 0.5, stress 0.4 and increment 10 give (0.2 + 1) * 10 = 12.
  if (StressFactorDynPhen > 0) return (StressFactorDynPhen * stress + 1.0f) * increment;
  return increment;
}

float ChillingUnit(const landuse_table_entry& e, float T) {
  if (T <= e.DP2_Offset_1) return 0.0f;
  if (T <= e.DP2_T_Bc && T < e.DP2_Offset_2) return (T - e.DP2_Offset_1) / (e.DP2_T_Bc - e.DP2_Offset_1);
  // Numerator and denominator are both negative here, so the result is positive: peak 5, upper end
  // 15 and T = 10 give -5 / -10 = 0.5.
  if (T > e.DP2_T_Bc && T < e.DP2_Offset_2) return (T - e.DP2_Offset_2) / (e.DP2_T_Bc - e.DP2_Offset_2);
  return 0.0f;
}

int ModelOf(const landuse_table_entry& e) {
  // This test has to come first, since it takes methods 4 and 6 away from their own models during
  // the simple start phase.
  if (e.method == 3 || ((e.method == 4 || e.method == 6) && e.simple_start_phase)) return 1;
  if (e.method == 4) return 2;
  if (e.method == 5) return 3;
  if (e.method == 6) return 4;
  return 0;
}

// The table value of sample k + 1 is used as a distance in days: start 120 and value 40 give day
// 160, while start 350 is held at 366. An index outside 1..n changes nothing.
void MoveStartSample(const landuse_table_entry& e, int k, float startDay, float* c) {
  const int n = e.sample_count;
  if (k < 1 || k > n) return;
  c[k] = startDay;
  // There is no sample after the last one.
  if (k < n) c[k + 1] = std::min(kLastSampleDay, startDay + static_cast<float>(e.JulDays[At(k + 1)]));
}

void Model1(const landuse_table_entry& e, int DOY, float T, float stress, CellState& s, float* c) {
  const int k = e.first_tstart_sample;
  if (s.phenoStart < 0 && DOY >= e.DP1_t1_dorm) {
    s.forcingSum += ScaledIncrement(ForcingUnit(T, e.DP1_T_Bf), e.StressFactorDynPhen, stress);
    if (s.forcingSum > e.FStar) {
      s.phenoStart = static_cast<float>(DOY);
      if (c) MoveStartSample(e, k, s.phenoStart, c);
    }
  }
  // The reset comes after the forcing step, so a start found on this very day is discarded again.
  if (DOY == e.JDReset_TStart) {
    s.forcingSum = 0;
    s.phenoStart = -1;
    if (c && k >= 1 && k <= e.sample_count) {
      c[k] = static_cast<float>(e.JulDays[At(k)]);
      if (k < e.sample_count) c[k + 1] = static_cast<float>(e.JulDays[At(k + 1)]);
    }
  }
}

void Model2(const landuse_table_entry& e, int DOY, float T, float stress, CellState& s) {
  if (s.phenoStart < 0 && DOY >= e.DP2_t1_dorm) {
    s.forcingSum += ScaledIncrement(ForcingUnit(T, e.DP2_T_Bf), e.StressFactorDynPhen, stress);
    if (s.forcingSum > s.forcingThreshold) s.phenoStart = static_cast<float>(DOY);
  }
  // The dormancy period runs across the turn of the year: t0 = 305 and t1 = 32 count from day 305
  // to the year's end and days 1 to 31.
  if (DOY >= e.DP2_t0_dorm || DOY < e.DP2_t1_dorm) s.chillingSum += ChillingUnit(e, T);
  if (DOY == e.JDReset_TStart) {
    s.forcingSum = 0;
    s.phenoStart = -1;
  }
  if (DOY == e.DP2_t0_dorm - 1) s.chillingSum = 0;
  // The day before forcing begins fixes the threshold, with this day's chilling already added.
  // Par_a 400, Par_b -0.01 and a sum of 50 give 400 * exp(-0.5), about 243.
  if (DOY == e.DP2_t1_dorm - 1)
    s.forcingThreshold = static_cast<float>(e.DP2_Par_a * std::exp(static_cast<double>(e.DP2_Par_b) * s.chillingSum));
}

// Days 100, 150 and -1 on day 160 give sample 3, the first not reached; when all samples have
// passed, the last one is returned. nodata must lie below -2, or the -1 of a waiting sample would
// count as the end of the array.
int CurrentSample(const float* c, int n, int DOY, float nodata) {
  int k = 1;
  if (c[1] < static_cast<float>(DOY)) {
    for (;;) {
      if (c[k] <= 0) break;
      if (k == n || c[k + 1] <= nodata + 1) break;
      ++k;
      if (c[k] >= static_cast<float>(DOY)) break;
    }
  }
  return k;
}

void Model3(const landuse_table_entry& e, int DOY, float T, float stress, float nodata, CellState& s, float* c) {
  const int n = e.sample_count;
  const int k = CurrentSample(c, n, DOY, nodata);
  const float threshold = e.ForcingThreshold[At(k)];
  if (e.JulDays[At(k)] <= DOY && threshold > 0) {
    // The table day is the latest day of the sample.
    c[k] = static_cast<float>(e.JulDays[At(k)]);
    c[0] = threshold;
  }
  const float degreeDays = T > e.DP1_T_Bf ? T - e.DP1_T_Bf : 0.0f;
  s.forcingSum += ScaledIncrement(degreeDays, e.StressFactorDynPhen, stress);
  // Only a waiting sample (-1) can be reached by the sum; one just set to its table day is left
  // alone.
  if (c[k] < 0 && s.forcingSum >= threshold) {
    c[k] = static_cast<float>(DOY);
    c[0] = threshold;
  }
  // Day 1 restarts the year after the steps above, so its own degree days are dropped. Samples
  // with a negative threshold or a table day of 1 get their table day at once instead of -1.
  if (DOY == 1) {
    s.forcingSum = 0;
    c[0] = 0;
    for (int i = 1; i <= n; ++i)
      c[i] = e.ForcingThreshold[At(i)] >= 0 && e.JulDays[At(i)] > 1 ? -1.0f : static_cast<float>(e.JulDays[At(i)]);
  }
}

bool AwaitsLeafFall(const landuse_table_entry& e, int DOY, const CellState& s) {
  return DOY >= e.DP4_t_xs1 && s.leafFallStart <= 0 && s.phenoStart > 0;
}

float ColdDays(const landuse_table_entry& e, float movingAverage7, float counter) {
  // One day at or above the limit starts the count again, so the five cold days of Model4 have to
  // be consecutive.
  return movingAverage7 < e.DP4_T_xylstop ? counter + 1 : 0.0f;
}

void Model4(const landuse_table_entry& e, int DOY, float T, float stress, float nodata, CellState& s, float* c) {
  const int n = e.sample_count;
  const float day = static_cast<float>(DOY);
  if (s.phenoStart < 0 && DOY >= e.DP4_t1_dorm) {
    const int k = CurrentSample(c, n, DOY, nodata);
    const float degreeDays = T >= e.DP4_T1 ? T - e.DP4_T1 : 0.0f;
    s.forcingSum += ScaledIncrement(degreeDays, e.StressFactorDynPhen, stress);
    if (s.forcingSum > s.forcingThreshold) {
      s.phenoStart = day;
      MoveStartSample(e, k, day, c);
    }
  }
  if ((DOY >= e.DP4_t0_dorm || DOY < e.DP4_t1_dorm) && T <= e.DP4_T0) s.chillingSum += 1;
  if (DOY == e.JDReset_TStart) {
    s.forcingSum = 0;
    s.phenoStart = -1;
    s.leafFallStart = 0;
    for (int i = 1; i <= n; ++i) c[i] = static_cast<float>(e.JulDays[At(i)]);
  }
  if (DOY == e.DP4_t0_dorm - 1) s.chillingSum = 0;
  // The logarithm needs at least one chill day; without any, Par_a alone is the threshold. Par_a
  // 200, Par_b -30 and 20 chill days give 200 - 30 * ln(20), about 110.
  if (DOY == e.DP4_t1_dorm - 1)
    s.forcingThreshold =
        s.chillingSum > 0 ? static_cast<float>(e.DP4_Par_a + e.DP4_Par_b * std::log(static_cast<double>(s.chillingSum)))
                          : e.DP4_Par_a;
  // Tested after the reset, which sets phenoStart to -1, so no leaf fall can begin on the reset
  // day.
  if (AwaitsLeafFall(e, DOY, s)) {
    const int m = e.DP4_SPSLF;
    if (s.coldDays >= 5 || (m >= 1 && m <= n && DOY >= e.JulDays[At(m)])) {
      // If the leaf-fall sample is the last one or not a valid index, no sample moves, but the
      // leaf-fall day is still recorded below.
      if (m >= 1 && m < n) {
        // The sample after the leaf fall keeps its distance from it, but a leaf fall
        // late in the year cannot push it past the year's last day.
        c[m + 1] = std::min(kLastSampleDay, day + c[m + 1] - c[m]);
        // Has to follow the line above, which needs the old c[m]: days 270 and 300 with leaf fall
        // on day 280 become 280 and 310.
        c[m] = day;
        // Samples before the leaf fall that lie after it, are not reached or are out
        // of order end the day before (element 0 is a threshold, not a day).
        for (int i = 1; i <= m - 1; ++i)
          if (c[i] > day || c[i] < 0 || (i >= 2 && c[i] < c[i - 1])) c[i] = day - 1;
      }
      s.leafFallStart = day;
    }
  }
}

}  // namespace phenology
