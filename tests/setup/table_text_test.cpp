#include "setup/table_text.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace {

TEST(SplitString, WordsAndEmptyWords) {
  struct Case {
    std::string text;
    std::string delimiters;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {" 1  2", "\t ;,", {"1", "", "2"}},  // only the first run of delimiters is skipped
      {"1,2;", "\t ;,", {"1", "2"}},
      {";; ,", "\t ;,", {}},
      {"", "\t ;,", {}},
      {"\"a b\" c", " ", {"\"a b\"", "", "c"}},        // a quoted word runs to its closing quote
      {"\"a\\\"b\" c", " ", {"\"a\\\"b\"", "", "c"}},  // a quote after one backslash does not end it
      {"\"a\\\\\"b", " ", {"\"a\\\\\"", "b"}},         // a quote after two backslashes does
      {"x \"open end", " ", {"x", "\"open end"}},      // no closing quote: to the end of the text
      {"\"a b\"", " \"", {"a", "b"}},                  // a quote among the delimiters is one
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"left over"};
    EXPECT_EQ(SplitString(c.text, c.delimiters, words), static_cast<int>(c.words.size())) << c.text;
    EXPECT_EQ(words, c.words) << c.text;
  }
}

TEST(TableText, KeyValues) {
  const std::string text = "{ a = 1 2 3; b=4.5 ; c = 7x; d 8; LAI = 1; LAI = 2; }";
  EXPECT_EQ(tabletext::FirstValueText(text, "a"), " 1 2 3");
  EXPECT_EQ(tabletext::FirstValueText(text, "LAI"), " 1");  // the first occurrence counts
  EXPECT_FALSE(tabletext::FirstValueText(text, "z").has_value());
  EXPECT_DOUBLE_EQ(tabletext::DecimalValue(*tabletext::FirstValueText(text, "b")), 4.5);
  EXPECT_EQ(tabletext::DecimalInt(*tabletext::FirstValueText(text, "c")), 7);
  EXPECT_EQ(tabletext::DecimalInt(" none"), 0);
  // "d" has no "=" of its own: its value is that of the next pair.
  EXPECT_EQ(tabletext::FirstValueText(text, "d 8"), " 1");

  std::vector<float> series(4, -1.0f);
  EXPECT_EQ(ReadFloatSeries(text, "a", series, 3), 3);
  EXPECT_EQ(series, (std::vector<float>{3, 1, 2, 3}));
  EXPECT_EQ(ReadFloatSeries(text, "b", series, 3), 1);  // short: the caller decides
  EXPECT_EQ(ReadFloatSeries(text, "z", series, 3), -1);

  double value = -1;
  EXPECT_TRUE(ReadDoubleParameter(text, "b", value));
  EXPECT_DOUBLE_EQ(value, 4.5);
  EXPECT_FALSE(ReadDoubleParameter("{ q = abc; }", "q", value));
  EXPECT_DOUBLE_EQ(value, 4.5);

  int count = -1;
  std::vector<int> list;
  EXPECT_TRUE(ReadIntList("L", "{ L = 3, 5 6,x, 7; }", count, list));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list, (std::vector<int>{3, 3, 5, 7}));
  EXPECT_FALSE(ReadIntList("M", "{ L = 3; }", count, list));
  EXPECT_EQ(list, (std::vector<int>{0}));
}

// Lines are read whole; a line of more than 1199 characters (its line end
// included) and a name of more than 199 characters are beyond the table limits.
TEST(TableText, WholeLinesAndTheLimitsOfLinesAndNames) {
  testsupport::TempDir dir;
  const std::string path = dir / "lines";
  testsupport::WriteFile(path, std::string(1500, 'a') + "\n" + std::string(1198, 'b') + "\nlast");
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  const std::optional<std::string> longLine = tabletext::ReadLine(file);
  EXPECT_EQ(longLine, std::string(1500, 'a') + "\n");
  EXPECT_TRUE(tabletext::LineTooLong(*longLine));
  const std::optional<std::string> fitting = tabletext::ReadLine(file);
  EXPECT_EQ(fitting, std::string(1198, 'b') + "\n");
  EXPECT_FALSE(tabletext::LineTooLong(*fitting)) << "1198 characters and the line end fit";
  EXPECT_EQ(tabletext::ReadLine(file), "last");
  EXPECT_FALSE(tabletext::ReadLine(file).has_value());
  std::fclose(file);
  EXPECT_TRUE(tabletext::LineTooLong(std::string(1199, 'c') + "\n"));
  EXPECT_FALSE(tabletext::LineTooLong(std::string(1199, 'c')));

  EXPECT_EQ(tabletext::CheckedName(std::string(199, 'n'), "land use", 7), std::string(199, 'n'));
  try {
    tabletext::CheckedName(std::string(200, 'n'), "land use", 7);
    ADD_FAILURE() << "a name of 200 characters passed";
  } catch (const tabletext::EntryError& error) {
    EXPECT_STREQ(error.what(), "the name of land use 7 holds more than 199 characters\n");
  }
}

}  // namespace
