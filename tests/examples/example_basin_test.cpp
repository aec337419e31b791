// Runs the program on the example basin (examples/luxembourg) and checks what it
// writes against facts a hydrologist can verify from the data set: the areas of the
// basin and its subbasins, cell coordinates, slope and aspect worked out by hand from
// the elevation model, and the soil-parameter grids from the tables of the control file.
// The zone table is checked on the set-up object itself, run in this process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "setup/defaultini.h"
#include "support/example_fixtures.h"
#include "support/gridfixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::AsciiGrid;
using testsupport::BinaryGrid;
using testsupport::ExampleBasin;

constexpr float N = -9999;
constexpr int kBasinCells = 1077;  // data set README: 1077 cells = 269.25 km2

class ExampleBasinRun : public ::testing::Test {
 protected:
  struct Run {
    ExampleBasin basin;
    testsupport::ProgramResult result;
    AsciiGrid zones;
    AsciiGrid landuse;
    AsciiGrid soil;
    AsciiGrid dem;
    Run()
        : result(basin.Run()),
          zones(testsupport::ReadAsciiGridFile(basin / "grids/zones.asc")),
          landuse(testsupport::ReadAsciiGridFile(basin / "grids/landuse.asc")),
          soil(testsupport::ReadAsciiGridFile(basin / "grids/soil.asc")),
          dem(testsupport::ReadAsciiGridFile(basin / "grids/dem.asc")) {}
    BinaryGrid Grid(const std::string& name) const { return testsupport::ReadBinaryGrid(basin / name); }
    bool InBasin(int r, int c) const { return zones.at(r, c) != N; }
  };

  // One run serves every test of the suite.
  static void SetUpTestSuite() { run = std::make_unique<Run>(); }
  static void TearDownTestSuite() { run.reset(); }
  void SetUp() override { ASSERT_EQ(run->result.exitCode, 0) << run->result.output; }

  static std::unique_ptr<Run> run;
};

std::unique_ptr<ExampleBasinRun::Run> ExampleBasinRun::run;

TEST_F(ExampleBasinRun, RunsThroughTheSetUpAndEnds) {
  const std::string& out = run->result.output;
  EXPECT_THAT(out, HasSubstr("compiling symbols in control file luxembourg.cntrl\n"
                             "reading grids/dem.asc for defaults...\n"
                             "reading grids/landuse.asc for defaults...\n"
                             "reading grids/soil.asc for defaults...\n"
                             "reading grids/zones.asc for defaults...\n"
                             "reading grids/topoindex.asc for defaults...\n"
                             "reading grids/flowtimes.asc for defaults...\n"
                             "ranking zones from grids/zones.asc for defaults\n"
                             "Checking cell sizes for variable Cells...\n"
                             "1.: checking codes in land use grid\n"
                             "2.:replacing codes in land use grid grids/landuse.asc\n"));
  // The table codes equal their positions, so no code is replaced.
  EXPECT_THAT(out, ::testing::Not(HasSubstr(" replaced by ")));
  EXPECT_THAT(out, HasSubstr("1.: checking soil type codes\n"
                             "2.:replacing soil type codes grids/soil.asc\n"
                             "calculating the lokal topography (aspect, slope ...).. \n"));
  EXPECT_THAT(out, HasSubstr("end of simulation reached successfully!\n"));
  EXPECT_THAT(out, ::testing::EndsWith("the end.\nexitcode 0\n"));
}

TEST_F(ExampleBasinRun, TheCopyOfTheControlFileHasEverySymbolResolved) {
  const std::string copy = testsupport::ReadFile(run->basin / "luxembourg.$$$");
  EXPECT_EQ(copy.find('$'), std::string::npos) << "no symbol left, no definition copied";
  EXPECT_EQ(copy.find('#'), std::string::npos) << "no comment left";
  EXPECT_EQ(copy.find("//"), std::string::npos);
  EXPECT_THAT(copy, HasSubstr("[zone_grid]   \ngrids/zones.asc\n"));
  EXPECT_THAT(copy, HasSubstr("[elevation_model]   \ngrids/dem.asc\n"));
  EXPECT_THAT(copy, HasSubstr("\ngrids/landuse.asc   landuse      0\ngrids/soil.asc      soil_types   0\n"));
  EXPECT_THAT(copy, HasSubstr("\noutput/soil_storage.grd   soil_storage   0   0.5 "));
  EXPECT_THAT(copy, ::testing::EndsWith("[substance_transport]   \n0\n"));
  // Every input file the copy names exists where the run looks for it.
  for (const char* name : {"grids/zones.asc", "grids/dem.asc", "grids/landuse.asc", "grids/soil.asc"})
    EXPECT_TRUE(std::filesystem::exists(run->basin.path() / name)) << name;
}

TEST_F(ExampleBasinRun, TheRelativeCellAreaGridWeighsEveryBasinCellOne) {
  // The relative cell area is 1 on every basin cell; its header count is the sum of
  // the weights, so count x cellsize^2 is the basin area.
  const BinaryGrid rca = run->Grid("grids/zones.$rca");
  const std::array<float, 6> geometry = {122, 173, 263500, 5479000, 500, N};
  for (std::size_t i = 0; i < geometry.size(); ++i) EXPECT_EQ(rca.header[i], geometry[i]) << "header float " << i + 1;
  EXPECT_EQ(rca.header[6], kBasinCells);
  EXPECT_DOUBLE_EQ(rca.header[6] * 500.0 * 500.0 / 1e6, 269.25);
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c)
      ASSERT_EQ(rca.at(r, c), run->InBasin(r, c) ? 1 : N) << r << "," << c;
}

// The zone table as the set-up builds it, run in this process on the example's control
// file, against the subbasins of the data set.
TEST(ExampleBasinSetUp, ZoneTableHoldsTheSubbasinsAndTheBasinAreaOfTheDataSet) {
  ExampleBasin basin;
  std::ostringstream messages;
  std::string copyName;
  defaultini::GeneralParameters g;
  std::vector<ZoneRecord> zones;  // copied: the set-up owns its table
  {
    testsupport::WorkingDirectory cwd(basin.path());
    testsupport::CaptureStdout capture;
    int status = -1;
    GridTable table;
    defaultini setup(status, messages, ExampleBasin::kControlFile, &table);
    ASSERT_EQ(status, 0) << messages.str();
    int code = 0;
    try {
      for (bool done = false; !done;) setup.InitStep(done);
    } catch (const ModelError& e) {
      code = e.code();
    }
    ASSERT_EQ(code, 0) << messages.str();
    setup.GetGeneralParameters(copyName, g);
    ASSERT_NE(g.zones.records, nullptr);
    zones = *g.zones.records;
    setup.ClearMemory();
  }
  EXPECT_EQ(copyName, "luxembourg.$$$");

  // Data set README: 11 subbasins with codes 1..11 and these cells (0.25 km2 each),
  // 1077 cells = 269.25 km2 in all; subbasins.csv lists the same.
  const std::array<int, 12> cells = {0, 79, 92, 85, 21, 174, 127, 21, 165, 58, 68, 187};
  const auto csv = testsupport::ReadSubbasinTable(basin / "subbasins.csv");
  ASSERT_EQ(csv.size(), 11u);
  double csvArea = 0;
  for (std::size_t k = 1; k <= 11; ++k) {
    const testsupport::Subbasin& s = csv[k - 1];
    EXPECT_EQ(s.code, static_cast<int>(k)) << "subbasins.csv in code order";
    EXPECT_EQ(s.cells, cells[k]) << "subbasin " << k;
    EXPECT_DOUBLE_EQ(s.areaKm2, cells[k] * 0.25) << "subbasin " << k;
    csvArea += s.areaKm2;
  }
  EXPECT_DOUBLE_EQ(csvArea, 269.25);

  ASSERT_EQ(g.zones.count, 11);
  EXPECT_EQ(g.zones.highestCode, 11);
  ASSERT_EQ(zones.size(), 12u);
  for (std::size_t k = 1; k <= 11; ++k) {
    const ZoneRecord& z = zones[k];
    EXPECT_EQ(z.zonenwert, static_cast<double>(k)) << "ranked by code";
    EXPECT_EQ(z.sx, cells[k]) << "subbasin " << k;
    EXPECT_EQ(z.n, cells[k]) << "subbasin " << k << ": weight 1 per cell";
    EXPECT_EQ(z.RelCellSum, cells[k]) << "subbasin " << k;
    EXPECT_DOUBLE_EQ(z.rel, cells[k] / 1077.0) << "subbasin " << k;
  }
  // Record 0: the basin area, 1077 x 500 m x 500 m. The set-up forms the product in
  // single precision, which rounds 269250000 m2 to 269249984 m2.
  EXPECT_NEAR(zones[0].rel, 269.25, 1e-4);
  EXPECT_EQ(zones[0].n, 0);
  EXPECT_EQ(zones[0].sx, 0);
  EXPECT_EQ(zones[0].zonenwert, 0);
}

TEST_F(ExampleBasinRun, CellGridsPlaceTheOutletWhereTheDataSetDoes) {
  const BinaryGrid x = run->Grid("grids/zones.$cx");
  const BinaryGrid y = run->Grid("grids/zones.$cy");
  const BinaryGrid sizeX = run->Grid("grids/zones.$csx");
  const BinaryGrid sizeY = run->Grid("grids/zones.$csy");
  // Data set README: the outlet cell, row 116, column 105, has its centre at x 315750,
  // y 5507750; the grids hold the lower-left corner, half a cell (250 m) less.
  EXPECT_EQ(x.at(116, 105), 315500);
  EXPECT_EQ(y.at(116, 105), 5507500);
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      if (!run->InBasin(r, c)) continue;
      ASSERT_EQ(x.at(r, c), 263500 + (c - 1) * 500.0f) << r << "," << c;
      ASSERT_EQ(y.at(r, c), 5479000 + (173 - r) * 500.0f) << r << "," << c;
      ASSERT_EQ(sizeX.at(r, c), 500) << r << "," << c;
      ASSERT_EQ(sizeY.at(r, c), 500) << r << "," << c;
    }
  EXPECT_EQ(x.at(1, 1), N) << "outside the basin";
}

TEST_F(ExampleBasinRun, SlopeAndAspectMatchTheElevationModel) {
  // Worked out by hand from the four direct neighbours in grids/dem.asc (m), cellsize
  // 500 m: dzx = (east - west) / 1000, dzy = (north - south) / 1000, slope =
  // atan(sqrt(dzx^2 + dzy^2)), aspect = 180 - atan(dzy / dzx) + 90 sign(dzx), degrees.
  struct Spot {
    int row, col;
    float north, west, east, south;
    double slope, aspect;
    const char* what;
  };
  const std::vector<Spot> spots = {
      // dzx = -0.0387, dzy = 0.0366: falls to the east and south, faces south-east
      {116, 105, 215.5f, 223.6f, 184.9f, 178.9f, 3.0490, 133.403, "basin outlet"},
      // dzx = 0.0998, dzy = 0.0214: rises to the east, faces west-south-west
      {124, 86, 333.9f, 268.6f, 368.4f, 312.5f, 5.8279, 257.897, "steepest basin cell"},
      // dzx = 0.0007, dzy = -0.0159: falls to the north, faces north
      {120, 85, 246.5f, 256.1f, 256.8f, 262.4f, 0.9118, 357.479, "outlet of subbasin 9"},
      // dzx = 0.0007, dzy = -0.0004: almost flat
      {105, 100, 317.5f, 311.1f, 311.8f, 317.9f, 0.0462, 299.745, "flattest basin cell"},
  };
  const BinaryGrid slope = run->Grid("grids/dem.$sl");
  const BinaryGrid aspect = run->Grid("grids/dem.$ex");
  const AsciiGrid& dem = run->dem;
  for (const Spot& s : spots) {
    // The neighbours are those of the data set.
    EXPECT_EQ(dem.at(s.row - 1, s.col), s.north) << s.what;
    EXPECT_EQ(dem.at(s.row, s.col - 1), s.west) << s.what;
    EXPECT_EQ(dem.at(s.row, s.col + 1), s.east) << s.what;
    EXPECT_EQ(dem.at(s.row + 1, s.col), s.south) << s.what;
    EXPECT_NEAR(slope.at(s.row, s.col), s.slope, 1e-3) << s.what;
    EXPECT_NEAR(aspect.at(s.row, s.col), s.aspect, 0.05) << s.what;
  }
  // Data set README: in the basin the slope is 0.04..9.2 % (Horn's method on eight
  // neighbours), 0.02..5.3 degrees; the four-neighbour slopes of the basin's rows
  // (header minimum and maximum) lie close to that.
  EXPECT_GT(slope.header[7], 0.02f);
  EXPECT_LT(slope.header[8], 6.0f);
}

TEST_F(ExampleBasinRun, SoilGridsAreTableValuesAndRootDepth) {
  // [soil_table] of luxembourg.cntrl by soil code 1..4: FCap and mSB in %, ksat in m/s.
  const std::array<float, 5> fcap = {0, 24, 22, 18, 11};
  const std::array<float, 5> msb = {0, 44, 40, 38, 30};
  const std::array<float, 5> ksat = {0, 8.0e-6f, 5.0e-6f, 6.0e-6f, 2.0e-5f};
  // [landuse_table]: RootDepth of the first sample (day 1, no altitude shift) on the
  // start date, 1 January, by land-use code 1..5.
  const std::array<float, 6> rootDepth = {0, 0.40f, 1.40f, 1.00f, 0.30f, 0.20f};
  const BinaryGrid fk = run->Grid("grids/soil.$fk");
  const BinaryGrid k = run->Grid("grids/soil.$k");
  const BinaryGrid na = run->Grid("grids/soil.$na");
  for (const BinaryGrid* grid : {&fk, &k, &na}) EXPECT_EQ(grid->header[6], kBasinCells);
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      if (!run->InBasin(r, c)) {
        ASSERT_EQ(fk.at(r, c), N) << r << "," << c;
        continue;
      }
      const auto s = static_cast<std::size_t>(run->soil.at(r, c));
      const auto lu = static_cast<std::size_t>(run->landuse.at(r, c));
      ASSERT_FLOAT_EQ(fk.at(r, c), fcap[s] * rootDepth[lu] * 10) << r << "," << c;  // mm
      ASSERT_FLOAT_EQ(k.at(r, c), ksat[s]) << r << "," << c;
      ASSERT_FLOAT_EQ(na.at(r, c), msb[s] * 0.01f) << r << "," << c;
    }
  // A spot by hand: the outlet cell, deciduous forest on shallow stony soil:
  // 11 % x 1.4 m x 10 = 154 mm.
  EXPECT_FLOAT_EQ(fk.at(116, 105), 154);
}

TEST_F(ExampleBasinRun, StateGridsAreWrittenAtTheStepFromTheirDefaultsAndTheLandUseTable) {
  // The root zone starts half full (the default 0.5); the winter rain refills it, and
  // the real evapotranspiration of the last day (after the soil step, which fills it up
  // to 1 at most) has taken water out of every cell.
  const BinaryGrid storage = run->Grid("output/soil_storage.grd");
  EXPECT_EQ(storage.header[6], kBasinCells);
  EXPECT_GT(storage.header[7], 0.5f);
  EXPECT_LT(storage.header[8], 1.0f);
  EXPECT_GT(storage.at(116, 105), 0.5f);
  EXPECT_LT(storage.at(116, 105), 1.0f);
  EXPECT_EQ(storage.at(1, 1), N);
  // The albedo starts from the land-use table: the first sample's Albedo (day 1) on
  // 1 January, by land-use code 1..5.
  const std::array<float, 6> landuseAlbedo = {0, 0.23f, 0.15f, 0.11f, 0.15f, 0.20f};
  const BinaryGrid albedo = run->Grid("output/albedo.grd");
  EXPECT_EQ(albedo.header[6], kBasinCells);
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      const float expected = run->InBasin(r, c) ? landuseAlbedo[static_cast<std::size_t>(run->landuse.at(r, c))] : N;
      ASSERT_EQ(albedo.at(r, c), expected) << r << "," << c;
    }
}

}  // namespace

TEST_F(ExampleBasinRun, ExposureFactorOfTheLastDayFollowsTheSlopesTowardsTheWinterSun) {
  // 31.12.2015 at 49.6 N: the declination is -23.1 degrees, the sun stands at most
  // 90 - 49.6 - 23.1 = 17.3 degrees high (zenith 72.7) in the south. At noon a slope
  // s tilted by s cos(aspect - 180) towards the sun gets cos(72.7 - tilt) / cos(72.7)
  // of the horizontal radiation; over the day the morning and evening sun add to it.
  const BinaryGrid factor = run->Grid("output/exkorr.grd");
  const double cosNoonZenith = std::cos(72.7 * M_PI / 180);
  const auto atNoon = [&](double slope, double aspect) {
    const double tilt = slope * std::cos((aspect - 180) * M_PI / 180);
    return std::cos((72.7 - tilt) * M_PI / 180) / cosNoonZenith;
  };
  // North-facing (0.91 degrees towards 357.5): away from the sun all day, 0.949 at noon.
  EXPECT_NEAR(factor.at(120, 85), atNoon(0.9118, 357.479), 0.015);
  // South-east-facing outlet (3.05 degrees towards 133.4): 1.116 at noon, more by the
  // morning sun from the south-east.
  EXPECT_GT(factor.at(116, 105), atNoon(3.0490, 133.403));
  EXPECT_LT(factor.at(116, 105), 1.2);
  // The flattest cell (0.05 degrees) gets the radiation of a horizontal plane.
  EXPECT_NEAR(factor.at(105, 100), 1.0, 0.005);
  // Every basin cell has a factor; none is shaded all day by these low hills.
  EXPECT_EQ(factor.header[6], kBasinCells);
  EXPECT_GT(factor.header[7], 0.5f);
  // The mean over the run of a basin without a prevailing aspect is about 1.
  EXPECT_NEAR(run->Grid("output/exkorr.mit").header[10], 1.0, 0.02);
}
