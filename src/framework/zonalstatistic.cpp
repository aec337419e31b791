/*
 * Condenses the values of each model step into zone means or sums and an area-weighted total, and
 * writes them as lines of a text file. WriteHeader creates the file and offers the value arrays to
 * a registry. Per step, NewStep clears the zone sums, values are added to them, and EndStep turns
 * them into results and, once enough steps are gathered, into a buffered line. FlushBuffer appends
 * the buffer when it is full, and ClearMemory writes the rest and releases everything. An object
 * that is switched off or failed to build ignores these calls.
 */
#include "framework/zonalstatistic.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <ostream>

#include "framework/ModelError.h"
#include "framework/platform.h"

zonalstatistic::zonalstatistic(int statcode, std::ostream& messages, int& status, const FloatGrid* weightGrid,
                               int nrows, int ncols, const std::vector<ZoneRecord>& zones, int zoneCount, int precision,
                               std::string fileName, int listCount, const std::vector<int>& listCodes)
    : messages_(&messages) {
  status = 0;
  if (statcode <= 1000) return;  // off: every operation returns at once

  // The code holds two numbers: 5024 means type 5 with 24 steps per line.
  type_ = statcode / 1000;
  stepsPerLine_ = statcode % 1000;
  weightGrid_ = weightGrid;
  nrows_ = nrows;
  ncols_ = ncols;
  zoneCount_ = std::max(zoneCount, 0);
  precision_ = precision;
  fileName_ = std::move(fileName);
  // Element 0 of the code list is not a code, hence the minus 1. Asked for 12 codes with 10 zones
  // and a list of 9 elements, the count becomes 8.
  const int listAvailable = std::max(static_cast<int>(listCodes.size()) - 1, 0);
  listCount_ = std::clamp(std::min(listCount, zoneCount_), 0, listAvailable);

  try {
    zones_.assign(static_cast<std::size_t>(zoneCount_) + 1, ZoneRecord{});
    std::copy_n(zones.begin(), std::min(zones.size(), zones_.size()), zones_.begin());
    listCodes_.assign(static_cast<std::size_t>(listCount_) + 1, 0);
    for (int j = 1; j <= listCount_; ++j) listCodes_[j] = listCodes[j];

    // The output list is ascending like the zones, so zone j is the first candidate for code j.
    listMap_.assign(static_cast<std::size_t>(listCount_) + 1, 0);
    // With zones 2, 5, 7, 9 and the list 5, 9 the map becomes 2, 4. A code without a zone leaves
    // the constructor before active_ is set, so the object stays off.
    for (int j = 1; j <= listCount_; ++j) {
      int k = j;
      while (k <= zoneCount_ && zones_[k].zonenwert != listCodes_[j]) ++k;
      if (k > zoneCount_) {
        *messages_ << "\n\n ------ error ------\n\n there is a code in the output list which no zone exists for ("
                   << listCodes_[j] << ")" << std::endl;
        status = 1;
        return;
      }
      listMap_[j] = k;
    }

    int arraySize = 0;
    if (type_ == kMeanTotal || type_ == kSumTotal) {
      capacity_ = kTotalOnlyLines;
      arraySize = 2;
      record_.columns = 2;
    } else if (type_ == kMeanZones || type_ == kSumZones) {
      // A line takes four date numbers and the total, 20 bytes at 4 bytes each, plus 4 per zone:
      // 64 bytes for 11 zones.
      capacity_ = kBufferBytes / (4 * zoneCount_ + 20);
      arraySize = zoneCount_ + 2;
      record_.columns = zoneCount_ + 1;
    } else {
      capacity_ = kBufferBytes / (4 * listCount_ + 20);
      arraySize = listCount_ + 2;
      record_.columns = listCount_ + 1;
    }
    // StartLine needs room for one line even when the zones alone exceed the buffer size.
    capacity_ = std::max(capacity_, 1);

    // Columns count from 1, so slot 0 stays unused and the last slot holds the total.
    lineStride_ = arraySize;
    lineDates_.assign(4 * (static_cast<std::size_t>(capacity_) + 1), 0);
    lineValues_.assign((static_cast<std::size_t>(capacity_) + 1) * static_cast<std::size_t>(arraySize), 0.0f);
    latest_.assign(static_cast<std::size_t>(arraySize), 0.0);
    accumulator_.assign(static_cast<std::size_t>(arraySize), 0.0);
    areaShares_.assign(static_cast<std::size_t>(arraySize), 0.0);
    zoneCodes_.assign(static_cast<std::size_t>(arraySize), 0);
    // The record holds bare pointers into these vectors, so they must not be resized from here on.
    // A non-null latest also marks a registry record as taken.
    record_.latest = latest_.data();
    record_.accumulator = accumulator_.data();
    record_.areas = areaShares_.data();
    record_.zoneCodes = zoneCodes_.data();
    record_.title = title_.c_str();

    for (ZoneRecord& zone : zones_) zone.n = zone.sx = zone.RelCellSum = 0;

    // With one step per line nothing passes from step to step, and the carry arrays stay empty.
    if (stepsPerLine_ >= 2) {
      carriedCount_.assign(zones_.size(), 0.0);
      carriedSum_.assign(zones_.size(), 0.0);
      carriedWeight_.assign(zones_.size(), 0.0);
    }
  } catch (const std::bad_alloc&) {
    *messages_ << "no free memory in zonalstatistik::zonalstatistik \n";
    status = 1;
    return;
  }
  valid_ = 1;
  active_ = true;
}

int zonalstatistic::ZoneColumns() const {
  if (type_ == kMeanZones || type_ == kSumZones) return zoneCount_;
  if (type_ == kMeanList || type_ == kSumList) return listCount_;
  return 0;
}

void zonalstatistic::OpenFile(const char* mode) {
  if (!file_.Open(fileName_, mode)) Fail(*messages_, "error opening \n" + fileName_ + "\n", 15);
}

void zonalstatistic::CloseFile() {
  // The error flag has to be read before the close, which ends the stream. Both checks are needed,
  // since buffered data may fail to reach the disk only at the close.
  const bool broken = file_.get() && std::ferror(file_.get()) != 0;
  const bool closed = file_.Close();
  if (closed && !broken) return;
  // A statistics file that could not be written whole does not stay behind half
  // written (only a file of its own is removed, never a device).
  std::string text = (closed ? "write error " + fileName_ + " ! (16)\n" : "Fehler beim Schliessen " + fileName_ + "\n");
  std::error_code error;
  if (std::filesystem::is_regular_file(fileName_, error)) {
    std::filesystem::remove(fileName_, error);
    text += fileName_ + " is removed: it could not be written whole\n";
  }
  Fail(*messages_, text, 16);
}

void zonalstatistic::NewStep() {
  if (!active_) return;
  ++stepsInLine_;
  for (ZoneRecord& zone : zones_) zone.n = zone.sx = zone.RelCellSum = 0;
}

// Adds what earlier steps of the line left behind. For sum types the count and the weight stay
// those of the current step: two steps with values 2 and 4 at weight 1 give 6/2 = 3 as a mean but
// 6/1 = 6 as a sum.
void zonalstatistic::AddCarries(int first) {
  const bool mean = IsMeanType();
  for (int z = first; z <= zoneCount_; ++z) {
    ZoneRecord& zone = zones_[z];
    zone.sx += carriedSum_[z];
    if (mean) {
      zone.n += carriedCount_[z];
      zone.RelCellSum += carriedWeight_[z];
    }
  }
}

// Overwrites instead of adding, because after AddCarries the zone sums already contain the earlier
// steps.
void zonalstatistic::StoreCarries(int first) {
  for (int z = first; z <= zoneCount_; ++z) {
    carriedCount_[z] = zones_[z].n;
    carriedSum_[z] = zones_[z].sx;
    carriedWeight_[z] = zones_[z].RelCellSum;
  }
}

void zonalstatistic::ClearCarries() {
  std::fill(carriedCount_.begin(), carriedCount_.end(), 0.0);
  std::fill(carriedSum_.begin(), carriedSum_.end(), 0.0);
  std::fill(carriedWeight_.begin(), carriedWeight_.end(), 0.0);
}

// Returns the next free line of the buffer without claiming it; FinishLine does that once the
// values are in.
float* zonalstatistic::StartLine(int year, int month, int day, int hour) {
  int* date = &lineDates_[4 * static_cast<std::size_t>(linesUsed_)];
  date[0] = year;
  date[1] = month;
  date[2] = day;
  date[3] = hour;
  record_.year = year;
  record_.month = month;
  record_.day = day;
  record_.hour = hour;
  return &lineValues_[static_cast<std::size_t>(linesUsed_) * static_cast<std::size_t>(lineStride_)];
}

void zonalstatistic::FinishLine() {
  ++linesUsed_;
  if (linesUsed_ >= capacity_) FlushBuffer();
}

void zonalstatistic::EndStep(int year, int month, int day, int hour) {
  if (!active_) return;
  const bool carries = stepsPerLine_ >= 2;
  // Must precede the zone values, so that these cover the line so far and not just this step.
  if (carries) AddCarries(0);

  const bool complete = stepsInLine_ == stepsPerLine_;
  float* line = complete ? StartLine(year, month, day, hour) : nullptr;
  const bool zoneColumns = type_ == kMeanZones || type_ == kSumZones;
  const bool listColumns = type_ == kMeanList || type_ == kSumList;

  auto zoneValue = [this](int z) {
    const ZoneRecord& zone = zones_[z];
    // A zone that received no value gives 0 instead of a division by zero.
    return zone.n > 0 ? zone.sx / zone.RelCellSum : 0.0;
  };
  currentValue_ = 0;
  for (int z = 1; z <= zoneCount_; ++z) {
    const double value = zoneValue(z);
    // Weighted by area share: values 8 and 4 with shares 0.25 and 0.75 add 2 and 3 to a total of
    // 5. This runs in unfinished lines too, so currentValue_ then holds the result so far.
    currentValue_ += value * zones_[z].rel;
    if (complete && zoneColumns) {
      line[z] = static_cast<float>(value);
      latest_[z] = value;
    }
  }
  if (complete && listColumns) {
    for (int j = 1; j <= listCount_; ++j) {
      const double value = zoneValue(listMap_[j]);
      line[j] = static_cast<float>(value);
      latest_[j] = value;
    }
  }

  if (carries) StoreCarries(0);

  if (complete) {
    // The total follows the zone columns; for the types without zone columns it is column 1.
    const int total = ZoneColumns() + 1;
    line[total] = static_cast<float>(currentValue_);
    latest_[total] = currentValue_;
    valuesPerLine_ = total;
    if (carries) ClearCarries();
    stepsInLine_ = 0;
    // Comes last, as it may write the buffer at once and needs the values and valuesPerLine_ in
    // place.
    FinishLine();
  }
}

void zonalstatistic::FlushBuffer() {
  if (!active_ || linesUsed_ == 0) return;
  platform::IgnoreInterrupts();
  *messages_ << "write " << fileName_;
  // Appends behind the header, so WriteHeader has to run before the first flush; its mode "w"
  // would discard lines already written.
  OpenFile("a+");
  std::FILE* out = file_.get();
  for (int i = 0; i < linesUsed_; ++i) {
    const int* date = &lineDates_[4 * static_cast<std::size_t>(i)];
    std::fprintf(out, "%2ld\t%2ld\t%2ld\t%2ld", static_cast<long>(date[0]), static_cast<long>(date[1]),
                 static_cast<long>(date[2]), static_cast<long>(date[3]));
    const float* values = &lineValues_[static_cast<std::size_t>(i) * static_cast<std::size_t>(lineStride_)];
    for (int k = 1; k <= valuesPerLine_; ++k) {
      // A precision above 98 prints six significant digits: 0.000012345 appears as 1.2345e-05,
      // where four fixed decimals would show 0.0000.
      if (precision_ > 98)
        std::fprintf(out, "\t%.6g", static_cast<double>(values[k]));
      else
        std::fprintf(out, "\t%.*f", precision_, static_cast<double>(values[k]));
    }
    std::fputc('\n', out);
  }
  CloseFile();
  *messages_ << "(" << (valuesPerLine_ + 4) * linesUsed_ * 4 << " of " << kBufferBytes << " buffer-bytes)\n";
  platform::InstallApplicationHandler();
  linesUsed_ = 0;
}

int zonalstatistic::FreeRegistryRecord(const StatRegistry* registry, int size) {
  if (!registry) return size;
  const int last = std::min(size, static_cast<int>(registry->size()));
  for (int i = 0; i < last; ++i)
    if ((*registry)[i].latest == nullptr) return i;
  // A result equal to size means that no record is free; the same holds without a registry.
  return size;
}

int zonalstatistic::WriteHeader(const std::string& title, const std::string& moduleName, StatRegistry* registry,
                                int size) {
  if (!active_) return -1;
  // The action in force before (normally the application's handler) comes back afterwards.
  platform::InterruptsIgnored interruptsIgnored;
  OpenFile("w");

  // The length limit applies to the registry title alone, as the file below gets the full text.
  // The pointer is renewed because the assignment may move the characters.
  title_ = (title + "_submodel:" + moduleName).substr(0, 1199);
  record_.title = title_.c_str();
  const int index = FreeRegistryRecord(registry, size);
  // The copy shares the value arrays, so later results of EndStep are visible through the registry
  // without another call.
  if (registry && index < size) (*registry)[index] = record_;

  std::FILE* out = file_.get();
  const int columns = ZoneColumns();
  // Three lines head the file: zone codes, title and area shares, the first and third with four
  // leading date columns to match the data lines.
  std::fputs("YY\tMM\tDD\tHH", out);
  for (int k = 1; k <= columns; ++k) {
    const ZoneRecord& zone = zones_[ZoneOfColumn(k)];
    std::fprintf(out, "\t\"%.0lf\"", zone.zonenwert);
    latest_[k] = 0;
    accumulator_[k] = 0;
    zoneCodes_[k] = static_cast<int>(zone.zonenwert);
    areaShares_[k] = zone.rel;
  }
  std::fputs("\ttot_average\n", out);
  std::fprintf(out, "%s_submodel:%s\n", title.c_str(), moduleName.c_str());
  std::fputs("--\t--\t--\t--", out);
  for (int k = 1; k <= columns; ++k) std::fprintf(out, "\t%.7lf", zones_[ZoneOfColumn(k)].rel);
  std::fputs("\t1.0000\n", out);

  // The total has no zone, so it takes code 0 and the whole area as its share.
  const int total = columns + 1;
  latest_[total] = 0;
  accumulator_[total] = 0;
  zoneCodes_[total] = 0;
  areaShares_[total] = 1;

  CloseFile();
  return index;
}

void zonalstatistic::ClearMemory() {
  if (!active_) return;
  // Has to come before active_ is cleared and the buffers go, since FlushBuffer needs both.
  if (linesUsed_ > 0 && valid_) FlushBuffer();
  active_ = false;
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<int>().swap(lineDates_);
  std::vector<float>().swap(lineValues_);
  std::vector<double>().swap(latest_);
  std::vector<double>().swap(accumulator_);
  std::vector<double>().swap(areaShares_);
  std::vector<int>().swap(zoneCodes_);
  std::string().swap(title_);
  std::vector<int>().swap(listMap_);
  std::vector<double>().swap(carriedCount_);
  std::vector<double>().swap(carriedSum_);
  std::vector<double>().swap(carriedWeight_);
  std::vector<ZoneRecord>().swap(zones_);
  // Drops the pointers into the arrays just released.
  record_ = StatRegistryRecord{};
}
