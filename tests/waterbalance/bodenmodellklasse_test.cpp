// The soil model on small basins: its subbasin list, the parameter table of its code
// list, the flow-time queue and its log lines, the errors of the set-up with their
// messages and codes, one-cell steps worked by hand, the base-flow recession and the
// water balance of a 2 x 3 basin over 30 steps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/soil_table_entry.h"
#include "support/basin_fixture.h"
#include "support/fixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace {

using ::testing::HasSubstr;
using testsupport::Rows;
using testsupport::Uniform;

constexpr float N = -9999;

// The 14 parameter lines of the section in the units read (m in m, recessions in hours,
// alpha and Pgrenz per hour), one value per listed code.
struct ParameterLines {
  std::vector<std::string> lines = {"0.03",  "1e-5", "0.05", "12",  "20", "48",  "1000",
                                    "0.002", "0.1",  "5",    "0.5", "2",  "0.8", "0"};
};

std::string SoilSection(int interval, const std::string& codes, const ParameterLines& p, int method = 2,
                        int storageSwitch = 0) {
  std::string s = "1  on\n" + std::to_string(interval) + "  minutes\n" + std::to_string(method) + "  method\n";
  for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s += std::string(g) + ".grd\n0\n";
  s += "peak.grd\n";
  for (const char* f : {"qd", "qi", "qb", "qbb", "qges", "sb", "suz", "sif", "sd"}) s += std::string(f) + ".stat 0\n";
  s += codes + "  codes\n";
  for (const std::string& line : p.lines) s += line + "\n";
  s += std::to_string(storageSwitch) + "  storage switch\nstorage.ftz\n";
  return s;
}

// A basin of the rows with the grids the soil model needs: weights 1 unless given,
// topographic index 10, SB 0.5, nFK 100 mm, root depth 1 m, one soil type (mSB 40 %,
// FCap 20 %), precipitation 0.
class SoilBasin {
 public:
  explicit SoilBasin(const Rows& zones) : basin(zones), cwd(basin.Directory().path()) {
    const int rows = static_cast<int>(zones.size());
    const int cols = static_cast<int>(zones.at(0).size());
    const auto on = [&](float value) {
      Rows r = zones;
      for (auto& row : r)
        for (float& v : row) v = v == N ? N : value;
      return r;
    };
    basin.AddGrid("zonegrid_soilmodel", zones);
    basin.AddGrid("hydraulic_conductivity", on(1e-6f));
    basin.AddGrid("topographic_faktor", on(10));
    basin.AddGrid("soil_storage", on(0.5f));
    basin.AddGrid("available_soil_moisture", on(100));
    basin.AddGrid("root_depth1", on(1));
    basin.AddGrid("soil_types", on(1));
    basin.AddGrid("precipitation", Uniform(rows, cols, 0));
    soilTable.resize(2);
    soilTable[0].code = 1;
    soilTable[1].code = 1;
    soilTable[1].mSB = 40;
    soilTable[1].FCap = 20;
    basin.tables.soil = &soilTable;
    basin.control.Set("[infiltration_model]", "0  off\n");
  }

  // Builds the model from the section; the status is the code it stopped with.
  int Build(const std::string& section) {
    basin.control.Set("[soil_model]", section);
    basin.WriteControlFile();
    status = -1;
    try {
      soil = std::make_unique<infiltrationsmodellklasse>(status, basin.Settings());
      soil->SetInitialized(1);
    } catch (const ModelError& e) {
      EXPECT_EQ(e.code(), status);
    }
    return status;
  }
  void Step(int hour = 24, int day = 1) { soil->TimeStep(hour, day, 1, 2000); }
  // Gives the grid of the label another label, so that the model does not find it.
  void Relabel(const std::string& label) {
    for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
      if (basin.table[i].label && *basin.table[i].label == label) basin.table[i].label = "renamed_" + label;
  }
  std::string Log() const { return testsupport::ReadFile(basin.Path("modell.log")); }

  testsupport::BasinFixture basin;
  testsupport::WorkingDirectory cwd;
  std::vector<soil_table_entry> soilTable;
  int status = -1;
  std::unique_ptr<infiltrationsmodellklasse> soil;
};

TEST(SoilSetUp, SubbasinsAreRankedByCodeWhateverTheOrderOfTheCells) {
  SoilBasin b({{7, 3, 12}, {12, 7, 3}});
  // "3 12" lists the first and the last code: two values per parameter line.
  ParameterLines p;
  for (std::string& line : p.lines) line += " " + line;
  ASSERT_EQ(b.Build(SoilSection(1440, "3 12", p)), 0) << b.basin.messages.str();
  const ZoneTables zones = b.soil->Zones();
  ASSERT_EQ(zones.count, 3);
  EXPECT_EQ(zones.highestCode, 12);
  EXPECT_EQ((*zones.rank)[3], 1);
  EXPECT_EQ((*zones.rank)[7], 2);
  EXPECT_EQ((*zones.rank)[12], 3);
  for (int z = 1; z <= 3; ++z) {
    EXPECT_EQ((*zones.records)[static_cast<std::size_t>(z)].zonenwert, std::vector<double>({0, 3, 7, 12})[z]);
    EXPECT_DOUBLE_EQ((*zones.records)[static_cast<std::size_t>(z)].rel, 1.0 / 3);
  }
  // Record 0: 6 cells of 100 m x 100 m = 0.06 km2.
  EXPECT_DOUBLE_EQ((*zones.records)[0].rel, 0.06);
  EXPECT_THAT(b.basin.messages.str(), HasSubstr("Reihenfolge der Zonen aus " + b.basin.Path("zonegrid_soilmodel.asc") +
                                                " fuer soil_model wird ermittelt\n"));
}

TEST(SoilSetUp, TheCodeListGivesTheParametersToGroupsOfSubbasins) {
  struct Case {
    const char* codes;
    std::string m;
    std::vector<float> expected;  // m in mm of the subbasins 1..8
  };
  const std::vector<Case> cases = {
      // "1 8": subbasin 1 reads its value, 2..7 copy it, 8 reads its own.
      {"1 8", "0.01 0.08", {10, 10, 10, 10, 10, 10, 10, 80}},
      // "3 8": the first value goes to subbasin 1 and 2..7 copy it; 8 reads the second.
      {"3 8", "0.01 0.08", {10, 10, 10, 10, 10, 10, 10, 80}},
      {"1 4 8", "0.01 0.04 0.08", {10, 10, 10, 40, 40, 40, 40, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    SoilBasin b({{1, 2, 3, 4}, {5, 6, 7, 8}});
    ParameterLines p;
    const std::size_t count = static_cast<std::size_t>(std::count(c.m.begin(), c.m.end(), ' ') + 1);
    for (std::string& line : p.lines) {
      std::string repeated = line;
      for (std::size_t k = 1; k < count; ++k) repeated += " " + line;
      line = repeated;
    }
    p.lines[0] = c.m;
    ASSERT_EQ(b.Build(SoilSection(60, c.codes, p)), 0) << b.basin.messages.str();
    for (int z = 1; z <= 8; ++z)
      EXPECT_FLOAT_EQ(b.soil->Parameters(z).m, c.expected[static_cast<std::size_t>(z - 1)]) << z;
  }
}

TEST(SoilSetUp, ParametersAreConvertedToTheStep) {
  SoilBasin b({{1, 1}});
  ParameterLines p;
  p.lines[3] = "0";       // k_ELS_QD 0 h: 60 minutes
  p.lines[5] = "2";       // k_ELS_QI 2 h = 120 min: exp(-60 / 120)
  p.lines[6] = "0.0005";  // k_ELS_QBB below 0.001 h: 60 minutes
  p.lines[7] = "0.5";     // alpha 0.5 per hour x 60 / 60
  p.lines[11] = "4";      // Pgrenz 4 mm per hour x 1^0.6
  ASSERT_EQ(b.Build(SoilSection(60, "1", p)), 0) << b.basin.messages.str();
  const soil::Parameters& q = b.soil->Parameters(1);
  EXPECT_FLOAT_EQ(q.m, 30);
  EXPECT_FLOAT_EQ(q.k_ELS_QD, 60);
  EXPECT_FLOAT_EQ(q.k_ELS_QI, static_cast<float>(std::exp(-0.5)));
  EXPECT_FLOAT_EQ(q.k_ELS_QBB, 60);
  EXPECT_FLOAT_EQ(q.alpha, 0.5f);
  EXPECT_FLOAT_EQ(q.Pgrenz, 4);
  // A day: Pgrenz x 24^0.6, alpha x 24.
  SoilBasin d({{1, 1}});
  ASSERT_EQ(d.Build(SoilSection(1440, "1", {})), 0) << d.basin.messages.str();
  EXPECT_FLOAT_EQ(d.soil->Parameters(1).Pgrenz, static_cast<float>(2 * std::pow(24.0, 0.6)));
  EXPECT_FLOAT_EQ(d.soil->Parameters(1).alpha, 0.002f * 24);
  EXPECT_FLOAT_EQ(d.soil->Parameters(1).k_ELS_QD, 720);
}

TEST(SoilSetUp, FlowTimesGiveTheSlotsOfTheQueueAndTheirShareInTheLog) {
  struct Case {
    int interval;
    std::vector<float> steps;  // the converted grid
    int maxzeit;
    std::vector<double> weights;  // n of slots 1..maxzeit after the steady-state fill
    const char* log;
  };
  const std::vector<Case> cases = {
      // 0 s, 1 h and 2 h are all within the first day.
      {1440, {0, 1, 1}, 1, {3}, "Fliesszeitverteilung:\nTG\t   1\t(  1\tZonen):\t1.000\n"},
      // Hourly: 0 s counts in slot 1 with 1 h, 2 h in slot 2.
      {60, {0, 1, 2}, 2, {3, 1}, "Fliesszeitverteilung:\nTG\t   1\t(  2\tZonen):\t0.667\t0.333\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    SoilBasin b({{1, 1, 1}});
    b.basin.AddGrid("flow_times", {{0, 3600, 7200}});
    ASSERT_EQ(b.Build(SoilSection(c.interval, "1", {})), 0) << b.basin.messages.str();
    const FloatGrid& t = b.basin.Grid("flow_times");
    for (int col = 1; col <= 3; ++col) EXPECT_EQ(t[1][col], c.steps[static_cast<std::size_t>(col - 1)]) << col;
    EXPECT_EQ(b.soil->Subbasin(1).maxzeit, c.maxzeit);
    const std::vector<ZoneRecord>& queue = b.soil->Queue(1);
    ASSERT_EQ(queue.size(), static_cast<std::size_t>(c.maxzeit) + 1);
    for (int s = 1; s <= c.maxzeit; ++s) {
      EXPECT_EQ(queue[static_cast<std::size_t>(s)].n, c.weights[static_cast<std::size_t>(s - 1)]) << s;
      EXPECT_EQ(queue[static_cast<std::size_t>(s)].zonenwert, s);
    }
    EXPECT_EQ(b.Log(), c.log);
  }
}

TEST(SoilSetUp, WithoutFlowTimesEverySubbasinHasOneSlot) {
  SoilBasin b({{1, 2}});
  ASSERT_EQ(b.Build(SoilSection(60, "1 2",
                                {{"0.03 0.03", "1e-5 1e-5", "0.05 0.05", "12 12", "20 20", "48 48", "1000 1000",
                                  "0.002 0.002", "0.1 0.1", "5 5", "0.5 0.5", "2 2", "0.8 0.8", "0 0"}})),
            0)
      << b.basin.messages.str();
  EXPECT_THAT(b.basin.messages.str(), HasSubstr("ACHTUNG! Es wurde kein Fliesszeitengrid"));
  EXPECT_EQ(b.Log(), "Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n");
  EXPECT_EQ(b.soil->Subbasin(1).maxzeit, 1);
  EXPECT_EQ(b.soil->Queue(2)[1].rel, 1);
}

TEST(SoilSetUp, SubbasinMeansAreWeightedByTheRelativeCellArea) {
  // Two cells of weight 0.5 and one of 1: TImean = (8 x 0.5 + 12 x 0.5 + 10 x 1) / 2 = 10
  // (the plain sum of the indices over the weights would give 15);
  // the deficit SDini x nFK = 50 mm everywhere, so SDmean 50.
  SoilBasin b({{1, 1, 1}});
  b.basin.AddGrid("RelCellArea", {{0.5f, 0.5f, 1}});
  FloatGrid& topo = b.basin.Grid("topographic_faktor");
  topo[1][1] = 8;
  topo[1][2] = 12;
  topo[1][3] = 10;
  ASSERT_EQ(b.Build(SoilSection(60, "1", {})), 0) << b.basin.messages.str();
  EXPECT_DOUBLE_EQ(b.soil->Subbasin(1).TImean, 10);
  EXPECT_FLOAT_EQ(b.soil->Subbasin(1).SDmean, 50);
  EXPECT_DOUBLE_EQ(b.soil->Zones().records->at(1).n, 2);
  // The topography becomes m x (index - TImean): 30 x (8 - 10) = -60, and the cell's
  // deficit SDmean - (-60) = 110.
  EXPECT_FLOAT_EQ(topo[1][1], -60);
  EXPECT_FLOAT_EQ(b.basin.Grid("saturation_deficite")[1][1], 110);
}

TEST(SoilSetUp, ErrorsStopWithTheirMessagesAndCodes) {
  struct Case {
    const char* name;
    Rows zones;
    std::function<void(SoilBasin&)> change;
    std::string section;
    int code;
    const char* message;
  };
  ParameterLines negativeM;
  negativeM.lines[0] = "-0.01";
  ParameterLines missingValue;
  missingValue.lines[4] = "x";
  const auto none = [](SoilBasin&) {};
  const std::vector<Case> cases = {
      {"code 0",
       {{1, 1}},
       [](SoilBasin& b) { b.basin.Grid("zonegrid_soilmodel")[1][2] = 0; },
       SoilSection(60, "1", {}),
       3,
       "Falscher Zonenwert 0 in "},
      {"code above 32767",
       {{1, 1}},
       [](SoilBasin& b) { b.basin.Grid("zonegrid_soilmodel")[1][2] = 40000; },
       SoilSection(60, "1", {}),
       3,
       "!\n Zonen muessen zwischen 0 und 32767 liegen!\n"},
      {"no soil zone grid",
       {{1, 1}},
       [](SoilBasin& b) { b.Relabel("zonegrid_soilmodel"); },
       SoilSection(60, "1", {}),
       33,
       "zonegrid_soilmodel not found in memory"},
      // Between two basin cells of the row, outside the basin: it would be a soil cell
      // of every sum with nodata states.
      {"a subbasin code outside the basin",
       {{1, N, 1}},
       [](SoilBasin& b) { b.basin.Grid("zonegrid_soilmodel")[1][2] = 1; },
       SoilSection(60, "1", {}),
       3,
       ": cell 1,2 has the subbasin code 1, but it is no cell of the zone grid;"},
      // A fill value or a grid in hours rather than seconds: no queue of that length.
      {"flow time beyond the queue",
       {{1, 1}},
       [](SoilBasin& b) {
         b.basin.AddGrid("flow_times", {{0, 3.4e38f}});
       },
       SoilSection(60, "1", {}),
       6,
       ": cell 1,2 of subbasin 1 has the flow time 3.4e+38 s, more than 100000 time steps;"},
      {"negative flow time",
       {{1, 1}},
       [](SoilBasin& b) {
         b.basin.AddGrid("flow_times", {{0, -5}});
       },
       SoilSection(60, "1", {}),
       6,
       ": cell 1,2 of subbasin 1 has the flow time -5 s;"},
      {"nodata flow time",
       {{1, 1}},
       [](SoilBasin& b) {
         b.basin.AddGrid("flow_times", {{0, N}});
       },
       SoilSection(60, "1", {}),
       6,
       ": cell 1,2 of subbasin 1 has no flow time (NODATA)"},
      {"all flow times nodata",
       {{1, 1}},
       [](SoilBasin& b) {
         b.basin.AddGrid("flow_times", {{N, N}});
       },
       SoilSection(60, "1", {}),
       6,
       "Alle Zellen im Fliesszeitgrid "},
      {"first slot empty",
       {{1, 1}},
       [](SoilBasin& b) {
         b.basin.AddGrid("flow_times", {{7200, 7200}});
       },
       SoilSection(60, "1", {}),
       61,
       "Error in flow-travel-time grid: the first time zone of subbasin 1 has no cells!\n"},
      {"nFK 0",
       {{1, 1}},
       [](SoilBasin& b) { b.basin.Grid("available_soil_moisture")[1][2] = 0; },
       SoilSection(60, "1", {}),
       8,
       "is 0 mm in cell 1,2 (soil code 1, land-use code 0)"},
      {"unknown code in the list", {{1, 2}}, none, SoilSection(60, "1 5", {}), 10, "error! there is no code 5 (from "},
      {"first subbasin without parameters",
       {{1, 2, 3}},
       none,
       SoilSection(60, "2 3", {}),
       10,
       "error! no parameters for the subbasin with the smallest code 1"},
      {"unreadable parameter", {{1, 1}}, none, SoilSection(60, "1", missingValue), 10, "error reading SHmax[1]"},
      {"m not above 0",
       {{1, 1}},
       none,
       SoilSection(60, "1", negativeM),
       1,
       "recession parameter m for subbasin 1 is negative! (-0.01)\n"},
      {"storage switch 2 without a storage content file",
       {{1, 1}},
       none,
       SoilSection(60, "1", {}, 2, 2),
       61,
       "error opening storage content file storage.ftz\n"},
      {"missing grid",
       {{1, 1}},
       [](SoilBasin& b) { b.Relabel("soil_storage"); },
       SoilSection(60, "1", {}),
       33,
       "soil_storage not found in memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoilBasin b(c.zones);
    c.change(b);
    EXPECT_EQ(b.Build(c.section), c.code);
    EXPECT_THAT(b.basin.messages.str(), HasSubstr(c.message));
  }
}

TEST(SoilSetUp, AnInfiltrationThatIsOnReadsItsSectionAndNeedsTheSoilModel) {
  // Switch 1 reads the rest of the section: one that ends after the switch stops with 17.
  SoilBasin on({{1, 1}});
  on.basin.control.Set("[infiltration_model]", "1  on\n");
  EXPECT_EQ(on.Build(SoilSection(60, "1", {})), 17);
  EXPECT_THAT(on.basin.messages.str(), HasSubstr("Intervall fuer "));
  // Switch 1 without the soil model: 47.
  SoilBasin off({{1, 1}});
  off.basin.control.Set("[infiltration_model]", "1  on\n");
  EXPECT_EQ(off.Build("0  off\n60\n"), 47);
  EXPECT_THAT(off.basin.messages.str(), HasSubstr("Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"));
}

// ---------------------------------------------------------------------------
// Steps

TEST(SoilStep, OneCellWorkedByHand) {
  // One cell, hourly, index = TImean (no topography), Rrueck 0 (no capillary reach),
  // SD 50 mm; 10 mm of rain with Pgrenz 4: SB 0.5 + 4 / 100, SUZ 6 mm of which nothing
  // reaches SIF (SUZ 6 < SD - SHmax = 30).
  SoilBasin b(Rows{{1}});
  ParameterLines p;
  p.lines[11] = "4";
  p.lines[12] = "0";
  p.lines[9] = "0";  // SUZini
  ASSERT_EQ(b.Build(SoilSection(60, "1", p, 1)), 0) << b.basin.messages.str();
  b.basin.Grid("precipitation")[1][1] = 10;
  b.Step(1);
  EXPECT_FLOAT_EQ(b.basin.Grid("soil_storage")[1][1], 0.54f);
  // Percolation: 1e-6 m/s = 3.6 mm per hour, x 0.05 x exp(-50 / 30).
  const double percolation = 3.6f * 0.05f * std::exp(-50.0 / 30.0);
  EXPECT_NEAR(b.basin.Grid("unsaturated_zone_storage")[1][1], 6 - percolation, 1e-5);
  EXPECT_EQ(b.basin.Grid("interflow_itorage")[1][1], 0);
  EXPECT_EQ(b.basin.Grid("directflow")[1][1], 0);
  EXPECT_NEAR(b.soil->Subbasin(1).percolation, percolation, 1e-6);
  // Method 1: no delayed base flow.
  EXPECT_EQ(b.soil->Subbasin(1).QBB, 0);
}

TEST(SoilStep, ARootZoneUnderAShallowWaterTableIsFilled) {
  // SD 0.05 mm (SDini 0.0005 x nFK 100) under a reach of 0.5 x 1 m x 1000 x 20 % = 100 mm.
  SoilBasin b(Rows{{1}});
  ParameterLines p;
  p.lines[10] = "0.0005";
  p.lines[12] = "0.5";
  p.lines[4] = "0";  // SHmax 0: no capillary return
  ASSERT_EQ(b.Build(SoilSection(60, "1", p, 1)), 0) << b.basin.messages.str();
  b.Step(1);
  EXPECT_FLOAT_EQ(b.basin.Grid("soil_storage")[1][1], 1);
  EXPECT_FLOAT_EQ(b.basin.Grid("saturated_soil_partition")[1][1], 1);
  EXPECT_NEAR(b.basin.Grid("saturation_deficite")[1][1], 0.05f + 50, 1e-4);
}

TEST(SoilStep, BaseFlowRecedesHyperbolically) {
  // No input, Kkorr 0 and no capillary reach: SDmean grows by QB each step, so that
  // 1 / QB(t) = 1 / QB(0) + t / m up to the step error QB / (2 m) per step.
  SoilBasin b({{1, 1}});
  ParameterLines p;
  p.lines[2] = "0";     // Kkorr
  p.lines[12] = "0";    // Rrueck
  p.lines[4] = "0";     // SHmax
  p.lines[0] = "0.05";  // m 50 mm
  ASSERT_EQ(b.Build(SoilSection(60, "1", p, 1)), 0) << b.basin.messages.str();
  const double m = 50;
  b.Step(1);
  const double q0 = b.soil->Subbasin(1).QB;
  ASSERT_GT(q0, 0.05);
  for (int t = 1; t <= 100; ++t) {
    b.Step(1 + t % 23);
    const double q = b.soil->Subbasin(1).QB;
    const double expected = 1 / (1 / q0 + t / m);
    EXPECT_NEAR(q, expected, expected * (q0 / m) * 1.0) << t;
  }
}

// The water of every store of the basin, mm x weight: the cells' stores with their
// deficits, the subbasins' saturated zones, the queue and the two linear stores.
double StoredWater(SoilBasin& b) {
  const infiltrationsmodellklasse& s = *b.soil;
  const FloatGrid& SB = b.basin.Grid("soil_storage");
  const FloatGrid& nFK = b.basin.Grid("available_soil_moisture");
  const FloatGrid& SUZ = b.basin.Grid("unsaturated_zone_storage");
  const FloatGrid& SIF = b.basin.Grid("interflow_itorage");
  const FloatGrid& SBia = b.basin.Grid("inaktive_soil_moisture");
  const FloatGrid& nFKia = b.basin.Grid("inaktive_field_capacity");
  double water = 0;
  const GridGeometry& g = b.basin.Geometry();
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c)
      water += SUZ[r][c] + SIF[r][c] - (1.0 - SB[r][c]) * nFK[r][c] - (1.0 - SBia[r][c]) * nFKia[r][c];
  for (int z = 1; z <= s.Zones().count; ++z) {
    const double weight = s.Zones().records->at(static_cast<std::size_t>(z)).RelCellSum;
    const auto& st = s.Subbasin(z);
    water -= st.SDmean * weight;
    for (std::size_t t = 2; t < s.Queue(z).size(); ++t) water += s.Queue(z)[t].sx;
    const double kd = s.DirectFlowFactor(z);
    const double kb = s.DelayedBaseFlowFactor(z);
    water += weight * (st.QD * kd / (1 - kd) + st.QBB * kb / (1 - kb));
  }
  return water;
}

TEST(SoilStep, WaterBalanceOfTwoSubbasinsOverThirtySteps) {
  // 2 x 3 cells, subbasins 1 and 2, hourly, flow times of 1 to 3 steps, topography
  // around the mean, 30 steps of rain, showers and dry hours.
  SoilBasin b({{1, 1, 2}, {1, 2, 2}});
  b.basin.AddGrid("flow_times", {{3600, 7200, 3600}, {10800, 7200, 5400}});
  FloatGrid& topo = b.basin.Grid("topographic_faktor");
  const float index[2][3] = {{8, 12, 9}, {11, 10, 13}};
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) topo[r][c] = index[r - 1][c - 1];
  FloatGrid& nFK = b.basin.Grid("available_soil_moisture");
  nFK[1][2] = 60;
  nFK[2][3] = 140;
  ParameterLines p;
  p.lines = {"0.02 0.04", "1e-4 5e-5", "0.5 0.3", "2 3",      "10 15", "6 8",     "50 80",
             "0.05 0.1",  "0.2 0.1",   "5 2",     "0.05 0.4", "3 2",   "0.8 0.5", "0 0"};
  ASSERT_EQ(b.Build(SoilSection(60, "1 2", p)), 0) << b.basin.messages.str();
  FloatGrid& rain = b.basin.Grid("precipitation");
  const double before = StoredWater(b);
  double input = 0;
  double runoff = 0;
  for (int step = 1; step <= 30; ++step) {
    const float mm = step % 7 == 0 ? 0 : static_cast<float>((step * 37) % 23) * 0.7f;
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 3; ++c) {
        rain[r][c] = mm * (1 + 0.2f * c);
        input += rain[r][c];
      }
    b.Step(step % 24, 1 + step / 24);
    FloatGrid* table = b.soil->GetZoneRunoffTable();
    for (int z = 1; z <= 2; ++z)
      runoff += (*table)[0][z] * b.soil->Zones().records->at(static_cast<std::size_t>(z)).RelCellSum;
  }
  const double change = StoredWater(b) - before;
  EXPECT_GT(input, 100);
  EXPECT_GT(runoff, 1);
  // Per unit of area (6 cells of weight 1).
  EXPECT_NEAR(input / 6, (runoff + change) / 6, 1e-4)
      << "input " << input / 6 << " mm, runoff " << runoff / 6 << " mm, change of storage " << change / 6 << " mm";
}

TEST(SoilStep, LakeCellsCountInTheAreaButNotInTheMeanDeficit) {
  // Subbasin of 20 cells, one of them a lake: the deficit stays the mean of the 19 soil
  // cells; without input the saturated zone loses exactly the base flow.
  Rows zones(1, std::vector<float>(20, 1));
  SoilBasin b(zones);
  Rows lakes(1, std::vector<float>(20, 0));
  lakes[0][5] = 3;
  b.basin.AddGrid("lake_codes", lakes);
  b.basin.AddGrid("ponding_storage_top", Uniform(1, 20, 0));
  b.basin.AddGrid("max_ponding_storage", Uniform(1, 20, 0.1f));
  b.basin.control.Set("[lake_model]", "1  on\n1  initialization\n");
  ParameterLines p;
  p.lines[2] = "0";
  p.lines[12] = "0";
  p.lines[4] = "0";
  ASSERT_EQ(b.Build(SoilSection(60, "1", p, 1)), 0) << b.basin.messages.str();
  EXPECT_FLOAT_EQ(b.soil->Subbasin(1).SDmean, 50);
  b.Step(1);
  const auto& s = b.soil->Subbasin(1);
  // QB over 20 cells is taken from the 19 soil cells.
  EXPECT_NEAR(s.SDmean, 50 + s.QB * 20 / 19, 1e-4);
  EXPECT_FLOAT_EQ(b.basin.Grid("max_ponding_storage")[1][1], 100);
}

}  // namespace
