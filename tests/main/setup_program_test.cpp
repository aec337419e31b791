// Runs the built program through the whole set-up on a small control file and reads
// the preprocessed copy and the derived grids it leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ReadBinaryGrid;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::SmallRunControl;
using testsupport::TempDir;
using testsupport::WriteAsciiGrid;
using testsupport::WriteFile;

constexpr float N = -9999;

// The small run with its grids in "maps.v1/" and the control file "runs.v2/basin":
// names whose directories hold a "." and whose files have none. Symbols name the
// grid directory; a regions grid (region 1 in columns 1-2, region 2 in 3-5, transition
// 150 m = 1.5 cells) and a variable grid with a default value are added.
struct SetupProgram {
  TempDir dir;
  testsupport::ProgramResult result;

  SetupProgram() {
    std::filesystem::create_directories(dir.path() / "maps.v1");
    std::filesystem::create_directories(dir.path() / "runs.v2");
    testsupport::WriteSmallRunGrids(dir.path() / "maps.v1");
    std::filesystem::rename(dir.path() / "maps.v1" / "zone.asc", dir.path() / "maps.v1" / "zone");
    WriteAsciiGrid(dir / "maps.v1/regions.asc", {{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {N, N, N, N, N}, {1, 1, 2, N, N}},
                   1000, 2000, 100, N);
    testsupport::ControlFileText control = SmallRunControl();
    control.sections.insert(control.sections.begin() + 1, {"", "$set $maps = maps.v1/   # where the grids are\n"});
    control.Set("[zone_grid]", "$maps//zone\n");
    control.Set("[elevation_model]", "$maps//dem.asc\n");
    control.Set("[standard_grids]", "2\n$maps//landuse.asc landuse 0\n$maps//regions.asc regression_regions 0\n");
    control.Set("[variable_grids]",
                "2\n$maps//soil.grd soil_storage 0 0.25\n1 written every step\n0 from the default\n"
                "$maps//albedo.grd albedo 0 0.2\n0\n0\n");
    control.Set("[region_transition_distance]", "150\n");
    WriteFile(dir / "runs.v2/basin", control.Text());
    result = RunProgram({"runs.v2/basin"}, dir.path());
  }
  testsupport::BinaryGrid Grid(const std::string& name) const { return ReadBinaryGrid(dir / ("maps.v1/" + name)); }
};

TEST(SetupProgram, RunsThroughTheSetUpAndWritesTheDerivedGrids) {
  SetupProgram run;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
  const std::string& out = run.result.output;
  EXPECT_THAT(out, HasSubstr("file src/setup/defaultini.cpp, compiled at "));
  EXPECT_THAT(out, HasSubstr("compiling symbols in control file runs.v2/basin\n"
                             "reading maps.v1/dem.asc for defaults...\n"
                             "reading maps.v1/landuse.asc for defaults...\n"
                             "reading maps.v1/regions.asc for defaults...\n"
                             "ranking zones from maps.v1/zone for defaults\n"
                             "Checking cell sizes for variable Cells...\n"
                             "1.: checking codes in land use grid\n"
                             "2.:replacing codes in land use grid maps.v1/landuse.asc\n"
                             "ice-grid not found in memory (at position 22)\n"
                             "ranking regions from maps.v1/regions.asc for defaults\n"
                             "generating region weight grids\n....\n"
                             "initializing module radiation_correction\n"
                             "initializing module evapotranspiration\n"
                             "initializing module snow_model\n"
                             "initializing module interception_model\n"
                             "initializing module soil_model\n"
                             "initialisieren infiltration_model\n"
                             "initializing module routing_model\n"
                             "end of simulation reached successfully!\n"));
  EXPECT_THAT(out, HasSubstr("exitcode 0\n"));

  // The copy stays next to the control file, with the symbols resolved.
  const std::string copy = ReadFile(run.dir / "runs.v2/basin.$$$");
  EXPECT_THAT(copy, HasSubstr("[zone_grid]\nmaps.v1/zone\n"));
  EXPECT_THAT(copy, ::testing::Not(HasSubstr("$set")));

  // Derived grids beside the zone grid; cells outside the basin hold nodata.
  const auto rca = run.Grid("zone.$rca");
  EXPECT_FLOAT_EQ(rca.header[0], 5);
  EXPECT_FLOAT_EQ(rca.header[1], 4);
  EXPECT_FLOAT_EQ(rca.header[6], 11) << "11 basin cells counted";
  EXPECT_FLOAT_EQ(rca.at(1, 1), 1);
  EXPECT_FLOAT_EQ(rca.at(3, 2), N);
  EXPECT_FLOAT_EQ(run.Grid("zone.$csx").at(4, 3), 100);
  EXPECT_FLOAT_EQ(run.Grid("zone.$csy").at(2, 4), 100);
  const auto x = run.Grid("zone.$cx");
  const auto y = run.Grid("zone.$cy");
  EXPECT_FLOAT_EQ(x.at(1, 1), 1000);  // lower-left corners
  EXPECT_FLOAT_EQ(x.at(4, 3), 1200);
  EXPECT_FLOAT_EQ(y.at(1, 4), 2300);
  EXPECT_FLOAT_EQ(y.at(4, 1), 2000);
  EXPECT_FLOAT_EQ(x.at(1, 5), N);

  // Region weights, d = 1.5 cells: next to the other region t = 1, weight1 = 1/3 + 0.5.
  const auto w1 = run.Grid("regions.$w1");
  const auto r2 = run.Grid("regions.$r2");
  const auto w2 = run.Grid("regions.$w2");
  EXPECT_FLOAT_EQ(w1.at(1, 1), 1);
  EXPECT_FLOAT_EQ(r2.at(1, 1), 0);
  EXPECT_FLOAT_EQ(w1.at(1, 2), 1.0f / 3 + 0.5f);
  EXPECT_FLOAT_EQ(r2.at(1, 2), 2);
  EXPECT_FLOAT_EQ(w2.at(1, 2), 1 - (1.0f / 3 + 0.5f));
  EXPECT_FLOAT_EQ(r2.at(4, 3), 1);
  EXPECT_FALSE(std::filesystem::exists(run.dir / "maps.v1/regions.$r3")) << "two regions only";

  // The variable grid is written at the step.
  const auto soil = run.Grid("soil.grd");
  EXPECT_FLOAT_EQ(soil.at(2, 2), 0.25f);
  EXPECT_FLOAT_EQ(soil.at(2, 5), N);
}

TEST(SetupProgram, AnUndefinedSymbolEndsTheRunWithItsLine) {
  TempDir dir;
  testsupport::WriteSmallRun(dir.path(), "run.cntrl");
  testsupport::ControlFileText control = SmallRunControl();
  control.Set("[zone_grid]", "$grids//zone.asc\n");
  WriteFile(dir / "run.cntrl", control.Text());
  const auto result = RunProgram({"run.cntrl"}, dir.path());
  EXPECT_EQ(result.exitCode, 17);
  EXPECT_THAT(result.output, HasSubstr("undefied symbol at line 20:\n $grids//zone.asc\n\n"));
  EXPECT_THAT(result.output, HasSubstr("exceptions in ModellApplication::init() caught!\n"
                                       "Execption 17 caught at top level!\n"));
}

}  // namespace
