#pragma once
// The soil model, module "soil_model". Per cell it keeps the root-zone storage, the
// drainage store, the interflow store, the saturation deficit and an inactive store
// below the root zone; per subbasin of its own subbasin list (from the grid
// "zonegrid_soilmodel") a queue of direct flow delayed by the flow-travel times,
// single linear stores of the direct and the delayed base flow and a base flow from
// the saturated zone in the manner of a topographic-index model. Each step turns
// the input water of every cell into the runoff of every subbasin
// (`zone_runoff_table`, mm per step), which routing reads.
//
// Set-up: bodenmodellklasse.cpp (the section, the subbasin list, the flow-time
// queue, the state grids). Step: bodenmodellklasse_step.cpp. Arithmetic:
// soil_kernels.h. The class is only built as the base of infiltrationsmodellklasse.

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"
#include "framework/teilmodellklasse.h"
#include "framework/zonalstatistic.h"
#include "waterbalance/soil_kernels.h"

class bodenmodellklasse : public teilmodellklasse {
 public:
  // Highest subbasin code, and the most subbasins the list may hold while it is
  // built and when it is done.
  static constexpr int kHighestCode = 32767;
  static constexpr int kMaxListedZones = 16000;
  static constexpr int kMaxSubbasins = 8000;

  // Methods of line 3 of the section: 2 with delayed base flow, any other without.
  static constexpr int kDelayedBaseFlow = 2;

  // Reads "[soil_model]" and sets the model up. The status is 0 or the code of the
  // failure, which is thrown as well. With flow control 0 nothing beyond the head of
  // the section is read.
  bodenmodellklasse(int& status, const SubmodelSettings& settings);
  ~bodenmodellklasse() override;
  bodenmodellklasse(const bodenmodellklasse&) = delete;
  bodenmodellklasse& operator=(const bodenmodellklasse&) = delete;

  void InitTracers(int& status, int count, const std::vector<tracer_info>* table, StatRegistry* registry,
                   int registryHighest) override;
  void FreeTracers() override;
  // One step of every cell and subbasin; stops with 55 when a water table rises
  // into a root zone that was saturated.
  void TimeStep(int hour, int day, int month, int year) override;
  void FlushStatistics() override;
  // Writes the peak-flow grid when the model was initialised, then writes the
  // pending statistics lines and frees everything.
  void ClearMemory() override;

  // Builds the subbasin list from "zonegrid_soilmodel" (codes ranked ascending).
  virtual void BuildZoneList();
  // The storage-content file name when the model is on, else null.
  virtual const std::string* GetStorageFileName() const;
  // `zone_runoff_table` (rows 0..1, columns 0..count + 1) when the flow control is
  // exactly 1, else null.
  virtual FloatGrid* GetZoneRunoffTable();
  // "[lake_model]": links the lake grids when the lake model is on.
  virtual void ReadLakeModelSection(const std::string& section);

  // The soil block of the storage-content file (bodenmodellklasse_storage.cpp).
  // Appends the block to the file that routing has created (or to an older one),
  // through a temporary file and a rename; 61 when that fails.
  virtual void WriteStorageContent();
  // Reads the last soil block of the file: the subbasins and their parameters must
  // be those of the section (71 and the mismatch), the flow-time queues, QDd and,
  // when the block has them, QD, QBB and SDmean of every subbasin are taken over.
  // 61 when the file cannot be opened, 71 when the block is missing or a value
  // cannot be read (with its position).
  virtual void ReadStorageContent();
  // Reads one value and reports it when it differs from the current one by more
  // than a relative 0.00001 (a stored 0 only against a current 0).
  virtual void CheckStorageValue(float current, const std::string& name);
  // Prints both values and stops with 71.
  [[noreturn]] virtual void ReportStorageMismatch(const std::string& name, double current, double stored);

  // Line 45 of the section: 0 cold start, 1 state grids from their files.
  int StorageSwitch() const { return storageSwitch_; }
  int Method() const { return method_; }

  // The state of one subbasin (mm per step unless said).
  struct SubbasinState {
    float percolation = 0;  // mean percolation of the last step
    float QD = 0;           // direct flow after the single linear store
    float QDd = 0;          // direct flow reaching the outlet in the last step, before the store
    float QI = 0;           // mean interflow
    float QB = 0;           // base flow
    float QBB = 0;          // delayed base flow after its linear store (method 2)
    float recharge = 0;     // mean recharge of the delayed base flow
    float SDmean = 0;       // mean saturation deficit of the soil cells, mm
    float Q0 = 0;           // base flow at SDmean = 0
    double TImean = 0;      // mean topographic index
    int maxzeit = 1;        // slots of the flow-time queue
    bool glacier = false;   // a subbasin with glacier cells: the snow model gives their runoff
  };
  // Subbasins 1..count of the list.
  const soil::Parameters& Parameters(int z) const { return parameters_[static_cast<std::size_t>(z)]; }
  const SubbasinState& Subbasin(int z) const { return subbasins_[static_cast<std::size_t>(z)]; }
  // The flow-time queue of subbasin z, slots 0..maxzeit (slot 1 reaches the outlet
  // in the coming step).
  const std::vector<ZoneRecord>& Queue(int z) const { return queues_[static_cast<std::size_t>(z)]; }
  // Single-linear-store factors exp(-interval / k) of the direct and the delayed base flow.
  float DirectFlowFactor(int z) const { return directFlowFactor_[static_cast<std::size_t>(z)]; }
  float DelayedBaseFlowFactor(int z) const { return delayedBaseFlowFactor_[static_cast<std::size_t>(z)]; }

 protected:
  // The infiltration model's excess grid, added to the direct flow of every soil cell.
  void SetInfiltrationExcess(FloatGrid* grid) { infiltrationExcess_ = grid; }
  // The first of "throughfall0", "snowcover_outflow", "precipitation".
  FloatGrid* InputWater() const { return input_; }
  const FloatGrid* SoilZoneGrid() const { return soilZone_; }
  // "lake_codes" when the lake model is on, else null.
  const FloatGrid* LakeCodes() const { return lakeCodes_; }
  // The registry the model's statistics enter.
  StatRegistry* Registry() const { return registry_; }
  int RegistryHighest() const { return registryHighest_; }

  // Prints and logs the capillary-flow fault of cell (row, column) and stops with 55.
  [[noreturn]] void StopAtCapillaryFault(int row, int column, const soil::CellState& s, const soil::Exchange& e,
                                         float nFK);

 private:
  void Construct(const SubmodelSettings& settings);
  void ReadSectionHead();
  void CellWeights();
  void LookUpGrids();
  void FlowTimes();
  void FlowTimeDistribution();
  void CreateStatistics();
  void ReadCodeList();
  void ReadParameterLines();
  void ReadStorageLines();
  void CreateStateGrids();
  void ConvertConductivity();
  void CheckFieldCapacity();
  void PrepareCells();
  void InitialSubbasinValues();
  // While the soil block is read: the open file and the line of the block in hand
  // (the position that an unreadable value names).
  std::FILE* storageFile_ = nullptr;
  int storagePosition_ = 0;
  [[noreturn]] void StopAtUnreadableValue(const std::string& what);
  void SkipStorageLine();

  [[noreturn]] void CodeListError(const std::string& what);
  // Appends the text to "modell.log" as it stands ("error opening log file
  // modell.log" and 61 when it cannot be opened).
  void AppendToLog(const std::string& text);
  int FreeRecord();
  // A grid of the module: 0 on the cells of the soil subbasins, nodata elsewhere.
  FloatGrid& CreateCellGrid(int& index, const std::string& fileName, const std::string& label, int writeCode);
  bool IsSpecialCell(int row, int column) const;
  float Weight(int row, int column) const;

  // The section.
  int method_ = 1;
  struct GridFile {
    std::string name;
    int writeCode = 0;
  };
  GridFile sdFile_, suzFile_, sifFile_, sbiaFile_, nfkiaFile_, sspFile_, qdFile_, qiFile_;
  std::string peakFileName_;
  struct StatisticsFile {
    std::string name;
    int code = 0;
  };
  // QD, QI, QB, QBB, Qges, SB, SUZ, SIF, SD
  enum Stat { kQD, kQI, kQB, kQBB, kQges, kSB, kSUZ, kSIF, kSD, kStatistics };
  StatisticsFile statisticsFiles_[kStatistics];
  int storageSwitch_ = 0;
  std::string storageFileName_;

  // The subbasin list: records [0..count] and the code-to-index map [0..32767].
  std::vector<ZoneRecord> zoneList_;
  std::vector<int> zoneRank_;
  int zoneCount_ = 0;
  int highestCode_ = 0;
  std::string soilZoneFileName_;

  // Input grids, owned by the grid table.
  const FloatGrid* soilZone_ = nullptr;      // "zonegrid_soilmodel"
  FloatGrid* conductivity_ = nullptr;        // "hydraulic_conductivity", converted to mm per step
  FloatGrid* topography_ = nullptr;          // "topographic_faktor", converted to m x (index - TImean)
  FloatGrid* SB_ = nullptr;                  // "soil_storage"
  const FloatGrid* nFK_ = nullptr;           // "available_soil_moisture", mm
  std::vector<const FloatGrid*> rootDepth_;  // [1..L] "root_depth<L>", m
  const FloatGrid* soilTypes_ = nullptr;     // "soil_types": positions in the soil table
  FloatGrid* input_ = nullptr;               // input water, mm per step
  const FloatGrid* snow_ = nullptr;          // "snowstorage_solid", mm, optional
  FloatGrid* flowTimes_ = nullptr;           // "flow_times": seconds, converted to steps; optional
  const FloatGrid* glacier_ = nullptr;       // "ice_firn", optional
  const FloatGrid* lakeCodes_ = nullptr;     // "lake_codes" with the lake model on
  FloatGrid* pond_ = nullptr;                // "ponding_storage_top", mm
  FloatGrid* maxPond_ = nullptr;             // "max_ponding_storage", converted to mm
  FloatGrid* infiltrationExcess_ = nullptr;  // "infiltration_excess" of the infiltration model
  int layerCount_ = 1;
  int lakeFlowControl_ = 0;
  int lakeInitialization_ = 0;

  // Grids of the module, owned by the grid table, and their records.
  FloatGrid* SD_ = nullptr;     // "saturation_deficite", mm
  FloatGrid* SUZ_ = nullptr;    // "unsaturated_zone_storage", mm
  FloatGrid* SIF_ = nullptr;    // "interflow_itorage", mm
  FloatGrid* SBia_ = nullptr;   // "inaktive_soil_moisture", share
  FloatGrid* nFKia_ = nullptr;  // "inaktive_field_capacity", mm
  FloatGrid* SSP_ = nullptr;    // "saturated_soil_partition", share
  FloatGrid* SBold_ = nullptr;  // "soil_storage_old", share
  FloatGrid* QD_ = nullptr;     // "directflow", mm
  FloatGrid* QI_ = nullptr;     // "interflow", mm
  FloatGrid* peak_ = nullptr;   // "peakflow", mm
  int sdIndex_ = 0, suzIndex_ = 0, sifIndex_ = 0, sbiaIndex_ = 0, nfkiaIndex_ = 0, sspIndex_ = 0;
  int sboldIndex_ = 0, qdIndex_ = 0, qiIndex_ = 0, peakIndex_ = 0;

  // Per subbasin [0..count].
  std::vector<soil::Parameters> parameters_;
  std::vector<SubbasinState> subbasins_;
  std::vector<float> directFlowFactor_;       // exp(-interval / k_ELS_QD)
  std::vector<float> delayedBaseFlowFactor_;  // exp(-interval / k_ELS_QBB)
  std::vector<int> marks_;                    // codes marked by the code list
  std::vector<std::vector<ZoneRecord>> queues_;
  // Sums of the cell SD (soil cells), QI and recharge of a step.
  std::vector<ZoneRecord> sdSums_, qiSums_, rechargeSums_;
  FloatGrid zoneRunoffTable_;

  // What the step needs of every cell of the row extents, in walk order: the subbasin
  // index (0 outside the soil subbasins), the flow-time slot, the weight and the
  // drainable porosity mSB - FCap (%) of the soil type.
  struct CellInfo {
    int zone = 0;
    int slot = 1;
    float weight = 1;
    float porosity = 0;
  };
  std::vector<CellInfo> cells_;
  std::vector<const float*> rootRows_;  // [1..L] of the row in hand

  std::unique_ptr<zonalstatistic> statistics_[kStatistics];
  StatRegistry* registry_ = nullptr;
  int registryHighest_ = 0;
};
