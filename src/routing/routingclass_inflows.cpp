// The inflows of a routing element (ZL channels): a constant, an internal
// abstraction's water, or an inflow file read record by record at the step's date.

#include <ostream>
#include <sstream>
#include <stdexcept>

#include "framework/ModelError.h"
#include "routing/routingclass.h"

namespace {

// Sets up the element's inflow channels and supplies external ones with water step by step.
// InitInflow stores a constant for an inflow that is not external; otherwise it opens the table,
// moves to the first row and on to the start date, and leaves that record current.
// ReadExternalInflows later checks the current record's date, turns its m3/s into mm and only then
// advances. So InitInflow must come first, and the steps must match the records without gaps.
constexpr long kInflowBlockBytes = 100000;

// Years below 1000 in an inflow file count from 1900.
int FullYear(int year) { return year < 1000 ? year + 1900 : year; }

}  // namespace

void routingclass::InitInflow(int element, int number, int mode, const std::string& file, int firstRow, int firstColumn,
                              float constant, int year, int month, int day, int hour) {
  // Inflows are counted from 1, behind the OL and SUMTRIB channels: with 2 OL and 1 SUMTRIB,
  // element 4 is inflow 1.
  const int k = element - (counts_.ol + counts_.sumtrib);
  if (k < 1 || k > counts_.zl) throw std::out_of_range("routing element inflow " + std::to_string(k));
  const std::size_t at = static_cast<std::size_t>(k);
  zlnumber_[at] = number;
  zlmode_[at] = mode;
  if (mode != kExtern) {
    zlvalue_[at] = constant;
    return;
  }

  TimeSeriesTable& table = zltable_[at];
  const int skipped = table.Open(file, kInflowBlockBytes);
  if (table.GetState() == TimeSeriesTable::kNoFile) {
    std::ostringstream text;
    text << "error opening " << file << " for inflow " << k << "\n";
    Stop(text.str(), 37);
  }

  // Forward to the first row (counted in lines of the file, the skipped head included).
  int reached = skipped;
  while (reached < firstRow - 1) {
    table.Next();
    if (table.GetState() == TimeSeriesTable::kNoMoreData) {
      std::ostringstream text;
      text << "error searching in " << file << " for row " << firstRow << "\nactual reached row: " << reached;
      Stop(text.str(), 38);
    }
    ++reached;
  }

  // Then on to the start date.
  for (;;) {
    const TimeSeriesRecord& r = table.Current();
    if (FullYear(r.year) == year && r.month == month && r.day == day && r.hour == hour) break;
    table.Next();
    if (table.GetState() == TimeSeriesTable::kNoMoreData) {
      std::ostringstream text;
      text << "starting date " << day << "." << month << "." << year << ", " << hour << ". h in " << file
           << " not found ("
           << "search started at row " << firstRow << ")"
           << "\n";
      Stop(text.str(), 38);
    }
  }

  const int substances = 0;
  // The four date columns are not among the values, so firstColumn 5 asks for one value.
  if (table.ValueCount() < substances + firstColumn - 4) {
    std::ostringstream text;
    text << " there is not the required number of columns in " << file << " for reading ZL[" << k
         << "] and the follwoing " << substances << " tracer values starting from column " << firstColumn;
    Stop(text.str(), 38);
  }
  // The record stays current, because the first call of ReadExternalInflows needs it again.
  zlvalue_[at] = InflowValue(k, table.Current());
}

float routingclass::InflowValue(int k, const TimeSeriesRecord& record) {
  // Set ahead of the check, since the error text takes its date from here.
  inflowDate_ = {FullYear(record.year), record.month, record.day, record.hour};
  // A record without values counts as missing and ends in the same stop.
  const float value = record.values.empty() ? -9999.0f : record.values[0];
  // -9999 marks a missing value: it is no discharge and must not enter the channel.
  if (value < -9998) {
    const TimeSeriesTable& table = zltable_[static_cast<std::size_t>(k)];
    std::ostringstream text;
    text << "error reading from " << table.GetFileName() << " for inflow " << zlnumber_[static_cast<std::size_t>(k)]
         << ":\nmissing value " << value << " at " << inflowDate_[0] << "." << inflowDate_[1] << "." << inflowDate_[2]
         << ", " << inflowDate_[3] << ". h in value column 1\n";
    Stop(text.str(), 36);
  }
  return value;
}

void routingclass::ReadExternalInflows(float* input, int year, int month, int day, int hour) {
  for (int k = 1; k <= counts_.zl; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    if (zlmode_[at] != kExtern) continue;
    TimeSeriesTable& table = zltable_[at];
    // Checked before the record is used: the previous step's Next() may have met the end, which
    // matters only if another step follows.
    if (table.GetState() == TimeSeriesTable::kNoMoreData) {
      std::ostringstream text;
      text << "error reading from " << table.GetFileName() << " (or from its buffer) for inflow " << zlnumber_[at]
           << "\n"
           << "reached end of file!"
           << "\n";
      Stop(text.str(), 35);
    }
    const TimeSeriesRecord& record = table.Current();
    const int readYear = FullYear(record.year);
    if (readYear != year || record.month != month || record.day != day || record.hour != hour) {
      std::ostringstream text;
      text << "error comparing dates in " << table.GetFileName() << ":\n     read: " << readYear << "." << record.month
           << "." << record.day << ", " << record.hour << ". h,\nshould be: " << year << "." << month << "." << day
           << ", " << hour << ". h.\n";
      Stop(text.str(), 36);
    }
    const float value = InflowValue(k, record);
    const ChannelRecord& ch = channels_[static_cast<std::size_t>(counts_.ol + counts_.sumtrib + k)];
    // Inflow slots lie behind the zones: with 50 zones, number 2 goes to slot 52.
    input[zoneCount_ + zlnumber_[at]] = M3sToMm(value, ch.values.charea, dt_);
    // Last, because record still refers to the table's current entry until here.
    table.Next();
  }
}
