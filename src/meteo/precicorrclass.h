#pragma once
// The correction of measured precipitation for the catch error of the gauges. Every
// step, before the interpolators run, the current station values of the
// interpolator "precipitation" are multiplied by a factor that grows linearly with
// the wind speed, with one pair of constants for rain and one for snow; rain and
// snow are told apart by the air temperature at the station. With elevation
// regressions (methods 2 and 3) the lines of every regression set are refitted to
// the corrected precipitation and written back. Temperature and wind speed come
// from the interpolators "temperature" and "wind_speed" at the point asked for.
//
// The corrections act on the record in hand only: the next record that the
// interpolator reads comes in uncorrected.

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/modelobject.h"

class meteointerpol;

namespace precicorr {

// The constants of "[precipitation_correction]".
struct Factors {
  double limit = 0;         // Grenztemperatur, degrees C: at or below it the precipitation is snow
  double rainConstant = 1;  // Konstante Regen, -
  double rainSlope = 0;     // Anstieg Regen, per m/s
  double snowConstant = 1;  // Konstante Schnee, -
  double snowSlope = 0;     // Anstieg Schnee, per m/s
};

// The factor of rain and of snow at the wind speed u (m/s).
double RainFactor(const Factors& f, double u);
double SnowFactor(const Factors& f, double u);
// The factor at the air temperature t (degrees C) and the wind speed u (m/s): rain
// above the limit temperature, snow at or below it.
double CatchFactor(const Factors& f, double t, double u);

// The line a + b * z of one elevation zone (z in m, values in the unit of the
// precipitation).
struct Line {
  float a = 0;
  float b = 0;
};

// The line refitted by least squares to its corrected values: sampled at z = z0,
// z0 + dz, ... while z <= zmax with dz = (zmax - z0) / 10 (z summed in double
// precision), each sample (a + b * z) multiplied by factorAt(z). A range without a
// positive, finite length leaves the line as it is (its step would not advance).
Line RefitZone(Line line, double z0, double zmax, const std::function<double(double)>& factorAt);

// The coefficients of one regression set: the zone limits h1 and h2 (m) and the
// lines a[1..3], b[1..3] of the three zones (index 0 unused).
struct Coefficients {
  float h1 = 0;
  float h2 = 0;
  std::array<float, 4> a{};
  std::array<float, 4> b{};
};

// The lines of a set with a valid a1, corrected up to the maximum elevation (m):
// zone 1 refitted from 0 to h1 when h1 > 0 and b1 != 0, otherwise zone 2 from 0 to
// h2; zone 3 from h2 to the maximum elevation when b3 != 0; then, with a zone 1,
// zone 2 joined to the zone-1 line at h1 and the zone-3 line at h2 (when h2 is above
// h1), or, without one, h2 moved to the crossing of the zone-2 and zone-3 lines when
// their slopes differ by more than 0.0001. h1 is never changed.
Coefficients CorrectRegressionSet(Coefficients c, float maxElevation, const std::function<double(double)>& factorAt);

}  // namespace precicorr

class precicorrclass : public modelobject {
 public:
  // Reads "[precipitation_correction]" from the control file and binds to the
  // interpolators (in the order of "[meteo_names]") named "precipitation",
  // "temperature" and "wind_speed". regressionSets: the region count, 1 when it is 0
  // or below. status: 0, or the code that stopped the set-up (103 for any other
  // exception); the constructor itself returns normally.
  precicorrclass(int regressionSets, int& status, std::ostream& messages,
                 const std::vector<meteointerpol*>& interpolators, const std::string& controlFileName);

  void ClearMemory() override;
  // Once per step, before the interpolators: corrects the current station values and
  // the regression lines of the precipitation interpolator.
  virtual void CorrectPrecipitation();
  // The maximum of the elevation model over the basin (m), the top of zone 3.
  virtual void SetMaxElevation(float elevation) { maxElevation_ = elevation; }

 private:
  void ReadSection();
  void Bind(const std::vector<meteointerpol*>& interpolators);
  // Appends the text to "modell.log" in the working directory as it stands.
  void AppendToLog(const std::string& text);
  void CorrectStations();
  void CorrectRegressions();
  // The catch factor at the centre of the grid at elevation z (m).
  double SampleFactor(double z);

  int doIt_ = 1;  // 0: the correction is off
  precicorr::Factors factors_;
  float maxElevation_ = 0;  // m

  // The interpolators, not owned; null when there is none of the name.
  meteointerpol* precipitation_ = nullptr;
  meteointerpol* temperature_ = nullptr;
  meteointerpol* wind_ = nullptr;
  int method_ = 0;                          // of the precipitation interpolator
  int stationCount_ = 0;                    // n of its station sets; 1 for method 2
  int stationSets_ = 1;                     // its sets of current values: 2 for methods 6 and 8
  std::vector<double> stationTemperature_;  // [1..n] degrees C, at each station
  std::vector<double> stationWind_;         // [1..n] m/s, at each station
  double centreX_ = 0;                      // m, the centre of the precipitation interpolator's grid,
  double centreY_ = 0;                      // where the regression lines are sampled

  int regressionSets_ = 1;
  std::vector<precicorr::Coefficients> coefficients_;  // [1..count]
};
