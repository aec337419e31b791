#include <gtest/gtest.h>

#include "support/meteo_fixtures.h"

namespace {

// Two steps of one station interpolated onto a small basin: the fixture's files make
// an interpolator that the step fills.
TEST(MeteoFixture, OneStationFillsEveryBasinCell) {
  const float N = -9999;
  testsupport::MeteoBasin basin({{1, 1, N}, {1, 2, 2}});
  basin.WriteStations("t.dat", {{500, 50, 50, "A"}}, {"2000 1 1 0 5.5", "2000 1 2 0 6.5"});
  testsupport::MeteoSection section;
  section.stationLine = basin.Path("t.dat");
  section.statistics = basin.Path("t.stat");
  section.resultGrid = basin.Path("t.grd");
  auto interpolator = basin.Make("temperature", section);
  const ModelDate date = interpolator->GetMeteoDate();
  EXPECT_EQ(date.Key(), (ModelDate{0, 1, 1, 2000}).Key());
  interpolator->Interpolate(date.hour, date.day, date.month, date.year);
  const FloatGrid& grid = basin.Grid("temperature");
  EXPECT_EQ(grid[1][1], 5.5f);
  EXPECT_EQ(grid[2][3], 5.5f);
  EXPECT_EQ(grid[1][3], N);
  interpolator->ReadNextTimeStep();
  EXPECT_EQ(interpolator->GetMeteoDate().day, 2);
  interpolator->ClearMemory();
}

}  // namespace
