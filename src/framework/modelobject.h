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

#include "framework/BasinRows.h"
#include "framework/CFile.h"
#include "framework/ModelDate.h"
#include "framework/Settings.h"
#include "framework/SubmodelSettings.h"
#include "framework/ZoneRecord.h"
#include "framework/gridinfo.h"
#include "framework/memory_handling.h"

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

class modelobject : public memory_handling {
 public:
  modelobject(std::ostream& messages, std::string controlFileName);
  ~modelobject() override = default;

  // Appends a dated line with the text to "modell.log" in the working directory.
  virtual void WriteLog(std::string_view text);
  virtual void SetEndDate(int year, int month, int day, int hour);
  virtual void SetOutputInterval(int hours) { outputInterval_ = hours; }
  virtual int GetOutputInterval() const { return outputInterval_; }
  virtual float GetMinToIntEndHours() const { return minToIntEndHours_; }

  // Grid table. FindGrid returns 0 when the label is absent; GetGrid and its twins
  // stop the run with code 33.
  virtual int FindGrid(std::string_view label) const;
  virtual int GetGrid(std::string_view label);
  virtual int GetGridOneOf3(std::string_view label1, std::string_view label2, std::string_view label3);
  virtual int GetGridOneOf4(std::string_view label1, std::string_view label2, std::string_view label3,
                            std::string_view label4);
  virtual void RegisterGrid(int index, const std::string& fileName, FloatGrid* grid, Grid3D* grid3d, int layers,
                            const std::string& label, int writeCode);
  // Empties the record and releases the grids that the table owns for it.
  virtual void FreeGrid(int index);
  // Creates a zero-filled grid [1..nrows][1..ncols] owned by the grid table and
  // registers it in the record (code 12 for a record outside 1..499).
  FloatGrid& CreateGrid(int index, const std::string& fileName, const std::string& label, int writeCode);
  // Reads the file of a registered record (ReadGrid with the fill code) into a grid
  // owned by the grid table, which becomes the record's data.
  FloatGrid& ReadRecordGrid(int index, int fillCode);
  // The grid of the label, looked up like GetGrid; code 33 with its message when no
  // record holds the label or the record has no grid.
  FloatGrid& RequireGrid(std::string_view label);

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
  void AddGridStat(double value, double weight) { gridStats_.Add(value, weight); }
  GridStats GetGridStats() const;

  // Grid outputs by write code, once per step for grid-table record index: the grid
  // itself (units digit), sums or means per run, year, month or day (tens), run
  // minimum and maximum (hundreds), vegetation-period sum or mean (thousands), at the
  // object's current date. Output names are derived from the record's file name.
  virtual void WriteGridOutputs(int index);
  // WriteGridOutputs, then the record's layered grid by its units digit.
  virtual void Write3DGridOutputs(int index);
  // The outputs of one of several writes within a step: the sample joins the sums
  // and extremes, and the grids of every call (units 1 and 2) are written, the dated
  // ones named with nameHour in place of the current hour. The writes of the end of a
  // day, a period or the run are left to the step's own WriteGridOutputs.
  void WriteSubStepGridOutputs(int index, int nameHour);
  // Writes the grid of record index again under its file name when its units digit
  // is 3 and the step of the end of the run has written it: for a state grid that
  // later modules of that step still changed, so that the file holds the state the
  // run ends with.
  void RewriteEndOfRunGrid(int index);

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
    return ReadParameter(controlFile_.get(), target, what);
  }
  template <typename A, typename B>
  int ReadParameterPair(std::FILE* file, A& first, B& second, std::string_view what);
  template <typename A, typename B>
  int ReadParameterPair(A& first, B& second, std::string_view what) {
    return ReadParameterPair(controlFile_.get(), first, second, what);
  }

  // Positions the control file at the line after the section head; with report set
  // a missing section stops the run with code 17, otherwise it returns false.
  virtual bool FindSection(std::string_view section, bool report);

  virtual void SetInitialized(int flag) { initialised_ = flag; }
  int IsInitialized() const { return initialised_; }
  virtual void ClearMemory();

  const std::string& ModuleName() const { return moduleName_; }
  const std::string& ControlFileName() const { return controlFileName_; }
  // The rest of the control-file line after the value last read.
  const std::string& LineBuffer() const { return lineBuffer_; }
  std::ostream& Messages() const { return *messages_; }
  // The open control file (null when closed), for readers that take whole lines.
  std::FILE* ControlFileHandle() const { return controlFile_.get(); }

  // Read-only access to the shared settings of the object.
  const GridGeometry& Geometry() const { return geometry_; }
  int Rows() const { return geometry_.nrows; }
  int Columns() const { return geometry_.ncols; }
  float Nodata() const { return geometry_.nodata; }
  float CellSize() const { return geometry_.cellsize; }
  const ZoneTables& Zones() const { return zones_; }
  // The regression regions; null tables without a region grid.
  const RegionTables& Regions() const { return regions_; }
  // The rows of the basin with their first and last basin column.
  BasinRows Basin() const { return BasinRows(zones_.rowExtents, geometry_.nrows, geometry_.ncols); }
  const ModelTables& Tables() const { return tables_; }
  const ModelPeriod& Period() const { return period_; }
  const ModelDate& CurrentDate() const { return current_; }
  int EndKey() const { return endKey_; }
  // The shared grid table; null only for objects that work without one.
  GridTable* Grids() const { return gridTable_; }
  // "RelCellArea" when present: the weight of cells in statistics and grid headers.
  const FloatGrid* RelCellArea() const { return relCellArea_; }
  float MinToIntEnd() const { return minToIntEnd_; }
  // [0] = count, [1..count] the subbasin codes of "[output_list]".
  const std::vector<int>& OutputList() const { return outputList_; }
  // The header of the grid file last read or written.
  const std::array<float, 12>& LastGridHeader() const { return gridHeader_; }

 protected:
  std::ostream& MemoryMessages() override { return *messages_; }
  std::string_view MemoryOwnerName() const override { return moduleName_; }

  // Opens the control file for reading ("rt"); false when it cannot be opened.
  bool OpenControlFile();
  // Opens the named file as the object's control file with the stdio mode.
  bool OpenControlFile(const std::string& name, const char* mode) { return controlFile_.Open(name, mode); }
  // Reads the rest of the current control-file line into the line buffer.
  void ReadRestOfLine() { lineBuffer_ = controlfile::RestOfLine(controlFile_.get()); }
  // Closes the control file; false when closing fails.
  bool CloseControlFile();

  void SetModuleName(std::string name) { moduleName_ = std::move(name); }
  void SetControlFileName(std::string name) { controlFileName_ = std::move(name); }
  void SetGeometry(const GridGeometry& geometry) { geometry_ = geometry; }
  void SetZoneTables(const ZoneTables& zones) { zones_ = zones; }
  void SetRegionTables(const RegionTables& regions) { regions_ = regions; }
  void SetTables(const ModelTables& tables) { tables_ = tables; }
  void SetStartDate(const ModelDate& date) { period_.start = date; }
  void SetCurrentDate(const ModelDate& date) { current_ = date; }
  void SetGridTable(GridTable* table) { gridTable_ = table; }
  void SetRelCellArea(const FloatGrid* weights) { relCellArea_ = weights; }
  // Minutes from the data's hour stamp to the end of the step (and the same in hours).
  void SetMinToIntEnd(float minutes) {
    minToIntEnd_ = minutes;
    minToIntEndHours_ = minutes / 60;
  }
  void SetOutputList(std::vector<int> list) { outputList_ = std::move(list); }
  // Takes the shared settings of a module: output interval, min_to_int_end, output
  // list, grid table, zone and region tables, geometry, period and tables, and
  // "RelCellArea" when the grid table holds it.
  void TakeSettings(const SubmodelSettings& settings);

 private:
  template <typename T>
  int ReadValue(std::FILE* file, T& target, const char* format, std::string_view what);
  int FindLabel(std::string_view label) const;
  // Code 12 with its message for a record outside 1..499.
  void CheckRecordIndex(int index);
  int GetGridOneOf(std::initializer_list<std::string_view> labels);
  [[noreturn]] void MissingGridError(std::string_view label);
  // The zone grid (record 1); code 33 when it is not in memory.
  const FloatGrid& ZoneGrid();
  void CheckMeasures(const std::string& file, CFile& in, bool exact);
  void FillHoles(const std::string& file, FloatGrid& grid, float fileNodata, bool verbose);
  template <typename T>
  void WriteGridRows(const std::string& file, Matrix<T>& grid, bool lineEnds);
  template <typename T>
  void WriteOpenGridRows(const std::string& file, CFile& out, Matrix<T>& grid, bool lineEnds);
  void WriteOpen3DGrid(const std::string& file, CFile& out, const Grid3D& grid, int layers);
  // Closes and removes a grid file whose writing failed, and says so.
  void RemoveUnfinished(const std::string& file, CFile& out);
  bool EndOfRun() const;
  bool EndOfDay() const;
  // The outputs of a record named at nameHour; a sub-step's leave out the writes of the
  // end of a day, a period or the run.
  void WriteGridOutputsOf(int index, int nameHour, bool subStep);
  void AggregateOutputs(gridinfo& record, const FloatGrid& zone);
  void VegetationOutputs(gridinfo& record, const FloatGrid& zone);
  void PeriodOutputs(gridinfo& record, const FloatGrid& zone);

  int initialised_ = 0;
  std::ostream* messages_;
  std::string moduleName_;
  std::vector<int> outputList_ = {0};
  float minToIntEnd_ = 0;
  float minToIntEndHours_ = 0;
  std::string controlFileName_;
  CFile controlFile_;
  std::string lineBuffer_;
  GridGeometry geometry_;
  const FloatGrid* relCellArea_ = nullptr;
  ZoneTables zones_;
  RegionTables regions_;
  ModelTables tables_;
  ModelPeriod period_;
  ModelDate current_;
  int endKey_ = 0;
  GridTable* gridTable_ = nullptr;
  int outputInterval_ = 0;
  std::array<float, 12> gridHeader_{};
  RunningGridStats gridStats_;
};

// Offset of the first occurrence of part in text; 0 when it does not occur
// (and also when it occurs at offset 0).
int FindSubstringPos(std::string_view text, std::string_view part);
// Characters start .. start + last of text (last + 1 characters); text unchanged when last < 0.
std::string CutStringAt(const std::string& text, int start, int last);

template <typename A, typename B>
int modelobject::ReadParameterPair(std::FILE* file, A& first, B& second, std::string_view what) {
  int count = controlfile::Scan(file, first);
  if (count == 1 && controlfile::Scan(file, second) == 1) count = 2;
  if (count != 2) ControlFileError(what, moduleName_);
  lineBuffer_ = controlfile::RestOfLine(file);
  return count;
}
