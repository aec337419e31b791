/*
 * Checks how modelobject reads a control file, keeps grids in a GridTable, and handles dates and
 * the log. A control file is written to a temporary directory and opened, FindSection moves to a
 * head, and each read then takes one value from the front of a line and leaves the rest in the
 * line buffer, so reads depend on the order of the calls before them. Grid tests register records
 * by index and look them up by label. Failures are checked twice: by the code that ErrorCodeOf
 * returns and by the text collected in the stream given to the object.
 */
#include "framework/modelobject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/arithmetic.h"
#include "support/fixtures.h"

namespace {

using testsupport::ErrorCodeOf;

using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Makes opening and closing the control file callable from the tests. The module name set here is
// what the expected error texts end in, and the 5 and 4 of the geometry agree with the grids of 4
// rows and 5 columns that GridTableTest allocates.
class TestObject : public modelobject {
 public:
  TestObject(std::ostream& out, const std::string& file, GridTable* table = nullptr) : modelobject(out, file) {
    SetModuleName("snow_model");
    SetGridTable(table);
    SetGeometry(GridGeometry{5, 4, 0, 0, 0, 0});
  }
  using modelobject::CloseControlFile;
  using modelobject::OpenControlFile;
};

// The order of the sections matters: a second read after the 5 runs into the "[numbers]" head,
// which one test uses as an unreadable value. The two lines before "hello", one empty and one of
// spaces, are both blank lines to skip.
const char* const kControlFile =
    "[alpha]\n"
    "12 # a comment after the value\n"
    "3.5 free text\n"
    "\n"
    "   \n"
    "hello  rest of the line\n"
    "4 5 a pair\n"
    "[beta] a comment after the head\n"
    "7\n"
    "[gamma]glued\n"
    "5\n"
    "[numbers]\n"
    "abc\n"
    "[pair]\n"
    "3 x\n"
    "[last]";

// The member order is needed: object is built from out and dir, so both must be declared before
// it. The file is written before it is opened, and a failed open in SetUp keeps the test body from
// running.
class ControlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "run.cntrl", kControlFile);
    ASSERT_TRUE(object.OpenControlFile());
  }
  TempDir dir;
  std::ostringstream out;
  TestObject object{out, dir / "run.cntrl"};
};

TEST_F(ControlFileTest, ValuesStandFirstOnTheirLinesAfterTheSectionHead) {
  ASSERT_TRUE(object.FindSection("[alpha]", true));
  int i = 0;
  float f = 0;
  std::string word;
  EXPECT_EQ(object.ReadParameter(i, "an int "), 1);
  EXPECT_EQ(i, 12);
  // The buffer starts directly behind the value, so the blank before the comment is still in it.
  // The line is used up by then, and the next read begins on the following line.
  EXPECT_EQ(object.LineBuffer(), " # a comment after the value");
  EXPECT_EQ(object.ReadParameter(f, "a float "), 1);
  EXPECT_FLOAT_EQ(f, 3.5f);
  // Blank lines before a value are skipped.
  EXPECT_EQ(object.ReadParameter(word, "a word "), 1);
  EXPECT_EQ(word, "hello");
  EXPECT_EQ(object.LineBuffer(), "  rest of the line");
  long a = 0;
  double b = 0;
  // The return value counts the values read, here 2, and the two targets may differ in type.
  EXPECT_EQ(object.ReadParameterPair(a, b, "a pair "), 2);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5.0);

  // A head followed by a comment is found; one with text glued to its bracket is not.
  ASSERT_TRUE(object.FindSection("[beta]", true));
  EXPECT_EQ(object.ReadParameter(i, "an int "), 1);
  EXPECT_EQ(i, 7);
  // A head is compared with the whole first word of a line. The same line is found further down
  // when "[gamma]glued" is asked for.
  EXPECT_FALSE(object.FindSection("[gamma]", false));
  // "[alpha]" stands before the section read last, so it can only be found if the search covers
  // the file from its beginning again.
  EXPECT_TRUE(object.FindSection("[alpha]", false)) << "sections are found again after a miss";
  EXPECT_EQ(out.str(), "");
}

// The second argument decides what a miss does: with false the call just returns false, with true
// it writes the message and stops.
TEST_F(ControlFileTest, MissingSectionsStopWithCode17) {
  EXPECT_FALSE(object.FindSection("[snow_model]", false));
  EXPECT_EQ(ErrorCodeOf([&] { object.FindSection("[snow_model]", true); }), 17);
  // The message appears once although two searches missed, because the search that passed false
  // writes nothing.
  EXPECT_EQ(out.str(), "error in control file, [snow_model](EOF)not found!\n");
  // A head on the last line without a line end counts as not found.
  EXPECT_FALSE(object.FindSection("[last]", false));
}

// The caller's text is completed with the module name, which is why it ends in "for ". The error
// itself goes to the object's stream, while the details of the failed read go to standard output
// and have to be captured there.
TEST_F(ControlFileTest, UnreadableValueStopsWithCode17AndDiagnostics) {
  ASSERT_TRUE(object.FindSection("[numbers]", true));
  int i = 0;
  std::string diagnostics;
  {
    CaptureStdout capture;
    EXPECT_EQ(ErrorCodeOf([&] { object.ReadParameter(i, "flow control parameter for "); }), 17);
    diagnostics = capture.str();
  }
  EXPECT_EQ(out.str(), "error in control file, flow control parameter for snow_modelnot found!\n");
  EXPECT_THAT(diagnostics, HasSubstr(" Status of read statement: 0\n"));
  EXPECT_THAT(diagnostics, HasSubstr("     Format of input read: %d\n"));
  // The word that failed to convert has not been used up, so it can still be shown as the next
  // line.
  EXPECT_THAT(diagnostics, HasSubstr("  Next line in Tarvel control file: abc\n\n\n"));

  ASSERT_TRUE(object.FindSection("[pair]", true));
  int a = 0, b = 0;
  // "3 x" yields one value of two; a partly read pair is an error just like an unreadable one.
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadParameterPair(a, b, "two values "); }), 17);

  // A value read where the next section's head stands fails with status 0 (a word,
  // not the end of the file).
  ASSERT_TRUE(object.FindSection("[gamma]glued", true));
  int x = 0;
  EXPECT_EQ(object.ReadParameter(x, "x "), 1);
  EXPECT_EQ(x, 5);
  float y = 0;
  {
    CaptureStdout capture;
    EXPECT_EQ(ErrorCodeOf([&] { object.ReadParameter(y, "y "); }), 17);
    EXPECT_THAT(capture.str(), HasSubstr(" Status of read statement: 0\n"));
  }
}

// Nothing follows the head, so the status is -1, where a word that is no number gives 0.
TEST(ControlFile, ReadAtEndOfFileReportsStatusEof) {
  TempDir dir;
  WriteFile(dir / "end.cntrl", "[only]\n");
  std::ostringstream out;
  TestObject object(out, dir / "end.cntrl");
  ASSERT_TRUE(object.OpenControlFile());
  ASSERT_TRUE(object.FindSection("[only]", true));
  int i = 0;
  CaptureStdout capture;
  EXPECT_EQ(ErrorCodeOf([&] { object.ReadParameter(i, "time interval for "); }), 17);
  EXPECT_THAT(capture.str(), HasSubstr(" Status of read statement: -1\n"));
}

// The text after the 1 is longer than 3000 characters and ends in 99. If only part of the line
// were skipped, the remainder could supply the second value; the expected 2 shows that the whole
// line is passed over.
TEST(ControlFile, LongFreeTextDoesNotBecomeTheNextValue) {
  TempDir dir;
  WriteFile(dir / "long.cntrl", "[s]\n1 " + std::string(3000, 'x') + " 99\n2\n");
  std::ostringstream out;
  TestObject object(out, dir / "long.cntrl");
  ASSERT_TRUE(object.OpenControlFile());
  ASSERT_TRUE(object.FindSection("[s]", true));
  int first = 0, second = 0;
  object.ReadParameter(first, "first ");
  object.ReadParameter(second, "second ");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

class GridTableTest : public ::testing::Test {
 protected:
  GridTable table;
  std::ostringstream out;
  TestObject object{out, "unused", &table};
  FloatGrid a = object.matrix(1, 4, 1, 5);
  FloatGrid b = object.matrix(1, 4, 1, 5);
};

// The code is split by decimal digits, with the hundreds giving two flags: 1 minimum, 2 maximum, 3
// both. So 1320 is thousands 1, both flags, tens 2, units 0, while the 4 in 2451 sets neither
// flag.
TEST_F(GridTableTest, RegistrationSplitsTheWriteCode) {
  struct Case {
    int code, units, tens, minimum, maximum, thousands;
  };
  const Case cases[] = {{1320, 0, 2, 1, 1, 1}, {200, 0, 0, 0, 1, 0}, {100, 0, 0, 1, 0, 0},
                        {2451, 1, 5, 0, 0, 2}, {2, 2, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    // Record 3 is reused for each case, so the grids left by 1320 must be gone when 200 is
    // registered: its sum has to be empty again.
    object.RegisterGrid(3, "out\\ta.grd", &a, nullptr, 1, "temperature", c.code);
    const gridinfo& r = table[3];
    EXPECT_EQ(r.units, c.units) << c.code;
    EXPECT_EQ(r.tens, c.tens) << c.code;
    EXPECT_EQ(r.minimumFlag, c.minimum) << c.code;
    EXPECT_EQ(r.maximumFlag, c.maximum) << c.code;
    EXPECT_EQ(r.thousands, c.thousands) << c.code;
    EXPECT_EQ(r.stepCount, 0.0);
    // Storage for a statistic exists only if its digit asks for it.
    EXPECT_EQ(r.sum.empty(), c.tens == 0) << c.code;
    EXPECT_EQ(r.minimum.empty(), c.minimum == 0) << c.code;
    EXPECT_EQ(r.maximum.empty(), c.maximum == 0) << c.code;
    EXPECT_EQ(r.vegetation.empty(), c.thousands == 0) << c.code;
    if (!r.sum.empty()) {
      EXPECT_EQ(r.sum.maxRow(), 4);
      EXPECT_EQ(r.sum.maxCol(), 5);
      EXPECT_EQ(r.sumFileName, "out\\ta.grd");
    }
    EXPECT_EQ(r.fileName, "out\\ta.grd");
    EXPECT_EQ(*r.label, "temperature");
  }
}

TEST_F(GridTableTest, LookUpByLabel) {
  object.RegisterGrid(1, "zones.asc", &a, nullptr, 1, "[zone_grid]", 0);
  object.RegisterGrid(2, "", nullptr, nullptr, 1, "reserved", 0);  // a label without a grid yet
  object.RegisterGrid(3, "t.grd", &b, nullptr, 1, "temperature", 0);
  EXPECT_EQ(object.FindGrid("[zone_grid]"), 1);
  // FindGrid stops at the first record without a data grid; GetGrid only at one without a label.
  EXPECT_EQ(object.FindGrid("temperature"), 0);
  EXPECT_EQ(object.GetGrid("temperature"), 3);
  // The order of the arguments decides, not the order in the table: "temperature" is named before
  // "[zone_grid]" and wins with record 3, although the zone grid stands in record 1.
  EXPECT_EQ(object.GetGridOneOf3("net_radiation", "temperature", "[zone_grid]"), 3);
  EXPECT_EQ(object.GetGridOneOf4("x", "y", "[zone_grid]", "temperature"), 1);
  // Record 2 has no data grid but does have a label, so it counts as taken until FreeGrid clears
  // it.
  EXPECT_EQ(table.FindFree(), 4);

  object.FreeGrid(2);
  EXPECT_FALSE(table[2].label);
  EXPECT_EQ(table.FindFree(), 2);
  EXPECT_EQ(table[2].layers, 0);
  object.FreeGrid(600);  // ignored
  EXPECT_EQ(out.str(), "");
}

TEST_F(GridTableTest, MissingGridsStopWithCode33) {
  object.RegisterGrid(1, "zones.asc", &a, nullptr, 1, "[zone_grid]", 0);
  EXPECT_EQ(ErrorCodeOf([&] { object.GetGrid("snowstorage_solid"); }), 33);
  EXPECT_EQ(out.str(),
            "\n---------------- !!! ERROR !!!  --------------------------\n"
            "snowstorage_solid not found in memory,\nThese data are needed within snow_model \n"
            "if they are interpolated data, please specify an interpolator for\n"
            "snowstorage_solid in the control file or read it in as a standardfile,\n"
            "-----------------------------------------------------------\n\n");
  // Emptied before each call, because the complete text of the next message is compared.
  out.str("");
  EXPECT_EQ(ErrorCodeOf([&] { object.GetGridOneOf3("a", "b", "c"); }), 33);
  EXPECT_EQ(out.str(),
            "\n---------------- !!! ERROR !!!  ------------------------------------\n"
            "Wether a, b or c \nwhere found in memory,\n"
            "One of these data sets has to be present within snow_model \n"
            "If the data are to be interpolated, please specify an interpolatior for\n"
            "a, b or c in the control file,\nor read it as a standard grid \n"
            "-----------------------------------------------------------------------\n\n");
  out.str("");
  EXPECT_EQ(ErrorCodeOf([&] { object.GetGridOneOf4("a", "b", "c", "d"); }), 33);
  EXPECT_THAT(out.str(), HasSubstr("Wether a, b, c or d \nwhere found"));
  EXPECT_THAT(out.str(), HasSubstr("\na, b, c or d in the control file,"));
}

// Records 1 to 499 can be used; 500 is what FindFree returns for a full table, and registering at
// that index is refused like any other index out of range.
TEST_F(GridTableTest, FullTableStopsWithCode12) {
  for (int i = 1; i <= 499; ++i) object.RegisterGrid(i, "g", &a, nullptr, 1, "grid" + std::to_string(i), 0);
  EXPECT_EQ(table.FindFree(), 500);
  for (int index : {500, 501, 0, -1}) {
    out.str("");
    EXPECT_EQ(ErrorCodeOf([&] { object.RegisterGrid(index, "g", &a, nullptr, 1, "one more", 0); }), 12) << index;
    EXPECT_EQ(out.str(), "no free grid in memory,(max. 500)!\n");
  }
  EXPECT_EQ(object.FindGrid("grid499"), 499);
}

TEST(ModelObject, DatesInterpolationAndStrings) {
  // Every month counts as 31 days of 24 hours (744) and a year as 12 of them (8928), so keys give
  // an order, not elapsed hours. Hour 24 of 31 December has the same key as hour 0 of 1 January in
  // the next year.
  EXPECT_EQ(DateKey(2008, 12, 31, 24), 8928 * 2008 + 744 * 12 + 24 * 31 + 24);
  // Within the year these are 1488 + 744 + 23 = 2255 and 2232 + 24 + 0 = 2256, so even the last
  // hour of a 31st stays below the next month.
  EXPECT_LT(DateKey(2008, 2, 31, 23), DateKey(2008, 3, 1, 0));
  std::ostringstream out;
  TestObject object(out, "x");
  object.SetEndDate(2009, 1, 2, 3);
  EXPECT_EQ(object.EndKey(), DateKey(2009, 1, 2, 3));
  EXPECT_EQ(object.Period().end.year, 2009);
  EXPECT_EQ(object.Period().end.month, 1);
  EXPECT_EQ(object.Period().end.day, 2);
  EXPECT_EQ(object.Period().end.hour, 3);
  object.SetOutputInterval(24);
  EXPECT_EQ(object.GetOutputInterval(), 24);

  // Both points have x = 1, which would divide by zero; the first y is returned instead.
  EXPECT_EQ(arithmetic::LinearInterpolate(1, 10, 1, 20, 5), 10);
  EXPECT_EQ(arithmetic::LinearInterpolate(0, 0, 10, 100, 2.5), 25);
  EXPECT_EQ(arithmetic::LinearInterpolate(0, 0, 1, 1, 2), 2);  // no clamping

  // A result of 0 means either a match at the start or no match, so it can't tell the two apart.
  EXPECT_EQ(FindSubstringPos("abc", "a"), 0);
  EXPECT_EQ(FindSubstringPos("abc", "x"), 0);
  EXPECT_EQ(FindSubstringPos("run\\ta.grd", "."), 6);
  // The last argument is one less than the length: from position 2, a 3 gives four characters. A
  // negative one returns the whole string, and one beyond the end stops at the end.
  EXPECT_EQ(CutStringAt("temperature", 2, 3), "mper");
  EXPECT_EQ(CutStringAt("temperature", 2, -1), "temperature");
  EXPECT_EQ(CutStringAt("abc", 1, 10), "bc");
}

TEST(ModelObject, WriteLogAppendsDatedLines) {
  TempDir dir;
  testsupport::WorkingDirectory cwd(dir.path());
  std::ostringstream out;
  TestObject object(out, "x");
  object.WriteLog("first");
  object.WriteLog("second");
  const std::string log = ReadFile("modell.log");
  const std::regex line(
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n: first\n"
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n: second\n");
  // The match spans the whole file, so it also shows that the second call kept the first entry.
  EXPECT_TRUE(std::regex_match(log, line)) << log;

  std::filesystem::remove("modell.log");
  std::filesystem::create_directory("modell.log");  // cannot be opened for appending
  EXPECT_EQ(ErrorCodeOf([&] { object.WriteLog("third"); }), 61);
  EXPECT_EQ(out.str(), "error opening log file modell.log\n");
}

// The result is 1 for a value, 0 for unreadable input and EOF for an empty file; on failure the
// target is still 0. The rest shows what was used up: digits out of range are gone, "abc" is
// untouched, and "- 4" has lost its sign.
TEST(ControlFile, IntegersReadLikeFormattedInputAndOutOfRangeFails) {
  struct Case {
    const char* text;
    int result;
    int value;
    const char* rest;
  };
  const Case cases[] = {
      {"12 comment\n", 1, 12, " comment"},
      {"-7\n", 1, -7, ""},
      {"+3x\n", 1, 3, "x"},
      {"12.5\n", 1, 12, ".5"},
      {"2147483647\n", 1, 2147483647, ""},
      {"2147483648\n", 0, 0, ""},
      {"-99999999999999999999\n", 0, 0, ""},
      {"abc\n", 0, 0, "abc"},
      {"- 4\n", 0, 0, " 4"},
      {"", EOF, 0, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "v.txt", c.text);
    std::FILE* file = std::fopen((dir / "v.txt").c_str(), "r");
    ASSERT_NE(file, nullptr);
    int value = 0;
    EXPECT_EQ(controlfile::Scan(file, value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(controlfile::RestOfLine(file), c.rest) << c.text;
    std::fclose(file);
  }
}

}  // namespace
