// Inflows of a routing element: a constant, the water of an internal abstraction
// (m3/s at the inflow's slot) and an inflow file read at the step's date, each
// 2.5 m3/s on 10 km2 = 0.9 mm per hour; the files that cannot be used and the
// records that do not fit the step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "routing/routingclass.h"
#include "support/fixtures.h"
#include "support/routing_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::RoutingArrays;

// The outlet 1 (10 km2) receives inflow 1 through a channel whose own area is 10 km2;
// the outlet's area stays that of its subbasin.
const std::vector<testsupport::RoutedSubbasin> kBasin = {{1, 10}};
// The order is storage constants of the main channel and the flood plain (h), their widths (m),
// depth (m), the two Strickler values, slope, length (m) and area (km2).
const testsupport::ChannelValues kChannel = {1, 1, 5, 50, 1, 30, 15, 0.002f, 5000, 10};

std::string InflowFile(const std::string& rows) { return "inflow in m3/s\nYY MM DD HH Q\n" + rows; }

// arrays and messages are declared before element because members are destroyed in reverse order:
// the element writes to messages after its construction, so the stream must outlive it.
struct Inflow {
  RoutingArrays arrays{kBasin, 1, 4};
  std::ostringstream messages;
  std::unique_ptr<routingclass> element;
  // Starts at a value other than 0, so that a 0 found later was set by Element.
  int status = -1;

  Inflow() {
    routingclass::Counts counts;
    counts.zl = 1;
    element = arrays.Element(status, messages, counts, 1, 10, 1);
  }
  // Inflow 1 of the given mode (a file name for mode 4), from the start date 1.1.2000 0 h.
  void Init(int mode, const std::string& file = "", int firstRow = 1, int firstColumn = 5, float constant = 0) {
    element->InitInflow(1, 1, mode, file, firstRow, firstColumn, constant, 2000, 1, 1, 0);
    // The 4 sub-intervals match those of arrays. The last 0 is the flag for observed discharge,
    // left off here.
    element->InitChannel(1, 1, {}, kChannel, 1, 5000, 20, 4, 0);
    element->CheckSubbasinAreas();
  }
};

// Each mode runs through the same 48 hourly steps and must show the same depth at the inflow's
// slot, whichever way the water got there.
TEST(RoutingInflows, EveryModeDeliversItsWaterInMillimetres) {
  testsupport::TempDir dir;
  std::string rows;  // two days of hourly records of 2.5 m3/s
  // One record per hour gives 48 records, as many as the steps below, so the last step reads the
  // last record and does not run past the end of the file.
  for (int day = 1; day <= 2; ++day)
    for (int hour = 0; hour < 24; ++hour)
      rows += "2000 1 " + std::to_string(day) + " " + std::to_string(hour) + " 2.5\n";
  testsupport::WriteFile(dir / "zl.txt", InflowFile(rows));
  struct Case {
    const char* name;
    int mode;
    // In m3/s; 0 for the modes that get their water from elsewhere.
    float constant;
  };
  const std::vector<Case> cases = {
      {"constant", routingclass::kConstant, 2.5f},
      {"intern", routingclass::kIntern, 0},
      {"extern", routingclass::kExtern, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inflow z;
    ASSERT_EQ(z.status, 0);
    z.Init(c.mode, dir / "zl.txt", 1, 5, c.constant);
    // The outlet has entry 1 of input and the inflow entry 2, which the later tests use directly.
    const int slot = z.arrays.InflowSlot(1);
    const std::vector<float> runoff = z.arrays.NoRunoff();
    z.arrays.Start({z.element.get()}, runoff);
    // Start already fills in the constant and the file's start record, while an internal inflow is
    // still empty because no abstraction has handed anything over.
    EXPECT_FLOAT_EQ(z.arrays.input[static_cast<std::size_t>(slot)], c.mode == routingclass::kIntern ? 0.0f : 0.9f);
    for (int step = 0; step < 48; ++step) {
      const int day = 1 + step / 24;
      const int hour = step % 24;
      SCOPED_TRACE(step);
      // RouteTimeStep leaves its results in input, so the runoff has to be written over them
      // before each step.
      for (int i = 1; i <= z.arrays.Count(); ++i)
        z.arrays.input[static_cast<std::size_t>(i)] = runoff[static_cast<std::size_t>(i)];
      // The read comes before the copy, so that the sub-intervals receive the depth of this step.
      // The internal water is written after the copy, which would otherwise overwrite it.
      z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, day, hour);
      z.arrays.CopyToSubintervals();
      // An internal abstraction of an element before this one writes m3/s.
      if (c.mode == routingclass::kIntern)
        for (int s = 1; s <= 4; ++s) z.arrays.subInput[s][slot] = 2.5f;
      z.element->RouteTimeStep(2000, 1, day, hour);
      // For the internal mode the test wrote 2.5 m3/s to the sub-intervals alone, so this value
      // shows that routing both converts them and brings input up to date.
      EXPECT_FLOAT_EQ(z.arrays.input[static_cast<std::size_t>(slot)], 0.9f);
      if (c.mode == routingclass::kIntern) {
        // The sub-interval is converted in place: 2.5 m3/s has become 0.9 mm.
        EXPECT_FLOAT_EQ(z.arrays.subInput[1][slot], 0.9f);
      }
    }
    // The channel passes the inflow on whole (the internal one once its channel has
    // filled): 0.9 mm on its 10 km2 is 0.9 mm on the outlet's 10 km2.
    EXPECT_NEAR(z.arrays.input[1], 0.9f, 1e-5f);
    EXPECT_EQ(z.messages.str(), "");
  }
}

TEST(RoutingInflows, TheFileIsReadFromItsFirstRowAndTheStartDate) {
  testsupport::TempDir dir;
  // Line 3 is the first record (hour 0); a year below 1000 counts from 1900.
  testsupport::WriteFile(dir / "zl.txt", InflowFile("100 1 1 0 1.0\n100 1 1 1 2.0\n2000 1 1 2 3.0\n2000 1 1 3 4.0\n"));
  struct Case {
    const char* name;
    // Counts lines of the file from 1, headers included.
    int firstRow;
    int startHour;
    float mm;  // of the start record
  };
  const std::vector<Case> cases = {
      {"first row before the records", 1, 0, 0.36f},
      {"first row at the first record", 3, 1, 0.72f},
      {"first row further on", 5, 2, 1.08f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inflow z;
    z.element->InitInflow(1, 1, routingclass::kExtern, dir / "zl.txt", c.firstRow, 5, 0, 2000, 1, 1, c.startHour);
    z.element->InitChannel(1, 1, {}, kChannel, 1, 5000, 20, 4, 0);
    z.element->CheckSubbasinAreas();
    z.arrays.Start({z.element.get()}, z.arrays.NoRunoff());
    EXPECT_FLOAT_EQ(z.arrays.input[2], c.mm);
    // Start has delivered this record already; reading the same hour again must give it once more
    // and not move on to the next one.
    z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, 1, c.startHour);
    EXPECT_FLOAT_EQ(z.arrays.input[2], c.mm);
    z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, 1, c.startHour + 1);
    // The flow rises by 1 m3/s from record to record, hence 0.36 mm more.
    EXPECT_FLOAT_EQ(z.arrays.input[2], c.mm + 0.36f);
  }
}

TEST(RoutingInflows, FilesThatCannotBeUsedStopTheSetUp) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "zl.txt", InflowFile("2000 1 1 0 2.5\n2000 1 1 1 2.5\n"));
  // Begins one hour after the start date.
  testsupport::WriteFile(dir / "later.txt", InflowFile("2000 1 1 1 2.5\n2000 1 1 2 2.5\n"));
  // The date is found here, but its record holds the missing value.
  testsupport::WriteFile(dir / "missing.txt", InflowFile("2000 1 1 0 -9999\n2000 1 1 1 2.5\n"));
  struct Case {
    const char* name;
    std::string file;
    int firstRow, firstColumn;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no file", dir / "none.txt", 1, 5, 37, "error opening " + (dir / "none.txt") + " for inflow 1\n"},
      {"first row beyond the records", dir / "zl.txt", 9, 5, 38,
       "error searching in " + (dir / "zl.txt") + " for row 9\nactual reached row: 3"},
      {"no record at the start date", dir / "later.txt", 1, 5, 38,
       "starting date 1.1.2000, 0. h in " + (dir / "later.txt") + " not found (search started at row 1)\n"},
      {"start date before the first row", dir / "zl.txt", 4, 5, 38,
       "starting date 1.1.2000, 0. h in " + (dir / "zl.txt") + " not found (search started at row 4)\n"},
      {"too few columns", dir / "zl.txt", 1, 7, 38,
       " there is not the required number of columns in " + (dir / "zl.txt") +
           " for reading ZL[1] and the follwoing 0 tracer values starting from column 7"},
      {"missing value at the start", dir / "missing.txt", 1, 5, 36,
       "error reading from " + (dir / "missing.txt") +
           " for inflow 1:\nmissing value -9999 at 2000.1.1, 0. h in value column 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inflow z;
    // InitInflow stands alone in the lambda, so the code must come from the set-up itself, before
    // a channel exists or a step is run.
    EXPECT_EQ(testsupport::ErrorCodeOf([&] {
                z.element->InitInflow(1, 1, routingclass::kExtern, c.file, c.firstRow, c.firstColumn, 0, 2000, 1, 1, 0);
              }),
              c.code);
    // The text is compared to the letter, including whether it ends in a line break.
    EXPECT_EQ(z.messages.str(), c.message);
  }
}

TEST(RoutingInflows, RecordsThatDoNotFitTheStepStopTheRun) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string rows;
    int code;
    // The first hour whose read must fail; the hours before it must still deliver 0.9 mm.
    int failingHour;
    std::string message;
  };
  const std::string file = dir / "zl.txt";
  // Records are taken in sequence and checked against the step's date: with 2 h absent, the step
  // at 2 h meets the record of 3 h and stops. Three records serve the hours 0 to 2, so hour 3
  // reaches the end of the file.
  const std::vector<Case> cases = {
      {"a gap in the dates", "2000 1 1 0 2.5\n2000 1 1 1 2.5\n2000 1 1 3 2.5\n2000 1 1 4 2.5\n", 36, 2,
       "error comparing dates in " + file + ":\n     read: 2000.1.1, 3. h,\nshould be: 2000.1.1, 2. h.\n"},
      {"the end of the file", "2000 1 1 0 2.5\n2000 1 1 1 2.5\n2000 1 1 2 2.5\n", 35, 3,
       "error reading from " + file + " (or from its buffer) for inflow 1\nreached end of file!\n"},
      {"a missing value", "2000 1 1 0 2.5\n2000 1 1 1 2.5\n2000 1 1 2 -9999\n", 36, 2,
       "error reading from " + file + " for inflow 1:\nmissing value -9999 at 2000.1.1, 2. h in value column 1\n"},
      {"a value below -9998", "2000 1 1 0 2.5\n2000 1 1 1 -9998.5\n", 36, 1,
       "error reading from " + file + " for inflow 1:\nmissing value -9998.5 at 2000.1.1, 1. h in value column 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is rewritten for each case, before Init opens it.
    testsupport::WriteFile(file, InflowFile(c.rows));
    Inflow z;
    // The 0 h record is valid in each case, so the set-up succeeds and the error is left to a
    // later step.
    z.Init(routingclass::kExtern, file);
    z.arrays.Start({z.element.get()}, z.arrays.NoRunoff());
    for (int hour = 0; hour < c.failingHour; ++hour) {
      z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, 1, hour);
      EXPECT_FLOAT_EQ(z.arrays.input[2], 0.9f);
    }
    EXPECT_EQ(testsupport::ErrorCodeOf(
                  [&] { z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, 1, c.failingHour); }),
              c.code);
    EXPECT_EQ(z.messages.str(), c.message);
  }
}

// Covers the near side of the limit: -9998 itself is a flow, whereas -9998.5 in the test above
// counts as missing.
TEST(RoutingInflows, ANegativeFlowThatIsNoMarkerIsTakenAsGiven) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "zl.txt", InflowFile("2000 1 1 0 -2.5\n2000 1 1 1 -9998\n"));
  Inflow z;
  z.Init(routingclass::kExtern, dir / "zl.txt");
  z.arrays.Start({z.element.get()}, z.arrays.NoRunoff());
  z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, 1, 0);
  EXPECT_FLOAT_EQ(z.arrays.input[2], -0.9f);
  z.element->ReadExternalInflows(z.arrays.input.data(), 2000, 1, 1, 1);
  // 0.06 * 60 / 10 = 0.36 mm per m3/s for a step of 60 minutes on 10 km2, which gives about
  // -3599.28 mm.
  EXPECT_FLOAT_EQ(z.arrays.input[2], -9998 * 0.06f * 60 / 10);
}

}  // namespace
