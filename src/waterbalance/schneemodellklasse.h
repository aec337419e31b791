#pragma once
// The snow and glacier model, module "snow_model". Per cell and step it splits the
// precipitation into rain and snow, keeps the solid and liquid storages of the snow
// cover, melts it by one of four methods (degree-day, wind-dependent degree-day,
// energy balance with rain on snow or a seasonal degree-day factor with refreezing,
// the same with the vapour pressure of the air) and releases the water the snow
// cannot hold: "snowcover_outflow", the input water of the modules after it. It keeps
// the snow days, the age of the snow and the albedo of every cell. On glacier cells
// (grid "ice_firn": 1 ice, 2 firn) snow, firn and ice melt by degree-day factors,
// optionally with radiation; per glacier subbasin the melts pass three linear stores
// whose outflow is that subbasin's glacier runoff in the soil model's runoff table.
//
// Set-up: schneemodellklasse.cpp ("[snow_model]", "[ice_firn]", the grids and
// statistics, "[lake_model]", the hand-overs). Step: schneemodellklasse_step.cpp.
// Arithmetic: snow.h.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/memory_handling.h"
#include "framework/teilmodellklasse.h"
#include "framework/zonalstatistic.h"
#include "waterbalance/snow.h"

class schneemodellklasse : public teilmodellklasse {
 public:
  // Reads "[snow_model]" (and "[ice_firn]" when the grid "ice_firn" exists), looks up
  // the inputs, registers the grids and statistics. The status is 0 or the code of
  // the failure, which is thrown as well: 17 (a value, a section, a melt method
  // outside 1..4), 70 (a glacier method outside 1..2, an "ice_firn" value other than
  // 1, 2 or nodata on a basin cell, glaciers while the model is off), 33, 12, 11, 28,
  // 63, 1, 103.
  schneemodellklasse(int& status, const SubmodelSettings& settings);
  ~schneemodellklasse() override;
  schneemodellklasse(const schneemodellklasse&) = delete;
  schneemodellklasse& operator=(const schneemodellklasse&) = delete;

  void InitTracers(int& status, int count, const std::vector<tracer_info>* table, StatRegistry* registry,
                   int registryHighest) override;
  void FreeTracers() override;
  void TimeStep(int hour, int day, int month, int year) override;
  void FlushStatistics() override;
  // Writes the statistics lines still buffered and frees the grids and statistics.
  void ClearMemory() override;

  // Hand-overs of the application, each ignored while the model is off.
  // The exposure factor grid (null unless the exposure correction hands it out).
  virtual void SetRadiationCorrectionGrid(const FloatGrid* grid);
  // SSNOW, for the snow evaporation; null while the model is off.
  virtual FloatGrid* GetSolidStorageGrid();
  // The soil model's runoff per subbasin (row 0, mm per step) and the subbasin list
  // whose indices its columns are, ranked from "zonegrid_soilmodel" (33 when that grid
  // is missing): the glacier subbasins are those of this list. Every step writes the
  // glacier runoff of these subbasins into row 0, before the soil step adds the
  // runoff of their soil cells.
  virtual void SetZoneRunoffTable(FloatGrid* table, const ZoneTables& columns);
  // "[lake_model]": the lake and pond grids when the lake model is on; 28, 17, 11.
  virtual void ReadLakeModelSection(const std::string& section);

  // Seasonal factors of the day (day and month of the step).
  float MeltFactor(int day, int month) const;
  float SnowRadiationFactor(int day, int month) const;
  float IceRadiationFactor(int day, int month) const;
  static float SaturationVapourPressure(float T) { return snow::SaturationVapourPressure(T); }

  const snow::Parameters& Parameters() const { return parameters_; }
  bool HasGlacierPart() const { return glacierPart_; }
  const snow::GlacierParameters& Glacier() const { return glacier_; }
  // Line 43 of the section: 1 reads the seven state grids from their files.
  int StorageSwitch() const { return storageSwitch_; }

  // One subbasin of the glacier list (the runoff table's, or the zone grid's until
  // that is handed over).
  struct GlacierSubbasin {
    float Qice = 0;  // mm per step: outflows of the three linear stores
    float Qfirn = 0;
    float Qsnow = 0;
    bool glacier = false;      // has glacier cells
    double weight = 0;         // of all its cells
    double glacierWeight = 0;  // of its glacier cells
    int statisticsZone = 0;    // its index in the statistics (the zone grid's list), 0 when it has none
  };
  int GlacierSubbasinCount() const { return static_cast<int>(subbasins_.size()) - 1; }
  const GlacierSubbasin& Subbasin(int j) const { return subbasins_.at(static_cast<std::size_t>(j)); }
  // The glacier runoff of subbasin j in the last step, mm per step over the subbasin.
  float GlacierRunoff(int j) const { return glacierRunoff_.at(static_cast<std::size_t>(j)); }

 private:
  enum Grid { kSSNOW, kSLIQ, kSSTO, kDays, kAge, kSnowRate, kRainRate, kOutflow, kMelt, kFirn, kIce, kGridCount };
  // In the order of creation, which is the order of the flush.
  enum Statistic {
    kOutflowStatistic,
    kMeltStatistic,
    kStorageStatistic,
    kDaysStatistic,
    kAgeStatistic,
    kSnowStatistic,
    kRainStatistic,
    kAlbedoStatistic,
    kFirnStatistic,
    kIceStatistic,
    kGlacierStatistic,
    kStatisticCount
  };
  struct GridFile {
    std::string name;
    int writeCode = 0;
  };
  struct StatisticsFile {
    std::string name;
    int code = 0;
  };

  void Construct(const SubmodelSettings& settings);
  void StopForGlaciersWhileOff();
  void ReadSection();
  void CreateStatistics(int first, int last);
  void ReadGlacierSection();
  void CheckGlacierGrid();
  void LookUpInputs();
  void CreateGrids();
  void RaiseRainLimit();
  // The glacier subbasins on a subbasin list: the zones of the grid ranked by rank,
  // with the codes of records.
  void MarkGlacierSubbasins(const FloatGrid& zones, const std::vector<int>& rank,
                            const std::vector<ZoneRecord>& records, int count);
  int FreeRecord();
  float WeightOf(int row, int column) const;

  // The step.
  void GlacierStores(int hour, int day, int month, int year);
  void WriteStepOutputs();

  // "[snow_model]".
  snow::Parameters parameters_;
  float z0_ = 0;  // read, without effect
  float RMFMIN_ = 0, RMFMAX_ = 0;
  float rmfMean_ = 0, rmfAmplitude_ = 0;  // of the seasonal melt factor
  std::array<GridFile, kGridCount> gridFiles_;
  std::array<StatisticsFile, kStatisticCount> statisticsFiles_;
  int storageSwitch_ = 0;

  // "[ice_firn]".
  bool glacierPart_ = false;
  snow::GlacierParameters glacier_;
  float Aice_min_ = 0, Aice_max_ = 0, Asnow_min_ = 0, Asnow_max_ = 0;
  float snowRadiationMean_ = 0, snowRadiationAmplitude_ = 0;
  float iceRadiationMean_ = 0, iceRadiationAmplitude_ = 0;
  float kice_els_ = 1, kfirn_els_ = 1, ksnow_els_ = 1;   // steps
  double iceDecay_ = 0, firnDecay_ = 0, snowDecay_ = 0;  // exp(-1 / k)
  float QiceInitial_ = 0, QfirnInitial_ = 0, QsnowInitial_ = 0;

  StatRegistry* registry_ = nullptr;
  int registryHighest_ = 0;

  // Inputs, owned by the grid table or other modules.
  const FloatGrid* precipitation_ = nullptr;
  const FloatGrid* temperature_ = nullptr;
  const FloatGrid* nightTemperature_ = nullptr;  // "temperature_night", or the temperature itself
  const FloatGrid* wind_ = nullptr;              // methods 2..4
  const FloatGrid* vapour_ = nullptr;            // method 4
  FloatGrid* albedo_ = nullptr;                  // shared: written on every basin cell
  std::vector<const FloatGrid*> landuse_;        // [1..layers] "landuse<k>": positions in the land-use table
  const FloatGrid* elevation_ = nullptr;
  const FloatGrid* iceFirn_ = nullptr;
  const FloatGrid* radiation_ = nullptr;   // "global_radiation", glacier method 2
  const FloatGrid* correction_ = nullptr;  // exposure factor
  const FloatGrid* lakeCodes_ = nullptr;   // with the lake model on
  const FloatGrid* pond_ = nullptr;
  int lakeFlowControl_ = 0;
  std::vector<const FloatGrid*> substanceInputs_;  // [1..substances], null: "!!_no_entry_!!"

  // Grids of the module, owned by the grid table.
  std::array<FloatGrid*, kGridCount> grids_{};
  std::array<int, kGridCount> gridIndex_{};
  std::array<std::unique_ptr<zonalstatistic>, kStatisticCount> statistics_;

  // The glacier list [0..count] and what a step sums per subbasin over its glacier
  // cells (weighted): the ice and firn melt and the outflow of the snow on them.
  const FloatGrid* runoffZones_ = nullptr;        // the zone grid, or "zonegrid_soilmodel"
  const std::vector<int>* runoffRank_ = nullptr;  // code -> index of the list
  std::vector<GlacierSubbasin> subbasins_;
  std::vector<int> glacierList_;  // indices of the subbasins with glacier cells
  std::vector<double> iceSum_, firnSum_, snowSum_;
  std::vector<float> glacierRunoff_;
  FloatGrid* runoffTable_ = nullptr;  // the soil model's `zone_runoff_table`
};
