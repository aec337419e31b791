// The tables inside the set-up object: the code checks of the land-use and soil
// grids (states 13 and 16), the soil-parameter grids (state 17) and slope and
// aspect (state 18), with their records, messages and files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::ErrorCodeOf;
using testsupport::ReadBinaryGrid;
using testsupport::Rows;
using testsupport::SetupProbe;
using testsupport::TempDir;
using testsupport::WorkingDirectory;
using testsupport::WriteFile;

// The nodata value. In a zone grid it marks the cells outside the basin.
constexpr float N = -9999;
// The bare rule without line breaks, as the expected messages add their own around it.
const std::string kRule = "-----------------------------------------------------------------------";

// A set-up object that reads its tables from a control file in a temporary working
// directory (where its derived grids are written) and runs single states.
class TableProbe : public SetupProbe {
 public:
  using defaultini::availableSoilMoisture;
  using defaultini::fillablePorosity;
  using defaultini::hydraulicConductivity;
  using defaultini::multilayerEntries;
  using defaultini::slopeAngle;
  using defaultini::slopeAspect;
  using defaultini::soilEntries;
  using defaultini::soilGrid;
  using defaultini::state;

  // The probe is given the name of the preprocessed copy and opens it directly, so the tables must
  // be written without symbols. The file goes to the current directory, which the caller has to
  // set beforehand. A text without a multilayer section is accepted.
  TableProbe(std::ostream& out, const std::string& tables) : SetupProbe(out, "run.$$$") {
    WriteFile("run.$$$", tables);
    if (!OpenControlFile()) throw std::runtime_error("cannot open run.$$$");
    ReadMultilayerLanduse(1);
    ReadLanduseTable(1);
    ReadSoilTable(1);
  }
  // Runs the state through InitStep.
  void RunState(int which) {
    // InitStep picks its work by this number and moves it on afterwards, so the state is set anew
    // for every call and states can be run out of sequence.
    state = which;
    bool done = false;
    InitStep(done);
  }
};

// A working directory, and the messages of a probe without its build line.
struct TableRun {
  TempDir dir;
  // The order of the members matters: the directory must exist before it becomes the working
  // directory, and both it and out must be ready when the probe's constructor writes its file and
  // its build line.
  WorkingDirectory cwd{dir.path()};
  std::ostringstream out;
  CaptureStdout capture;
  TableProbe probe;
  // The probe is built first and the stream emptied after it, so later comparisons can cover the
  // complete messages.
  explicit TableRun(const std::string& tables) : probe(out, tables) { out.str(""); }
  std::string Messages() const { return out.str(); }
};

// The cells of the grid as text, one line per row.
std::string GridText(const FloatGrid& g, int nrows, int ncols) {
  std::ostringstream text;
  // Rows and columns of a FloatGrid count from 1 here. The stream's default precision of six
  // digits prints values such as 0.0002 and 0.35 without rounding noise.
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) text << g[r][c] << (c < ncols ? " " : "");
    text << "\n";
  }
  return text.str();
}

// Land uses 20 (position 1) and 10 (position 2); soil types 30 (1) and 10 (2).
const std::string kLanduse = "[landuse_table]\n2\n" + testsupport::SmallRunLanduseLine(20, "forest") +
                             testsupport::SmallRunLanduseLine(10, "meadow");
// Codes are listed in descending order, 30 before 10, so a table position cannot be confused with
// the order of the codes. After the name come FCap, mSB and ksat, then one more value.
const std::string kSoil = "[soil_table]\n2\n30 sand 10 30 0.0002 100\n10 loam 25 35 0.0001 200\n";
const std::string kTables = kLanduse + kSoil;

// A 2 x 4 basin: row 1 has basin cells in columns 1 and 3 (column 2 lies inside the
// row's extent but outside the basin), row 2 in columns 2..4.
const Rows kZones = {{1, N, 1, N}, {N, 1, 1, 1}};

TEST(SetupCodeChecks, LandUseCodesBecomeTablePositionsInAndOutsideTheBasin) {
  TableRun run(kTables);
  TableProbe& p = run.probe;
  p.SetZoneGrid(kZones);
  // 10.5 is land use 10 and becomes its position; cells outside the basin are
  // renumbered too.
  const int record = p.AddGrid("landuse", {{10, 20, 10.5f, 20}, {10, 20, 20, 10}}, "lu.asc");
  // Ranks the zones once the grids are in place and before the state runs. Its own messages are
  // dropped in the next line.
  p.Rank();
  run.out.str("");
  p.RunState(13);
  // Code 20 is entry 1 and code 10 entry 2, so row 1 with 10, 20, 10.5, 20 becomes 2 1 2 1. The
  // grid is looked up by its new label, because state 13 renames it when there is no multilayer
  // table.
  EXPECT_EQ(GridText(p.Grid("landuse1"), 2, 4), "2 1 2 1\n2 1 1 2\n");
  EXPECT_EQ(run.Messages(),
            "1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
            "20 replaced by 1 ...\n10 replaced by 2 ...\n");
  EXPECT_EQ(*p.table[record].label, "landuse1");
  EXPECT_EQ(p.layerCount, 1);
  // One layer plus entry 0, and both entries point to the data of the record instead of holding a
  // copy.
  ASSERT_EQ(p.layerLanduseGrids.size(), 2u);
  EXPECT_EQ(p.layerLanduseGrids[0], p.table[record].data);
  EXPECT_EQ(p.layerLanduseGrids[1], p.table[record].data);
}

TEST(SetupCodeChecks, SoilCodesBecomeTablePositions) {
  TableRun run(kTables);
  TableProbe& p = run.probe;
  p.SetZoneGrid(kZones);
  const int record = p.AddGrid("soil_types", {{10, 99, 30.9f, 30}, {N, 10, 30, 10}}, "soil.asc");
  p.Rank();
  run.out.str("");
  // Codes are cut to whole numbers before the look-up: 30.9 counts as 30 and becomes position 1.
  p.RunState(16);
  // 99 lies outside the basin: it passes and stays.
  EXPECT_EQ(GridText(p.Grid("soil_types"), 2, 4), "2 99 1 1\n-9999 2 1 2\n");
  EXPECT_EQ(p.soilGrid, p.table[record].data);
  EXPECT_EQ(run.Messages(),
            "1.: checking soil type codes\n2.:replacing soil type codes soil.asc\n"
            "30 replaced by 1 ...\n10 replaced by 2 ...\n");
  // The state has moved on by one, from 16 to 17.
  EXPECT_EQ(p.State(), 17);

  // Without a soil grid nothing is checked.
  TableRun none(kTables);
  // The soil grid is optional: the state passes without a message or an error when no grid has the
  // label soil_types.
  none.probe.SetZoneGrid(kZones);
  none.probe.Rank();
  none.out.str("");
  none.probe.RunState(16);
  EXPECT_EQ(none.Messages(), "");
}

TEST(SetupCodeChecks, UnknownCodesInsideTheBasinStop) {
  // The -9999 as second layer of entry 200 is a permitted empty layer. As first layer it is an
  // error, which a later case checks.
  const std::string multilayer =
      "[multilayer_landuse]\n2\n100 a Landuse_Layers = 20, 10; }\n"
      "200 b Landuse_Layers = 10, -9999; }\n";
  struct Case {
    const char* name;
    std::string tables;
    const char* label;
    Rows grid;
    int state;
    int code;
    std::string message;
  };
  // The faulty code stands in a basin cell, while odd values elsewhere must pass. In the first
  // case 99 and 99.5 in row 1 lie outside the basin, so the 99.5 in row 2, column 3 is the one
  // that stops the run, and the message shows it uncut. In the two layer cases every basin cell
  // holds the valid code 100, so the error comes from the table itself. With a multilayer table
  // the code is 311 instead of 31.
  const std::vector<Case> cases = {
      {"land use",
       kTables,
       "landuse",
       {{10, 99, 10, 99.5f}, {10, 20, 99.5f, 20}},
       13,
       31,
       "\n\n" + kRule +
           "\nland use 99.5 in grid grid.asc (landuse)\n"
           "is not present in the land use table in the control file \n" +
           kRule + "\n\n"},
      {"multilayer code",
       multilayer + kTables,
       "landuse",
       {{100, 1, 200, 1}, {1, 100, 300, 200}},
       13,
       311,
       "\n\n" + kRule +
           "\nland use 300 in grid grid.asc (landuse\n"
           "is not present in the multilayer-landuse-table in the control file \n" +
           kRule + "\n\n"},
      {"first layer empty",
       "[multilayer_landuse]\n1\n100 a Landuse_Layers = -9999, 10; }\n" + kTables,
       "landuse",
       {{100, 1, 100, 1}, {1, 100, 100, 100}},
       13,
       311,
       "Error: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid entry (not 9999 or larger):\n"
       "Here, line 1 contains -9999 as first layer code.\n"},
      {"layer code not a land use",
       "[multilayer_landuse]\n1\n100 a Landuse_Layers = 20, 30; }\n" + kTables,
       "landuse",
       {{100, 1, 100, 1}, {1, 100, 100, 100}},
       13,
       311,
       "Error: not all layer codes from landuse 100 from MultiLayer_Landuse-Table\n"
       "are present in the landuse-table in the control file: Here, code 30 is missing.\n"},
      {"soil type",
       kTables,
       "soil_types",
       {{10, 1, 30, 1}, {1, 10, 30, 7}},
       16,
       32,
       "\n\n" + kRule + "\nsoil type 7 in grid grid.asc (soil_types)\nis not present in the control file \n" + kRule +
           "\n\n"},
  };
  for (const Case& c : cases) {
    TableRun run(c.tables);
    TableProbe& p = run.probe;
    p.SetZoneGrid(kZones);
    p.AddGrid(c.label, c.grid, "grid.asc");
    p.Rank();
    // The thrown error is turned into its code, so the messages can still be checked after the
    // stop.
    EXPECT_EQ(ErrorCodeOf([&] { p.RunState(c.state); }), c.code) << c.name;
    EXPECT_THAT(run.Messages(), HasSubstr(c.message)) << c.name;
  }
}

TEST(SetupCodeChecks, MultilayerCodesAndTheirLayerCodes) {
  TableRun run("[multilayer_landuse]\n2\n100 a Landuse_Layers = 20, 10; }\n200 b Landuse_Layers = 10, -9999; }\n" +
               kTables);
  TableProbe& p = run.probe;
  p.SetZoneGrid(kZones);
  // The 1 in row 1, column 2 is no multilayer code. It lies outside the basin, so it passes and
  // stays 1, while the 100 in column 4 is renumbered although it is outside too.
  const int record = p.AddGrid("landuse", {{200, 1, 100, 100}, {100, 100, 200, 200}}, "lu.asc");
  p.Rank();
  run.out.str("");
  p.RunState(13);
  // Multilayer codes 100, 200 are positions 1, 2; land uses 20, 10 positions 1, 2.
  EXPECT_EQ(GridText(*p.table[record].data, 2, 4), "2 1 1 1\n1 1 2 2\n");
  const auto& table = *p.multilayerEntries;
  // Element 0 is the number of layers and is not a code. The layers 20 and 10 become the land-use
  // positions 1 and 2.
  EXPECT_EQ(table[1].Landuse_Layers, (std::vector<int>{2, 1, 2}));
  // The empty second layer keeps its -9999, and just the 10 is replaced by 2.
  EXPECT_EQ(table[2].Landuse_Layers, (std::vector<int>{2, 2, -9999}));
  // The codes as read stay available here after the replacement.
  EXPECT_EQ(table[1].layer_codes_read, (std::vector<int>{2, 20, 10}));
  EXPECT_EQ(run.Messages(),
            "1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
            "100 replaced by 1 ...\n200 replaced by 2 ...\n"
            "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 20 to 1\n"
            "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 10 to 2\n"
            "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 10 to 2\n");
  EXPECT_EQ(p.layerCount, 2) << "the layer count of entry 1";
  EXPECT_EQ(*p.table[record].label, "landuse") << "the label changes only without a multilayer table";
  ASSERT_EQ(p.layerLanduseGrids.size(), 3u);
  // Entry 0 refers to the grid of multilayer positions.
  EXPECT_EQ(p.layerLanduseGrids[0], p.table[record].data);
  std::string copyName;
  defaultini::GeneralParameters g;
  p.GetGeneralParameters(copyName, g);
  EXPECT_EQ(g.tables.multilayer, &table) << "the checked table is handed out";
  // Two entries plus the leading element that holds the count.
  EXPECT_EQ(g.tables.landuse->size(), 3u);
  EXPECT_EQ(g.tables.soil->size(), 3u);
}

// Soil types 30 (sand: FCap 10, mSB 30, ksat 0.0002) and 10 (loam: FCap 25, mSB 35,
// ksat 0.0001) on the 2 x 4 basin, with root depths 0.5 and 1 m.
struct SoilGridsRun : TableRun {
  int soilRecord = 0;
  // Builds the common start for state 17. The optional function can add grids after the two
  // standard ones, which hold records 2 and 3 behind the zone grid, so its grids begin at record
  // 4.
  explicit SoilGridsRun(const std::function<void(TableProbe&)>& given = nullptr) : TableRun(kTables) {
    // Derived files are written beside the soil grid, so the directory maps has to exist
    // beforehand.
    std::filesystem::create_directories(dir.path() / "maps");
    probe.SetZoneGrid(kZones);
    soilRecord = probe.AddGrid("soil_types", {{30, 30, 10, 10}, {30, 30, 10, 10}}, "maps/soil.asc");
    probe.AddGrid("root_depth1", {{0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 1, 1}}, "root_depth1");
    if (given) given(probe);
    probe.Rank();
    // State 16 comes first so that the soil grid holds the table positions 1 and 2 instead of the
    // codes 30 and 10 when a test runs state 17.
    probe.RunState(16);
    out.str("");
  }
};

TEST(SetupSoilGrids, DerivedFromTheSoilTableAndWrittenOnce) {
  SoilGridsRun run;
  TableProbe& p = run.probe;
  const int before = p.inputGridCount;
  p.RunState(17);
  // Derived grids count as input grids, one for each of the three.
  EXPECT_EQ(p.inputGridCount, before + 3);
  struct Expected {
    const char* label;
    int record;
    const char* file;
    const char* rows;  // by hand: FCap x root depth x 10, ksat, mSB x 0.01
  };
  // For available soil moisture, sand gives 10 x 0.5 x 10 = 50 and loam 25 x 1 x 10 = 250.
  // Fillable porosity is 30 x 0.01 = 0.3 and 35 x 0.01 = 0.35, and the conductivity is taken over
  // unchanged. The records 4 to 6 follow the order of derivation, and the file names swap the
  // extension of maps/soil.asc.
  const Expected expected[] = {
      {"available_soil_moisture", 4, "maps/soil.$fk", "50 -9999 250 -9999\n-9999 50 250 250\n"},
      {"hydraulic_conductivity", 5, "maps/soil.$k", "0.0002 -9999 0.0001 -9999\n-9999 0.0002 0.0001 0.0001\n"},
      {"fillable_porosity", 6, "maps/soil.$na", "0.3 -9999 0.35 -9999\n-9999 0.3 0.35 0.35\n"},
  };
  for (const Expected& e : expected) {
    // The record number is used as an index below, so a missing grid must end the test here.
    ASSERT_EQ(p.FindGrid(e.label), e.record) << e.label;
    const gridinfo& info = p.table[e.record];
    EXPECT_EQ(info.fileName, e.file);
    EXPECT_EQ(info.units, 0) << "write code back to 0 after writing once";
    // Row 1, column 2 lies in the row's extent outside the basin; the cells outside
    // the extents (row 1, column 4; row 2, column 1) are set to nodata by the writing.
    EXPECT_EQ(GridText(*info.data, 2, 4), e.rows) << e.label;
    const testsupport::BinaryGrid file = ReadBinaryGrid(run.dir / e.file);
    // One basin cell and one cell outside show that the file holds the same values as the memory.
    EXPECT_FLOAT_EQ(file.at(2, 4), (*info.data)[2][4]) << e.label;
    EXPECT_FLOAT_EQ(file.at(1, 4), N) << e.label;
  }
  // The members used for direct access must point to the grids in the table and not to copies.
  EXPECT_EQ(p.availableSoilMoisture, p.table[4].data);
  EXPECT_EQ(p.hydraulicConductivity, p.table[5].data);
  EXPECT_EQ(p.fillablePorosity, p.table[6].data);
}

TEST(SetupSoilGrids, GivenGridsAreNotDerived) {
  // The values 7 and 0.2 differ from what the derivation would give, 50 or 250 and 0.3 or 0.35, so
  // an overwritten grid would be noticed.
  SoilGridsRun run([](TableProbe& p) {
    p.AddGrid("available_soil_moisture", testsupport::Uniform(2, 4, 7), "asm.asc");
    p.AddGrid("fillable_porosity", testsupport::Uniform(2, 4, 0.2f), "na.asc");
  });
  TableProbe& p = run.probe;
  p.RunState(17);
  EXPECT_EQ(p.FindGrid("hydraulic_conductivity"), 6) << "the one grid not given, in the first free record";
  EXPECT_EQ(p.availableSoilMoisture, p.table[p.FindGrid("available_soil_moisture")].data);
  EXPECT_FLOAT_EQ((*p.availableSoilMoisture)[1][1], 7);
  EXPECT_FLOAT_EQ((*p.fillablePorosity)[1][1], 0.2f);
  // A file appears for the derived grid, whereas a given grid leaves none under the derived name.
  EXPECT_TRUE(std::filesystem::exists(run.dir / "maps/soil.$k"));
  EXPECT_FALSE(std::filesystem::exists(run.dir / "maps/soil.$fk"));
}

TEST(SetupSoilGrids, WithoutSoilGridOrRootDepth) {
  // No grid "soil_types": nothing is derived.
  TableRun none(kTables);
  none.probe.SetZoneGrid(kZones);
  none.probe.Rank();
  none.probe.RunState(17);
  EXPECT_EQ(none.probe.FindGrid("hydraulic_conductivity"), 0);
  EXPECT_EQ(none.probe.inputGridCount, 0);

  // The available soil moisture needs the root depth of vegetation layer 1.
  TableRun run(kTables);
  TableProbe& p = run.probe;
  p.SetZoneGrid(kZones);
  p.AddGrid("soil_types", {{30, 30, 10, 10}, {30, 30, 10, 10}}, "soil.asc");
  p.Rank();
  EXPECT_EQ(ErrorCodeOf([&] { p.RunState(17); }), 33);
  EXPECT_THAT(run.Messages(), HasSubstr("root_depth1 not found in memory,\nThese data are needed within defaults \n"));
}

// Record 498 is the last one handed out. With 498 records filled, the first grid to be derived
// fails. With 497, the slope angle takes record 498 and the aspect is the one without a place.
// Every grid has its own message, so the text tells which search failed.
TEST(SetupDerivedGrids, GridTableFullStopsWithTheMessageOfTheGrid) {
  struct Case {
    const char* name;
    int lastFilled;  // records 1..lastFilled hold file names
    std::function<void(TableProbe&)> given;
    int state;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"available soil moisture", 498, nullptr, 17, "no free grid found in memory (at position 500\n"},
      {"hydraulic conductivity", 498,
       [](TableProbe& p) { p.AddGrid("available_soil_moisture", testsupport::Uniform(2, 4, 1), "asm.asc"); }, 17,
       "no free grid found in memeory (at position 500)\n"},
      {"slope angle", 498, nullptr, 18, "no free grid found in memeory (at position 500)\n"},
      {"slope aspect", 497, nullptr, 18, "Kein freies Grid mehr in <gridinfo> gefunden (an Position 500)\n"},
  };
  for (const Case& c : cases) {
    SoilGridsRun run(c.given);
    TableProbe& p = run.probe;
    // State 18 needs an elevation model and the switch at 1, or it would end before looking for a
    // free record.
    p.AddGrid("[elevation_model]", testsupport::Uniform(2, 4, 500), "dem.asc");
    p.radiationCorrectionSwitch = 1;
    // Records that already hold a grid keep their names, and the others get a dummy name, which is
    // enough to make them count as taken.
    for (int record = 1; record <= c.lastFilled; ++record)
      if (p.table[record].fileName.empty()) p.table[record].fileName = "taken";
    EXPECT_EQ(ErrorCodeOf([&] { p.RunState(c.state); }), 12) << c.name;
    EXPECT_THAT(run.Messages(), HasSubstr(c.message)) << c.name;
  }
}

// A plane rising 10 m per cell to the east and 20 m per cell to the north on a
// 4 x 5 grid of 100 m cells; the cell in the top right corner has no elevation.
// By hand: dzx = 20 / 200 = 0.1, dzy = 40 / 200 = 0.2, slope = atan(sqrt(0.05)) =
// 12.6043826 degrees, aspect = 180 - atan(2) + 90 = 206.5650512 degrees.
Rows Plane() {
  Rows rows(4, std::vector<float>(5));
  // Loop indices count from 1 as in the grids, and the vectors from 0, hence the subtraction. Row
  // 1 is the northern one: cell (1,1) gets 10 + 80 = 90 and cell (4,1) gets 10 + 20 = 30.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = 10.0f * c + 20.0f * (5 - r);
  rows[0][4] = N;
  return rows;
}

// Runs state 18 on the plane within the constructor. The switch and extra grids must therefore be
// passed in, since setting them afterwards would have no effect on the result.
struct TopographyRun : TableRun {
  explicit TopographyRun(int switchValue, const std::function<void(TableProbe&)>& given = nullptr) : TableRun(kTables) {
    Rows zones = testsupport::Uniform(4, 5, 1);
    // The corner without an elevation is taken out of the basin as well, so zone grid and
    // elevation model agree.
    zones[0][4] = N;
    probe.SetZoneGrid(zones);
    probe.AddGrid("[elevation_model]", Plane(), "dem.asc");
    if (given) given(probe);
    probe.Rank();
    probe.radiationCorrectionSwitch = switchValue;
    // Drops the messages of the ranking, so that what remains comes from state 18.
    out.str("");
    probe.RunState(18);
  }
};

TEST(SetupTopography, SlopeAndAspectOfAPlaneWithFilledBorders) {
  TopographyRun run(1);
  TableProbe& p = run.probe;
  EXPECT_EQ(run.Messages(), "calculating the lokal topography (aspect, slope ...).. \n");
  // Records 1 and 2 hold the zone grid and the elevation model, so slope and aspect take the next
  // two.
  ASSERT_EQ(p.FindGrid("slope_angle"), 3);
  ASSERT_EQ(p.FindGrid("slope_aspect"), 4);
  EXPECT_EQ(p.table[3].fileName, "dem.$sl");
  EXPECT_EQ(p.table[4].fileName, "dem.$ex");
  EXPECT_EQ(p.slopeAngle, p.table[3].data);
  EXPECT_EQ(p.slopeAspect, p.table[4].data);
  const FloatGrid& slope = *p.slopeAngle;
  const FloatGrid& aspect = *p.slopeAspect;
  // Inner cells computed, border cells filled from their neighbours: on a plane all
  // hold the same values; the cell without elevation stays nodata.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) {
      // The corner without elevation is checked on its own below.
      if (r == 1 && c == 5) continue;
      EXPECT_NEAR(slope[r][c], 12.6043826, 1e-4) << r << "," << c;
      // Neighbouring float values near 206 are about 0.000015 apart, so the tolerance of 0.0001
      // leaves room for rounding but not for a wrong formula.
      EXPECT_NEAR(aspect[r][c], 206.5650512, 1e-4) << r << "," << c;
    }
  EXPECT_FLOAT_EQ(slope[1][5], N);
  EXPECT_FLOAT_EQ(aspect[1][5], N);
  const auto slopeFile = ReadBinaryGrid(run.dir / "dem.$sl");
  const auto aspectFile = ReadBinaryGrid(run.dir / "dem.$ex");
  // Both cells compared in the files are corners, whose values come from the filling. This shows
  // that the files are written after the borders are filled.
  EXPECT_NEAR(slopeFile.at(1, 1), 12.6043826, 1e-4);
  EXPECT_NEAR(aspectFile.at(4, 5), 206.5650512, 1e-4);
  // The write code is back at 0 once the file is written, as with the soil grids.
  EXPECT_EQ(p.table[3].units, 0);
  EXPECT_EQ(p.table[4].units, 0);
}

TEST(SetupTopography, SwitchOffOrGivenGrids) {
  // With the switch at 0 the state neither adds a grid nor writes a message, even though the
  // elevation model is there.
  TopographyRun off(0);
  EXPECT_EQ(off.probe.FindGrid("slope_angle"), 0);
  EXPECT_EQ(off.Messages(), "");

  // The value 3 is far from the 12.6 degrees of the plane, so a recalculated slope would show.
  TopographyRun given(1, [](TableProbe& p) { p.AddGrid("slope_angle", testsupport::Uniform(4, 5, 3), "given.asc"); });
  TableProbe& p = given.probe;
  EXPECT_EQ(p.FindGrid("slope_aspect"), 4) << "only the aspect is derived";
  EXPECT_FLOAT_EQ((*p.slopeAngle)[2][2], 3) << "the given slope is left as it is";
  // The aspect is the same as without a given slope, because it comes from the elevations and not
  // from the slope grid.
  EXPECT_NEAR((*p.slopeAspect)[2][2], 206.5650512, 1e-4);
  EXPECT_FALSE(std::filesystem::exists(given.dir / "dem.$sl"));
  EXPECT_TRUE(std::filesystem::exists(given.dir / "dem.$ex"));
}

TEST(SetupTopography, FillFromNeighboursOfTheSetUp) {
  // The switch is off, so the run merely provides an object with a ranked 4 x 5 basin, and the
  // method is called directly on grids made here.
  TopographyRun run(0);
  TableProbe& p = run.probe;
  // Row 1 is nodata and the other rows hold their column number.
  FloatGrid grid = testsupport::MakeGrid([](int r, int c) { return r == 1 ? N : static_cast<float>(c); });
  // The neighbour (1,2) is nodata and is left out, and positions beyond the edge do not count. The
  // mean is therefore (1 + 2) / 2 = 1.5.
  p.FillFromNeighbours(1, 1, grid);  // neighbours (2,1) = 1 and (2,2) = 2
  EXPECT_FLOAT_EQ(grid[1][1], 1.5f);
  FloatGrid empty = testsupport::MakeGrid([](int, int) { return N; });
  // With no valid neighbour there is nothing to average, so the cell must keep its nodata value.
  p.FillFromNeighbours(2, 2, empty);
  EXPECT_FLOAT_EQ(empty[2][2], N) << "no neighbour with a value";
}

}  // namespace
