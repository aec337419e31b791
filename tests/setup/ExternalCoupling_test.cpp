/*
 * Pins down the text rules of external coupling: which write codes accumulate values and call for
 * day, month or year copies, how the names of those copies and of renamed grids are built, and
 * which mode letters are valid. The tests call free functions with fixed input and share no state.
 */
#include "setup/ExternalCoupling.h"

#include <gtest/gtest.h>

namespace {

TEST(CouplingWriteCodes, AccumulationAndPeriodCopiesFollowTheCode) {
  struct Case {
    const char* code;
    bool accumulates, day, month, year;
  };
  // Codes match in full and by case: sum, Summe and MeanValue do not accumulate, although Sum and
  // Mean do. SumTotal_DY yields the day copy alone.
  const std::vector<Case> cases = {
      {"Sum", true, false, false, false},       {"Mean", true, false, false, false},
      {"SumTotal", true, false, false, false},  {"SumTotal_D", true, true, false, false},
      {"SumTotal_M", true, false, true, false}, {"SumTotal_Y", true, false, false, true},
      {"SumTotal_DM", true, true, true, false}, {"SumTotal_MY", true, false, true, true},
      {"SumTotal_DMY", true, true, true, true}, {"SumTotal_DY", true, true, false, false},
      {"Actual", false, false, false, false},   {"sum", false, false, false, false},
      {"Summe", false, false, false, false},    {"MeanValue", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coupling::Accumulates(c.code), c.accumulates) << c.code;
    EXPECT_EQ(coupling::HasDayCopy(c.code), c.day) << c.code;
    EXPECT_EQ(coupling::HasMonthCopy(c.code), c.month) << c.code;
    EXPECT_EQ(coupling::HasYearCopy(c.code), c.year) << c.code;
  }
}

TEST(CouplingFileNames, PeriodCopiesKeepTheDirectoryPart) {
  EXPECT_EQ(coupling::EndOfDayName("out/gw/recharge.grd", 2005, 3, 7),
            "out/gw/SumTotal_EndOf_Day_2005_03_07_recharge.grd");
  // A backslash ends the directory part just as a slash does.
  EXPECT_EQ(coupling::EndOfMonthName("out\\recharge.grd", 2005, 12), "out\\SumTotal_EndOf_Month_2005_12_recharge.grd");
  // The year is padded to four digits, 998 to 0998; without a directory part the prefix starts the
  // name.
  EXPECT_EQ(coupling::EndOfYearName("recharge.grd", 998), "SumTotal_EndOf_Year_0998_recharge.grd");
  EXPECT_EQ(coupling::RenamedGridName("in/gw.grd", 2005, 3, 7, 6, 12345), "in/gw.grd_2005_03_07_06_12345");
}

TEST(CouplingModeLetters, OnlyTheFiveLettersAreAccepted) {
  for (char letter : std::string("IHDMY")) EXPECT_TRUE(coupling::IsValidModeLetter(letter)) << letter;
  // The lower-case i is refused, so case matters.
  for (char letter : std::string("Xi \n0")) EXPECT_FALSE(coupling::IsValidModeLetter(letter)) << letter;
}

}  // namespace
