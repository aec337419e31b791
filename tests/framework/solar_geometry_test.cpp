// The framework's solar geometry against published values (almanac figures, geometric
// day length without refraction).

#include "framework/solar_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SolarGeometryPublished, DeclinationEquationOfTimeAndDayLength) {
  // The solstice declination is the obliquity of the ecliptic, 23.44 degrees.
  EXPECT_NEAR(solar::Declination(21, 6), 23.44, 1.0);
  // The equation of time has its November maximum of +16.4 minutes early in the month.
  EXPECT_NEAR(solar::EquationOfTime(1, 11) * 60, 16.4, 1.0);

  // Day length from cos(w0) = -tan(latitude) tan(declination): at 47 N and the June
  // solstice w0 = 117.7 degrees, 2 w0 / 15 = 15.7 hours.
  struct Case {
    double latitude;
    double hours;
    const char* name;
  };
  const std::vector<Case> cases = {
      {47, 15.7, "47 N"},
      {-47, 24 - 15.7, "47 S, the same day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double rise = 0;
    double set = 0;
    solar::SunriseSunset(solar::ForDay(21, 6), 15, c.latitude, 15, rise, set);
    EXPECT_NEAR(set - rise, c.hours, 10.0 / 60);
  }
}

}  // namespace
