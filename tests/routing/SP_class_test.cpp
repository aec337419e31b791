// Reservoirs and lakes: the rule outflow by volume and season (nothing below the
// first row, interpolation between rows, the whole inflow above the table, the cut
// to what the reservoir holds, 29 February as 1 March), the balance of every step
// over a run, the series file, and lake mode with its level-volume table, the pond
// grid it spreads its level over and the faults of its cells (codes 213, 224, 225).

#include "routing/SP_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/reservoir_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Volumes 1e6, 2e6 and 5e6 m3, seasons to day 90, 273 and 365.
const std::string kRules =
    "[abstraction_rule_reservoir_7]\n"
    "3 90 273 365\n"
    "1e6  2  1  2\n"
    "2e6  6  3  6\n"
    "5e6 30 15 30\n";

struct Reservoir {
  explicit Reservoir(double V0, const std::string& rules = kRules, const std::string& file = "sp7.txt") {
    ReservoirSetting setting;
    setting.messages = &messages;
    setting.outletCode = 4;
    sp.Init(setting);
    routingtext::ReservoirEntry entry;
    entry.code = 7;
    entry.file = dir / file;
    entry.V0 = V0;
    sp.ReadParameters(entry);
    testsupport::OpenText control("[routing_model]\n1\n" + rules);
    sp.ReadAbstractionRule(control.get());
  }
  testsupport::TempDir dir;
  std::ostringstream messages;
  SP_class sp;
};

TEST(Reservoir, RuleOutflowByVolumeAndSeason) {
  struct Case {
    const char* name;
    double V;
    double Q;  // m3/s
    int month, day;
    double expected;
  };
  const std::vector<Case> cases = {
      {"below the first row", 0.5e6, 1, 4, 10, 0},
      {"day 100, season 2", 3e6, 1, 4, 10, 7},                        // 3 + 1e6 * (15 - 3) / 3e6
      {"1 January, season 1", 3e6, 1, 1, 1, 14},                      // 6 + 1e6 * 24 / 3e6
      {"31 December, season 3", 1.5e6, 1, 12, 31, 4},                 // 2 + 0.5e6 * 4 / 1e6
      {"above the table the inflow passes", 4.9e6, 100, 4, 10, 100},  // 4.9e6 + 100 * 3600 > 5e6
      {"just within the table", 4.9e6, 10, 4, 10, 14.6},              // 4.9e6 + 36000 < 5e6
  };
  for (const Case& c : cases) {
    Reservoir r(c.V);
    EXPECT_NEAR(r.sp.GetRuleOutflow(c.Q, 60, 2001, c.month, c.day, 0), c.expected, 1e-5) << c.name;
  }
}

TEST(Reservoir, TwentyNinthFebruaryCountsAsFirstMarch) {
  // Seasons to day 59 (28 February) and 365.
  const std::string rules = "[abstraction_rule_reservoir_7]\n2 59 365\n0 0 0\n1e6 10 20\n";
  Reservoir r(0.5e6, rules);
  EXPECT_NEAR(r.sp.GetRuleOutflow(0, 60, 2000, 2, 28, 0), 5, 1e-5);
  EXPECT_NEAR(r.sp.GetRuleOutflow(0, 60, 2000, 2, 29, 0), 10, 1e-5);
  EXPECT_NEAR(r.sp.GetRuleOutflow(0, 60, 2000, 3, 1, 0), 10, 1e-5);
}

TEST(Reservoir, AnOutflowThatWouldTakeMoreThanTheVolumeIsCutToIt) {
  // A step of 30 days: 4 m3/s at 1.5e6 m3 would release 1.04e7 m3.
  Reservoir r(1.5e6);
  const float dt = 43200;
  r.sp.ComputeTimeStep(dt, 0, 0, 0, 2001, 1, 1, 0);
  EXPECT_DOUBLE_EQ(r.sp.RuleOutflow(), 1.5e6 / 60 / dt);
  EXPECT_NEAR(r.sp.Volume(), 0, 1e-6);
}

TEST(Reservoir, TheBalanceOfEveryStepHoldsExactlyOverARun) {
  Reservoir r(1.2e6);
  double V = r.sp.Volume();
  for (int step = 0; step < 240; ++step) {
    const double Q = 3 + 2 * std::sin(step / 10.0) + (step % 50 == 7 ? 400 : 0);  // m3/s, with floods
    const double B = step % 3 == 0 ? 1800.0 + step : 0.0;                         // m3 abstracted
    r.sp.ComputeTimeStep(60, 0, B, Q, 2001, 1 + step / 24 / 31, 1 + step / 24 % 31, step % 24);
    const SP_class::Balance& b = r.sp.StepBalance();
    ASSERT_EQ(b.Abstr.m3, B);
    ASSERT_EQ(b.Qin.m3, 3600 * Q);
    // V_t = V_(t-1) - B + (Q - O) x T, as the reservoir sums it.
    ASSERT_EQ(r.sp.Volume(), (V - B) + b.Qin.m3 - b.Qout.m3) << step;
    ASSERT_NEAR(r.sp.Volume(), V - B + (Q - r.sp.RuleOutflow()) * 3600, 1e-9 * V) << step;
    ASSERT_EQ(b.Qout.m3, 3600 * r.sp.RuleOutflow());
    // Outside lake mode the lake columns stay 0.
    ASSERT_EQ(b.A, 0);
    ASSERT_EQ(b.Qin.mm, 0);
    ASSERT_EQ(r.sp.LevelFromVolume(r.sp.Volume()), 0);
    V = r.sp.Volume();
  }
}

TEST(Reservoir, AnInitializationPassChangesNothingButGivesTheRuleOutflow) {
  Reservoir r(3e6);
  r.sp.ComputeTimeStep(60, 0, 0, 2, 0, 0, 0, 0);
  EXPECT_EQ(r.sp.Volume(), 3e6);
  EXPECT_NEAR(r.sp.RuleOutflow(), 14, 1e-5);  // day 0 falls in season 1
}

TEST(Reservoir, TheSeriesFileHasItsHeaderAndOneLinePerStep) {
  Reservoir r(1.5e6);
  r.sp.WriteOutputHeader();
  const std::string file = r.dir / "sp7.txt";
  const std::string head =
      "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\tIrrig["
      "mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\tdV[m3]"
      "\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";
  EXPECT_EQ(testsupport::ReadFile(file), head + "\nreservoir_7\n" + head + "\n");
  EXPECT_EQ(r.sp.BufferRows(), 936);

  // 1 m3/s for an hour on 1.5e6 m3: 1503600 m3, outflow 2 + 503600 * 4e-6 = 4.0144 m3/s.
  r.sp.ComputeTimeStep(60, 0, 0, 1, 2000, 1, 1, 0);
  r.sp.AddOutputLine(2000, 1, 1, 0);
  r.sp.ComputeTimeStep(60, 0, 0, 1, 2000, 1, 1, 1);
  r.sp.AddOutputLine(2000, 1, 1, 1);
  EXPECT_EQ(r.sp.BufferedRows(), 2);
  EXPECT_EQ(testsupport::ReadFile(file), head + "\nreservoir_7\n" + head + "\n");  // buffered
  r.sp.FlushOutput(0);
  EXPECT_EQ(r.sp.BufferedRows(), 2);
  r.sp.FlushOutput(1);
  EXPECT_EQ(r.sp.BufferedRows(), 0);
  EXPECT_THAT(r.messages.str(), HasSubstr("flushing to disk: " + file + " (262143 buffersize)\n"));
  std::string zeros;
  for (int k = 0; k < 21; ++k) zeros += "\t0";
  const std::string text = testsupport::ReadFile(file);
  EXPECT_THAT(text, HasSubstr("\n2000\t 1\t 1\t 0\t0\t0\t1.48915e+06\t3600\t0\t1\t14451.8\t0\t4.0144" + zeros +
                              "\n2000\t 1\t 1\t 1\t"));
  r.sp.FlushOutput(1);  // nothing more
  EXPECT_EQ(testsupport::ReadFile(file), text);
}

TEST(Reservoir, TheStorageContentLineGoesOutAndComesBack) {
  Reservoir r(1234567.891);
  testsupport::TempDir dir;
  const std::string path = dir / "state.txt";
  std::FILE* out = std::fopen(path.c_str(), "w");
  r.sp.WriteStorageState(out, 2);
  std::fclose(out);
  EXPECT_EQ(testsupport::ReadFile(path), "1.23457e+06  (reservoir 2)\n");
  testsupport::WriteFile(path, "2.5e6  (reservoir 1)\nnext\n");
  std::FILE* in = std::fopen(path.c_str(), "r");
  ASSERT_TRUE(r.sp.ReadStorageState(in));
  EXPECT_EQ(r.sp.Volume(), 2.5e6);
  char word[8] = {};
  EXPECT_EQ(std::fscanf(in, "%7s", word), 1);
  EXPECT_STREQ(word, "next");
  std::fclose(in);
}

// ---------------------------------------------------------------------------
// Lake mode

// Three cells of 10 m at 100.0, 100.5 and 101.0 m, the top at 101.5 m, lake 3 in
// subbasin 1; the fourth cell is dry land.
struct Lake {
  explicit Lake(float cellsize = 10) : basin({{1, 1}, {1, 1}}, cellsize), cwd(dir.path()) {
    basin.Fill(basin.codes, {{3, 3}, {3, -1}});
    basin.Fill(basin.elevation, {{100.0f, 100.5f}, {101.0f, 105}});
    basin.Fill(basin.maxPond, {{1500, 1000}, {500, 0}});
  }
  void Build(int readgrids = 0) {
    lake.Init(basin.Setting(1, messages, readgrids));
    routingtext::ReservoirEntry entry;
    entry.code = 3;
    entry.file = "lake3.txt";
    entry.V0 = 100;
    lake.ReadParameters(entry);
    lake.InitLake();
  }
  testsupport::TempDir dir;
  testsupport::LakeBasin basin;
  testsupport::WorkingDirectory cwd;
  std::ostringstream messages;
  SP_class lake;
};

TEST(LakeReservoir, BuildsAndWritesItsLevelVolumeTable) {
  Lake l;
  l.Build();
  EXPECT_EQ(l.lake.LakeCellCount(), 3);
  ASSERT_EQ(l.lake.LevelVolume().Rows(), 150);
  EXPECT_NEAR(l.lake.VolumeFromLevel(101.5), 300, 1e-9);
  EXPECT_NEAR(l.lake.VolumeFromLevel(100.75), 100, 1e-6);
  const std::string table = testsupport::ReadFile(l.dir / "W_V_Table_03.dat");
  EXPECT_THAT(table,
              StartsWith("waterlevel-volume-table lake 3\nLevel[m a.s.l.]\tVolume[m^3]\n101.5\t300\n101.49\t297\n"));
  EXPECT_THAT(table, HasSubstr("\n100.75\t100\n"));
}

TEST(LakeReservoir, SpreadsItsLevelOverThePondsAndReadsItBack) {
  Lake l;
  l.Build();
  l.lake.DistributeLakeLevel(100);  // level 100.75 m
  EXPECT_NEAR(l.basin.pond[1][1], 750, 1e-3);
  EXPECT_NEAR(l.basin.pond[1][2], 250, 1e-3);
  EXPECT_EQ(l.basin.pond[2][1], 0);
  EXPECT_EQ(l.basin.pond[2][2], 0);  // not a lake cell
  EXPECT_NEAR(l.lake.SumLakeVolume(), 100, 1e-3);
  l.lake.SetContent(0, 0);
  l.lake.LakeVolumeFromGrid();
  EXPECT_NEAR(l.lake.Volume(), 100, 1e-3);
  EXPECT_NEAR(l.lake.LevelFromVolume(l.lake.Volume()), 100.75, 1e-6);
}

TEST(LakeReservoir, AStepTakesTheVolumeOfThePondsAndAddsTheLakeFluxes) {
  Lake l;
  l.Build();
  testsupport::OpenText rules("[abstraction_rule_reservoir_3]\n1\n1e9 0\n");
  l.lake.ReadAbstractionRule(rules.get());
  l.lake.DistributeLakeLevel(100);
  l.lake.LakeVolumeFromGrid();
  l.basin.Fill(l.basin.transpiration, {{2, 2}, {2, 2}});
  l.basin.Fill(l.basin.water, {{5, 5}, {5, 5}});
  // Another module adds 100 mm to the deepest cell: 10 m3 more, spread flat.
  l.basin.pond[1][1] += 100;
  l.lake.ComputeTimeStep(60, 0, 0, 0, 2000, 6, 1, 0);
  const SP_class::Balance& b = l.lake.StepBalance();
  EXPECT_NEAR(b.ETR.m3, 0.4, 1e-6);   // 2 mm on the two wet cells of 100 m2
  EXPECT_NEAR(b.PREC.m3, 1.0, 1e-6);  // 5 mm on them
  EXPECT_NEAR(b.A, 200, 1e-6);        // 110 m3 stand on two cells
  EXPECT_NEAR(l.lake.Volume(), 110, 1e-3);
  EXPECT_NEAR(b.dV.m3, 0.6, 1e-6);
  EXPECT_NEAR(b.Err.m3, 110 - 100 - 0.6, 1e-3);
  EXPECT_NEAR(b.ETR.mm, 2, 1e-6);
  EXPECT_EQ(b.QGW.m3, 0);  // no soil-layer outflow and base-flow grids
  const double level = l.lake.LevelFromVolume(110);
  EXPECT_NEAR(l.basin.pond[1][1], (level - 100.0) * 1000, 1e-2);
  EXPECT_NEAR(l.basin.pond[1][2], (level - 100.5) * 1000, 1e-2);
}

TEST(LakeReservoir, TheRealCellSizeCounts) {
  // 25.5 m cells are 650.25 m2, not 625; cells of a grid in degrees take their
  // area from the set-up's cell-size grids.
  Lake l(25.5f);
  l.Build();
  EXPECT_NEAR(l.lake.VolumeFromLevel(101.5), 3 * 650.25, 1e-6);
  Lake degrees(0.01f);
  FloatGrid x = testsupport::GridOf({{1000, 1000}, {1000, 1000}});
  FloatGrid y = testsupport::GridOf({{900, 900}, {900, 900}});
  ReservoirSetting s = degrees.basin.Setting(1, degrees.messages);
  s.grids.cellSizeX = &x;
  s.grids.cellSizeY = &y;
  degrees.lake.Init(s);
  routingtext::ReservoirEntry entry;
  entry.code = 3;
  entry.file = "lake3.txt";
  degrees.lake.ReadParameters(entry);
  degrees.lake.InitLake();
  EXPECT_NEAR(degrees.lake.VolumeFromLevel(101.5), 3 * 9e5, 1e-3);
  degrees.lake.DistributeLakeLevel(9e5);
  EXPECT_NEAR(degrees.lake.SumLakeVolume(), 9e5, 1);
}

TEST(LakeReservoir, FaultsOfTheLakeCellsStopTheSetUp) {
  struct Case {
    const char* name;
    void (*change)(Lake&);
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a cell whose top differs", [](Lake& l) { l.basin.maxPond[2][1] = 520; }, 213,
       "\n\n=======================================\n!!!! ERROR !!!! \n\nError in initialization for lake 3.\nAll "
       "Cells for a lake must have the same Altitude value for DEM + MAXPOND\nValue at row 2, col 1 is 101\nbut first "
       "value of dhm for this lake was 101.5\n\n\n=======================================\n\n"},
      {"a cell in another subbasin", [](Lake& l) { l.basin.zones[1][2] = 2; }, 224,
       " error in routing description or LAKE grid:\n Lake 3 must be located completely within subbasin 1.\n"},
      {"no cell",
       [](Lake& l) {
         l.basin.Fill(l.basin.codes, {{-1, -1}, {-1, 4}});
       },
       224,
       " error in routing description or LAKE grid:\n Lake 3 of subbasin 1 has no cell with its code in the grid "
       "lake_codes within the subbasins of the soil model.\n"},
      {"a table file that cannot be made",
       [](Lake& l) { std::filesystem::create_directory(l.dir.path() / "W_V_Table_03.dat"); }, 225,
       "error opening W_V_Table_03.dat for writing the waterlevel-volume-relation to disk.\n"},
  };
  for (const Case& c : cases) {
    Lake l;
    c.change(l);
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { l.Build(); }), c.code) << c.name;
    EXPECT_EQ(l.messages.str(), c.message) << c.name;
  }
}

}  // namespace
