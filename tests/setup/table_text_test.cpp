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

TEST(TableText, LinesAreReadInPiecesOfAtMost1199Characters) {
  testsupport::TempDir dir;
  const std::string path = dir / "lines";
  testsupport::WriteFile(path, std::string(1500, 'a') + "\nlast");
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(tabletext::ReadLine(file), std::string(1199, 'a'));
  EXPECT_EQ(tabletext::ReadLine(file), std::string(301, 'a') + "\n");
  EXPECT_EQ(tabletext::ReadLine(file), "last");
  EXPECT_FALSE(tabletext::ReadLine(file).has_value());
  std::fclose(file);
  EXPECT_EQ(tabletext::CutName(std::string(250, 'n')).size(), 199u);
}

}  // namespace
