#pragma once
// One routing element: the outlet subbasin (TG) of a routing description with the
// channels that feed it: OL channels from single subbasins, SUMTRIB channels that
// carry the summed runoff of several subbasins, ZL channels that carry inflows.
// Every step the element delays each channel's inflow through the storage cascades
// of its sub-channels (w-q tables: channel_hydraulics.h, cascades: storage_cascade.h),
// adds the outlet subbasin's own runoff, takes the abstractions at the outlet
// (AL_class.h), passes the rest through the outlet's reservoirs in series
// (SP_class.h) and writes the result back into the routing module's arrays at the
// outlet's slot, where a later element finds it as a channel source.
//
// The routing module owns the arrays the element works on and links them in once
// (SetFlowArrays): the `routing input` per slot [mm per time step], the
// `sub-interval input` per time sub-interval and slot, and the table of
// `storage-element array`s per slot, which the element fills with its own cascades.
// A slot is the index 1..zone count of a subbasin in the module's zone list, or
// zone count + n for inflow number n. The element carries the discharge alone: a run
// hands every module zero substances.
//
// Set-up order: constructor; InitChannel per channel (and InitInflow for a ZL
// channel); SetAblaufModus per abstraction and SetSpeicherParams per reservoir;
// after all descriptions ReadReservoirRules and ReadAbstractionRules;
// MaxStorageElements; CheckSubbasinAreas; WriteWqTables;
// SetWithdrawalBuffers; before the first step SetFlowArrays and InitStorageCascades.
// Then per step ReadExternalInflows and RouteTimeStep; a date of four zeros marks an
// initialization pass. ClearMemory ends the element.

#include <array>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "framework/TimeSeriesTable.h"
#include "framework/memory_handling.h"
#include "framework/modelobject.h"
#include "routing/AL_class.h"
#include "routing/SP_class.h"
#include "routing/channel_hydraulics.h"
#include "routing/routing_descriptions.h"

// The arrays of the routing module that every element works on.
struct RoutingLinks {
  float* input = nullptr;                   // `routing input` [slot 0..n + ZL count], mm per time step
  FloatGrid* subIntervalInput = nullptr;    // `sub-interval input` [sub-interval 1..S][slot]
  std::vector<float*>* cascades = nullptr;  // `storage-element array` per slot; the elements fill it
  const FloatGrid* observedRing = nullptr;  // observed records, row 10 the current one; null without observed file
  const std::vector<int>* observedColumn = nullptr;  // per subbasin index 1..n: column in the ring, 0 = none
  int subintervals = 0;                              // time sub-intervals per step of the module
};

// Exchange record of one subbasin for another model (dormant: a run never sets one).
struct riverflow_record {
  int channel = 0;        // channel index in its routing element
  int element = 0;        // number of the routing element
  double area = 0;        // catchment area of the channel [km2]
  double withdrawal = 0;  // withdrawal asked for [m3/s], taken from the channel's input each step
  double withdrawn = 0;   // that withdrawal in the last step [mm per time step]
  double flow_mm = 0;     // routing input of the subbasin [mm per time step]
  double flowm3s = 0;     // the same [m3/s]
  double speed = 0;       // mean velocity of the channel's current table row [m/s]
};

class routingclass : public modelobject {
 public:
  // Entries of the routing description: OL, SUMTRIB, further codes of SUMTRIB
  // entries ("&"), ZL, AL and SP.
  struct Counts {
    int ol = 0;
    int sumtrib = 0;
    int ampersand = 0;
    int zl = 0;
    int al = 0;
    int sp = 0;
  };
  enum InflowMode { kConstant = 1, kIntern = 3, kExtern = 4 };

  // dt: the routing time interval [min]. areatable: rows 0 (area share of every
  // subbasin index, entry 0 the basin area [km2]) and 1 (factor), columns 0..zone
  // count; the element writes its outlet's entries. zoneIndex: subbasin code ->
  // index 1..zone count. Sets status to 0, or to the code that ended the set-up.
  routingclass(int& status, std::ostream& messages, const std::string& controlFileName, float dt, int zoneCount,
               const Counts& counts, int tgCode, double tgarea, double tgfactor, FloatGrid& areatable,
               const std::vector<int>& zoneIndex, const ReservoirSetting* reservoirs = nullptr);
  ~routingclass() override = default;
  routingclass(const routingclass&) = delete;
  routingclass& operator=(const routingclass&) = delete;

  // Channels (numbered 1.. in the order OL, SUMTRIB, ZL). Stores the ten channel
  // values (kmain, kflood, bmain, bflood, dmain, nmain, nflood, slope, chlength,
  // charea), builds the channel's w-q table and returns its nelem. sumtrib: element 0
  // the number of further codes of a SUMTRIB channel, then the codes (ignored for
  // other channels). A subbasin code outside the zone list stops with 41, a table
  // that cannot be built (limits that are not positive, a level without flow or with
  // an endless travel time, a cascade too long to count) with 39.
  virtual int InitChannel(int channel, int code, const std::vector<int>& sumtrib, const std::array<float, 10>& values,
                          float qmin, float qmax, float intervals, int subintervals, int observedflag);
  virtual void SolveManningFlow(float Q, float B, float& d, float& r, float& v, float M, float s, int iterations,
                                float tolerance) const;
  // Row 1..L of the channel's table for a discharge q [mm per time step].
  virtual int FindWqTableRow(int channel, float q) const;
  // Largest of values[1..subintervals].
  virtual float MaxOverSubintervals(const float* values) const;
  // The larger of m and the largest nelem of the element's channels.
  virtual int MaxStorageElements(int m) const;
  // One file per channel: "wq_table.%.3d" or "wq_tabZL.%.3d" in the working directory.
  virtual void WriteWqTables();

  // Inflow of ZL channel `element` (channel index): inflow number, mode, and for
  // mode 4 the file, its first row and first substance column, with the start date;
  // for mode 1 the constant [m3/s]. Codes 37 and 38 for a file that cannot be used.
  virtual void InitInflow(int element, int number, int mode, const std::string& file, int firstRow, int firstColumn,
                          float constant, int year, int month, int day, int hour);
  // Reads the step's record of every inflow file into the routing input; codes 35
  // (end of file) and 36 (date, or a missing value).
  virtual void ReadExternalInflows(float* input, int year, int month, int day, int hour);

  // Abstractions and reservoirs, by element number (numbered on after the channels:
  // the AL entries, then the SP entries). SetAblaufModus lets the abstraction read
  // its entry (files, numbers, the input table at the start date); SetSpeicherParams
  // lets the reservoir read its entry, build its lake table, write its series header
  // and take its start volume. After all descriptions the rule sections follow
  // (ReadReservoirRules also sets each reservoir's first outflow).
  virtual void SetAblaufModus(int element, const routingtext::AbstractionEntry& entry, int subintervals, int year,
                              int month, int day, int hour);
  virtual void SetSpeicherParams(int element, const routingtext::ReservoirEntry& entry, int subintervals);
  virtual void ReadReservoirRules(std::FILE* controlFile);
  virtual void ReadAbstractionRules(std::FILE* controlFile);
  // Abstraction k (1..AL count) feeds the internal inflow of the outlet with
  // subbasin index `index` and that element's area and factor.
  virtual void SetAbstractionTarget(int k, int index, float area, float factor);
  // The series buffers of every abstraction, then of every reservoir, to their files.
  virtual void FlushElementOutputs();
  // What the abstractions took in the last step [mm per time step].
  virtual double GetAbstractedTotal() const { return abstracted_; }

  // Scales the area shares of the outlet and its channels to the outlet factor,
  // writes the outlet's entries of the area table and corrects `tgarea` from the
  // zone grid.
  virtual void CheckSubbasinAreas();
  virtual void SetFlowArrays(const RoutingLinks& links);
  virtual void InitStorageCascades();
  virtual void RouteTimeStep(int year, int month, int day, int hour);

  // The element's part of the routing block of the storage-content file
  // (routingclass_storage.cpp): the storage elements, the outflows `Qaus`, flood
  // shares `qvzuq` and register ends `outoffset` of every sub-channel, and the
  // reservoir contents. The reader stops with 71 and the position of the part when a
  // code, index or count differs or a value cannot be read.
  virtual void WriteStorageState(std::FILE* file) const;
  virtual void ReadStorageState(std::FILE* file, const std::string& fileName);
  // Per reservoir 1..SP count of the element: its content values (the volume first,
  // then one per substance), written in the block's reservoir part and handed back
  // by the reader.
  virtual std::vector<std::vector<double>> ReservoirContents() const;
  virtual void RestoreReservoirContents(const std::vector<std::vector<double>>& contents);

  // Q [m3/s] on A [km2] over dt [min] as runoff depth [mm per time step], and back.
  virtual float M3sToMm(float Q, float A, float dt) const;
  virtual float MmToM3s(float q, float A, float dt) const;

  void ClearMemory() override;

  // Dormant exchange records: kept, filled and refreshed when given; a run passes none.
  virtual void SetRiverflowTable(std::vector<riverflow_record>* table, int element);
  virtual void UpdateRiverflowTable();
  virtual void SetWithdrawalTable(const std::vector<std::array<double, 5>>* table) { withdrawalTable_ = table; }
  virtual void SetWithdrawalBuffers(std::vector<float>* inflows, std::vector<float>* storages) {
    withdrawalInflows_ = inflows;
    withdrawalStorages_ = storages;
  }

  // What the element holds, for the routing module and its tests.
  int TgCode() const { return tgCode_; }
  float TgArea() const { return tgarea_; }
  float TgFactor() const { return tgfactor_; }
  int ChannelCount() const { return counts_.ol + counts_.sumtrib + counts_.zl; }
  int Subintervals() const { return subintervals_; }
  float AreaShare(int i) const { return areashare_[static_cast<std::size_t>(i)]; }
  // The channel values after defaults; kmain and kflood are recession factors.
  const channel::Values& ChannelValues(int channel) const { return Channel(channel).values; }
  const channel::wqtab& Table(int channel) const { return Channel(channel).table; }
  float LogStepOf(int channel) const { return Channel(channel).logstep; }
  // The channel's storage-element array (elements 0..nelem + S); null before SetFlowArrays.
  const float* Cascade(int channel) const { return Channel(channel).cascade; }
  // Channels 1..OL + SUMTRIB count carry subbasins, the last InflowCount() inflows.
  int InflowCount() const { return counts_.zl; }
  int AbstractionCount() const { return counts_.al; }
  int ReservoirCount() const { return counts_.sp; }
  const AL_class& Abstraction(int k) const { return *al_[static_cast<std::size_t>(k)]; }
  SP_class& Reservoir(int k) { return *sp_[static_cast<std::size_t>(k)]; }
  const SP_class& Reservoir(int k) const { return *sp_[static_cast<std::size_t>(k)]; }

 private:
  struct CascadeArray {
    int slot = 0;
    std::vector<float> elements;  // 0..nelem + S
  };
  enum class Kind { kOL, kSumtrib, kZL };
  struct ChannelRecord {
    int code = 0;              // subbasin code; the inflow number for a ZL channel
    std::vector<int> sumtrib;  // [0] number of further codes, then the codes (SUMTRIB channels only)
    channel::Values values;
    float qmin = 0;  // [l/s/km2]
    float qmax = 0;  // [l/s/km2]
    float intervals = 0;
    float logstep = 0;
    channel::wqtab table;
    Kind kind = Kind::kOL;
    int index = 0;                       // channel index in the element
    int inflow = 0;                      // ZL channels: inflow 1..ZL count of the element
    int slot = 0;                        // slot of the channel's subbasin or inflow
    std::vector<CascadeArray> cascades;  // the channel's subbasin first, then the listed ones
    float* cascade = nullptr;            // elements of the channel's own slot
    // SUMTRIB: slots and weights (area share / factor) of the first and the listed
    // subbasins, their sum; fixed once the areas are final.
    std::vector<int> mixSlots;
    std::vector<float> mixWeights;
    float mixWeightSum = 0;
  };
  const ChannelRecord& Channel(int channel) const { return channels_[static_cast<std::size_t>(channel)]; }
  Kind KindOf(int channel) const;
  int Row(const ChannelRecord& ch, float q) const {
    return channel::TableRow(q, dt_, ch.qmin, ch.logstep, ch.intervals);
  }
  // The current observed value at a subbasin slot, when observed values replace the
  // inputs and one that is not negative exists.
  bool ObservedAt(int slot, float& value) const;
  // Index 1..zone count of a subbasin code; 0 when the code is not in the list.
  int ZoneIndexOf(int code) const;
  // Prints the message and throws the code (the element's allocations: code 1).
  [[noreturn]] void Stop(const std::string& message, int code);
  template <typename V>
  void Allocate(V& array, std::size_t entries, const std::string& message);
  void BuildTable(int channel, int subintervals);
  [[noreturn]] void TableError(int channel, const std::string& what);
  void WriteWqTable(int channel);
  // The value of an inflow record (code 36 for a missing value).
  float InflowValue(int k, const TimeSeriesRecord& record);
  void RouteChannel(ChannelRecord& ch);
  void RefreshRiverflowRecords();
  void TakeWithdrawals();

  float dt_ = 0;  // routing time interval [min]
  int zoneCount_ = 0;
  Counts counts_;
  int tgCode_ = 0;
  float tgarea_ = 0;    // area of the whole upstream area [km2]
  float tgfactor_ = 0;  // outlet factor
  int tgSlot_ = 0;
  FloatGrid* areatable_ = nullptr;
  const std::vector<int>* zoneIndex_ = nullptr;
  int subintervals_ = 0;
  int observedflag_ = 0;  // 1: observed discharge replaces the inputs of subbasin channels

  std::vector<int> codes_;               // [0] the TG code, then the code of each channel
  std::vector<float> areashare_;         // [0] the outlet's own share, then one per OL and SUMTRIB channel
  std::vector<ChannelRecord> channels_;  // [1..channel count]

  // Inflows 1..ZL count.
  std::vector<int> zlnumber_;
  std::vector<int> zlmode_;
  std::vector<TimeSeriesTable> zltable_;
  std::vector<float> zlvalue_;       // [m3/s]
  std::array<int, 4> inflowDate_{};  // year, month, day, hour of the last inflow record read

  std::vector<float> outletseries_;   // [0] the sum, [1..S] the outlet per sub-interval [mm per time step]
  std::vector<float> channelseries_;  // [1..S] the flow through the channel being routed

  RoutingLinks links_;
  std::vector<riverflow_record>* riverflow_ = nullptr;
  int riverflowElement_ = 0;
  const std::vector<std::array<double, 5>>* withdrawalTable_ = nullptr;
  std::vector<float>* withdrawalInflows_ = nullptr;
  std::vector<float>* withdrawalStorages_ = nullptr;

  // Abstractions and reservoirs at the outlet, 1..AL count and 1..SP count.
  void RouteAbstractions(int year, int month, int day, int hour);
  void RouteReservoirs(int year, int month, int day, int hour);
  std::vector<int> alcode_;
  std::vector<std::unique_ptr<AL_class>> al_;
  std::vector<int> spcode_;
  std::vector<std::unique_ptr<SP_class>> sp_;
  float handover_ = 0;     // [m3/s] handed to an abstraction's series or a reservoir
  double abstracted_ = 0;  // abstractions of the step [mm per time step]
  float available_ = 0;    // water available for them [mm per time step]
  double removed_ = 0;     // what they handed over from the last reservoir [m3]
};
