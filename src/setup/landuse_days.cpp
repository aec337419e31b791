// Day routines of a land-use entry: Julian days, the fix points of a cell, the
// value of a parameter on a day, the monthly resistances of one-line entries and
// the balance vegetation period.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <utility>

#include "framework/ModelError.h"
#include "framework/calendar.h"
#include "setup/landuse_table_entry.h"

float LinearInterpolateFloat(double x0, double y0, double x1, double y1, double x) {
  return static_cast<float>((x - x0) / (x1 - x0) * y1 + (x1 - x) / (x1 - x0) * y0);
}

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// The weights of the interpolation, once for every parameter at the position.
SamplePosition& Weigh(SamplePosition& p) {
  if (p.held < 0) {
    p.w1 = (p.x - p.x0) / (p.x1 - p.x0);
    p.w0 = (p.x1 - p.x) / (p.x1 - p.x0);
  }
  return p;
}

bool HoldsAtStart(int method) { return method == 3 || method == 4; }

}  // namespace

int landuse_table_entry::JulianDayFromDate(int day, int month, int year) {
  // At most the eleven months before December count.
  const int julianDay = calendar::DayOfYear(day, std::min(month, 12), calendar::GregorianFebruary(year));
  if (julianDay > 366 || julianDay < 0) throw ModelError(150);
  return julianDay;
}

int landuse_table_entry::FixpointAt(std::ostream& messages, int i, float altitude, int startDay) const {
  // Methods 5 and 6 locate the day on the cell's reached days instead; where they are
  // asked for fix points, the table days serve.
  if (method == 5 || method == 6) return JulDays[At(i)];
  const bool startSample = HasStartSample();
  const char* what = "\n---ERROR--\naltitude correction resulted in a Julian day of ";
  int fixpoint;
  if (startSample && i == first_tstart_sample) {
    fixpoint = startDay;
    what = "\n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian day of ";
  } else if (startSample && i == first_tstart_sample + 1) {
    fixpoint = JulDays[At(i)] + startDay;
    what = "\n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of ";
  } else {
    const float shift = (altitude - 400) * AltDep[At(i)];
    // A shift of more than a few years has no day (and would not fit an int).
    if (!(std::fabs(shift) < 10000.0f)) {
      std::ostringstream message;
      message << what << static_cast<double>(JulDays[At(i)]) + shift << " for fix point " << i
              << " (JD should be between 1 and 366)\n";
      Fail(messages, message.str(), 152);
    }
    fixpoint = JulDays[At(i)] + static_cast<int>(shift);
  }
  if (fixpoint < -1 || fixpoint > 366) {
    std::ostringstream message;
    message << what << fixpoint << " for fix point " << i << " (JD should be between 1 and 366)\n";
    Fail(messages, message.str(), 152);
  }
  return fixpoint;
}

std::vector<int> landuse_table_entry::Fixpoints(std::ostream& messages, float altitude, int startDay) const {
  const int n = sample_count;
  std::vector<int> days(At(n) + 1, 0);
  for (int i = 1; i <= n; ++i) days[At(i)] = FixpointAt(messages, i, altitude, startDay);
  // The last sample of the year before, shifted as the last sample is.
  days[0] = days[At(n)] - 366;
  return days;
}

bool landuse_table_entry::MarksStart(int i) const {
  return HasStartSample() && first_tstart_sample >= 1 && (i == first_tstart_sample || i == first_tstart_sample + 1);
}

int landuse_table_entry::FindFixpointInterval(std::ostream& messages, int julianDay, float altitude,
                                              int startDay) const {
  const SamplePosition p = LocateOnFixpoints(messages, julianDay, altitude, startDay);
  // After the last fix point the day was moved into the year before.
  return p.day < static_cast<float>(julianDay) ? sample_count + 1 : p.upper;
}

int landuse_table_entry::StartDayOfCell(int layer, int row, int col) const {
  if (!HasStartSample() || Pheno_start == nullptr) return -1;
  // A start far outside the year gives a fix point outside it, never an int overflow.
  const float start = (*(*Pheno_start)[At(layer)])[row][col];
  if (!(std::fabs(start) < 1e6f)) return start > 0 ? 1000000 : -1000000;
  return static_cast<int>(start);
}

template <typename FixpointOf>
SamplePosition landuse_table_entry::PositionAmong(int julianDay, FixpointOf&& fixpointOf) const {
  // One pass over the fix points: each is checked, and the first on or after the day
  // (or a negative start not reached yet) closes the interval.
  const int n = sample_count;
  int found = 0;
  int first = 0;
  int previous = 0;
  int lower = 0;
  int upper = 0;
  for (int i = 1; i <= n; ++i) {
    const int fixpoint = fixpointOf(i);
    if (i == 1) first = fixpoint;
    if (found == 0 && (julianDay <= fixpoint || (fixpoint < 0 && MarksStart(i)))) {
      found = i;
      lower = previous;
      upper = fixpoint;
    }
    previous = fixpoint;
  }
  // The last sample of the year before, shifted as the last sample is.
  const int yearBefore = previous - 366;

  SamplePosition p;
  p.day = static_cast<float>(julianDay);
  int i = found;
  if (found == 0) {
    // After the last fix point: the interval from the last sample of the year
    // before to the first sample.
    p.day = static_cast<float>(julianDay - 366);
    i = 1;
    lower = yearBefore;
    upper = first;
  } else if (found == 1) {
    lower = yearBefore;
  }
  p.upper = i;
  p.lowerDay = static_cast<float>(lower);
  p.upperDay = static_cast<float>(upper);
  p.x0 = p.lowerDay;
  p.x1 = p.upperDay;
  p.x = p.day;
  if (i == first_tstart_sample) {
    // The value is held until the phenological start.
    if (HoldsAtStart(method)) p.held = i - 1;
    if (method == 6) p.heldButRsc = i - 1;
  }
  // A negative start (or the sample after it) is not reached yet: hold the value
  // reached last rather than extrapolate towards it. Elsewhere a fix point of -1 is
  // an ordinary day that the altitude shift gave.
  if ((upper < 0 && MarksStart(i)) || p.x1 == p.x0) p.held = i - 1;
  return Weigh(p);
}

SamplePosition landuse_table_entry::LocateOnFixpoints(std::ostream& messages, int julianDay, float altitude,
                                                      int startDay) const {
  // Without a start sample every fix point is the table day shifted by the altitude:
  // computed here, and only a day outside the year goes to FixpointAt for its message.
  const bool shiftedOnly = ShiftedFixpointsOnly();
  const float aboveReference = altitude - 400;
  return PositionAmong(julianDay, [&](int i) {
    int fixpoint = -2;
    if (shiftedOnly) {
      const float shift = aboveReference * AltDep[At(i)];
      if (std::fabs(shift) < 10000.0f) fixpoint = JulDays[At(i)] + static_cast<int>(shift);
    }
    if (!shiftedOnly || fixpoint < -1 || fixpoint > 366) fixpoint = FixpointAt(messages, i, altitude, startDay);
    return fixpoint;
  });
}

bool landuse_table_entry::ShiftedFixpoints(float altitude, int* days) const {
  // The same days as LocateOnFixpoints finds, without its messages.
  const float aboveReference = altitude - 400;
  for (int i = 1; i <= sample_count; ++i) {
    const float shift = aboveReference * AltDep[At(i)];
    if (!(std::fabs(shift) < 10000.0f)) return false;
    const int fixpoint = JulDays[At(i)] + static_cast<int>(shift);
    if (fixpoint < -1 || fixpoint > 366) return false;
    days[i - 1] = fixpoint;
  }
  return true;
}

void landuse_table_entry::SetFixpointGroups(const FixpointCells* cells, int firstId, std::vector<int> groups) {
  fixpointCells = cells;
  firstFixpointGroup = firstId;
  fixpointGroups = std::move(groups);
  fixpointGroupCount_ = sample_count > 0 ? static_cast<int>(fixpointGroups.size() / At(sample_count)) : 0;
  groupPositionsDay_ = -1000;
  groupPositions_.clear();
}

void landuse_table_entry::FindGroupPositions(int julianDay) const {
  const auto n = At(sample_count);
  groupPositions_.resize(At(fixpointGroupCount_));
  for (std::size_t g = 0; g < groupPositions_.size(); ++g) {
    const int* days = fixpointGroups.data() + g * n;
    groupPositions_[g] = PositionAmong(julianDay, [days](int i) { return days[i - 1]; });
  }
  groupPositionsDay_ = julianDay;
}

SamplePosition landuse_table_entry::LocateOnCell(int julianDay, const float* c, float forcingSum) const {
  SamplePosition p;
  p.perCell = true;
  const int n = sample_count;
  const float day = static_cast<float>(julianDay);
  // i: the first sample not reached yet, or the first one after the day.
  int i = 1;
  if (c[1] <= day) {
    for (;;) {
      if (i >= n || c[i] <= 0) break;
      ++i;
      if (c[i] > day) break;
    }
  }
  p.upper = i;
  p.day = day;
  p.lowerDay = c[i - 1];
  p.upperDay = c[i];
  // Element 0 of the cell's array is a forcing threshold, not a day: before the
  // first sample the interval starts at the table's last sample of the year before.
  const double lower = i == 1 ? static_cast<double>(JulDays[0]) : static_cast<double>(c[i - 1]);
  const bool reached = c[i] > 0 && c[i] <= day;
  if (method == 5 && ForcingThreshold[At(i)] > 0) {
    // The forcing sum stands in for the day, from the threshold of the sample passed
    // last (c[0]) to the threshold of sample i.
    p.x0 = c[0];
    p.x1 = ForcingThreshold[At(i)];
    if (reached)
      p.held = i;
    else if (p.x1 == p.x0)
      p.held = i - 1;
    p.x = std::clamp(static_cast<double>(forcingSum), std::min(p.x0, p.x1), std::max(p.x0, p.x1));
    return Weigh(p);
  }
  p.x0 = lower;
  p.x1 = c[i];
  // A sample not reached yet holds the value reached last; past the last reached
  // sample its value is held (no extrapolation either way).
  if (c[i] <= 0 || p.x1 == p.x0) p.held = i - 1;
  p.x = std::clamp(static_cast<double>(day), std::min(p.x0, p.x1), std::max(p.x0, p.x1));
  return Weigh(p);
}

SamplePosition landuse_table_entry::LocateDay(std::ostream& messages, int julianDay, float altitude, int layer, int row,
                                              int col, bool reportCell) const {
  if (UsesCellStartTimes()) {
    const float* c = (*(*MultipleStartTimes)[At(layer)])(row, col);
    const float forcingSum =
        method == 5 && SumOfForcingUnits != nullptr ? (*(*SumOfForcingUnits)[At(layer)])[row][col] : 0.0f;
    return LocateOnCell(julianDay, c, forcingSum);
  }
  if (const SamplePosition* found = FoundPosition(julianDay, altitude, layer, row, col)) return *found;
  try {
    return LocateOnFixpoints(messages, julianDay, altitude, StartDayOfCell(layer, row, col));
  } catch (const ModelError&) {
    if (reportCell) {
      messages << "Coordinates: i=" << row << ", j=" << col << "\nLayer=" << layer << "\nAltitude=" << altitude
               << "m\nJulday=" << julianDay << "\nLanduse Code=" << code << "\nTStart=" << tstart_default << "\n";
      messages.flush();
    }
    throw;
  }
}

float landuse_table_entry::MonthlyValue(const std::vector<float>& series, int day, int month, int february) const {
  if (month < 1 || month > 12) throw ModelError(154);
  if (day >= 15)
    return LinearInterpolateFloat(15, series[At(month)], 15 + MonthDays(month, february), series[At(month + 1)], day);
  const int before = MonthDays(month - 1, february);
  return LinearInterpolateFloat(15, series[At(month - 1)], 15 + before, series[At(month)], day + before);
}

float landuse_table_entry::MonthlyValueByJulianDay(const std::vector<float>& series, int julianDay,
                                                   int february) const {
  int day = julianDay > 365 ? julianDay % 365 : julianDay;
  int month = 1;
  while (month <= 12 && day > MonthDays(month, february)) {
    day -= MonthDays(month, february);
    ++month;
  }
  if (day == 0) day = 1;
  if (month > 12 || day < 1 || day > MonthDays(month, february)) throw ModelError(153);
  return MonthlyValue(series, day, month, february);
}

float landuse_table_entry::BalanceStartAt(const SamplePosition& p, int julianDay) const {
  const int S = StartVegetationPeriodForBalance;
  const int P = StopVegetationPeriodForBalance;
  if (S == 0) return 0;
  const bool wraps = P < S;
  if (p.perCell) {
    const int k = p.upper - 1;
    return S <= k && (k < P || wraps) && p.lowerDay <= static_cast<float>(julianDay) ? static_cast<float>(julianDay)
                                                                                     : -1.0f;
  }
  const int i = p.upper;
  // Only on the day of a fix point inside the period.
  return S <= i && (i < P || wraps) && p.upperDay > 0 && p.day >= p.upperDay ? static_cast<float>(julianDay) : -1.0f;
}

float landuse_table_entry::BalanceStopAt(const SamplePosition& p, int julianDay) const {
  const int P = StopVegetationPeriodForBalance;
  if (P == 0) return 0;
  if (p.perCell)
    return p.upper == P + 1 && p.lowerDay == static_cast<float>(julianDay) ? static_cast<float>(julianDay) : -1.0f;
  return p.upper == P && p.day == p.upperDay ? static_cast<float>(julianDay) : -1.0f;
}

float landuse_table_entry::ResistanceByJulianDay(std::ostream& messages, const std::vector<float>& series,
                                                 int julianDay, int february, float altitude, int layer, int row,
                                                 int col, bool rsc) const {
  if (method == 1) return MonthlyValueByJulianDay(series, julianDay, february);
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col), series, rsc);
}

float landuse_table_entry::ResistanceByDate(std::ostream& messages, const std::vector<float>& series, int day,
                                            int month, int year, float altitude, int layer, int row, int col,
                                            bool rsc) const {
  const int julianDay = JulianDayFromDate(day, month, year);
  if (method == 1) return MonthlyValue(series, day, month, calendar::GregorianFebruary(year));
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col), series, rsc);
}

float landuse_table_entry::GetRscByJulianDay(std::ostream& messages, int julianDay, int february, float altitude,
                                             int layer, int row, int col) const {
  return ResistanceByJulianDay(messages, rsc, julianDay, february, altitude, layer, row, col, true);
}
float landuse_table_entry::GetRsInterceptionByJulianDay(std::ostream& messages, int julianDay, int february,
                                                        float altitude, int layer, int row, int col) const {
  return ResistanceByJulianDay(messages, rs_interception, julianDay, february, altitude, layer, row, col, false);
}
float landuse_table_entry::GetRsEvaporationByJulianDay(std::ostream& messages, int julianDay, int february,
                                                       float altitude, int layer, int row, int col) const {
  return ResistanceByJulianDay(messages, rs_evaporation, julianDay, february, altitude, layer, row, col, false);
}
float landuse_table_entry::GetZ0(std::ostream& messages, int julianDay, float altitude, int layer, int row,
                                 int col) const {
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col), Z0);
}
float landuse_table_entry::GetLAI(std::ostream& messages, int julianDay, float altitude, int layer, int row,
                                  int col) const {
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col), LAI);
}
float landuse_table_entry::GetVCF(std::ostream& messages, int julianDay, float altitude, int layer, int row,
                                  int col) const {
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col), VCF);
}
float landuse_table_entry::GetAlbedo(std::ostream& messages, int julianDay, float altitude, int layer, int row,
                                     int col) const {
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col), Albedo);
}
float landuse_table_entry::GetRootDepth(std::ostream& messages, int julianDay, float altitude, int layer, int row,
                                        int col) const {
  return ValueAt(LocateDay(messages, julianDay, altitude, layer, row, col, true), RootDepth);
}

float landuse_table_entry::GetRsc(std::ostream& messages, int day, int month, int year, float altitude, int layer,
                                  int row, int col) const {
  return ResistanceByDate(messages, rsc, day, month, year, altitude, layer, row, col, true);
}
float landuse_table_entry::GetRsInterception(std::ostream& messages, int day, int month, int year, float altitude,
                                             int layer, int row, int col) const {
  return ResistanceByDate(messages, rs_interception, day, month, year, altitude, layer, row, col, false);
}
float landuse_table_entry::GetRsEvaporation(std::ostream& messages, int day, int month, int year, float altitude,
                                            int layer, int row, int col) const {
  return ResistanceByDate(messages, rs_evaporation, day, month, year, altitude, layer, row, col, false);
}

float landuse_table_entry::IsInBalanceVegetationPeriod(int layer, int row, int col, std::ostream& messages,
                                                       int julianDay, float altitude) const {
  if (StartVegetationPeriodForBalance == 0) return 0;
  return BalanceStartAt(LocateDay(messages, julianDay, altitude, layer, row, col), julianDay);
}

float landuse_table_entry::IsBalanceVegetationStop(int layer, int row, int col, std::ostream& messages, int julianDay,
                                                   float altitude) const {
  if (StopVegetationPeriodForBalance == 0) return 0;
  return BalanceStopAt(LocateDay(messages, julianDay, altitude, layer, row, col), julianDay);
}
