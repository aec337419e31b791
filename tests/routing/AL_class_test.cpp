// Abstractions: the fraction of the flow above a minimum up to a maximum, two
// abstractions at one outlet, the units of the thresholds, numbers that cannot be
// read, the dated table of mode "from_file" (column 0, the start date, missing
// values, the dates and the end of the file), the rule table by flow and season
// with the cap at the target outlet, and the series file.

#include "routing/AL_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "routing/unit_conversion.h"
#include "support/fixtures.h"
#include "support/reservoir_fixtures.h"

namespace {

using ::testing::HasSubstr;

// 3.6 km2 at 60 minutes: 1 m3/s is 1 mm per step.
constexpr float kArea = 3.6f;
constexpr float kDt = 60;

struct Abstraction {
  Abstraction() { al.Init(messages, 4, kArea, 1, kDt); }
  // Reads the entry "AL <code> (mode = <text>)".
  void Read(int code, int mode, const std::string& text, int year = 2000, int month = 1, int day = 1, int hour = 0) {
    routingtext::AbstractionEntry entry;
    entry.code = code;
    entry.mode = mode;
    entry.text = " " + std::to_string(code) + " (mode = " + text + ")";
    al.ReadParameters(entry, 4, year, month, day, hour);
  }
  testsupport::TempDir dir;
  std::ostringstream messages;
  AL_class al;
};

TEST(Abstraction, AFractionOfTheFlowAboveTheMinimumUpToTheMaximum) {
  struct Case {
    float available, taken, minflow, fraction, max;
    float expected;
  };
  const std::vector<Case> cases = {
      {10, 0, 2, 0.5f, 3, 3},     // (10 - 2) * 0.5 = 4, cut to the maximum
      {10, 0, 2, 0.5f, 10, 4},    // the outlet keeps 6
      {1.5f, 0, 2, 0.5f, 10, 0},  // below the minimum nothing
      {10, 5, 2, 0.5f, 10, 3},    // 4 would leave 1 of the 5 still there: the outlet keeps 2
      {10, 0, 2, 1, 1e9f, 8},     // the whole flow above the minimum
      {10, 9, 2, 0.5f, 10, 0},    // what earlier abstractions left is below the minimum
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(abstraction::FractionAbstraction(c.available, c.available - c.taken, c.minflow, c.fraction, c.max),
                    c.expected)
        << c.available << " " << c.taken << " " << c.max;
}

TEST(Abstraction, TwoAbstractionsAtOneOutletSeeWhatTheFirstLeft) {
  Abstraction first, second;
  first.Read(1, routingtext::kAbsIntern, "intern 2 0.5 3 mm");
  second.Read(2, routingtext::kAbsIntern, "intern 2 0.5 10 mm");
  double total = 0;
  EXPECT_FLOAT_EQ(first.al.ComputeAbstraction(nullptr, total, 10, 2000, 1, 1, 0), 3);
  EXPECT_FLOAT_EQ(second.al.ComputeAbstraction(nullptr, total, 10, 2000, 1, 1, 0), 4);  // x = 7, keeps 3
  EXPECT_DOUBLE_EQ(total, 7);
}

TEST(Abstraction, ThresholdsInCubicMetresPerSecondAreConvertedToTheStepsDepth) {
  struct Case {
    const char* unit;
    bool converted;
  };
  const std::vector<Case> cases = {{"m3/s", true}, {"m^3/s", true}, {"m3s", true}, {"(m3/s", true},
                                   {"l/s", false}, {"mm", false},   {"", false}};
  for (const Case& c : cases) {
    Abstraction a;
    a.al.Init(a.messages, 4, 100, 2, 30);  // 50 km2 at 30 minutes
    a.Read(1, routingtext::kAbsIntern, std::string("intern 2.5 0.5 4 ") + c.unit);
    const float minflow = c.converted ? routingunits::M3sToMm(2.5f, 50, 30) : 2.5f;
    const float max = c.converted ? routingunits::M3sToMm(4, 50, 30) : 4;
    EXPECT_FLOAT_EQ(a.al.Minflow(), minflow) << c.unit;
    EXPECT_FLOAT_EQ(a.al.MaxAbstraction(), max) << c.unit;
    EXPECT_FLOAT_EQ(a.al.Fraction(), 0.5f) << c.unit;
    // The zone grid corrects the area: the thresholds follow.
    a.al.SetArea(90);
    EXPECT_FLOAT_EQ(a.al.Minflow(), c.converted ? routingunits::M3sToMm(2.5f, 45, 30) : 2.5f) << c.unit;
  }
  EXPECT_FLOAT_EQ(routingunits::M3sToMm(2.5f, 50, 30), 0.09f);  // 2.5 * 0.06 * 30 / 50
}

TEST(Abstraction, NumbersThatWouldTakeMoreThanFlowsOrGiveWaterBackStopWith17) {
  // minflow -1 with 5 mm would take 6, maxabstraction -2 would add 2 mm to the outlet.
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"intern -1 0.5 3 mm", "minflow is -1;"},
      {"intern 2 1.5 3 mm", "fraction is 1.5;"},
      {"extern out.txt 2 -0.1 3 mm", "fraction is -0.1;"},
      {"extern out.txt 2 0.5 -2 mm", "maxabstraction is -2;"},
  };
  for (const Case& c : cases) {
    Abstraction a;
    testsupport::WorkingDirectory cwd(a.dir.path());
    const int mode = std::string(c.text).rfind("intern", 0) == 0 ? routingtext::kAbsIntern : routingtext::kAbsExtern;
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { a.Read(3, mode, c.text); }), 17) << c.text;
    EXPECT_THAT(a.messages.str(),
                HasSubstr(std::string("error in control file, abstraction 3 of subbasin 4: ") + c.message))
        << c.text;
  }
}

TEST(Abstraction, NumbersThatCannotBeReadStopWith17) {
  struct Case {
    int mode;
    const char* text;
    const char* missing;
  };
  const std::vector<Case> cases = {
      {routingtext::kAbsIntern, "intern half 0.5 3 mm", "minflow"},
      {routingtext::kAbsIntern, "intern 2 0.5", "maxabstraction"},
      {routingtext::kAbsExtern, "extern out.txt 2, 0.5 3 mm", "fraction"},
      {routingtext::kAbsExtern, "extern out.txt", "minflow"},
  };
  for (const Case& c : cases) {
    Abstraction a;
    testsupport::WorkingDirectory cwd(a.dir.path());
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { a.Read(3, c.mode, c.text); }), 17) << c.text;
    EXPECT_THAT(a.messages.str(), HasSubstr(std::string("error in control file, abstraction 3 of subbasin 4: ") +
                                            c.missing + " not found!\n"))
        << c.text;
  }
}

TEST(Abstraction, TheSeriesFileOfAnExternalAbstraction) {
  Abstraction a;
  const std::string file = a.dir / "al_2.txt";
  a.Read(2, routingtext::kAbsExtern, "extern " + file + ") 0 0.5 100 mm");
  EXPECT_EQ(a.al.OutputFile(), file);
  EXPECT_EQ(testsupport::ReadFile(file), "abstraction_2\nYY\tMM\tDD\tHH\tm^3/s\nYY\tMM\tDD\tHH\t----------\n");
  EXPECT_EQ(a.al.BufferRows(), 13107);
  a.al.AddOutputLine(2000, 1, 1, 0, 0.5f);
  a.al.AddOutputLine(2000, 1, 1, 1, 1.25f);
  a.al.FlushOutput(1);
  EXPECT_EQ(testsupport::ReadFile(file),
            "abstraction_2\nYY\tMM\tDD\tHH\tm^3/s\nYY\tMM\tDD\tHH\t----------\n2000\t 1\t 1\t 0\t0.5\n2000\t 1\t 1\t "
            "1\t1.25\n");
  EXPECT_THAT(a.messages.str(), HasSubstr("flushing to disk: " + file + " (262143 buffersize)\n"));
  // Internal abstractions write no series.
  Abstraction intern;
  intern.Read(3, routingtext::kAbsIntern, "intern 0 0.5 100 mm");
  intern.al.AddOutputLine(2000, 1, 1, 0, 0.5f);
  EXPECT_EQ(intern.al.BufferedRows(), 0);
}

// ---------------------------------------------------------------------------
// From a file

struct FromFile : Abstraction {
  explicit FromFile(const std::string& table, int column = 0, int month = 1, int day = 1, int hour = 0) {
    input = dir / "take.txt";
    testsupport::WriteFile(input, table);
    Read(3, routingtext::kAbsFromFile,
         "from_file input_file = " + input + " column = " + std::to_string(column) +
             " output_file = " + (dir / "al_3.txt"),
         2000, month, day, hour);
  }
  std::string input;
};

const std::string kTable =
    "withdrawals of the mill race [m3/s]\n"
    "2000 1 1 0  1.5  7\n"
    "2000 1 1 1  2.0  8\n"
    "2000 1 1 2 -9999 9\n"
    "2000 1 1 3  0.5 -1\n";

TEST(AbstractionFromFile, ColumnZeroIsTheFirstValueColumn) {
  for (const int column : {0, 1}) {
    FromFile f(kTable, column);
    double total = 0;
    // An initialization pass takes the start record and stays on it.
    EXPECT_FLOAT_EQ(f.al.ComputeAbstraction(nullptr, total, 100, 0, 0, 0, 0), column == 0 ? 1.5f : 7.0f);
    EXPECT_FLOAT_EQ(f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 0), column == 0 ? 1.5f : 7.0f);
    EXPECT_FLOAT_EQ(f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 1), column == 0 ? 2.0f : 8.0f);
    // Not more than the water at the outlet.
    EXPECT_FLOAT_EQ(f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 2), column == 0 ? 0.0f : 9.0f);
  }
}

TEST(AbstractionFromFile, StartsAtTheStartDate) {
  FromFile f(kTable, 0, 1, 1, 1);
  double total = 0;
  EXPECT_FLOAT_EQ(f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 1), 2.0f);

  Abstraction missing;
  const std::string input = missing.dir / "take.txt";
  testsupport::WriteFile(input, kTable);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] {
              missing.Read(3, routingtext::kAbsFromFile,
                           "from_file input_file = " + input + " column = 0 output_file = " + (missing.dir / "o.txt"),
                           2000, 1, 2, 0);
            }),
            38);
  EXPECT_EQ(missing.messages.str(), "starting date 2.1.2000, 0. h in " + input + " not found.\n");
}

TEST(AbstractionFromFile, AMissingValueAbstractsNothing) {
  FromFile f(kTable, 0, 1, 1, 2);
  double total = 0;
  EXPECT_FLOAT_EQ(f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 2), 0.0f);
  EXPECT_THAT(f.messages.str(), HasSubstr("abstraction 3: missing value -9999 in " + f.input +
                                          " at 2000.1.1, 2. h in value column 0; nothing is abstracted\n"));
  FromFile negative(kTable, 1, 1, 1, 3);
  EXPECT_FLOAT_EQ(negative.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 3), 0.0f);
  EXPECT_THAT(negative.messages.str(), HasSubstr("missing value -1"));
  // A column beyond the record is missing as well.
  FromFile beyond(kTable, 5);
  EXPECT_FLOAT_EQ(beyond.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 0), 0.0f);
}

TEST(AbstractionFromFile, DatesAreCheckedAndTheEndOfTheFileStops) {
  {
    FromFile f(kTable);
    double total = 0;
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 5); }), 36);
    EXPECT_THAT(f.messages.str(), HasSubstr("error comparing dates in " + f.input +
                                            ":\n     read: 2000.1.1, 0. h,\nshould be: 2000.1.1, 5. h.\n"));
  }
  {
    FromFile f(kTable, 0, 1, 1, 3);
    double total = 0;
    f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 3);
    EXPECT_EQ(testsupport::ErrorCodeOf([&] { f.al.ComputeAbstraction(nullptr, total, 100, 2000, 1, 1, 4); }), 35);
    EXPECT_THAT(f.messages.str(), HasSubstr("error reading from " + f.input +
                                            " (or from its buffer) for abstraction 3\nreached end of file!\n"));
  }
}

TEST(AbstractionFromFile, FilesAndKeysThatAreMissingStop) {
  Abstraction a;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] {
              a.Read(3, routingtext::kAbsFromFile,
                     "from_file input_file = " + (a.dir / "none.txt") + " column = 0 output_file = o.txt");
            }),
            37);
  EXPECT_EQ(a.messages.str(), "error opening " + (a.dir / "none.txt") + " for abstraction 3\n");
  Abstraction b;
  EXPECT_EQ(testsupport::ErrorCodeOf(
                [&] { b.Read(3, routingtext::kAbsFromFile, "from_file input_file = x.txt output_file = o.txt"); }),
            17);
  EXPECT_THAT(b.messages.str(), HasSubstr("(from_file): \"column =\" not found!\n"));
}

// ---------------------------------------------------------------------------
// By rule

const std::string kRule =
    "[abstraction_rule_abstraction_5]\n"
    "3 365\n"
    "1 0\n"
    "3 1\n"
    "6 4\n";

TEST(AbstractionByRule, AboveAtAndBelowTheRowsOfItsTable) {
  Abstraction a;
  a.Read(5, routingtext::kAbsExternRule, "extern_with_rule " + (a.dir / "al_5.txt"));
  testsupport::OpenText control("[routing_model]\n" + kRule);
  a.al.ReadAbstractionRule(control.get());
  struct Case {
    float q;         // m3/s at the outlet
    float expected;  // m3/s, as mm per step on 3.6 km2
  };
  const std::vector<Case> cases = {
      {0.5f, 0},    {1, 0},    // at or below the first row: nothing
      {2, 0.5f},    {3, 1},    // 0 + (2 - 1) * 0.5; at row 2 from the segment below
      {4.5f, 2.5f}, {6, 4},    // 1 + 1.5 * 1
      {7, 4},       {100, 4},  // above the table: the last row, no extrapolation
  };
  for (const Case& c : cases)
    EXPECT_NEAR(a.al.GetRuleAbstraction(nullptr, c.q, 2000, 6, 1, 0), routingunits::M3sToMm(c.expected, kArea, kDt),
                1e-5)
        << c.q;
}

TEST(AbstractionByRule, TheCapAtTheTargetOutlet) {
  struct Case {
    float target;  // m3/s already at the target outlet
    bool capLine;
    float expected;
  };
  // The rule gives 4 m3/s at 6 m3/s; the target may carry 5 m3/s.
  const std::vector<Case> cases = {
      {0.5f, true, 4},  // 0.5 + 4 within the cap
      {3, true, 2},     // 3 + 4 > 5: what the cap leaves
      {6, true, 0},     // nothing is left
      {6, false, 4},    // without a TargetCap line no cap
  };
  for (const Case& c : cases) {
    Abstraction a;
    a.Read(5, routingtext::kAbsInternRule, "intern_with_rule");
    testsupport::OpenText control(kRule + (c.capLine ? "TargetCap = 5\n" : "\n"));
    a.al.ReadAbstractionRule(control.get());
    a.al.SetTarget(2, 7.2f, 2);  // the target outlet's 3.6 km2
    const float input[] = {0, 0, routingunits::M3sToMm(c.target, kArea, kDt)};
    EXPECT_NEAR(a.al.GetRuleAbstraction(input, 6, 2000, 6, 1, 0), routingunits::M3sToMm(c.expected, kArea, kDt), 1e-5)
        << c.target << " " << c.capLine;
    double total = 0;
    // The flow at the outlet comes as the depth of the step.
    EXPECT_NEAR(a.al.ComputeAbstraction(input, total, routingunits::M3sToMm(6, kArea, kDt), 2000, 6, 1, 0),
                routingunits::M3sToMm(c.expected, kArea, kDt), 1e-4);
  }
}

TEST(AbstractionByRule, AMissingRuleSectionStopsWith34) {
  Abstraction a;
  a.Read(9, routingtext::kAbsInternRule, "intern_with_rule");
  testsupport::OpenText control("[routing_model]\n" + kRule);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { a.al.ReadAbstractionRule(control.get()); }), 34);
  EXPECT_EQ(a.messages.str(), "section [abstraction_rule_abstraction_9] not found in control file\n");
}

}  // namespace
