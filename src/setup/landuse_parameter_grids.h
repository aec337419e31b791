#pragma once
// The land-use parameter grids of the set-up: for every vegetation layer the
// parameters of the day (root depth, leaf area index, cover, resistances,
// roughness), the balance vegetation period and the state of the dynamic phenology,
// filled for the start date and updated at the end of every day with the root-zone
// stores of the soil model. The grids belong to the grid table; the set-up object
// owns this object and the land-use table.

#include <memory>
#include <string>
#include <vector>

#include "framework/ModelDate.h"
#include "framework/memory_handling.h"
#include "framework/modelobject.h"
#include "setup/landuse_table_entry.h"

// The soil model's grids of the root-zone rescaling (all null while it is off).
struct RootZoneGrids {
  FloatGrid* SBold = nullptr;  // relative filling after the last soil step
  FloatGrid* SSP = nullptr;    // saturated share of the root zone
  FloatGrid* nFKia = nullptr;  // capacity of the inactive store, mm
  FloatGrid* SBia = nullptr;   // relative filling of the inactive store
  bool Complete() const { return SBold && SSP && nFKia && SBia; }
};

// The date of a land-use day, with what every cell needs of it, computed once.
struct LanduseDay {
  int day = 0;
  int month = 0;
  int year = 0;
  int julianDay = 0;  // by the Gregorian calendar; 0 with an empty land-use table
  int february = 28;  // days of February in the year
};

class LanduseParameterGrids {
 public:
  // The grids of one vegetation layer.
  struct Layer {
    FloatGrid* rootDepth = nullptr;               // "root_depth", m
    FloatGrid* coverage = nullptr;                // "vegetation_coverage_degree", 0..1
    FloatGrid* leafAreaIndex = nullptr;           // "leaf_area_index"
    FloatGrid* canopyResistance = nullptr;        // "SurfaceCanopyResistance", s/m
    FloatGrid* interceptionResistance = nullptr;  // "SurfaceIntercepResistance", s/m
    FloatGrid* roughness = nullptr;               // "RoughnessLength", m
    FloatGrid* vegetationStart = nullptr;         // Julian day the balance period began; -1 before, 0 none
    FloatGrid* vegetationStop = nullptr;          // Julian day it ended; -1 before
    FloatGrid* vegetationDuration = nullptr;      // model steps counted in the period
    // Phenology state, with dynamic phenology only.
    FloatGrid* forcingSum = nullptr;        // "SumOfForcingUnits"
    FloatGrid* phenoStart = nullptr;        // "Pheno_start", Julian day; negative while not found
    FloatGrid* chillingSum = nullptr;       // "SumOfChillingUnits"
    FloatGrid* forcingThreshold = nullptr;  // "FStar_ForcingThreshold"
    Grid3D* startTimes = nullptr;           // "MultipleStartTimes": reached day per sample, [0] a threshold
    FloatGrid* leafFall = nullptr;          // leaf-fall day of model 4, 0 before (layer 1: "StartDayOfLeaveFall")
  };

  // What one step of the time loop hands to the update.
  struct Step {
    ModelDate date;           // the date of the step
    ModelDate current;        // the set-up object's current date: that of the step before
    int timeInterval = 1440;  // minutes of the step (of evapotranspiration)
    RootZoneGrids soil;
    bool theta = false;                          // the soil-moisture stress of the phenology from "MeanThetaInRootZone"
    FloatGrid* availableSoilMoisture = nullptr;  // "available_soil_moisture", mm
    FloatGrid* soilStorage = nullptr;            // "soil_storage", 0..1
    int endYearFebruary = 28;                    // the set-up's February, for the phenology's day of the year
  };

  // owner: the set-up object, whose grid table, messages, output interval and dates
  // the grids use. table: the land-use table [0..n]. registered: the set-up's count
  // of the records it filled, raised by every grid registered here.
  LanduseParameterGrids(modelobject& owner, std::vector<landuse_table_entry>& table, int& registered);

  // Creates the grids of `layers` vegetation layers, whose land-use grids (table
  // positions) are layerLanduse[1..layers], and fills them for the start date, or for
  // the day before it when continuesEarlierRun.
  void Create(int layers, const std::vector<FloatGrid*>& layerLanduse, const FloatGrid* zone,
              const FloatGrid* elevation, bool continuesEarlierRun = false);
  // Every step after the modules: the day's mean temperature and the steps of the
  // balance vegetation period; at the last step of a day the phenology, the
  // parameters of the new day and the root-zone stores. Returns the date that the
  // owner keeps as its current date.
  ModelDate Update(const Step& step);
  // Writes the reached sample days of layer 1 ("_End") and lets go of every grid.
  void Release();

  bool Created() const { return !layers_.empty(); }
  int LayerCount() const { return static_cast<int>(layers_.size()) - 1; }
  const Layer& LayerGrids(int L) const { return layers_.at(static_cast<std::size_t>(L)); }
  int DailyMeanCount() const { return dailyMeanCount_; }

 private:
  // Land-use table position of a layer cell, 0 for an empty cell (any value outside 1..n).
  int LanduseAt(float value) const;
  int EntryCount() const { return static_cast<int>(table_.size()) - 1; }
  LanduseDay DayOf(const ModelDate& date) const;
  // The day among the entry's samples for a cell; an error of the fix points names a
  // hole of the elevation model as its cause.
  SamplePosition Locate(const landuse_table_entry& e, int julianDay, float altitude, int L, int r, int c,
                        bool reportCell) const;
  int FreeRecord();
  FloatGrid& RegisterGrid(const std::string& label);
  FloatGrid& LookUpGrid(const std::string& label, bool& created);
  // A layered grid [0..layers] per cell for the record: the value in basin cells, nodata elsewhere.
  Grid3D& NewLayeredGrid(int record, int layers, float basinValue);

  // Creation, in this order.
  void ScanTable();
  void CreateEvaporationGrids();
  void CreateTemperatureGrids();
  // The grids of layer L; the state grids made here (not given) are noted in fresh.
  void CreateLayerGrids(int L, Layer& fresh, bool& freshStartTimes);
  void LinkDynamicEntries();
  // The groups of shifted fix points of every layer cell, for the entries whose fix
  // points follow the altitude alone.
  void FindFixpointGroups();
  void FillForStartDate(const std::vector<Layer>& fresh, const std::vector<bool>& freshStartTimes,
                        const ModelDate& date);
  void CreateLeafFallGrids();
  // The reached days of a new cell array.
  void FillStartTimes(const landuse_table_entry& entry, int julianDay, float* days, float startDay) const;

  // The steps of the update.
  void AccumulateDayTemperature(int timeInterval, bool theta);
  void ReportParameters(const ModelDate& date, const ModelDate& current) const;
  void UpdateMovingAverage();
  void UpdateDynamicPhenology(int dayOfYear);
  void UpdateLayerParameters(const LanduseDay& day, const RootZoneGrids& soil, FloatGrid* availableSoilMoisture,
                             FloatGrid* soilStorage);
  void FlagVegetationOutputs(const ModelDate& current);
  void CountVegetationSteps();

  template <typename F>
  void ForBasinCells(F&& f) const {
    const float nodata = owner_.Nodata();
    for (const BasinRow row : owner_.Basin()) {
      const float* zone = (*zone_)[row.row];
      for (int c = row.first; c <= row.last; ++c)
        if (zone[c] > nodata) f(row.row, c);
    }
  }

  modelobject& owner_;
  std::vector<landuse_table_entry>& table_;
  int& registered_;
  const FloatGrid* zone_ = nullptr;
  const FloatGrid* elevation_ = nullptr;
  std::vector<FloatGrid*> layerLanduse_;  // [0..layers]

  std::vector<Layer> layers_;  // [1..layers]; empty before the grids exist
  // The per-layer references that the dynamic land-use entries carry, [0..layers].
  std::vector<Grid3D*> startTimeGrids_;
  std::vector<FloatGrid*> phenoStartGrids_;
  std::vector<FloatGrid*> forcingThresholdGrids_;
  std::vector<FloatGrid*> forcingSumGrids_;
  FixpointCells fixpointCells_;
  // The rows of every layer's grids at the row of the daily update, [0..layers].
  struct LayerRow {
    const float* landuse = nullptr;
    float* rootDepth = nullptr;
    float* leafAreaIndex = nullptr;
    float* coverage = nullptr;
    float* canopyResistance = nullptr;
    float* interceptionResistance = nullptr;
    float* roughness = nullptr;
    float* vegetationStart = nullptr;
    float* vegetationStop = nullptr;
    float* vegetationDuration = nullptr;
  };
  std::vector<LayerRow> layerRows_;
  std::vector<std::unique_ptr<FloatGrid>> leafFallOfLowerLayers_;  // layers 2.. (not in the grid table)
  std::vector<int> startTimesRecords_;                             // records of "MultipleStartTimes"<L>
  int startTimesRecord_ = 0;                                       // record of "MultipleStartTimes1"
  FloatGrid* albedo_ = nullptr;
  FloatGrid* evaporationResistance_ = nullptr;  // "SurfaceEvaporationResistance" of layer 1, s/m
  FloatGrid* temperatureAverage_ = nullptr;     // "TemperatureAVG": the day's mean temperature so far, deg C
  FloatGrid* leafFallStart_ = nullptr;          // "StartDayOfLeaveFall", Julian day, 0 before
  FloatGrid* movingAverage_ = nullptr;          // "TemperatureMOVAVG7", deg C
  Grid3D* temperatureHistory_ = nullptr;        // its layers: [0] cold-day counter, [1..7] the last daily means
  int movingAverageRecord_ = 0;
  int dailyMeanCount_ = 0;  // daily means in the 7-day mean, 0..7
  // "temperature" is interpolated by a module made after the set-up: it is looked
  // up at the first update.
  FloatGrid* temperature_ = nullptr;
  FloatGrid* meanTheta_ = nullptr;  // "MeanThetaInRootZone" (the theta variant only)
  bool thetaLookedUp_ = false;
  int maxSampleCount_ = 0;         // largest sample count of the land-use table
  bool dynamicPhenology_ = false;  // an entry of method 3 to 6
  bool cellStartTimes_ = false;    // an entry of method 5 or 6
};
