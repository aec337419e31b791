#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "setup/landuse_table_entry.h"
#include "support/fixtures.h"

namespace {

using ::testing::HasSubstr;

// An entry of the method with the sample days and one value per sample in every
// series (element 0 repeats the last, as the readers store it); no altitude shift.
landuse_table_entry Entry(int method, const std::vector<int>& days, const std::vector<float>& values) {
  landuse_table_entry e;
  e.code = 10;
  e.method = method;
  e.sample_count = static_cast<int>(days.size());
  e.JulDays = {days.back() - 366};
  e.JulDays.insert(e.JulDays.end(), days.begin(), days.end());
  std::vector<float> series = {values.back()};
  series.insert(series.end(), values.begin(), values.end());
  for (auto* s : {&e.rsc, &e.rs_interception, &e.rs_evaporation, &e.Albedo, &e.LAI, &e.Z0, &e.VCF, &e.RootDepth})
    *s = series;
  e.AltDep.assign(series.size(), 0.0f);
  e.tstart_default = -1;
  if (method == 3 || method == 4 || method == 6) {
    e.first_tstart_sample = -1;
    for (int i = 1; i < e.sample_count; ++i)
      if (e.JulDays[static_cast<std::size_t>(i)] < 0) {
        e.first_tstart_sample = i;
        break;
      }
  }
  return e;
}

// A one-line entry: the monthly resistances 1..12 are 100 + 10 * month.
landuse_table_entry MonthlyEntry() {
  landuse_table_entry e = Entry(1, {1, 100, 200, 366}, {1, 2, 3, 4});
  e.rsc.assign(14, 0.0f);
  for (int m = 1; m <= 12; ++m) e.rsc[static_cast<std::size_t>(m)] = 100.0f + 10.0f * static_cast<float>(m);
  e.rsc[0] = e.rsc[12];
  e.rsc[13] = e.rsc[1];
  e.rs_evaporation = e.rsc;
  e.rs_interception = e.rsc;
  return e;
}

TEST(LanduseDays, JulianDayFollowsTheGregorianLeapYears) {
  struct Case {
    int day, month, year;
    int expected;  // 0 with code set: the call stops
    int february;
    int code;
  };
  const std::vector<Case> cases = {
      {1, 3, 2000, 61, 29, 0},  // divisible by 400
      {1, 3, 2004, 61, 29, 0},  // divisible by 4
      {1, 3, 1900, 60, 28, 0},  // divisible by 100, not by 400
      {1, 3, 2001, 60, 28, 0},    {1, 3, 2100, 60, 28, 0},
      {1, 1, 2001, 1, 28, 0},     {0, 1, 2001, 0, 28, 0},  // day 0 is still a Julian day
      {31, 12, 2000, 366, 29, 0}, {31, 12, 2001, 365, 28, 0},
      {1, 14, 2001, 335, 28, 0},  // at most eleven months are summed
      {32, 12, 2000, 0, 29, 150}, {-2, 1, 2001, 0, 28, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." + std::to_string(c.year));
    landuse_table_entry e;
    int result = -1;
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { result = e.JulianDayFromDate(c.day, c.month, c.year); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(result, c.expected);
    }
    EXPECT_EQ(calendar::GregorianFebruary(c.year), c.february);
  }
}

TEST(LanduseDays, AltitudeShiftsTheSampleDays) {
  std::ostringstream messages;
  landuse_table_entry e = Entry(2, {1, 100, 200, 366}, {1, 2, 3, 4});
  e.AltDep = {0.0f, 0.0f, -0.025f, 0.025f, 0.0f};
  // No shift at 400 m.
  EXPECT_EQ(e.Fixpoints(messages, 400.0f, -1), (std::vector<int>{0, 1, 100, 200, 366}));
  // 1000 m higher: -25 and +25 days.
  EXPECT_EQ(e.Fixpoints(messages, 1400.0f, -1), (std::vector<int>{0, 1, 75, 225, 366}));
  // 400 m lower: +10 and -10 days.
  EXPECT_EQ(e.Fixpoints(messages, 0.0f, -1), (std::vector<int>{0, 1, 110, 190, 366}));
  // Integer part towards zero: -25.975 gives -25.
  EXPECT_EQ(e.Fixpoints(messages, 1439.0f, -1)[2], 75);
  EXPECT_EQ(e.Fixpoints(messages, 1439.0f, -1)[3], 225);

  // The interval search after the shift: day 80 lies before the shifted sample 2 at 1400 m.
  EXPECT_EQ(e.FindFixpointInterval(messages, 80, 400.0f, -1), 2);
  EXPECT_EQ(e.FindFixpointInterval(messages, 80, 1400.0f, -1), 3);
  EXPECT_EQ(e.FindFixpointInterval(messages, 1, 1400.0f, -1), 1);
  EXPECT_EQ(e.FindFixpointInterval(messages, 366, 0.0f, -1), 4);
  // After the last fix point: n + 1.
  EXPECT_EQ(Entry(2, {1, 100, 300}, {1, 2, 3}).FindFixpointInterval(messages, 330, 400.0f, -1), 4);
  EXPECT_TRUE(messages.str().empty());
}

TEST(LanduseDays, ValuesBetweenTwoSamplesAndOverTheYearEnd) {
  std::ostringstream messages;
  struct Case {
    std::vector<int> days;
    std::vector<float> values;
    int julianDay;
    float expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      // (90 - 1) / (180 - 1) of the way from 1 to 5: 1 + 4 * 89 / 179
      {{1, 180, 366}, {1, 5, 2}, 90, 2.98882681f, "between samples 1 and 2"},
      {{1, 180, 366}, {1, 5, 2}, 180, 5.0f, "on a sample day"},
      {{1, 180, 366}, {1, 5, 2}, 1, 1.0f, "on the first sample"},
      // Samples 30, 180, 300; fixpoints[0] = 300 - 366 = -66. Day 330 is day -36 of
      // the next year: 30 of 96 days from the last sample (3) to the first (1).
      {{30, 180, 300}, {1, 5, 3}, 330, 2.375f, "after the last sample"},
      // Day 10: 76 of 96 days from the last sample of the year before to the first.
      {{30, 180, 300}, {1, 5, 3}, 10, 1.41666667f, "before the first sample"},
      {{30, 180, 300}, {1, 5, 3}, 300, 3.0f, "on the last sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    landuse_table_entry e = Entry(2, c.days, c.values);
    EXPECT_FLOAT_EQ(e.GetLAI(messages, c.julianDay, 400.0f, 1, 1, 1), c.expected);
    EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, c.julianDay, 28, 400.0f, 1, 1, 1), c.expected);
  }
  EXPECT_FLOAT_EQ(LinearInterpolateFloat(1, 1, 180, 5, 90), 2.98882681f);
  EXPECT_FLOAT_EQ(LinearInterpolateFloat(0, 2, 10, 4, 5), 3.0f);
}

TEST(LanduseDays, AltitudeShiftedSamplesAreOrdinaryDays) {
  std::ostringstream messages;
  struct Case {
    int method;
    std::vector<int> days;
    std::vector<float> values;
    std::vector<float> altDep;
    float altitude;
    float startDay;  // the cell's "Pheno_start" (methods 3, 4 and 6)
    int julianDay;
    float expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      // 320 m with AltDep 0.025 moves sample 1 from day 1 to day -1 (fix points -1,
      // 100, 200, 366): day 50 lies 51 of 101 days from sample 1 (10) to sample 2 (20).
      {2, {1, 100, 200, 366}, {10, 20, 30, 40}, {0, 0.025f, 0, 0, 0}, 320, -1, 50, 1520.0f / 101, "day 50 after -1"},
      {2, {1, 100, 200, 366}, {10, 20, 30, 40}, {0, 0.025f, 0, 0, 0}, 320, -1, 1, 1030.0f / 101, "day 1 after -1"},
      // The same shift before a phenological start on day 100 (fix points -1, 100,
      // 130, 366): sample 1 is held until the start, then the values rise.
      {3, {1, -1, 30, 366}, {10, 10, 50, 20}, {0, 0.025f, 0, 0, 0}, 320, 100, 50, 10, "held until the start"},
      {3, {1, -1, 30, 366}, {10, 10, 50, 20}, {0, 0.025f, 0, 0, 0}, 320, 100, 115, 30, "half way after the start"},
      // 1400 m with AltDep -0.025 moves the last sample from day 340 to 315; the year
      // before ends there too (315 - 366 = -51). Day 330 is day -36: 15 of 81 days
      // from sample 3 (3) to sample 1 (1); day 10 is 61 of 81 days on.
      {2, {30, 180, 340}, {1, 5, 3}, {0, 0, 0, -0.025f}, 1400, -1, 330, 213.0f / 81, "after the shifted last sample"},
      {2, {30, 180, 340}, {1, 5, 3}, {0, 0, 0, -0.025f}, 1400, -1, 10, 121.0f / 81, "before the first sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    landuse_table_entry e = Entry(c.method, c.days, c.values);
    e.AltDep = c.altDep;
    FloatGrid start(1, 1);
    start[1][1] = c.startDay;
    const std::vector<FloatGrid*> starts = {nullptr, &start};
    e.Pheno_start = &starts;
    const float value = e.GetLAI(messages, c.julianDay, c.altitude, 1, 1, 1);
    EXPECT_FLOAT_EQ(value, c.expected);
    EXPECT_GE(value, *std::min_element(c.values.begin(), c.values.end()));
    EXPECT_LE(value, *std::max_element(c.values.begin(), c.values.end()));
    EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, c.julianDay, 28, c.altitude, 1, 1, 1), c.expected);
  }
  EXPECT_TRUE(messages.str().empty());
}

TEST(LanduseDays, OneLineEntryInterpolatesMonthlyResistances) {
  std::ostringstream messages;
  landuse_table_entry e = MonthlyEntry();
  struct Case {
    int day, month, year;
    float expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      {15, 3, 2001, 130.0f, "15 March: the March value"},
      {1, 3, 2001, 125.0f, "1 March: 14 of 28 days after 15 February"},
      // 1 March 2000: 15 of 29 days after 15 February: 15/29 * 130 + 14/29 * 120
      {1, 3, 2000, 125.1724138f, "leap year"},
      // 10 of 31 days from 15 December (220) to 15 January (110, element 13)
      {25, 12, 2001, 184.516129f, "December to January of the next year"},
      // 17 of 31 days from 15 December of the year before (element 0) to 15 January
      {1, 1, 2001, 159.677419f, "1 January from December of the year before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FLOAT_EQ(e.GetRsc(messages, c.day, c.month, c.year, 400.0f, 1, 1, 1), c.expected);
    EXPECT_FLOAT_EQ(e.GetRsEvaporation(messages, c.day, c.month, c.year, 400.0f, 1, 1, 1), c.expected);
    EXPECT_FLOAT_EQ(e.GetRsInterception(messages, c.day, c.month, c.year, 400.0f, 1, 1, 1), c.expected);
  }
  // By Julian day: 74 is 15 March in a common year; 366 is taken as day 1, and so is
  // day 0 (day 0 of January): both give the value of 1 January above.
  EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, 74, 28, 400.0f, 1, 1, 1), 130.0f);
  EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, 366, 28, 400.0f, 1, 1, 1), 159.677419f);
  EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, 0, 28, 400.0f, 1, 1, 1), 159.677419f);
  // The other parameters of a one-line entry follow its four sample days.
  EXPECT_FLOAT_EQ(e.GetLAI(messages, 150, 400.0f, 1, 1, 1), 2.5f);

  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.MonthlyValue(e.rsc, 1, 13, 28); }), 154);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.MonthlyValue(e.rsc, 1, 0, 28); }), 154);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.MonthlyValueByJulianDay(e.rsc, -3, 28); }), 153);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.GetRsc(messages, 40, 12, 2001, 400.0f, 1, 1, 1); }), 150);
}

TEST(LanduseDays, PhenologicalStartMovesTheStartSample) {
  std::ostringstream messages;
  // Sample 2 is the phenological start (marker -1), sample 3 lies 30 days after it.
  landuse_table_entry e = Entry(3, {1, -1, 30, 366}, {1, 1, 5, 2});
  EXPECT_EQ(e.first_tstart_sample, 2);
  FloatGrid start(1, 1);
  const std::vector<FloatGrid*> starts = {nullptr, &start};
  e.Pheno_start = &starts;

  start[1][1] = -1;  // not found yet: the value of sample 1 is held
  EXPECT_EQ(e.StartDayOfCell(1, 1, 1), -1);
  EXPECT_FLOAT_EQ(e.GetLAI(messages, 200, 400.0f, 1, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, 200, 28, 400.0f, 1, 1, 1), 1.0f);

  start[1][1] = 100.7f;  // start on day 100: fix points 1, 100, 130, 366
  EXPECT_EQ(e.FindFixpointInterval(messages, 90, 400.0f, e.StartDayOfCell(1, 1, 1)), 2);
  EXPECT_EQ(e.Fixpoints(messages, 400.0f, e.StartDayOfCell(1, 1, 1)), (std::vector<int>{0, 1, 100, 130, 366}));
  EXPECT_FLOAT_EQ(e.GetLAI(messages, 90, 400.0f, 1, 1, 1), 1.0f);   // held until the start
  EXPECT_FLOAT_EQ(e.GetLAI(messages, 115, 400.0f, 1, 1, 1), 3.0f);  // half way from 1 to 5
  EXPECT_FLOAT_EQ(e.GetLAI(messages, 130, 400.0f, 1, 1, 1), 5.0f);
  // The altitude shifts the other samples, not the start and the sample after it;
  // the year before ends where the shifted last sample lies (356 - 366).
  e.AltDep = {0.0f, 0.0f, 1.0f, 1.0f, -0.01f};
  EXPECT_EQ(e.Fixpoints(messages, 1400.0f, 100), (std::vector<int>{-10, 1, 100, 130, 356}));
  EXPECT_TRUE(messages.str().empty());
}

TEST(LanduseDays, FixPointOutsideTheYearStopsWithItsMessage) {
  struct Case {
    int method;
    std::vector<int> days;
    std::vector<float> altDep;
    float altitude;
    int startDay;
    std::string message;
  };
  const std::vector<Case> cases = {
      {2,
       {1, 100, 366},
       {0, 0, 1, 0},
       1000,
       -1,
       "\n---ERROR--\naltitude correction resulted in a Julian day of 700 for fix point 2 (JD should be between 1 "
       "and 366)\n"},
      {3,
       {1, -1, 30, 366},
       {0, 0, 0, 0, 0},
       400,
       367,
       "\n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian day of 367 for fix point 2"},
      {3,
       {1, -1, 30, 366},
       {0, 0, 0, 0, 0},
       400,
       350,
       "\n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of 380 for fix point "
       "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::ostringstream messages;
    landuse_table_entry e = Entry(c.method, c.days, std::vector<float>(c.days.size(), 1.0f));
    e.AltDep = c.altDep;
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.Fixpoints(messages, c.altitude, c.startDay); }), 152);
    EXPECT_THAT(messages.str(), HasSubstr(c.message));
  }

  // The root depth names the cell; the other parameters do not.
  landuse_table_entry e = Entry(2, {1, 100, 366}, {1, 1, 1});
  e.AltDep = {0, 0, 1, 0};
  std::ostringstream lai;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.GetLAI(lai, 50, 1000.0f, 1, 3, 4); }), 152);
  EXPECT_THAT(lai.str(), ::testing::Not(HasSubstr("Coordinates")));
  std::ostringstream root;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.GetRootDepth(root, 50, 1000.0f, 2, 3, 4); }), 152);
  EXPECT_THAT(root.str(), HasSubstr("(JD should be between 1 and 366)\nCoordinates: i=3, j=4\nLayer=2\nAltitude=1000m"
                                    "\nJulday=50\nLanduse Code=10\nTStart=-1\n"));
}

TEST(LanduseDays, FixPointsFoundOnceGiveTheSameValues) {
  landuse_table_entry e = Entry(2, {1, 100, 200, 366}, {1, 2, 3, 4});
  e.AltDep = {0.0f, 0.0f, -0.025f, 0.025f, 0.0f};
  const landuse_table_entry searched = e;
  // Cell (1, 1) at 1439 m, cell (1, 2) at 0 m; cell (1, 3) has none.
  FixpointCells cells;
  cells.nrows = 1;
  cells.ncols = 3;
  cells.layers = {{}, {{5, 1439.0f}, {6, 0.0f}, {}}};
  std::vector<int> groups(8);
  ASSERT_TRUE(e.ShiftedFixpoints(1439.0f, groups.data()));
  ASSERT_TRUE(e.ShiftedFixpoints(0.0f, groups.data() + 4));
  e.SetFixpointGroups(&cells, 5, groups);
  std::ostringstream messages;
  for (const int day : {1, 2, 74, 75, 76, 150, 225, 300, 365, 366}) {
    for (const auto& [col, altitude] : std::vector<std::pair<int, float>>{{1, 1439.0f}, {2, 0.0f}, {3, 700.0f}}) {
      SCOPED_TRACE(std::to_string(day) + " " + std::to_string(col));
      for (auto get : {&landuse_table_entry::GetLAI, &landuse_table_entry::GetAlbedo})
        EXPECT_EQ((e.*get)(messages, day, altitude, 1, 1, col), (searched.*get)(messages, day, altitude, 1, 1, col));
    }
  }
  // Another altitude than the one found for the cell is searched, with its message.
  e.AltDep[2] = 1.0f;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { e.GetLAI(messages, 50, 1000.0f, 1, 1, 1); }), 152);
  EXPECT_THAT(messages.str(), HasSubstr("altitude correction resulted in a Julian day of"));
}

// A cell's array of reached days for the per-cell path, in a one-cell grid.
struct CellDays {
  explicit CellDays(const std::vector<float>& days) : grid(1, 1, static_cast<int>(days.size()) - 1) {
    for (std::size_t k = 0; k < days.size(); ++k) grid(1, 1)[k] = days[k];
    grids = {nullptr, &grid};
    sums = {nullptr, &sum};
  }
  Grid3D grid;
  FloatGrid sum{1, 1};
  std::vector<Grid3D*> grids;
  std::vector<FloatGrid*> sums;
};

TEST(LanduseDays, PerCellSampleDaysNeverExtrapolate) {
  std::ostringstream messages;
  struct Case {
    int method;
    std::vector<float> cell;     // element 0 a forcing threshold, then the reached days
    std::vector<float> forcing;  // ForcingThreshold of a method-5 entry
    float forcingSum;
    int julianDay;
    float expected;
    const char* why;
  };
  // Samples (table days 1, 120, 200, 366) with the values 10, 20, 30, 40.
  const std::vector<Case> cases = {
      {6, {0, 1, 100, 200, 366}, {}, 0, 150, 25.0f, "between two reached days"},
      {6, {0, 1, 100, 200, 366}, {}, 0, 100, 20.0f, "on a reached day"},
      // Sample 3 not reached (its day negative): the value of sample 2 is held
      // where plain interpolation towards day -1 gives 20 + 10 * 50 / -101.
      {6, {0, 1, 100, -1, 366}, {}, 0, 150, 20.0f, "towards a sample not reached"},
      {5, {0, 1, -1, -1, 366}, {-1, -1, 0, -1, -1}, 0, 50, 10.0f, "first sample reached, second not"},
      // Before the first reached day the interval starts at the table's last
      // sample of the year before (366 - 366 = 0), not at the threshold 150.
      {6, {150, 10, 100, 200, 366}, {}, 0, 5, 25.0f, "before the first sample"},
      // Past the last reached day its value is held (all samples reached before day 300).
      {6, {0, 1, 100, 200, 250}, {}, 0, 300, 40.0f, "after the last reached sample"},
      // Method 5: the forcing sum stands in for the day, from the threshold passed
      // last (100) to the next threshold (200); a sum below it holds the value.
      {5, {100, 1, 60, -1, 366}, {-1, -1, 100, 200, -1}, 150, 80, 25.0f, "forcing half way"},
      {5, {100, 1, 60, -1, 366}, {-1, -1, 100, 200, -1}, 50, 80, 20.0f, "forcing below the threshold passed"},
      {5, {100, 1, 60, -1, 366}, {-1, -1, 100, 200, -1}, 250, 80, 30.0f, "forcing beyond the next threshold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    landuse_table_entry e = Entry(c.method, {1, 120, 200, 366}, {10, 20, 30, 40});
    if (!c.forcing.empty()) e.ForcingThreshold = c.forcing;
    CellDays days(c.cell);
    days.sum[1][1] = c.forcingSum;
    e.MultipleStartTimes = &days.grids;
    e.SumOfForcingUnits = &days.sums;
    EXPECT_FLOAT_EQ(e.GetLAI(messages, c.julianDay, 400.0f, 1, 1, 1), c.expected);
    EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, c.julianDay, 28, 400.0f, 1, 1, 1), c.expected);
  }
}

TEST(LanduseDays, CanopyResistanceOfMethod6IsNotHeldButNeverExtrapolates) {
  std::ostringstream messages;
  // Without the per-cell grids method 6 keeps its table days: sample 2 is the
  // start marker (-1). Day 50 lies in the interval towards it.
  landuse_table_entry e = Entry(6, {1, -1, 100, 366}, {80, 50, 60, 70});
  EXPECT_EQ(e.FindFixpointInterval(messages, 50, 400.0f, -1), 2);
  EXPECT_FLOAT_EQ(e.GetLAI(messages, 50, 400.0f, 1, 1, 1), 80.0f);
  // Interpolating towards day -1 would give 25.5 * 80 - 24.5 * 50 = 815.
  EXPECT_FLOAT_EQ(e.GetRscByJulianDay(messages, 50, 28, 400.0f, 1, 1, 1), 80.0f);
}

TEST(LanduseDays, BalanceVegetationPeriod) {
  std::ostringstream messages;
  struct Case {
    int start, stop;
    int julianDay;
    float inPeriod, stopDay;
  };
  // Fix points 10, 60, 120, 180, 240, 300.
  const std::vector<Case> cases = {
      {0, 0, 120, 0, 0},     // no period
      {2, 4, 60, 60, -1},    // the day of sample 2 begins the period
      {2, 4, 61, -1, -1},    // only on the day of a fix point
      {2, 4, 120, 120, -1},  // sample 3 lies in it
      {2, 4, 180, -1, 180},  // sample 4 ends it
      {5, 2, 240, 240, -1},  // wrapping period: samples 5 and 6
      {5, 2, 300, 300, -1}, {5, 2, 10, -1, -1}, {5, 2, 60, -1, 60}, {5, 2, 330, -1, -1},  // after the last fix point
  };
  landuse_table_entry e = Entry(2, {10, 60, 120, 180, 240, 300}, {1, 2, 3, 4, 5, 6});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.stop) + " day " + std::to_string(c.julianDay));
    e.StartVegetationPeriodForBalance = c.start;
    e.StopVegetationPeriodForBalance = c.stop;
    EXPECT_EQ(e.IsInBalanceVegetationPeriod(1, 1, 1, messages, c.julianDay, 400.0f), c.inPeriod);
    EXPECT_EQ(e.IsBalanceVegetationStop(1, 1, 1, messages, c.julianDay, 400.0f), c.stopDay);
  }

  // Per-cell path: the period has begun once the day of its first sample is reached.
  landuse_table_entry cell = Entry(6, {1, 100, 200, 366}, {1, 2, 3, 4});
  CellDays days({0, 1, 90, 210, 366});
  cell.MultipleStartTimes = &days.grids;
  cell.StartVegetationPeriodForBalance = 2;
  cell.StopVegetationPeriodForBalance = 3;
  EXPECT_EQ(cell.IsInBalanceVegetationPeriod(1, 1, 1, messages, 89, 400.0f), -1.0f);
  EXPECT_EQ(cell.IsInBalanceVegetationPeriod(1, 1, 1, messages, 95, 400.0f), 95.0f);
  EXPECT_EQ(cell.IsBalanceVegetationStop(1, 1, 1, messages, 209, 400.0f), -1.0f);
  EXPECT_EQ(cell.IsBalanceVegetationStop(1, 1, 1, messages, 210, 400.0f), 210.0f);
}

}  // namespace
