// Rule tables of reservoirs and abstractions: the day of the year with February at
// 28 days, the season of a day, the row below a value and the interpolation between
// rows, and the faults of a table caught where it is read (rows missing, volumes
// that fall, negative outflows, numbers missing), each named by table, row and
// column.

#include "routing/rule_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/reservoir_fixtures.h"

namespace {

using ::testing::HasSubstr;

const std::string kSection = "[abstraction_rule_reservoir_7]";
// Volumes 1e6, 2e6 and 5e6 m3, seasons to day 90, 273 and 365.
const std::string kTable = kSection +
                           "\n"
                           "3 90 273 365\n"
                           "1e6  2  1  2\n"
                           "2e6  6  3  6\n"
                           "5e6 30 15 30\n";

rules::RuleTable Read(const std::string& text, bool cap = false) {
  testsupport::OpenText file(text);
  std::ostringstream out;
  rules::FindSection(file.get(), kSection, out);
  return rules::ReadRuleTable(file.get(), {kSection, "volume", "outflow"}, cap, out);
}

TEST(RuleTable, DaysOfTheYearCountFebruaryAt28Days) {
  EXPECT_EQ(rules::DayOfYear(1, 1), 1);
  EXPECT_EQ(rules::DayOfYear(3, 31), 90);
  EXPECT_EQ(rules::DayOfYear(4, 10), 100);
  EXPECT_EQ(rules::DayOfYear(12, 31), 365);
  // 29 February is the day of 1 March.
  EXPECT_EQ(rules::DayOfYear(2, 29), rules::DayOfYear(3, 1));
  EXPECT_EQ(rules::DayOfYear(2, 29), 60);
}

TEST(RuleTable, ReadsRowsSeasonsAndSlopes) {
  const rules::RuleTable t = Read(kTable);
  ASSERT_EQ(t.rows, 3);
  ASSERT_EQ(t.columns, 3);
  EXPECT_EQ(t.dayLimit, (std::vector<int>{0, 90, 273, 365}));
  EXPECT_DOUBLE_EQ(t.Largest(), 5e6);
  EXPECT_FLOAT_EQ(t.slope[2][1], 2.0f / 1e6f);   // (3 - 1) / (2e6 - 1e6)
  EXPECT_FLOAT_EQ(t.slope[2][2], 12.0f / 3e6f);  // (15 - 3) / (5e6 - 2e6)
  EXPECT_FLOAT_EQ(t.slope[2][3], 0.0f);
  EXPECT_FALSE(t.capped);

  struct Case {
    int day;
    int column;
  };
  for (const Case c :
       {Case{1, 1}, Case{90, 1}, Case{91, 2}, Case{100, 2}, Case{273, 2}, Case{274, 3}, Case{365, 3}, Case{366, 3}})
    EXPECT_EQ(rules::SeasonColumn(t, c.day), c.column) << c.day;
}

TEST(RuleTable, OneSeasonWhenTheFirstLineHoldsTheRowCountAlone) {
  const rules::RuleTable t = Read(kSection + "\n2\n0 0\n1e6 4\n");
  EXPECT_EQ(t.columns, 1);
  EXPECT_EQ(t.dayLimit[1], 1);
  for (int day : {1, 180, 365}) EXPECT_EQ(rules::SeasonColumn(t, day), 1);
  EXPECT_NEAR(rules::Interpolate(t, 1, 0.5e6), 2.0, 1e-6);
}

TEST(RuleTable, TheValueBelowTheFirstRowIsZeroAndBetweenRowsInterpolated) {
  const rules::RuleTable t = Read(kTable);
  struct Case {
    double v;
    int row;
    double expected;  // season 2
  };
  const std::vector<Case> cases = {
      {0.5e6, 0, 0},                // below row 1: no row below, nothing (not row 1's 1 m3/s)
      {1e6, 0, 0},                  // at row 1: still none below
      {1.5e6, 1, 2},                // 1 + 0.5e6 * 2e-6
      {2e6, 1, 3},   {3e6, 2, 7},   // 3 + 1e6 * 4e-6
      {5e6, 2, 15},  {6e6, 2, 19},  // above the last row the last segment goes on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::RowBelow(t, c.v), c.row) << c.v;
    EXPECT_NEAR(rules::Interpolate(t, 2, c.v), c.expected, 1e-5) << c.v;
  }
}

TEST(RuleTable, TheBinarySearchFindsTheRowOfTheWalkFromTheTop) {
  // Equal volumes included: the walk from row r - 1 down takes the first row below.
  const rules::RuleTable t = Read(kSection + "\n6\n1 0\n2 1\n2 5\n3 6\n7 7\n9 9\n");
  for (double v = 0; v <= 10; v += 0.25) {
    int walk = 0;
    for (int j = t.rows - 1; j >= 1; --j)
      if (t.x[static_cast<std::size_t>(j)] < v) {
        walk = j;
        break;
      }
    EXPECT_EQ(rules::RowBelow(t, v), walk) << v;
  }
  EXPECT_FLOAT_EQ(t.slope[1][2], 0.0f);  // equal volumes
}

TEST(RuleTable, FaultsOfATableStopWhereItIsRead) {
  struct Case {
    const char* name;
    std::string body;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"rows missing at the end of the file", "3 90 365\n1e6 1 1\n2e6 2 2\n", 34,
       "the table holds 2 of its 3 rows (row 3 is missing)"},
      {"rows missing before the next section", "3 90 365\n1e6 1 1\n[next_section]\n", 34,
       "the table holds 1 of its 3 rows (row 2 is missing)"},
      {"no row count", "rows 3\n", 17, "line 1 holds no number of rows: rows 3"},
      {"no row", "0 90 365\n", 17, "line 1: the number of rows is 0; a table needs at least one row"},
      {"a volume that falls", "2 365\n2e6 1\n1e6 2\n", 17,
       "row 2, column 1: the volume 1e+06 is below that of row 1 (2e+06); the rows must ascend"},
      {"a negative outflow", "2 90 365\n1e6 1 1\n2e6 2 -2\n", 17, "row 2, column 3: the outflow -2 is negative"},
      {"an outflow missing", "2 90 365\n1e6 1 1\n2e6 2\n", 17,
       "row 2, column 3: outflow of season 2 is missing or not a number"},
      {"a word for a volume", "1 365\nfull 1\n", 17, "row 1, column 1: volume is missing or not a number"},
  };
  for (const Case& c : cases) {
    testsupport::OpenText file(kSection + "\n" + c.body);
    std::ostringstream out;
    rules::FindSection(file.get(), kSection, out);
    const int code = testsupport::ErrorCodeOf([&] {
      rules::ReadRuleTable(file.get(), {kSection, "volume", "outflow"}, false, out);
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(out.str(), "error in rule table " + kSection + ": " + c.message + "\n") << c.name;
  }
}

TEST(RuleTable, AMissingSectionStopsWith34) {
  testsupport::OpenText file("[other]\n1\n");
  std::ostringstream out;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { rules::FindSection(file.get(), kSection, out); }), 34);
  EXPECT_EQ(out.str(), "section " + kSection + " not found in control file\n");
}

TEST(RuleTable, TargetCapsOnePerSeasonOrNone) {
  const std::string body = "2 90 365\n1 0 0\n5 2 3\n";
  const rules::RuleTable capped = Read(kSection + "\n" + body + "TargetCap = 4 6\n", true);
  ASSERT_TRUE(capped.capped);
  EXPECT_FLOAT_EQ(capped.targetCap[1], 4);
  EXPECT_FLOAT_EQ(capped.targetCap[2], 6);
  EXPECT_FALSE(Read(kSection + "\n" + body, true).capped);
  EXPECT_FALSE(Read(kSection + "\n" + body + "[next]\n", true).capped);

  testsupport::OpenText file(kSection + "\n" + body + "TargetCap = 4\n");
  std::ostringstream out;
  rules::FindSection(file.get(), kSection, out);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] {
              rules::ReadRuleTable(file.get(), {kSection, "flow", "abstraction"}, true, out);
            }),
            17);
  EXPECT_THAT(out.str(), HasSubstr("the TargetCap line holds 1 of the 2 caps"));
}

}  // namespace
