#pragma once
// A statistics output: per step the weighted mean of a quantity over the cells of
// every zone (subbasin), aggregated over a number of steps per line, kept in a
// memory buffer and appended to a tab-separated text file when the buffer is full,
// when asked and at the end of the run. Its latest values are visible to the rest of
// the program through the statistics registry.

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/CFile.h"
#include "framework/StatRegistry.h"
#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"

class zonalstatistic {
 public:
  // Kinds of aggregation (statcode / 1000): which columns a line has and whether the
  // steps of a line are averaged or summed.
  enum Type {
    kOff = -1,
    kMeanTotal = 1,
    kMeanZones = 2,
    kSumTotal = 3,
    kSumZones = 4,
    kMeanList = 5,
    kSumList = 6,
  };

  static constexpr int kBufferBytes = 262143;
  static constexpr int kTotalOnlyLines = 10922;
  static constexpr float kNodata = -9999.0f;

  // statcode <= 1000 switches the output off; otherwise type = statcode / 1000 and
  // steps per line = statcode % 1000. The zone records [0..zoneCount] are copied:
  // their n, sx and RelCellSum are this output's working sums. listCodes holds the
  // output-list codes at [1..listCount] in ascending order. A failure is reported
  // through status (1); the output then stays invalid and does nothing.
  zonalstatistic(int statcode, std::ostream& messages, int& status, const FloatGrid* weightGrid, int nrows, int ncols,
                 const std::vector<ZoneRecord>& zones, int zoneCount, int precision, std::string fileName,
                 int listCount, const std::vector<int>& listCodes);
  virtual ~zonalstatistic() = default;
  zonalstatistic(const zonalstatistic&) = delete;
  zonalstatistic& operator=(const zonalstatistic&) = delete;

  // Opens the statistics file with the stdio mode; code 15 when it cannot be opened.
  virtual void OpenFile(const char* mode);
  // Code 16 when the file cannot be closed.
  virtual void CloseFile();
  // Appends the buffered lines to the file and empties the buffer.
  virtual void FlushBuffer();

  // Adds one basin cell of zone index z to the step. The weight is the cell's value
  // of the weight grid (when the cell lies in the grid and is not nodata), else 1.
  // Runs per cell and step: inline, no virtual call.
  void AddValue(int row, int column, int z, double value) {
    if (!active_) return;
    ZoneRecord& zone = zones_[static_cast<std::size_t>(z)];
    zone.n += 1;
    double weight = 1;
    if (weightGrid_ && row >= 1 && row <= nrows_ && column >= 1 && column <= ncols_) {
      const float cell = (*weightGrid_)[row][column];
      if (cell > kNodata) weight = cell;
    }
    zone.sx += value * weight;
    zone.RelCellSum += weight;
  }

  // Starts a step: the working sums of every zone become 0.
  void NewStep();
  // Ends a step with its date; completes a line after the steps per line.
  virtual void EndStep(int year, int month, int day, int hour);
  // Creates the file with its three header lines and enters the output into the
  // first free registry record among 0..size-1; returns that record's index (size
  // when none is free), -1 when the output is off.
  virtual int WriteHeader(const std::string& title, const std::string& moduleName, StatRegistry* registry, int size);
  // Writes the lines still buffered and frees the buffers; the output is off afterwards.
  virtual void ClearMemory();

  bool IsOn() const { return active_; }
  int GetType() const { return type_; }
  int StepsPerLine() const { return stepsPerLine_; }
  int Capacity() const { return capacity_; }
  int LinesBuffered() const { return linesUsed_; }
  const std::string& FileName() const { return fileName_; }
  const StatRegistryRecord& RegistryRecord() const { return record_; }

 protected:
  bool IsMeanType() const { return type_ == kMeanTotal || type_ == kMeanZones || type_ == kMeanList; }
  // Number of zone columns of a line: every zone, the zones of the output list, or none.
  int ZoneColumns() const;
  // Zone index of zone column k (1..ZoneColumns()).
  int ZoneOfColumn(int k) const { return type_ == kMeanZones || type_ == kSumZones ? k : listMap_[k]; }
  // Starts a buffer line with the date; the date is also kept in the registry record.
  float* StartLine(int year, int month, int day, int hour);
  // Counts the completed line and flushes when the buffer is full.
  void FinishLine();
  // Adds the carried sums of the steps before to the zones 'first'..count (the counts
  // and weights only for the mean types).
  void AddCarries(int first);
  void StoreCarries(int first);
  void ClearCarries();
  // Index of the first free registry record among 0..size-1, or size.
  static int FreeRegistryRecord(const StatRegistry* registry, int size);

  std::ostream* messages_;
  bool active_ = false;  // on and validly constructed
  int valid_ = 0;
  std::vector<ZoneRecord> zones_;  // this output's own copy [0..zoneCount]

  // Line buffer: capacity + 1 lines of a date (year, month, day, hour) and the values
  // [1..valuesPerLine_] of the line, in one block each.
  std::vector<int> lineDates_;
  std::vector<float> lineValues_;
  int lineStride_ = 0;

  StatRegistryRecord record_;
  std::vector<double> latest_;
  std::vector<double> accumulator_;
  std::vector<double> areaShares_;
  std::vector<int> zoneCodes_;
  std::string title_;

  int capacity_ = 0;
  int linesUsed_ = 0;
  int valuesPerLine_ = 0;
  const FloatGrid* weightGrid_ = nullptr;
  int nrows_ = 0;
  int ncols_ = 0;
  int zoneCount_ = 0;
  int precision_ = 0;
  int type_ = kOff;
  int stepsPerLine_ = 0;
  int listCount_ = 0;
  std::vector<int> listCodes_;  // [1..listCount]
  std::string fileName_;
  CFile file_;
  double currentValue_ = 0;
  int stepsInLine_ = 0;
  std::vector<double> carriedCount_;  // [0..zoneCount], only with steps per line >= 2
  std::vector<double> carriedSum_;
  std::vector<double> carriedWeight_;
  std::vector<int> listMap_;  // [1..listCount]: zone index of each output-list code
};
