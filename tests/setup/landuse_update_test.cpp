#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "support/fixtures.h"
#include "support/landuse_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CountOf;
using testsupport::LanduseBlock;
using testsupport::LanduseProbe;
using testsupport::LanduseTable;
using testsupport::Rows;
using testsupport::Uniform;

constexpr float N = -99;  // the model's nodata

const Rows kZones = {{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {N, N, N, N, N}, {3, 3, 3, N, N}};
const Rows kElevation = Uniform(4, 5, 400);

const char* const kCommon = "  RootDist = 1; TReduWet = 0.9; HReduDry = 50;\n";
// Root depth 0.2 m in winter, 0.8 m on day 190.
const char* const kMeadow =
    "10 meadow method VariableDayCount {\n"
    "  JulDays = 1 90 190 366; Albedo = 0.2 0.2 0.3 0.2; rsc = 100 80 60 100;\n"
    "  LAI = 1 3 5 1; Z0 = 0.1 0.1 0.1 0.1; VCF = 0.5 0.7 0.9 0.5; RootDepth = 0.2 0.4 0.8 0.2;\n"
    "  AltDep = 0 0 0 0; StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3;\n";
const char* const kBeech =
    "20 beech method DynamicPhenology_1 {\n"
    "  JulDays = 1 -1 30 366; Albedo = 0.15 0.15 0.18 0.15; rsc = 200 200 100 200;\n"
    "  LAI = 0.5 0.5 4 0.5; Z0 = 0.5 0.5 1.5 0.5; VCF = 0.2 0.2 0.9 0.2; RootDepth = 0.3 0.3 1.0 0.3;\n"
    "  AltDep = 0 0 0 0; F* = 50; DP1_t1_dorm = 60; DP1_T_Bf = 0; JDReset_TStart = 300; maxStartJDforDP1 = 200;\n";
const char* const kOak =
    "30 oak method DynamicPhenology_2 {\n"
    "  JulDays = 1 -1 30 366; Albedo = 0.15 0.15 0.18 0.15; rsc = 200 200 100 200;\n"
    "  LAI = 0.5 0.5 4 0.5; Z0 = 0.5 0.5 1.5 0.5; VCF = 0.2 0.2 0.9 0.2; RootDepth = 0.3 0.3 1.0 0.3;\n"
    "  AltDep = 0 0 0 0; F* = 500; DP1_t1_dorm = 60; DP1_T_Bf = 0; JDReset_TStart = 250; maxStartJDforDP1 = 200;\n"
    "  DP2_t0_dorm = 300; DP2_t1_dorm = 40; DP2_T_Bf = 0; DP2_T_Bc = 5; DP2_Par_a = 100; DP2_Par_b = -0.05;\n"
    "  DP2_Offset_1 = -3.4; DP2_Offset_2 = 12;\n";
const char* const kWheat =
    "40 wheat method DynamicPhenology_3 {\n"
    "  JulDays = 1 150 366; ForcingThreshold = -1 40 -1;\n"
    "  Albedo = 0.2 0.2 0.2; rsc = 50 60 80; LAI = 1 4 1; Z0 = 0.1 0.1 0.1; VCF = 0.5 0.5 0.5;\n"
    "  RootDepth = 0.5 0.5 0.5; AltDep = 0 0 0;\n"
    "  DP1_t1_dorm = 1; DP1_T_Bf = 10; JDReset_TStart = 300; maxStartJDforDP1 = 200;\n";
const char* const kLarch =
    "50 larch method DynamicPhenology_4 {\n"
    "  JulDays = 1 -1 30 290 366;\n"
    "  Albedo = 0.2 0.2 0.2 0.2 0.2; rsc = 50 60 70 80 90; LAI = 1 1 3 5 1; Z0 = 0.1 0.1 0.1 0.1 0.1;\n"
    "  VCF = 0.5 0.5 0.5 0.5 0.5; RootDepth = 0.5 0.5 0.5 0.5 0.5; AltDep = 0 0 0 0 0;\n"
    "  F* = 100; DP1_t1_dorm = 1; DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 200;\n"
    "  DP4_t0_dorm = 300; DP4_t1_dorm = 40; DP4_T0 = 6; DP4_T1 = 4; DP4_Par_a = 50; DP4_Par_b = 5;\n"
    "  DP4_T_xylstop = 8; DP4_t_xs1 = 240; DP4_SPSLF = 4;\n";

std::string Block(const char* head, const std::string& more = "") { return std::string(head) + kCommon + more + "}\n"; }

std::vector<landuse_table_entry> AllMethods() {
  return LanduseTable(
      {LanduseBlock(Block(kMeadow), "VariableDayCount"), LanduseBlock(Block(kBeech), "DynamicPhenology_1"),
       LanduseBlock(Block(kOak), "DynamicPhenology_2"), LanduseBlock(Block(kWheat), "DynamicPhenology_3"),
       LanduseBlock(Block(kLarch), "DynamicPhenology_4")},
      300, 299);
}

ModelDate DateOf2001(int julianDay, int hour) {
  int month = 1;
  int day = julianDay;
  while (day > kDaysPerMonth[month]) day -= kDaysPerMonth[month++];
  return ModelDate{hour, day, month, 2001};
}

// Vegetation layers with the land uses by cell (table positions; layer 1 is the
// "landuse" grid), daily steps whose hour 0 is the last of the day, and the soil
// model's stores. Given state grids of an earlier run (labels) hold 0.
struct LanduseRun {
  explicit LanduseRun(const Rows& uses, std::vector<landuse_table_entry> table, bool temperature = true,
                      const std::string& chilling = "")
      : LanduseRun(std::vector<Rows>{uses}, std::move(table), temperature,
                   chilling.empty() ? std::vector<std::string>{} : std::vector<std::string>{chilling}) {}
  LanduseRun(const std::vector<Rows>& layers, std::vector<landuse_table_entry> table, bool temperature,
             const std::vector<std::string>& given)
      : p(out) {
    p.SetGrids(kZones, kElevation, layers[0], N);
    if (temperature) temperatureRecord = p.AddGrid("temperature", Uniform(4, 5, 0), "temperature.asc");
    for (const std::string& label : given) p.AddGrid(label, Uniform(4, 5, 0), label + ".asc");
    p.landuseEntries = std::move(table);
    const int landuse = p.FindGrid("landuse");
    p.layerLanduseGrids = {p.table[landuse].data, p.table[landuse].data};
    for (std::size_t L = 2; L <= layers.size(); ++L) {
      const std::string label = "landuse" + std::to_string(L);
      p.layerLanduseGrids.push_back(p.table[p.AddGrid(label, layers[L - 1], label + ".asc")].data);
    }
    const int count = static_cast<int>(layers.size());
    p.layerCount = count;
    p.SetStartDate(ModelDate{0, 1, 1, 2001});
    p.SetMinToIntEnd(1440);
    p.SetOutputInterval(1);
    p.CreateLanduseParameterGrids(count);
    nFK = &p.Stores(Uniform(4, 5, 100));
    p.availableSoilMoisture = nFK;
    p.soilStorageGrid = &p.Stores(Uniform(4, 5, 0.5f));
    SBold = &p.Stores(Uniform(4, 5, 0.5f));
    SSP = &p.Stores(Uniform(4, 5, 0.1f));
    nFKia = &p.Stores(Uniform(4, 5, 500));
    SBia = &p.Stores(Uniform(4, 5, 0.5f));
  }
  // One step of the time loop: the land-use update, then the variable grids.
  void Step(const ModelDate& d, bool soil = true) {
    if (soil)
      p.UpdateLanduseParameters(d.hour, d.day, d.month, d.year, 1440, SBold, SSP, nFKia, SBia);
    else
      p.UpdateLanduseParameters(d.hour, d.day, d.month, d.year, 1440, nullptr, nullptr, nullptr, nullptr);
    p.WriteVariableGrids(d.hour, d.day, d.month, d.year);
  }
  void SetTemperature(float value) {
    FloatGrid& t = *p.table[temperatureRecord].data;
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c) t[r][c] = value;
  }
  float Water(int r, int c) const { return (*p.soilStorageGrid)[r][c] * (*nFK)[r][c] + (*SBia)[r][c] * (*nFKia)[r][c]; }
  float Deficit(int r, int c) const {
    return (1 - (*p.soilStorageGrid)[r][c]) * (*nFK)[r][c] + (1 - (*SBia)[r][c]) * (*nFKia)[r][c];
  }

  // Files the set-up writes ("MultipleStartTimes1_Start") go to a directory of their own.
  testsupport::TempDir dir;
  testsupport::WorkingDirectory inDir{dir.path()};
  std::ostringstream out;
  LanduseProbe p;
  int temperatureRecord = 0;
  FloatGrid* nFK = nullptr;
  FloatGrid* SBold = nullptr;
  FloatGrid* SSP = nullptr;
  FloatGrid* nFKia = nullptr;
  FloatGrid* SBia = nullptr;
};

// Temperatures of the driver year: 5 degrees to day 59, 18.4 (14.2 forcing units
// above 0) to day 249, then -2 (no forcing at all).
float DriverTemperature(int day) { return day <= 59 ? 5.0f : day <= 249 ? 18.4f : -2.0f; }

TEST(LanduseUpdate, YearOfDailyStepsStartsEveryPhenologyModel) {
  // Meadow, beech (model 1), oak (model 2), wheat (model 3), larch (model 4). The
  // chilling grid of an earlier run lets oak and larch use their own models at once.
  const Rows uses = {{2, 3, 4, 5, N}, {1, 1, 1, 1, N}, {N, N, N, N, N}, {1, 1, 1, N, N}};
  LanduseRun run(uses, AllMethods(), true, "SumOfChillingUnits1");
  // (2, 2) has no inactive store, (2, 3) no root-zone capacity, (2, 4) no saturated part.
  (*run.nFKia)[2][2] = 0;
  (*run.nFK)[2][3] = 0;
  (*run.SSP)[2][4] = 0;
  const float water21 = run.Water(2, 1);
  const float deficit22 = run.Deficit(2, 2);

  const std::size_t mark = run.out.str().size();
  int start[5] = {0, 0, 0, 0, 0};
  float water22AtPeak = 0;
  bool waterKept = true;
  for (int day = 1; day <= 365; ++day) {
    const ModelDate date = DateOf2001(day, 0);
    run.SetTemperature(DriverTemperature(day));
    run.Step(date);
    // The first start day each model finds.
    const auto started = [&](int model, float value) {
      if (start[model] == 0 && value > 0) start[model] = static_cast<int>(value);
    };
    started(1, run.p.At("Pheno_start1", 1, 1));
    started(2, run.p.At("Pheno_start1", 1, 2));
    started(3, (*run.p.table[run.p.FindGrid("MultipleStartTimes1")].data3d)(1, 3)[2]);
    started(4, run.p.At("Pheno_start1", 1, 4));
    if (std::fabs(run.Water(2, 1) - water21) > 1e-3f) waterKept = false;
    if (day == 189) {
      EXPECT_NEAR(run.Deficit(2, 2), deficit22, 1e-3f);
    }
    if (day == 190) water22AtPeak = run.Water(2, 2);
    EXPECT_GE((*run.SSP)[2][4], 0.0f) << day;
    EXPECT_FALSE(std::isnan((*run.SSP)[2][3])) << day;
  }
  const std::string lines = run.out.str().substr(mark);
  EXPECT_EQ(CountOf(lines, "actual parameters "), 365);
  EXPECT_THAT(lines, HasSubstr("actual parameters 1.1.2001 0. h\nactual parameters 2.1.2001 0. h\n"));
  EXPECT_THAT(lines, HasSubstr("actual parameters 31.12.2001 0. h\n"));

  // The phenology of a step runs with the day of the previous step (day 0 at the
  // first step) and the mean temperature of this step: the step of day d computes
  // day d - 1 with the temperature of day d.
  // Model 1: 14.2 units a day from day 60: 56.8 > 50 on day 63.
  EXPECT_EQ(start[1], 63);
  // Model 2: 40 chilling days (days 0 to 39) give 100 exp(-2) = 13.53; from day 40
  // 2.197 units a day at 5 degrees exceed it on day 46.
  EXPECT_EQ(start[2], 46);
  // Model 3: 8.4 degree days a day from day 59 reach the threshold 40 on day 63.
  EXPECT_EQ(start[3], 63);
  // Model 4: 40 chill days give 50 + 5 ln 40 = 68.44; 19 days at 1 and then 14.4 a
  // day exceed it on day 62.
  EXPECT_EQ(start[4], 62);
  // Its reset on day 330 restores the table days.
  const float* larch = (*run.p.table[run.p.FindGrid("MultipleStartTimes1")].data3d)(1, 4);
  EXPECT_EQ(std::vector<float>(larch + 1, larch + 6), (std::vector<float>{1, -1, 30, 290, 366}));
  EXPECT_EQ(run.p.At("StartDayOfLeaveFall", 1, 4), 0.0f);
  // Model 1 was reset on day 300; model 2 on day 250.
  EXPECT_EQ(run.p.At("Pheno_start1", 1, 1), -1.0f);
  EXPECT_EQ(run.p.At("Pheno_start1", 1, 2), -1.0f);
  EXPECT_EQ(run.p.At("SumOfForcingUnits1", 1, 1), 0.0f);

  // Root zone: with an ample inactive store the water is kept every day; without
  // one the growth to day 190 keeps the deficit (the rest counts as saturated) and
  // the shrinking afterwards keeps the water.
  EXPECT_TRUE(waterKept);
  EXPECT_NEAR(run.Water(2, 2), water22AtPeak, 1e-3f);
  EXPECT_EQ((*run.nFK)[2][3], 0.0f);
  // The meadow's root depth is back to its winter value, and so is the capacity.
  EXPECT_NEAR(run.p.At("root_depth1", 2, 1), 0.2f + 0.6f / 176, 1e-5f);  // day 365: 1 of 176 days before 366
  EXPECT_NEAR((*run.nFK)[2][1], 100.0f * run.p.At("root_depth1", 2, 1) / 0.2f, 1e-2f);
}

TEST(LanduseUpdate, LeafFallOfModel4FollowsColdDays) {
  const Rows uses = Uniform(4, 5, 5);
  LanduseRun run(uses, AllMethods(), true, "SumOfChillingUnits1");
  for (int day = 1; day <= 258; ++day) {
    run.SetTemperature(DriverTemperature(day));
    run.Step(DateOf2001(day, 0));
  }
  // The 7-day mean falls below 8 at the step of day 253 (3 x 18.4 - 4 x 2) / 7 = 6.74,
  // which computes day 252; the fifth cold day is day 256. Sample 4 moves to it and
  // sample 5 keeps its 76 days after sample 4.
  EXPECT_EQ(run.p.At("StartDayOfLeaveFall", 1, 1), 256.0f);
  const float* c = (*run.p.table[run.p.FindGrid("MultipleStartTimes1")].data3d)(1, 1);
  EXPECT_EQ(std::vector<float>(c + 1, c + 6), (std::vector<float>{1, 62, 92, 256, 332}));
  EXPECT_NEAR(run.p.At("TemperatureMOVAVG7", 1, 1), -2.0f, 1e-5f);
}

// The reached sample days 1..5 of a cell's array in a layer.
std::vector<float> SampleDays(const LanduseProbe& p, int layer, int r, int c) {
  const float* days = (*p.table[p.FindGrid("MultipleStartTimes" + std::to_string(layer))].data3d)(r, c);
  return std::vector<float>(days + 1, days + 6);
}

TEST(LanduseUpdate, FreshDynamicPhenology4LeafsOutInItsFirstYear) {
  // No chilling of an earlier run: the larch finds its start with model 1 until
  // DP4_t0_dorm (day 300). 18.4 degrees from day 60 give 28.4 / (1 + exp(0.925)) =
  // 8.064 units a day above the base 5; F* = 100 is exceeded after 13 days, on day
  // 71 (the step of day 60 computes day 59). Sample 3 follows 30 days later.
  LanduseRun run(Uniform(4, 5, 5), AllMethods());
  ASSERT_EQ(run.p.landuseEntries[5].simple_start_phase, 1);
  std::vector<float> lai(366, 0.0f);
  for (int day = 1; day <= 365; ++day) {
    run.SetTemperature(DriverTemperature(day));
    run.Step(DateOf2001(day, 0));
    for (float sampleDay : SampleDays(run.p, 1, 1, 1)) {
      EXPECT_GE(sampleDay, -1.0f) << day;
      EXPECT_LE(sampleDay, 366.0f) << day;
    }
    lai[static_cast<std::size_t>(day)] = run.p.At("leaf_area_index1", 1, 1);
    if (day == 100) {
      EXPECT_EQ(run.p.At("Pheno_start1", 1, 1), 71.0f);
      EXPECT_EQ(SampleDays(run.p, 1, 1, 1), (std::vector<float>{1, 71, 101, 290, 366}));
    }
    if (day == 310) {
      // Model 4 from day 300 on: the leaf fall at once, sample 5 at most on day 366.
      EXPECT_EQ(run.p.At("StartDayOfLeaveFall", 1, 1), 300.0f);
      EXPECT_EQ(SampleDays(run.p, 1, 1, 1), (std::vector<float>{1, 71, 101, 300, 366}));
    }
  }
  // LAI 1 1 3 5 1: winter value until the start, then 15 of 30 days to sample 3 and
  // 99 of 189 days from sample 3 to sample 4.
  EXPECT_EQ(lai[71], 1.0f);
  EXPECT_FLOAT_EQ(lai[86], 2.0f);
  EXPECT_FLOAT_EQ(lai[200], 3.0f + 2.0f * 99 / 189);
  // The reset day (330) restores the table days.
  EXPECT_EQ(SampleDays(run.p, 1, 1, 1), (std::vector<float>{1, -1, 30, 290, 366}));
}

TEST(LanduseUpdate, TwoLayersOfModel4EachGetTheirLeafFall) {
  // The larch in both layers of every cell, with the chilling of an earlier run: each
  // layer falls on day 256 as a single layer does (LeafFallOfModel4FollowsColdDays),
  // the cell's cold-day counter advancing once a day.
  const Rows larch = Uniform(4, 5, 5);
  LanduseRun run({larch, larch}, AllMethods(), true, {"SumOfChillingUnits1", "SumOfChillingUnits2"});
  for (int day = 1; day <= 258; ++day) {
    run.SetTemperature(DriverTemperature(day));
    run.Step(DateOf2001(day, 0));
  }
  EXPECT_EQ(run.p.At("StartDayOfLeaveFall", 1, 1), 256.0f);  // layer 1's day
  EXPECT_EQ(SampleDays(run.p, 1, 1, 1), (std::vector<float>{1, 62, 92, 256, 332}));
  EXPECT_EQ(SampleDays(run.p, 2, 1, 1), (std::vector<float>{1, 62, 92, 256, 332}));
  const float* history = (*run.p.table[run.p.FindGrid("TemperatureMOVAVG7")].data3d)(1, 1);
  EXPECT_EQ(history[0], 5.0f);  // cold days 252 to 256, then no more counting
}

TEST(LanduseUpdate, SeveralLayersTheDeepestRootSetsTheRootZone) {
  // Grass keeps its roots at 0.2 m; shrubs root from 0.5 m on day 1 to 1.0 m on day
  // 101, so 0.75 m on day 51. E: an empty layer cell.
  const std::string grass =
      "1 grass method VariableDayCount {\n  JulDays = 1 366; Albedo = 0.2 0.2; rsc = 60 60; LAI = 2 2;\n"
      "  Z0 = 0.1 0.1; VCF = 0.8 0.8; RootDepth = 0.2 0.2; AltDep = 0 0;\n";
  const std::string shrubs =
      "2 shrubs method VariableDayCount {\n  JulDays = 1 101 366; Albedo = 0.3 0.3 0.3; rsc = 90 90 90;\n"
      "  LAI = 3 3 3; Z0 = 0.4 0.4 0.4; VCF = 0.6 0.6 0.6; RootDepth = 0.5 1.0 1.0; AltDep = 0 0 0;\n";
  constexpr float E = -9999;
  const Rows layer1 = {{1, 1, E, 2, N}, {1, 1, 1, 1, N}, Uniform(1, 5, N)[0], {1, 1, 1, N, N}};
  const Rows layer2 = {{2, E, 2, 1, N}, {E, E, E, E, N}, Uniform(1, 5, N)[0], {E, E, E, N, N}};
  LanduseRun run({layer1, layer2},
                 LanduseTable({LanduseBlock(Block(grass.c_str()), "VariableDayCount"),
                               LanduseBlock(Block(shrubs.c_str()), "VariableDayCount")}),
                 false, {});
  run.Step(DateOf2001(51, 0));
  struct Case {
    const char* why;
    int col;
    float nFK, nFKia;  // 100 mm of capacity follow the deepest root; the growth comes from the inactive store
    float root1, root2, albedo;
  };
  const std::vector<Case> cases = {
      {"the deepest root in layer 2", 1, 150, 450, 0.2f, 0.75f, 0.2f},
      {"an empty layer 2", 2, 100, 500, 0.2f, N, 0.2f},
      {"an empty layer 1", 3, 150, 450, N, 0.75f, N},
      {"the deepest root in layer 1", 4, 150, 450, 0.75f, 0.2f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FLOAT_EQ((*run.nFK)[1][c.col], c.nFK);
    EXPECT_FLOAT_EQ((*run.nFKia)[1][c.col], c.nFKia);
    EXPECT_FLOAT_EQ((*run.p.soilStorageGrid)[1][c.col], 0.5f);  // (0.5 * 100 + 50 * 0.5) / 150
    EXPECT_FLOAT_EQ(run.p.At("root_depth1", 1, c.col), c.root1);
    EXPECT_FLOAT_EQ(run.p.At("root_depth2", 1, c.col), c.root2);
    EXPECT_FLOAT_EQ(run.p.At("albedo", 1, c.col), c.albedo);
  }
  // The grids of an empty layer cell are nodata, and so are layer 1's soil-evaporation
  // resistance and albedo.
  for (const char* label : {"leaf_area_index2", "vegetation_coverage_degree2", "RoughnessLength2",
                            "SurfaceIntercepResistance2", "VegetationStart2", "VegetationStop2"})
    EXPECT_EQ(run.p.At(label, 1, 2), N) << label;
  EXPECT_EQ(run.p.At("SurfaceEvaporationResistance", 1, 3), N);
  EXPECT_EQ(run.p.At("leaf_area_index2", 1, 3), 3.0f);
  EXPECT_EQ(run.p.At("SurfaceEvaporationResistance", 1, 1), 200.0f);
}

TEST(LanduseUpdate, DayMeanTemperatureIsTemperatureTimesIntervalOver1440) {
  // 2.5 degrees in an hourly step: 2.5 * 60 = 150, / 1440 = 5 / 48 in float
  // (2.5 * (60 / 1440) rounds to one float step above it).
  LanduseRun run(Uniform(4, 5, 2), LanduseTable({LanduseBlock(Block(kBeech), "DynamicPhenology_1")}));
  run.SetTemperature(2.5f);
  run.p.UpdateLanduseParameters(1, 2, 1, 2001, 60, run.SBold, run.SSP, run.nFKia, run.SBia);
  EXPECT_EQ(run.p.At("TemperatureAVG", 1, 1), 5.0f / 48.0f);
  run.p.UpdateLanduseParameters(2, 2, 1, 2001, 60, run.SBold, run.SSP, run.nFKia, run.SBia);
  EXPECT_EQ(run.p.At("TemperatureAVG", 1, 1), 5.0f / 48.0f + 5.0f / 48.0f);
}

TEST(LanduseUpdate, DailyPartRunsAtTheLastStepOfTheDay) {
  struct Case {
    float minToIntEndHours;
    int expectedHour;
  };
  for (const Case& c : {Case{0, 24}, Case{1, 23}}) {
    SCOPED_TRACE(c.minToIntEndHours);
    LanduseRun run(Uniform(4, 5, 1), LanduseTable({LanduseBlock(Block(kMeadow), "VariableDayCount")}), false);
    run.p.SetMinToIntEnd(static_cast<float>(c.minToIntEndHours) * 60);
    const std::size_t mark = run.out.str().size();
    for (int hour = 1; hour <= 24; ++hour) run.Step(ModelDate{hour, 2, 1, 2001});
    const std::string lines = run.out.str().substr(mark);
    EXPECT_EQ(CountOf(lines, "actual parameters"), 1);
    EXPECT_EQ(lines, "actual parameters 2.1.2001 " + std::to_string(c.expectedHour) + ". h\n");
    // Day 2 lies outside the meadow's balance period: no step is counted.
    EXPECT_EQ(run.p.At("VegetationDuration1", 1, 1), 0.0f);
  }
}

TEST(LanduseUpdate, WithoutSoilModelTheGridsKeepTheirStartValuesAndStepsAreCounted) {
  // Without a balance period (start 0, stop 0) every step is counted.
  const std::string noPeriod = std::string(kMeadow).substr(0, std::string(kMeadow).find("StartVegetation"));
  std::vector<landuse_table_entry> table = LanduseTable({LanduseBlock(Block(noPeriod.c_str()), "VariableDayCount")});
  // Without dynamic phenology no grid "temperature" is needed.
  LanduseRun run(Uniform(4, 5, 1), std::move(table), false);
  const float root = run.p.At("root_depth1", 1, 1);
  for (int day = 100; day <= 104; ++day) run.Step(DateOf2001(day, 0), false);
  EXPECT_EQ(run.p.At("root_depth1", 1, 1), root);
  EXPECT_EQ(run.p.At("VegetationStart1", 1, 1), 0.0f);
  EXPECT_EQ(run.p.At("VegetationDuration1", 1, 1), 5.0f);
  EXPECT_EQ(run.p.At("VegetationDuration1", 3, 1), N);
  EXPECT_EQ(run.p.FindGrid("TemperatureAVG"), 0);
  // With the soil model the day's values follow: day 105 is 15 of 100 days after day 90.
  run.Step(DateOf2001(105, 0));
  EXPECT_NEAR(run.p.At("root_depth1", 1, 1), 0.4f + 0.4f * 15 / 100, 1e-6f);
}

TEST(LanduseUpdate, BalancePeriodStartsStopsAndResets) {
  // Meadow: the period runs from sample 2 (day 90) to sample 3 (day 190).
  LanduseRun run(
      Uniform(4, 5, 1),
      LanduseTable({LanduseBlock(Block(kMeadow, "JDVegetationResetForBalance = 200;\n"), "VariableDayCount")}, 200,
                   199),
      false);
  for (int day = 1; day <= 89; ++day) run.Step(DateOf2001(day, 0));
  EXPECT_EQ(run.p.At("VegetationStart1", 1, 1), -1.0f);
  EXPECT_EQ(run.p.At("VegetationDuration1", 1, 1), 0.0f);
  for (int day = 90; day <= 189; ++day) run.Step(DateOf2001(day, 0));
  EXPECT_EQ(run.p.At("VegetationStart1", 1, 1), 90.0f);
  EXPECT_EQ(run.p.At("VegetationDuration1", 1, 1), 100.0f);  // steps of days 90 to 189
  run.Step(DateOf2001(190, 0));
  EXPECT_EQ(run.p.At("VegetationStop1", 1, 1), 190.0f);
  EXPECT_EQ(run.p.At("VegetationDuration1", 1, 1), 100.0f);  // the stop day is not counted
  for (int day = 191; day <= 198; ++day) run.Step(DateOf2001(day, 0));
  // Entry 0's write day (199) raises the write flag of every labelled record, its
  // reset day (200) the reset flag; the grids of the period start again.
  run.Step(DateOf2001(199, 0));
  int records = 0;  // the labelled records
  while (run.p.table[records + 1].label) ++records;
  ASSERT_GT(records, 10);
  for (int record = 1; record <= records; ++record) EXPECT_EQ(run.p.table[record].vegetationWriteFlag, 1) << record;
  run.Step(DateOf2001(200, 0));
  for (int record = 1; record <= records; ++record) EXPECT_EQ(run.p.table[record].vegetationResetFlag, 1) << record;
  EXPECT_EQ(run.p.table[records + 1].vegetationResetFlag, 0);
  EXPECT_EQ(run.p.At("VegetationStart1", 1, 1), -1.0f);
  EXPECT_EQ(run.p.At("VegetationStop1", 1, 1), -1.0f);
}

TEST(LanduseUpdate, DynamicPhenologyNeedsTheTemperatureGrid) {
  LanduseRun run(Uniform(4, 5, 1), LanduseTable({LanduseBlock(Block(kBeech), "DynamicPhenology_1")}), false);
  const std::size_t mark = run.out.str().size();
  int code = 0;
  try {
    run.Step(DateOf2001(10, 0));
  } catch (const ModelError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, 33);
  EXPECT_EQ(run.out.str().substr(mark),
            "could not find grid with label \"temperature\". \nThis grid must be present (either by interpolating or "
            "by reading or as standard grid) for using dynamic phenology\n");
}

TEST(LanduseUpdate, ThetaVariantTakesTheDayOfThisCallAndTheSoilMoistureStress) {
  // The beech with a stress factor of 1: at theta 100 and HReduDry 50 the stress is
  // 0.5, so each forcing unit counts (1 * 0.5 + 1) = 1.5 times.
  LanduseRun run(Uniform(4, 5, 1),
                 LanduseTable({LanduseBlock(Block(kBeech, "StressFactorDynPhen = 1;\n"), "DynamicPhenology_1")}));
  run.p.AddGrid("MeanThetaInRootZone", Uniform(4, 5, 100), "theta.asc");
  const float capacityBefore = (*run.nFK)[1][1];
  run.SetTemperature(18.4f);
  run.p.UpdateLanduseParametersTheta(0, 1, 3, 2001, 1440);  // day 60 itself: 1.5 * 14.2
  EXPECT_FLOAT_EQ(run.p.At("SumOfForcingUnits1", 1, 1), 21.3f);
  run.p.UpdateLanduseParametersTheta(0, 2, 3, 2001, 1440);
  run.p.UpdateLanduseParametersTheta(0, 3, 3, 2001, 1440);  // 63.9 > 50 on day 62
  EXPECT_EQ(run.p.At("Pheno_start1", 1, 1), 62.0f);
  EXPECT_EQ((*run.nFK)[1][1], capacityBefore);  // no soil stores are touched
}

}  // namespace
