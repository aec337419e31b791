#pragma once
// Reader of dated text tables (inflows, abstractions, observed discharge): leading
// lines that do not begin with a digit are skipped, then every record is four
// integers (year, month, day, hour) and as many floats as the first data line holds.
// Only one block of records is in memory; the file is reopened for the next block.

#include <ios>
#include <string>
#include <vector>

struct TimeSeriesRecord {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  std::vector<float> values;  // [0..valueCount-1]
};

class TimeSeriesTable {
 public:
  enum State {
    kNotOpened = 0,
    kMoreData = 1,    // more data may follow the current block
    kLastBlock = 2,   // the current block holds the last records of the file
    kNoFile = 3,      // the file could not be opened
    kNoMoreData = 4,  // the current record is the last one
  };

  TimeSeriesTable() = default;
  // Stores the arguments and opens the table; throws 202 or 201 (see Open).
  TimeSeriesTable(std::string fileName, int kept, long blockBytes);

  // Opens the file, counts the values of the first data line and reads the first
  // block. Returns the number of skipped leading lines, 3 when the file cannot be
  // opened (state 3), 0 when the table was opened before. Throws 202 when no data
  // line follows the leading lines and 201 when the first data line cannot be taken
  // apart.
  int Open(const std::string& fileName, long blockBytes);
  // Advances to the next record; at the end of the block reads the next one; after
  // the last record the state becomes 4 and the record stays.
  void Next();
  std::string GetFileName() const { return fileName_; }
  void ClearMemory();

  int GetState() const { return state_; }
  int ValueCount() const { return valueCount_; }
  int CurrentIndex() const { return current_; }
  int RecordsInBlock() const { return recordsInBlock_; }
  int RecordsPerBlock() const { return static_cast<int>(records_.size()) - 1; }
  int Kept() const { return kept_; }
  // The current record (CurrentIndex() must lie in 0..RecordsInBlock()-1).
  const TimeSeriesRecord& Current() const { return records_[static_cast<std::size_t>(current_)]; }
  // Places the table before the first record of its block, so that Next gives it.
  void StartBeforeFirst() { current_ = -1; }

 private:
  // Reads the next block; false when it held no record (the block before stays).
  bool ReadBlock();
  // Line of the file (1-based) that holds the byte at the position.
  int LineAt(std::streamoff position) const;

  std::string fileName_;
  std::vector<TimeSeriesRecord> records_;  // records per block + 1
  long blockBytes_ = 0;
  int current_ = 0;
  int recordsInBlock_ = 0;
  int valueCount_ = 0;
  std::streamoff nextBlock_ = -1;  // file position at which the next block starts
  int kept_ = 0;
  int state_ = kNotOpened;
  TimeSeriesRecord scratch_;  // a record being read; it joins the block only when complete
};
