#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "support/fixtures.h"
#include "support/landuse_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::LanduseBlock;
using testsupport::LanduseProbe;
using testsupport::LanduseTable;
using testsupport::Rows;
using testsupport::Uniform;

constexpr float N = -99;    // the model's nodata
constexpr float E = -9999;  // a layer cell whose stack has fewer layers

// Sample values at the start date, 10 April 2001 (Julian day 100), are worked by hand.
const char* const kMeadow =
    "10 meadow method VariableDayCount {\n"
    "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
    "  JulDays = 1 90 190 366; Albedo = 0.2 0.2 0.3 0.2; rsc = 100 80 60 100; rs_interception = 30 30 30 30;\n"
    "  LAI = 1 3 5 1; Z0 = 0.005 0.005 0.005 0.005; VCF = 0.5 0.95 1.0 0.5; RootDepth = 0.2 0.4 0.6 0.2;\n"
    "  AltDep = 0 -0.025 0 0; StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3;\n}\n";
const char* const kBeechHead =
    "20 beech method DynamicPhenology_1 {\n"
    "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
    "  JulDays = 1 -1 30 366; Albedo = 0.15 0.15 0.18 0.15; rsc = 200 200 100 200;\n"
    "  LAI = 0.5 0.5 4 0.5; Z0 = 0.5 0.5 1.5 0.5; VCF = 0.2 0.2 0.9 0.2; RootDepth = 0.3 0.3 1.0 0.3;\n"
    "  AltDep = 0 0 0 0; F* = 100; DP1_t1_dorm = 60; DP1_T_Bf = 0; JDReset_TStart = 300;\n";

std::string Beech(int maxStart) {
  return std::string(kBeechHead) + "  maxStartJDforDP1 = " + std::to_string(maxStart) + ";\n}\n";
}

multilayer_landuse_entry Stack(int code, const std::vector<int>& positions) {
  multilayer_landuse_entry e;
  e.code = code;
  e.layer_count = static_cast<int>(positions.size());
  e.Landuse_Layers = {e.layer_count};
  e.Landuse_Layers.insert(e.Landuse_Layers.end(), positions.begin(), positions.end());
  return e;
}

// A 4 x 5 basin with an empty third row; cell (1, 2) lies 1000 m above the others.
const Rows kZones = {{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {N, N, N, N, N}, {3, 3, 3, N, N}};
const Rows kElevation = {{400, 1400, 400, 400, N}, {400, 400, 400, 400, N}, {N, N, N, N, N}, {400, 400, 400, N, N}};

struct Expected {
  const char* label;
  int row, col;
  float value;
};

void ExpectGrids(const LanduseProbe& p, const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.label) + " (" + std::to_string(e.row) + ", " + std::to_string(e.col) + ")");
    ASSERT_NE(p.FindGrid(e.label), 0);
    EXPECT_NEAR(p.At(e.label, e.row, e.col), e.value, 1e-5f);
  }
}

TEST(LanduseGrids, ParameterGridsOfTwoLandUsesInTwoLayersAndAnEmptyThird) {
  std::ostringstream out;
  LanduseProbe p(out);
  // Multilayer positions: stack 2 is meadow over beech, stack 3 beech over meadow;
  // stack 1 gives the run its three layers and stands in no cell.
  const Rows stacks = {{2, 2, 3, 3, N}, {2, 2, 3, 3, N}, {N, N, N, N, N}, {2, 3, 2, N, N}};
  p.SetGrids(kZones, kElevation, stacks, N);
  p.landuseEntries =
      LanduseTable({LanduseBlock(kMeadow, "VariableDayCount"), LanduseBlock(Beech(160), "DynamicPhenology_1")});
  p.multilayerEntries = std::vector{Stack(3, {}), Stack(100, {1, 2, 2}), Stack(200, {1, 2}), Stack(300, {2, 1})};
  p.SetStartDate(ModelDate{0, 10, 4, 2001});
  const int before = p.inputGridCount;
  const std::size_t mark = out.str().size();
  p.CreateLanduseLayerGrids();
  p.layerCount = 3;
  p.CreateLanduseParameterGrids(3);
  EXPECT_EQ(out.str().substr(mark), "");

  ExpectGrids(p, {
                     // Layer land uses: table positions, -9999 where the stack has no such layer.
                     {"landuse1", 1, 1, 1},
                     {"landuse1", 1, 3, 2},
                     {"landuse1", 4, 2, 2},
                     {"landuse1", 3, 1, N},
                     {"landuse2", 1, 1, 2},
                     {"landuse2", 1, 3, 1},
                     {"landuse3", 1, 1, E},
                     {"landuse3", 4, 2, E},
                     {"landuse3", 3, 1, N},
                     // Meadow at 400 m: 10 of 100 days from sample 2 to sample 3.
                     {"root_depth1", 1, 1, 0.42f},
                     {"leaf_area_index1", 1, 1, 3.2f},
                     {"vegetation_coverage_degree1", 1, 1, 0.955f},
                     {"SurfaceCanopyResistance1", 1, 1, 78},
                     {"SurfaceIntercepResistance1", 1, 1, 30},
                     {"RoughnessLength1", 1, 1, 0.01f},  // 0.005 raised to the limit
                     {"SurfaceEvaporationResistance", 1, 1, 200},
                     {"albedo", 1, 1, 0.21f},
                     {"VegetationStart1", 1, 1, -1},
                     {"VegetationStop1", 1, 1, -1},
                     {"VegetationDuration1", 1, 1, 0},
                     // Meadow at 1400 m: sample 2 moves 25 days earlier, to day 65: 35 of 125 days.
                     {"root_depth1", 1, 2, 0.456f},
                     {"leaf_area_index1", 1, 2, 3.56f},
                     {"SurfaceCanopyResistance1", 1, 2, 74.4f},
                     {"albedo", 1, 2, 0.228f},
                     // Beech before its phenological start: the values of sample 1; no balance period.
                     {"root_depth1", 1, 3, 0.3f},
                     {"leaf_area_index1", 1, 3, 0.5f},
                     {"vegetation_coverage_degree1", 1, 3, 0.2f},
                     {"SurfaceCanopyResistance1", 1, 3, 200},
                     {"SurfaceIntercepResistance1", 1, 3, 20},
                     {"RoughnessLength1", 1, 3, 0.5f},
                     {"albedo", 1, 3, 0.15f},
                     {"VegetationStart1", 1, 3, 0},
                     {"root_depth2", 1, 1, 0.3f},
                     {"root_depth2", 1, 3, 0.42f},
                     {"leaf_area_index2", 4, 2, 3.2f},
                     // The empty third layer and the cells outside the basin.
                     {"root_depth3", 1, 1, N},
                     {"SurfaceCanopyResistance3", 1, 1, N},
                     {"VegetationStart3", 4, 2, N},
                     {"VegetationDuration3", 1, 1, N},
                     {"Pheno_start3", 1, 1, -1},
                     {"root_depth1", 3, 1, N},
                     {"SurfaceEvaporationResistance", 3, 1, N},
                     {"albedo", 3, 1, 0.5f},
                     {"VegetationDuration1", 3, 1, N},
                     // Phenology state: beech (layer 2 of stack 2, layer 1 of stack 3) starts fresh;
                     // the meadow keeps "not yet started".
                     {"Pheno_start2", 1, 1, -1},
                     {"SumOfForcingUnits2", 1, 1, 0},
                     {"SumOfChillingUnits2", 1, 1, 0},
                     {"FStar_ForcingThreshold2", 1, 1, 100},
                     {"FStar_ForcingThreshold1", 1, 3, 100},
                     {"FStar_ForcingThreshold1", 1, 1, -1},
                     {"Pheno_start1", 3, 1, N},
                     {"TemperatureAVG", 1, 1, 0},
                     {"TemperatureAVG", 3, 1, N},
                     {"StartDayOfLeaveFall", 1, 1, 0},
                     {"TemperatureMOVAVG7", 1, 1, 0},
                     {"TemperatureMOVAVG7", 3, 1, N},
                 });
  // Registered in consecutive records and counted; no per-cell start times.
  EXPECT_EQ(p.FindGrid("MultipleStartTimes1"), 0);
  EXPECT_EQ(p.inputGridCount - before, 3 + 1 + 3 + 3 * 13);
  const gridinfo& history = p.table[p.FindGrid("TemperatureMOVAVG7")];
  ASSERT_NE(history.data3d, nullptr);
  EXPECT_EQ(history.data3d->layers(), 7);
  EXPECT_EQ((*history.data3d)(1, 1)[7], 0.0f);
  EXPECT_EQ((*history.data3d)(3, 1)[0], N);
  // Without the chilling of an earlier run the beech finds its start with model 1.
  EXPECT_EQ(p.landuseEntries[2].simple_start_phase, 1);
  EXPECT_NE(p.landuseEntries[2].Pheno_start, nullptr);
  EXPECT_EQ(p.landuseEntries[1].Pheno_start, nullptr);  // the meadow has no phenology
}

TEST(LanduseGrids, EarlierPhenologyStateIsKeptAndLateStartsUseTheLatestDay) {
  std::ostringstream out;
  LanduseProbe p(out);
  const Rows one = {{1, 1, 1, 1, N}, {1, 1, 1, 1, N}, {N, N, N, N, N}, {1, 1, 1, N, N}};
  p.SetGrids(kZones, kElevation, one, N);
  // State grids of an earlier run: a start on day 70 in cell (1, 1), none in (1, 2).
  p.AddGrid("Pheno_start1", {{70, -5, -1, -1, N}, {-1, -1, -1, -1, N}, Uniform(1, 5, N)[0], {-1, -1, -1, N, N}},
            "pheno.asc");
  p.AddGrid("SumOfChillingUnits1", Uniform(4, 5, 0), "chill.asc");
  p.AddGrid("VegetationStart1", Uniform(4, 5, 55), "start.asc");
  // The start date lies after the latest start day 80: the start is taken as day
  // 80 - 30 = 50 where none is known.
  p.landuseEntries = LanduseTable({LanduseBlock(Beech(80), "DynamicPhenology_1")});
  p.layerLanduseGrids = {p.table[p.FindGrid("landuse")].data, p.table[p.FindGrid("landuse")].data};
  p.layerCount = 1;
  p.SetStartDate(ModelDate{0, 10, 4, 2001});
  p.CreateLanduseParameterGrids(1);
  EXPECT_EQ(p.landuseEntries[1].tstart_default, 50);
  ExpectGrids(p, {
                     {"Pheno_start1", 1, 1, 70},  // kept: fix points 1, 70, 100, 366 give sample 3 on day 100
                     {"leaf_area_index1", 1, 1, 4.0f},
                     {"Pheno_start1", 1, 2, 50},  // fix points 1, 50, 80, 366: 20 of 286 days from 4 towards 0.5
                     {"leaf_area_index1", 1, 2, 3.75524475f},
                     {"VegetationStart1", 1, 1, 55},  // a positive start is kept
                 });
  // The chilling of an earlier run ends the simple start phase; no "landuse1" grid is made.
  EXPECT_EQ(p.landuseEntries[1].simple_start_phase, 0);
  EXPECT_EQ(p.FindGrid("landuse1"), 0);
}

TEST(LanduseGrids, MissingAlbedoStopsWithCode12) {
  std::ostringstream out;
  LanduseProbe p(out);
  p.SetZoneGrid(kZones, 100, N);
  p.Rank();
  p.elevationGrid = p.table[p.AddGrid("[elevation_model]", kElevation, "dem.asc")].data;
  const int landuse = p.AddGrid("landuse", Uniform(4, 5, 1), "landuse.asc");
  p.landuseEntries = LanduseTable({LanduseBlock(kMeadow, "VariableDayCount")});
  p.layerLanduseGrids = {p.table[landuse].data, p.table[landuse].data};
  int code = 0;
  const std::size_t mark = out.str().size();
  try {
    p.CreateLanduseParameterGrids(1);
  } catch (const ModelError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, 12);
  EXPECT_EQ(out.str().substr(mark),
            "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or variable "
            "grid (there, it can be created automatically)");
}

const char* const kWheat =
    "40 wheat method DynamicPhenology_3 {\n"
    "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
    "  JulDays = 1 120 300 366; ForcingThreshold = -1 50 100 -1;\n"
    "  Albedo = 0.2 0.2 0.2 0.2; rsc = 50 60 70 80; LAI = 1 2 4 1; Z0 = 0.1 0.1 0.1 0.1;\n"
    "  VCF = 0.5 0.5 0.5 0.5; RootDepth = 0.5 0.5 0.5 0.5; AltDep = 0 0 0 0;\n"
    "  DP1_t1_dorm = 1; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 200;\n}\n";
const char* const kLarch =
    "50 larch method DynamicPhenology_4 {\n"
    "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
    "  JulDays = 1 -1 30 290 366;\n"
    "  Albedo = 0.2 0.2 0.2 0.2 0.2; rsc = 50 60 70 80 90; LAI = 1 1 3 5 1; Z0 = 0.1 0.1 0.1 0.1 0.1;\n"
    "  VCF = 0.5 0.5 0.5 0.5 0.5; RootDepth = 0.5 0.5 0.5 0.5 0.5; AltDep = 0 0 0 0 0;\n"
    "  F* = 100; DP1_t1_dorm = 1; DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 100;\n"
    "  DP4_t0_dorm = 300; DP4_t1_dorm = 40; DP4_T0 = 6; DP4_T1 = 4; DP4_Par_a = 50; DP4_Par_b = 5;\n"
    "  DP4_T_xylstop = 8; DP4_t_xs1 = 240; DP4_SPSLF = 4;\n}\n";

TEST(LanduseGrids, PerCellStartTimesAreFilledWrittenAndLeaveLaterRecordsVisible) {
  testsupport::TempDir dir;
  testsupport::WorkingDirectory inDir(dir.path());
  std::ostringstream out;
  LanduseProbe p(out);
  const Rows uses = {{1, 2, 1, 2, N}, {1, 2, 1, 2, N}, {N, N, N, N, N}, {1, 2, 1, N, N}};
  p.SetGrids(kZones, kElevation, uses, N);
  p.landuseEntries =
      LanduseTable({LanduseBlock(kWheat, "DynamicPhenology_3"), LanduseBlock(kLarch, "DynamicPhenology_4")});
  const int landuse = p.FindGrid("landuse");
  p.layerLanduseGrids = {p.table[landuse].data, p.table[landuse].data};
  p.layerCount = 1;
  p.SetStartDate(ModelDate{0, 30, 5, 2001});  // Julian day 150
  p.CreateLanduseParameterGrids(1);

  const int record = p.FindGrid("MultipleStartTimes1");
  ASSERT_NE(record, 0);
  const Grid3D& days = *p.table[record].data3d;
  ASSERT_EQ(days.layers(), 5);  // the largest sample count
  // Wheat: sample 2 (threshold 50) is past its latest day 120, sample 3 (threshold
  // 100) still to be reached; no fifth sample.
  EXPECT_EQ(std::vector<float>(days(1, 1), days(1, 1) + 6), (std::vector<float>{50, 1, 120, -1, 366, N}));
  // Larch: started on day 100 - 30 = 70 (the latest start); sample 3 follows 30 days later.
  EXPECT_EQ(std::vector<float>(days(1, 2), days(1, 2) + 6), (std::vector<float>{0, 1, 70, 100, 290, 366}));
  EXPECT_EQ(std::vector<float>(days(3, 1), days(3, 1) + 6), std::vector<float>(6, N));
  // Wheat holds the value of sample 2 until sample 3's forcing begins; larch lies 50
  // of 190 days from sample 3 to sample 4.
  EXPECT_FLOAT_EQ(p.At("leaf_area_index1", 1, 1), 2.0f);
  EXPECT_FLOAT_EQ(p.At("leaf_area_index1", 1, 2), 3.0f + 2.0f * 50.0f / 190.0f);
  EXPECT_EQ(p.landuseEntries[1].MultipleStartTimes, p.landuseEntries[2].MultipleStartTimes);
  EXPECT_EQ(p.landuseEntries[1].max_sample_count, 5);

  // The record has a 2-D grid too, so records after it are found.
  const int later = p.AddGrid("later_grid", Uniform(4, 5, 1), "later.asc");
  EXPECT_EQ(p.FindGrid("later_grid"), later);

  // Written at the start and, for layer 1, at the end.
  Grid3D start;
  EXPECT_EQ(p.Read3DGrid("MultipleStartTimes1_Start", start), 5);
  EXPECT_EQ(start(1, 1)[2], 120.0f);
  EXPECT_FALSE(std::filesystem::exists("MultipleStartTimes1_End"));
  (*p.table[record].data3d)(1, 1)[3] = 222;
  p.ClearMemory();
  Grid3D end;
  EXPECT_EQ(p.Read3DGrid("MultipleStartTimes1_End", end), 5);
  EXPECT_EQ(end(1, 1)[3], 222.0f);
}

}  // namespace
