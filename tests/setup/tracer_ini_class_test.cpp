/*
 * Checks how the substance section of a control file is read into a table of tracers, and how
 * errors in it are reported. The constructor of tracer_ini_class does the whole reading and
 * answers through its reference arguments: a status, the count and a pointer to the table. Read
 * wraps this for the tests: it writes a control file, constructs the object and copies the results
 * into an Outcome. Error cases are made by changing one valid line. The last test runs the built
 * program to see that a status reaches its exit code.
 */
#include "setup/tracer_ini_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

// The start values differ from what a successful read gives, so a test can tell a result that was
// set from one left alone.
struct Outcome {
  int status = -1;
  int count = -7;  // sentinel: the constructor sets it only on success
  // Set after a successful read; false then means the constructor handed over a null pointer, as
  // it does for a count of 0.
  bool tableGiven = false;
  // True if the table pointer still has the value it had before the call, which is expected after
  // an error.
  bool tableUntouched = false;
  std::vector<tracer_info> table;
  std::string messages;
};

// Reads a control file whose "[substance_transport]" section holds the body.
Outcome Read(const std::string& body, bool withSection = true) {
  TempDir dir;
  // Sections before and after show that the heading is searched for. If the body has fewer lines
  // than its count, the next line is the heading [model_time], which holds none of the substance
  // keys.
  WriteFile(dir / "run.$$$", "[output_interval]\n24\n" +
                                 (withSection ? "[substance_transport]\n" + body : std::string()) +
                                 "[model_time]\n0\n");
  Outcome outcome;
  std::ostringstream out;
  // Serves by its address alone: the pointer starts here, so comparing it later shows whether the
  // constructor changed it. A null start value could not be told from the null given for a count
  // of 0.
  static const std::vector<tracer_info> unset;
  const std::vector<tracer_info>* table = &unset;
  // Has to be declared before the object below, because the reading happens in that object's
  // constructor.
  CaptureStdout diagnostics;  // the control-file reader's own diagnostic lines
  tracer_ini_class tracers(outcome.status, out, dir / "run.$$$", outcome.count, table);
  outcome.tableUntouched = table == &unset;
  // The table is copied while the object is alive and before ClearMemory, so the Outcome does not
  // depend on how long the object's own data lasts.
  if (outcome.status == 0) {
    outcome.tableGiven = table != nullptr;
    if (table) outcome.table = *table;
  }
  tracers.ClearMemory();
  outcome.messages = out.str();
  return outcome;
}

// A valid substance line; the error cases below change one key of it.
const std::string kLine =
    "NO3 non_radioactive non_evaporating min_conc = 0 soilini = 1 gwini = 2 statcode = 2001 gridcode = 1 "
    "path = out/ statext = sta gridext = grd max_conc = 10 mg/l";

// Replaces the first occurrence of from, which must be part of kLine: otherwise find returns npos
// and replace throws std::out_of_range. An empty to removes the key.
std::string With(const std::string& from, const std::string& to) {
  std::string line = kLine;
  line.replace(line.find(from), from.size(), to);
  return line;
}

// Text after the number is ignored, and with a count of 0 the next line may hold anything. Success
// then means a count of 0, a null table pointer and no output.
TEST(SubstanceDefinitions, CountZeroReadsNoLineAndHandsOverNoTable) {
  const Outcome outcome = Read("0 number of tracers\nthis line is not read\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.count, 0);
  EXPECT_FALSE(outcome.tableGiven);
  EXPECT_EQ(outcome.messages, "");
}

// Keys are found by name and not by position: max_conc follows min_conc in the first line but ends
// the other two.
TEST(SubstanceDefinitions, FullDefinitionIsReadKeyByKey) {
  // The longest word that is accepted; one character more is an error case below.
  const std::string longPath(tracer::kMaxWordLength, 'p');
  const Outcome outcome = Read(
      "3 number of tracers\n"
      "Tritium radioactive half_time = 4500.5 d evaporating min_conc = -1.5 max_conc = 1e-3 g/l "
      "soilini = 0.25 gwini = 0.75 statcode = 4024 gridcode = 21 path = res\\ statext = s3 gridext = g3\n"
      // "non_radioactive" wins although the line also contains "radioactive".
      "NO3x non_radioactive non_evaporating min_conc = 0 soilini = 1 gwini = 2 statcode = 2001 gridcode = 1 "
      "path = " +
      longPath +
      " statext = sta gridext = grd max_conc = 50 Kg/Kg\n"
      // Without a unit word the upper limit is taken as kg/kg.
      "N non_radioactive non_evaporating min_conc = 0 soilini = 0 gwini = 0 statcode = 0 gridcode = 0 "
      "path = . statext = x gridext = y max_conc = 10\n");
  ASSERT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(outcome.count, 3);
  ASSERT_TRUE(outcome.tableGiven);
  // Three substances give four elements, as the table is used from index 1.
  ASSERT_EQ(outcome.table.size(), 4u);
  EXPECT_EQ(outcome.messages,
            "reading parameters for tracer 1 ...done.\n"
            "reading parameters for tracer 2 ...done.\n"
            "reading parameters for tracer 3 ...done.\n");

  const tracer_info& t = outcome.table[1];
  // A name is cut to its first three characters and put in lower case: "Tritium" becomes "tri" and
  // "NO3x" becomes "no3". A shorter one is filled up with underscores, so "N" becomes "n__".
  EXPECT_EQ(t.name, "tri");
  EXPECT_EQ(t.radioactive, 1);
  EXPECT_EQ(t.half_time, 4500.5);
  EXPECT_EQ(t.evaporating, 1);
  EXPECT_EQ(t.min_conc, -1.5);
  // The number is kept as written, without conversion: 1e-3 g/l gives 1e-3, and 50 Kg/Kg gives 50.
  EXPECT_EQ(t.max_conc, 1e-3);
  EXPECT_EQ(t.soilini, 0.25);
  EXPECT_EQ(t.gwini, 0.75);
  EXPECT_EQ(t.statcode, 4024);
  EXPECT_EQ(t.gridcode, 21);
  EXPECT_EQ(t.path, "res\\");
  EXPECT_EQ(t.statext, "s3");
  EXPECT_EQ(t.gridext, "g3");
  // Reading leaves the decay at 0 even though a half_time was given.
  EXPECT_EQ(t.decay[0], 0.0);

  const tracer_info& n = outcome.table[2];
  EXPECT_EQ(n.name, "no3");
  EXPECT_EQ(n.radioactive, 0);
  // Marks a substance without a half_time, which is asked for just with "radioactive".
  EXPECT_EQ(n.half_time, -9999.0);
  // The same trap as with radioactivity: "non_evaporating" contains "evaporating", so the longer
  // word has to win.
  EXPECT_EQ(n.evaporating, 0);
  // The unit is accepted whatever its case, here "Kg/Kg" for kg/kg.
  EXPECT_EQ(n.max_conc, 50.0);
  EXPECT_EQ(n.path, longPath);
  EXPECT_EQ(n.statext, "sta");
  EXPECT_EQ(n.gridext, "grd");

  EXPECT_EQ(outcome.table[3].name, "n__");
  EXPECT_EQ(outcome.table[3].max_conc, 10.0);
}

TEST(SubstanceDefinitions, ErrorsStopTheReadingWithTheirCodes) {
  struct Case {
    const char* what;
    std::string body;
    int code;
    // Compared with the end because progress lines may come first. It also proves that nothing
    // more is printed after the error.
    std::string message;  // the end of what was printed
  };
  const std::string tooLong(tracer::kMaxWordLength + 1, 'p');
  // Code 58 stands for a count out of range, 17 for an unreadable one, 59 for equal names and 56
  // for faults in a substance line. "NO3" and "no3x" clash since both shorten to "no3". The keys
  // are checked in a fixed order and the first fault ends the reading, so some lines simply stop
  // after the faulty key: the one with "gwini 2" has no statcode, yet gwini is reported.
  // "statcode=5" counts as a missing key, because the blank before "=" is required.
  const std::vector<Case> cases = {
      {"count 10", "10\n", 58,
       "not more than 9 tracer species are allowed at one time (they need a very lot of memory!)\n"},
      {"negative count", "-1\n", 58, "the number of tracer species must not be negative (read: -1)\n"},
      {"unreadable count", "many\n", 17, "error in control file,  number of tracers in tracer_ininot found!\n"},
      {"same first three characters", "2\n" + kLine + "\n" + With("NO3", "no3x") + "\n", 59,
       "reading parameters for tracer 1 ...done.\nreading parameters for tracer 2 ..."
       "\n\n----------- ERROR in substance_transport ---------\n\nsubstance #2 and substance #1 have the same\n"
       "first 3 chars (lowercase) in its name (no3 <-> no3)\n\n--------------------------------------------------\n"},
      {"no radioactivity key", "1\n" + With("non_radioactive ", "") + "\n", 56,
       "\nerror reading parameters for tracer 1:\n need a key word \"radioactive\" or \"non_radioactive\"\n"
       "(may be, the number of tracers (1) is wrong?\n"},
      {"fewer lines than the count", "2\n" + kLine + "\n", 56,
       "reading parameters for tracer 2 ...\nerror reading parameters for tracer 2:\n need a key word "
       "\"radioactive\" or \"non_radioactive\"\n(may be, the number of tracers (2) is wrong?\n"},
      {"radioactive without half_time", "1\n" + With("non_radioactive", "radioactive") + "\n", 56,
       "\n error in tracer_info_table tracer 1: need a \"half_time = xxxx d\" sequence!\n"},
      {"half_time without =", "1\n" + With("non_radioactive", "radioactive") + " half_time 5 d\n", 56,
       "\nerror reading half_time for tracer 1: no \"half_time =\" found!\n"},
      {"half_time without unit", "1\n" + With("non_radioactive", "radioactive") + " half_time = 5\n", 56,
       "\nerror reading half_time for tracer 1\n"},
      {"half_time in hours", "1\n" + With("non_radioactive", "radioactive half_time = 5 h") + "\n", 56,
       "\nerror reading half_time for tracer 1: no \"d\" for measure found!\n"},
      {"half_time zero", "1\n" + With("non_radioactive", "radioactive half_time = 0 d") + "\n", 56,
       "\n error in half_time for tracer 1: must be greater than 0!\n"},
      {"no evaporation key", "1\n" + With("non_evaporating ", "") + "\n", 56,
       "\nerror reading parameters for tracer 1:\n need a key word \"evaporating\" or \"non_evaporating\"\n"
       "(may be, the number of tracers (1) is wrong?\n"},
      {"no min_conc", "1\n" + With("min_conc = 0 ", "") + "\n", 56,
       "\nerror reading parameters for tracer 1:\nneed a key word \"min_conc = xxxx\"\n"},
      {"min_conc without =", "1\nNO3 non_radioactive non_evaporating min_conc 0\n", 56,
       "\nerror reading min_conc for tracer 1: no \"min_conc =\" found!\n"},
      {"min_conc unreadable", "1\n" + With("min_conc = 0", "min_conc = low") + "\n", 56,
       "\nerror reading min_conc for tracer 1\n"},
      {"no max_conc", "1\n" + With(" max_conc = 10 mg/l", "") + "\n", 56,
       "\nerror reading parameters for tracer 1:\nneed a key word \"max_conc = xxxx\"\n"},
      {"max_conc without =", "1\n" + With("max_conc = 10 mg/l", "max_conc 10") + "\n", 56,
       "\nerror reading max_conc for tracer 1: no \"max_conc =\" found!\n"},
      {"max_conc unreadable", "1\n" + With("max_conc = 10", "max_conc = high") + "\n", 56,
       "\nerror reading max_conc for tracer 1\n"},
      {"max_conc in ppm", "1\n" + With("mg/l", "ppm") + "\n", 56,
       "\nerror reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are "
       "allowed!)\nread here: ppm\n"},
      {"soilini unreadable", "1\n" + With("soilini = 1", "soilini = wet") + "\n", 56,
       "\nerror reading soilini for tracer 1!\n"},
      {"no gwini", "1\n" + With("gwini = 2 ", "") + "\n", 56,
       "\nerror reading parameters for tracer 1:\nneed a key word \"gwini = xxxx\"\n"},
      {"gwini without =", "1\nNO3 non_radioactive non_evaporating min_conc = 0 max_conc = 1 mg/l soilini = 1 gwini 2\n",
       56, "\nerror reading gwini for tracer 1: no \"gwini =\" found!\n"},
      {"statcode without the blank", "1\n" + With("statcode = 2001", "statcode=5") + "\n", 56,
       "\nerror reading statcode for tracer 1:\nneed a key word \"statcode = xxxx\"\n"},
      {"gridcode unreadable", "1\n" + With("gridcode = 1", "gridcode = one") + "\n", 56,
       "\nerror reading gridcode for tracer 1!\n"},
      {"no path", "1\n" + With("path = out/ ", "") + "\n", 56,
       "\nerror reading path for tracer 1:\nneed a key word \"path = xxxx\"\n"},
      {"path too long", "1\n" + With("path = out/", "path = " + tooLong) + "\n", 56,
       "\nerror reading path for tracer 1: the value is longer than 299 characters!\n"},
      {"no statext", "1\n" + With("statext = sta ", "") + "\n", 56,
       "\nerror reading statext for tracer 1:\nneed a key word \"statext = xxxx\"\n"},
      {"gridext too long", "1\n" + With("gridext = grd", "gridext = " + tooLong) + "\n", 56,
       "\nerror reading gridext for tracer 1: the value is longer than 299 characters!\n"},
      {"gridext empty",
       "1\nNO3 non_radioactive non_evaporating min_conc = 0 max_conc = 1 mg/l soilini = 1 gwini = 2 "
       "statcode = 2001 gridcode = 1 path = out/ statext = sta gridext =\n",
       56, "\nerror reading gridext for tracer 1!\n"},
      {"line too long", "1\n" + kLine + std::string(tracer::kMaxLineLength, ' ') + "\n", 56,
       "\nerror reading parameters for tracer 1:\nthe line is longer than 1199 characters!\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Read(c.body);
    EXPECT_EQ(outcome.status, c.code) << c.what;
    EXPECT_THAT(outcome.messages, EndsWith(c.message)) << c.what;
    // The caller's count and table pointer stay as they were after a failure, so a caller has to
    // look at the status before using either.
    EXPECT_EQ(outcome.count, -7) << c.what << ": the count is set only on success";
    EXPECT_TRUE(outcome.tableUntouched) << c.what;
  }
}

TEST(SubstanceDefinitions, MissingSectionOrFileStops) {
  // With false, heading and body are both left out, so the search runs to the end of the file.
  EXPECT_EQ(Read("", false).status, 17);
  EXPECT_EQ(Read("", false).messages, "error in control file, [substance_transport](EOF)not found!\n");

  std::ostringstream out;
  int status = -1, count = -7;
  const std::vector<tracer_info>* table = nullptr;
  // Constructed directly, since Read always creates its control file. A file that cannot be opened
  // has its own status, 28, apart from the 17 of a missing section.
  tracer_ini_class tracers(status, out, "/nonexistent/run.$$$", count, table);
  EXPECT_EQ(status, 28);
  EXPECT_EQ(out.str(), "error opening /nonexistent/run.$$$\n");
  EXPECT_EQ(count, -7);
}

}  // namespace

namespace {

using testsupport::RunProgram;

// The small run with the section body, run by the built program.
testsupport::ProgramResult RunWithSubstances(const std::string& body) {
  TempDir dir;
  testsupport::WriteSmallRunGrids(dir.path());
  testsupport::ControlFileText control = testsupport::SmallRunControl();
  // Puts the body in place of the section's content in an otherwise complete small run, so a
  // failure can be traced to the substances.
  control.Set("[substance_transport]", body);
  WriteFile(dir / "run.cntrl", control.Text());
  return RunProgram({"run.cntrl"}, dir.path());
}

TEST(SubstanceDefinitionsInARun, AreReadAndCheckedBeforeTheModules) {
  // The valid line must let the program run to its end, which shows that the two failures below
  // come from the section and not from the rest of the control file.
  const auto valid = RunWithSubstances("1\n" + kLine + "\n");
  EXPECT_EQ(valid.exitCode, 0) << valid.output;
  EXPECT_THAT(valid.output, HasSubstr("reading parameters for tracer 1 ...done.\n"));
  EXPECT_THAT(valid.output, HasSubstr("the end.\n"));

  const auto tooMany = RunWithSubstances("10\n");
  // The constructor's status becomes the exit code. The expected output follows it upwards: first
  // the reader's message, then the line from init, then the one from the top level.
  EXPECT_EQ(tooMany.exitCode, 58);
  EXPECT_THAT(tooMany.output,
              HasSubstr("not more than 9 tracer species are allowed at one time (they need a very lot of memory!)\n"
                        "exceptions in ModellApplication::init() caught!\n"
                        "Execption 58 caught at top level!\nProgram aborted with exit code 58\n"));

  TempDir dir;
  testsupport::WriteSmallRunGrids(dir.path());
  testsupport::ControlFileText control = testsupport::SmallRunControl();
  // Takes out the heading as well, which RunWithSubstances cannot do as it sets just the body; so
  // the run is put together by hand here. The exit code 17 and the message equal those of the
  // class on its own.
  control.Remove("[substance_transport]");
  WriteFile(dir / "run.cntrl", control.Text());
  const auto missing = RunProgram({"run.cntrl"}, dir.path());
  EXPECT_EQ(missing.exitCode, 17);
  EXPECT_THAT(missing.output, HasSubstr("error in control file, [substance_transport](EOF)not found!\n"));
}

}  // namespace
