#pragma once
// The routing module, module "routing_model": the runoff that the soil model forms in
// every subbasin (mm per time step) routed through the routing elements of
// "[routing_model]" (one per routing description: an outlet subbasin with its
// channels and inflows, routingclass.h) to the subbasin outlets, written per step as
// routed discharge and compared at the end of the run with observed discharge for
// 21 time shifts (the R-square and variation-coefficient blocks of routstatistic).
//
// Set-up: abflussmodellklasse.cpp (the section, the two passes over the routing
// descriptions, routing_descriptions.h, and the elements). The start of the run, the
// step and the clean-up: abflussmodellklasse_step.cpp. The observed file and its
// window of 21 records: abflussmodellklasse_observed.cpp. Connections, warm-up count
// and goodness-of-fit sums: routing_network.h.
//
// The module numbers its subbasins like the soil model (its subbasin list, handed in
// the settings): slot 1..n is a subbasin, slot n + k inflow k.

#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ModelDate.h"
#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/TimeSeriesTable.h"
#include "framework/memory_handling.h"
#include "framework/routstatistic.h"
#include "framework/teilmodellklasse.h"
#include "routing/routing_descriptions.h"
#include "routing/routingclass.h"

class abflussmodellklasse : public teilmodellklasse {
 public:
  // Rows of the observed window: row 10 is the record of the step's own date, row
  // 10 + j the record j steps later (time shift j).
  static constexpr int kRingRows = 21;
  static constexpr int kCurrentRow = 10;
  static constexpr float kMissing = -9999.0f;

  // The three lists of the routing network.
  struct TributaryLinks {
    std::vector<int> tributaries;    // [1..2n] subbasin indexes of all channel sources in order, 0 = unused
    std::vector<int> downstream;     // [1..n] index of the outlet a subbasin drains to, 0 = none
    std::vector<int> outletElement;  // [1..n] number of the routing element whose outlet it is, 0 = none
  };

  // Reads "[routing_model]" with its routing descriptions, builds the routing
  // elements and their w-q tables, creates the routed-discharge statistics and opens
  // the observed file. settings: the soil model's subbasin list and the start date in
  // place of the end date. The status is 0 or the code of the failure, which is
  // thrown as well.
  abflussmodellklasse(int& status, const SubmodelSettings& settings);
  ~abflussmodellklasse() override;
  abflussmodellklasse(const abflussmodellklasse&) = delete;
  abflussmodellklasse& operator=(const abflussmodellklasse&) = delete;

  // Occurrences of word in text, overlapping ones included.
  static int CountSubstrings(std::string_view text, std::string_view word) {
    return routingtext::CountSubstrings(text, word);
  }

  // The soil model's `zone_runoff_table` (row 0: runoff of subbasin 1..n, mm per
  // step of runoffInterval minutes). Code 43 without a table, 17 when the interval
  // differs from the module's.
  virtual void SetRunoffInput(const FloatGrid* table, float runoffInterval);
  // Connects internal abstractions and inflows (300 to 303), fills the channel
  // cascades with the start runoff and routes it the warm-up passes.
  virtual void InitRouting();
  // Dormant exchange records of another model; a run passes none.
  virtual void SetRiverflowTable(std::vector<riverflow_record>* table);
  // Keeps the storage-content file name (none: the end of the run writes
  // "storage.ftz") and, for a storage switch other than 0, 2 and 4, reads the routing
  // block of the file into the elements (abflussmodellklasse_storage.cpp): 61 when
  // the file cannot be opened, 71 when the block is missing or does not fit.
  virtual void ReadStorageContent(const std::string* fileName, int readSwitch);
  // Creates the storage-content file anew with the routing block, under a temporary
  // name that one rename puts in place; 61 when it cannot be written.
  virtual void WriteStorageContent();
  // "[lake_model]" when a grid "lake_codes" exists: its flow control and readgrids.
  virtual void ReadLakeModelSection(const std::string& section);
  // 0 routed discharge in mm per time step, 1 in m3/s, others unknown (mm).
  virtual void SetOutputUnit(int unit) { outputUnit_ = unit; }

  // One routing step, last of all modules.
  void TimeStep(int hour, int day, int month, int year) override;
  void FlushStatistics() override;
  // When initialised, the goodness-of-fit blocks (with an observed file); then the
  // buffered lines, the elements' clean-up, and everything freed.
  void ClearMemory() override;

  const TributaryLinks& GetTributaryLinks() const { return links_; }
  // [0][0..n] area shares (entry 0 the basin area, km2), [1][0..n] outlet factors.
  const FloatGrid& GetSubbasinAreas() const { return areatable_; }

  // What the module holds, for the application and the tests.
  int SubbasinCount() const { return Zones().count; }
  int ElementCount() const { return static_cast<int>(elements_.size()); }
  const routingclass& Element(int k) const { return *elements_[static_cast<std::size_t>(k - 1)]; }
  const std::vector<routingtext::Description>& Descriptions() const { return descriptions_; }
  const routingtext::WordCounts& BasinCounts() const { return basinCounts_; }
  float Qmin() const { return qmin_; }
  float Qmax() const { return qmax_; }
  float Intervals() const { return intervals_; }
  int Subintervals() const { return subintervals_; }
  int RSquareOffset() const { return offset_; }
  int OutputUnit() const { return outputUnit_; }
  int ObservedColumn(int i) const { return observedColumn_[static_cast<std::size_t>(i)]; }
  bool ObservedFileOpen() const { return observedOpen_; }
  int EndCounter() const { return endCounter_; }
  int WarmUpPassCount() const { return warmUpPasses_; }
  int LakeFlowControl() const { return lakeFlowControl_; }
  int Readgrids() const { return readgrids_; }
  // The `routing input` [slot 0..n + inflows]: after a step the routed discharge at
  // the outlets and the runoff of the other subbasins, mm per time step.
  const std::vector<float>& RoutingInput() const { return input_; }
  // The observed window [row 0..20][column 1..columns]; empty without observed file.
  const FloatGrid& ObservedWindow() const { return ring_; }
  // Goodness-of-fit sums [shift + 10][subbasin index].
  const FitSumTable& LinearSums() const { return lin_; }
  const FitSumTable& LogSums() const { return log_; }

 private:
  void Construct(const SubmodelSettings& settings);
  void ReadSectionValues();
  void CountDescriptions();
  void ReadDescriptions();
  void BuildElement(const routingtext::Description& d);
  // The grids of the lake model that the reservoirs work on (code 33 when one is
  // missing).
  void ResolveLakeGrids();
  void ReadOutputUnit();
  // The title of the routed-discharge statistics by output unit.
  std::string Title() const;

  // The observed file and its window (abflussmodellklasse_observed.cpp).
  void OpenObservedFile();
  // The table's current record into the row.
  void CopyObservedRecord(int row);
  // The table's current record (or, past the file's end, kMissing) into the row, and
  // the table on by one record.
  void TakeObservedRecord(int row);
  void AdvanceObservedWindow(const ModelDate& date);
  void AddToSums();
  void WriteRoutedDischarge(int year, int month, int day, int hour);

  [[noreturn]] void Stop(const std::string& message, int code) const;

  StatRegistry* registry_ = nullptr;
  int registryHighest_ = 0;
  ModelDate start_;

  // The section.
  float qmin_ = 0;  // lowest specific discharge of the w-q tables [l/s/km2]
  float qmax_ = 0;  // highest [l/s/km2]
  float intervals_ = 0;
  int subintervals_ = 0;  // time sub-intervals per step
  std::string statFileName_;
  int statcode_ = 0;
  std::string observedFileName_;
  int descriptorCount_ = 0;          // N
  std::vector<int> observedColumn_;  // [1..n] column of the observed file, 0 = none
  int offset_ = 0;                   // steps at the start left out of the goodness-of-fit sums
  int observedReplaces_ = 0;         // 1: observed discharge replaces the channel inputs (flow control 2)
  int lakeFlowControl_ = 0;
  int readgrids_ = 0;  // 1: lake states from grids, no warm-up
  int outputUnit_ = 0;

  routingtext::WordCounts basinCounts_;
  std::vector<routingtext::Description> descriptions_;
  std::vector<std::unique_ptr<routingclass>> elements_;
  TributaryLinks links_;
  FloatGrid areatable_;              // [0] area shares, [1] outlet factors
  std::vector<float> outletFactor_;  // [1..n] tgfactor of the element whose outlet it is, 0 elsewhere

  // The arrays the elements work on.
  const FloatGrid* runoff_ = nullptr;  // the soil model's, not owned
  std::vector<float> input_;           // `routing input` [slot 0..n + inflows]
  FloatGrid subInput_;                 // `sub-interval input` [1..S][slot]
  std::vector<float*> cascades_;       // `storage-element array` per slot, filled by the elements
  std::vector<float> warmUpKeep_;      // the routing input kept over a warm-up pass
  int warmUpPasses_ = 0;
  std::vector<riverflow_record>* riverflow_ = nullptr;
  std::string storageFileName_;

  // The observed file: a window of 21 records with their logarithms (0 where the
  // value is not positive) and dates.
  bool observedOpen_ = false;
  TimeSeriesTable observed_;
  int observedColumns_ = 0;
  FloatGrid ring_;
  FloatGrid lnRing_;
  std::array<ModelDate, kRingRows> ringDate_{};
  std::array<bool, kRingRows> ringHasRecord_{};
  bool tableEnded_ = false;  // the table's last record has been taken
  int endCounter_ = 10;      // window rows filled after the end of the file (10 or more: no more records)
  ModelDate recordDate_;     // of the last record taken
  int stepCounter_ = 0;

  FitSumTable lin_;
  FitSumTable log_;

  std::unique_ptr<routstatistic> statistics_;
  ReservoirSetting reservoirSetting_;  // handed to the reservoirs of every element
  int observedRegistryIndex_ = 0;
};
