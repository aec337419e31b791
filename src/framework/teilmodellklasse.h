#pragma once
// Base of every submodel: reads the head of the module's control-file section (flow
// control and time interval), keeps the date of the step and prints the progress
// line, and creates the substance (tracer) outputs. A module's TimeStep begins with
// BeginStep; the solar geometry of the step is in solar_geometry.h.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/ZoneRecord.h"
#include "framework/modelobject.h"
#include "framework/solar_geometry.h"
#include "framework/zonalstatistic.h"

struct tracer_info;

class teilmodellklasse : public modelobject {
 public:
  // Reads "[<moduleName>]": flow control and time interval (minutes); code 28 when the
  // control file cannot be opened, 17 when the section or a value is missing, 63 when
  // the interval is shorter than min_to_int_end, 11 when closing fails. A null zone
  // code-to-rank map switches the module off without reading anything. A module that
  // is on leaves the control file open for the rest of its section.
  teilmodellklasse(const std::string& moduleName, const SubmodelSettings& settings);
  ~teilmodellklasse() override = default;

  virtual int GetFlowControl() const { return flowControl_; }
  // The time interval in whole minutes.
  virtual int GetTimeInterval() const { return static_cast<int>(timeInterval_); }
  virtual void ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4, double a5);

  // Substance outputs of the module; a run hands every module a count of 0, which
  // creates nothing.
  virtual void InitTracers(int& status, int count, const std::vector<tracer_info>* table, StatRegistry* registry,
                           int registryHighest);
  virtual void FreeTracers();

  // The module's step; the base only runs BeginStep.
  virtual void TimeStep(int hour, int day, int month, int year);
  // Appends the buffered lines of the module's statistics to their files; the base has none.
  virtual void FlushStatistics() {}

  // Day and night shares of the current step at the module's site, with the night
  // hours before sunrise and after sunset and the night flag.
  void DaylightFraction();
  float DayFraction() const { return daylight_.dayFraction; }
  float NightFraction() const { return daylight_.nightFraction; }
  float NightBeforeSunrise() const { return daylight_.nightBeforeSunrise; }
  float NightAfterSunset() const { return daylight_.nightAfterSunset; }
  int NightFlag() const { return daylight_.nightFlag; }
  double Sunrise() const { return daylight_.sunrise; }
  double Sunset() const { return daylight_.sunset; }

  // The time interval in minutes, and 1440 / interval.
  float TimeIntervalMinutes() const { return timeInterval_; }
  float StepsPerDay() const { return stepsPerDay_; }
  // "[coordinates]" of the run.
  const solar::Site& Site() const { return site_; }
  float TimeShift() const { return timeShift_; }
  int SubstanceCount() const { return substanceCount_; }

 protected:
  // The prologue of every step: false when the module is off; otherwise stores the
  // date of the step and prints the progress line at the hours that the output
  // interval selects.
  bool BeginStep(int hour, int day, int month, int year);
  // The progress line of BeginStep under another name, at the hours that the output
  // interval selects.
  void PrintProgressLine(std::string_view name, int hour, int day, int month, int year) const;

  // The zone grid (data of grid-table record 1), null without a grid table.
  const FloatGrid* ZoneGrid() const { return zoneGrid_; }
  // 1 when the module reads its start states (set by the module before InitTracers).
  int ReadStorageSwitch() const { return readStorageSwitch_; }
  void SetReadStorageSwitch(int value) { readStorageSwitch_ = value; }

  // The outputs of one substance: its statistics, its concentration storage grid
  // and its flux grid in the grid table.
  struct SubstanceOutputs {
    double decayFactor = 1;  // remaining share per step; 1 for a stable substance
    std::vector<ZoneRecord> zones;
    std::string statisticsFileName;
    std::unique_ptr<zonalstatistic> statistics;
    std::string gridFileName;
    int storageGridIndex = 0;      // "concstor_tracer_<i>_<module>"
    int fluxGridIndex = 0;         // "concflux_tracer_<i>_<module>"
    FloatGrid* storage = nullptr;  // owned by the grid table
    FloatGrid* flux = nullptr;
  };
  // [1..SubstanceCount()]
  const std::vector<SubstanceOutputs>& Substances() const { return substanceOutputs_; }
  const std::vector<tracer_info>* SubstanceTable() const { return substanceTable_; }

 private:
  // Creates the outputs of substance i (1-based; substanceOutputs_ must hold it): the
  // decay factor, a zone list of its own, the statistics file "<path><name><module>.<statext>"
  // with its header, and in the first free grid record j the concentration storage
  // "concstor_tracer_<i>_<module>" (file "<path><name><module>.<gridext>", the
  // substance's write code), in the next free record the flux grid "concflux_tracer_<i>_<module>".
  // Names are cut to 3 characters, the module name to 5, the extensions to 3.
  void SetUpSubstance(int i, const tracer_info& substance, StatRegistry* registry, int registryHighest);

  int substanceCount_ = 0;
  const std::vector<tracer_info>* substanceTable_ = nullptr;  // [1..substanceCount], not owned
  std::vector<SubstanceOutputs> substanceOutputs_;            // [1..substanceCount]
  int flowControl_ = 0;                                       // 0 = module off; other values select the module's method
  int readStorageSwitch_ = 0;                                 // 1 = start states are read
  int fpeFlag_ = 0;
  float timeInterval_ = 0;  // minutes per module step
  float stepsPerDay_ = 0;   // 1440 / time interval
  solar::Site site_;
  solar::Daylight daylight_;
  const FloatGrid* zoneGrid_ = nullptr;
  float timeShift_ = 0;
};
