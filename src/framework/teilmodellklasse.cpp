/*
 * Gives a submodel its common start and step handling: the constructor reads whether the module
 * runs and how long its step is, and BeginStep opens a time step by storing the date.
 * DaylightFraction works from that stored date, so it belongs after BeginStep. The substance part
 * builds, per substance, a decay factor, a statistics object and two grids in the shared grid
 * table; FreeTracers gives them back. A flow control of 0 makes BeginStep return false.
 */
#include "framework/teilmodellklasse.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "framework/tracer_info.h"

teilmodellklasse::teilmodellklasse(const std::string& name, const SubmodelSettings& settings)
    : modelobject(*settings.messages, settings.controlFileName) {
  SetModuleName(name);
  // Without the map the constructor leaves before the settings are taken, so the interval and the
  // steps per day stay 0 and no file is opened.
  if (!settings.zones.rank) {
    flowControl_ = 0;
    return;
  }

  TakeSettings(settings);
  if (settings.gridTable) zoneGrid_ = (*settings.gridTable)[1].data;
  site_ = solar::Site{settings.coordinates.latitude, settings.coordinates.longitude,
                      settings.coordinates.referenceMeridian};
  timeShift_ = settings.coordinates.timeShift;

  std::ostream& messages = Messages();
  messages << "initializing module " << ModuleName() << "\n";

  if (!OpenControlFile()) Fail(messages, "error opening " + ControlFileName() + "\n", 28);
  FindSection("[" + ModuleName() + "]", true);
  ReadParameter(flowControl_, "flow control parameter for ");
  ReadParameter(timeInterval_, "time interval for ");
  // A step of no length would divide every per-step rate by zero.
  if (flowControl_ != 0 && !(timeInterval_ > 0)) ControlFileError("time interval for ", ModuleName());

  // Both sides are in hours. The small tolerance lets equal values pass despite float rounding, as
  // with a daily step and a shift of 1440 minutes, where 24 is compared with 24.
  if (GetMinToIntEndHours() > timeInterval_ / 60 + 0.00001) {
    std::ostringstream text;
    text << "\n-------- error --------\n\nthe time step " << timeInterval_
         << " minutes as given in the section for the module " << ModuleName()
         << " \nis shorter than the parameter min_to_int_end with " << MinToIntEnd()
         << " minutes\nfrom the [program_output]-section which gives the shift from \nthe hour entry of meteo-data "
            "to the time step end\nthis parameter (the 4-th in the section [program_output])\nshould be set to 0 "
            "if the hour markes the end of the time step\ne.g. like in \"1984 01 01 24\" for daily time steps -> "
            "parameter set to 0\nand it should set to the variable $time, if the hour marks the time step "
            "start\ne.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or $time\n\n"
            "-------- error --------\n";
    Fail(messages, text.str(), 63);
  }
  // A module that is off may give no interval at all.
  stepsPerDay_ = timeInterval_ > 0 ? 1440 / timeInterval_ : 0;

  // A module that is on skips the close, because a derived class goes on reading its section from
  // the open file.
  if (flowControl_ == 0 && !CloseControlFile()) Fail(messages, "error closing " + ControlFileName() + "\n", 11);
}

bool teilmodellklasse::BeginStep(int hour, int day, int month, int year) {
  // Left before the date is stored, so a module that is off keeps its old date and prints nothing.
  if (flowControl_ == 0) return false;
  SetCurrentDate(ModelDate{hour, day, month, year});
  PrintProgressLine(ModuleName(), hour, day, month, year);
  return true;
}

void teilmodellklasse::PrintProgressLine(std::string_view name, int hour, int day, int month, int year) const {
  // An output interval of 0 selects no hour at all.
  const int interval = GetOutputInterval();
  // Also guards the modulo below against division by zero.
  if (interval == 0) return;
  // The hour of the step end counts, cut to a whole number: with an interval of 6, hour 4 and a
  // shift of 2 h give 6 and the line is printed, while hour 5 gives 7 and is skipped.
  if (interval != 1 && static_cast<int>(hour + GetMinToIntEndHours()) % interval != 0) return;
  Messages() << std::setw(20) << name << " " << day << "." << month << "." << year << " " << hour << ". h "
             << "(time of meteo data)" << std::endl;
}

void teilmodellklasse::TimeStep(int hour, int day, int month, int year) { BeginStep(hour, day, month, year); }

void teilmodellklasse::ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4,
                                 double a5) {
  if (fpeFlag_ == 1) {
    Messages() << "fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4 << "\na1: " << a1
               << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5 << " \n";
    fpeFlag_ = 2;
  } else {
    fpeFlag_ = 0;
  }
}

void teilmodellklasse::DaylightFraction() {
  const ModelDate& date = CurrentDate();
  // The sun times are compared with the end of the step, not with the hour of the data: hour 0
  // with a shift of 24 h gives 24. The result stays in daylight_ until the next call.
  const float stepEnd = static_cast<float>(date.hour) + GetMinToIntEndHours();
  daylight_ = solar::DaylightOfStep(solar::ForDay(date.day, date.month), site_, stepEnd, timeInterval_);
}

// ---------------------------------------------------------------------------
// Substances

void teilmodellklasse::InitTracers(int& status, int count, const std::vector<tracer_info>* table,
                                   StatRegistry* registry, int registryHighest) {
  status = 0;
  substanceCount_ = count;
  substanceTable_ = table;
  if (count <= 0 || !table) return;
  status = GuardSetup([&] {
    substanceOutputs_.clear();
    // Sized before the loop, since SetUpSubstance uses at() and does not grow the list. Element 0
    // stays empty so that the indexes match the 1-based substance table.
    substanceOutputs_.resize(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i)
      SetUpSubstance(i, table->at(static_cast<std::size_t>(i)), registry, registryHighest);
  });
}

void teilmodellklasse::SetUpSubstance(int i, const tracer_info& substance, StatRegistry* registry,
                                      int registryHighest) {
  SubstanceOutputs& outputs = substanceOutputs_.at(static_cast<std::size_t>(i));
  // The factor 1.4427 is 1/ln 2, so the result equals 0.5 to the power of step length over
  // half-life, both in days: a daily step with a half-life of 1 day leaves 0.5, with 8 days about
  // 0.917.
  if (substance.radioactive == 1)
    outputs.decayFactor = std::exp(-(timeInterval_ / 60 / 24) / (substance.half_time * 1.442695041111));

  // The statistics work on a zone list of their own: codes and shares, no sums.
  const std::vector<ZoneRecord>* zones = Zones().records;
  outputs.zones.assign(zones ? zones->size() : 0, ZoneRecord{});
  for (std::size_t k = 0; k < outputs.zones.size(); ++k) {
    outputs.zones[k].zonenwert = (*zones)[k].zonenwert;
    outputs.zones[k].rel = (*zones)[k].rel;
  }
  const std::string& module = ModuleName();
  // Shared by the statistics and the grid file, which differ in the extension alone. substr from 0
  // accepts shorter names unchanged. Two substances keep separate files only if their path, first
  // three letters or extension differ.
  const std::string stem = substance.path + substance.name.substr(0, 3) + module.substr(0, 5) + ".";
  outputs.statisticsFileName = stem + substance.statext.substr(0, 3);
  int status = 0;
  const std::vector<int>& list = OutputList();
  // Element 0 of the output list is passed as its length, so the list must not be empty. A
  // precision of 99 selects six significant digits instead of fixed decimals, which suits very
  // small concentrations. The registry receives raw pointers into this object, which must
  // therefore outlive any reading of that record.
  outputs.statistics =
      std::make_unique<zonalstatistic>(substance.statcode, Messages(), status, RelCellArea(), Rows(), Columns(),
                                       outputs.zones, Zones().count, 99, outputs.statisticsFileName, list[0], list);
  // The statistics constructor reports failure through its status argument; throwing here ends the
  // set-up before a header is written for an unusable object.
  if (status != 0) throw ModelError(status);
  outputs.statistics->WriteHeader("tracer concentration for tracer " + std::to_string(i) + " (" + substance.name + ") ",
                                  module, registry, registryHighest);

  GridTable& table = *Grids();
  const auto freeRecord = [&] {
    const int index = table.FindFree();
    if (index == GridTable::kNoFreeRecord) {
      std::ostringstream text;
      text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
      Fail(Messages(), text.str(), 12);
    }
    return index;
  };
  const int storageIndex = freeRecord();
  outputs.gridFileName = stem + substance.gridext.substr(0, 3);
  const std::string number = std::to_string(i) + "_" + module;
  // With the switch at 1 the start concentrations come from the stored grid. Otherwise they start
  // at 0, with nodata where the zone grid has nodata; without a zone grid all cells get 0.
  if (readStorageSwitch_ == 1) {
    RegisterGrid(storageIndex, outputs.gridFileName, nullptr, nullptr, 1, "concstor_tracer_" + number,
                 substance.gridcode);
    outputs.storage = &ReadRecordGrid(storageIndex, 1);
  } else {
    FloatGrid& storage =
        CreateGrid(storageIndex, outputs.gridFileName, "concstor_tracer_" + number, substance.gridcode);
    const float nodata = Nodata();
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= Columns(); ++c) storage[r][c] = (zoneGrid_ && (*zoneGrid_)[r][c] == nodata) ? nodata : 0.0f;
    outputs.storage = &storage;
  }
  // Stored once the grid exists. An index still at 0 tells FreeTracers that there is nothing to
  // free, which matters when the set-up stopped halfway.
  outputs.storageGridIndex = storageIndex;
  // The flux grid takes the next free record: the one after the storage grid unless
  // that one is in use.
  const int fluxIndex = freeRecord();
  // Carries the file name of the storage grid but the write code 0 instead of the substance's own.
  outputs.flux = &CreateGrid(fluxIndex, outputs.gridFileName, "concflux_tracer_" + number, 0);
  outputs.fluxGridIndex = fluxIndex;
}

// Frees the grids by index, since the table owns them, and lets the statistics write their
// remaining lines before the entries vanish. The list is empty afterwards, so a second call does
// nothing.
void teilmodellklasse::FreeTracers() {
  for (std::size_t i = 1; i < substanceOutputs_.size(); ++i) {
    SubstanceOutputs& outputs = substanceOutputs_[i];
    if (outputs.storageGridIndex > 0) FreeGrid(outputs.storageGridIndex);
    if (outputs.fluxGridIndex > 0) FreeGrid(outputs.fluxGridIndex);
    if (outputs.statistics) outputs.statistics->ClearMemory();
  }
  substanceOutputs_.clear();
}
