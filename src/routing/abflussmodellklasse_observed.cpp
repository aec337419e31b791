// The observed-discharge file of the routing module and its window of 21 records:
// row 10 holds the record of the step's own date, row 10 + j the record j steps
// later (the time shift j of the goodness-of-fit sums). Rows without a record (before
// the start, after the end of the file) hold -9999, which no sum counts and which
// never replaces a channel input.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "routing/abflussmodellklasse.h"

namespace {

constexpr long kObservedBlockBytes = 1000000;

// Years below 1000 in the observed file count from 1900.
int FullYear(int year) { return year < 1000 ? year + 1900 : year; }

bool SameDate(const ModelDate& a, const ModelDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour;
}

}  // namespace

void abflussmodellklasse::OpenObservedFile() {
  std::ostream& out = Messages();
  observed_ = TimeSeriesTable(observedFileName_, 0, kObservedBlockBytes);
  if (observed_.GetState() == TimeSeriesTable::kNoFile) {
    if (observedReplaces_ == 1) {
      // Flow control 2 routes the observed discharge in place of the simulated one.
      std::ostringstream text;
      text << "error opening " << observedFileName_ << "\nflow control 2 of " << ModuleName()
           << " replaces the channel inputs by the observed discharge of this file; it must exist\n";
      Stop(text.str(), 61);
    }
    out << "error opening " << observedFileName_
        << "\nRouting will be done without comparison to observed discharge data!\n";
    endCounter_ = 10;
    observedOpen_ = false;
    observedReplaces_ = 0;
    return;
  }

  observedColumns_ = observed_.ValueCount();
  for (int& column : observedColumn_)
    if (column > observedColumns_) column = 0;
  ring_ = matrix(0, kRingRows - 1, 0, observedColumns_);
  lnRing_ = matrix(0, kRingRows - 1, 0, observedColumns_);
  ring_.Fill(kMissing);
  ringHasRecord_.fill(false);
  endCounter_ = 0;
  tableEnded_ = false;

  // On to the record of the start date.
  observed_.StartBeforeFirst();
  for (;;) {
    observed_.Next();
    if (observed_.GetState() == TimeSeriesTable::kNoMoreData) {
      std::ostringstream text;
      text << "starting date " << start_.day << "." << start_.month << "." << start_.year << ", " << start_.hour
           << ". h in " << observedFileName_ << " not found\n(the observed discharge must hold a record of the "
           << "start date of the run)\n";
      Stop(text.str(), 38);
    }
    const TimeSeriesRecord& r = observed_.Current();
    if (SameDate(ModelDate{r.hour, r.day, r.month, FullYear(r.year)}, start_)) break;
  }

  // Row 10 holds the start record for the start state of the channels; rows 11..20
  // take the start record and the nine after it, which the first step moves on by one.
  CopyObservedRecord(kCurrentRow);
  for (int row = kCurrentRow + 1; row < kRingRows; ++row) {
    const bool ended = tableEnded_;
    TakeObservedRecord(row);
    if (ended) ++endCounter_;
  }
  observedOpen_ = true;
}

void abflussmodellklasse::CopyObservedRecord(int row) {
  float* values = ring_[row];
  float* logs = lnRing_[row];
  const TimeSeriesRecord& r = observed_.Current();
  for (int c = 1; c <= observedColumns_; ++c) {
    const std::size_t at = static_cast<std::size_t>(c) - 1;
    const float v = at < r.values.size() ? r.values[at] : kMissing;
    values[c] = v;
    logs[c] = v > 0 ? static_cast<float>(std::log(v)) : 0.0f;
  }
  recordDate_ = ModelDate{r.hour, r.day, r.month, FullYear(r.year)};
  ringDate_[static_cast<std::size_t>(row)] = recordDate_;
  ringHasRecord_[static_cast<std::size_t>(row)] = true;
}

void abflussmodellklasse::TakeObservedRecord(int row) {
  if (tableEnded_) {
    std::fill(ring_[row], ring_[row] + observedColumns_ + 1, kMissing);
    std::fill(lnRing_[row], lnRing_[row] + observedColumns_ + 1, 0.0f);
    ringHasRecord_[static_cast<std::size_t>(row)] = false;
    return;
  }
  CopyObservedRecord(row);
  observed_.Next();
  if (observed_.GetState() == TimeSeriesTable::kNoMoreData) tableEnded_ = true;
}

void abflussmodellklasse::AdvanceObservedWindow(const ModelDate& date) {
  std::ostream& out = Messages();
  if (endCounter_ >= 10)
    out << "end of discharge file reached since " << recordDate_.day << "." << recordDate_.month << "."
        << recordDate_.year << ", " << recordDate_.hour << ". h...\n";

  // Every row one step on; row 20 takes the next record.
  const std::size_t stride = static_cast<std::size_t>(observedColumns_) + 1;
  const std::size_t moved = stride * (kRingRows - 1);
  std::copy(ring_.data() + stride, ring_.data() + stride + moved, ring_.data());
  std::copy(lnRing_.data() + stride, lnRing_.data() + stride + moved, lnRing_.data());
  std::copy(ringDate_.begin() + 1, ringDate_.end(), ringDate_.begin());
  std::copy(ringHasRecord_.begin() + 1, ringHasRecord_.end(), ringHasRecord_.begin());
  const int last = kRingRows - 1;
  if (endCounter_ < 10) {
    TakeObservedRecord(last);
    if (tableEnded_) {
      out << "end of discharge file reached!\n";
      ++endCounter_;
    }
  } else {
    std::fill(ring_[last], ring_[last] + stride, kMissing);
    std::fill(lnRing_[last], lnRing_[last] + stride, 0.0f);
    ringHasRecord_[static_cast<std::size_t>(last)] = false;
  }

  // The record of the step's own date must carry that date.
  if (ringHasRecord_[kCurrentRow] && !SameDate(ringDate_[kCurrentRow], date)) {
    const ModelDate& read = ringDate_[kCurrentRow];
    std::ostringstream text;
    text << "error comparing dates in " << observedFileName_ << ":\n     read: " << read.year << "." << read.month
         << "." << read.day << ", " << read.hour << ". h,\nshould be: " << date.year << "." << date.month << "."
         << date.day << ", " << date.hour << ". h.\n";
    Stop(text.str(), 36);
  }
}
