// Runs the built program and checks what it prints and how it ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::CountOf;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::WriteSmallRun;

// A run prints this line once, even when it fails later, so its count is the number of control
// files started.
const char* const kApplicationBuildLine = "file src/main/ModellApplication.cpp, compiled at ";

// Kept as one string, so a match also fixes the order and line breaks of the closing messages.
const char* const kCleanUp =
    "end of simulation reached successfully!\nfree memory ...\nmeteointerpolators are freed...\n"
    "o.k.\nnow removing modules...o.k.\n\nthe end.\n";

TEST(Program, WithoutArgumentPrintsUsageAndEndsWithCode2) {
  TempDir dir;
  const auto result = RunProgram({}, dir.path());
  EXPECT_EQ(result.exitCode, 2);
  const std::string& out = result.output;
  const std::string expectedTail =
      "\nusage: tarvelvcz <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]]\n"
      "exceptions in ModellApplication::init() caught!\n"
      "Execption 2 caught at top level!\n"
      "Program aborted with exit code 2\n";
  // With a shorter output the size difference below would wrap around and substr would throw, so
  // the test stops here first.
  ASSERT_GE(out.size(), expectedTail.size());
  EXPECT_EQ(out.substr(out.size() - expectedTail.size()), expectedTail);
  // Banner: a blank line, 76 hyphens, the product line, notice lines, 75 hyphens.
  EXPECT_EQ(out.rfind("\n" + std::string(76, '-') + "\n Tarvel  edition Quenzel  version ", 0), 0u) << out;
  // The newlines on both sides keep the 76-hyphen line from matching.
  EXPECT_THAT(out, HasSubstr("\n" + std::string(75, '-') + "\n"));
  EXPECT_THAT(out, HasSubstr("file src/main/ModellApplication.cpp, compiled at "));
}

TEST(Program, RunsEveryControlFileInTurn) {
  TempDir dir;
  WriteSmallRun(dir.path(), "a.cntrl");
  WriteSmallRun(dir.path(), "b.cntrl");
  const auto result = RunProgram({"a.cntrl", "b.cntrl"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(CountOf(result.output, kApplicationBuildLine), 2);
  EXPECT_EQ(CountOf(result.output, kCleanUp), 2);
  // Nothing may stand between the closing text and the exit code line; one such place is enough
  // for the search.
  EXPECT_THAT(result.output, HasSubstr(std::string(kCleanUp) + "exitcode 0\n"));
}

TEST(Program, AFailingRunEndsTheProgramAndLaterFilesAreNotRun) {
  TempDir dir;
  WriteSmallRun(dir.path(), "a.cntrl");
  const std::string tooLong(1300, 'x');  // longer than a control-file name may be
  {
    const auto result = RunProgram({tooLong, "a.cntrl"}, dir.path());
    EXPECT_EQ(result.exitCode, 28);
    // The failing run accounts for the 1; a count of 2 would mean that a.cntrl was started as
    // well.
    EXPECT_EQ(CountOf(result.output, kApplicationBuildLine), 1) << "the second file is not run";
    EXPECT_THAT(result.output, HasSubstr("error opening " + tooLong + "\nthe control-file name is longer than 1200"));
    EXPECT_THAT(result.output, Not(HasSubstr("end of simulation")));
    EXPECT_THAT(result.output, HasSubstr("Execption 28 caught at top level!\nProgram aborted with exit code 28\n"));
    // The abort line spells "exit code" as two words, so this rules out only the line of a normal
    // end.
    EXPECT_THAT(result.output, Not(HasSubstr("exitcode")));
  }
  {
    // In the reverse order a.cntrl finishes and cleans up once, and its success does not mask the
    // later code 28.
    const auto result = RunProgram({"a.cntrl", tooLong}, dir.path());
    EXPECT_EQ(result.exitCode, 28);
    EXPECT_EQ(CountOf(result.output, kCleanUp), 1);
  }
  {
    // Exactly 1200 characters is still a name (the file does not need to exist yet).
    const auto result = RunProgram({std::string(1200, 'y')}, dir.path());
    // The exit code is left open, since no file of that name was written.
    EXPECT_THAT(result.output, Not(HasSubstr("longer than 1200")));
  }
}

}  // namespace
