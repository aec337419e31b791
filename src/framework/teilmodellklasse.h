#pragma once
// Base of every submodel: reads the head of the module's control-file section (flow
// control and time interval), keeps the date of the step and prints the progress
// line, and provides the solar geometry that the modules share, a few arithmetic
// helpers and the substance (tracer) plumbing.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/ZoneRecord.h"
#include "framework/modelobject.h"
#include "framework/zonalstatistic.h"

struct tracer_info;

class teilmodellklasse : public modelobject {
 public:
  // sunrise and sunset of SunriseSunset where the sun does not rise or does not set.
  static constexpr double kPolarMarker = -1.0;

  // Reads "[<moduleName>]": flow control and time interval (minutes); code 28 when the
  // control file cannot be opened, 17 when the section or a value is missing, 63 when
  // the interval is shorter than min_to_int_end, 11 when closing fails. A null zone
  // code-to-rank map switches the module off without reading anything. A module that
  // is on leaves the control file open for the rest of its section.
  teilmodellklasse(const std::string& moduleName, const SubmodelSettings& settings);
  ~teilmodellklasse() override = default;

  virtual int GetFlowControl() const { return flowControl; }
  // The time interval in whole minutes.
  virtual int GetTimeInterval() const { return static_cast<int>(timeInterval); }
  virtual void ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4, double a5);

  // Solar geometry. Degrees and hours unless said; the day of the year counts
  // February with 28 days.
  virtual double SolarDeclination(int day, int month) const;
  // Hours that true solar time runs ahead of mean solar time.
  virtual double EquationOfTime(int day, int month) const;
  // Magnitude of the sun's elevation above (or below) the horizon.
  virtual double SunElevation(int day, int month, double latitude, double longitude, double hour) const;
  // Azimuth (clockwise from north) and elevation in radians; the elevation is
  // negative below the horizon.
  virtual void SunPosition(int day, int month, double latitude, double longitude, double hour, double& azimuth,
                           double& elevation) const;
  // Local sunrise and sunset in hours; both kPolarMarker when the sun does not rise
  // or does not set on that day.
  virtual void SunriseSunset(int day, int month, double latitude, double longitude, double& sunrise,
                             double& sunset) const;
  // Day and night shares of the current step, with the night hours before sunrise and
  // after sunset and the night flag.
  virtual void DaylightFraction();

  // Cosine of the angle of incidence of the sun on a slope; all angles in radians.
  // Called per cell: inline, no virtual call.
  static double CosIncidence(double azimuth, double zenith, double aspect, double slope) {
    return std::cos(slope) * std::cos(zenith) + std::sin(slope) * std::sin(zenith) * std::cos(aspect - azimuth);
  }
  static double MultiplyValues(double a, double b) { return a * b; }
  static double WeightedMean(double a, double b, double wa, double wb) {
    return wa + wb == 0 ? 0.0 : (wa * a + wb * b) / (wa + wb);
  }
  static double ScaledRatio(double a, double b, double c) { return b == c ? 0.0 : b * a / (b - c); }

  // Substance outputs of the module; a run hands every module a count of 0, which
  // creates nothing.
  virtual void InitTracers(int& status, int count, const std::vector<tracer_info>* table, StatRegistry* registry,
                           int registryHighest);
  virtual void FreeTracers();

  // Stores the date of the step and prints the progress line at the hours that the
  // output interval selects.
  virtual void TimeStep(int hour, int day, int month, int year);

  float DayFraction() const { return dayFraction; }
  float NightFraction() const { return nightFraction; }
  float NightBeforeSunrise() const { return nightBeforeSunrise; }
  float NightAfterSunset() const { return nightAfterSunset; }
  int NightFlag() const { return nightFlag; }
  double Sunrise() const { return sunrise; }
  double Sunset() const { return sunset; }
  float StepsPerDay() const { return stepsPerDay; }
  const ModelDate& CurrentDate() const { return current; }
  int SubstanceCount() const { return substanceCount; }

 protected:
  // The outputs of one substance: its statistics, its concentration storage grid
  // and its flux grid in the grid table.
  struct SubstanceOutputs {
    double decayFactor = 1;  // remaining share per step; 1 for a stable substance
    std::vector<ZoneRecord> zones;
    std::string statisticsFileName;
    std::unique_ptr<zonalstatistic> statistics;
    std::string gridFileName;
    int storageGridIndex = 0;  // "concstor_tracer_<i>_<module>"
    int fluxGridIndex = 0;     // "concflux_tracer_<i>_<module>"
    FloatGrid storage;
    FloatGrid flux;
  };

  int substanceCount = 0;
  const std::vector<tracer_info>* substanceTable = nullptr;  // [1..substanceCount], not owned
  // [1..substanceCount]; sized once, since the grid table points at the grids.
  std::vector<SubstanceOutputs> substanceOutputs;
  int flowControl = 0;        // 0 = module off; other values select the module's method
  int readStorageSwitch = 0;  // set by derived modules: 1 = start states are read
  int fpeFlag = 0;
  float timeInterval = 0;  // minutes per module step
  float stepsPerDay = 0;   // 1440 / time interval
  double latitude = 0;     // degrees
  double longitude = 0;
  double referenceMeridian = 0;
  float dayFraction = 0;
  float nightFraction = 0;
  float nightBeforeSunrise = 0;  // hours of the step before sunrise
  float nightAfterSunset = 0;    // hours of the step after sunset
  int nightFlag = 0;             // 1 when the day fraction is below 0.05
  double sunrise = 0;            // local time in hours, 0..24
  double sunset = 0;
  double pi = 3.141592653;
  double degreesPerRadian = 180.0 / 3.141592653;
  // Equation of time in minutes at the 1st of each month (1..12), 13 = January again.
  double equationOfTimeTable[14] = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8, 2.5, -3.5, -6.3, -0.3, 10, 16.4, 11.3, -3.2};
  FloatGrid* zoneGrid = nullptr;  // data of grid-table record 1
  float timeShift = 0;

  // Creates the outputs of substance i (1-based; substanceOutputs must hold it): the
  // decay factor, a zone list of its own, the statistics file "<path><name><module>.<statext>"
  // with its header, and in the first free grid record j the concentration storage
  // "concstor_tracer_<i>_<module>" (file "<path><name><module>.<gridext>", the
  // substance's write code), in j + 1 the flux grid "concflux_tracer_<i>_<module>".
  // Names are cut to 3 characters, the module name to 5, the extensions to 3.
  void SetUpSubstance(int i, const tracer_info& substance, StatRegistry* registry, int registryHighest);

 private:
  int DayOfYear(int day, int month) const;
};
