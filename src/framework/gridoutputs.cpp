// Grid outputs of modelobject by write code: the grid itself, sums and means per
// run, year, month or day, run minimum and maximum, vegetation-period aggregates.
// Every loop walks the basin columns of each row; basin cells are those whose
// zone-grid value is greater than nodata.

#include <cstdio>
#include <string>

#include "framework/ModelDate.h"
#include "framework/modelobject.h"

namespace {

// stem followed by the formatted date suffix.
template <typename... Values>
std::string Dated(const std::string& stem, const char* format, Values... values) {
  // snprintf cuts a suffix longer than 63 characters instead of overrunning the buffer.
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, format, values...);
  return stem + suffix;
}

}  // namespace

// Compares date keys with >=, so a step past the end date also counts as the end of the run.
bool modelobject::EndOfRun() const { return current_.Key() >= endKey_; }

// True for the step that reaches midnight: with a step of 6 hours, hour 18 gives 6 + 18 = 24,
// while hour 12 gives 18.
bool modelobject::EndOfDay() const { return static_cast<int>(minToIntEndHours_) + current_.hour == 24; }

void modelobject::WriteGridOutputs(int index) { WriteGridOutputsOf(index, current_.hour, false); }

void modelobject::WriteSubStepGridOutputs(int index, int nameHour) { WriteGridOutputsOf(index, nameHour, true); }

// The order matters: the step is counted, layer 1 is copied, aggregates are updated, and then
// files are written. PeriodOutputs comes last because it divides and clears the sums that this
// step has just completed.
void modelobject::WriteGridOutputsOf(int index, int nameHour, bool subStep) {
  // Index 500 passes here because the table has a record for it. RegisterGrid refuses that index,
  // so the record normally has no data and the next test returns.
  if (!gridTable_ || index < GridTable::kFirst || index > GridTable::kNoFreeRecord) return;
  gridinfo& record = (*gridTable_)[index];
  const bool extremes = record.minimumFlag || record.maximumFlag;
  if ((record.units == 0 && record.tens == 0 && !extremes && record.thousands == 0) || !record.data) return;
  const FloatGrid& zone = ZoneGrid();
  FloatGrid& data = *record.data;
  // Sub-steps count too, since they also add to the sum. A period mean therefore divides by the
  // number of calls, not by the number of full steps.
  record.stepCount += 1;

  // A layered grid aggregates its layer 1.
  if (record.data3d && record.data3d->layers() >= 1 && (record.tens != 0 || extremes)) {
    // The copy goes into the plain grid, so the sums, the extremes and the grid write below see
    // the same values. Cells outside the basin keep what they had.
    for (const BasinRow e : Basin()) {
      const int r = e.row;
      for (int c = e.first; c <= e.last; ++c)
        if (zone[r][c] > geometry_.nodata) data[r][c] = (*record.data3d)(r, c)[1];
    }
  }
  AggregateOutputs(record, zone);
  // A sub-step is left out, so the vegetation sum grows once per full step, and its write and
  // reset flags stay raised until then.
  if (record.thousands != 0 && !subStep) VegetationOutputs(record, zone);

  const int units = record.units;
  // A sub-step writes only the grids of every call; the writes of the end of a day,
  // a period or the run belong to the step's own call.
  const bool writeNow = units == 1 || units == 2 ||
                        (!subStep && ((units == 3 && EndOfRun()) || ((units == 4 || units == 5) && EndOfDay())));
  if (writeNow) {
    // Units 2 and 5 get a name per date: stem "out/ta" on 7 March with nameHour 5 gives
    // "out/ta_0307.005". Units 1, 3 and 4 use the same file name at every write.
    if (units == 2 || units == 5)
      WriteGrid(Dated(record.outputStem, "_%02ld%02ld.%03ld", static_cast<long>(current_.month),
                      static_cast<long>(current_.day), static_cast<long>(nameHour)),
                data);
    else
      WriteGrid(record.fileName, data);
  }
  // The sub-step has already entered the sum and the extremes. Returning here keeps a period from
  // being closed before its last values are in.
  if (subStep) return;
  if (EndOfRun()) {
    if (record.minimumFlag) WriteGrid(record.minimumOutputName, record.minimum);
    if (record.maximumFlag) WriteGrid(record.maximumOutputName, record.maximum);
  }
  if (record.tens != 0) PeriodOutputs(record, zone);
}

// Running sum and run extremes of the data grid.
void modelobject::AggregateOutputs(gridinfo& record, const FloatGrid& zone) {
  const FloatGrid& data = *record.data;
  const float missing = geometry_.nodata;
  // The sum matrix exists only when the tens digit is not 0, so this test also guards the access.
  // Cells outside the basin are set to nodata at each call, which makes the written grid correct
  // there without a separate first pass.
  if (record.tens != 0) {
    for (const BasinRow e : Basin()) {
      const int r = e.row;
      const float* z = zone[r];
      const float* v = data[r];
      double* sum = record.sum[r];
      for (int c = e.first; c <= e.last; ++c) {
        if (z[c] > missing)
          sum[c] += v[c];
        else
          sum[c] = missing;
      }
    }
  }
  if (!record.minimumFlag && !record.maximumFlag) return;
  // The first call copies the data instead of comparing. The matrices start at zero, so without
  // this a minimum over 3 and 5 would stay 0. It also puts nodata outside the basin, which later
  // calls leave alone.
  const bool seed = !record.extremesStarted;
  for (const BasinRow e : Basin()) {
    const int r = e.row;
    const float* z = zone[r];
    const float* v = data[r];
    // A null row pointer stands for an extreme that was not requested; its matrix was not
    // allocated and must not be indexed.
    float* low = record.minimumFlag ? record.minimum[r] : nullptr;
    float* high = record.maximumFlag ? record.maximum[r] : nullptr;
    for (int c = e.first; c <= e.last; ++c) {
      const bool basin = z[c] > missing;
      if (seed) {
        const float value = basin ? v[c] : missing;
        if (low) low[c] = value;
        if (high) high[c] = value;
      } else if (basin) {
        if (low && v[c] < low[c]) low[c] = v[c];
        if (high && v[c] > high[c]) high[c] = v[c];
      }
    }
  }
  record.extremesStarted = 1;
}

// Sum (thousands digit 1) or mean (2) over the vegetation period, written and reset
// when the daily land-use update raises the record's flags.
void modelobject::VegetationOutputs(gridinfo& record, const FloatGrid& zone) {
  // The three grids are looked up once, at the first aggregated step, and their pointers are kept
  // in the record. They must therefore exist by then, since RequireGrid ends in an error for a
  // missing one, and must stay in place afterwards.
  if (!record.vegetationStart) {
    const std::string& name = record.fileName;
    std::string layer = "1";
    if (const std::size_t at = name.find("_Layer_"); at != std::string::npos) {
      // Skips the 7 characters of "_Layer_". For "lai_Layer_2.grd" the marker is at 3, from is 10
      // and the '.' is at 11, so layer becomes "2" and the grid "VegetationStart2". Without a '.'
      // the rest of the name is taken.
      const std::size_t from = at + 7;
      layer = name.substr(from, name.find('.', from) - from);
    }
    record.vegetationStart = &RequireGrid("VegetationStart" + layer);
    record.vegetationStop = &RequireGrid("VegetationStop" + layer);
    record.vegetationDuration = &RequireGrid("VegetationDuration" + layer);
  }
  const FloatGrid& data = *record.data;
  const FloatGrid& start = *record.vegetationStart;
  const FloatGrid& stop = *record.vegetationStop;
  const float missing = geometry_.nodata;
  // A cell adds its value while its start value is at least 0 and its stop value at most 0; nodata
  // values are skipped.
  for (const BasinRow e : Basin()) {
    const int r = e.row;
    double* sum = record.vegetation[r];
    for (int c = e.first; c <= e.last; ++c)
      if (zone[r][c] > missing && start[r][c] >= 0 && stop[r][c] <= 0 && data[r][c] != missing) sum[c] += data[r][c];
  }
  // Writing precedes the reset below, so when both flags are raised in one step the finished sum
  // reaches the file before it is cleared.
  if (record.vegetationWriteFlag == 1) {
    record.vegetationWriteFlag = 0;
    const bool mean = record.thousands == 2;
    if (mean) {
      // A cell whose period has not counted a step yet has no mean.
      const FloatGrid& duration = *record.vegetationDuration;
      // The division is done in place: a sum of 120 over a duration of 60 becomes 2, and the
      // matrix holds means until the reset flag clears it.
      for (const BasinRow e : Basin()) {
        const int r = e.row;
        double* sum = record.vegetation[r];
        for (int c = e.first; c <= e.last; ++c)
          if (zone[r][c] > missing) sum[c] = duration[r][c] > 0 ? sum[c] / duration[r][c] : missing;
      }
    }
    WriteDoubleGrid(Dated(record.outputStem, mean ? "_%04ld_vegper.mit" : "_%04ld_vegper.sum",
                          static_cast<long>(current_.year % 100)),
                    record.vegetation);
  }
  if (record.vegetationResetFlag == 1) {
    for (const BasinRow e : Basin()) {
      const int r = e.row;
      double* sum = record.vegetation[r];
      for (int c = e.first; c <= e.last; ++c) sum[c] = zone[r][c] > missing ? 0.0 : missing;
    }
    record.vegetationResetFlag = 0;
  }
}

// The sum or mean of the tens digit, written when its period ends and started anew.
void modelobject::PeriodOutputs(gridinfo& record, const FloatGrid& zone) {
  const int tens = record.tens;
  // Digits 5 to 8 are the means of the same periods as the sums 1 to 4, so each pair shares a case
  // below.
  const bool mean = tens >= 5;
  const long yy = current_.year % 100;
  const long mm = current_.month;
  const bool dayEnds = EndOfDay();
  std::string name;
  switch (tens) {
    case 1:
    case 5:
      // An early return leaves the sum and the step count untouched, so the period goes on growing
      // with the next call.
      if (!EndOfRun()) return;
      name = record.runAggregateName;
      break;
    case 2:
    case 6:
      if (!(dayEnds && current_.day == 31 && current_.month == 12)) return;
      name = Dated(record.outputStem, mean ? "_%02ld00.mit" : "_%02ld00.sum", yy);
      break;
    case 3:
    case 7:
      if (!(dayEnds && current_.month >= 1 && current_.month <= 12 && current_.day == kDaysPerMonth[current_.month]))
        return;
      // For June 1998, digit 7 appends "_9806.mit" and digit 3 "_9806.sum".
      name = Dated(record.outputStem, mean ? "_%02ld%02ld.mit" : "_%02ld%02ld.sum", yy, mm);
      break;
    case 4:
    case 8:
      if (!dayEnds) return;
      // On 7 June 1998, digit 4 appends "_9806.07s" and digit 8 "_9806.07m".
      name = Dated(record.outputStem, mean ? "_%02ld%02ld.%02ldm" : "_%02ld%02ld.%02lds", yy, mm,
                   static_cast<long>(current_.day));
      break;
    default:
      return;  // 9: summed, never written
  }
  const float missing = geometry_.nodata;
  // stepCount is at least 1 here because WriteGridOutputsOf raised it in the same call. With 24
  // steps a sum of 48 becomes 2.
  if (mean) {
    for (const BasinRow e : Basin()) {
      const int r = e.row;
      double* sum = record.sum[r];
      for (int c = e.first; c <= e.last; ++c)
        if (zone[r][c] > missing) sum[c] /= record.stepCount;
    }
  }
  WriteDoubleGrid(name, record.sum);
  // The count restarts together with the sums; clearing just one of them would falsify the next
  // mean.
  record.stepCount = 0;
  for (const BasinRow e : Basin()) {
    const int r = e.row;
    double* sum = record.sum[r];
    for (int c = e.first; c <= e.last; ++c)
      if (zone[r][c] > missing) sum[c] = 0;
  }
}

void modelobject::Write3DGridOutputs(int index) {
  // Runs first so that the aggregates and the plain grid of this step are handled before the
  // layered grid is written.
  WriteGridOutputs(index);
  if (!gridTable_ || index < GridTable::kFirst || index > GridTable::kNoFreeRecord) return;
  gridinfo& record = (*gridTable_)[index];
  if ((record.units == 0 && record.tens == 0) || !record.data3d) return;
  const int units = record.units;
  const bool writeNow =
      units == 1 || units == 2 || (units == 3 && EndOfRun()) || ((units == 4 || units == 5) && EndOfDay());
  if (!writeNow) return;
  // The dated name uses the short stem and no underscore: "out/precip.grd" on 7 March at hour 5
  // gives "out/prec0307.005".
  const std::string name = (units == 2 || units == 5)
                               ? Dated(record.outputStem3d, "%02ld%02ld.%03ld", static_cast<long>(current_.month),
                                       static_cast<long>(current_.day), static_cast<long>(current_.hour))
                               : record.fileName;
  Write3DGrid(name, *record.data3d, record.layers);
}

// Writes the grid of units digit 3 once more at the end of the run, for values changed after the
// normal outputs. It does not count a step or touch the aggregates, which a second
// WriteGridOutputs call would do.
void modelobject::RewriteEndOfRunGrid(int index) {
  if (!gridTable_ || index < GridTable::kFirst || index > GridTable::kNoFreeRecord) return;
  gridinfo& record = (*gridTable_)[index];
  if (record.units == 3 && record.data && EndOfRun()) WriteGrid(record.fileName, *record.data);
}
