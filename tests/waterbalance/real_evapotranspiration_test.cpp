// The real rates of the evapotranspiration module: the kernels by tables worked by
// hand, and the two steps of the module on small basins (snow evaporation after the
// snow model, real transpiration and soil evaporation after the soil model), with
// lake, glacier and nodata cells.

#include "waterbalance/real_evapotranspiration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/evapotranspiration_fixtures.h"

namespace {

using testsupport::EtBasin;
using testsupport::EtSection;
using testsupport::Rows;
using testsupport::Uniform;

constexpr float N = -9999;

TEST(RealEvapotranspirationKernels, DemandsMetFromTheSnowAndThePond) {
  namespace et = evapotranspiration;
  struct Case {
    const char* name;
    float demand, store;
    float taken, demandLeft, storeLeft;
  };
  const std::vector<Case> cases = {
      // SSNOW 3, ETP 2: the layer's demand leaves the snow, 1 mm of snow is left ...
      {"demand below the store", 2, 3, 2, 0, 1},
      // ... and the soil evaporation of 2 mm takes it: 1 mm of demand is left.
      {"demand above the store", 2, 1, 1, 1, 0},
      {"equal", 2, 2, 2, 0, 0},
      {"no snow", 2, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    const et::Supplied snow = et::FromSnow(c.demand, c.store);
    EXPECT_FLOAT_EQ(snow.taken, c.taken) << c.name;
    EXPECT_FLOAT_EQ(snow.demand, c.demandLeft) << c.name;
    EXPECT_FLOAT_EQ(snow.store, c.storeLeft) << c.name;
    const et::Supplied pond = et::FromPond(c.demand, c.store);
    EXPECT_FLOAT_EQ(pond.taken, c.taken) << c.name;
    EXPECT_FLOAT_EQ(pond.demand, c.demandLeft) << c.name;
    EXPECT_FLOAT_EQ(pond.store, c.storeLeft) << c.name;
  }
}

TEST(RealEvapotranspirationKernels, TranspirationIsReducedBelow60PercentAndTakesNoMoreThanTheStore) {
  namespace et = evapotranspiration;
  struct Case {
    const char* name;
    float ETP, S, SB, nFK;
    float r, SBleft;
  };
  const std::vector<Case> cases = {
      // S 0.3 of nFK 100: 1 x 0.3 / 0.6 = 0.5 mm, SB drops by 0.005.
      {"S 0.3", 1, 0.3f, 0.3f, 100, 0.5f, 0.295f},
      {"S 0.6: no reduction", 1, 0.6f, 0.6f, 100, 1, 0.59f},
      {"S 0.9", 1, 0.9f, 0.9f, 100, 1, 0.89f},
      // nFK 10, SB 0.01 (0.1 mm): 60 x 0.01 / 0.6 = 1 mm exceeds the store: 0.1 mm.
      {"store exhausted", 60, 0.01f, 0.01f, 10, 0.1f, 0},
      // The reduction takes S of the cell's start, the withdrawal the store now.
      {"S at the start, SB now", 1, 0.3f, 0.2f, 100, 0.5f, 0.195f},
      // Without capacity nothing is taken (the rate would divide by it).
      {"nFK 0", 1, 1, 1, 0, 0, 1},
      {"nFK negative", 1, 1, 1, -5, 0, 1},
  };
  for (const Case& c : cases) {
    const et::RootZoneWithdrawal w = et::Transpiration(c.ETP, c.S, c.SB, c.nFK);
    EXPECT_NEAR(w.r, c.r, 1e-6) << c.name;
    EXPECT_NEAR(w.SB, c.SBleft, 1e-6) << c.name;
  }
  // The soil evaporation takes the whole demand, never more than the store.
  EXPECT_FLOAT_EQ(et::SoilEvaporation(1, 0.3f, 100).r, 1);
  EXPECT_FLOAT_EQ(et::SoilEvaporation(1, 0.3f, 100).SB, 0.29f);
  EXPECT_NEAR(et::SoilEvaporation(5, 0.01f, 100).r, 1, 1e-6);
  EXPECT_FLOAT_EQ(et::SoilEvaporation(5, 0.01f, 100).SB, 0);
  EXPECT_FLOAT_EQ(et::SoilEvaporation(5, 0.5f, 0).r, 0);
}

// A basin of the evapotranspiration module whose potential rates the test sets by hand.
class RealEt {
 public:
  explicit RealEt(int layers = 1, const Rows& zones = Uniform(2, 2, 1)) : basin(layers, zones) {}
  // Builds the module; extra grids and sections must be in place before.
  void Build() {
    int status = 0;
    module = basin.Make(EtSection{}, status);
    ASSERT_EQ(status, 0) << basin.messages.str();
    module->LinkSoilStorageGrids();
  }
  float& At(const std::string& label, int r = 1, int c = 1) { return basin.Grid(label)[r][c]; }
  void Snow() { module->ComputeSnowEvaporation(24, 1, 1, 2000); }
  void Real() { module->ComputeRealEvapotranspiration(24, 1, 1, 2000); }
  // "[lake_model]" with the flow control, lake codes and ponds of the rows.
  void Lakes(int flowControl, const Rows& codes, const Rows& ponds) {
    basin.AddGrid("lake_codes", codes);
    basin.AddGrid("ponding_storage", ponds);
    basin.control.Set("[lake_model]",
                      std::to_string(flowControl) + "  flow control\n1  initialization\n0.08  albedo\n0.001  z0\n");
  }

  EtBasin basin;
  std::unique_ptr<verdunstungsmodellklasse> module;
};

TEST(SnowEvaporation, TheSnowMeetsTheTranspirationAndThenTheSoilEvaporation) {
  RealEt t;
  t.basin.AddGrid("snowstorage_solid", Uniform(2, 2, 0));
  t.Build();
  t.module->SetSnowStorageGrid(&t.basin.Grid("snowstorage_solid"));
  t.At("snowstorage_solid") = 3;
  t.At("pot_transpiration1") = 2;
  t.At("potential_evaporation") = 2;
  // A cell without snow keeps its demand.
  t.At("pot_transpiration1", 2, 2) = 2;
  t.At("potential_evaporation", 2, 2) = 2;
  t.Snow();
  EXPECT_FLOAT_EQ(t.At("snow_evaporation"), 3);
  EXPECT_FLOAT_EQ(t.At("pot_transpiration1"), 0);
  EXPECT_FLOAT_EQ(t.At("potential_evaporation"), 1);
  EXPECT_FLOAT_EQ(t.At("snowstorage_solid"), 0);
  EXPECT_FLOAT_EQ(t.At("snow_evaporation", 2, 2), 0);
  EXPECT_FLOAT_EQ(t.At("pot_transpiration1", 2, 2), 2);
  EXPECT_FLOAT_EQ(t.At("potential_evaporation", 2, 2), 2);
  // The rest of the demand then falls on the soil: S = 0.5 reduces the transpiration
  // left (0) and EVAP 1 mm lowers SB by 0.01; the total counts the snow evaporation.
  t.Real();
  EXPECT_FLOAT_EQ(t.At("real_evaporation"), 1);
  EXPECT_FLOAT_EQ(t.At("soil_storage"), 0.49f);
  EXPECT_FLOAT_EQ(t.At("real_transpiration0"), 4);
}

TEST(SnowEvaporation, WithoutASnowGridNothingHappens) {
  RealEt t;
  t.Build();
  t.At("pot_transpiration1") = 2;
  t.Snow();
  EXPECT_FLOAT_EQ(t.At("pot_transpiration1"), 2);
  EXPECT_FLOAT_EQ(t.At("snow_evaporation"), 0);
}

TEST(RealEvapotranspiration, OneLayerTakesTranspirationAndEvaporationFromTheRootZone) {
  RealEt t;
  t.Build();
  t.At("soil_storage") = 0.3f;
  t.At("pot_transpiration1") = 1;
  t.At("potential_evaporation") = 0.5f;
  t.Real();
  // 1 x 0.3 / 0.6 = 0.5, and 0.5 of evaporation: SB 0.3 - 0.01.
  EXPECT_FLOAT_EQ(t.At("real_transpiration1"), 0.5f);
  EXPECT_FLOAT_EQ(t.At("real_evaporation"), 0.5f);
  EXPECT_FLOAT_EQ(t.At("real_transpiration0"), 1);
  EXPECT_NEAR(t.At("soil_storage"), 0.29f, 1e-6);
}

TEST(RealEvapotranspiration, TwoLayersShareTheReductionBaseAndTakeTheEvaporationOnce) {
  RealEt t(2);
  t.Build();
  // nFK 10, SB 0.5 (5 mm): both layers reduced with S = 0.5 of the start, the store
  // lower after each; EVAR once.
  t.At("available_soil_moisture") = 10;
  t.At("pot_transpiration1") = 1.2f;
  t.At("pot_transpiration2") = 2.4f;
  t.At("potential_evaporation") = 0.5f;
  t.Real();
  EXPECT_FLOAT_EQ(t.At("real_transpiration1"), 1);  // 1.2 x 0.5 / 0.6
  EXPECT_FLOAT_EQ(t.At("real_transpiration2"), 2);  // 2.4 x 0.5 / 0.6, though SB is now 0.4
  EXPECT_FLOAT_EQ(t.At("real_evaporation"), 0.5f);
  EXPECT_NEAR(t.At("soil_storage"), 0.5f - 3.5f / 10, 1e-6);
  EXPECT_FLOAT_EQ(t.At("real_transpiration0"), 3.5f);
  // A layer without land use takes nothing.
  t.At("landuse2", 2, 2) = N;
  t.At("pot_transpiration1", 2, 2) = 0;
  t.At("pot_transpiration2", 2, 2) = 2;
  t.At("potential_evaporation", 2, 2) = 0;
  t.Real();
  EXPECT_FLOAT_EQ(t.At("real_transpiration2", 2, 2), 0);
  EXPECT_FLOAT_EQ(t.At("soil_storage", 2, 2), 0.5f);
}

TEST(RealEvapotranspiration, NodataCellsKeepNodataInEveryLayer) {
  RealEt t(2, Rows{{1, N}, {1, 1}});
  t.Build();
  t.At("pot_transpiration1", 1, 2) = 1;
  t.Real();
  for (const char* label : {"real_transpiration0", "real_transpiration1", "real_transpiration2"})
    EXPECT_EQ(t.At(label, 1, 2), N) << label;
}

TEST(RealEvapotranspiration, AWithoutCapacityCellTakesNothing) {
  RealEt t;
  t.Build();
  t.At("available_soil_moisture") = 0;
  t.At("soil_storage") = 0.7f;
  t.At("pot_transpiration1") = 1;
  t.At("potential_evaporation") = 1;
  t.Real();
  EXPECT_FLOAT_EQ(t.At("real_transpiration1"), 0);
  EXPECT_FLOAT_EQ(t.At("real_evaporation"), 0);
  EXPECT_FLOAT_EQ(t.At("soil_storage"), 0.7f);
}

TEST(RealEvapotranspiration, OpenWaterEvaporatesFromThePondUnderLakeFlowControl1And2) {
  for (const int flowControl : {1, 2}) {
    SCOPED_TRACE(flowControl);
    RealEt t;
    // Lake 3 on the first row: pond 5 mm and 0.8 mm; the second row is land.
    t.Lakes(flowControl, Rows{{3, 3}, {N, N}}, Rows{{5, 0.8f}, {0, 0}});
    t.Build();
    t.module->ReadLakeModelSection("[lake_model]");
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 2; ++c) {
        t.At("pot_transpiration1", r, c) = 2;
        t.At("potential_evaporation", r, c) = 0.5f;
      }
    t.Real();
    // Pond 5 against a demand of 2: ETR 2, pond 3, no soil evaporation, SB untouched.
    EXPECT_FLOAT_EQ(t.At("real_transpiration1", 1, 1), 2);
    EXPECT_FLOAT_EQ(t.At("ponding_storage", 1, 1), 3);
    EXPECT_FLOAT_EQ(t.At("pot_transpiration1", 1, 1), 0);
    EXPECT_FLOAT_EQ(t.At("real_evaporation", 1, 1), 0);
    EXPECT_FLOAT_EQ(t.At("soil_storage", 1, 1), 0.5f);
    // Pond 0.8: not open water, and a lake cell has no root zone to take from.
    EXPECT_FLOAT_EQ(t.At("ponding_storage", 1, 2), 0.8f);
    EXPECT_FLOAT_EQ(t.At("real_transpiration1", 1, 2), 0);
    EXPECT_FLOAT_EQ(t.At("real_evaporation", 1, 2), 0);
    EXPECT_FLOAT_EQ(t.At("soil_storage", 1, 2), 0.5f);
    // Land: 2 x 0.5 / 0.6 and 0.5 from SB 0.5 of 100 mm.
    EXPECT_NEAR(t.At("real_transpiration1", 2, 1), 2 * 0.5f / 0.6f, 1e-6);
    EXPECT_NEAR(t.At("soil_storage", 2, 1), 0.5f - (2 * 0.5f / 0.6f + 0.5f) / 100, 1e-6);
  }
}

TEST(RealEvapotranspiration, GlacierCellsTakeNothingFromTheirRootZone) {
  RealEt t;
  t.basin.AddGrid("ice_firn", Rows{{1, N}, {2, N}});
  t.Build();
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) {
      t.At("pot_transpiration1", r, c) = 1;
      t.At("potential_evaporation", r, c) = 1;
    }
  t.Real();
  for (int r = 1; r <= 2; ++r) {
    EXPECT_FLOAT_EQ(t.At("soil_storage", r, 1), 0.5f) << r;
    EXPECT_FLOAT_EQ(t.At("real_transpiration0", r, 1), 0) << r;
    EXPECT_LT(t.At("soil_storage", r, 2), 0.5f) << r;
  }
}

TEST(RealEvapotranspiration, TheTotalCountsTheInterceptionEvaporationOnceItsGridExists) {
  RealEt t;
  t.Build();
  t.At("pot_transpiration1") = 0.6f;
  t.Real();
  EXPECT_FLOAT_EQ(t.At("real_transpiration0"), 0.5f);
  // The interception model registers its grid after this module was built.
  t.basin.AddGrid("interception_evaporation0", Uniform(2, 2, 0.25f));
  t.At("soil_storage") = 0.6f;
  t.Real();
  EXPECT_FLOAT_EQ(t.At("real_transpiration0"), 0.85f);
}

}  // namespace
