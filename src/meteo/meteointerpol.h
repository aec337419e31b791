#pragma once
// The interpolator of one meteorological variable (one name of "[meteo_names]"): it
// reads its section, opens its input files at the start date, owns the result grid
// registered under the variable name, and every step turns the current record of its
// input into that grid, writes the grid outputs and a zonal statistics file.
//
// The class is split by topic: meteointerpol.cpp (construction, section, statistics,
// the step frame, life cycle), meteointerpol_inputs.cpp (station files, grid list,
// regression files, their buffers and the advance from record to record) and
// meteointerpol_methods.cpp (anisotropy, average station distances, the value of a
// cell and of a point). The per-cell arithmetic is in interpolation.h.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/CFile.h"
#include "framework/ModelDate.h"
#include "framework/SubmodelSettings.h"
#include "framework/modelobject.h"
#include "framework/zonalstatistic.h"
#include "meteo/TSplines.h"
#include "meteo/interpolation.h"

// One station data file (also the grid list of method 9).
struct StationSet {
  std::string fileName;
  std::string controlLine;       // the section's line that names the file
  int additionalColumns = 0;     // tokens after the date that every row skips
  int count = 0;                 // stations n
  std::vector<double> altitude;  // [1..n], m
  std::vector<double> x;         // [1..n], as the model grid's coordinates
  std::vector<double> y;
  // Rotated station coordinates of the anisotropy, and each station's distance from
  // the lower-left corner (the plain coordinates when the ratio is 1).
  std::vector<double> xRotated;
  std::vector<double> yRotated;
  std::vector<double> cornerDistance;
  std::vector<double> current;  // [0..n] current values; missing ones are the marker
  ModelDate date;               // of the current record
  bool allValuesEqual = false;  // every valid current value is the same (or none is valid)

  // The row buffer: records 1..buffered of at most capacity, read index, and where
  // in the file the next refill goes on.
  int capacity = 1;
  int buffered = 0;
  int readIndex = 1;
  long offset = 0;
  long lineNumber = 0;              // line of the file that `offset` stands at
  std::vector<ModelDate> rowDates;  // [1..capacity]
  std::vector<float> rowValues;     // record i, station k at (i - 1) * (n + 1) + k

  // Method 9: the grid file of the current row, and the list file, open from its
  // first advance to the end of the data.
  std::string gridFileName;
  CFile gridList;
};

// One regression file: per record the coefficients of three elevation zones.
struct RegressionSet {
  std::string fileName;
  bool ascii = false;
  long offset = 0;
  long lineNumber = 0;
  int capacity = 4095;
  int buffered = 0;
  int readIndex = 4096;
  struct Record {
    ModelDate date;
    std::array<float, 12> values{};  // [1..11] a1, b1, h1, a2, b2, h2, a3, b3, c0, cx, cy
  };
  std::vector<Record> records;  // [1..capacity]
  // The current coefficients: a[1..3], b[1..3] (elements 0 and 4 stay 0), the zone
  // limits and the plane.
  std::array<float, 5> a{};
  std::array<float, 5> b{};
  float h1 = 0;
  float h2 = 0;
  float c0 = 0;
  float cx = 0;
  float cy = 0;
};

class meteointerpol : public modelobject {
 public:
  // Methods of the section's first line.
  enum Method {
    kIdw = 1,
    kRegression = 2,
    kIdwRegression = 3,
    kThiessen = 4,
    kBilinear = 5,
    kBilinearResiduals = 6,
    kSpline = 7,
    kSplineResiduals = 8,
    kReadGrid = 9
  };

  // Reads the section "[<name>]", opens the inputs at the start date and registers
  // the result grid in the grid-table record resultIndex. The status is 0 or the code
  // of the failure, which is thrown as well.
  meteointerpol(int& status, const std::string& name, const SubmodelSettings& settings, int resultIndex);
  ~meteointerpol() override = default;
  meteointerpol(const meteointerpol&) = delete;
  meteointerpol& operator=(const meteointerpol&) = delete;

  virtual void SetStationWarningSwitch(int value) { stationWarnings_ = value; }
  virtual void SetMinToIntEndHours(float hours) { minToIntEndHoursOfData_ = hours; }
  // The date of the current record.
  virtual ModelDate GetMeteoDate() const { return date_; }
  // Fills the result grid for the date, which must be the object's own (code 52),
  // and adds the step to the statistics.
  virtual void Interpolate(int hour, int day, int month, int year);
  virtual void WriteResultGrid();
  // Advances every input to its next record (after all modules of a step).
  virtual void ReadNextTimeStep();
  virtual bool IsEndOfData() const { return endOfData_; }
  // Interrupt menu choice 1: the data end after the step in hand.
  virtual void StopAtCurrentDate();
  virtual void FlushStatistics();
  void ClearMemory() override;

  // The interpolator's value at a point (coordinates of the model grid, z the
  // elevation); the missing marker when there is none.
  float InterpolateAtPoint(double x, double y, double z);

  int GetMethod() const { return method_; }
  float GetNodataValue() const { return nodataValue_; }
  float MissingMarker() const { return missing_; }
  // The anisotropy: slope of the main axis (radians after construction) and ratio b/a.
  float AnisotropySlope() const { return slope_; }
  float AnisotropyRatio() const { return ratio_; }
  const std::string& Name() const { return name_; }
  const std::string& DescriptionLine() const { return description_; }
  const StationSet& Stations(int set) const { return sets_.at(static_cast<std::size_t>(set)); }
  StationSet& Stations(int set) { return sets_.at(static_cast<std::size_t>(set)); }
  int RegressionSetCount() const { return static_cast<int>(regressions_.size()) - 1; }
  const RegressionSet& Regression(int set) const { return regressions_.at(static_cast<std::size_t>(set)); }
  RegressionSet& Regression(int set) { return regressions_.at(static_cast<std::size_t>(set)); }
  int ResultIndex() const { return resultIndex_; }
  // The current coefficients of regression set `set` (methods 2 and 3): zone limits
  // h1, h2 and a[0..3], b[0..3]; every output is the missing marker for the other
  // methods.
  void GetRegressionParameters(int set, float& h1, float& h2, float a[4], float b[4]) const;

  // Readers of the input files, called by the constructor and the advance; open to
  // tests of the files.
  virtual void ReadStationDescription(int set);
  virtual void FindStartDateInStationFile(int set);
  virtual void FindStartDateInGridList();
  virtual void FindStartDateInRegressionFile(int set);
  virtual void FillStationBuffer(int set);
  virtual void FillRegressionBuffer(int set);
  virtual void NextStationRecord(int set);
  virtual void NextRegressionRecord(int set);
  virtual void ReadNextGridName();

  // Written back by the precipitation correction before the step interpolates
  // (meteointerpol_corrections.cpp): h2, a[0..3] and b[0..3] of regression set `set`
  // for methods 2 and 3 (h1, c0, cx and cy stay), and the AllValuesEqual flags of the
  // station sets after their current values were changed.
  void SetRegressionParameters(int set, float h2, const float a[4], const float b[4]);
  void StationValuesChanged();

 private:
  // AllValuesEqual of a set from its current values 1..n: the smallest and the
  // largest valid value are equal as floats, or none is valid.
  void UpdateAllValuesEqual(StationSet& s) const;
  // Construction.
  void Construct(const SubmodelSettings& settings);
  void ReadControlSection();
  void ReadStationFileLines();
  void ReadScenarioSection();
  std::string BuildDescription() const;
  void CreateStatistics(const SubmodelSettings& settings);
  void OpenStationInputs();
  // The second station set of methods 6 and 8 must describe the same stations (73).
  void CompareStationSets() const;
  void OpenRegressionInputs();

  // Methods (meteointerpol_methods.cpp).
  void CreateRotatedCoordinateGrids();
  void SetupAnisotropy();
  void ComputeAverageStationDistances();
  // The weights of every basin cell's stations in range, when they fit the budget.
  void BuildIdwCache();
  void PrepareScenarios();
  void LoadScenarioGrid(int month);
  float ScenarioValueAt(int row, int column, double x, double y) const;
  // The value of basin cell (row, column), the cell-th of the basin in row order,
  // before scaling, limits and scenario.
  float MethodValueAt(int row, int column, std::size_t cell) const;
  float CellScenarioValue(int row, int column, std::size_t cell) const;
  // IDW of set 0 at the cell's method coordinates (the warning line, when asked for,
  // begins "x=").
  float IdwOfCell(int row, int column, std::size_t cell, bool warn) const;
  void WarnNoStation(int row, int column, const char* head) const;
  float IdwRegressionAt(int row, int column, std::size_t cell) const;
  // Methods 6 and 8: gradient plus elevation times residual.
  float CombinedValueAt(int row, int column, std::size_t cell) const;
  const char* ValidOf(int set) const;
  // The number of every row's first basin cell in row order, once.
  void IndexBasinCells();
  // Fills the result grid and the statistics of the step.
  void FillCells();
  float IdwAt(int set, double x, double y, std::vector<double>* weights) const;
  float IdwAnisotropicAt(int set, double x, double y, std::vector<double>* weights) const;
  float ThiessenAt(int set, double x, double y) const;
  // Which stations of set 0 have a value this step, and what follows from it.
  void UpdateValidity();
  // The nearest stations (Thiessen) and the nearest scenario point of every basin cell.
  void BuildNearestCaches();
  float FinishValue(float value, int row, int column, double x, double y) const;

  // Elevation regression of methods 2 and 3 (meteointerpol_regression.cpp).
  // The region and weight grids of the regression regions, at construction.
  void SetupRegressionRegions();
  // a1 of the regression set that the cell's rank-1 region uses is missing.
  bool RegressionMissingAt(int row, int column) const;
  float RegressionAt(int row, int column, double x, double y, double z) const;

  // Station meshes of methods 5 to 8 (meteointerpol_mesh.cpp): the orientation,
  // the windows around a station and the bilinear methods 5 and 6.
  void EstimateMeshOrientation();
  void ChooseLookUpStations(int setCount);
  int FindStationInWindow(double px, double py, double xlo, double xhi, double ylo, double yhi) const;
  static int AnyStationUnassigned(const std::vector<int>& flags, int n);
  float BilinearAt(int set, int row, int column, double x, double y) const;

  // Spline methods 7 and 8 (meteointerpol_spline.cpp).
  void BuildSplineMesh();
  // The splines of the step's station values resampled onto the result grid (and
  // the second grid of method 8), before the cells.
  void ResampleSplines();
  // The spline value of set 0 (or set 1) at a cell, the model nodata where the
  // spline does not reach.
  float SplineAt(int set, int row, int column) const;

  // Inputs (meteointerpol_inputs.cpp).
  void EndData(const std::string& what);
  void TakeStationRecord(StationSet& s);

  std::string name_;
  int resultIndex_ = 0;
  int stationWarnings_ = 0;
  float minToIntEndHoursOfData_ = 0;

  // The section.
  int method_ = 0;
  std::vector<StationSet> sets_;            // one, or two for methods 6 and 8
  std::vector<RegressionSet> regressions_;  // [1..count]; element 0 unused
  std::string resultFileName_;
  int writeCode_ = 0;
  float scaling_ = 1;
  std::string statisticsFileName_;
  int statcode_ = 0;
  float nodataValue_ = 0;  // positive magnitude; values below -nodata are missing
  float missing_ = -1;     // -nodata - 1
  float idwWeight_ = 2;
  int idwMode_ = 2000;
  float idwFraction_ = 0;
  float maxDistance_ = 0;  // squared when the idw-weight is exactly 2
  float slope_ = 0;        // degrees as read, radians after construction
  float ratio_ = 1;        // anisotropy b/a
  interpolation::Limits limits_;
  interpolation::Scenario scenario_;            // SzenUse, SzenMeth and the points
  std::vector<std::string> scenarioGridNames_;  // [1..12] for SzenMeth 5 and 6
  int scenarioMonth_ = 0;                       // month of the loaded scenario grid
  FloatGrid* scenarioGrid_ = nullptr;

  std::string description_;
  std::unique_ptr<zonalstatistic> statistics_;
  FloatGrid* result_ = nullptr;
  const FloatGrid* coordX_ = nullptr;  // "CoordX", "CoordY": the cell coordinates
  const FloatGrid* coordY_ = nullptr;
  const FloatGrid* cellX_ = nullptr;  // the coordinates of the methods (rotated for anisotropy)
  const FloatGrid* cellY_ = nullptr;
  int rotatedXIndex_ = 0;
  int rotatedYIndex_ = 0;
  const FloatGrid* elevation_ = nullptr;
  double averageHorizontal_ = -9999;  // H, average distance to the next station right of it
  double averageVertical_ = -9999;    // V, to the next station above

  ModelDate date_;
  bool endOfData_ = false;

  // Per-cell caches of the step, for the basin cells in row order.
  interpolation::IdwCache idwCache_;
  interpolation::NearestCache nearestCache_;
  std::vector<int> nearestScenario_;      // nearest scenario point of every basin cell, -1 none
  std::vector<char> valid_;               // [0..n] set 0's station is valid this step
  std::vector<char> valid1_;              // the same for set 1 (methods 6 and 8)
  interpolation::Stations stepStations_;  // set 0 as the methods of the step see it
  float equalValue_ = 0;                  // the first valid value of the step
  std::vector<double> scratch_;           // weight buffer of the point and uncached cells
  std::vector<std::size_t> firstCell_;    // [row] number of the row's first basin cell
  std::vector<unsigned char> counted_;    // [cell] 1 when the cell has a value this step

  // Elevation regression (meteointerpol_regression.cpp).
  // The region grids of ranks 1..3 ("regression_regions", "regression_regions2",
  // "regression_regions3") and their weights ("regression_weights1".."3"), resolved
  // at construction; the first regionRanks_ of them are used, none without regions.
  std::array<const FloatGrid*, 4> regionCodes_{};
  std::array<const FloatGrid*, 4> regionWeights_{};
  int regionRanks_ = 0;

  // Station meshes (meteointerpol_mesh.cpp).
  // The look-up stations of methods 5 and 6, one grid per station set: for every
  // cell the station numbers of its upper-right, upper-left, lower-left and
  // lower-right corners (0 = none), side by side.
  std::vector<Matrix<std::array<int, 4>>> lookUp_;

  // Spline methods (meteointerpol_spline.cpp).
  // The station mesh of set 0, mesh rows x mesh columns, each column from top to
  // bottom: the station of every node, its x' and y', the step's values of the set
  // being resampled (gaps hold splines::kGap) and their second derivatives.
  int meshRows_ = 0;
  int meshColumns_ = 0;
  Matrix<int> meshStation_;
  FloatGrid meshX_;
  FloatGrid meshY_;
  FloatGrid meshValues_;
  FloatGrid meshDerivatives_;
  std::unique_ptr<TSplines> splines_;  // none without stations
  FloatGrid residualSpline_;           // method 8: the spline of set 1, rows x columns
};
