// The interception model: the kernel by a table worked by hand, the set-up, and the step
// on one to three vegetation layers, with glacier cells, cells outside the zones and
// layers without vegetation.

#include "waterbalance/interception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/interception_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::InterceptionBasin;
using testsupport::InterceptionSection;
using testsupport::Rows;

constexpr float N = -9999;

TEST(InterceptionKernel, OneLayerCatchesSpillsAndEvaporates) {
  struct Case {
    const char* name;
    float IntercepCap;
    int method;
    float ETP, EIP;
    float capacity, throughfall, EI, SI, ETPleft;
  };
  // VCF 0.6, LAI 4, SIdicke 0.2, P 5 mm on an empty store: 3 mm are caught.
  const std::vector<Case> cases = {
      // Capacity 4 x 0.2 = 0.8: throughfall 2 + 2.2; ETP 0.3 evaporates from the store.
      {"method 1", -1, 1, 0.3f, 0, 0.8f, 4.2f, 0.3f, 0.5f, 0},
      // IntercepCap 0.5: capacity 0.5 x 4 = 2; throughfall 2 + 1.
      {"IntercepCap 0.5", 0.5f, 1, 0.3f, 0, 2, 3, 0.3f, 1.7f, 0},
      // A demand above the store: the store empties.
      {"method 1, demand above the store", -1, 1, 1, 0, 0.8f, 4.2f, 0.8f, 0, 0.2f},
      // Method 2: EIP 1.0 empties the store of 0.8; ETP 0.3 loses all of it.
      {"method 2", -1, 2, 0.3f, 1, 0.8f, 4.2f, 0.8f, 0, 0},
      {"method 2, EIP below the store", -1, 2, 0.3f, 0.1f, 0.8f, 4.2f, 0.1f, 0.7f, 0.2f},
      {"another method evaporates nothing", -1, 3, 0.3f, 1, 0.8f, 4.2f, 0, 0.8f, 0.3f},
  };
  for (const Case& c : cases) {
    const float capacity = interception::Capacity(c.IntercepCap, 4, 0.2f);
    EXPECT_FLOAT_EQ(capacity, c.capacity) << c.name;
    const interception::Layer out = interception::LayerStep(5, 0.6f, capacity, 0, c.ETP, c.EIP, c.method);
    EXPECT_FLOAT_EQ(out.throughfall, c.throughfall) << c.name;
    EXPECT_FLOAT_EQ(out.EI, c.EI) << c.name;
    EXPECT_NEAR(out.SI, c.SI, 1e-6) << c.name;
    EXPECT_NEAR(out.ETP, c.ETPleft, 1e-6) << c.name;
  }
}

// The module on the basin with P on every cell.
std::unique_ptr<interzeptionsmodellklasse> Build(InterceptionBasin& b, const InterceptionSection& s = {}) {
  int status = 0;
  auto module = b.Make(s, status);
  EXPECT_EQ(status, 0) << b.messages.str();
  return module;
}

void Rain(InterceptionBasin& b, float P) {
  for (int c = 1; c <= b.Geometry().ncols; ++c)
    for (int r = 1; r <= b.Geometry().nrows; ++r) b.At("precipitation", r, c) = P;
}

TEST(InterceptionSetUp, OffItRegistersNothing) {
  InterceptionBasin b;
  InterceptionSection s;
  s.flowControl = 0;
  int status = 0;
  auto module = b.Make(s, status);
  ASSERT_EQ(status, 0);
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (b.table[i].label) {
      EXPECT_EQ(b.table[i].label->find("throughfall"), std::string::npos);
    }
  module->TimeStep(24, 1, 1, 2000);
}

TEST(InterceptionSetUp, AMissingPotentialRateStopsWith33AndAStatisticsLineWithoutCodeWith17) {
  {
    InterceptionBasin b;
    for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
      if (b.table[i].label && *b.table[i].label == "pot_transpiration0") b.table[i].label = "renamed";
    int status = 0;
    EXPECT_EQ(b.Make(InterceptionSection{}, status), nullptr);
    EXPECT_EQ(status, 33);
    EXPECT_THAT(b.messages.str(), HasSubstr("pot_transpiration0"));
  }
  {
    InterceptionBasin b;
    std::string text = b.SectionText(InterceptionSection{});
    const std::string stat = b.Path("ei.stat") + " 0\n";
    text.replace(text.find(stat), stat.size(), b.Path("ei.stat") + "\n");
    b.control.Set("[interception_model]", text);
    b.WriteControlFile();
    int status = 0;
    EXPECT_THROW(interzeptionsmodellklasse(status, b.Settings()), ModelError);
    EXPECT_EQ(status, 17);
    EXPECT_THAT(b.messages.str(), HasSubstr("Name des EIstatfiles fuer "));
  }
}

TEST(InterceptionStep, OneLayerWorkedByHandAndLayer0EqualsLayer1) {
  InterceptionBasin b;
  b.At("landuse1", 1, 2) = 2;  // IntercepCap 0.5: capacity 2
  auto module = Build(b);
  Rain(b, 5);
  for (int c = 1; c <= 2; ++c) b.At("pot_transpiration1", 1, c) = 0.3f;
  module->TimeStep(24, 1, 1, 2000);
  EXPECT_FLOAT_EQ(b.At("throughfall1"), 4.2f);
  EXPECT_FLOAT_EQ(b.At("interception_evaporation1"), 0.3f);
  EXPECT_FLOAT_EQ(b.At("interception_storage1"), 0.5f);
  EXPECT_FLOAT_EQ(b.At("pot_transpiration1"), 0);
  for (const char* grid : {"throughfall", "interception_evaporation", "interception_storage", "pot_transpiration"})
    EXPECT_EQ(b.At(std::string(grid) + "0"), b.At(std::string(grid) + "1")) << grid;
  EXPECT_FLOAT_EQ(b.At("throughfall0", 1, 2), 3);
  EXPECT_FLOAT_EQ(b.At("interception_storage0", 1, 2), 1.7f);
  // The store carries over: a dry step with ETP 0.3 takes 0.3 of it.
  Rain(b, 0);
  for (int c = 1; c <= 2; ++c) b.At("pot_transpiration1", 1, c) = 0.3f;
  module->TimeStep(24, 2, 1, 2000);
  EXPECT_FLOAT_EQ(b.At("throughfall0"), 0);
  EXPECT_NEAR(b.At("interception_storage0"), 0.2f, 1e-6);
  EXPECT_NEAR(b.At("interception_storage0", 1, 2), 1.4f, 1e-6);
}

TEST(InterceptionStep, Method2EvaporatesThePotentialInterceptionEvaporation) {
  InterceptionBasin b;
  InterceptionSection s;
  s.method = 2;
  auto module = Build(b, s);
  Rain(b, 5);
  b.At("potential_InterceptionEvap1") = 1;
  b.At("pot_transpiration1") = 0.3f;
  module->TimeStep(24, 1, 1, 2000);
  EXPECT_FLOAT_EQ(b.At("interception_evaporation0"), 0.8f);
  EXPECT_FLOAT_EQ(b.At("interception_storage0"), 0);
  EXPECT_FLOAT_EQ(b.At("pot_transpiration1"), 0);
}

TEST(InterceptionStep, TwoLayersPassTheThroughfallDownAndSumIntoLayer0) {
  InterceptionBasin b(2);
  auto module = Build(b);
  Rain(b, 5);
  b.At("pot_transpiration1") = 0.3f;
  b.At("pot_transpiration2") = 0.1f;
  b.At("pot_transpiration0") = 0.5f;
  module->TimeStep(24, 1, 1, 2000);
  // Layer 1 as in the one-layer case; layer 2 gets 4.2: 0.4 x 4.2 = 1.68 through and
  // 2.52 caught, of which 1.72 spill over the capacity 0.8; ETP 0.1 evaporates.
  EXPECT_FLOAT_EQ(b.At("throughfall1"), 4.2f);
  EXPECT_FLOAT_EQ(b.At("throughfall2"), 3.4f);
  EXPECT_NEAR(b.At("interception_storage2"), 0.7f, 1e-6);
  EXPECT_FLOAT_EQ(b.At("throughfall0"), 3.4f);
  EXPECT_FLOAT_EQ(b.At("interception_evaporation0"), 0.4f);
  EXPECT_NEAR(b.At("interception_storage0"), 1.2f, 1e-6);
  // The cell's demand loses what each layer's lost.
  EXPECT_NEAR(b.At("pot_transpiration0"), 0.1f, 1e-6);
}

TEST(InterceptionStep, ALayerWithoutVegetationPassesItsWaterThrough) {
  InterceptionBasin b(3);
  auto module = Build(b);
  Rain(b, 5);
  b.At("pot_transpiration1") = 0.3f;
  b.At("landuse2") = N;
  // Every layer empty on the second cell.
  for (const char* layer : {"landuse1", "landuse2", "landuse3"}) b.At(layer, 1, 2) = N;
  module->TimeStep(24, 1, 1, 2000);
  EXPECT_FLOAT_EQ(b.At("throughfall2"), 4.2f);
  EXPECT_FLOAT_EQ(b.At("interception_storage2"), 0);
  EXPECT_FLOAT_EQ(b.At("interception_evaporation2"), 0);
  // Layer 3 catches from the 4.2 mm that passed layer 2: 1.68 + 1.72 through.
  EXPECT_FLOAT_EQ(b.At("throughfall3"), 3.4f);
  EXPECT_FLOAT_EQ(b.At("throughfall0"), 3.4f);
  EXPECT_NEAR(b.At("interception_storage0"), 0.5f + 0.8f, 1e-6);
  EXPECT_FLOAT_EQ(b.At("throughfall0", 1, 2), 5);
  EXPECT_FLOAT_EQ(b.At("interception_storage0", 1, 2), 0);
}

TEST(InterceptionStep, ALayerWithoutLeavesOrCoverPassesItsWaterAndItsStoreThrough) {
  // 5 mm on three cells of one layer that hold 0.7 mm: no land use, a nodata leaf
  // area, a cover outside 0..1. Each passes 5.7 mm and keeps nothing (a nodata leaf
  // area made a capacity of -9999 x LAI: 2004.8 mm of throughfall out of 5).
  InterceptionBasin b(1, Rows{{1, 1, 1}});
  auto module = Build(b);
  Rain(b, 5);
  for (int c = 1; c <= 3; ++c) b.At("interception_storage1", 1, c) = 0.7f;
  b.At("landuse1", 1, 1) = N;
  b.At("leaf_area_index1", 1, 2) = N;
  b.At("vegetation_coverage_degree1", 1, 3) = N;
  module->TimeStep(24, 1, 1, 2000);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_FLOAT_EQ(b.At("throughfall0", 1, c), 5.7f) << c;
    EXPECT_FLOAT_EQ(b.At("interception_storage1", 1, c), 0) << c;
    EXPECT_FLOAT_EQ(b.At("interception_evaporation1", 1, c), 0) << c;
  }
}

TEST(InterceptionStep, AGlacierCellPassesEverythingThroughAndCellsOutsideTheZonesAreNodata) {
  InterceptionBasin b(1, Rows{{1, 1, N}});
  b.AddGrid("ice_firn", Rows{{1, N, N}});
  auto module = Build(b);
  Rain(b, 5);
  b.At("pot_transpiration1") = 0.3f;
  // What the store held when the cell became glacier leaves with the rain.
  b.At("interception_storage1") = 0.4f;
  module->TimeStep(24, 1, 1, 2000);
  EXPECT_FLOAT_EQ(b.At("throughfall0"), 5.4f);
  for (int k = 0; k <= 1; ++k) {
    const std::string n = std::to_string(k);
    EXPECT_FLOAT_EQ(b.At("interception_evaporation" + n), 0);
    EXPECT_FLOAT_EQ(b.At("interception_storage" + n), 0);
    EXPECT_EQ(b.At("interception_evaporation" + n, 1, 3), N);
    EXPECT_EQ(b.At("throughfall" + n, 1, 3), N);
    EXPECT_EQ(b.At("interception_storage" + n, 1, 3), N);  // from the set-up, unchanged
  }
  EXPECT_FLOAT_EQ(b.At("pot_transpiration1"), 0.3f);
  EXPECT_FLOAT_EQ(b.At("throughfall0", 1, 2), 4.2f);
}

TEST(InterceptionStep, ItTakesTheSnowCoversOutflowBeforeThePrecipitation) {
  InterceptionBasin b;
  b.AddGrid("snowcover_outflow", Rows{{5, 5}});
  auto module = Build(b);
  Rain(b, 100);
  module->TimeStep(24, 1, 1, 2000);
  EXPECT_FLOAT_EQ(b.At("throughfall0"), 4.2f);
}

}  // namespace
