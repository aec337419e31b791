// The runs of the program over its control files: the exit code is the result of the
// last run; an error ends the runs at once, without the clean-up of the failed run.
#include "main/control_file_runs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/ModellApplication.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::CountOf;

// An application that is interrupted as its run begins and answers the menu with
// `answer`; without an answer it runs uninterrupted.
class InterruptedApplication : public ModellApplication {
 public:
  InterruptedApplication(int argc, char** argv, int index, std::string answer)
      : ModellApplication(argc, argv, index), answer_(std::move(answer)) {}

  int run() override {
    // The loop has installed the handler; the press reaches this application only
    // when the loop has made it the current one.
    const bool handled = testsupport::CurrentSigintAction() == &OnSigint;
    EXPECT_TRUE(handled) << "the handler is installed for the run";
    if (answer_.empty() || !handled) return ModellApplication::run();
    std::raise(SIGINT);
    EXPECT_EQ(InterruptState(), 1);
    std::istringstream answers(answer_);
    return ModellApplication::run(answers);
  }

 private:
  std::string answer_;
};

TEST(ControlFileRuns, TheExitCodeIsTheResultOfTheLastRun) {
  struct Case {
    std::vector<std::string> answers;  // the menu answer of each control file's run; "" for no interrupt
    int exitCode;
    int cleanUps;        // runs that reach their clean-up
    const char* ending;  // the end of the output
  };
  const std::vector<Case> cases = {
      {{""}, 0, 1, "the end.\nexitcode 0\n"},
      {{"1"}, 99, 1, "the end.\nexitcode 99\n"},
      {{"1", ""}, 0, 2, "the end.\nexitcode 0\n"},
      {{"", "1"}, 99, 2, "the end.\nexitcode 99\n"},
      // Choice 2 ends the program at once: no clean-up, the second file is not run.
      {{"2", ""},
       98,
       0,
       "Exception in Modellapplication::run() caught!\nExecption 98 caught at top level!\n"
       "Program aborted with exit code 98\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size() == 1 ? c.answers[0] : c.answers[0] + "|" + c.answers[1]);
    testsupport::TempDir dir;
    std::vector<std::string> names = {"tarvelvcz"};
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      names.push_back("run" + std::to_string(i + 1) + ".cntrl");
      testsupport::WriteSmallRun(dir.path(), names.back());
    }
    std::vector<char*> argv;
    for (std::string& name : names) argv.push_back(name.data());
    const testsupport::WorkingDirectory cwd(dir.path());
    const testsupport::ApplicationHandlerRegistered handler(OnSigint);
    CaptureStdout capture;
    int built = 0;
    const int exitCode =
        RunControlFiles(static_cast<int>(argv.size()), argv.data(), [&](int argc, char** arguments, int index) {
          ++built;
          return std::make_unique<InterruptedApplication>(argc, arguments, index,
                                                          c.answers[static_cast<std::size_t>(index - 1)]);
        });
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_THAT(capture.str(), EndsWith(c.ending));
    EXPECT_EQ(CountOf(capture.str(), "end of simulation reached successfully!\n"), c.cleanUps);
    EXPECT_EQ(built, c.exitCode == 98 ? 1 : static_cast<int>(c.answers.size()));
  }
}

}  // namespace
