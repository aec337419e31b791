#pragma once
// One reservoir or lake at the outlet of a routing element: the k-th SP entry of a
// routing description. It keeps its water volume, releases water by a rule table of
// volume and season (section "[abstraction_rule_reservoir_<code>]", rule_table.h)
// and writes the balance of every step to its series file. In lake mode the
// reservoir is the set of cells of the grid "lake_codes" that carry its code: it
// builds the level-volume table of the lake basin from the elevation model and the
// largest ponding storage ("W_V_Table_<code>.dat", lake_table.h), takes its volume
// every step from the ponding storage of its cells, spreads its level back over
// them and adds the lake's vertical fluxes to its balance.
//
// Order of use (by the routing element): Init; ReadParameters, InitLake,
// WriteOutputHeader and the start volume (LakeVolumeFromGrid with readgrids, else
// DistributeLakeLevel of V0) while the SP entry is taken; ReadAbstractionRule and
// the first rule outflow after all descriptions; every step ComputeTimeStep and,
// outside initialization passes, AddOutputLine; FlushOutput(1) on a flush and at
// the clean-up. The storage-content file reads and writes the contents between
// set-up and the first step (ReadStorageState, WriteStorageState).
//
// A run carries no substances: the contents are the water volume alone.

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/Settings.h"
#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"
#include "routing/lake_table.h"
#include "routing/routing_descriptions.h"
#include "routing/rule_table.h"

// The grids of lake mode, resolved by the routing module at set-up.
struct LakeGrids {
  const FloatGrid* codes = nullptr;              // "lake_codes": the reservoir code of lake cells
  FloatGrid* pond = nullptr;                     // "ponding_storage" (or "ponding_storage_top") [mm]
  const FloatGrid* maxPond = nullptr;            // "max_ponding_storage" [mm]
  const FloatGrid* soilZones = nullptr;          // "zonegrid_soilmodel": subbasin codes
  const FloatGrid* elevation = nullptr;          // "[elevation_model]" [m a.s.l.]
  const FloatGrid* realTranspiration = nullptr;  // "real_transpiration1" [mm per step]
  const Grid3D* layerOutflow = nullptr;          // "q_down", optional [mm per step]
  const FloatGrid* baseflow = nullptr;           // "baseflow", optional [mm per step]
  const FloatGrid* inputWater = nullptr;         // "throughfall0", "snowcover_outflow" or "precipitation" [mm]
  const FloatGrid* cellSizeX = nullptr;          // "CellSizeX" [m], optional: else the grid's cell size
  const FloatGrid* cellSizeY = nullptr;          // "CellSizeY" [m], optional
};

// What a reservoir takes from its element.
struct ReservoirSetting {
  std::ostream* messages = nullptr;
  int outletCode = 0;                                  // TG code of the element
  const std::vector<int>* zoneIndex = nullptr;         // subbasin code -> index 1..n of the soil model's list
  const std::vector<RowExtent>* rowExtents = nullptr;  // [1..nrows] basin columns
  GridGeometry geometry;
  int lakeFlag = 0;   // 1: lake mode
  int readgrids = 0;  // 1: the start volume comes from the ponding grid
  LakeGrids grids;
};

class SP_class {
 public:
  // Buffer of the series file [bytes]; a row holds 35 doubles.
  static constexpr int kBufferBytes = 262143;
  static constexpr int kValuesPerRow = 30;

  // One term of the balance of a step: volume [m3], depth over the lake [mm] and
  // rate [m3/s].
  struct Term {
    double m3 = 0;
    double mm = 0;
    double m3s = 0;
  };
  struct Balance {
    double A = 0;  // lake area [m2], 0 outside lake mode
    Term Qin, Qout, Irrig, QGW, ETR, PREC, dV, Abstr, Err;
  };

  SP_class() = default;
  virtual ~SP_class() = default;

  virtual void Init(const ReservoirSetting& setting);
  // The SP entry: code, series file, V0 (and C0, unused without substances).
  virtual void ReadParameters(const routingtext::ReservoirEntry& entry);
  // "[abstraction_rule_reservoir_<code>]" from the control file (34, 17).
  virtual void ReadAbstractionRule(std::FILE* controlFile);
  virtual void FindSection(std::FILE* controlFile, const std::string& name);
  // Lake mode: the lake cells and the level-volume table, written to
  // "W_V_Table_<code>.dat" (213, 224, 225). Nothing outside lake mode.
  virtual void InitLake();
  virtual double LevelFromVolume(double volume) const;
  virtual double VolumeFromLevel(double level) const;
  // The water on the lake cells [m3] (lake mode); 0 outside it.
  virtual double SumLakeVolume() const;
  virtual void DistributeLakeLevel(double volume);
  virtual void LakeVolumeFromGrid();
  // The rule outflow [m3/s] for the inflow Q [m3/s] at the date.
  virtual double GetRuleOutflow(double Q, float dt, int year, int month, int day, int hour);
  // One step: dt [min], irrigation and abstraction volumes [m3], inflow [m3/s].
  virtual void ComputeTimeStep(float dt, double irrigation, double abstraction, double inflow, int year, int month,
                               int day, int hour);
  virtual void WriteOutputHeader();
  virtual void AddOutputLine(int year, int month, int day, int hour);
  virtual void FlushOutput(int flag);
  static double Mix(double c1, double c2, double Q1, double Q2);

  // The contents for the storage-content file: [0] the water volume [m3], then the
  // substance values (none in a run).
  int ContentCount() const { return static_cast<int>(spcontent_.size()); }
  double Content(int t) const { return spcontent_[static_cast<std::size_t>(t)]; }
  void SetContent(int t, double value) { spcontent_[static_cast<std::size_t>(t)] = value; }
  // One reservoir line of the routing block: each content "%lg ", then
  // " (reservoir <index>)\n".
  void WriteStorageState(std::FILE* file, int index) const;
  // Reads the contents of that line ("%lf " each) and passes over the rest of the
  // line; false when a value cannot be read.
  bool ReadStorageState(std::FILE* file);

  // What the reservoir holds, for the element and the tests.
  int Code() const { return code_; }
  double Volume() const { return spcontent_[0]; }
  double RuleOutflow() const { return ruleOutflow_; }
  void SetRuleOutflow(double outflow) { ruleOutflow_ = outflow; }
  const Balance& StepBalance() const { return balance_; }
  const rules::RuleTable& Rules() const { return rules_; }
  const lake::LevelVolumeTable& LevelVolume() const { return table_; }
  int LakeCellCount() const { return static_cast<int>(cells_.size()); }
  const std::string& FileName() const { return fileName_; }
  int BufferedRows() const { return bufferedRows_; }
  int BufferRows() const { return bufferRows_; }
  bool LakeMode() const { return lakeMode_; }
  int Readgrids() const { return readgrids_; }

 private:
  struct LakeCell {
    int row = 0;
    int col = 0;
    float sx = 0;  // cell size in x [m]
    float sy = 0;  // cell size in y [m]
  };
  [[noreturn]] void Stop(const std::string& message, int code) const;
  float CellSizeX(int row, int col) const;
  float CellSizeY(int row, int col) const;

  std::ostream* messages_ = nullptr;
  int outletCode_ = 0;
  int code_ = 0;
  const std::vector<int>* zoneIndex_ = nullptr;
  const std::vector<RowExtent>* rowExtents_ = nullptr;
  GridGeometry geometry_;
  bool lakeMode_ = false;
  int readgrids_ = 0;
  LakeGrids grids_;

  std::vector<double> spcontent_ = std::vector<double>(1, 0.0);  // [0] water volume [m3]
  std::vector<double> previous_ = std::vector<double>(1, 0.0);   // contents at the start of the step
  double ruleOutflow_ = 0;                                       // [m3/s]
  int date_[4] = {0, 0, 0, 0};                                   // year, month, day, hour

  rules::RuleTable rules_;
  std::vector<LakeCell> cells_;  // the lake cells in row-major order
  lake::LevelVolumeTable table_;
  Balance balance_;

  std::string fileName_;
  int bufferRows_ = 0;
  std::vector<double> buffer_;  // rows of 4 date values and kValuesPerRow values
  int bufferedRows_ = 0;
};
