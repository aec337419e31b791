// The thread count of the per-cell passes: the example basin gives the same files and
// the same console with one thread and with four, and a thread count that is not a
// whole number from 1 to 256 stops the program before the first run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/example_fixtures.h"
#include "support/fixtures.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testsupport::ExampleBasin;
using testsupport::ProgramResult;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::TempDir;

// TARVEL_THREADS for the programs a test starts, as it was afterwards.
class ThreadsVariable {
 public:
  explicit ThreadsVariable(const std::string& value) {
    if (const char* old = std::getenv("TARVEL_THREADS")) previous_ = old;
    ::setenv("TARVEL_THREADS", value.c_str(), 1);
  }
  ~ThreadsVariable() {
    if (previous_)
      ::setenv("TARVEL_THREADS", previous_->c_str(), 1);
    else
      ::unsetenv("TARVEL_THREADS");
  }
  ThreadsVariable(const ThreadsVariable&) = delete;
  ThreadsVariable& operator=(const ThreadsVariable&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Every file below the directory by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
  return files;
}

struct ExampleRun {
  ProgramResult result;
  std::map<std::string, std::string> files;
};

// The example from January to mid-April 2012: winter days with a low sun, whose
// shading walks in order, and spring days with a high one.
ExampleRun RunExample(const std::string& threads) {
  ExampleBasin basin;
  basin.EditControlFile("31      end day\n12      end month\n2015    end year",
                        "15      end day\n4       end month\n2012    end year");
  const ThreadsVariable variable(threads);
  ExampleRun run;
  run.result = basin.Run();
  run.files = FilesBelow(basin.path());
  return run;
}

TEST(ThreadsProgram, TheExampleWritesTheSameBytesWithOneThreadAndWithFour) {
  const ExampleRun one = RunExample("1");
  ASSERT_EQ(one.result.exitCode, 0) << one.result.output;
  EXPECT_THAT(one.result.output, HasSubstr("15.4.2012"));
  const ExampleRun four = RunExample("4");
  ASSERT_EQ(four.result.exitCode, 0) << four.result.output;
  EXPECT_EQ(four.result.output, one.result.output);
  ASSERT_GT(one.files.size(), 20u);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : one.files) names.push_back(name);
  std::vector<std::string> namesOfFour;
  for (const auto& [name, bytes] : four.files) namesOfFour.push_back(name);
  ASSERT_EQ(namesOfFour, names);
  for (const auto& [name, bytes] : one.files) EXPECT_TRUE(four.files.at(name) == bytes) << name << " differs";
}

TEST(ThreadsProgram, AThreadCountThatIsNoWholeNumberFrom1To256StopsWithCode17) {
  for (const std::string value : {"0", "257", "99999999999", "", "four", "4x", "-2", "+4", "2.5", " 4"}) {
    SCOPED_TRACE("TARVEL_THREADS=\"" + value + "\"");
    TempDir dir;
    const ThreadsVariable variable(value);
    const ProgramResult result = RunProgram({"none.cntrl"}, dir.path());
    EXPECT_EQ(result.exitCode, 17);
    EXPECT_THAT(result.output, EndsWith("error in environment variable TARVEL_THREADS: \"" + value +
                                        "\" is not a whole number from 1 to 256 (the threads of the per-cell passes)\n"
                                        "Execption 17 caught at top level!\nProgram aborted with exit code 17\n"));
    // It stops before the first run.
    EXPECT_THAT(result.output, ::testing::Not(HasSubstr("compiled at")));
  }
  for (const std::string value : {"1", "256", "007"}) {
    SCOPED_TRACE("TARVEL_THREADS=\"" + value + "\"");
    TempDir dir;
    const ThreadsVariable variable(value);
    const ProgramResult result = RunProgram({"none.cntrl"}, dir.path());
    EXPECT_THAT(result.output, ::testing::Not(HasSubstr("TARVEL_THREADS")));
    EXPECT_THAT(result.output, HasSubstr("compiled at"));  // the run begins
  }
}

}  // namespace
