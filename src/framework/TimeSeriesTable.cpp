/*
 * Reads a dated text table block by block, so the memory used follows the byte budget and not the
 * length of the file. Open skips the leading lines, measures the first data line, sizes the
 * buffers and loads the first block; Next then steps through the block and calls ReadBlock when it
 * runs out. Between blocks only the byte position nextBlock_ is kept, and state_ decides whether
 * another read is tried.
 */
#include "framework/TimeSeriesTable.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "framework/ModelError.h"

TimeSeriesTable::TimeSeriesTable(std::string fileName, int kept, long blockBytes) : kept_(kept) {
  Open(fileName, blockBytes);
}

int TimeSeriesTable::Open(const std::string& fileName, long blockBytes) {
  if (state_ != kNotOpened) return 0;
  fileName_ = fileName;
  blockBytes_ = blockBytes;
  std::ifstream in(fileName_);
  if (!in) {
    state_ = kNoFile;
    return 3;
  }

  int skipped = 0;
  while (in.good()) {
    const int next = in.peek();
    if (next >= '0' && next <= '9') break;
    if (next == std::char_traits<char>::eof()) break;
    std::string line;
    std::getline(in, line);
    ++skipped;
  }
  // Taken before the first record is parsed, so that ReadBlock reads that line again as data.
  const std::streamoff firstData = in.tellg();
  if (!in.good()) throw ModelError(202);

  TimeSeriesRecord first;
  in >> first.year >> first.month >> first.day >> first.hour;
  if (in.fail()) throw ModelError(201);
  std::string rest;
  if (!in.eof()) std::getline(in, rest);
  std::istringstream values(rest);
  float value = 0;
  int count = 0;
  while (values >> value) ++count;
  in.close();

  valueCount_ = count;
  // At least one record per block, or a tiny budget would never get past the first one.
  const long perBlock = std::max(blockBytes / (4L * valueCount_ + 16), 1L);
  // With blockBytes 1000 and 6 values a record counts as 4 * 6 + 16 = 40 bytes, which gives 25 per
  // block; RecordsPerBlock takes the extra element off again.
  records_.assign(static_cast<std::size_t>(perBlock) + 1, TimeSeriesRecord{});
  for (TimeSeriesRecord& record : records_) record.values.assign(static_cast<std::size_t>(valueCount_), 0.0f);
  scratch_.values.assign(static_cast<std::size_t>(valueCount_), 0.0f);
  nextBlock_ = firstData;
  state_ = kMoreData;
  ReadBlock();
  return skipped;
}

bool TimeSeriesTable::ReadBlock() {
  if (state_ != kMoreData) return false;
  std::ifstream in(fileName_);
  if (!in) {
    // The file went away between two blocks: its data end with the block before.
    std::cout << "error opening " << fileName_ << "\n";
    state_ = kLastBlock;
    return false;
  }
  in.seekg(nextBlock_);

  const int capacity = RecordsPerBlock();
  int counted = 0;
  while (in.good() && counted < capacity) {
    in >> scratch_.year >> scratch_.month >> scratch_.day >> scratch_.hour;
    for (float& value : scratch_.values) in >> value;
    // A record is complete when every field was read, also when the file ends
    // right after its last value.
    if (in.fail()) break;
    TimeSeriesRecord& record = records_[static_cast<std::size_t>(counted)];
    record.year = scratch_.year;
    record.month = scratch_.month;
    record.day = scratch_.day;
    record.hour = scratch_.hour;
    std::copy(scratch_.values.begin(), scratch_.values.end(), record.values.begin());
    ++counted;
  }

  if (in.fail() && !in.eof()) {
    // A token that is not a number ends the data: the records before it stay.
    in.clear();
    // Needs the clear() before it, since tellg returns -1 on a failed stream.
    const std::streamoff position = in.tellg();
    std::string token;
    in >> token;
    std::cout << "error reading " << fileName_ << ", line " << LineAt(position) << ": \"" << token
              << "\" is not a number, the data end before it\n";
    state_ = kLastBlock;
  } else if (in.eof()) {
    state_ = kLastBlock;
  } else {
    // The block filled up before the file ended, even if only blank space follows; the next call
    // then finds no record.
    state_ = kMoreData;
    nextBlock_ = in.tellg();
  }

  // Records pass through scratch_ first, so a read that finds none leaves the previous block and
  // current_ untouched.
  if (counted == 0) return false;
  recordsInBlock_ = counted;
  current_ = 0;
  return true;
}

int TimeSeriesTable::LineAt(std::streamoff position) const {
  std::ifstream in(fileName_);
  int line = 1;
  char c = 0;
  for (std::streamoff i = 0; i < position && in.get(c); ++i)
    if (c == '\n') ++line;
  return line;
}

void TimeSeriesTable::Next() {
  // Holds after StartBeforeFirst as well: -1 moves to 0 when the block has a record.
  if (current_ < recordsInBlock_ - 1) {
    ++current_;
    return;
  }
  if (state_ == kMoreData && ReadBlock()) return;
  state_ = kNoMoreData;
}

void TimeSeriesTable::ClearMemory() {
  // Swapping with an empty temporary gives the memory back, which clear() need not do.
  std::vector<TimeSeriesRecord>().swap(records_);
  std::vector<float>().swap(scratch_.values);
  std::string().swap(fileName_);
  recordsInBlock_ = 0;
  current_ = 0;
}
