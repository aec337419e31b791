// The inputs of an interpolator: station data files, the grid list of method 9 and
// the regression files, searched for the start date, read in buffered blocks and
// advanced record by record to the end of their data.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "support/fixtures.h"
#include "support/meteo_fixtures.h"

namespace {

using testsupport::ErrorCodeOf;
using testsupport::MeteoSection;

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

ModelDate D(int year, int month, int day, int hour) { return ModelDate{hour, day, month, year}; }

std::string Text(const ModelDate& d) {
  std::ostringstream s;
  s << d.year << "-" << d.month << "-" << d.day << " " << d.hour << "h";
  return s.str();
}

// The date as the messages write it: day.month.year hour.
std::string MessageDate(const ModelDate& d) {
  std::ostringstream s;
  s << d.day << "." << d.month << "." << d.year << " " << d.hour << ".";
  return s.str();
}

// The next hour of the calendar (leap years included).
ModelDate NextHour(ModelDate d) {
  if (++d.hour < 24) return d;
  d.hour = 0;
  static const int kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0);
  const int length = d.month == 2 && leap ? 29 : kDays[d.month];
  if (++d.day <= length) return d;
  d.day = 1;
  if (++d.month <= 12) return d;
  d.month = 1;
  ++d.year;
  return d;
}

// The first lines of a station file with `count` stations: a title, the altitudes
// 500, 600, ..., the x coordinates 10, 20, ..., the y coordinates 15, 30, ... and the
// names; `extra` tokens "0" stand between the four headings and the stations of
// lines 2 to 4 (numbers, so that a heading not skipped would count as a station).
std::string StationHead(int count, int extra = 0) {
  std::ostringstream s;
  s << "stations of the test\n";
  const auto line = [&](double first, double step) {
    s << "YY MM DD HH";
    for (int i = 0; i < extra; ++i) s << " 0";
    for (int k = 0; k < count; ++k) s << " " << first + step * k;
    s << "\n";
  };
  line(500, 100);
  line(10, 10);
  line(15, 15);
  s << "YY MM DD HH";
  for (int i = 0; i < extra; ++i) s << " col";
  for (int k = 1; k <= count; ++k) s << " S" << k;
  s << "\n";
  return s.str();
}

std::string Lines(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

std::string StationText(int count, const std::vector<std::string>& rows, int extra = 0) {
  return StationHead(count, extra) + Lines(rows);
}

// One interpolator "temperature" on a basin of four cells, built from the test's files.
class Bench {
 public:
  Bench() : basin({{1, 1}, {1, 1}}) {}

  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = basin.Path(name);
    testsupport::WriteFile(path, text);
    return path;
  }
  // The section of method 1 (or the given one) reading the file of stationLine.
  MeteoSection Section(const std::string& stationLine, int method = 1) const {
    MeteoSection section;
    section.method = method;
    section.stationLine = stationLine;
    section.resultGrid = basin.Path("result.grd");
    section.statistics = basin.Path("result.stat");
    return section;
  }
  // The period is the fixture's, 1.1.2000 0 h to 31.12.2000 24 h, unless given.
  std::unique_ptr<meteointerpol> Make(const MeteoSection& section) { return basin.Make("temperature", section); }
  std::unique_ptr<meteointerpol> Make(const MeteoSection& section, ModelDate start, ModelDate end) {
    return basin.Make("temperature", section, ModelPeriod{start, end});
  }
  int MakeFails(const MeteoSection& section) { return basin.MakeFails("temperature", section); }
  std::string Messages() const { return basin.messages.str(); }

  testsupport::MeteoBasin basin;
};

// One step of a station file: the date and the current values 1..n.
struct Step {
  ModelDate date;
  std::vector<float> values;
};

Step Current(const meteointerpol& m) {
  const StationSet& s = m.Stations(0);
  return Step{s.date, std::vector<float>(s.current.begin() + 1, s.current.end())};
}

// The steps of an interpolator from its construction until its data end, and what
// the advances printed. The advance that ends the data leaves the last step's date
// and values as they were.
struct Walk {
  std::vector<Step> steps;
  std::string printed;
};

Walk Advance(meteointerpol& m, const Bench& bench, int most = 100) {
  Walk walk;
  const std::size_t before = bench.Messages().size();
  walk.steps.push_back(Current(m));
  while (!m.IsEndOfData() && static_cast<int>(walk.steps.size()) <= most) {
    m.ReadNextTimeStep();
    const Step now = Current(m);
    if (m.IsEndOfData()) {
      EXPECT_EQ(Text(now.date), Text(walk.steps.back().date));
      EXPECT_EQ(now.values, walk.steps.back().values);
    } else {
      walk.steps.push_back(now);
    }
    EXPECT_EQ(Text(m.GetMeteoDate()), Text(now.date));
  }
  walk.printed = bench.Messages().substr(before);
  return walk;
}

void ExpectSteps(const std::vector<Step>& got, const std::vector<Step>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(Text(got[i].date), Text(expected[i].date));
    EXPECT_EQ(got[i].values, expected[i].values);
  }
}

// The end of the data before the end date is reported in one line that names the
// file and the date of the last record.
void ExpectEndReported(const std::string& printed, const std::string& file, const ModelDate& last) {
  EXPECT_EQ(testsupport::CountOf(printed, "\n"), 1) << printed;
  EXPECT_NE(printed.find(file), std::string::npos) << printed;
  EXPECT_NE(printed.find(MessageDate(last)), std::string::npos) << printed;
}

// ---------------------------------------------------------------------------
// Station data files

TEST(MeteoInputsStationFile, RowsComeThroughUntilTheDataEnd) {
  const ModelDate start = D(2000, 1, 1, 0);
  const ModelDate yearEnd = D(2000, 12, 31, 24);
  struct Case {
    std::string name;
    int stations;
    int extra;  // AdditionalColumns
    std::vector<std::string> rows;
    ModelDate end;
    std::vector<Step> steps;
    bool endsEarly;  // the data end before the end date: one line says where
  };
  const std::vector<Case> cases = {
      // The first advance finds no further row: one step.
      {"start row is the last row", 1, 0, {"2000 1 1 0 5.5"}, yearEnd, {{start, {5.5f}}}, true},
      // The end date itself is interpolated; the advance after it ends the data
      // without reading on.
      {"end date equal to start date", 1, 0, {"2000 1 1 0 5.5", "2000 1 1 1 6.5"}, start, {{start, {5.5f}}}, false},
      {"end date inside the file",
       1,
       0,
       {"2000 1 1 0 1", "2000 1 1 1 2", "2000 1 1 2 3"},
       D(2000, 1, 1, 1),
       {{start, {1}}, {D(2000, 1, 1, 1), {2}}},
       false},
      // The row "0 0 0 ..." ends the data; the row after it is never taken.
      {"row of year, month and day 0",
       1,
       0,
       {"2000 1 1 0 5", "2000 1 1 1 6", "0 0 0 0 7", "2000 1 1 2 8"},
       yearEnd,
       {{start, {5}}, {D(2000, 1, 1, 1), {6}}},
       true},
      {"rows before the start are passed over",
       2,
       0,
       {"1999 12 31 22 1 1", "1999 12 31 23 2 2", "2000 1 1 0 3 4", "2000 1 1 1 5 6"},
       yearEnd,
       {{start, {3, 4}}, {D(2000, 1, 1, 1), {5, 6}}},
       true},
      // Four tokens after the date, numbers or not, are skipped in every row.
      {"four additional columns",
       2,
       4,
       {"2000 1 1 0 a 7 -3 b 1.5 2.5", "2000 1 1 1 99 99 99 99 3.5 4.5"},
       yearEnd,
       {{start, {1.5f, 2.5f}}, {D(2000, 1, 1, 1), {3.5f, 4.5f}}},
       true},
      // nodata 9999: values outside [-9999, 9999] are missing (marker -9999 - 1);
      // 1e39 lies beyond the float range but is still a number outside it; 1e-50
      // reads as 0.
      {"values outside the nodata range",
       5,
       0,
       {"2000 1 1 0 12000 -12000 9999 -9999 0", "2000 1 1 1 1e39 -1e39 1e-50 5 -5"},
       yearEnd,
       {{start, {-10000, -10000, 9999, -9999, 0}}, {D(2000, 1, 1, 1), {-10000, -10000, 0, 5, -5}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file = bench.Write("t.dat", StationText(c.stations, c.rows, c.extra));
    std::string line = file;
    if (c.extra > 0) line += " AdditionalColumns=" + std::to_string(c.extra);
    auto m = bench.Make(bench.Section(line), start, c.end);
    EXPECT_EQ(m->Stations(0).count, c.stations);
    const Walk walk = Advance(*m, bench);
    ExpectSteps(walk.steps, c.steps);
    EXPECT_TRUE(m->IsEndOfData());
    if (c.endsEarly) {
      ExpectEndReported(walk.printed, file, c.steps.back().date);
    } else {
      EXPECT_EQ(walk.printed, "");
    }
  }
}

// Lines 2 to 4 give altitude, x and y of every station after the headings; the
// additional columns are skipped there too.
TEST(MeteoInputsStationFile, StationDescriptionSkipsTheAdditionalColumns) {
  Bench bench;
  const std::string file = bench.Write("t.dat", StationText(3, {"2000 1 1 0 x y z w 1 2 3"}, 4));
  auto m = bench.Make(bench.Section(file + "   AdditionalColumns=4 temperature stations"));
  const StationSet& s = m->Stations(0);
  EXPECT_EQ(s.additionalColumns, 4);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(s.altitude, (std::vector<double>{0, 500, 600, 700}));
  EXPECT_EQ(s.x, (std::vector<double>{0, 10, 20, 30}));
  EXPECT_EQ(s.y, (std::vector<double>{0, 15, 30, 45}));
  EXPECT_EQ(Current(*m).values, (std::vector<float>{1, 2, 3}));
}

// The search names the start date and the file, and prints a dot for every row of a
// first day at hour 0 or after hour 23, the start row included: here the rows of
// 1.11. 0 h, 1.12. 24 h and 1.1. 0 h.
TEST(MeteoInputsStationFile, SearchPrintsADotPerMonth) {
  Bench bench;
  const std::string file = bench.Write(
      "t.dat", StationText(1, {"1999 11 1 0 1", "1999 11 15 0 1", "1999 12 1 5 1", "1999 12 1 24 1", "2000 1 1 0 1"}));
  auto m = bench.Make(bench.Section(file));
  EXPECT_NE(bench.Messages().find("looking for starting date 1.1.2000 for temperature in " + file + "...\n"),
            std::string::npos)
      << bench.Messages();
}

TEST(MeteoInputsStationFile, StartDateMissing) {
  struct Case {
    std::string name;
    bool written;
    std::vector<std::string> rows;
    int code;
    std::string message;  // with the file's path for %s
  };
  const std::vector<Case> cases = {
      {"file missing", false, {}, 49, "\nerror opening %s"},
      {"no rows", true, {}, 51, "\nfile %s dosnt contain date 1.1.2000, hour 0(feof)!\n"},
      {"later dates only", true, {"2000 1 2 0 5"}, 51, "\nfile %s dosnt contain date 1.1.2000, hour 0(feof)!\n"},
      {"other hour", true, {"2000 1 1 1 5"}, 51, "\nfile %s dosnt contain date 1.1.2000, hour 0(feof)!\n"},
      // Two-digit years count from 1900: "00" is 1900, not 2000.
      {"year 00", true, {"00 1 1 0 5"}, 51, "\nfile %s dosnt contain date 1.1.2000, hour 0(feof)!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file = bench.basin.Path("t.dat");
    if (c.written) bench.Write("t.dat", StationText(1, c.rows));
    EXPECT_EQ(bench.MakeFails(bench.Section(file)), c.code);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, file);
    EXPECT_NE(bench.Messages().find(message), std::string::npos) << bench.Messages();
  }
}

// Every valid value (at least -nodata) the same, or none valid: the step needs no
// interpolation. The start row always leaves the flag false.
TEST(MeteoInputsStationFile, AllValuesEqualOfARow) {
  struct Case {
    std::string values;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"5 5 5", true},
      {"5 5.0 5e0", true},
      {"5 7 5", false},
      {"7 5 6", false},
      {"5 6 7", false},
      {"5 12000 5", true},  // 12000 is missing, the others agree
      {"12000 -12000 99999", true},
      {"-9999 5 5", false},  // -9999 = -nodata is still a value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    Bench bench;
    const std::string file = bench.Write("t.dat", StationText(3, {"2000 1 1 0 4 4 4", "2000 1 1 1 " + c.values}));
    auto m = bench.Make(bench.Section(file));
    EXPECT_FALSE(m->Stations(0).allValuesEqual);
    m->ReadNextTimeStep();
    ASSERT_EQ(m->Stations(0).date.hour, 1);
    EXPECT_EQ(m->Stations(0).allValuesEqual, c.equal);
  }
}

// With one station a block holds 262143 / (4 + 20) = 10922 rows. Of 10925 hourly rows
// the first is the start row, the first advance reads rows 2..10923, the advance to
// row 10924 reads the last two, and the advance after row 10925 finds none: 10925
// steps, every row's date and value (row i holds i / 4) in order.
TEST(MeteoInputsStationFile, RefillCrossesTheBlockOfOneStation) {
  constexpr int kRows = 10925;
  Bench bench;
  std::vector<ModelDate> dates;
  std::string text = StationHead(1);
  ModelDate date = D(2000, 1, 1, 0);
  for (int i = 1; i <= kRows; ++i) {
    dates.push_back(date);
    char row[64];
    std::snprintf(row, sizeof row, "%d %d %d %d %.2f\n", date.year, date.month, date.day, date.hour, i / 4.0);
    text += row;
    date = NextHour(date);
  }
  const std::string file = bench.Write("t.dat", text);
  auto m = bench.Make(bench.Section(file), dates.front(), D(2002, 1, 1, 0));
  const StationSet& s = m->Stations(0);
  EXPECT_EQ(s.capacity, 10922);
  int steps = 1;
  ASSERT_EQ(s.current[1], 0.25f);
  while (true) {
    m->ReadNextTimeStep();
    if (m->IsEndOfData()) break;
    ++steps;
    ASSERT_LE(steps, kRows);
    ASSERT_EQ(Text(s.date), Text(dates[At(steps - 1)])) << "row " << steps;
    ASSERT_EQ(s.current[1], steps / 4.0f) << "row " << steps;
    if (steps == 2) {
      EXPECT_EQ(s.buffered, 10922);
    }
    if (steps == 10923) {
      EXPECT_EQ(s.readIndex, 10923);
    }  // the block used up
    if (steps == 10924) {
      EXPECT_EQ(s.buffered, 2);
    }
  }
  EXPECT_EQ(steps, kRows);
  EXPECT_EQ(Text(s.date), Text(dates.back()));  // 2001-3-31 4h
  EXPECT_EQ(s.current[1], kRows / 4.0f);
  EXPECT_EQ(s.buffered, 0);
}

// A refill that finds no further row ends the data and leaves the last record's
// date and values: nothing is taken from the old block or beyond it. Blocks of two
// rows (a smaller capacity than the one allocated) make the boundaries small.
TEST(MeteoInputsStationFile, EmptyRefillKeepsTheLastRecord) {
  for (int rows = 1; rows <= 5; ++rows) {
    SCOPED_TRACE(std::to_string(rows) + " rows after the start");
    Bench bench;
    std::vector<std::string> text;
    std::vector<Step> expected;
    for (int i = 0; i <= rows; ++i) {
      // Row i at hour i holds i + 1 and 10 * (i + 1).
      text.push_back("2000 1 1 " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(10 * i + 10));
      expected.push_back({D(2000, 1, 1, i), {static_cast<float>(i + 1), static_cast<float>(10 * i + 10)}});
    }
    const std::string file = bench.Write("t.dat", StationText(2, text));
    auto m = bench.Make(bench.Section(file));
    m->Stations(0).capacity = 2;
    m->Stations(0).readIndex = 3;
    const Walk walk = Advance(*m, bench);
    ExpectSteps(walk.steps, expected);
    EXPECT_EQ(m->Stations(0).buffered, 0);
    ExpectEndReported(walk.printed, file, expected.back().date);
  }
}

// The end of the data is said once; further advances change nothing.
TEST(MeteoInputsStationFile, DataEndingEarlyIsReportedOnce) {
  Bench bench;
  const std::string file = bench.Write("t.dat", StationText(1, {"2000 1 1 0 1", "2000 1 1 1 2", "0 0 0 0 3"}));
  auto m = bench.Make(bench.Section(file));
  const std::size_t before = bench.Messages().size();
  for (int i = 0; i < 4; ++i) m->ReadNextTimeStep();
  EXPECT_TRUE(m->IsEndOfData());
  EXPECT_EQ(Text(m->GetMeteoDate()), Text(D(2000, 1, 1, 1)));
  EXPECT_EQ(m->Stations(0).current[1], 2);
  const std::string printed = bench.Messages().substr(before);
  ExpectEndReported(printed, file, D(2000, 1, 1, 1));
  EXPECT_NE(printed.find("temperature"), std::string::npos) << printed;
}

// Rows are read whole, however long: a 5000-character comment after the value, and a
// file of 500 stations whose heading lines and rows run past 5000 characters.
TEST(MeteoInputsStationFile, LongRowsAreReadWhole) {
  {
    SCOPED_TRACE("long comment");
    Bench bench;
    std::string head = StationHead(1);
    head.insert(0, std::string(6000, 'T'));     // the title line too
    const std::string comment(5000 - 15, 'c');  // rows of 5000 characters
    const std::string file = bench.Write(
        "t.dat", head + "2000 1 1 0 1.5 " + comment + "\n2000 1 1 1 2.5 " + comment + " 7 7 7\n2000 1 1 2 3.5\n");
    auto m = bench.Make(bench.Section(file));
    const Walk walk = Advance(*m, bench);
    ExpectSteps(walk.steps, {{D(2000, 1, 1, 0), {1.5f}}, {D(2000, 1, 1, 1), {2.5f}}, {D(2000, 1, 1, 2), {3.5f}}});
  }
  {
    SCOPED_TRACE("500 stations");
    constexpr int kStations = 500;
    Bench bench;
    // Station k holds 1000 + k in the first row and 2000 + k in the second, written
    // with four decimals: rows of 500 * 10 characters.
    std::string rows[2];
    for (int r = 0; r < 2; ++r) {
      rows[r] = "2000 1 1 " + std::to_string(r);
      for (int k = 1; k <= kStations; ++k) {
        rows[r] += ' ';
        rows[r] += std::to_string(1000 * (r + 1) + k);
        rows[r] += ".0000";
      }
      ASSERT_GT(rows[r].size(), 5000u);
    }
    const std::string file = bench.Write("t.dat", StationText(kStations, {rows[0], rows[1]}));
    auto m = bench.Make(bench.Section(file));
    const StationSet& s = m->Stations(0);
    ASSERT_EQ(s.count, kStations);
    EXPECT_EQ(s.altitude[kStations], 500 + 100 * (kStations - 1));
    EXPECT_EQ(s.y[kStations], 15.0 * kStations);
    EXPECT_EQ(s.current[1], 1001);
    EXPECT_EQ(s.current[kStations], 1500);
    m->ReadNextTimeStep();
    EXPECT_EQ(s.date.hour, 1);
    EXPECT_EQ(s.current[250], 2250);
    EXPECT_EQ(s.current[kStations], 2500);
  }
}

// Lines 2 to 4 must give every station its altitude, x and y after the headings.
// The station count is that of the numbers on line 2; a word among them stops the
// run rather than dropping the stations after it.
TEST(MeteoInputsStationFile, StationDescriptionNeedsEveryCoordinate) {
  struct Case {
    std::string name;
    std::string altitudes, xs, ys;  // after "YY MM DD HH"
    int code;
    int line;           // of the message, with code 49
    std::string token;  // named by the message, when there is one
    int count;          // of the stations, without error
  };
  const std::vector<Case> cases = {
      {"x not a number", "500 600", "10 n/a", "15 30", 49, 3, "\"n/a\"", 0},
      {"y not a number", "500 600", "10 20", "n/a 30", 49, 4, "\"n/a\"", 0},
      {"x missing", "500 600", "10", "15 30", 49, 3, "", 0},
      {"y missing", "500 600", "10 20", "", 49, 4, "", 0},
      {"more coordinates than stations", "500 600", "10 20 30", "15 30 45", 0, 0, "", 2},
      {"altitude not a number", "500 n/a 700", "10 20 30", "15 30 45", 49, 2, "\"n/a\"", 0},
      {"first altitude not a number", "n/a 600", "10 20", "15 30", 49, 2, "\"n/a\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file =
        bench.Write("t.dat", "title\nYY MM DD HH " + c.altitudes + "\nYY MM DD HH " + c.xs + "\nYY MM DD HH " + c.ys +
                                 "\nYY MM DD HH A B C\n" + "2000 1 1 0 1 2 3\n");
    if (c.code != 0) {
      EXPECT_EQ(bench.MakeFails(bench.Section(file)), c.code);
      const std::string& messages = bench.Messages();
      EXPECT_NE(messages.find(file + ", line " + std::to_string(c.line)), std::string::npos) << messages;
      if (!c.token.empty()) {
        EXPECT_NE(messages.find(c.token), std::string::npos) << messages;
      }
    } else {
      auto m = bench.Make(bench.Section(file));
      EXPECT_EQ(m->Stations(0).count, c.count);
      EXPECT_EQ(m->Stations(0).x[At(c.count)], 10.0 * c.count);
      EXPECT_EQ(m->Stations(0).current[At(c.count)], c.count);
    }
  }
}

// A row shorter than date, additional columns and values, or with a word in place of
// a number, stops the run with 49 naming the file and the line (the station file's
// rows start on line 6), at the search or at the refill that reads the row.
TEST(MeteoInputsStationFile, BadRowsStop) {
  struct Case {
    std::string name;
    int extra;
    std::vector<std::string> rows;
    int capacity;  // of the blocks, 0 as allocated
    int advance;   // the advance that fails, 0 the construction
    int line;
    std::string token;
  };
  const std::vector<Case> cases = {
      {"start row short of a value", 0, {"2000 1 1 0 5"}, 0, 0, 6, ""},
      {"start row with a word", 0, {"1999 1 1 0 1 1", "2000 1 1 0 5 abc"}, 0, 0, 7, "\"abc\""},
      {"date of an earlier row", 0, {"2000 x 1 0 1 1", "2000 1 1 0 5 6"}, 0, 0, 6, "\"x\""},
      {"next row short of a value", 0, {"2000 1 1 0 5 6", "2000 1 1 1 5"}, 0, 1, 7, ""},
      {"next row without its date", 0, {"2000 1 1 0 5 6", "2000 1"}, 0, 1, 7, ""},
      {"next row short of its columns", 2, {"2000 1 1 0 a b 5 6", "2000 1 1 1 a"}, 0, 1, 7, ""},
      {"next row with a word", 0, {"2000 1 1 0 5 6", "2000 1 1 1 5 n/a"}, 0, 1, 7, "\"n/a\""},
      // Blocks of one row: the third refill reads line 9.
      {"row of a later block",
       0,
       {"2000 1 1 0 5 6", "2000 1 1 1 5 6", "2000 1 1 2 5 6", "2000 1 1 3 5 -"},
       1,
       3,
       9,
       "\"-\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file = bench.Write("t.dat", StationText(2, c.rows, c.extra));
    const MeteoSection section =
        bench.Section(file + (c.extra > 0 ? " AdditionalColumns=" + std::to_string(c.extra) : ""));
    if (c.advance == 0) {
      EXPECT_EQ(bench.MakeFails(section), 49);
    } else {
      auto m = bench.Make(section);
      if (c.capacity > 0) {
        m->Stations(0).capacity = c.capacity;
        m->Stations(0).readIndex = c.capacity + 1;
      }
      for (int i = 1; i < c.advance; ++i) ASSERT_EQ(ErrorCodeOf([&] { m->ReadNextTimeStep(); }), 0);
      EXPECT_EQ(ErrorCodeOf([&] { m->ReadNextTimeStep(); }), 49);
    }
    const std::string& messages = bench.Messages();
    EXPECT_NE(messages.find(file + ", line " + std::to_string(c.line) + ":"), std::string::npos) << messages;
    if (!c.token.empty()) {
      EXPECT_NE(messages.find(c.token), std::string::npos) << messages;
    }
  }
}

// Rows that the run never takes, after an end mark or after the end date, are not
// read: a footer or a half-written last line there does not stop the run.
TEST(MeteoInputsStationFile, RowsBeyondTheDataAreNotRead) {
  struct Case {
    std::string name;
    std::vector<std::string> rows;
    ModelDate end;
    int steps;
  };
  const ModelDate start{0, 1, 1, 2000};
  const std::vector<Case> cases = {
      {"after an end mark", {"2000 1 1 0 5 6", "2000 1 1 1 5 6", "0 0 0 0 0 0", "end of data"}, {0, 31, 12, 2000}, 2},
      {"after the end date", {"2000 1 1 0 5 6", "2000 1 1 1 5 6", "2000 1 1 2 5"}, {1, 1, 1, 2000}, 2},
      {"the end date is the start", {"2000 1 1 0 5 6", "footer"}, start, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file = bench.Write("t.dat", StationText(2, c.rows, 0));
    auto m = bench.Make(bench.Section(file), start, c.end);
    int steps = 1;
    for (; steps < 10; ++steps) {
      ASSERT_EQ(ErrorCodeOf([&] { m->ReadNextTimeStep(); }), 0) << bench.Messages();
      if (m->IsEndOfData()) break;
    }
    EXPECT_EQ(steps, c.steps);
  }
}

// ---------------------------------------------------------------------------
// The grid list of method 9

std::string GridList(const std::vector<std::string>& rows) {
  return "grids of the test\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH name\n" + Lines(rows);
}

struct GridStep {
  ModelDate date;
  std::string grid;
};

TEST(MeteoInputsGridList, StartRowAndAdvanceThroughTheList) {
  const std::vector<std::string> plain = {"2000 1 1 0 a.asc", "2000 1 1 1 b.asc rest of the line", "2000 1 1 2 c.asc"};
  struct Case {
    std::string name;
    int extra;
    std::vector<std::string> rows;
    ModelDate start;
    ModelDate end;
    std::vector<GridStep> steps;
    bool endsEarly;
  };
  const std::vector<Case> cases = {
      {"to the end of the list",
       0,
       plain,
       D(2000, 1, 1, 1),
       D(2000, 12, 31, 24),
       {{D(2000, 1, 1, 1), "b.asc"}, {D(2000, 1, 1, 2), "c.asc"}},
       true},
      {"start at the last row", 0, plain, D(2000, 1, 1, 2), D(2000, 12, 31, 24), {{D(2000, 1, 1, 2), "c.asc"}}, true},
      {"to the end date",
       0,
       plain,
       D(2000, 1, 1, 0),
       D(2000, 1, 1, 1),
       {{D(2000, 1, 1, 0), "a.asc"}, {D(2000, 1, 1, 1), "b.asc"}},
       false},
      {"two additional columns",
       2,
       {"2000 1 1 0 x 1 a.asc", "2000 1 1 1 y 2 b.asc"},
       D(2000, 1, 1, 0),
       D(2000, 12, 31, 24),
       {{D(2000, 1, 1, 0), "a.asc"}, {D(2000, 1, 1, 1), "b.asc"}},
       true},
      {"row of year, month and day 0",
       0,
       {"2000 1 1 0 a.asc", "0 0 0 0 z.asc", "2000 1 1 1 b.asc"},
       D(2000, 1, 1, 0),
       D(2000, 12, 31, 24),
       {{D(2000, 1, 1, 0), "a.asc"}},
       true},
      {"two-digit years",
       0,
       {"84 1 1 0 a.asc", "84 1 1 1 b.asc"},
       D(1984, 1, 1, 0),
       D(1984, 12, 31, 24),
       {{D(1984, 1, 1, 0), "a.asc"}, {D(1984, 1, 1, 1), "b.asc"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file = bench.Write("grids.txt", GridList(c.rows));
    auto m = bench.Make(bench.Section(file + (c.extra > 0 ? " AdditionalColumns=" + std::to_string(c.extra) : ""), 9),
                        c.start, c.end);
    const StationSet& s = m->Stations(0);
    EXPECT_FALSE(s.gridList.isOpen());  // closed again after the search
    std::vector<GridStep> steps = {{s.date, s.gridFileName}};
    const std::size_t before = bench.Messages().size();
    while (!m->IsEndOfData() && steps.size() < 10) {
      m->ReadNextTimeStep();
      EXPECT_EQ(Text(m->GetMeteoDate()), Text(s.date));
      if (m->IsEndOfData()) {
        // The date and the name stay those of the last row; the list is closed.
        EXPECT_EQ(Text(s.date), Text(steps.back().date));
        EXPECT_EQ(s.gridFileName, steps.back().grid);
        EXPECT_FALSE(s.gridList.isOpen());
      } else {
        steps.push_back({s.date, s.gridFileName});
        EXPECT_TRUE(s.gridList.isOpen());  // open from the first advance on
      }
    }
    ASSERT_EQ(steps.size(), c.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(Text(steps[i].date), Text(c.steps[i].date));
      EXPECT_EQ(steps[i].grid, c.steps[i].grid);
    }
    const std::string printed = bench.Messages().substr(before);
    if (c.endsEarly) {
      ExpectEndReported(printed, file, c.steps.back().date);
    } else {
      EXPECT_EQ(printed, "");
    }
  }
}

TEST(MeteoInputsGridList, ListErrors) {
  struct Case {
    std::string name;
    std::vector<std::string> rows;
    int code;
    std::string message;  // with the file's path for %s
  };
  const std::vector<Case> cases = {
      {"start date missing",
       {"2000 1 1 1 a.asc", "2000 1 1 2 b.asc"},
       51,
       "\nfile %s dosnt contain date 1.1.2000, hour 0(feof)!\n"},
      {"start row names no grid", {"1999 12 31 23 a.asc", "2000 1 1 0"}, 49, "%s, line 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    const std::string file = bench.Write("grids.txt", GridList(c.rows));
    EXPECT_EQ(bench.MakeFails(bench.Section(file, 9)), c.code);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, file);
    EXPECT_NE(bench.Messages().find(message), std::string::npos) << bench.Messages();
  }
}

// ---------------------------------------------------------------------------
// Regression files, read on an interpolator of method 1 through its regression set 1
// (methods 2 and 3, which read them in the advance, are not in this version).

// One record: the date as written and a1, b1, h1, a2, b2, h2, a3, b3, c0, cx, cy.
struct RegressionRow {
  int year, month, day, hour;
  std::array<float, 11> values;
};

// Record i at hour i of 1.1.2000 with the coefficients i + 1/16, ..., i + 11/16.
RegressionRow Numbered(int i, ModelDate date) {
  RegressionRow row{date.year, date.month, date.day, date.hour, {}};
  for (int k = 0; k < 11; ++k) row.values[At(k)] = static_cast<float>(i) + static_cast<float>(k + 1) / 16.0f;
  return row;
}

std::string RegressionAscii(const std::vector<RegressionRow>& rows, const std::string& heading) {
  std::string text = heading + "\n";
  for (const RegressionRow& r : rows) {
    char line[400];
    int n = std::snprintf(line, sizeof line, "%d %d %d %d", r.year, r.month, r.day, r.hour);
    for (float v : r.values) n += std::snprintf(line + n, sizeof line - At(n), " %.4f", static_cast<double>(v));
    text += line;
    text += "   comment\n";
  }
  return text;
}

// 60-byte records: four 32-bit ints and eleven 32-bit floats, little-endian as the
// machines of the tests.
void WriteRegressionBinary(const std::string& path, const std::vector<RegressionRow>& rows) {
  static_assert(sizeof(float) == 4);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (const RegressionRow& r : rows) {
    const std::int32_t date[4] = {r.year, r.month, r.day, r.hour};
    ASSERT_EQ(std::fwrite(date, sizeof date[0], 4, file), 4u);
    ASSERT_EQ(std::fwrite(r.values.data(), sizeof(float), 11, file), 11u);
  }
  ASSERT_EQ(std::fclose(file), 0);
}

constexpr const char* kHeading = "jr mo tg st a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy";

// The coefficients of the set in the order of the file.
std::array<float, 11> Coefficients(const RegressionSet& r) {
  return {r.a[1], r.b[1], r.h1, r.a[2], r.b[2], r.h2, r.a[3], r.b[3], r.c0, r.cx, r.cy};
}

// An interpolator whose station file holds the start row, with regression set 1 on
// the file given.
std::unique_ptr<meteointerpol> RegressionHost(Bench& bench, const std::string& regressionFile, ModelDate start) {
  std::ostringstream row;
  row << start.year << " " << start.month << " " << start.day << " " << start.hour << " 5";
  const std::string stations = bench.Write("host.dat", StationText(1, {row.str()}));
  auto m = bench.Make(bench.Section(stations), start, D(start.year, 12, 31, 24));
  m->Regression(1).fileName = regressionFile;
  return m;
}

struct RegressionStep {
  ModelDate date;
  std::array<float, 11> values;
};

// The start record and every record after it until the data end; the advance that
// ends them leaves the date and the coefficients as they were.
std::vector<RegressionStep> RegressionWalk(meteointerpol& m, std::size_t most = 100) {
  std::vector<RegressionStep> steps;
  m.FindStartDateInRegressionFile(1);
  steps.push_back({m.GetMeteoDate(), Coefficients(m.Regression(1))});
  while (!m.IsEndOfData() && steps.size() <= most) {
    m.NextRegressionRecord(1);
    const RegressionStep now{m.GetMeteoDate(), Coefficients(m.Regression(1))};
    if (m.IsEndOfData()) {
      EXPECT_EQ(Text(now.date), Text(steps.back().date));
      EXPECT_EQ(now.values, steps.back().values);
    } else {
      steps.push_back(now);
    }
  }
  return steps;
}

// Writes the records in the form asked for; returns the path.
std::string WriteRegression(const Bench& bench, const std::vector<RegressionRow>& rows, bool ascii) {
  const std::string file = bench.basin.Path("regression.dat");
  if (ascii)
    bench.Write("regression.dat", RegressionAscii(rows, kHeading));
  else
    WriteRegressionBinary(file, rows);
  return file;
}

TEST(MeteoInputsRegression, AsciiAndBinaryReadAlike) {
  std::vector<RegressionRow> four;
  for (int i = 0; i < 4; ++i) four.push_back(Numbered(i, D(2000, 1, 1, i)));
  std::vector<RegressionRow> zero = four;
  zero[2] = RegressionRow{0, 0, 0, 5, four[2].values};
  struct Case {
    std::string name;
    std::vector<RegressionRow> records;
    int startHour;           // of 1.1.2000
    std::vector<int> taken;  // the records of the steps
  };
  const std::vector<Case> cases = {
      {"start record is the first", four, 0, {0, 1, 2, 3}},
      {"records before the start are passed over", four, 2, {2, 3}},
      {"start record is the last", four, 3, {3}},
      {"record of year, month and day 0", zero, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    for (const bool ascii : {true, false}) {
      SCOPED_TRACE(c.name + (ascii ? ", ASCII" : ", binary"));
      Bench bench;
      const std::string file = WriteRegression(bench, c.records, ascii);
      auto m = RegressionHost(bench, file, D(2000, 1, 1, c.startHour));
      const std::size_t before = bench.Messages().size();
      const std::vector<RegressionStep> steps = RegressionWalk(*m);
      EXPECT_EQ(m->Regression(1).ascii, ascii);
      ASSERT_EQ(steps.size(), c.taken.size());
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const RegressionRow& r = c.records[At(c.taken[i])];
        EXPECT_EQ(Text(steps[i].date), Text(D(r.year, r.month, r.day, r.hour)));
        EXPECT_EQ(steps[i].values, r.values);
      }
      // Elements 0 and 4 of a and b stay 0.
      const RegressionSet& set = m->Regression(1);
      EXPECT_EQ(set.a[0] + set.a[4] + set.b[0] + set.b[4], 0.0f);
      const std::string printed = bench.Messages().substr(before);
      EXPECT_NE(printed.find("looking for starting date 1.1.2000 for temperature in " + file), std::string::npos)
          << printed;
      // Without an end date of their own (that is the station file's) the records
      // end before the end of the run.
      ExpectEndReported(printed.substr(printed.find('\n') + 1), file, steps.back().date);
    }
  }
}

// Bytes 0, 1, 3 and 4 "j", "r", "m", "o" make an ASCII file (byte 2 any); other
// first bytes a binary one, in which the heading's text gives no date of the run.
TEST(MeteoInputsRegression, FormIsTakenFromTheFirstBytes) {
  struct Case {
    std::string heading;
    bool written;
    int code;
    bool ascii;
  };
  const std::vector<Case> cases = {
      {"jr mo tg st", true, 0, true},   {"jrXmo", true, 0, true},         {"jr\tmo dy hr", true, 0, true},
      {"Jr mo tg st", true, 51, false}, {"jr mm tg st", true, 51, false}, {"yr mo dy hr", true, 51, false},
      {"", false, 49, false},
  };
  const std::vector<RegressionRow> records = {Numbered(0, D(2000, 1, 1, 0)), Numbered(1, D(2000, 1, 1, 1))};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    Bench bench;
    const std::string file = bench.basin.Path("regression.dat");
    if (c.written) bench.Write("regression.dat", RegressionAscii(records, c.heading));
    auto m = RegressionHost(bench, file, D(2000, 1, 1, 0));
    EXPECT_EQ(ErrorCodeOf([&] { m->FindStartDateInRegressionFile(1); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(m->Regression(1).ascii, c.ascii);
      EXPECT_EQ(Coefficients(m->Regression(1)), records[0].values);
    } else if (c.code == 51) {
      EXPECT_NE(bench.Messages().find("\nEOF reached: " + file + ", date 1.1.2000, 0. h not found!\n"),
                std::string::npos)
          << bench.Messages();
    } else {
      EXPECT_NE(bench.Messages().find("\nerror opening file " + file), std::string::npos) << bench.Messages();
    }
  }
}

// Records come in blocks of 4095. After the start record, 4095 records fill one
// block and the refill after it finds none; 4097 need a second block of 2. Every
// record comes through in order in both forms, and the empty refill leaves the last.
TEST(MeteoInputsRegression, RefillsCrossTheBlocks) {
  for (const int after : {4095, 4097}) {
    std::vector<RegressionRow> records;
    ModelDate date = D(2000, 1, 1, 0);
    for (int i = 0; i <= after; ++i) {
      records.push_back(Numbered(i, date));
      date = NextHour(date);
    }
    for (const bool ascii : {true, false}) {
      SCOPED_TRACE(std::to_string(after) + (ascii ? ", ASCII" : ", binary"));
      Bench bench;
      const std::string file = WriteRegression(bench, records, ascii);
      auto m = RegressionHost(bench, file, D(2000, 1, 1, 0));
      EXPECT_EQ(m->Regression(1).capacity, 4095);
      const std::vector<RegressionStep> steps = RegressionWalk(*m, 5000);
      ASSERT_EQ(steps.size(), records.size());
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const RegressionRow& r = records[i];
        ASSERT_EQ(Text(steps[i].date), Text(D(r.year, r.month, r.day, r.hour))) << "record " << i;
        ASSERT_EQ(steps[i].values, r.values) << "record " << i;
      }
      EXPECT_EQ(m->Regression(1).buffered, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Two-digit years

// A year below 100 of a station file or grid list gets 1900 added, a year below
// 1000 of a regression file too (so 100 is 2000 there); the rest stay.
TEST(MeteoInputsYears, CenturiesOfEveryInput) {
  struct Case {
    int written;
    int station;     // station file and grid list
    int regression;  // both forms
  };
  const std::vector<Case> cases = {
      {84, 1984, 1984}, {0, 1900, 1900},    {99, 1999, 1999},   {100, 100, 2000},
      {999, 999, 2899}, {1000, 1000, 1000}, {2000, 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string y = std::to_string(c.written);
    {
      Bench bench;
      const std::string file = bench.Write("t.dat", StationText(1, {y + " 1 1 0 5", y + " 1 1 1 6"}));
      auto m = bench.Make(bench.Section(file), D(c.station, 1, 1, 0), D(c.station, 12, 31, 24));
      EXPECT_EQ(Text(m->GetMeteoDate()), Text(D(c.station, 1, 1, 0)));
      m->ReadNextTimeStep();
      EXPECT_EQ(Text(m->GetMeteoDate()), Text(D(c.station, 1, 1, 1)));
      EXPECT_EQ(m->Stations(0).current[1], 6);
    }
    {
      Bench bench;
      const std::string file = bench.Write("grids.txt", GridList({y + " 1 1 0 a.asc", y + " 1 1 1 b.asc"}));
      auto m = bench.Make(bench.Section(file, 9), D(c.station, 1, 1, 0), D(c.station, 12, 31, 24));
      EXPECT_EQ(Text(m->GetMeteoDate()), Text(D(c.station, 1, 1, 0)));
      m->ReadNextTimeStep();
      EXPECT_EQ(Text(m->GetMeteoDate()), Text(D(c.station, 1, 1, 1)));
      EXPECT_EQ(m->Stations(0).gridFileName, "b.asc");
    }
    for (const bool ascii : {true, false}) {
      SCOPED_TRACE(ascii ? "ASCII" : "binary");
      Bench bench;
      const std::vector<RegressionRow> records = {Numbered(0, D(c.written, 1, 1, 0)),
                                                  Numbered(1, D(c.written, 1, 1, 1))};
      const std::string file = WriteRegression(bench, records, ascii);
      auto m = RegressionHost(bench, file, D(c.regression, 1, 1, 0));
      const std::vector<RegressionStep> steps = RegressionWalk(*m);
      ASSERT_EQ(steps.size(), 2u);
      EXPECT_EQ(Text(steps[0].date), Text(D(c.regression, 1, 1, 0)));
      EXPECT_EQ(Text(steps[1].date), Text(D(c.regression, 1, 1, 1)));
    }
  }
}

}  // namespace
