// The global sections: values, clamps and the errors of missing or wrong values.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::ControlFileText;
using testsupport::SetupProbe;
using testsupport::SmallRunControl;
using testsupport::TempDir;
using testsupport::WriteFile;

// What is left of a reading once its probe is gone. Code 0 means that no ModelError was thrown;
// the messages are the text written to the probe's stream, not the captured standard output.
struct Outcome {
  int code = 0;
  std::string messages;
};

// Writes the control file and lets the action work on a probe that reads it.
Outcome WithControlFile(const std::string& text, const std::function<void(SetupProbe&)>& action,
                        const std::function<void(SetupProbe&)>& check = nullptr) {
  // The directory, the stream and the probe live only for this call. Whatever a test wants to know
  // about the probe must therefore be looked at in the check and cannot be fetched from the
  // result.
  TempDir dir;
  const std::string file = dir / "run.cntrl";
  WriteFile(file, text);
  CaptureStdout capture;  // the diagnostic lines of strict reads
  std::ostringstream out;
  SetupProbe probe(out, file);
  out.str("");  // without the build line
  Outcome outcome;
  // Just ModelError is turned into a code. Other exceptions leave the function and fail the test.
  try {
    action(probe);
  } catch (const ModelError& e) {
    outcome.code = e.code();
  }
  // The check is skipped after an error, since the values may be half read. A test must compare
  // the code as well, or a failed reading would pass unnoticed.
  if (check && outcome.code == 0) check(probe);
  outcome.messages = out.str();
  return outcome;
}

// Hands the probe its own file name, because ReadGeneralSections takes the file as an argument.
// The readers tested further down that work on the open control file need OpenControlFile first.
void ReadGeneral(SetupProbe& probe) { probe.ReadGeneralSections(probe.ControlFileName()); }

TEST(GlobalSections, ReadsTheSmallRun) {
  const Outcome outcome = WithControlFile(SmallRunControl().Text(), ReadGeneral, [](SetupProbe& p) {
    EXPECT_EQ(p.outputIntervalRead, 24);
    EXPECT_EQ(p.stationWarningSwitch, 0);
    EXPECT_EQ(p.thirdOutputSwitch, 1);
    EXPECT_FLOAT_EQ(p.minToIntEndRead, 60);
    // The list keeps its count in front: two subbasins, then their codes 1 and 3.
    EXPECT_EQ(p.OutputList(), (std::vector<int>{2, 1, 3}));
    EXPECT_FLOAT_EQ(p.coordinates.latitude, 47.5f);
    EXPECT_FLOAT_EQ(p.coordinates.longitude, 8.25f);
    EXPECT_FLOAT_EQ(p.coordinates.referenceMeridian, 15);
    EXPECT_FLOAT_EQ(p.coordinates.timeShift, 1);
    EXPECT_EQ(p.meteoCount, 0);
    // The list has one element although the count is 0, so its size must not be taken for the
    // number of entries.
    EXPECT_EQ(p.meteoNames.size(), 1u);
  });
  EXPECT_EQ(outcome.code, 0) << outcome.messages;
}

// The two switches treat values out of range differently: 5 and -1 both become 1 for the station
// warnings but 0 for the third output. Text that is no number gives 0 in the last three values,
// while an unreadable interval stops the reading with code 17.
TEST(GlobalSections, OutputIntervalClamps) {
  struct Case {
    const char* body;
    int code;
    int interval, warnings, third;
    float minutes;
  };
  const Case cases[] = {
      {"24\n5\n5\n-30\n", 0, 24, 1, 0, 0},  // above 1 -> 1, above 1 -> 0, negative -> 0
      {"24\n1\n1\n90\n", 0, 24, 1, 1, 90},
      {"24\n-1\n-1\n30\n", 0, 24, 1, 0, 30},
      {"6\nabc\nx\ny\n", 0, 6, 0, 0, 0},  // unreadable -> 0
      {"1 # hourly\n0 none\n0\n0.5 minutes\n", 0, 1, 0, 0, 0.5f},
      {"x\n", 17, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[output_interval]", c.body);
    const Outcome outcome = WithControlFile(control.Text(), ReadGeneral, [&](SetupProbe& p) {
      EXPECT_EQ(p.outputIntervalRead, c.interval) << c.body;
      EXPECT_EQ(p.stationWarningSwitch, c.warnings) << c.body;
      EXPECT_EQ(p.thirdOutputSwitch, c.third) << c.body;
      EXPECT_FLOAT_EQ(p.minToIntEndRead, c.minutes) << c.body;
    });
    EXPECT_EQ(outcome.code, c.code) << c.body;
    // In the case that fails, the check has not run, so the zeros in its row are never compared
    // and the message is tested instead.
    if (c.code == 17) {
      EXPECT_EQ(outcome.messages, "error in control file, output controlnot found!\n");
    }
  }
}

// The codes must rise strictly, so a repeated code is refused like a falling one. Both give code
// 97, whereas a missing, unreadable or negative number gives 17.
TEST(GlobalSections, OutputList) {
  const char* const orderMessage =
      "\nError in control file: order of subbasin codes in output_list!\n"
      "if output should be written for a specified set of subbasins,\n"
      "(specified by a statcode of 5 for averaging in time or 6 for summing in time)\n"
      "than the codes has to be arranged in ascendend order\n"
      ".look in [output_list]\n";
  const char* const countMessage = "error in control file, number of subbasins in output listnot found!\n";
  const char* const codeMessage = "error in control file, codes in output-listnot found!\n";
  struct Case {
    const char* body;
    int code;
    std::vector<int> list;
    const char* message;
  };
  // On success the expected list begins with the count, so an empty output list is the single
  // element 0. The empty lists beside the error codes are placeholders, because the check does not
  // run for them.
  const std::vector<Case> cases = {
      {"3\n10 a\n20\n30\n", 0, {3, 10, 20, 30}, ""},
      {"0\n", 0, {0}, ""},
      {"3\n10\n10\n20\n", 97, {}, orderMessage},
      {"2\n20\n10\n", 97, {}, orderMessage},
      {"-1\n", 17, {}, countMessage},  // a negative count is refused
      {"x\n", 17, {}, countMessage},
      {"2\n10\nabc\n", 17, {}, codeMessage},
      {"2 # comment behind the count\n10\n20\n", 17, {}, codeMessage},  // the count's line is not skipped
  };
  for (const Case& c : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[output_list]", c.body);
    const Outcome outcome = WithControlFile(control.Text(), ReadGeneral,
                                            [&](SetupProbe& p) { EXPECT_EQ(p.OutputList(), c.list) << c.body; });
    EXPECT_EQ(outcome.code, c.code) << c.body;
    // An empty text means that the case has no message to compare.
    if (*c.message) {
      EXPECT_EQ(outcome.messages, c.message) << c.body;
    }
  }
}

// The section holds eight lines: hour, day, month and year of the start, then the same for the
// end. The order of the lines is the order of the fields in ModelDate.
TEST(GlobalSections, ModelTime) {
  struct Case {
    const char* name;
    const char* body;
    ModelDate start;  // hour, day, month, year
    ModelDate end;
    // Days in February of the end year: 29 for 2000, which is divisible by 400, but 28 for 1900,
    // which is divisible only by 100.
    int february;
  };
  // Years below 100 are counted from 1900, so 5 becomes 1905 and 98 becomes 1998. Months are moved
  // to the nearest valid one, 13 to 12 and 0 to 1, and days likewise, with 31 April becoming the
  // 30th. The hours 30 and -5 pass unchanged.
  const Case cases[] = {
      {"two-digit years", "0\n1\n1\n5\n23\n31\n12\n98\n", {0, 1, 1, 1905}, {23, 31, 12, 1998}, 28},
      {"months clamped", "0\n1\n13\n2000\n0\n1\n0\n2001\n", {0, 1, 12, 2000}, {0, 1, 1, 2001}, 28},
      {"29 February of a leap year", "0\n1\n1\n2000\n0\n29\n2\n2000\n", {0, 1, 1, 2000}, {0, 29, 2, 2000}, 29},
      {"1900 is no leap year", "0\n1\n1\n1900\n0\n29\n2\n1900\n", {0, 1, 1, 1900}, {0, 28, 2, 1900}, 28},
      {"February of the end year", "0\n29\n2\n2004\n0\n1\n1\n2005\n", {0, 28, 2, 2004}, {0, 1, 1, 2005}, 28},
      {"days clamped, hours not", "30\n0\n4\n2001\n-5\n31\n4\n2001\n", {30, 1, 4, 2001}, {-5, 30, 4, 2001}, 28},
  };
  for (const Case& c : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[model_time]", c.body);
    const Outcome outcome = WithControlFile(
        control.Text(),
        [](SetupProbe& p) {
          // ReadModelTime reads from the file opened here. A failing ASSERT leaves just this
          // lambda, not the test, so the checks after it would still run.
          ASSERT_TRUE(p.OpenControlFile());
          p.ReadModelTime();
        },
        [&](SetupProbe& p) {
          EXPECT_EQ(p.Period().start.hour, c.start.hour) << c.name;
          EXPECT_EQ(p.Period().start.day, c.start.day) << c.name;
          EXPECT_EQ(p.Period().start.month, c.start.month) << c.name;
          EXPECT_EQ(p.Period().start.year, c.start.year) << c.name;
          EXPECT_EQ(p.Period().end.hour, c.end.hour) << c.name;
          EXPECT_EQ(p.Period().end.day, c.end.day) << c.name;
          EXPECT_EQ(p.Period().end.month, c.end.month) << c.name;
          EXPECT_EQ(p.Period().end.year, c.end.year) << c.name;
          EXPECT_EQ(p.endYearFebruary, c.february) << c.name;
        });
    EXPECT_EQ(outcome.code, 0) << c.name << outcome.messages;
  }
  {
    // A run that would end before it starts.
    ControlFileText control = SmallRunControl();
    // The years are completed before the two dates are compared: the message shows 1998 for the
    // start and 1905 for the end.
    control.Set("[model_time]", "0\n1\n1\n98\n23\n31\n12\n5\n");
    const Outcome outcome = WithControlFile(control.Text(), [](SetupProbe& p) {
      ASSERT_TRUE(p.OpenControlFile());
      p.ReadModelTime();
    });
    EXPECT_EQ(outcome.code, 17);
    EXPECT_THAT(outcome.messages, HasSubstr("error in control file, [model_time]: the end date 31.12.1905 23. h lies "
                                            "before the start date 1.1.1998 0. h\n"));
  }
  ControlFileText control = SmallRunControl();
  // The eighth line is missing, so the reading fails at the end year and the message names that
  // value.
  control.Set("[model_time]", "0\n1\n1\n2000\n23\n31\n12\n");
  const Outcome outcome = WithControlFile(control.Text(), [](SetupProbe& p) {
    ASSERT_TRUE(p.OpenControlFile());
    p.ReadModelTime();
  });
  EXPECT_EQ(outcome.code, 17);
  EXPECT_EQ(outcome.messages, "error in control file, end year in defaultsnot found!\n");
}

TEST(GlobalSections, StandardGrids) {
  const auto read = [](SetupProbe& p) {
    ASSERT_TRUE(p.OpenControlFile());
    p.ReadGridSections();
  };
  {
    ControlFileText control = SmallRunControl();
    // The listed grids do not start the table. Records 1 and 2 belong to the zone grid and the
    // elevation model, so landuse goes to record 3 and ice_firn to record 4.
    control.Set("[standard_grids]", "2\nlanduse.asc landuse 0\nice.asc ice_firn 1 ice and firn\n");
    const Outcome outcome = WithControlFile(control.Text(), read, [](SetupProbe& p) {
      // Counts the listed grids alone, without the two records in front of them.
      EXPECT_EQ(p.inputGridCount, 2);
      EXPECT_EQ(p.table[1].fileName, "zone.asc");
      EXPECT_EQ(*p.table[1].label, "[zone_grid]");
      EXPECT_EQ(p.table[2].fileName, "dem.asc");
      EXPECT_EQ(*p.table[2].label, "[elevation_model]");
      EXPECT_EQ(*p.table[3].label, "landuse");
      EXPECT_EQ(p.table[4].fileName, "ice.asc");
      EXPECT_EQ(*p.table[4].label, "ice_firn");
      EXPECT_EQ(p.table[4].fillCode, 1);
    });
    EXPECT_EQ(outcome.code, 0) << outcome.messages;
  }
  struct Case {
    std::string body;
    int code;
    const char* message;
  };
  std::string full = "498\n";  // records 3 .. 500: the last one lies past the table
  // Entry j goes to record j + 2, so entry 498 would need record 500, while the table ends at 499.
  // The 497 entries before it still fit.
  for (int j = 1; j <= 498; ++j) {
    const std::string name = std::to_string(j);
    full.append("g").append(name).append(".asc g").append(name).append(" 0\n");
  }
  const std::vector<Case> cases = {
      {"-2\n", 17, "error in control file, Anzahl der Grids fuer defaultsnot found!\n"},
      {"1\nlanduse.asc landuse\n", 17,
       "error in control file, \nFehler beim Lesen des Standard-Gridnamens oder des Groessenbezeichners 1 in\n"
       "defaultsnot found!\n"},
      {full, 12, "no free grid in memory,(max. 500)!\n"},
  };
  for (const Case& c : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[standard_grids]", c.body);
    const Outcome outcome = WithControlFile(control.Text(), read);
    EXPECT_EQ(outcome.code, c.code) << c.body.substr(0, 40);
    // The long body has 498 lines, so a failure message shows just its first 40 characters.
    EXPECT_EQ(outcome.messages, c.message) << c.body.substr(0, 40);
  }
}

// The switch is optional in the sense that an unreadable value counts as 0 and raises no error.
// Text behind the number is ignored.
TEST(GlobalSections, RadiationCorrectionSwitch) {
  const std::pair<const char*, int> cases[] = {{"2 corrected\n", 2}, {"x\n", 0}, {"0\n", 0}};
  for (auto [body, expected] : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[radiation_correction]", body);
    const Outcome outcome = WithControlFile(
        control.Text(),
        [](SetupProbe& p) {
          ASSERT_TRUE(p.OpenControlFile());
          p.ReadRadiationCorrectionSwitch();
        },
        [&](SetupProbe& p) { EXPECT_EQ(p.radiationCorrectionSwitch, expected) << body; });
    EXPECT_EQ(outcome.code, 0);
  }
}

// Variable grids with read code 0 are made from their default value; they follow the
// standard grids in the grid table.
TEST(GlobalSections, VariableGrids) {
  constexpr float n = -9999;
  const auto read = [](int standardGrids) {
    // The number is captured by value, because the returned lambda is called after the parameter
    // of the outer one has gone.
    return [standardGrids](SetupProbe& p) {
      // The zone grid has to be set before the reading, as it gives the new grids their size and
      // tells which cells receive the default value.
      p.SetZoneGrid({{1, 1, n}, {n, 2, 2}});
      // Stands in for reading the standard grids. The variable grids begin at record count + 3, so
      // 1 leads to record 4 and 496 to record 499.
      p.inputGridCount = standardGrids;
      p.ReadVariableGrids();
    };
  };
  {
    ControlFileText control = SmallRunControl();
    // An entry takes three lines: file, label, fill code and default value on the first, the write
    // code on the second and the read code on the third.
    control.Set("[variable_grids]",
                "2\nsoil.asc soil_storage 0 0.5\n21 write code\n0 read code\n"
                "snow.asc snowcover 1 -1.5 comment\n3\n2\n");
    const Outcome outcome = WithControlFile(control.Text(), read(1), [](SetupProbe& p) {
      // The variable grids are added to the count of the input grids: one standard grid plus two
      // makes 3.
      EXPECT_EQ(p.inputGridCount, 3);
      EXPECT_EQ(p.variableGridCount, 2);
      EXPECT_EQ(p.firstVariableRecord, 2) << "the first record without a file name";
      ASSERT_TRUE(p.table[4].label.has_value());
      EXPECT_EQ(*p.table[4].label, "soil_storage");
      // The write code is split into its decimal digits: 21 gives 1 for the units and 2 for the
      // tens.
      EXPECT_EQ(p.table[4].units, 1);
      EXPECT_EQ(p.table[4].tens, 2);
      EXPECT_EQ(*p.table[5].label, "snowcover");
      EXPECT_EQ(p.table[5].fillCode, 1);
      // Element 0 is unused, so the codes of the two grids stand at 1 and 2.
      EXPECT_EQ(p.readCodes, (std::vector<int>{0, 0, 2}));
      const FloatGrid& soil = *p.table[4].data;
      // Compares addresses: the pointer refers to the grid in the table and not to a copy, so it
      // is valid only as long as that record keeps its data.
      EXPECT_EQ(p.soilStorageGrid, &soil);
      EXPECT_FLOAT_EQ(soil[1][1], 0.5f);
      // Cells without a zone stay nodata and do not get the default value.
      EXPECT_FLOAT_EQ(soil[1][3], n);
      EXPECT_FLOAT_EQ(soil[2][1], n);
      EXPECT_FLOAT_EQ(soil[2][3], 0.5f);
      // This grid has read code 2, and its cells hold the default value as well.
      EXPECT_FLOAT_EQ((*p.table[5].data)[2][2], -1.5f);
    });
    EXPECT_EQ(outcome.code, 0) << outcome.messages;
  }
  struct Case {
    const char* body;
    int standardGrids;
    int code;
    const char* message;
  };
  // The first three bodies fail at the count, the fill code and the write code in turn. The last
  // is well formed and fails just because of the 496 records assumed before it.
  const Case cases[] = {
      {"-1\n", 0, 17, "error in control file,  number of variable grids defaultsnot found!\n"},
      {"1\nsoil.asc soil_storage zero 0.5\n1\n0\n", 0, 17,
       "error in control file, \nfile for vargrid 1 or the identifier or the fillcode or the defaultvalue (which is "
       "new in version 7.7) in defaultsnot found!\n"},
      {"1\nsoil.asc soil_storage 0 1\nx\n0\n", 0, 17,
       "error in control file, Writegrid for a variable grid defaultsnot found!\n"},
      // Records 499 and 500: the second lies past the table.
      {"2\na.asc a 0 1\n0\n0\nb.asc b 0 1\n0\n0\n", 496, 12, "no free grid found in memory (an Position 500)\n"},
  };
  for (const Case& c : cases) {
    ControlFileText control = SmallRunControl();
    control.Set("[variable_grids]", c.body);
    const Outcome outcome = WithControlFile(control.Text(), read(c.standardGrids));
    EXPECT_EQ(outcome.code, c.code) << c.body;
    EXPECT_EQ(outcome.messages, c.message) << c.body;
  }
}

}  // namespace
