// The basin fixture that module tests are built on: its zone tables are those of the
// set-up, and its settings construct a submodel that finds its grids.
#include "support/basin_fixture.h"

#include <gtest/gtest.h>

#include "framework/teilmodellklasse.h"

namespace {

using testsupport::BasinFixture;
using testsupport::Rows;

constexpr float N = -9999;
const Rows kZones = {{3, 3, 1, 1, N}, {3, 3, 1, 1, N}, {N, N, N, N, N}, {2, 2, 2, N, N}};

class Probe : public teilmodellklasse {
 public:
  using teilmodellklasse::BeginStep;
  using teilmodellklasse::teilmodellklasse;
};

TEST(BasinFixture, ZoneTablesAreTheSetUpsAndTheSettingsBuildAModule) {
  BasinFixture basin(kZones);
  basin.AddGrid("temperature", testsupport::Uniform(4, 5, 7.5f));
  basin.control.Set("[snow_model]", "1  flow control\n60  minutes\n");
  basin.WriteControlFile();

  // The set-up ranks the same rows into the same tables.
  std::ostringstream out;
  testsupport::SetupProbe setup(out);
  setup.SetZoneGrid(kZones);
  setup.Rank();
  const ZoneTables zones = basin.Zones();
  ASSERT_EQ(zones.count, setup.Zones().count);
  EXPECT_EQ(*zones.rank, setup.zoneRankMap);
  for (int k = 0; k <= zones.count; ++k) {
    EXPECT_EQ((*zones.records)[k].zonenwert, setup.zoneTable[k].zonenwert) << k;
    EXPECT_EQ((*zones.records)[k].rel, setup.zoneTable[k].rel) << k;
  }
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ((*zones.rowExtents)[r].first, setup.rowExtentTable[r].first) << r;
    EXPECT_EQ((*zones.rowExtents)[r].last, setup.rowExtentTable[r].last) << r;
  }
  EXPECT_DOUBLE_EQ((*zones.records)[0].rel, 0.11) << "11 cells of 100 m";

  Probe module("snow_model", basin.Settings());
  EXPECT_EQ(module.GetFlowControl(), 1);
  EXPECT_EQ(module.GetTimeInterval(), 60);
  EXPECT_EQ(module.OutputList(), (std::vector<int>{3, 1, 2, 3}));
  EXPECT_EQ(module.RequireGrid("temperature")[4][3], 7.5f);
  int cells = 0;
  for (const BasinRow row : module.Basin()) cells += row.last - row.first + 1;
  EXPECT_EQ(cells, 11);
  EXPECT_TRUE(module.BeginStep(24, 1, 1, 2000));
  EXPECT_EQ(module.CurrentDate().year, 2000);
}

}  // namespace
