// Runs the program on spoilt copies of the example basin: each mistake a user can
// make with the input ends the run with its message and exit code, and leaves no
// output file half-written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ExampleBasin;

// The ASCII grid's header lines and its first rows.
std::string HeaderAndRows(const std::string& path, int rows) {
  // Copies the 6 header lines unchanged, so the header still promises all rows. With 100 rows the
  // copy has 106 lines, and the program misses its first value in row 101, column 1, as the
  // expected message says.
  std::ifstream in(path);
  std::string text, line;
  for (int i = 0; i < 6 + rows && std::getline(in, line); ++i) text += line + "\n";
  return text;
}

// The grid with its last column dropped.
std::string WithoutLastColumn(const std::string& path) {
  std::ifstream in(path);
  std::string text, line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i == 0) {
      // The count must match the shortened rows, one less than the 122 columns of the model grid.
      // The file is then consistent in itself and fails the comparison of measures, not the
      // reading.
      text += "ncols 121\n";
    } else if (i < 6) {
      text += line + "\n";
    } else {
      // Cuts at the last blank, so "1 2 3" becomes "1 2". Rows must not end in a blank, or only
      // that blank would go.
      text += line.substr(0, line.find_last_of(' ')) + "\n";
    }
  }
  return text;
}

// Every grid file a run writes, with its size: binary grids of the model grid are
// 48 header bytes and 122 x 173 floats.
void ExpectNoHalfWrittenOutput(const ExampleBasin& basin, const std::string& name) {
  // 48 + 4 * 21106 = 84472 bytes.
  constexpr std::uintmax_t kGridBytes = 48 + 4u * 122u * 173u;
  for (const auto& entry : std::filesystem::directory_iterator(basin.path() / "grids")) {
    // rfind with position 0 tests the start of the extension only: ".$rca" is checked, while the
    // input grids with ".asc" are passed over.
    if (entry.path().extension().string().rfind(".$", 0) != 0) continue;
    EXPECT_EQ(entry.file_size(), kGridBytes) << name << ": " << entry.path().filename();
  }
  for (const auto& entry : std::filesystem::directory_iterator(basin.path() / "output"))
    EXPECT_EQ(entry.path().filename(), ".gitignore") << name << ": the run ends before its step";
  // The copy of the control file is complete.
  EXPECT_THAT(testsupport::ReadFile(basin / "luxembourg.$$$"), ::testing::EndsWith("[substance_transport]   \n0\n"))
      << name;
}

// Each case spoils its own copy of the basin, runs the program and compares exit code, message and
// the files left behind. To add a case, give the edit, the code and the exact text up to the point
// where the exception is reported.
TEST(ExampleBasinErrors, EachBadInputEndsTheRunWithItsMessageAndCode) {
  struct Case {
    const char* name;
    std::function<void(const ExampleBasin&)> spoil;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing grid file", [](const ExampleBasin& b) { std::filesystem::remove(b / "grids/soil.asc"); }, 21,
       "reading grids/landuse.asc for defaults...\n"
       "error opening grids/soil.asc. Will try again in 200ms... (retriesleft = 5)\n"
       "error opening grids/soil.asc. Will try again in 200ms... (retriesleft = 4)\n"
       "error opening grids/soil.asc. Will try again in 200ms... (retriesleft = 3)\n"
       "error opening grids/soil.asc. Will try again in 200ms... (retriesleft = 2)\n"
       "error opening grids/soil.asc. Will try again in 200ms... (retriesleft = 1)\n"
       "still error opening grids/soil.asc - no retry.\n"},
      {"grid of another size",
       [](const ExampleBasin& b) {
         // The argument is read completely before WriteFile is entered, so the same path can serve
         // as source and target.
         testsupport::WriteFile(b / "grids/landuse.asc", WithoutLastColumn(b / "grids/landuse.asc"));
       },
       24,
       "reading grids/landuse.asc for defaults...\n"
       "grids/landuse.asc has not the specified grid measures (in defaults)!\n"
       "grids/zones.asc grids/landuse.asc\n"
       "122 121\n173 173\n263500 263500\n5479000 5479000\n500 500\n-9999 -9999\n"},
      {"truncated grid",
       [](const ExampleBasin& b) {
         testsupport::WriteFile(b / "grids/dem.asc", HeaderAndRows(b / "grids/dem.asc", 100));
       },
       22,
       "reading grids/dem.asc for defaults...\n"
       "error reading grid grids/dem.asc in ASCII-Format in row 101, col 1\n"},
      {"land-use code missing from the table",
       [](const ExampleBasin& b) {
         // The settlement entry (code 4) is left out.
         const std::string control = testsupport::ReadFile(b / ExampleBasin::kControlFile);
         // The entry reaches from its own heading to that of the next one, so its whole text is
         // removed whatever its length.
         const auto from = control.find("4 settlement method");
         const auto to = control.find("5 arable_land method");
         b.EditControlFile(control.substr(from, to - from), "");
         // The count goes down with the entry, so the table itself stays consistent and the run
         // gets as far as checking the codes of the grid.
         b.EditControlFile("\n5\n1 grassland method", "\n4\n1 grassland method");  // the entry count
       },
       31,
       "1.: checking codes in land use grid\n\n\n"
       "-----------------------------------------------------------------------\n"
       "land use 4 in grid grids/landuse.asc (landuse)\n"
       "is not present in the land use table in the control file \n"
       "-----------------------------------------------------------------------\n\n"},
      {"missing section", [](const ExampleBasin& b) { b.EditControlFile("[model_time]", "[model-time]"); }, 17,
       "error in control file, [model_time](EOF)not found!\n"},
  };
  for (const Case& k : cases) {
    // Built anew in every pass, so no case sees the damage or the output of another.
    ExampleBasin basin;
    k.spoil(basin);
    const auto result = basin.Run();
    EXPECT_EQ(result.exitCode, k.code) << k.name << "\n" << result.output;
    // Tested apart from the ending below, so a failure shows whether the message itself is wrong
    // or only what follows it.
    EXPECT_THAT(result.output, HasSubstr(k.message)) << k.name;
    std::ostringstream end;
    end << k.message << "exceptions in ModellApplication::init() caught!\nExecption " << k.code
        << " caught at top level!\nProgram aborted with exit code " << k.code << "\n";
    // The message must be followed directly by the abort lines, which proves that the run printed
    // nothing in between or afterwards.
    EXPECT_THAT(result.output, ::testing::EndsWith(end.str())) << k.name;
    ExpectNoHalfWrittenOutput(basin, k.name);
  }
}

}  // namespace
