/*
 * Turns a date and a place into solar time, sun height, sunrise, sunset and the day and night
 * shares of a model step. ForDay evaluates the date terms, and the elevation, position and sunrise
 * routines read them from the Day they are given, so it must be filled first. SunriseSunset hands
 * its two times, or the polar marker, to DaylightOfStep, which splits the step at them. No state
 * is kept between calls.
 */
#include "framework/solar_geometry.h"

#include <algorithm>
#include <cmath>

#include "framework/calendar.h"

namespace solar {

// A cosine with a period of 365 days: day 355 of the year gives cos(2 pi), thus -23.4 degrees, and
// day 172 about +23.4.
double Declination(int day, int month) {
  return -23.4 * std::cos((calendar::DayOfYear(day, month, calendar::kFebruaryOfModules) + 10) / 58.09155423);
}

double EquationOfTime(int day, int month) {
  if (month < 1 || month > 12) return 0;
  const double b = calendar::kDaysPerMonth[month];
  // Linear between the firsts of two months: 16 April weighs -4.2 and 2.8 minutes by 15/30 each,
  // which gives -0.7 minutes. December reads entry 13.
  return ((b - day + 1) / b) * kEquationOfTimeTable[month] / 60 +
         ((day - 1) / b) * kEquationOfTimeTable[month + 1] / 60;
}

Day ForDay(int day, int month) {
  Day d;
  d.day = day;
  d.month = month;
  d.declination = Declination(day, month);
  d.equationOfTime = EquationOfTime(day, month);
  const double delta = d.declination * kPi / 180;
  d.sinDeclination = std::sin(delta);
  d.cosDeclination = std::cos(delta);
  d.tanDeclination = std::tan(delta);
  return d;
}

double SunElevation(const Day& day, double referenceMeridian, double lat, double lon, double hour) {
  const double solarTime = hour - (referenceMeridian - lon) / 15 + day.equationOfTime;
  const double phi = lat * kPi / 180;
  const double omega = 15 * (12 - solarTime) * kPi / 180;
  // Rounding can push the cosine just past 1, for which acos would give NaN.
  const double c =
      std::clamp(day.sinDeclination * std::sin(phi) + day.cosDeclination * std::cos(phi) * std::cos(omega), -1.0, 1.0);
  const double zenith = std::acos(c) * 180 / kPi;
  return c >= 0 ? 90 - zenith : zenith - 90;
}

void SunPosition(const Day& day, double referenceMeridian, double lat, double lon, double hour, double& azimuth,
                 double& elevation) {
  lon = std::fmod(lon, 360.0);
  lat = std::fmod(lat, 360.0);
  // fmod keeps the sign of its first operand, so 24 is added before it: -0.3 h becomes 23.7, which
  // the test against 12 below takes as afternoon.
  const double solarTime = std::fmod(hour - (referenceMeridian - lon) / 15 + day.equationOfTime + 24, 24.0);
  const double omega = kPi * (12 - solarTime) / 12;
  const double phi = lat * kPi / 180;
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double c = std::clamp(sinPhi * day.sinDeclination + cosPhi * day.cosDeclination * std::cos(omega), -1.0, 1.0);
  const double root = std::sqrt(1 - c * c);
  elevation = kPi / 2 - std::acos(c);
  // With the sun at the zenith the azimuth is undefined: south is taken.
  const double f =
      root > 0 ? (cosPhi * day.sinDeclination - sinPhi * day.cosDeclination * std::cos(omega)) / root : 1.0;
  azimuth = (f > -1 && f < 1) ? std::acos(f) : 3.14159265359;
  if (solarTime > 12) azimuth = 6.28318530718 - azimuth;
}

void SunriseSunset(const Day& day, double referenceMeridian, double lat, double lon, double& rise, double& set) {
  lat = std::fmod(lat, 360.0);
  lon = std::fmod(lon, 360.0);
  const double phi = lat * kPi / 180;
  const double r = std::tan(phi) * day.tanDeclination;
  if (std::fabs(r) > 1) {
    rise = set = kPolarMarker;
    return;
  }
  const double t = r == 0 ? 6.0 : std::acos(r) * 12 / kPi;
  const double shift = (referenceMeridian - lon) / 15 - day.equationOfTime;
  rise = t + shift;
  set = 24 - t + shift;
}

Daylight DaylightOfStep(double sunrise, double sunset, bool polarDay, float stepEnd, float timeInterval) {
  Daylight light;
  // Tested on the raw times, because the wrap into 0..24 below turns the marker -1 into 23.
  const bool polar = sunrise == kPolarMarker && sunset == kPolarMarker;
  const float stepHours = timeInterval / 60;
  const float stepStart = timeInterval > 1440 ? stepEnd - 24 : stepEnd - stepHours;
  const float dayHours = std::min(timeInterval, 1440.0f) / 60;

  light.sunrise = std::fmod(sunrise + 24, 24.0);
  light.sunset = std::fmod(sunset + 24, 24.0);
  const double R = light.sunrise;
  const double N = light.sunset;
  const double s = stepStart;
  const double e = stepEnd;

  if (polar) {
    // The sun stays up all day (polar day) or below the horizon.
    light.nightBeforeSunrise = polarDay ? 0.0f : dayHours;
    light.nightAfterSunset = 0;
  } else {
    light.nightBeforeSunrise = (s <= R && R < e) ? static_cast<float>(R - s) : 0.0f;
    double after;
    // A step wholly before sunrise also counts as after sunset: from 2 to 3 h with sunrise at 6
    // and sunset at 18, the full hour lands in nightAfterSunset.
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
    light.nightAfterSunset = static_cast<float>(after);
  }

  float night = (light.nightBeforeSunrise + light.nightAfterSunset) / dayHours;
  // With sunset past midnight the two parts overlap: for a daily step, sunset at 1 and sunrise at
  // 3 give 3 + 23 = 26 h, or 1.083, and taking 1 away leaves the true 2 h of night.
  if (night > 1) night -= 1;
  if (night > 0.95f) night = 1;
  light.nightFraction = night;
  light.dayFraction = 1 - night;
  light.nightFlag = light.dayFraction < 0.05f ? 1 : 0;
  return light;
}

Daylight DaylightOfStep(const Day& day, const Site& site, float stepEnd, float timeInterval) {
  double rise = 0;
  double set = 0;
  SunriseSunset(day, site.referenceMeridian, site.latitude, site.longitude, rise, set);
  // Polar day when latitude and declination lie on the same side of the equator.
  return DaylightOfStep(rise, set, day.declination * site.latitude > 0, stepEnd, timeInterval);
}

}  // namespace solar
