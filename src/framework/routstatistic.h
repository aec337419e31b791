#pragma once
// The routing module's statistics output: routed discharge per subbasin (no total
// column, subbasin areas in place of area shares), a second registry record for the
// observed discharge, and at the end of the run the goodness-of-fit blocks.

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"
#include "framework/zonalstatistic.h"

// Goodness-of-fit sums of one subbasin for one time shift: count, sum and sum of
// squares of the residuals (simulated - observed), then of the observed values.
struct FitSums {
  double Nd = 0;
  double Sd = 0;
  double Qd = 0;
  double No = 0;
  double So = 0;
  double Qo = 0;
};

// Rows 0..20 for the time shifts -10..+10 (row 10 is no shift), columns 1..n for the
// subbasin indexes: FitSumTable(20, n).
using FitSumTable = Matrix<FitSums>;

class routstatistic : public zonalstatistic {
 public:
  // Decimals of the routed-discharge lines; the goodness-of-fit values get one less.
  static constexpr int kPrecision = 4;
  static constexpr int kShifts = 10;
  // Printed for a goodness of fit that cannot be computed: two or fewer pairs, or
  // observations without variance.
  static constexpr double kNoFit = -9999.0;

  // areas: the subbasin areas [0..zoneCount] (not owned). The caller adds the routed
  // discharge of subbasin i per step through AddValue(0, 0, i, value).
  routstatistic(int statcode, std::ostream& messages, int& status, const std::vector<ZoneRecord>& zones, int zoneCount,
                std::string fileName, int listCount, const std::vector<int>& listCodes, const float* areas);

  void EndStep(int year, int month, int day, int hour) override;
  // Registers the output at the first free record i and the observed discharge at
  // i + 1; returns i + 1 (0 when the output is off).
  int WriteHeader(const std::string& title, const std::string& moduleName, StatRegistry* registry, int size) override;
  void ClearMemory() override;
  // Appends the lin./log. R-square and variation-coefficient blocks for the shifts
  // -10..+10 (tables of 21 rows and zone count + 1 columns).
  virtual void WriteEfficiencies(const FitSumTable& lin, const FitSumTable& log);

  const StatRegistryRecord& ObservedRecord() const { return observed_; }

  // 1 - E/V: E the mean squared residual (R-square) or the residual variance
  // (variation coefficient), V the variance of the observations.
  static double Efficiency(const FitSums& sums, bool residualVariance);

 private:
  const float* areas_ = nullptr;
  StatRegistryRecord observed_;
  std::vector<double> observedLatest_;
  std::vector<double> observedAccumulator_;
  std::vector<double> observedAreas_;
  std::vector<int> observedZoneCodes_;
  std::string observedTitle_;
};
