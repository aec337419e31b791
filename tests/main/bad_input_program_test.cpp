// The program on mutated copies of a small basin: every input that the model cannot
// use stops the run with its code and a message that names the cause, nothing
// half-written stays behind, and inputs as GIS tools write them are read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ControlFileText;
using testsupport::Rows;
using testsupport::WriteAsciiGrid;
using testsupport::WriteFile;

// The same number as the NODATA_value in the grid headers written out below, so these cells count
// as having no value.
constexpr float N = -9999;

// The two cases that write dem.asc as text repeat these elevations, so they differ from the
// standard grid in their header alone.
const Rows kDem = {{510, 520, 530, 540, N}, {610, 620, 630, 640, N}, {N, N, N, N, N}, {710, 720, 730, N, N}};

// A block entry of the land-use table with its values from `more` first (the first
// occurrence of a key counts).
std::string LanduseBlock(int code, const std::string& more = "") {
  // Each seasonal list has four values, one for each of the four JulDays, so a list passed in
  // `more` needs four as well.
  return std::to_string(code) + " meadow method VariableDayCount {\n" + more +
         "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
         "  JulDays = 1 100 200 366; Albedo = 0.2 0.2 0.2 0.2; rsc = 80 60 60 80;\n"
         "  LAI = 1 3 4 1; Z0 = 0.1 0.1 0.1 0.1; VCF = 0.5 0.8 0.9 0.5; RootDepth = 0.2 0.5 0.6 0.2;\n"
         "  AltDep = 0 0 0 0;\n}\n";
}

// Only the first entry receives `more`, which is why the expected messages name land use 1. The
// text begins with the entry count, a single digit that one case below cuts off.
std::string LanduseTable(const std::string& more) {
  return "3\n" + LanduseBlock(1, more) + LanduseBlock(2) + LanduseBlock(3);
}

// The small run, changed by the case, run in a fresh directory.
struct Case {
  const char* name;
  // Called once the standard grids are on disk but before the control file is written, so a case
  // may overwrite a grid, edit the control text or do both.
  std::function<void(ControlFileText&, const std::filesystem::path&)> change;
  // The expected exit code; 0 means that the run must reach its end.
  int code;
  std::vector<std::string> messages;
  std::vector<std::string> absent = {};  // files that must not be there after the run
  // The name passed to the program. The standard run.cntrl is written in any case, even when
  // another name is given here.
  std::string controlFile = "run.cntrl";
  // In bytes; 0 sets no limit.
  long fileSizeLimit = 0;
};

void Dem(const std::filesystem::path& dir, float value) {
  Rows dem = kDem;
  // Indices count from 0 here and from 1 in the messages, so this cell is reported as row 2,
  // column 2. It lies inside the basin, where the standard elevation is 620.
  dem[1][1] = value;
  WriteAsciiGrid((dir / "dem.asc").string(), dem, 1000, 2000, 100, N);
}

// A 30 x 30 basin in one zone: its derived grids take 3648 bytes each.
void LargeBasin(const std::filesystem::path& dir) {
  // At four bytes a value, 900 cells alone need 3600 bytes, well beyond the limit of 2000 in the
  // case that uses this basin. All three input grids are replaced together so that their
  // dimensions still agree, and they are written before the program starts under that limit.
  const Rows ones(30, std::vector<float>(30, 1.0f));
  Rows dem = ones;
  for (auto& row : dem)
    for (float& v : row) v = 500;
  WriteAsciiGrid((dir / "zone.asc").string(), ones, 1000, 2000, 100, N);
  WriteAsciiGrid((dir / "dem.asc").string(), dem, 1000, 2000, 100, N);
  WriteAsciiGrid((dir / "landuse.asc").string(), ones, 1000, 2000, 100, N);
}

// The cases come in two groups: inputs that must stop the run with a code, then unusual but valid
// ones that must finish with 0. Each message is looked for as a part of the output, so other text
// may surround it.
TEST(BadInput, EachCaseStopsWithItsCodeAndMessageAndLeavesNothingHalfWritten) {
  const std::vector<Case> cases = {
      {"minutes to the end of the step beyond a day",
       [](ControlFileText& c, auto&) { c.Set("[output_interval]", "24\n0\n1\n1e308\n"); },
       17,
       {"error in control file, [output_interval]: the fourth value (minutes from the time stamp of the data to the "
        "end of the step) must lie within 0 and 1440, not inf\n"}},
      {"year beyond the calendar",
       [](ControlFileText& c, auto&) { c.Set("[model_time]", "0\n1\n1\n20000\n23\n31\n12\n20000\n"); },
       17,
       {"error in control file, [model_time]: the start year must lie within 1 and 9999, not 20000\n"}},
      {"hour beyond any date key",
       [](ControlFileText& c, auto&) { c.Set("[model_time]", "0\n1\n1\n2000\n99999999999\n31\n12\n2000\n"); },
       17,
       {"error in control file, [model_time]: the end hour 99999999999 gives a date beyond the calendar\n"}},
      {"elevation not a number",
       [](auto&, const std::filesystem::path& d) { Dem(d, NAN); },
       22,
       {"error reading grid dem.asc: the value in row 2, column 2 (nan) is not a finite number\n"}},
      {"elevation beyond any altitude shift",
       [](auto&, const std::filesystem::path& d) { Dem(d, 1e30f); },
       152,
       {"altitude correction resulted in a Julian day of", "Altitude=1e+30m\n"}},
      {"hole of the elevation model inside the basin",
       [](auto&, const std::filesystem::path& d) { Dem(d, N); },
       152,
       {"the elevation model has no value (-9999) at row 2, column 2 inside the basin"}},
      {"van Genuchten n of 1",
       [](ControlFileText& c, auto&) {
         // The boundary value itself: in the usual van Genuchten relation m = 1 - 1/n, an n of 1
         // makes m zero, so exactly 1 has to be refused and not just smaller values.
         c.Set("[soil_table]",
               "1\n1 loam method MultipleHorizons { layers = 1; thickness = 1; ksat = 1e-5; theta_sat = 0.4;\n"
               "  theta_res = 0.05; alpha = 1; Par_n = 1; }\n");
       },
       29,
       {"parameter \"Par_n\" = 1 is not greater than 1 for soil type 1\n"}},
      {"land-use entries announced beyond the file",
       [](ControlFileText& c, auto&) {
         // The table stands last, so that its entries end with the file.
         const std::string body = LanduseTable("");
         c.Remove("[landuse_table]");
         // Cutting the first character drops the true count of 3 and puts the huge one in its
         // place. Three entries are really there, so the reader runs out of text at entry 4, the
         // number that the messages give.
         c.Set("[landuse_table]", "99999999" + body.substr(1));
       },
       29,
       {"[landuse_table] announces 99999999 entries; the control file ends before entry 4\n",
        "parameter \"code\" couldn't be read for land use 4\n"}},
      {"meteorological names announced beyond the file",
       [](ControlFileText& c, auto&) {
         c.Set("[meteo_data_count]", "99999999\n");
         c.Remove("[meteo_names]");
         // Removed and set again so that the empty section ends the file: the search for names
         // then meets the end of the text instead of another section.
         c.Set("[meteo_names]", "");
       },
       17,
       {"of the 99999999 that [meteo_data_count] announces\n"}},
      {"zone grid larger than its file",
       [](auto&, const std::filesystem::path& d) {
         // 100000 times 100000 is 10000000000, more than a 32-bit integer holds, and the message
         // must show the full product. With a single row of values below the header, the announced
         // size can be refused by comparing it with the file.
         WriteFile((d / "zone.asc").string(),
                   "ncols 100000\nnrows 100000\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n"
                   "3 3 1 1\n");
       },
       22,
       {"error reading zone.asc\nthe header announces 100000 columns and 100000 rows, 10000000000 values, but the "
        "file holds only"}},
      {"fractional number of columns",
       [](auto&, const std::filesystem::path& d) {
         // No values follow the header, because the column count alone has to stop the reading;
         // cutting 4.5 down to 4 would hide the mistake.
         WriteFile((d / "zone.asc").string(),
                   "ncols 4.5\nnrows 4\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n");
       },
       22,
       {"error reading zone.asc\nthe number of columns (4.5) is not a whole number from 1 to 2147483647\n"}},
      {"latitude beyond the pole",
       [](ControlFileText& c, auto&) { c.Set("[coordinates]", "95\n8.25\n15\n1\n"); },
       17,
       {"error in control file, [coordinates]: the latitude (degrees) must lie within -90 and 90, not 95\n"}},
      {"land-use scalar not a number",
       [](ControlFileText& c, auto&) { c.Set("[landuse_table]", LanduseTable("  RootDist = abc;\n")); },
       29,
       {"parameter \"RootDist\" = \"abc\" is not a number for land use 1\n"}},
      {"vegetation cover above 1",
       [](ControlFileText& c, auto&) { c.Set("[landuse_table]", LanduseTable("  VCF = 0.5 1.5 0.9 0.5;\n")); },
       29,
       {"parameter \"VCF\": value 2 of 4 (1.5) is not within 0..1 for land use 1\n"}},
      {"write code of a variable grid",
       [](ControlFileText& c, auto&) { c.Set("[variable_grids]", "1\nalbedo.asc albedo 0 0.2\n7\n0\n"); },
       17,
       {"error in control file, [variable_grids]: grid 1 (albedo) has the write code 7, which is none"}},
      {"symbol without a value",
       [](ControlFileText& c, auto&) {
         c.sections.insert(c.sections.begin(), {"", "$set $out\n"});
       },
       17,
       {"the symbol $out at line 1 is defined without a value:\n"}},
      {"multilayer block that opens twice",
       [](ControlFileText& c, auto&) {
         // Entry 1 lacks its closing brace, so the brace that opens entry 2 is met while the first
         // block is still open.
         c.Set("[multilayer_landuse]", "2\n1 a { Landuse_Layers = 1, 2;\n2 b { Landuse_Layers = 3, 1; }\n");
       },
       110,
       {"the block of multilayer land use entry 1 opens a second \"{\" before its \"}\""}},
      {"control file that is a directory",
       [](auto&, const std::filesystem::path& d) { std::filesystem::create_directory(d / "adir"); },
       28,
       {"error opening adir\nadir is not a regular file\n"},
       {"adir.$$$"},
       "adir"},
      {"grid that cannot be written whole",
       [](auto&, const std::filesystem::path& d) { LargeBasin(d); },
       18,
       {"zone.$rca is removed: it could not be written whole\n"},
       {"zone.$rca"},
       "run.cntrl",
       2000},
      // Inputs as GIS tools write them.
      {"ESRI keywords in upper case after blanks",
       [](auto&, const std::filesystem::path& d) {
         WriteFile((d / "dem.asc").string(),
                   "  NCOLS 5\nNROWS 4\nXLLCORNER 1000\nYLLCORNER 2000\nCELLSIZE 100\nNODATA_VALUE -9999\n"
                   "510 520 530 540 -9999\n610 620 630 640 -9999\n-9999 -9999 -9999 -9999 -9999\n"
                   "710 720 730 -9999 -9999\n");
       },
       0,
       {}},
      {"cell centres in place of the corner",
       [](auto&, const std::filesystem::path& d) {
         // Half a cell of 100 is 50, so the centre 1050, 2050 is the corner 1000, 2000 of the
         // other grids. Taken as a corner, it would shift this grid by half a cell against them.
         WriteFile((d / "dem.asc").string(),
                   "ncols 5\nnrows 4\nxllcenter 1050\nyllcenter 2050\ncellsize 100\nnodata_value -9999\n"
                   "510 520 530 540 -9999\n610 620 630 640 -9999\n-9999 -9999 -9999 -9999 -9999\n"
                   "710 720 730 -9999 -9999\n");
       },
       0,
       {}},
      // Its tail after 1199 characters once became the latitude.
      {"comment line longer than 1199 characters",
       [](ControlFileText& c, auto&) {
         // The "# " and 1197 letters make exactly 1199 characters, so a reader that takes lines in
         // pieces of that length would find "1999" as a line of its own, far outside the latitudes
         // from -90 to 90.
         c.Set("[coordinates]", "# " + std::string(1197, 'x') + "1999\n47.5\n8.25\n15\n1\n");
       },
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that no file of an earlier run can satisfy or spoil a
    // check on absent files.
    testsupport::TempDir dir;
    testsupport::WriteSmallRunGrids(dir.path());
    ControlFileText control = testsupport::SmallRunControl();
    // Must stand between writing the grids and writing the control file: earlier, the standard
    // grids would replace the case's own; later, its edits to the control text would be lost.
    c.change(control, dir.path());
    WriteFile(dir / "run.cntrl", control.Text());
    const testsupport::ProgramResult result = testsupport::RunProgram({c.controlFile}, dir.path(), "", c.fileSizeLimit);
    EXPECT_EQ(result.exitCode, c.code) << result.output;
    for (const std::string& message : c.messages) EXPECT_THAT(result.output, HasSubstr(message));
    for (const std::string& file : c.absent) EXPECT_FALSE(std::filesystem::exists(dir.path() / file)) << file;
    // The exit code alone would also accept a run that leaves early with 0, so the closing line of
    // the output is required too.
    if (c.code == 0) {
      EXPECT_THAT(result.output, HasSubstr("the end.\n"));
    }
  }
}

}  // namespace
