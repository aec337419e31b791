#pragma once
// Solar geometry shared by the submodels: declination, equation of time, sun
// elevation and position, sunrise and sunset, and the day and night shares of a
// step. Everything that depends on the date alone is computed once per step into a
// Day; the per-cell routines take it and do no trigonometry of the date again.
// Degrees and hours unless said; the day of the year counts February with 28 days.

#include <cmath>

namespace solar {

inline constexpr double kPi = 3.141592653;
inline constexpr double kDegreesPerRadian = 180.0 / 3.141592653;
// sunrise and sunset of SunriseSunset where the sun does not rise or does not set.
inline constexpr double kPolarMarker = -1.0;
// Equation of time in minutes at the 1st of each month (1..12), 13 = January again.
inline constexpr double kEquationOfTimeTable[14] = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8,  2.5,
                                                    -3.5, -6.3, -0.3,  10,    16.4, 11.3, -3.2};

// The site: latitude and longitude of the point, the reference meridian of local time.
struct Site {
  double latitude = 0;           // degrees north
  double longitude = 0;          // degrees east
  double referenceMeridian = 0;  // degrees east
};

double Declination(int day, int month);
// Hours that true solar time runs ahead of mean solar time; 0 for a month outside
// 1..12 (the -9999 date of a run without meteorological data).
double EquationOfTime(int day, int month);

// What the solar geometry of one date needs, computed once per step.
struct Day {
  int day = 0;
  int month = 0;
  double declination = 0;     // degrees
  double equationOfTime = 0;  // hours
  double sinDeclination = 0;  // of the declination in radians
  double cosDeclination = 0;
  double tanDeclination = 0;
};
Day ForDay(int day, int month);

// Magnitude of the sun's elevation above (or below) the horizon.
double SunElevation(const Day& day, double referenceMeridian, double latitude, double longitude, double hour);
// Azimuth (clockwise from north) and elevation in radians; the elevation is
// negative below the horizon.
void SunPosition(const Day& day, double referenceMeridian, double latitude, double longitude, double hour,
                 double& azimuth, double& elevation);
// Local sunrise and sunset in hours; both kPolarMarker when the sun does not rise or
// does not set on that day.
void SunriseSunset(const Day& day, double referenceMeridian, double latitude, double longitude, double& sunrise,
                   double& sunset);

// Day and night shares of one step.
struct Daylight {
  float dayFraction = 0;
  float nightFraction = 0;
  float nightBeforeSunrise = 0;  // hours of the step before sunrise
  float nightAfterSunset = 0;    // hours of the step after sunset
  int nightFlag = 0;             // 1 when the day fraction is below 0.05
  double sunrise = 0;            // local time in hours, 0..24
  double sunset = 0;
};
// The shares of the step that ends at stepEnd (hour of the data plus min_to_int_end
// in hours) and lasts timeInterval minutes, from the day's sunrise and sunset (both
// kPolarMarker in polar day or night; polarDay tells which).
Daylight DaylightOfStep(double sunrise, double sunset, bool polarDay, float stepEnd, float timeInterval);
// The same with the sunrise and sunset of the day at the site.
Daylight DaylightOfStep(const Day& day, const Site& site, float stepEnd, float timeInterval);

// Cosine of the angle of incidence of the sun on a slope; all angles in radians.
inline double CosIncidence(double azimuth, double zenith, double aspect, double slope) {
  return std::cos(slope) * std::cos(zenith) + std::sin(slope) * std::sin(zenith) * std::cos(aspect - azimuth);
}

}  // namespace solar
