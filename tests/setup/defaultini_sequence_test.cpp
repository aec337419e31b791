// The staged set-up on the small run: states 0 to 23, the hand-over of the global
// settings, required sections and grids, and the clean-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::ControlFileText;
using testsupport::SetupProbe;
using testsupport::SmallRunControl;
using testsupport::TempDir;
using testsupport::WorkingDirectory;
using testsupport::WriteFile;

// Runs the staged set-up in a fresh temporary directory until it reports its end or throws a
// ModelError, then leaves the messages, the error code and the step count for the test to check.
// All the work is done in the constructor, so a test prepares the control text first and reads the
// members afterwards. Members are destroyed in reverse order, so probe goes before cwd, out and
// dir, which it depends on.
struct SetupRun {
  TempDir dir;
  std::ostringstream out;
  // Stays 0 when no ModelError is thrown. Another kind of exception is not caught here and ends
  // the test.
  int code = 0;
  // Counts completed steps: the increment runs after the loop body, so a step that throws is not
  // counted.
  int steps = 0;
  std::unique_ptr<WorkingDirectory> cwd;
  std::unique_ptr<SetupProbe> probe;

  explicit SetupRun(const ControlFileText& control) {
    testsupport::WriteSmallRunGrids(dir.path());
    WriteFile(dir / "run.cntrl", control.Text());
    // The working directory must change before the probe is built, because the probe gets the bare
    // name run.cntrl and the grids are named without a path too.
    cwd = std::make_unique<WorkingDirectory>(dir.path());
    probe = std::make_unique<SetupProbe>(out, "run.cntrl");
    CaptureStdout capture;
    try {
      // InitStep gets done by reference and runs one state per call. The last state sets it to
      // true and is still counted, which gives 24 for states 0 to 23.
      for (bool done = false; !done; ++steps) probe->InitStep(done);
    } catch (const ModelError& e) {
      code = e.code();
    }
  }
};

TEST(SetupSequence, RunsEveryStateOnceAndHandsOverTheSettings) {
  SetupRun run(SmallRunControl());
  // A failed run would leave the tables below incomplete, so the test stops here and prints the
  // messages.
  ASSERT_EQ(run.code, 0) << run.out.str();
  SetupProbe& p = *run.probe;
  EXPECT_EQ(run.steps, 24) << "states 0 to 23, each once";
  EXPECT_EQ(p.State(), 24);
  EXPECT_EQ(p.ControlFileName(), "run.$$$");
  EXPECT_TRUE(std::filesystem::exists(run.dir / "run.$$$"));
  EXPECT_EQ(p.GetOutputInterval(), 1) << "the set-up's own progress interval";
  EXPECT_FLOAT_EQ(p.GetMinToIntEndHours(), 1);
  EXPECT_EQ(p.EndKey(), DateKey(2000, 12, 31, 23));
  EXPECT_FLOAT_EQ(p.GetMaxElevation(), 730);
  EXPECT_EQ(p.layerCount, 1);
  ASSERT_EQ(p.layerLanduseGrids.size(), 2u);
  // FindGrid returns the record number of a label and 0 when there is none. Records therefore
  // count from 1, and land use is third after the zone grid and the elevation model.
  const int landuse = p.FindGrid("landuse1");
  ASSERT_EQ(landuse, 3);
  EXPECT_EQ(p.FindGrid("landuse"), 0) << "the land-use grid is known as landuse1";
  // Both layer entries share the grid data of the record. The vector has layerCount + 1 entries,
  // here 1 + 1 = 2, since entry 0 is used beside layer 1.
  EXPECT_EQ(p.layerLanduseGrids[0], p.table[landuse].data);
  EXPECT_EQ(p.layerLanduseGrids[1], p.table[landuse].data);
  // Records: zone grid, elevation model, land use, albedo, then CellSizeX, CellSizeY,
  // RelCellArea, CoordX, CoordY and the land-use parameter grids of the layer.
  const char* labels[] = {"",
                          "[zone_grid]",
                          "[elevation_model]",
                          "landuse1",
                          "albedo",
                          "CellSizeX",
                          "CellSizeY",
                          "RelCellArea",
                          "CoordX",
                          "CoordY",
                          "SurfaceEvaporationResistance",
                          "root_depth1",
                          "vegetation_coverage_degree1",
                          "leaf_area_index1",
                          "SurfaceCanopyResistance1",
                          "SurfaceIntercepResistance1",
                          "RoughnessLength1",
                          "VegetationStart1",
                          "VegetationStop1",
                          "VegetationDuration1"};
  for (int record = 1; record <= 19; ++record) EXPECT_EQ(*p.table[record].label, labels[record]) << record;
  // Nineteen records are filled, so 20 is the first free one, the position named in the ice-grid
  // message below.
  EXPECT_FALSE(p.table[20].label.has_value());

  const std::string messages = run.out.str();
  // The compile time after this text varies, so just the fixed beginning is compared.
  EXPECT_THAT(messages, HasSubstr("file src/setup/defaultini.cpp, compiled at "));
  // The literals join into one string, so these lines must follow each other with nothing in
  // between.
  EXPECT_THAT(messages, HasSubstr("compiling symbols in control file run.cntrl\n"
                                  "reading dem.asc for defaults...\n"
                                  "reading landuse.asc for defaults...\n"
                                  "ranking zones from zone.asc for defaults\n"
                                  "Checking cell sizes for variable Cells...\n"
                                  "1.: checking codes in land use grid\n"
                                  "2.:replacing codes in land use grid landuse.asc\n"
                                  "ice-grid not found in memory (at position 20)\n"));

  std::string copyName;
  defaultini::GeneralParameters g;
  // The structure receives pointers to tables inside the probe, as the rank and row extent checks
  // below show. It must therefore not be used after the probe is gone.
  p.GetGeneralParameters(copyName, g);
  EXPECT_EQ(copyName, "run.$$$");
  // This value is separate from the 1 that GetOutputInterval returned above.
  EXPECT_EQ(g.outputInterval, 24);
  EXPECT_EQ(g.stationWarningSwitch, 0);
  EXPECT_EQ(g.thirdOutputSwitch, 1);
  EXPECT_FLOAT_EQ(g.minToIntEnd, 60);
  EXPECT_EQ(g.meteoCount, 0);
  EXPECT_FLOAT_EQ(g.coordinates.latitude, 47.5f);
  EXPECT_FLOAT_EQ(g.coordinates.longitude, 8.25f);
  EXPECT_FLOAT_EQ(g.coordinates.referenceMeridian, 15);
  EXPECT_FLOAT_EQ(g.coordinates.timeShift, 1);
  EXPECT_EQ(g.outputList, (std::vector<int>{2, 1, 3}));
  // These are records 3 to 19: 1 + 1 + 5 + 10 = 17. The zone grid and the elevation model in
  // records 1 and 2 are not counted.
  EXPECT_EQ(g.inputGridCount, 17) << "land use, albedo, the five derived grids and ten land-use grids";
  EXPECT_EQ(g.zones.count, 3);
  EXPECT_EQ(g.zones.highestCode, 3);
  ASSERT_NE(g.zones.records, nullptr);
  EXPECT_DOUBLE_EQ((*g.zones.records)[0].rel, 0.11);
  EXPECT_EQ(g.zones.rank, &p.zoneRankMap);
  EXPECT_EQ(g.zones.rowExtents, &p.rowExtentTable);
  EXPECT_EQ(g.regions.count, 0);
  // Without regions the pointers are null instead of pointing to empty tables, so a receiver has
  // to look at the count or the pointer first.
  EXPECT_EQ(g.regions.rank, nullptr);
  EXPECT_EQ(g.regions.centroids, nullptr);
  EXPECT_EQ(g.geometry.ncols, 5);
  EXPECT_EQ(g.geometry.nrows, 4);
  EXPECT_FLOAT_EQ(g.geometry.xllcorner, 1000);
  EXPECT_FLOAT_EQ(g.geometry.yllcorner, 2000);
  EXPECT_FLOAT_EQ(g.geometry.cellsize, 100);
  EXPECT_FLOAT_EQ(g.geometry.nodata, -9999);
  EXPECT_EQ(g.period.start.Key(), DateKey(2000, 1, 1, 0));
  EXPECT_EQ(g.period.end.Key(), DateKey(2000, 12, 31, 23));
  ASSERT_NE(g.tables.landuse, nullptr);
  // Entry 0 is no land use: its code holds the number of entries, 3, so the vector has 3 + 1 = 4
  // elements and the land uses start at index 1.
  ASSERT_EQ(g.tables.landuse->size(), 4u);
  EXPECT_EQ((*g.tables.landuse)[0].code, 3);
  EXPECT_EQ((*g.tables.landuse)[2].name, "forest");
  ASSERT_NE(g.tables.soil, nullptr);
  ASSERT_EQ(g.tables.soil->size(), 2u);
  EXPECT_EQ((*g.tables.soil)[1].name, "loam");
  EXPECT_EQ(g.tables.multilayer, nullptr) << "no [multilayer_landuse]";

  // This comes last because it empties tables that the checks above still read.
  p.ClearMemory();
  for (int record = 1; record <= 8; ++record) EXPECT_FALSE(p.table[record].label.has_value()) << record;
  EXPECT_TRUE(p.zoneTable.empty());
}

TEST(SetupSequence, EveryRequiredSectionRemovedInTurn) {
  const char* const sections[] = {
      "[output_interval]", "[output_list]",     "[coordinates]",    "[meteo_data_count]", "[meteo_names]",
      "[zone_grid]",       "[elevation_model]", "[standard_grids]", "[model_time]",       "[radiation_correction]",
      "[variable_grids]",  "[landuse_table]",   "[soil_table]"};
  for (const char* section : sections) {
    // A fresh control text in every pass means that exactly one section is missing, and the error
    // cannot stem from an earlier removal.
    ControlFileText control = SmallRunControl();
    control.Remove(section);
    SetupRun run(control);
    EXPECT_EQ(run.code, 17) << section;
    EXPECT_THAT(run.out.str(), HasSubstr(std::string("error in control file, ") + section + "(EOF)not found!\n"))
        << section;
  }
  // The transition distance is required only with a regions grid.
  ControlFileText control = SmallRunControl();
  // The label regression_regions makes this a regions grid. Reusing landuse.asc avoids another
  // file, and the leading 2 has to match the two grid lines.
  control.Set("[standard_grids]", "2\nlanduse.asc landuse 0\nlanduse.asc regression_regions 0\n");
  SetupRun run(control);
  EXPECT_EQ(run.code, 17);
  EXPECT_THAT(run.out.str(), HasSubstr("error in control file, [region_transition_distance](EOF)not found!\n"));
}

TEST(SetupSequence, TheLandUseGridIsRequired) {
  ControlFileText control = SmallRunControl();
  // The replacement names an existing file, so reading succeeds and the run fails later on the
  // absent label, with 33 instead of the 17 of a missing section.
  control.Set("[standard_grids]", "1\ndem.asc slope_angle 0\n");
  SetupRun run(control);
  EXPECT_EQ(run.code, 33);
  EXPECT_THAT(run.out.str(), HasSubstr("\n---------------- !!! ERROR !!!  --------------------------\n"
                                       "landuse not found in memory,\nThese data are needed within defaults \n"));
}

TEST(SetupSequence, ConstructionReportsItsStatus) {
  std::ostringstream out;
  // Starts at -1 so that the 0 below proves that the constructor has set it.
  int status = -1;
  GridTable table;
  defaultini setup(status, out, "run.cntrl", &table);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(setup.ModuleName(), "defaults");
  EXPECT_EQ(setup.State(), 0);
  // Finding the text at position 0 means that the output starts with it.
  EXPECT_EQ(out.str().rfind("file src/setup/defaultini.cpp, compiled at ", 0), 0u);
}

TEST(SetupSequence, NamesLongerThanTheModelKeepsStopWithCode17) {
  struct Case {
    const char* section;
    std::string text;
    int code;
    std::string message;
  };
  // The lengths sit on the limits: 200 characters pass and one more stops, while 101 and 1201 are
  // each one above their limit.
  const std::string name200(200, 'm');
  const std::string label101(101, 'l');
  const std::string file1201(1201, 'f');
  const Case cases[] = {
      {"[meteo_names]", name200 + "\n", 0, ""},
      {"[meteo_names]", name200 + "x\n", 17,
       "error in control file, [meteo_names]: name of meteorological variable 1 longer than 200 characters: " +
           name200 + "x\n"},
      {"[standard_grids]", "1\nlanduse.asc " + label101 + " 0\n", 17,
       "error in control file, [standard_grids]: label of grid 1 longer than 100 characters: " + label101 + "\n"},
      {"[zone_grid]", file1201 + "\n", 17,
       "error in control file, [zone_grid]: file name longer than 1200 characters: " + file1201 + "\n"},
  };
  for (const Case& c : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[meteo_data_count]", "1\n");
    control.Set("[meteo_names]", "temperature\n");
    // Set last so that a case for [meteo_names] takes the place of the valid name above. The other
    // cases keep that name and get past the meteorological section.
    control.Set(c.section, c.text);
    SetupRun run(control);
    EXPECT_EQ(run.code, c.code) << c.section << " " << c.text.size();
    if (!c.message.empty()) {
      EXPECT_THAT(run.out.str(), HasSubstr(c.message)) << c.section;
    }
  }
}

}  // namespace
