#pragma once
// Base of every model object: a module name and message stream, line-oriented
// reading of the control file, the shared table of named memory grids, the current
// and end date, the log file and the common error messages. The grid-file services
// are in gridfiles.cpp, the grid outputs by write code in gridoutputs.cpp.

#include <array>
#include <cstdio>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CFile.h"
#include "framework/ModelDate.h"
#include "framework/ZoneRecord.h"
#include "framework/gridinfo.h"
#include "framework/memory_handling.h"

class landuse_table_entry;
class soil_table_entry;
class multilayer_landuse_entry;

// Header statistics of a written grid (header floats 7..12).
struct GridStats {
  float count = 0;  // sum of the weights of the counted cells
  float minimum = 0;
  float maximum = 0;
  float sum = 0;                // weighted
  float mean = 0;               // sum / count, or -9999 when the count is 0
  float standardDeviation = 0;  // -9999 when the count is 2 or less; never negative
};

// Running, weighted statistics of grid cells; only values above nodata + 1 count.
struct RunningGridStats {
  double count = 0;  // sum of weights
  double minimum = 0;
  double maximum = 0;
  double sum = 0;
  double sumSquares = 0;
  double nodata = 0;
  bool started = false;  // a value has been counted (it seeded minimum and maximum)

  void Add(double value, double weight) {
    if (!(value > nodata + 1)) return;
    count += weight;
    sum += value * weight;
    sumSquares += weight * (value * value);
    if (!started) {
      minimum = maximum = value;
      started = true;
    } else if (value < minimum) {
      minimum = value;
    } else if (value > maximum) {
      maximum = value;
    }
  }
};

class modelobject : public memory_handling {
 public:
  modelobject(std::ostream& messages, std::string controlFileName);
  ~modelobject() override = default;

  // Appends a dated line with the text to "modell.log" in the working directory.
  virtual void WriteLog(std::string_view text);
  virtual void SetEndDate(int year, int month, int day, int hour);
  virtual void SetOutputInterval(int hours) { outputInterval = hours; }
  virtual int GetOutputInterval() const { return outputInterval; }
  virtual float GetMinToIntEndHours() const { return minToIntEndHours; }

  // Grid table. FindGrid returns 0 when the label is absent; GetGrid and its twins
  // stop the run with code 33.
  virtual int FindGrid(std::string_view label) const;
  virtual int GetGrid(std::string_view label);
  virtual int GetGridOneOf3(std::string_view label1, std::string_view label2, std::string_view label3);
  virtual int GetGridOneOf4(std::string_view label1, std::string_view label2, std::string_view label3,
                            std::string_view label4);
  virtual void RegisterGrid(int index, const std::string& fileName, FloatGrid* grid, Grid3D* grid3d, int layers,
                            const std::string& label, int writeCode);
  virtual void FreeGrid(int index);

  // Grid files. Binary rasters hold a header of twelve little-endian 32-bit floats
  // (ncols, nrows, xllcorner, yllcorner, cellsize, nodata, then count, minimum,
  // maximum, sum, mean and standard deviation of the written cells) followed by the
  // rows, top row (row 1) first. Every file operation ignores the interrupt signal
  // while the file is open and restores the handling in force before on return.
  // Failures print their message and throw ModelError with codes 21 to 27, 18, 61.

  // Reads an ASCII raster (file begins with "ncol") or a binary raster into
  // grid[1..nrows][1..ncols]. The file must fit the model grid (code 24). With
  // allocate set, grid receives a new matrix; otherwise grid must already hold at
  // least nrows x ncols cells (code 22 when it does not). Fill code 1 replaces the
  // file's nodata by the model's and fills nodata holes inside the basin from their
  // neighbourhood, logging each one in "modell.log". Opening is tried six times,
  // 200 ms apart (code 21).
  virtual void ReadGrid(const std::string& file, FloatGrid& grid, int fillCode, bool allocate, bool verbose);
  // Writes grid as a binary raster. Sets the caller's cells outside the row extents
  // to nodata and stamps the header with the statistics of the cells inside them,
  // weighted by "RelCellArea" when the object has it.
  virtual void WriteGrid(const std::string& file, FloatGrid& grid);
  // WriteGrid for a double grid: each value is written (and counted) as a float.
  virtual void WriteDoubleGrid(const std::string& file, DoubleGrid& grid);
  // Reads a layered binary raster (header float 12 = layer count L, then L + 1
  // values per cell) into a new grid; returns L. Its measures must equal the
  // model's exactly (code 24).
  virtual int Read3DGrid(const std::string& file, Grid3D& grid);
  // Writes layers 0..layers of every cell of grid as a layered binary raster;
  // layers must not exceed grid.layers().
  virtual void Write3DGrid(const std::string& file, const Grid3D& grid, int layers);

  // Running grid statistics (the header statistics of WriteGrid).
  void InitGridStats(double nodataValue);
  void AddGridStat(double value, double weight) { gridStats.Add(value, weight); }
  GridStats GetGridStats() const;

  // Grid outputs by write code, once per step for grid-table record index: the grid
  // itself (units digit), sums or means per run, year, month or day (tens), run
  // minimum and maximum (hundreds), vegetation-period sum or mean (thousands), at the
  // object's current date. Output names are derived from the record's file name.
  virtual void WriteGridOutputs(int index);
  // WriteGridOutputs, then the record's layered grid by its units digit.
  virtual void Write3DGridOutputs(int index);

  // Control-file errors: print the message and throw.
  [[noreturn]] virtual void ControlFileError(std::string_view what, std::string_view where);
  [[noreturn]] virtual void WriteError(std::string_view fileName, int code);
  [[noreturn]] virtual void ReadError(std::string_view fileName, int code);

  // Reads the value that stands first on the current line of the file and discards
  // the rest of the line into the line buffer; stops with code 17 when the value
  // cannot be read. Returns the number of values read (1, or 2 for a pair).
  int ReadParameter(std::FILE* file, int& target, std::string_view what);
  int ReadParameter(std::FILE* file, long& target, std::string_view what);
  int ReadParameter(std::FILE* file, float& target, std::string_view what);
  int ReadParameter(std::FILE* file, double& target, std::string_view what);
  int ReadParameter(std::FILE* file, std::string& target, std::string_view what);
  // A single character: the very next one, blanks and line ends included.
  int ReadParameter(std::FILE* file, char& target, std::string_view what);
  template <typename T>
  int ReadParameter(T& target, std::string_view what) {
    return ReadParameter(controlFile.get(), target, what);
  }
  template <typename A, typename B>
  int ReadParameterPair(std::FILE* file, A& first, B& second, std::string_view what);
  template <typename A, typename B>
  int ReadParameterPair(A& first, B& second, std::string_view what) {
    return ReadParameterPair(controlFile.get(), first, second, what);
  }

  // Positions the control file at the line after the section head; with report set
  // a missing section stops the run with code 17, otherwise it returns false.
  virtual bool FindSection(std::string_view section, bool report);

  virtual double LinearInterpolate(double x0, double y0, double x1, double y1, double x) const;
  virtual void SetInitialized(int flag) { initialised = flag; }
  int IsInitialized() const { return initialised; }
  virtual void ClearMemory();

  const std::string& ModuleName() const { return moduleName; }
  const std::string& ControlFileName() const { return controlFileName; }
  // The rest of the control-file line after the value last read.
  const std::string& LineBuffer() const { return lineBuffer; }
  std::ostream& Messages() const { return *messages; }
  // The open control file (null when closed), for readers that take whole lines.
  std::FILE* ControlFileHandle() const { return controlFile.get(); }

 protected:
  std::ostream& MemoryMessages() override { return *messages; }
  std::string_view MemoryOwnerName() const override { return moduleName; }

  // Opens the control file for reading ("rt"); false when it cannot be opened.
  bool OpenControlFile();
  // Closes the control file; false when closing fails.
  bool CloseControlFile();

  int initialised = 0;
  std::ostream* messages;
  std::string moduleName;
  std::vector<int> outputList = {0};  // [0] = count, [1..count] the subbasin codes of "[output_list]"
  float minToIntEnd = 0;              // minutes from the data's hour stamp to the end of the step
  float minToIntEndHours = 0;
  std::string controlFileName;
  CFile controlFile;
  std::string lineBuffer;
  int ncols = 0;
  int nrows = 0;
  float xllcorner = 0;
  float yllcorner = 0;
  float cellsize = 0;
  float nodata = 0;
  FloatGrid* relCellArea = nullptr;  // "RelCellArea" when present: the weight of cells in statistics
  std::vector<ZoneRecord>* zones = nullptr;
  const std::vector<int>* zoneRank = nullptr;    // zone code -> index in zones
  const std::vector<int>* regionRank = nullptr;  // region code -> rank
  const std::vector<RowExtent>* rowExtents = nullptr;  // [1..nrows]
  int zoneCount = 0;
  int highestZoneCode = 0;
  ModelDate current;
  ModelDate start;
  ModelDate end;
  int endKey = 0;
  const std::vector<multilayer_landuse_entry>* multilayerTable = nullptr;
  const std::vector<landuse_table_entry>* landuseTable = nullptr;
  const std::vector<soil_table_entry>* soilTable = nullptr;
  GridTable* gridTable = nullptr;
  int outputInterval = 0;
  std::array<float, 12> gridHeader{};  // header of the grid file last read or written
  RunningGridStats gridStats;

 private:
  template <typename T>
  int ReadValue(std::FILE* file, T& target, const char* format, std::string_view what);
  int FindLabel(std::string_view label) const;
  int GetGridOneOf(std::initializer_list<std::string_view> labels);
  [[noreturn]] void MissingGridError(std::string_view label);
  // The zone grid (record 1); code 33 when it is not in memory.
  const FloatGrid& ZoneGrid();
  // First and last basin column of row r, clamped to 1..ncols (first > last: none);
  // the whole row when the object has no row extents.
  RowExtent BasinColumns(int r) const;
  void CheckMeasures(const std::string& file, CFile& in, bool exact);
  void FillHoles(const std::string& file, FloatGrid& grid, float fileNodata, bool verbose);
  template <typename T>
  void WriteGridRows(const std::string& file, Matrix<T>& grid, bool lineEnds);
  bool EndOfRun() const;
  bool EndOfDay() const;
  void AggregateOutputs(gridinfo& record, const FloatGrid& zone);
  void VegetationOutputs(gridinfo& record, const FloatGrid& zone);
  void PeriodOutputs(gridinfo& record, const FloatGrid& zone);
};

// Offset of the first occurrence of part in text; 0 when it does not occur
// (and also when it occurs at offset 0).
int FindSubstringPos(std::string_view text, std::string_view part);
// Characters start .. start + last of text (last + 1 characters); text unchanged when last < 0.
std::string CutStringAt(const std::string& text, int start, int last);

namespace controlfile {
// Formatted reads of one value from a control file, with the results of fscanf:
// 1 read, 0 no match, EOF at the end of the file.
int Scan(std::FILE* file, int& target);
int Scan(std::FILE* file, long& target);
int Scan(std::FILE* file, float& target);
int Scan(std::FILE* file, double& target);
int Scan(std::FILE* file, std::string& target);
int Scan(std::FILE* file, char& target);
// Reads and returns the rest of the current line (without its line end).
std::string RestOfLine(std::FILE* file);
}  // namespace controlfile

template <typename A, typename B>
int modelobject::ReadParameterPair(std::FILE* file, A& first, B& second, std::string_view what) {
  int count = controlfile::Scan(file, first);
  if (count == 1 && controlfile::Scan(file, second) == 1) count = 2;
  if (count != 2) ControlFileError(what, moduleName);
  lineBuffer = controlfile::RestOfLine(file);
  return count;
}
