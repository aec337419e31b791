// Grid files: binary and ASCII rasters, measures check, open retries, hole filling,
// layered grids, header statistics and the interrupt handling around file access.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <sys/resource.h>

#include "support/basin_fixture.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::BinaryGrid;
using testsupport::ErrorCodeOf;
using testsupport::GridTestObject;
using testsupport::MakeGrid;
using testsupport::ReadBinaryGrid;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WorkingDirectory;
using testsupport::WriteAsciiGrid;
using testsupport::WriteBinaryGrid;
using testsupport::WriteFile;

// The nodata value the model grid starts with and the one written into the test files. A test that
// needs the two to differ moves the model's value with SetNodata and leaves this one alone.
constexpr float N = -9999.0f;

// The model header of GridTestObject followed by floats 7..12.
std::vector<float> ModelHeader(float ncols = 5, float nrows = 4, float xll = 100.2f, float yll = 200.0f,
                               float cell = 10.0f, float nodata = N, float twelfth = 0) {
  // The defaults equal the model grid, so a caller changes just the value under test. Floats 7 to
  // 11 hold statistics in a flat grid and are zero here; the twelfth is the deviation there, but
  // the highest layer index in a layered grid.
  return {ncols, nrows, xll, yll, cell, nodata, 0, 0, 0, 0, 0, twelfth};
}

// The cells 1..20 of a 4 x 5 grid, row 1 first.
std::vector<float> Cells(float offset = 0) {
  // The value is 10 r + c, so it tells its own position: row 3, column 4 holds 34.
  std::vector<float> v;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) v.push_back(offset + static_cast<float>(10 * r + c));
  return v;
}

// Does nothing when called. The tests compare its address, which differs from both SIG_DFL and
// SIG_IGN, to see that the handler in force before a grid operation is back afterwards.
void TestHandler(int) {}

// Reads grids for a module of the basin's settings.
class RowReader : public modelobject {
 public:
  // Takes its grid measures from the basin settings, so a test can choose a basin of another shape
  // than the 4 x 5 cells of GridTestObject.
  explicit RowReader(const SubmodelSettings& settings) : modelobject(*settings.messages, "unused") {
    SetModuleName("snow_model");
    TakeSettings(settings);
  }
};

// The order of the members matters: the directory must exist before it becomes the working
// directory, and the stream and the table must exist before the object built from them. Relative
// file names, modell.log among them, therefore fall into the temporary directory of the single
// test.
class GridFiles : public ::testing::Test {
 protected:
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  std::ostringstream out;
  GridTable table;
  GridTestObject object{out, table};
};

TEST(GridStats, WeightedCountMinMaxSumMeanAndStandardDeviation) {
  // Worked out by hand; nodata is -9999, so only values above -9998 count.
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> cells;  // value, weight
    // With a weight sum of 0 the mean and the deviation are nodata, but minimum, maximum and sum
    // are 0. The deviation depends on the weight sum and not on the number of cells: two cells of
    // weight 1 have none, two cells of weights 1 and 3 have one.
    float count, minimum, maximum, sum, mean, sd;
  };
  const std::vector<Case> cases = {
      {"three cells", {{1, 1}, {2, 1}, {3, 1}}, 3, 1, 3, 6, 2, 1},
      {"descending", {{3, 1}, {2, 1}, {1, 1}}, 3, 1, 3, 6, 2, 1},
      {"two cells have no deviation", {{1, 1}, {2, 1}}, 2, 1, 2, 3, 1.5f, -9999},
      {"only nodata", {{-9999, 1}, {-9998, 1}}, 0, 0, 0, 0, -9999, -9999},
      {"just above nodata + 1", {{-9997.5, 1}, {5, 1}}, 2, -9997.5f, 5, -9992.5f, -4996.25f, -9999},
      // sum of weights 4, weighted sum 1*1 + 2*3 = 7; variance (1 + 12 - 49/4) / 3 = 0.25
      {"weights", {{1, 1}, {2, 3}}, 4, 1, 2, 7, 1.75f, 0.5f},
      // In float the variance of three cells of 3333.3 rounds to -1: the deviation is 0.
      {"variance rounding below zero",
       {{3333.3f, 1}, {3333.3f, 1}, {3333.3f, 1}},
       3,
       3333.3f,
       3333.3f,
       9999.9f,
       3333.3f,
       0},
  };
  std::ostringstream out;
  GridTable table;
  GridTestObject object(out, table);
  for (const Case& c : cases) {
    // Starts the sums afresh, so one object can serve all cases. The argument sets the limit for
    // counting: -9998 is left out, -9997.5 is taken.
    object.InitGridStats(-9999);
    for (auto [value, weight] : c.cells) object.AddGridStat(value, weight);
    const GridStats s = object.GetGridStats();
    EXPECT_FLOAT_EQ(s.count, c.count) << c.name;
    EXPECT_FLOAT_EQ(s.minimum, c.minimum) << c.name;
    EXPECT_FLOAT_EQ(s.maximum, c.maximum) << c.name;
    EXPECT_FLOAT_EQ(s.sum, c.sum) << c.name;
    EXPECT_FLOAT_EQ(s.mean, c.mean) << c.name;
    EXPECT_FLOAT_EQ(s.standardDeviation, c.sd) << c.name;
  }
}

// The written file is checked twice, first byte for byte by the test's own reader and then through
// ReadGrid. A mistake made alike in writing and reading would cancel out in the second check
// alone.
TEST_F(GridFiles, WrittenGridReadsBackWithHeaderStatisticsAndMaskedCells) {
  // Cells 10 r + c. Inside the extents: 12 13 14 / 21..25 / 31..34 (row 4 has none).
  // Unweighted: count 12, sum 284, sum of squares 7394, mean 284/12,
  // variance (7394 - 284^2/12) / 11 = 8072/132.
  // Row 2 weighted 0.5: count 9.5, sum 39 + 57.5 + 130 = 226.5, sum of squares
  // 509 + 1327.5 + 4230 = 6066.5, variance (6066.5 - 226.5^2/9.5) / 8.5.
  struct Case {
    bool weighted;
    double count, sum, variance;
  };
  const Case cases[] = {{false, 12, 284, 8072.0 / 132.0}, {true, 9.5, 226.5, (6066.5 - 226.5 * 226.5 / 9.5) / 8.5}};
  FloatGrid weights = MakeGrid([](int r, int) { return r == 2 ? 0.5f : 1.0f; });
  for (const Case& k : cases) {
    // A null pointer means unweighted statistics. The weights are declared outside the loop, so
    // they outlive the object's use of them.
    object.SetRelCellArea(k.weighted ? &weights : nullptr);
    // Made anew for each round, because WriteGrid sets the cells outside the extents to nodata in
    // the caller's grid, not just in the file.
    FloatGrid grid = MakeGrid([](int r, int c) { return static_cast<float>(10 * r + c); });
    object.WriteGrid("rt.grd", grid);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(grid[r][c], object.InExtents(r, c) ? 10 * r + c : N) << "caller's grid " << r << "/" << c;

    const BinaryGrid file = ReadBinaryGrid("rt.grd");
    // The corner goes into the file as 100.2, not floored; flooring happens on reading, as the
    // check of Header()[2] below shows.
    const std::vector<float> head(file.header.begin(), file.header.begin() + 6);
    EXPECT_EQ(head, std::vector<float>({5, 4, 100.2f, 200, 10, N}));
    EXPECT_FLOAT_EQ(file.header[6], static_cast<float>(k.count));
    // Minimum and maximum are the same in both rounds, since a weight changes how much a cell
    // counts but not its value.
    EXPECT_FLOAT_EQ(file.header[7], 12);
    EXPECT_FLOAT_EQ(file.header[8], 34);
    EXPECT_FLOAT_EQ(file.header[9], static_cast<float>(k.sum));
    EXPECT_FLOAT_EQ(file.header[10], static_cast<float>(k.sum / k.count));
    // The divisor is the weight sum less 1, 11 or 8.5, which gives deviations of about 7.82 and
    // 8.85. The tolerance leaves room for sums kept in float.
    EXPECT_NEAR(file.header[11], std::sqrt(k.variance), 1e-5);
    EXPECT_EQ(file.values.size(), 20u);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c) EXPECT_EQ(file.at(r, c), grid[r][c]);
    EXPECT_EQ(object.Header(), file.header);

    FloatGrid back;
    // Drops earlier output, so the comparison sees just the message of the read.
    out.str("");
    // After the grid come the hole-filling code, whether the grid is to be allocated, and whether
    // the reading message is printed.
    object.ReadGrid("rt.grd", back, 0, true, true);
    EXPECT_EQ(out.str(), "reading rt.grd for snow_model...\n");
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c) EXPECT_EQ(back[r][c], grid[r][c]);
    EXPECT_EQ(object.Header()[2], 100.0f) << "xllcorner is floored after reading";
    EXPECT_EQ(object.Header()[6], file.header[6]);
    EXPECT_EQ(object.Header()[11], file.header[11]);
  }
}

TEST_F(GridFiles, DoubleGridIsWrittenAsFloatsAndMaskedInPlace) {
  DoubleGrid grid(4, 5);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) grid[r][c] = 10 * r + c + 0.25;
  object.WriteDoubleGrid("d.grd", grid);
  const BinaryGrid file = ReadBinaryGrid("d.grd");
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 5; ++c) {
      EXPECT_EQ(grid[r][c], object.InExtents(r, c) ? 10 * r + c + 0.25 : -9999.0);
      // Outside the extents both sides are -9999, because the caller's grid is masked in double
      // and the file holds the same values narrowed to float.
      EXPECT_EQ(file.at(r, c), static_cast<float>(grid[r][c]));
    }
  }
  EXPECT_FLOAT_EQ(file.header[6], 12);
  // Each of the 12 cells inside the extents adds 0.25 to the sum of the float test: 284 + 3 = 287.
  EXPECT_FLOAT_EQ(file.header[9], 284 + 12 * 0.25f);
}

TEST_F(GridFiles, MeasuresCheckAgainstTheModelGrid) {
  struct Case {
    const char* name;
    std::vector<float> header;
    int code;
  };
  const std::vector<Case> cases = {
      {"same measures", ModelHeader(), 0},
      {"xllcorner 100.7 floors like 100.2", ModelHeader(5, 4, 100.7f), 0},
      {"lower nodata value", ModelHeader(5, 4, 100.2f, 200, 10, -10000), 0},
      {"ncols", ModelHeader(6), 24},
      {"nrows", ModelHeader(5, 3), 24},
      {"xllcorner", ModelHeader(5, 4, 101.0f), 24},
      {"yllcorner 199.5 floors to 199", ModelHeader(5, 4, 100.2f, 199.5f), 24},
      {"cellsize", ModelHeader(5, 4, 100.2f, 200, 10.001f), 24},
      {"higher nodata value", ModelHeader(5, 4, 100.2f, 200, 10, -9998), 24},
  };
  for (const Case& k : cases) {
    // The number of values follows the header of the case. Otherwise the check of the file size
    // would stop the read with 22 before the measures are compared.
    const int cells = static_cast<int>(k.header[0]) * static_cast<int>(k.header[1]);
    WriteBinaryGrid("m.bin", k.header, std::vector<float>(static_cast<std::size_t>(cells), 7.0f));
    out.str("");
    FloatGrid grid;
    EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid("m.bin", grid, 0, true, false); }), k.code) << k.name;
    if (k.code == 0) {
      EXPECT_EQ(out.str(), "") << k.name;
      EXPECT_EQ(grid[4][5], 7.0f) << k.name;
    } else {
      EXPECT_THAT(out.str(), ::testing::StartsWith("m.bin has not the specified grid measures (in snow_model)!\n"))
          << k.name;
    }
  }

  // The whole comparison block; names longer than 35 characters keep their last 35.
  std::filesystem::create_directory("a_rather_long_directory_for_grids");
  // The name has 39 characters, so the message drops the first four and starts with "ther_long".
  const std::string name = "a_rather_long_directory_for_grids/m.bin";
  // Columns and nodata both differ; the 24 values fit the 6 x 4 cells of the header.
  WriteBinaryGrid(name, ModelHeader(6, 4, 100.2f, 200, 10, -9998), std::vector<float>(24, 1.0f));
  out.str("");
  FloatGrid grid;
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid(name, grid, 0, true, false); }), 24);
  // Each line gives the model's value first and the file's second: names, columns, rows, the two
  // corners, cell size and nodata. The model's corner is shown as 100.2 and the file's as the
  // floored 100.
  EXPECT_EQ(out.str(), name + " has not the specified grid measures (in snow_model)!\n" + "zones.asc " +
                           name.substr(name.size() - 35) + "\n" + "5 6\n4 4\n100.2 100\n200 200\n10 10\n-9999 -9998\n");

  // Map coordinates keep every digit: a corner 1 m off is visible in the message.
  object.SetGeometry(263500, 5479000, 10);
  // With the six digits a stream prints by default, 5479000 and 5479001 would both read 5.479e+06
  // and the message would show no difference. A float still holds both numbers exactly, being
  // below 2^24.
  WriteBinaryGrid("m.bin", ModelHeader(5, 4, 263500, 5479001), std::vector<float>(20, 1.0f));
  out.str("");
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid("m.bin", grid, 0, true, false); }), 24);
  EXPECT_THAT(out.str(), ::testing::EndsWith("\n263500 263500\n5479000 5479001\n10 10\n-9999 -9999\n"));
}

TEST_F(GridFiles, BadFilesStopWithCode22AndTheirMessage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Creates the faulty file under the name it is given.
    std::function<void(const std::string&)> write;
    // The first "F" stands for the file name. In the texts about ASCII-Format the placeholder
    // comes before the word, so the word stays intact.
    std::string message;
  };
  // The returned function copies the header and the cell count, because it runs long after this
  // call has ended.
  auto binary = [](std::vector<float> header, std::size_t cells) {
    return [=](const std::string& f) { WriteBinaryGrid(f, header, std::vector<float>(cells, 1.0f)); };
  };
  auto text = [](std::string contents) { return [=](const std::string& f) { WriteFile(f, contents); }; };
  // A proper file takes 12 header floats and 20 cells, 48 + 80 = 128 bytes; a cell less gives 124,
  // a cell more 132. Ten floats are 40 bytes and do not fill the header. The case of 1e9 by 1e9
  // cells needs a size computed in a type wide enough for 4e18, or it could wrap round to a size
  // that looks possible.
  const std::vector<Case> cases = {
      {"three bytes", text("abc"), "error reading F\n"},
      {"ten header floats", binary({5, 4, 100, 200, 10, N, 0, 0, 0, 0}, 0), "error reading F\n"},
      {"ncols 0", binary(ModelHeader(0), 0),
       "error reading F\nthe number of columns (0) is not a whole number from 1 to 2147483647\n"},
      {"nrows -4", binary(ModelHeader(5, -4), 0),
       "error reading F\nthe number of rows (-4) is not a whole number from 1 to 2147483647\n"},
      {"ncols NaN", binary(ModelHeader(nan), 20),
       "error reading F\nthe number of columns (nan) is not a whole number from 1 to 2147483647\n"},
      {"ncols 4.5", binary(ModelHeader(4.5f), 20),
       "error reading F\nthe number of columns (4.5) is not a whole number from 1 to 2147483647\n"},
      {"cellsize 0", binary(ModelHeader(5, 4, 100.2f, 200, 0), 20),
       "error reading F\nthe cell size (0) is not a positive number\n"},
      {"corner infinite", binary(ModelHeader(5, 4, std::numeric_limits<float>::infinity()), 20),
       "error reading F\nthe lower-left corner or the nodata value is not a finite number\n"},
      {"one cell short", binary(ModelHeader(), 19),
       "error reading F\nthe header announces 5 columns and 4 rows, which take 128 bytes; the file holds 124 "
       "bytes\n"},
      {"one cell too many", binary(ModelHeader(), 21),
       "error reading F\nthe header announces 5 columns and 4 rows, which take 128 bytes; the file holds 132 "
       "bytes\n"},
      {"huge ncols", binary(ModelHeader(1e9f, 1e9f), 20),
       "error reading F\nthe header announces 1000000000 columns and 1000000000 rows, which take 4e+18 bytes; the "
       "file holds "
       "128 bytes\n"},
      {"NaN among the values",
       [](const std::string& f) {
         std::vector<float> cells(20, 1.0f);
         // Index 7 counts from 0 over rows of five: 7 / 5 = 1 and 7 % 5 = 2, hence row 2, column 3
         // in the message.
         cells[7] = std::numeric_limits<float>::quiet_NaN();
         WriteBinaryGrid(f, ModelHeader(), cells);
       },
       "error reading grid F: the value in row 2, column 3 (nan) is not a finite number\n"},
      {"ASCII header cut short", text("ncols 5\nnrows 4\nxllcorner 100.2\n"), "error reading F \n"},
      {"ASCII ncols 0", text("ncols 0\nnrows 4\nxllcorner 100.2\nyllcorner 200\ncellsize 10\nnodata_value -9999\n"),
       "error reading F \nthe number of columns (0) is not a whole number from 1 to 2147483647\n"},
      {"ASCII word among the values",
       text("ncols 5\nnrows 4\nxllcorner 100.2\nyllcorner 200\ncellsize 10\nnodata_value -9999\n"
            "1 2 3 4 5\n1 2 abc 4 5\n1 2 3 4 5\n1 2 3 4 5\n"),
       "error reading grid F in ASCII-Format in row 2, col 3\n"},
      {"ASCII infinite value",
       text("ncols 5\nnrows 4\nxllcorner 100.2\nyllcorner 200\ncellsize 10\nnodata_value -9999\n"
            "1 2 3 4 5\n1 2 3 4 5\n1 2 3 4 inf\n1 2 3 4 5\n"),
       "error reading grid F: the value in row 3, column 5 (inf) is not a finite number\n"},
      {"ASCII values missing",
       text("ncols 5\nnrows 4\nxllcorner 100.2\nyllcorner 200\ncellsize 10\nnodata_value -9999\n"
            "1 2 3 4 5\n1 2 3 4 5\n1 2 3 4 5\n1 2 3 4\n"),
       "error reading grid F in ASCII-Format in row 4, col 5\n"},
  };
  for (const Case& k : cases) {
    const std::string file = "bad.grd";
    k.write(file);
    out.str("");
    FloatGrid grid;
    EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid(file, grid, 0, true, false); }), 22) << k.name;
    std::string expected = k.message;
    expected.replace(expected.find('F'), 1, file);
    EXPECT_EQ(out.str(), expected) << k.name;
    // Messages that begin with "error reading grid" concern a value, which is read after the grid
    // has been allocated. The others come from the header or the file size, and there the grid
    // must still be empty.
    if (k.message.rfind("error reading grid", 0) != 0) {
      EXPECT_TRUE(grid.empty()) << "nothing allocated: " << k.name;
    }
  }

  // A caller's grid must be there when allocation is not asked for.
  WriteBinaryGrid("good.bin", ModelHeader(), Cells());
  out.str("");
  FloatGrid none;
  // The fourth argument is false, so the reader has to use the caller's memory, and an empty grid
  // has none.
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid("good.bin", none, 0, false, false); }), 22);
  EXPECT_EQ(out.str(), "error reading grid good.bin no memory allocated (pointer given to function is NULL)");
  // The same call works once the grid has its 4 x 5 cells.
  FloatGrid given(4, 5);
  object.ReadGrid("good.bin", given, 0, false, false);
  EXPECT_EQ(given[3][4], 34.0f);
}

TEST_F(GridFiles, MissingFileIsTriedSixTimesThenStopsWith21) {
  FloatGrid grid;
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid("absent.grd", grid, 0, true, true); }), 21);
  // Five announcements count down from 5 to 1, one after each failed attempt but the last; the
  // sixth failure gives the closing line.
  std::string expected;
  for (int left = 5; left >= 1; --left)
    expected += "error opening absent.grd. Will try again in 200ms... (retriesleft = " + std::to_string(left) + ")\n";
  expected += "still error opening absent.grd - no retry.\n";
  EXPECT_EQ(out.str(), expected);
}

TEST_F(GridFiles, FileThatAppearsIsReadAtTheFourthAttemptWithInterruptsIgnored) {
  GridTable otherTable;
  std::vector<void (*)(int)> duringRead;
  // The callback looks at the text printed so far. At the third "error opening" it creates the
  // file, so the fourth attempt finds it; the test for existence keeps later calls from writing it
  // again. It also notes the SIGINT action, which makes every message a sample taken during the
  // read.
  testsupport::CallbackStream stream([&](const std::string& text) {
    duringRead.push_back(testsupport::CurrentSigintAction());
    if (testsupport::CountOf(text, "error opening") == 3 && !std::filesystem::exists("late.grd"))
      WriteBinaryGrid("late.grd", ModelHeader(), Cells());
  });
  GridTestObject reader(stream, otherTable);
  // A handler of the test's own is installed first, since a reader that simply reset SIGINT to the
  // default would otherwise go unnoticed.
  std::signal(SIGINT, TestHandler);
  FloatGrid grid;
  reader.ReadGrid("late.grd", grid, 0, true, false);
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "the handling in force before is restored";
  // Back to the default before the remaining checks, so that a failing one cannot leave the
  // handler to later tests.
  std::signal(SIGINT, SIG_DFL);
  EXPECT_EQ(stream.str(),
            "error opening late.grd. Will try again in 200ms... (retriesleft = 5)\n"
            "error opening late.grd. Will try again in 200ms... (retriesleft = 4)\n"
            "error opening late.grd. Will try again in 200ms... (retriesleft = 3)\n");
  EXPECT_EQ(grid[2][3], 23.0f);
  // Without a sample the loop below would pass without having checked anything.
  ASSERT_FALSE(duringRead.empty());
  for (auto handler : duringRead) EXPECT_EQ(handler, SIG_IGN);
}

TEST_F(GridFiles, EveryGridOperationRestoresTheInterruptHandlingInForceBefore) {
  std::signal(SIGINT, TestHandler);
  FloatGrid grid = MakeGrid([](int r, int c) { return static_cast<float>(r + c); });
  object.WriteGrid("a.grd", grid);
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "WriteGrid";
  // The grid already has its memory from MakeGrid, so no allocation is asked for.
  object.ReadGrid("a.grd", grid, 0, false, false);
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "ReadGrid";
  DoubleGrid doubles(4, 5);
  object.WriteDoubleGrid("d.grd", doubles);
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "WriteDoubleGrid";
  Grid3D layered(4, 5, 1);
  object.Write3DGrid("l.grd", layered, 1);
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "Write3DGrid";
  object.Read3DGrid("l.grd", layered);
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "Read3DGrid";
  // The error code is dropped, because this test is about the signal handling and not about the
  // outcome of the read.
  ErrorCodeOf([&] { object.ReadGrid("a.grd", grid, 1, false, false); });  // fill with "modell.log"
  EXPECT_EQ(testsupport::CurrentSigintAction(), TestHandler) << "ReadGrid with hole filling";
  std::signal(SIGINT, SIG_DFL);
}

TEST_F(GridFiles, HolesInsideTheBasinAreFilledFromTheFirstValueOfTheirRing) {
  // Model nodata -9998, file nodata -9999 (N). Basin (zone grid): row 1 columns 2..4,
  // row 2 all, row 3 columns 1, 3, 4. Ring k of a hole at (r, c) looks at row r - k,
  // column c, then row r - k + 1, columns c - 1..c + 1, and so on, widening downwards.
  object.SetNodata(-9998);
  // The file's nodata of -9999 lies below the model's -9998, which the measures check allows. The
  // reader turns the one into the other before it looks for holes, so the log speaks of -9998
  // although the file holds -9999.
  WriteAsciiGrid("holes.asc",
                 {{1, N, 3, N, 5},  //
                  {N, N, N, 9, N},
                  {11, N, N, N, 15},
                  {N, N, N, N, N}},
                 100.2, 200, 10, N);
  // The log already has a line, which must survive: the reader appends.
  WriteFile("modell.log", "earlier line\n");
  FloatGrid grid;
  object.ReadGrid("holes.asc", grid, 1, true, true);
  const float M = -9998.0f;
  // (1,2) from (1,1) outside the basin; (2,2) from (3,1), not from the filled (2,1) nor
  // from (1,1), which a square search would take; (3,3) needs ring 2 and gets (1,3).
  // Cells outside the basin become nodata.
  const std::vector<std::vector<float>> expected = {
      {M, 1, 3, 3, M}, {1, 11, 3, 9, 5}, {11, M, 3, 9, M}, {M, M, M, M, M}};
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(grid[r][c], expected[r - 1][c - 1]) << r << "/" << c;
  EXPECT_EQ(out.str(), "reading holes.asc for snow_model...\n... holes.asc checking nodata values and replace\n");
  // In the log y is the row and x the column, and the holes follow in reading order. The value
  // replaced is the model's nodata.
  EXPECT_EQ(ReadFile("modell.log"),
            "earlier line\n"
            "y: 1 x: 2  in holes.asc -9998.000000 replaced by 1.000000!\n"
            "y: 1 x: 4  in holes.asc -9998.000000 replaced by 3.000000!\n"
            "y: 2 x: 1  in holes.asc -9998.000000 replaced by 1.000000!\n"
            "y: 2 x: 2  in holes.asc -9998.000000 replaced by 11.000000!\n"
            "y: 2 x: 3  in holes.asc -9998.000000 replaced by 3.000000!\n"
            "y: 2 x: 5  in holes.asc -9998.000000 replaced by 5.000000!\n"
            "y: 3 x: 3  in holes.asc -9998.000000 replaced by 3.000000!\n"
            "y: 3 x: 4  in holes.asc -9998.000000 replaced by 9.000000!\n"
            "in holes.asc: 8 nodata values replaced!\n\n");

  // Without holes the cells outside the basin stay as read; without fill code 1 the
  // file's nodata stays too.
  WriteAsciiGrid("full.asc", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, N, 13, 14, 15}, {N, N, N, N, N}}, 100.2, 200, 10,
                 N);
  // The nodata cell (3,2) lies within the extents of row 3 but not in the basin, so it is no hole
  // and nothing is filled.
  object.ReadGrid("full.asc", grid, 1, false, false);
  EXPECT_EQ(grid[1][1], 1.0f);
  EXPECT_EQ(grid[3][2], M) << "the file's nodata becomes the model's";
  object.ReadGrid("full.asc", grid, 0, false, false);
  EXPECT_EQ(grid[3][2], N);
  // One earlier line, eight replacements and a summary that ends in two line ends make 1 + 8 + 2 =
  // 11. The two reads of full.asc have thus added nothing.
  EXPECT_EQ(testsupport::CountOf(ReadFile("modell.log"), "\n"), 11);
}

TEST_F(GridFiles, AHoleIsFilledFromTheTenthRingAndNoFarther) {
  // A basin of one cell at the left end of a row of 12. Ring k reaches along the row
  // up to column 1 + k: a value in column 11 is found by ring 10, the last one; a
  // value in column 12 lies beyond it.
  testsupport::BasinFixture basin({{1, N, N, N, N, N, N, N, N, N, N, N}});
  // The model grid is now one row of 12 columns, the shape of the files written below.
  RowReader reader(basin.Settings());
  struct Case {
    int column;  // of the only value in the row
    int code;
  };
  for (const Case& c : {Case{11, 0}, Case{12, 25}}) {
    std::vector<float> row(12, N);
    // Columns count from 1 and the vector from 0. For column 11 the distance from the hole is 10,
    // which is the last ring searched; for column 12 it is 11.
    row[static_cast<std::size_t>(c.column - 1)] = 7;
    WriteAsciiGrid("row.asc", {row}, 0, 0, 100, N);
    FloatGrid grid;
    // The last argument keeps the reader quiet, so the filled case prints nothing and the message
    // checked after the loop comes from column 12 alone.
    EXPECT_EQ(ErrorCodeOf([&] { reader.ReadGrid("row.asc", grid, 1, true, false); }), c.code) << c.column;
    if (c.code == 0) {
      EXPECT_EQ(grid[1][1], 7.0f);
    }
  }
  // Here x, the column, is named first, unlike in the log lines about replaced values.
  EXPECT_EQ(basin.messages.str(), "In row.asc is a too big hole at x/y = 1/1\n!\n");
}

TEST_F(GridFiles, TooBigHoleStopsWith25AndAnUnopenableLogWith61) {
  // A file of nodata alone offers no value in any ring.
  WriteBinaryGrid("empty.grd", ModelHeader(), std::vector<float>(20, N));
  FloatGrid grid;
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid("empty.grd", grid, 1, true, false); }), 25);
  // The first hole in reading order is row 1, column 2 (column 1 is outside the basin).
  EXPECT_EQ(out.str(), "In empty.grd is a too big hole at x/y = 2/1\n!\n");
  // The text on the console goes to the log as well.
  EXPECT_EQ(ReadFile("modell.log"), "In empty.grd is a too big hole at x/y = 2/1\n!\n");

  std::filesystem::remove("modell.log");
  // A directory under the name of the log cannot be opened for writing, whatever rights the user
  // has; a file without write permission would not stop the superuser.
  std::filesystem::create_directory("modell.log");
  out.str("");
  // The log is needed before the hole is reported: the code is 61 instead of 25, and the message
  // about the hole does not appear.
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadGrid("empty.grd", grid, 1, true, false); }), 61);
  EXPECT_EQ(out.str(), "error opening log file modell.log\n");
}

TEST_F(GridFiles, AsciiValuesReadAsFscanfReadsThem) {
  // The reader must give the floats, and refuse the values, that a formatted read
  // ("%f", one value after the other) gives and refuses: the oracle is sscanf over
  // the same text.
  const std::string header = "ncols 5\nnrows 4\nxllcorner 100.2\nyllcorner 200\ncellsize 10\nnodata_value -9999\n";
  const std::string blocks(std::size_t{1} << 20, ' ');  // the reader's block, about
  // A single number of more than 3 MiB, longer than several blocks of the reader. Its value is too
  // small for a float and becomes 0, but the number has to be read to its end for the 20 after it
  // to land in the right cell.
  const std::string longZeros = "0." + std::string(std::size_t{3} << 20, '0') + "15";
  struct Case {
    const char* name;
    std::string values;
  };
  // Some values are chosen for rounding. 16777217 lies midway between two floats and goes to the
  // even one, 16777216. 1.000000059604644775390625 is exactly 1 + 2^-24, also midway, and gives 1,
  // while the same digits with a trailing 1 lie just above and must give the next float; rounding
  // to double first would lose that. In the case of the long fraction, 1004 zeros and a 1 after
  // the point are 10^-1005, so the exponent 1005 gives 1 and 10050 leaves the float range.
  const std::vector<Case> cases = {
      {"signs, points and exponents",
       "+1 -2 1e3 1E-3 -0 +0.5 .25 7. 1e+2 -1.5e-2 0.1 3.14159 -9999 00012 432.5 1e10 1e-10 1.2e-11 -.0 0e999"},
      {"edges of the float range",
       "3.4028235e38 -3.4028235e38 1.17549435e-38 1.4e-45 7e-46 1e-46 1e-50 16777216 16777217 -16777217 "
       "123456789012345678901234 0.000000000000000000000000000000000000000000000701 "
       "1.000000059604644775390625 1.00000005960464477539062500000001 9999999999999999999 "
       "99999999999999999999 1e0000000000000000000000005 1e-0000000000000000000000005 -1e-38 2e-38"},
      {"hexadecimal", "0x1p3 0X1.8P1 -0x10 0x.8 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"a number cut short by its exponent", "1e 2 1e+ 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"},
      {"numbers glued to words", "1,5 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"two signs", "1 +-1 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"beyond the float range", "1 2 1e39 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"nan", "1 2 3 nan 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"infinity spelt out", "1 2 3 4 -Infinity 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"values across the reader's blocks",
       "1 2 3" + blocks.substr(5) + "4.125 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 " + longZeros + " 20"},
      {"a long fraction and a long exponent that cancel",
       "1 2 0." + std::string(1004, '0') + "1e10050 4 0." + std::string(1004, '0') +
           "1e1005 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"tabs, vertical tabs and form feeds", "1\t2\v3\f4\r\n5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n"},
  };
  for (const Case& k : cases) {
    // The oracle: twenty formatted reads over the text of the values.
    std::vector<float> expected(20, 0.0f);
    int failedAt = 0;  // 1-based index of the first value not read, 0 when all were
    std::size_t at = 0;
    for (int i = 0; i < 20 && failedAt == 0; ++i) {
      int used = 0;
      // %n stores how many characters the read consumed, blanks before the number included, so the
      // next read starts right behind it. The 1,5 case shows the stop: 1 is read, the next read
      // meets the comma and value 2 counts as failed.
      if (std::sscanf(k.values.c_str() + at, "%f%n", &expected[static_cast<std::size_t>(i)], &used) != 1)
        failedAt = i + 1;
      else
        at += static_cast<std::size_t>(used);
    }
    int notFiniteAt = 0;
    // Looks just at values the oracle has read; those from the failed one on still hold their
    // initial 0 or are undefined for the test.
    for (int i = 0; i < 20 && notFiniteAt == 0 && (failedAt == 0 || i + 1 < failedAt); ++i)
      if (!std::isfinite(expected[static_cast<std::size_t>(i)])) notFiniteAt = i + 1;

    WriteFile("values.asc", header + k.values);
    out.str("");
    FloatGrid grid;
    const int code = ErrorCodeOf([&] { object.ReadGrid("values.asc", grid, 0, true, false); });
    // Turns the running number of a value into its place in rows of five: value 7 is row 2, column
    // 2.
    auto row = [](int i) { return std::to_string((i - 1) / 5 + 1); };
    auto column = [](int i) { return std::to_string((i - 1) % 5 + 1); };
    const int rowOfFailure = failedAt ? (failedAt - 1) / 5 + 1 : 0;
    const int rowOfNotFinite = notFiniteAt ? (notFiniteAt - 1) / 5 + 1 : 0;
    // The value that is not finite is reported if nothing failed to read or if its row comes
    // before the failure. With infinity at value 3 and a word at value 5, both in row 1, the
    // reading error would win, because the row is not complete.
    if (notFiniteAt && (!failedAt || rowOfNotFinite < rowOfFailure)) {
      // A row is read whole before its values are checked.
      EXPECT_EQ(code, 22) << k.name;
      EXPECT_THAT(out.str(), HasSubstr("the value in row " + row(notFiniteAt) + ", column " + column(notFiniteAt)))
          << k.name;
      EXPECT_THAT(out.str(), HasSubstr("is not a finite number")) << k.name;
    } else if (failedAt) {
      EXPECT_EQ(code, 22) << k.name;
      EXPECT_EQ(out.str(), "error reading grid values.asc in ASCII-Format in row " + row(failedAt) + ", col " +
                               column(failedAt) + "\n")
          << k.name;
    } else {
      // Stops the test here on an error, because the grid may then have no cells to look at.
      ASSERT_EQ(code, 0) << k.name << ": " << out.str();
      // Bit patterns are compared, since == would take -0 for +0; the cases contain both.
      for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(grid[(i - 1) / 5 + 1][(i - 1) % 5 + 1]),
                  std::bit_cast<std::uint32_t>(expected[static_cast<std::size_t>(i - 1)]))
            << k.name << ", value " << i;
    }
  }
}

TEST_F(GridFiles, AsciiGridOfAGisToolReadsByPosition) {
  // Header keywords as a GIS export writes them (padded, NODATA_value, CRLF line
  // ends), values wrapped over several lines.
  WriteFile("gis.asc",
            "ncols         5\r\nnrows         4\r\nxllcenter     105.2\r\nyllcorner     200.0\r\n"
            "cellsize      10\r\nNODATA_value  -9999\r\n"
            "1 2.5 3\r\n4 5\r\n6 7 8 9 10\r\n"
            "11 12 13 14 15 16 17 18\r\n19 -9999\r\n");
  FloatGrid grid;
  // The 20 values stand in lines of 3, 2, 5, 8 and 2, so the reader must count values and cannot
  // rely on line ends to find the rows.
  object.ReadGrid("gis.asc", grid, 0, true, false);
  const std::vector<float> expected = {1, 2.5f, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, N};
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(grid[r][c], expected[static_cast<std::size_t>((r - 1) * 5 + c - 1)]);
  // The centre of the lower-left cell lies half a cell from its corner.
  EXPECT_EQ(object.Header(), (std::array<float, 12>{5, 4, 100, 200, 10, N, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out.str(), "");

  // Keywords in upper case after leading blanks, both centres given.
  WriteFile("upper.asc",
            "  NCOLS 5\nNROWS 4\nXLLCENTER 105.2\nYLLCENTER 205\nCELLSIZE 10\nNODATA_VALUE -9999\n"
            "1 2 3 4 5\n1 2 3 4 5\n1 2 3 4 5\n1 2 3 4 5\n");
  FloatGrid upper;
  object.ReadGrid("upper.asc", upper, 0, true, false);
  EXPECT_EQ(upper[4][5], 5);
  EXPECT_EQ(object.Header()[2], 100);
  // Centre 205 less half a cell of 10 gives the corner 200.
  EXPECT_EQ(object.Header()[3], 200);
  EXPECT_EQ(out.str(), "");
}

TEST_F(GridFiles, LayeredGridRoundTripAndItsChecks) {
  // Rows 1 to 4, columns 1 to 5 and layers 0 to 2: the last argument is the highest layer index,
  // so each cell has three values. The value 100 r + 10 c + l is different for each of the 60.
  Grid3D grid = object.Matrix3D(1, 4, 1, 5, 2);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      for (int l = 0; l <= 2; ++l) grid(r, c)[l] = static_cast<float>(100 * r + 10 * c + l);
  grid(4, 5)[0] = N;  // no masking, no statistics
  object.Write3DGrid("l.grd", grid, 2);
  const BinaryGrid file = ReadBinaryGrid("l.grd", 3);
  // The twelfth float is the highest layer index, 2, and not the number of layers, 3. The corner
  // is written as it is, and floats 7 to 11 stay 0.
  EXPECT_EQ(file.header, (std::array<float, 12>{5, 4, 100.2f, 200, 10, N, 0, 0, 0, 0, 0, 2}));
  ASSERT_EQ(file.values.size(), 60u);
  EXPECT_EQ(file.at(1, 1, 0), 110.0f);
  EXPECT_EQ(file.at(1, 2, 1), 121.0f);
  EXPECT_EQ(file.at(4, 5, 0), N);
  EXPECT_EQ(file.at(4, 5, 2), 452.0f);

  Grid3D back;
  // The return value is the highest layer index found in the file.
  EXPECT_EQ(object.Read3DGrid("l.grd", back), 2);
  EXPECT_EQ(out.str(), "reading l.grd for snow_model...\n");
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      for (int l = 0; l <= 2; ++l) EXPECT_EQ(back(r, c)[l], grid(r, c)[l]);

  // Fewer layers than the grid holds: layers 0..1 of every cell.
  object.Write3DGrid("l1.grd", grid, 1);
  // The grid still exists from the read before, with room for three layers; the file now supplies
  // two of them.
  EXPECT_EQ(object.Read3DGrid("l1.grd", back), 1);
  EXPECT_EQ(back(3, 4)[1], 341.0f);
  // The highest layer held is 2, so asking for layers up to 3 is refused with the code of a write
  // error.
  EXPECT_EQ(ErrorCodeOf([&] { object.Write3DGrid("l3.grd", grid, 3); }), 18);

  struct Case {
    const char* name;
    std::vector<float> header;
    std::size_t floats;
    int code;
  };
  // A file holds 20 x (highest layer + 1) values. The sizes for -1 (0 floats) and 1.5 (50 floats)
  // satisfy that formula, so only a check of the layer number itself can refuse them. Corner and
  // nodata are compared as they stand: 100.7 and -10000 pass in a flat grid but not here.
  const std::vector<Case> cases = {
      {"layers -1", ModelHeader(5, 4, 100.2f, 200, 10, N, -1), 0, 22},
      {"layers 1.5", ModelHeader(5, 4, 100.2f, 200, 10, N, 1.5f), 50, 22},
      {"layers 1e9", ModelHeader(5, 4, 100.2f, 200, 10, N, 1e9f), 60, 22},
      {"one float short", ModelHeader(5, 4, 100.2f, 200, 10, N, 2), 59, 22},
      {"one float too many", ModelHeader(5, 4, 100.2f, 200, 10, N, 2), 61, 22},
      {"eleven header floats", {5, 4, 100.2f, 200, 10, N, 0, 0, 0, 0, 0}, 0, 22},
      {"xllcorner must be equal", ModelHeader(5, 4, 100.7f, 200, 10, N, 2), 60, 24},
      {"nodata must be equal", ModelHeader(5, 4, 100.2f, 200, 10, -10000, 2), 60, 24},
  };
  for (const Case& k : cases) {
    WriteBinaryGrid("bad3d.grd", k.header, std::vector<float>(k.floats, 1.0f));
    out.str("");
    Grid3D untouched;
    EXPECT_EQ(ErrorCodeOf([&] { object.Read3DGrid("bad3d.grd", untouched); }), k.code) << k.name;
    // A refused file must not leave a half-built grid behind, whichever check stopped it.
    EXPECT_TRUE(untouched.empty()) << k.name;
    if (k.code == 22) {
      EXPECT_EQ(out.str(), "reading bad3d.grd for snow_model...\nerror reading from bad3d.grd") << k.name;
    }
  }
  // The stream is cleared at the start of each round, so it now holds the output of the last case,
  // the one that differs in nodata.
  EXPECT_THAT(out.str(), ::testing::StartsWith("reading bad3d.grd for snow_model...\n"
                                               "bad3d.grd has not the specified grid measures (in snow_model)\n"
                                               "zones.asc bad3d.grd\n5 5\n"));
  EXPECT_THAT(out.str(), ::testing::EndsWith("\n-9999 -10000\n"));
}

TEST_F(GridFiles, AGridWrittenOverAnOlderFileHoldsExactlyItsOwnBytes) {
  FloatGrid grid = MakeGrid([](int r, int c) { return static_cast<float>(r * c) + 0.5f; });
  DoubleGrid doubles(4, 5);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) doubles[r][c] = r - c * 0.25;
  Grid3D layered = object.Matrix3D(1, 4, 1, 5, 2);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      for (int l = 0; l <= 2; ++l) layered(r, c)[l] = static_cast<float>(r + c + l);
  // The functions refer to the grids above and run several times. WriteGrid and WriteDoubleGrid
  // mask their grid at the first call; later calls find the outside cells already at nodata and
  // must produce the same bytes.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> writers = {
      {"WriteGrid", [&](const std::string& f) { object.WriteGrid(f, grid); }},
      {"WriteDoubleGrid", [&](const std::string& f) { object.WriteDoubleGrid(f, doubles); }},
      {"Write3DGrid", [&](const std::string& f) { object.Write3DGrid(f, layered, 2); }},
  };
  for (const auto& [name, write] : writers) {
    write("fresh.grd");
    const std::string fresh = ReadFile("fresh.grd");
    // The older file is empty, shorter than the 48-byte header, as long as the new one, or three
    // times as long. In the last case old bytes would remain at the end if the file were not cut
    // to length.
    for (const std::size_t older : {std::size_t{0}, std::size_t{10}, fresh.size(), 3 * fresh.size()}) {
      WriteFile("over.grd", std::string(older, '\x7f'));
      write("over.grd");
      EXPECT_EQ(ReadFile("over.grd"), fresh) << name << " over " << older << " bytes";
    }
  }
}

TEST_F(GridFiles, WriteFailuresStopWithTheirCodes) {
  FloatGrid grid(4, 5);
  DoubleGrid doubles(4, 5);
  Grid3D layered(4, 5, 1);
  struct Case {
    const char* name;
    std::function<void()> call;
    int code;
    std::string message;
  };
  // The stage of the failure decides the code: 26 for opening, also when reading a layered grid,
  // 18 for writing and 27 for closing. /dev/full opens normally but refuses the data with "no
  // space left". Some messages end without a line end, and the comparison is exact.
  const std::vector<Case> cases = {
      {"WriteGrid, no directory", [&] { object.WriteGrid("no/such.grd", grid); }, 26, "error opening no/such.grd\n"},
      {"WriteDoubleGrid, no directory", [&] { object.WriteDoubleGrid("no/such.grd", doubles); }, 26,
       "error opening no/such.grd"},
      {"Write3DGrid, no directory", [&] { object.Write3DGrid("no/such.grd", layered, 1); }, 26,
       "error opening no/such.grd"},
      {"Read3DGrid, no file", [&] { object.Read3DGrid("no/such.grd", layered); }, 26, "error opening no/such.grd"},
      {"WriteGrid, device full", [&] { object.WriteGrid("/dev/full", grid); }, 18, "write error /dev/full ! (18)\n"},
      {"WriteDoubleGrid, device full", [&] { object.WriteDoubleGrid("/dev/full", doubles); }, 18,
       "write error /dev/full ! (18)\n"},
      // Buffered rows reach the device only when the file is closed.
      {"Write3DGrid, device full", [&] { object.Write3DGrid("/dev/full", layered, 1); }, 27, "error closing /dev/full"},
  };
  for (const Case& k : cases) {
    out.str("");
    EXPECT_EQ(ErrorCodeOf(k.call), k.code) << k.name;
    EXPECT_EQ(out.str(), k.message) << k.name;
  }
  // Regular files that could not be written whole are removed. The device must be spared, or a run
  // by the superuser would delete it for the whole system.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")) << "a device is never removed";
}

TEST_F(GridFiles, AGridThatCannotBeWrittenWholeIsRemoved) {
  // Files of this process may grow to 100 bytes: the 48 header bytes and part of
  // the rows of a 4 x 5 grid (128 bytes).
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Passing the size limit raises SIGXFSZ, whose default action ends the process. When it is
  // ignored, the write call fails with an error instead, which is what the writers have to handle.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Starts from the limits in force, so that the hard limit stays as it was and the soft one can
  // be raised again afterwards.
  rlimit small = previous;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  FloatGrid grid = MakeGrid([](int r, int c) { return static_cast<float>(r + c); });
  DoubleGrid doubles(4, 5);
  Grid3D layered(4, 5, 1);
  // The codes are collected first and checked after the limit has been lifted, since the limit
  // holds for the whole process and could also cut test output sent to a file. All three files
  // would pass 100 bytes: the flat grids take 128, the layered one 48 + 20 x 2 x 4 = 208.
  const int code2d = ErrorCodeOf([&] { object.WriteGrid("cut.grd", grid); });
  const int codeDouble = ErrorCodeOf([&] { object.WriteDoubleGrid("cut.sum", doubles); });
  const int code3d = ErrorCodeOf([&] { object.Write3DGrid("cut3d.grd", layered, 1); });
  // Limit and signal handling must be put back before anything can end the test early, because
  // they would otherwise stay in force for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  // Buffering decides whether the failure shows in a write (18) or at the close (27), so both are
  // accepted.
  for (const int code : {code2d, codeDouble, code3d}) EXPECT_TRUE(code == 18 || code == 27) << code;
  for (const char* name : {"cut.grd", "cut.sum", "cut3d.grd"}) {
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
    // The stream has gathered the messages of all three writers, hence the search for a part of
    // the text.
    EXPECT_THAT(out.str(), HasSubstr(std::string(name) + " is removed: it could not be written whole\n"));
  }
}

}  // namespace
