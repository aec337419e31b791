// The soil model's per-cell and per-subbasin arithmetic against numbers worked by hand.

#include "waterbalance/soil_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

soil::CellState Cell(float SB, float SD, float SUZ, float SIF) {
  soil::CellState s;
  s.SB = SB;
  s.SBold = SB;
  s.SD = SD;
  s.SUZ = SUZ;
  s.SIF = SIF;
  s.SBia = 1;
  return s;
}

TEST(SoilKernels, InfiltrationUpToPgrenzAndMacroporeFlowBeyond) {
  struct Case {
    const char* name;
    float input, Pgrenz, nFK;
    float SB, SUZ;  // after
  };
  const std::vector<Case> cases = {
      // 10 mm with Pgrenz 4: SB gains 4 / 100 and SUZ 10 - 4 = 6 mm.
      {"above Pgrenz", 10, 4, 100, 0.5f + 0.04f, 6},
      {"at Pgrenz", 4, 4, 100, 0.54f, 0},
      {"below Pgrenz", 2, 4, 50, 0.5f + 0.04f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soil::CellState s = Cell(0.5f, 50, 0, 0);
    soil::InfiltrateRootZone(s, c.input, c.nFK, c.Pgrenz);
    EXPECT_FLOAT_EQ(s.SB, c.SB);
    EXPECT_FLOAT_EQ(s.SUZ, c.SUZ);
  }
}

TEST(SoilKernels, ExchangeWithTheSaturatedZone) {
  struct Case {
    const char* name;
    float SB, SBold, SD, SSP, nFKia, SBia, reach;
    float kapillarflow, SBafter, SDafter, SSPafter, nFKiaAfter;
  };
  const std::vector<Case> cases = {
      // SD 0.05 under a reach of 100: the root zone fills, (1 - 0.4) x 100 = 60 mm come
      // up; SSP = 1.
      {"water table at the surface", 0.4f, 0.4f, 0.05f, 0, 0, 1, 100, 60, 1, 60.05f, 1, 0},
      // Falling: SSPneu = 1 - 40 / 100 = 0.6 <= old 0.8; (0.7 - 0.5) x 0.6 x 100 = 12.
      {"falling water table", 0.5f, 0.7f, 40, 0.8f, 0, 1, 100, 12, 0.62f, 52, 0.6f, 0},
      // Rising: SSPo 0.2, SSPneu 0.6: (0.7 - 0.5) x 0.2 x 100 + 0.4 x (50 - 4) / 0.8 = 4 + 23 = 27.
      {"rising water table", 0.5f, 0.7f, 40, 0.2f, 0, 1, 100, 27, 0.77f, 67, 0.6f, 0},
      // The inactive store dissolves: its empty part (1 - 0.5) x 20 joins the deficit.
      {"inactive store dissolves", 0.4f, 0.4f, 0.05f, 0, 20, 0.5f, 100, 60, 1, 70.05f, 1, 0},
      // Below the reach: x = 1 - 150 / 100 = -0.5, y = 1 - 80 / 100 = 0.2 >= x: SSP = x.
      {"below the reach", 0.4f, 0.4f, 150, 0, 80, 0.5f, 100, 0, 0.4f, 150, -0.5f, 80},
      // No capillary reach (Rrueck 0, or mSB = FCap): nothing is exchanged, no saturated
      // share, and the inactive store keeps its 20 mm (a capacity of -nFK would make a
      // negative store).
      {"no capillary reach", 0.4f, 0.4f, 10, 0.3f, 20, 0.5f, 0, 0, 0.4f, 10, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soil::CellState s = Cell(c.SB, c.SD, 0, 0);
    s.SBold = c.SBold;
    s.SSP = c.SSP;
    s.nFKia = c.nFKia;
    s.SBia = c.SBia;
    const soil::Exchange e = soil::ExchangeWithSaturatedZone(s, 100, c.reach);
    EXPECT_FALSE(e.rising);
    EXPECT_NEAR(e.kapillarflow, c.kapillarflow, 1e-4);
    EXPECT_NEAR(s.SB, c.SBafter, 1e-6);
    EXPECT_NEAR(s.SD, c.SDafter, 1e-4);
    EXPECT_NEAR(s.SSP, c.SSPafter, 1e-6);
    EXPECT_NEAR(s.nFKia, c.nFKiaAfter, 1e-6);
  }
}

TEST(SoilKernels, ARootZoneSaturatedBeforeNeverRisesIntoTheStop) {
  // The stop (code 55) needs an old SSP of exactly 1 below SSPneu, which is below 1
  // whenever SD > 0.1: an old SSP of 1 always takes the falling branch.
  for (float SD : {0.11f, 1.0f, 50.0f, 99.9f}) {
    soil::CellState s = Cell(0.5f, SD, 0, 0);
    s.SBold = 0.6f;
    s.SSP = 1;
    const soil::Exchange e = soil::ExchangeWithSaturatedZone(s, 100, 100);
    EXPECT_FALSE(e.rising) << SD;
    EXPECT_NEAR(e.kapillarflow, (0.6f - 0.5f) * (1 - SD / 100) * 100, 1e-4) << SD;
  }
}

TEST(SoilKernels, CapillaryReturnTakesNoMoreThanTheInterflowStoreHolds) {
  struct Case {
    const char* name;
    float SB, SIF, SHmax, Rrueck;
    float q;  // taken from SIF into the root zone, mm (nFK 100)
  };
  const std::vector<Case> cases = {
      // deficit 50 > SIF 10: q = 10 x (10 / 20) x 0.8 = 4.
      {"store below the deficit", 0.5f, 10, 20, 0.8f, 4},
      // deficit 5 < SIF 10: q = 5 x 0.5 x 0.8 = 2.
      {"deficit below the store", 0.95f, 10, 20, 0.8f, 2},
      // A store of 30 above SHmax 10 with Rrueck 1: 30 x 3 = 90 would be more than it holds.
      {"store above SHmax", 0.5f, 30, 10, 1, 30},
      {"empty store", 0.5f, 0, 10, 1, 0},
      {"SHmax not above 0.001", 0.5f, 10, 0.001f, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soil::CellState s = Cell(c.SB, 50, 0, c.SIF);
    soil::CapillaryReturn(s, 100, c.SHmax, c.Rrueck);
    EXPECT_NEAR(c.SIF - s.SIF, c.q, 1e-5);
    EXPECT_NEAR(s.SB, c.SB + c.q / 100, 1e-6);
    EXPECT_GE(s.SIF, 0);
  }
}

TEST(SoilKernels, PercolationNeedsWaterInTheDrainageStore) {
  struct Case {
    const char* name;
    float SUZ, SD, k, Kkorr, m;
    float percolation;
  };
  const std::vector<Case> cases = {
      {"SUZ 0", 0, 10, 1000, 1, 30, 0},
      // 20 x 0.5 x exp(-30 / 30) = 3.6788
      {"below SUZ", 10, 30, 20, 0.5f, 30, static_cast<float>(10 * std::exp(-1.0))},
      {"at most SUZ", 1, 30, 20, 0.5f, 30, 1},
      {"negative deficit", 10, -5, 4, 0.5f, 30, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soil::CellState s = Cell(0.5f, c.SD, c.SUZ, 0);
    EXPECT_NEAR(soil::Percolation(s, c.k, c.Kkorr, c.m), c.percolation, 1e-5);
    EXPECT_NEAR(s.SUZ, c.SUZ - c.percolation, 1e-5);
  }
}

TEST(SoilKernels, OverflowDrainageInterflowAndDirectFlow) {
  // SB 1.1 of 100 mm with an inactive store of 5 mm at 0.6: 10 mm fill it (0.6 + 2 = 2.6),
  // 1.6 x 5 = 8 mm overflow into SUZ and the inactive store is gone.
  soil::CellState s = Cell(1.1f, 30, 0, 0);
  s.nFKia = 5;
  s.SBia = 0.6f;
  soil::RootZoneOverflow(s, 100);
  EXPECT_FLOAT_EQ(s.SB, 1);
  EXPECT_NEAR(s.SUZ, 8, 1e-5);
  EXPECT_EQ(s.nFKia, 0);
  EXPECT_EQ(s.SBia, 1);
  // SUZ 8 > SD - SHmax = 30 - 25 = 5: 3 mm pass into SIF, SUZ = 5.
  soil::DrainToInterflow(s, 25);
  EXPECT_NEAR(s.SUZ, 5, 1e-5);
  EXPECT_NEAR(s.SIF, 3, 1e-5);
  // SHmax 2: 1 mm overflows as direct flow; QI = (1 - 0.75) x 2 = 0.5.
  EXPECT_NEAR(soil::InterflowOverflow(s, 2), 1, 1e-5);
  EXPECT_NEAR(soil::Interflow(s, 0.75f), 0.5f, 1e-6);
  EXPECT_NEAR(s.SIF, 1.5f, 1e-6);
  // Snow direct flow only on more than 10 mm of snow.
  EXPECT_FLOAT_EQ(soil::SnowDirectFlow(10, 11, 0.3f), 3);
  EXPECT_FLOAT_EQ(soil::SnowDirectFlow(10, 10, 0.3f), 0);
}

TEST(SoilKernels, ADirectFlowImpulseReturnsWholeThroughTheLinearStore) {
  // 10 mm in one step, k = exp(-60 / 120): the outflows (1 - k) x 10 x k^t sum to 10 mm.
  const float k = static_cast<float>(std::exp(-60.0 / 120.0));
  float out = 0;
  double sum = 0;
  out = soil::LinearStore(out, 10, k);
  sum += out;
  EXPECT_NEAR(out, (1 - k) * 10, 1e-6);
  for (int t = 0; t < 200; ++t) {
    out = soil::LinearStore(out, 0, k);
    sum += out;
  }
  EXPECT_NEAR(sum, 10, 1e-4);
}

TEST(SoilKernels, CapillaryReachAndTheDeepestRoot) {
  // 0.5 x 1.2 m x 1000 x (40 - 20) % / 100 = 120 mm.
  EXPECT_FLOAT_EQ(soil::CapillaryReach(0.5f, 1.2f, 20), 120);
  const float layer1[] = {0, 0.8f};
  const float layer2[] = {0, 1.2f};
  const float layer3[] = {0, -9999};
  const float* layers[] = {nullptr, layer1, layer2, layer3};
  EXPECT_FLOAT_EQ(soil::DeepestRoot(layers, 3, 1, -9999), 1.2f);
  EXPECT_FLOAT_EQ(soil::DeepestRoot(layers, 1, 1, -9999), 0.8f);
}

}  // namespace
