// Runs the built program on the small run with a "DynamicPhenology_3" land use,
// with and without a multilayer land-use table, and reads the reached sample days
// it writes at the start and at the end of the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ReadBinaryGrid;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteAsciiGrid;
using testsupport::WriteFile;

constexpr float N = -9999;

// Land uses 1 and 2 are one-line entries (sample days 60, 120, 240, 300), 3 reaches
// its second sample by 50 degree days, at the latest on day 120.
const char* const kWheat =
    "3 wheat method DynamicPhenology_3 {\n"
    "  JulDays = 1 120 366; ForcingThreshold = -1 50 -1; RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;\n"
    "  Albedo = 0.2 0.2 0.2; rsc = 60 50 60; LAI = 1 4 1; Z0 = 0.1 0.2 0.1; VCF = 0.5 0.9 0.5;\n"
    "  RootDepth = 0.3 0.6 0.3; AltDep = 0 0 0;\n"
    "  DP1_t1_dorm = 1; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 200;\n}\n";

struct LanduseProgram {
  TempDir dir;
  testsupport::ProgramResult result;

  LanduseProgram(bool temperature, const std::string& multilayer) {
    testsupport::WriteSmallRunGrids(dir.path());
    WriteAsciiGrid(dir / "temperature.asc", testsupport::Uniform(4, 5, 10), 1000, 2000, 100, N);
    testsupport::ControlFileText control = testsupport::SmallRunControl();
    if (temperature) control.Set("[standard_grids]", "2\nlanduse.asc landuse 0\ntemperature.asc temperature 0\n");
    control.Set("[landuse_table]", "3 land uses\n" + testsupport::SmallRunLanduseLine(1, "meadow") +
                                       testsupport::SmallRunLanduseLine(2, "forest") + kWheat);
    if (!multilayer.empty()) control.Set("[multilayer_landuse]", multilayer);
    WriteFile(dir / "run.cntrl", control.Text());
    result = RunProgram({"run.cntrl"}, dir.path());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
  std::vector<float> Days(const std::string& name, int r, int c) const {
    const auto grid = ReadBinaryGrid(dir / name, 5);
    std::vector<float> days;
    for (int k = 0; k <= 4; ++k) days.push_back(grid.at(r, c, k));
    return days;
  }
};

TEST(LanduseProgram, ReachedSampleDaysAreWrittenAtTheStartAndTheEnd) {
  LanduseProgram run(true, "");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  EXPECT_THAT(run.result.output, HasSubstr("end of simulation reached successfully!\n"));
  const auto start = ReadBinaryGrid(run.dir / "MultipleStartTimes1_Start", 5);
  EXPECT_FLOAT_EQ(start.header[11], 4) << "layers 0..4: the largest sample count is 4";
  // Wheat (row 4): sample 2 not reached on 1 January; beyond its three samples nodata.
  EXPECT_EQ(run.Days("MultipleStartTimes1_Start", 4, 1), (std::vector<float>{0, 1, -1, 366, N}));
  // The one-line meadow keeps its table days; outside the basin nodata.
  EXPECT_EQ(run.Days("MultipleStartTimes1_Start", 1, 3), (std::vector<float>{0, 60, 120, 240, 300}));
  EXPECT_EQ(run.Days("MultipleStartTimes1_Start", 3, 1), std::vector<float>(5, N));
  // A run without meteorological data has no end of a day: the end state equals the start.
  EXPECT_EQ(run.Days("MultipleStartTimes1_End", 4, 2), (std::vector<float>{0, 1, -1, 366, N}));
}

TEST(LanduseProgram, EveryLayerWritesItsStartAndLayerOneItsEnd) {
  LanduseProgram run(true,
                     "3 stacks\n1 grass Landuse_Layers = 1, 3; }\n2 wood Landuse_Layers = 2, 1; }\n"
                     "3 crop Landuse_Layers = 3, 2; }\n");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  EXPECT_EQ(run.Days("MultipleStartTimes2_Start", 1, 1), (std::vector<float>{0, 1, -1, 366, N}));  // grass: wheat below
  EXPECT_EQ(run.Days("MultipleStartTimes1_Start", 4, 1), (std::vector<float>{0, 1, -1, 366, N}));  // crop: wheat on top
  EXPECT_EQ(run.Days("MultipleStartTimes2_Start", 4, 1), (std::vector<float>{0, 60, 120, 240, 300}));  // forest
  EXPECT_EQ(run.Days("MultipleStartTimes2_Start", 1, 3), (std::vector<float>{0, 60, 120, 240, 300}));  // meadow
  EXPECT_TRUE(run.Exists("MultipleStartTimes1_End"));
  EXPECT_FALSE(run.Exists("MultipleStartTimes2_End"));
}

TEST(LanduseProgram, DynamicPhenologyWithoutTemperatureStopsWithCode33) {
  LanduseProgram run(false, "");
  EXPECT_EQ(run.result.exitCode, 33);
  EXPECT_THAT(run.result.output,
              HasSubstr("could not find grid with label \"temperature\". \nThis grid must be present (either by "
                        "interpolating or by reading or as standard grid) for using dynamic phenology\n"
                        "Exception in Modellapplication::run() caught!\n"));
}

}  // namespace
