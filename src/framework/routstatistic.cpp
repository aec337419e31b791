/*
 * Writes a table with one column per subbasin and one line per stepsPerLine_ steps, and appends
 * fit measures for a range of time shifts at its end. WriteHeader opens the file with "w" and
 * zeroes the column arrays, so it has to precede the EndStep calls and WriteEfficiencies. Beside
 * the base class's record, a second one for observed runoff shares the same columns and dates.
 */
#include "framework/routstatistic.h"

#include <cstdio>
#include <new>
#include <ostream>

#include "framework/platform.h"

namespace {

// A variance below this share of the mean square of the observations is rounding
// noise of a constant series.
constexpr double kVarianceTolerance = 1e-12;

}  // namespace

routstatistic::routstatistic(int statcode, std::ostream& messages, int& status, const std::vector<ZoneRecord>& zones,
                             int zoneCount, std::string fileName, int listCount, const std::vector<int>& listCodes,
                             const float* areas)
    : zonalstatistic(statcode, messages, status, nullptr, 0, 0, zones, zoneCount, kPrecision, std::move(fileName),
                     listCount, listCodes),
      areas_(areas) {
  if (!active_) return;
  try {
    // Sized like latest_, so that one column index k, counted from 1, serves both records.
    observedLatest_.assign(latest_.size(), 0.0);
    observedAccumulator_.assign(latest_.size(), 0.0);
    observedAreas_.assign(latest_.size(), 0.0);
    observedZoneCodes_.assign(latest_.size(), 0);
    observedTitle_ = "observed Runoff";
  } catch (const std::bad_alloc&) {
    *messages_ << "no free memory in zonalstatistik::zonalstatistik \n";
    status = 1;
    active_ = false;
    valid_ = 0;
    return;
  }
  observed_.columns = record_.columns;
  // The record holds bare pointers into the vectors and the title, which must therefore not be
  // resized or reassigned while it is in use.
  observed_.latest = observedLatest_.data();
  observed_.accumulator = observedAccumulator_.data();
  observed_.areas = observedAreas_.data();
  observed_.zoneCodes = observedZoneCodes_.data();
  observed_.title = observedTitle_.c_str();
}

void routstatistic::EndStep(int year, int month, int day, int hour) {
  if (!active_) return;
  const bool carries = stepsPerLine_ >= 2;
  if (carries) AddCarries(1);

  // An unfinished line ends the call here, with the carries stored for the next step. When
  // stepsPerLine_ is below 2, no carries are added, stored or cleared.
  if (stepsInLine_ != stepsPerLine_) {
    if (carries) StoreCarries(1);
    return;
  }

  float* line = StartLine(year, month, day, hour);
  observed_.year = year;
  observed_.month = month;
  observed_.day = day;
  observed_.hour = hour;

  auto subbasinValue = [this](int z) {
    const ZoneRecord& zone = zones_[z];
    // The factors reduce to sx / RelCellSum: n = 4, RelCellSum = 2 and sx = 10 give 2 * 2.5 = 5. A
    // zone with n = 0 yields 0 instead of dividing by zero.
    return zone.n > 0 ? (zone.n / zone.RelCellSum) * (zone.sx / zone.n) : 0.0;
  };
  const int columns = ZoneColumns();
  for (int k = 1; k <= columns; ++k) {
    const double value = subbasinValue(ZoneOfColumn(k));
    line[k] = static_cast<float>(value);
    latest_[k] = value;
  }
  valuesPerLine_ = columns;
  if (carries) ClearCarries();
  stepsInLine_ = 0;
  FinishLine();
}

int routstatistic::WriteHeader(const std::string& title, const std::string& moduleName, StatRegistry* registry,
                               int size) {
  if (!active_) return 0;
  platform::InterruptsIgnored interruptsIgnored;
  OpenFile("w");

  title_ = (title + "_submodel:" + moduleName).substr(0, 1199);
  record_.title = title_.c_str();
  const int index = FreeRegistryRecord(registry, size);
  if (registry && index < size) {
    (*registry)[index] = record_;
    // The observed record goes directly behind the first one, but just when that slot exists and
    // its latest is null, so an occupied slot is never overwritten. The caller gets index + 1,
    // which leaves 0 for an inactive object.
    const std::size_t next = static_cast<std::size_t>(index) + 1;
    if (next < registry->size() && (*registry)[next].latest == nullptr) (*registry)[next] = observed_;
  }

  std::FILE* out = file_.get();
  const int columns = ZoneColumns();
  std::fputs("YY\tMM\tDD\tHH", out);
  for (int k = 1; k <= columns; ++k) {
    const int z = ZoneOfColumn(k);
    const ZoneRecord& zone = zones_[z];
    std::fprintf(out, "\t\"%.0lf\"", zone.zonenwert);
    const double area = areas_ ? areas_[z] : 0.0;
    latest_[k] = observedLatest_[k] = 0;
    accumulator_[k] = observedAccumulator_[k] = 0;
    zoneCodes_[k] = observedZoneCodes_[k] = static_cast<int>(zone.zonenwert);
    areaShares_[k] = observedAreas_[k] = area;
  }
  std::fputs("\n", out);
  std::fprintf(out, "%s_submodel:%s\n", title.c_str(), moduleName.c_str());
  std::fputs("--\t--\t--\t--", out);
  for (int k = 1; k <= columns; ++k) std::fprintf(out, "\t%.7lf", areaShares_[k]);
  std::fputs("\n", out);

  CloseFile();
  return index + 1;
}

double routstatistic::Efficiency(const FitSums& s, bool residualVariance) {
  if (s.Nd <= 2 || s.No <= 2) return kNoFit;
  const double V = (s.Qo - s.So * s.So / s.No) / (s.No - 1);
  // Rejects a constant series, whose V would make the quotient meaningless; the negated test also
  // catches NaN.
  if (!(V > kVarianceTolerance * (s.Qo / s.No))) return kNoFit;
  // With No = 3, So = 6 and Qo = 14, V is (14 - 12) / 2 = 1. For Nd = 3, Sd = 3 and Qd = 3 the
  // plain form gives E = 1.5 and a result of -0.5, while the residual variance gives E = 0 and a
  // result of 1: a constant offset is not penalised.
  const double E = residualVariance ? (s.Qd - s.Sd * s.Sd / s.Nd) / (s.Nd - 1) : s.Qd / (s.Nd - 1);
  if (E == 0) return 1;
  return 1 - E / V;
}

void routstatistic::WriteEfficiencies(const FitSumTable& lin, const FitSumTable& log) {
  if (!active_) return;
  FlushBuffer();
  platform::InterruptsIgnored interruptsIgnored;
  OpenFile("a+");
  std::FILE* out = file_.get();
  const char* const separator = "----------------------\n";
  std::fputs(separator, out);

  struct Block {
    const char* label;
    const char* noShiftLabel;
    const FitSumTable* sums;
    bool residualVariance;
  };
  const Block blocks[] = {
      {"lin. R-square\t%d", "LIN. R-SQUARE\t%d", &lin, false},
      {"log. R-square\t%d", "LOG. R-SQUARE\t%d", &log, false},
      {"coeff.var.lin\t%d", "COEFF.VAR.LIN\t%d", &lin, true},
      {"coeff.var.log\t%d", "COEFF.VAR.LOG\t%d", &log, true},
  };
  const int columns = ZoneColumns();
  for (const Block& block : blocks) {
    for (int shift = -kShifts; shift <= kShifts; ++shift) {
      std::fprintf(out, shift == 0 ? block.noShiftLabel : block.label, shift);
      // Shifts run from -kShifts to kShifts, so adding kShifts makes the row index start at 0.
      // Within a row the sums are found by zone index, not by column.
      const FitSums* row = (*block.sums)[shift + kShifts];
      for (int k = 1; k <= columns; ++k)
        std::fprintf(out, "\t%.*lf", precision_ - 1, Efficiency(row[ZoneOfColumn(k)], block.residualVariance));
      std::fputs("\n", out);
    }
    std::fputs(separator, out);
  }
  CloseFile();
}

void routstatistic::ClearMemory() {
  if (active_) {
    // Swapping with an empty vector releases the storage, which clear() would keep; observed_ is
    // then reset so that it holds no dangling pointers.
    std::vector<double>().swap(observedLatest_);
    std::vector<double>().swap(observedAccumulator_);
    std::vector<double>().swap(observedAreas_);
    std::vector<int>().swap(observedZoneCodes_);
    std::string().swap(observedTitle_);
    observed_ = StatRegistryRecord{};
  }
  zonalstatistic::ClearMemory();
}
