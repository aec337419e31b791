#include "framework/teilmodellklasse.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/tracer_info.h"

teilmodellklasse::teilmodellklasse(const std::string& name, const SubmodelSettings& settings)
    : modelobject(*settings.messages, settings.controlFileName) {
  moduleName = name;
  if (!settings.zoneRank) {
    flowControl = 0;
    return;
  }

  minToIntEnd = settings.minToIntEnd;
  outputInterval = settings.outputInterval;
  outputList = settings.outputList.empty() ? std::vector<int>{0} : settings.outputList;
  outputList[0] = static_cast<int>(outputList.size()) - 1;
  gridTable = settings.gridTable;
  if (gridTable) zoneGrid = (*gridTable)[1].data;
  zoneRank = settings.zoneRank;
  zones = settings.zones;
  rowExtents = settings.rowExtents;
  zoneCount = settings.zoneCount;
  highestZoneCode = settings.highestZoneCode;
  ncols = settings.ncols;
  nrows = settings.nrows;
  xllcorner = settings.xllcorner;
  yllcorner = settings.yllcorner;
  cellsize = settings.cellsize;
  nodata = settings.nodata;
  SetEndDate(settings.end.year, settings.end.month, settings.end.day, settings.end.hour);
  timeShift = settings.timeShift;
  landuseTable = settings.landuseTable;
  soilTable = settings.soilTable;
  multilayerTable = settings.multilayerTable;
  if (gridTable) {
    if (const int index = FindGrid("RelCellArea")) relCellArea = (*gridTable)[index].data;
  }
  latitude = settings.latitude;
  longitude = settings.longitude;
  referenceMeridian = settings.referenceMeridian;

  *messages << "initializing module " << moduleName << "\n";

  if (!OpenControlFile()) Fail(*messages, "error opening " + controlFileName + "\n", 28);
  FindSection("[" + moduleName + "]", true);
  ReadParameter(flowControl, "flow control parameter for ");
  ReadParameter(timeInterval, "time interval for ");
  // A step of no length would divide every per-step rate by zero.
  if (flowControl != 0 && !(timeInterval > 0)) ControlFileError("time interval for ", moduleName);

  minToIntEndHours = minToIntEnd / 60;
  if (minToIntEndHours > timeInterval / 60 + 0.00001) {
    std::ostringstream text;
    text << "\n-------- error --------\n\nthe time step " << timeInterval
         << " minutes as given in the section for the module " << moduleName
         << " \nis shorter than the parameter min_to_int_end with " << minToIntEnd
         << " minutes\nfrom the [program_output]-section which gives the shift from \nthe hour entry of meteo-data "
            "to the time step end\nthis parameter (the 4-th in the section [program_output])\nshould be set to 0 "
            "if the hour markes the end of the time step\ne.g. like in \"1984 01 01 24\" for daily time steps -> "
            "parameter set to 0\nand it should set to the variable $time, if the hour marks the time step "
            "start\ne.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or $time\n\n"
            "-------- error --------\n";
    Fail(*messages, text.str(), 63);
  }
  stepsPerDay = 1440 / timeInterval;

  if (flowControl == 0 && !CloseControlFile()) Fail(*messages, "error closing " + controlFileName + "\n", 11);
}

void teilmodellklasse::TimeStep(int hour, int day, int month, int year) {
  if (flowControl == 0) return;
  current = ModelDate{hour, day, month, year};
  // An output interval of 0 selects no hour at all.
  if (outputInterval == 0) return;
  if (outputInterval != 1 && static_cast<int>(hour + minToIntEndHours) % outputInterval != 0) return;
  *messages << std::setw(20) << moduleName << " " << day << "." << month << "." << year << " " << hour << ". h "
            << "(time of meteo data)" << std::endl;
}

void teilmodellklasse::ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4,
                                 double a5) {
  if (fpeFlag == 1) {
    *messages << "fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4 << "\na1: " << a1
              << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5 << " \n";
    fpeFlag = 2;
  } else {
    fpeFlag = 0;
  }
}

// ---------------------------------------------------------------------------
// Solar geometry

int teilmodellklasse::DayOfYear(int day, int month) const {
  int d = day;
  for (int m = 1; m < std::min(month, 13); ++m) d += kDaysPerMonth[m];
  return d;
}

double teilmodellklasse::SolarDeclination(int day, int month) const {
  return -23.4 * std::cos((DayOfYear(day, month) + 10) / 58.09155423);
}

double teilmodellklasse::EquationOfTime(int day, int month) const {
  // Months outside the calendar (the date -9999 of a run without meteorological
  // data) have no table entry.
  if (month < 1 || month > 12) return 0;
  const double b = kDaysPerMonth[month];
  return ((b - day + 1) / b) * equationOfTimeTable[month] / 60 + ((day - 1) / b) * equationOfTimeTable[month + 1] / 60;
}

double teilmodellklasse::SunElevation(int day, int month, double lat, double lon, double hour) const {
  const double solarTime = hour - (referenceMeridian - lon) / 15 + EquationOfTime(day, month);
  const double delta = SolarDeclination(day, month) * pi / 180;
  const double phi = lat * pi / 180;
  const double omega = 15 * (12 - solarTime) * pi / 180;
  const double c =
      std::clamp(std::sin(delta) * std::sin(phi) + std::cos(delta) * std::cos(phi) * std::cos(omega), -1.0, 1.0);
  const double zenith = std::acos(c) * 180 / pi;
  return c >= 0 ? 90 - zenith : zenith - 90;
}

void teilmodellklasse::SunPosition(int day, int month, double lat, double lon, double hour, double& azimuth,
                                   double& elevation) const {
  lon = std::fmod(lon, 360.0);
  lat = std::fmod(lat, 360.0);
  const double solarTime = std::fmod(hour - (referenceMeridian - lon) / 15 + EquationOfTime(day, month) + 24, 24.0);
  const double omega = pi * (12 - solarTime) / 12;
  const double phi = lat * pi / 180;
  const double delta = SolarDeclination(day, month) * pi / 180;
  const double c =
      std::clamp(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(omega), -1.0, 1.0);
  const double root = std::sqrt(1 - c * c);
  elevation = pi / 2 - std::acos(c);
  // With the sun at the zenith the azimuth is undefined: south is taken.
  const double f =
      root > 0 ? (std::cos(phi) * std::sin(delta) - std::sin(phi) * std::cos(delta) * std::cos(omega)) / root : 1.0;
  azimuth = (f > -1 && f < 1) ? std::acos(f) : 3.14159265359;
  if (solarTime > 12) azimuth = 6.28318530718 - azimuth;
}

void teilmodellklasse::SunriseSunset(int day, int month, double lat, double lon, double& rise, double& set) const {
  lat = std::fmod(lat, 360.0);
  lon = std::fmod(lon, 360.0);
  const double phi = lat * pi / 180;
  const double delta = SolarDeclination(day, month) * pi / 180;
  const double r = std::tan(phi) * std::tan(delta);
  if (std::fabs(r) > 1) {
    rise = set = kPolarMarker;
    return;
  }
  const double t = r == 0 ? 6.0 : std::acos(r) * 12 / pi;
  const double shift = (referenceMeridian - lon) / 15 - EquationOfTime(day, month);
  rise = t + shift;
  set = 24 - t + shift;
}

void teilmodellklasse::DaylightFraction() {
  SunriseSunset(current.day, current.month, latitude, longitude, sunrise, sunset);
  const bool polar = sunrise == kPolarMarker && sunset == kPolarMarker;

  const float stepEnd = static_cast<float>(current.hour) + minToIntEndHours;
  const float stepHours = timeInterval / 60;
  const float stepStart = timeInterval > 1440 ? stepEnd - 24 : stepEnd - stepHours;
  const float dayHours = std::min(timeInterval, 1440.0f) / 60;

  sunrise = std::fmod(sunrise + 24, 24.0);
  sunset = std::fmod(sunset + 24, 24.0);
  const double R = sunrise;
  const double N = sunset;
  const double s = stepStart;
  const double e = stepEnd;

  if (polar) {
    // The sun stays up all day when latitude and declination lie on the same side
    // of the equator, else it stays below the horizon.
    const bool polarDay = SolarDeclination(current.day, current.month) * latitude > 0;
    nightBeforeSunrise = polarDay ? 0.0f : dayHours;
    nightAfterSunset = 0;
  } else {
    nightBeforeSunrise = (s <= R && R < e) ? static_cast<float>(R - s) : 0.0f;
    double after;
    if (N > R) {
      if (N > e && R < e)
        after = 0;
      else if (N <= s || N >= e)
        after = stepHours;
      else
        after = e - N;
    } else {
      if (N > e)
        after = 0;
      else if (N > s)
        after = e - N;
      else
        after = R > e ? stepHours : 0;
    }
    nightAfterSunset = static_cast<float>(after);
  }

  float night = (nightBeforeSunrise + nightAfterSunset) / dayHours;
  if (night > 1) night -= 1;
  if (night > 0.95f) night = 1;
  nightFraction = night;
  dayFraction = 1 - night;
  nightFlag = dayFraction < 0.05f ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Substances

void teilmodellklasse::InitTracers(int& status, int count, const std::vector<tracer_info>* table,
                                   StatRegistry* registry, int registryHighest) {
  status = 0;
  substanceCount = count;
  substanceTable = table;
  if (count <= 0 || !table) return;
  status = GuardSetup([&] {
    substanceOutputs.clear();
    substanceOutputs.resize(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i)
      SetUpSubstance(i, table->at(static_cast<std::size_t>(i)), registry, registryHighest);
  });
}

void teilmodellklasse::SetUpSubstance(int i, const tracer_info& substance, StatRegistry* registry,
                                      int registryHighest) {
  SubstanceOutputs& outputs = substanceOutputs.at(static_cast<std::size_t>(i));
  if (substance.radioactive == 1)
    outputs.decayFactor = std::exp(-(timeInterval / 60 / 24) / (substance.half_time * 1.442695041111));

  // The statistics work on a zone list of their own: codes and shares, no sums.
  outputs.zones.assign(zones ? zones->size() : 0, ZoneRecord{});
  for (std::size_t k = 0; k < outputs.zones.size(); ++k) {
    outputs.zones[k].zonenwert = (*zones)[k].zonenwert;
    outputs.zones[k].rel = (*zones)[k].rel;
  }
  const std::string stem = substance.path + substance.name.substr(0, 3) + moduleName.substr(0, 5) + ".";
  outputs.statisticsFileName = stem + substance.statext.substr(0, 3);
  int status = 0;
  outputs.statistics =
      std::make_unique<zonalstatistic>(substance.statcode, *messages, status, relCellArea, nrows, ncols, outputs.zones,
                                       zoneCount, 99, outputs.statisticsFileName, outputList[0], outputList);
  if (status != 0) throw ModelError(status);
  outputs.statistics->WriteHeader("tracer concentration for tracer " + std::to_string(i) + " (" + substance.name + ") ",
                                  moduleName, registry, registryHighest);

  const auto freeRecord = [this] {
    const int index = gridTable->FindFree();
    if (index == GridTable::kNoFreeRecord) {
      std::ostringstream text;
      text << "kein freies Grid mehr, gridmaxanzahl hoeher als " << GridTable::kNoFreeRecord << " setzen!\n";
      Fail(*messages, text.str(), 12);
    }
    return index;
  };
  const int storageIndex = freeRecord();
  outputs.gridFileName = stem + substance.gridext.substr(0, 3);
  if (readStorageSwitch == 1) {
    ReadGrid(outputs.gridFileName, outputs.storage, 1, true, true);
  } else {
    outputs.storage = matrix(1, nrows, 1, ncols);
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c)
        outputs.storage[r][c] = (zoneGrid && (*zoneGrid)[r][c] == nodata) ? nodata : 0.0f;
  }
  const std::string number = std::to_string(i) + "_" + moduleName;
  RegisterGrid(storageIndex, outputs.gridFileName, &outputs.storage, nullptr, 1, "concstor_tracer_" + number,
               substance.gridcode);
  outputs.storageGridIndex = storageIndex;
  // The flux grid takes the next free record: the one after the storage grid unless
  // that one is in use.
  const int fluxIndex = freeRecord();
  outputs.flux = matrix(1, nrows, 1, ncols);
  RegisterGrid(fluxIndex, outputs.gridFileName, &outputs.flux, nullptr, 1, "concflux_tracer_" + number, 0);
  outputs.fluxGridIndex = fluxIndex;
}

void teilmodellklasse::FreeTracers() {
  for (std::size_t i = 1; i < substanceOutputs.size(); ++i) {
    SubstanceOutputs& outputs = substanceOutputs[i];
    if (outputs.storageGridIndex > 0) FreeGrid(outputs.storageGridIndex);
    if (outputs.fluxGridIndex > 0) FreeGrid(outputs.fluxGridIndex);
    if (outputs.statistics) outputs.statistics->ClearMemory();
  }
  substanceOutputs.clear();
}
