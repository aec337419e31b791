// Grid outputs by write code: which files each digit writes at which step, their
// names and contents, over day, month and year boundaries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/fixtures.h"
#include "support/gridfixtures.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::BinaryGrid;
using testsupport::ErrorCodeOf;
using testsupport::GridTestObject;
using testsupport::ReadBinaryGrid;
using testsupport::TempDir;
using testsupport::WorkingDirectory;

constexpr float N = -9999.0f;

// Consecutive calendar days (Gregorian) at hour 0 from the first.
std::vector<ModelDate> Days(ModelDate first, int count) {
  std::vector<ModelDate> days;
  ModelDate d = first;
  for (int i = 0; i < count; ++i) {
    days.push_back(d);
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int length = d.month == 2 && leap ? 29 : kDaysPerMonth[d.month];
    if (++d.day > length) {
      d.day = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
      }
    }
  }
  return days;
}

std::vector<float> Counting(int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) v.push_back(static_cast<float>(i));
  return v;
}

std::string Number(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The grid files in the directory as "name=<row 2, column 1>|<row 3, column 2>"
// (a basin cell, and a cell of the row extents outside the basin); removes them.
std::vector<std::string> TakeOutputs(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "modell.log") continue;
    const BinaryGrid grid = ReadBinaryGrid(entry.path().string());
    found.push_back(entry.path().lexically_relative(dir).generic_string() + "=" + Number(grid.at(2, 1)) + "|" +
                    Number(grid.at(3, 2)));
  }
  std::sort(found.begin(), found.end());
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename() != "modell.log") fs::remove(entry.path());
  return found;
}

class Outputs : public ::testing::Test {
 protected:
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  std::ostringstream out;
  GridTable table;
  GridTestObject object{out, table};
  FloatGrid data = object.matrix(1, 4, 1, 5);

  void Fill(float value) { data.Fill(value); }
  void At(const ModelDate& d) { object.SetDate(d.hour, d.day, d.month, d.year); }
};

TEST(GridOutputs, WriteCodeDigitsOverDayMonthAndYearEnds) {
  // Every cell holds the step's value; expected sums and means worked out by hand.
  // Six-hourly: 4 March 12 h, 18 h (ends the day: 18 + 6 = 24), 5 March 12 h (end of run).
  const std::vector<ModelDate> sixHourly = {{12, 4, 3, 2008}, {18, 4, 3, 2008}, {12, 5, 3, 2008}};
  const std::vector<float> twoOneThree = {2, 1, 3};
  // Daily steps at hour 0 with min_to_int_end 1440: every step ends a day.
  const std::vector<ModelDate> leapFebruary = Days({0, 27, 2, 2008}, 34);  // 27 Feb .. 31 Mar 2008
  const std::vector<ModelDate> newYear = Days({0, 30, 12, 2008}, 3);       // 30 Dec 2008 .. 1 Jan 2009
  struct Case {
    const char* name;
    int code;
    float minToIntEnd;
    std::vector<ModelDate> steps;
    std::vector<float> values;
    std::vector<std::string> expected;  // "step: file=<basin cell>|<extent cell outside the basin>"
  };
  const std::vector<Case> cases = {
      {"1 every step", 1, 360, sixHourly, twoOneThree, {"1: ta.grd=2|2", "2: ta.grd=1|1", "3: ta.grd=3|3"}},
      {"2 dated every step",
       2,
       360,
       sixHourly,
       twoOneThree,
       {"1: ta_0304.012=2|2", "2: ta_0304.018=1|1", "3: ta_0305.012=3|3"}},
      {"3 end of run", 3, 360, sixHourly, twoOneThree, {"3: ta.grd=3|3"}},
      {"4 end of day", 4, 360, sixHourly, twoOneThree, {"2: ta.grd=1|1"}},
      {"5 dated end of day", 5, 360, sixHourly, twoOneThree, {"2: ta_0304.018=1|1"}},
      {"10 run sum", 10, 360, sixHourly, twoOneThree, {"3: ta.sum=6|-9999"}},
      {"50 run mean", 50, 360, sixHourly, twoOneThree, {"3: ta.mit=2|-9999"}},
      {"40 day sum", 40, 360, sixHourly, twoOneThree, {"2: ta_0803.04s=3|-9999"}},
      {"80 day mean", 80, 360, sixHourly, twoOneThree, {"2: ta_0803.04m=1.5|-9999"}},
      {"100 run minimum", 100, 360, sixHourly, twoOneThree, {"3: ta.min=1|-9999"}},
      {"200 run maximum", 200, 360, sixHourly, twoOneThree, {"3: ta.max=3|-9999"}},
      {"300 both", 300, 360, sixHourly, twoOneThree, {"3: ta.max=3|-9999", "3: ta.min=1|-9999"}},
      {"381 together",
       381,
       360,
       sixHourly,
       twoOneThree,
       {"1: ta.grd=2|2", "2: ta.grd=1|1", "2: ta_0803.04m=1.5|-9999", "3: ta.grd=3|3", "3: ta.max=3|-9999",
        "3: ta.min=1|-9999"}},
      // February ends on day 28 also in a leap year; the 29th is summed into March:
      // 1 + 2 = 3 (mean 1.5); March 3 + ... + 34 = 592 over 32 steps (mean 18.5).
      {"30 month sums", 30, 1440, leapFebruary, Counting(34), {"2: ta_0802.sum=3|-9999", "34: ta_0803.sum=592|-9999"}},
      {"70 month means",
       70,
       1440,
       leapFebruary,
       Counting(34),
       {"2: ta_0802.mit=1.5|-9999", "34: ta_0803.mit=18.5|-9999"}},
      {"20 year sum", 20, 1440, newYear, Counting(3), {"2: ta_0800.sum=3|-9999"}},
      {"60 year mean", 60, 1440, newYear, Counting(3), {"2: ta_0800.mit=1.5|-9999"}},
      {"40 daily steps end every day",
       40,
       1440,
       newYear,
       Counting(3),
       {"1: ta_0812.30s=1|-9999", "2: ta_0812.31s=2|-9999", "3: ta_0901.01s=3|-9999"}},
      // Hour 0 + 1 never makes 24: no day, month or year output at all.
      {"75 steps that never end a day", 75, 60, leapFebruary, Counting(34), {}},
  };
  for (const Case& k : cases) {
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    std::ostringstream out;
    GridTable table;
    GridTestObject object(out, table);
    FloatGrid data = object.matrix(1, 4, 1, 5);
    object.RegisterGrid(2, "ta.grd", &data, nullptr, 1, "temperature", k.code);
    object.SetMinToIntEnd(k.minToIntEnd);
    const ModelDate& last = k.steps.back();
    object.SetEndDate(last.year, last.month, last.day, last.hour);
    std::vector<std::string> written;
    for (std::size_t s = 0; s < k.steps.size(); ++s) {
      data.Fill(k.values[s]);
      const ModelDate& d = k.steps[s];
      object.SetDate(d.hour, d.day, d.month, d.year);
      object.WriteGridOutputs(2);
      for (const std::string& file : TakeOutputs(dir.path())) written.push_back(std::to_string(s + 1) + ": " + file);
    }
    EXPECT_EQ(written, k.expected) << k.name;
    EXPECT_EQ(out.str(), "") << k.name;
  }
}

TEST_F(Outputs, NamesComeFromTheFileNameWithEitherDirectorySeparator) {
  struct Case {
    std::string fileName, written;
  };
  const std::vector<Case> cases = {
      {"c:\\run\\ta.grd", "c:\\run\\ta_0304.006"},  // one file name on this host
      {"ta", "ta_0304.006"},
      {".grd", "_0304.006"},
      {"ta.x.y", "ta_0304.006"},
      {"./out/ta.grd", "out/ta_0304.006"},
      {"run.v2/ta.grd", "run.v2/ta_0304.006"},
      {"run.v2/ta", "run.v2/ta_0304.006"},
      {"out\\sub/ta.grd", "out\\sub/ta_0304.006"},
  };
  fs::create_directory("out");
  fs::create_directory("run.v2");
  fs::create_directory("out\\sub");
  object.SetMinToIntEnd(360);
  object.SetEndDate(2009, 1, 1, 0);
  At({6, 4, 3, 2008});
  Fill(1);
  for (const Case& k : cases) {
    object.RegisterGrid(2, k.fileName, &data, nullptr, 1, "temperature", 2);
    object.WriteGridOutputs(2);
    EXPECT_EQ(TakeOutputs(dir.path()), std::vector<std::string>{k.written + "=1|1"}) << k.fileName;
  }
}

TEST_F(Outputs, VegetationPeriodSumsAndMeans) {
  // Cell (2,1) is in its period (start >= 0, stop <= 0) with 2 counted steps; (2,2)
  // has not started (start -1, duration 0); (2,3) has ended (stop 200, duration 5);
  // (2,4) is in its period from a start of 0 on, like (2,1).
  FloatGrid start = object.matrix(1, 4, 1, 5), stop = object.matrix(1, 4, 1, 5), duration = object.matrix(1, 4, 1, 5);
  start.Fill(100);
  start[2][2] = -1;
  start[2][4] = 0;
  stop[2][3] = 200;
  duration.Fill(2);
  duration[2][2] = 0;
  duration[2][3] = 5;
  object.RegisterGrid(3, "vs.grd", &start, nullptr, 1, "VegetationStart2", 0);
  object.RegisterGrid(4, "ve.grd", &stop, nullptr, 1, "VegetationStop2", 0);
  object.RegisterGrid(5, "vd.grd", &duration, nullptr, 1, "VegetationDuration2", 0);
  object.SetEndDate(2009, 1, 1, 0);
  object.SetMinToIntEnd(1440);
  struct Case {
    int code;
    std::string file;
    float cell21, cell22, cell23;
  };
  // Sum 4 + 6 = 10 in the period, 0 elsewhere; the mean divides by the duration, and
  // a cell without a counted step has no mean (nodata).
  const std::vector<Case> cases = {{1000, "et_Layer_2_0008_vegper.sum", 10, 0, 0},
                                   {2000, "et_Layer_2_0008_vegper.mit", 5, N, 0}};
  for (const Case& k : cases) {
    object.RegisterGrid(2, "et_Layer_2.grd", &data, nullptr, 1, "et2", k.code);
    gridinfo& record = table[2];
    At({0, 1, 6, 2008});
    Fill(4);
    object.WriteGridOutputs(2);
    EXPECT_TRUE(TakeOutputs(dir.path()).empty());
    At({0, 2, 6, 2008});
    Fill(6);
    record.vegetationWriteFlag = 1;
    object.WriteGridOutputs(2);
    EXPECT_EQ(record.vegetationWriteFlag, 0);
    const BinaryGrid file = ReadBinaryGrid(k.file);
    EXPECT_EQ(file.at(2, 1), k.cell21) << k.code;
    EXPECT_EQ(file.at(2, 2), k.cell22) << k.code;
    EXPECT_EQ(file.at(2, 3), k.cell23) << k.code;
    EXPECT_EQ(file.at(2, 4), k.cell21) << k.code;
    TakeOutputs(dir.path());

    // A nodata value is not summed; the reset sets 0 in the basin, nodata elsewhere.
    At({0, 3, 6, 2008});
    Fill(N);
    object.WriteGridOutputs(2);
    EXPECT_EQ(record.vegetation[2][1], k.cell21);
    record.vegetationResetFlag = 1;
    object.WriteGridOutputs(2);
    EXPECT_EQ(record.vegetationResetFlag, 0);
    EXPECT_EQ(record.vegetation[2][1], 0.0);
    EXPECT_EQ(record.vegetation[3][2], N);
  }

  // Without "_Layer_" the grids of layer 1 are needed.
  object.RegisterGrid(2, "ta.grd", &data, nullptr, 1, "temperature", 1000);
  EXPECT_EQ(ErrorCodeOf([&] { object.WriteGridOutputs(2); }), 33);
  EXPECT_THAT(out.str(), HasSubstr("VegetationStart1 not found in memory"));
}

TEST_F(Outputs, LayeredGridsWriteTheirLayersAndAggregateLayerOne) {
  Grid3D layers = object.Matrix3D(1, 4, 1, 5, 2);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      for (int l = 0; l <= 2; ++l) layers(r, c)[l] = static_cast<float>(10 * l + 1);
  object.SetEndDate(2009, 1, 1, 0);
  object.SetMinToIntEnd(360);
  At({6, 4, 3, 2008});
  Fill(7);

  // Units 2: the grid under its dated name, the layers under the 3-D name (4 characters of the stem).
  object.RegisterGrid(2, "temperature.grd", &data, &layers, 2, "temperature", 2);
  object.Write3DGridOutputs(2);
  EXPECT_EQ(ReadBinaryGrid("temperature_0304.006").at(2, 1), 7.0f);
  const BinaryGrid file = ReadBinaryGrid("temp0304.006", 3);
  EXPECT_EQ(file.header[11], 2.0f);
  EXPECT_EQ(file.at(2, 1, 2), 21.0f);
  fs::remove("temperature_0304.006");
  fs::remove("temp0304.006");

  // A kept sum takes layer 1 into the grid's basin cells first; tens alone writes no layers.
  object.RegisterGrid(2, "temperature.grd", &data, &layers, 2, "temperature", 10);
  object.SetEndDate(2008, 3, 4, 6);
  object.Write3DGridOutputs(2);
  EXPECT_EQ(data[2][1], 11.0f);
  EXPECT_EQ(data[3][2], 7.0f) << "outside the basin";
  EXPECT_EQ(TakeOutputs(dir.path()), std::vector<std::string>{"temperature.sum=11|-9999"});
}

TEST_F(Outputs, RecordsWithoutOutputsAreLeftAlone) {
  object.RegisterGrid(2, "ta.grd", &data, nullptr, 1, "temperature", 0);
  object.RegisterGrid(3, "tb.grd", nullptr, nullptr, 1, "reserved", 1);
  object.SetEndDate(2000, 1, 1, 0);
  for (int index : {0, 2, 3, 4, 500, 501, -1}) {
    object.WriteGridOutputs(index);
    object.Write3DGridOutputs(index);
  }
  EXPECT_EQ(table[2].stepCount, 0.0);
  EXPECT_TRUE(TakeOutputs(dir.path()).empty());

  // Basin cells need the zone grid.
  object.FreeGrid(1);
  object.RegisterGrid(2, "ta.grd", &data, nullptr, 1, "temperature", 1);
  EXPECT_EQ(ErrorCodeOf([&] { object.WriteGridOutputs(2); }), 33);
  EXPECT_THAT(out.str(), HasSubstr("[zone_grid] not found in memory"));
}

}  // namespace
