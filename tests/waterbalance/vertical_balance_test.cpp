// The water balance of the whole vertical model: evapotranspiration, snow,
// interception, infiltration and soil on a 2 x 3 basin of two subbasins over 60 daily
// steps of snowfall, melt, heavy rain and dry spells. What falls leaves as real
// evapotranspiration (from the snow, the canopy and the root zone) or as the runoff of
// the subbasins, or stays in one of the stores.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "support/fixtures.h"
#include "support/vertical_fixtures.h"

namespace {

using testsupport::Rows;

struct Day {
  float precipitation;  // mm
  float temperature;    // degC by day; the night 4 K colder
};

// Day d (1..60) of the forcing (the daily Penman-Monteith step raises the temperature
// grid to the day temperature, some 9 K above the mean here): ten cold days of snow, a thaw with rain, a dry spell,
// a week of heavy rain (above the conductivity of 8.64 mm per day: infiltration
// excess), then alternating showers.
Day Weather(int d) {
  if (d <= 10) return {6, -15};
  if (d <= 15) return {8, 6};
  if (d <= 30) return {0, 18};
  if (d <= 37) return {30, 12};
  return {d % 3 == 0 ? 12.0f : 0.0f, 15};
}

TEST(VerticalBalance, PrecipitationIsRealEvapotranspirationPlusRunoffPlusTheChangeOfEveryStore) {
  testsupport::VerticalBasin basin(Rows{{1, 1, 2}, {1, 2, 2}});
  testsupport::WorkingDirectory cwd(basin.Directory().path());
  const double before = basin.StoredWater();
  double precipitation = 0, evapotranspiration = 0, runoff = 0, snowfall = 0, excess = 0;
  for (int d = 1; d <= 60; ++d) {
    const Day w = Weather(d);
    basin.Weather(w.precipitation, w.temperature);
    const int day = d <= 31 ? d : d - 31;
    const int month = d <= 31 ? 1 : 2;
    basin.Step(24, day, month, 2000);
    precipitation += basin.Precipitation();
    evapotranspiration += basin.RealEvapotranspiration();
    runoff += basin.Runoff();
    snowfall += basin.Grid("snow_rate")[1][1];
    excess += basin.Grid("infiltration_excess")[1][1];
  }
  const double change = basin.StoredWater() - before;
  const double residual = precipitation - evapotranspiration - runoff - change;
  std::printf(
      "vertical balance over 60 days, mm: precipitation %.4f = evapotranspiration %.4f + runoff %.4f + "
      "change of storage %.4f; residual %.2e\n",
      precipitation, evapotranspiration, runoff, change, residual);
  // Every part of the forcing took its turn.
  EXPECT_GT(snowfall, 10);
  EXPECT_GT(excess, 1);
  EXPECT_GT(evapotranspiration, 10);
  EXPECT_GT(runoff, 10);
  EXPECT_NEAR(residual, 0, 1e-4);
}

}  // namespace
