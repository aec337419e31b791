// Runs the built program on the small run with land-use and soil tables whose codes
// are not their positions, a soil grid, a root-depth grid and a tilted elevation
// model, and reads the soil-parameter and topography grids it derives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Zones of the small run: 3 3 1 1 - / 3 3 1 1 - / - - - - - / 2 2 2 - -.
// Soil 10 (loam: FCap 25, mSB 35, ksat 0.0001) under zones 3 and 2 with root depth
// 1 m, soil 30 (sand: FCap 10, mSB 30, ksat 0.0002) under zone 1 with 0.5 m.
struct TablesProgram {
  TempDir dir;
  testsupport::ProgramResult result;

  TablesProgram() {
    testsupport::WriteSmallRunGrids(dir.path());
    WriteAsciiGrid(dir / "soil.asc", {{10, 10, 30, 30, N}, {10, 10, 30, 30, N}, {N, N, N, N, N}, {10, 10, 10, N, N}},
                   1000, 2000, 100, N);
    WriteAsciiGrid(dir / "root.asc", {{1, 1, 0.5f, 0.5f, N}, {1, 1, 0.5f, 0.5f, N}, {N, N, N, N, N}, {1, 1, 1, N, N}},
                   1000, 2000, 100, N);
    // A plane rising 10 m per 100 m cell to the east and 20 m to the north.
    testsupport::Rows dem(4, std::vector<float>(5));
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c)
        dem[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = 10.0f * c + 20.0f * (5 - r);
    WriteAsciiGrid(dir / "dem.asc", dem, 1000, 2000, 100, N);

    testsupport::ControlFileText control = testsupport::SmallRunControl();
    control.Set("[standard_grids]", "3\nlanduse.asc landuse 0\nsoil.asc soil_types 0\nroot.asc root_depth1 0\n");
    control.Set("[radiation_correction]",
                "1  slope and aspect are derived\n60\n3  no shading\ntkorr.grd\n0\n0.5\nexkorr.grd\n0\nshade.grd\n0\n"
                "1\n1\n");
    control.Set("[landuse_table]",
                "3 land uses\n" + testsupport::SmallRunLanduseLine(3, "field") +
                    testsupport::SmallRunLanduseLine(1, "meadow") +
                    "2 forest method VariableDayCount {\n"
                    "  JulDays = 1 366; RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;\n"
                    "  Albedo = 0.15 0.15; rsc = 70 70; LAI = 5 5; Z0 = 1 1; VCF = 0.9 0.9; RootDepth = 1.5 1.5;\n"
                    "  AltDep = 0 0;\n}\n");
    control.Set("[soil_table]", "2 soil types\n30 sand 10 30 0.0002 100\n10 loam 25 35 0.0001 200\n");
    WriteFile(dir / "run.cntrl", control.Text());
    result = RunProgram({"run.cntrl"}, dir.path());
  }
  testsupport::BinaryGrid Grid(const std::string& name) const { return ReadBinaryGrid(dir / name); }
};

TEST(TablesProgram, ChecksTheCodesAndWritesTheDerivedGrids) {
  TablesProgram run;
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  // Records 6 to 10 hold the cell sizes and coordinates, 11 to 13 the soil grids and
  // 14 and 15 slope and aspect, so the glacier check looks at record 16.
  EXPECT_THAT(run.result.output, HasSubstr("Checking cell sizes for variable Cells...\n"
                                           "1.: checking codes in land use grid\n"
                                           "2.:replacing codes in land use grid landuse.asc\n"
                                           "3 replaced by 1 ...\n1 replaced by 2 ...\n2 replaced by 3 ...\n"
                                           "1.: checking soil type codes\n"
                                           "2.:replacing soil type codes soil.asc\n"
                                           "30 replaced by 1 ...\n10 replaced by 2 ...\n"
                                           "calculating the lokal topography (aspect, slope ...).. \n"
                                           "ice-grid not found in memory (at position 27)\n"));
  EXPECT_THAT(run.result.output, HasSubstr("end of simulation reached successfully!\n"));

  struct Expected {
    const char* file;
    float loam;  // cells of zones 3 and 2
    float sand;  // cells of zone 1
  };
  // By hand: FCap x root depth x 10 (25 x 1 x 10, 10 x 0.5 x 10), ksat, mSB x 0.01.
  const Expected soils[] = {{"soil.$fk", 250, 50}, {"soil.$k", 0.0001f, 0.0002f}, {"soil.$na", 0.35f, 0.3f}};
  for (const Expected& e : soils) {
    const auto grid = run.Grid(e.file);
    EXPECT_FLOAT_EQ(grid.header[6], 11) << e.file << ": 11 basin cells";
    EXPECT_FLOAT_EQ(grid.at(1, 1), e.loam) << e.file;
    EXPECT_FLOAT_EQ(grid.at(4, 3), e.loam) << e.file;
    EXPECT_FLOAT_EQ(grid.at(2, 4), e.sand) << e.file;
    EXPECT_FLOAT_EQ(grid.at(1, 5), N) << e.file;
    EXPECT_FLOAT_EQ(grid.at(3, 2), N) << e.file;
  }
  // 7 loam cells of 250 mm and 4 sand cells of 50 mm: mean 1950 / 11.
  const auto moisture = run.Grid("soil.$fk");
  EXPECT_FLOAT_EQ(moisture.header[7], 50);
  EXPECT_FLOAT_EQ(moisture.header[8], 250);
  EXPECT_NEAR(moisture.header[10], 1950.0 / 11, 1e-3);

  // dzx = 20 / 200 = 0.1, dzy = 40 / 200 = 0.2: slope atan(sqrt(0.05)) = 12.6043826
  // degrees, aspect 180 - atan(2) + 90 = 206.5650512 degrees; the border cells are
  // filled from their neighbours.
  const auto slope = run.Grid("dem.$sl");
  const auto aspect = run.Grid("dem.$ex");
  for (auto [r, c] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{1, 4}, std::pair{4, 1}, std::pair{4, 3}}) {
    EXPECT_NEAR(slope.at(r, c), 12.6043826, 1e-4) << r << "," << c;
    EXPECT_NEAR(aspect.at(r, c), 206.5650512, 1e-4) << r << "," << c;
  }
  EXPECT_FLOAT_EQ(slope.at(3, 3), N) << "outside the basin";
  EXPECT_FLOAT_EQ(aspect.at(1, 5), N);
}

// A land-use code that the table does not hold ends the run in the set-up.
TEST(TablesProgram, AnUnknownLandUseCodeEndsTheRun) {
  TempDir dir;
  testsupport::WriteSmallRunGrids(dir.path());
  testsupport::ControlFileText control = testsupport::SmallRunControl();
  control.Set("[landuse_table]",
              "2\n" + testsupport::SmallRunLanduseLine(1, "meadow") + testsupport::SmallRunLanduseLine(2, "forest"));
  WriteFile(dir / "run.cntrl", control.Text());
  const auto result = RunProgram({"run.cntrl"}, dir.path());
  EXPECT_EQ(result.exitCode, 31);
  EXPECT_THAT(result.output, HasSubstr("land use 3 in grid landuse.asc (landuse)\n"
                                       "is not present in the land use table in the control file \n"));
  EXPECT_THAT(result.output, HasSubstr("Execption 31 caught at top level!\n"));
}

}  // namespace
