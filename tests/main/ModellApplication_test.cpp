/*
 * Drives whole small runs in temporary directories and checks how an interrupt, the answer to its
 * menu and a failing step end them. An interrupt test names the current application, calls the
 * signal handler directly, and then lets the run read its answer from a string stream. The current
 * application and the SIGINT action belong to the whole process, so the pointer has to be cleared
 * before the application it names is destroyed. The remaining tests read the settings handed to
 * submodels and check how exceptions become codes.
 */
#include "main/ModellApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "framework/ModelError.h"
#include "framework/platform.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::CurrentSigintAction;

// Compared in full, line breaks included, so a change to the prompt's wording fails each menu
// case.
const char* const kMenu =
    "\n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and "
    "buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\nchoose one of "
    "the above options: ";

// A small run in a temporary working directory.
struct RunDirectory {
  testsupport::TempDir dir;
  // The member is built before this body runs, so the directory is there when the files are
  // written.
  RunDirectory() { testsupport::WriteSmallRun(dir.path(), "run.cntrl"); }
};

struct Application {
  // The member order matters: the input files must exist and the working directory must be set
  // before the last member reads the control file by its bare name. Destruction runs the other
  // way, so the application goes before its directory does.
  RunDirectory run;
  testsupport::WorkingDirectory cwd{run.dir.path()};
  // Writable arrays, because argv takes pointers to non-const characters; nine letters and the
  // closing null fill each of the two.
  char program[10] = "tarvelvcz";
  char file[10] = "run.cntrl";
  char* argv[2] = {program, file};
  ModellApplication app{2, argv, 1};
};

// Runs one application through an interrupt and the menu answer; returns the run's
// result (or the thrown code) and what it printed.
std::pair<int, std::string> AnswerMenu(const std::string& answer) {
  // Starts before the application is built, so the returned text covers the set-up as well as the
  // run.
  CaptureStdout capture;
  Application a;
  SetCurrentApplication(&a.app);
  // A plain call instead of a raised signal: the state is already 1 when the run starts, and the
  // menu appears without any timing in the test.
  OnSigint(SIGINT);
  OnSigint(SIGINT);  // a second press before the menu changes nothing
  EXPECT_EQ(a.app.InterruptState(), 1);
  EXPECT_EQ(CurrentSigintAction(), SIG_IGN) << "presses are ignored until the menu";
  std::istringstream answers(answer);
  int result = 0;
  try {
    result = a.app.run(answers);
  } catch (const ModelError& e) {
    // The negative sign keeps a thrown code apart from a returned one: choice 2 gives -98, while
    // choice 1 returns 99.
    result = -e.code();
  }
  // Reached after a normal return and after a ModelError; otherwise the pointer would outlive the
  // local application.
  SetCurrentApplication(nullptr);
  return {result, capture.str()};
}

TEST(InterruptMenu, AnswersDecideHowTheRunGoesOn) {
  const testsupport::ApplicationHandlerRegistered handler(OnSigint);
  struct Case {
    const char* answer;
    int result;  // returned by run, or minus the thrown code
  };
  // Only 1 and 2 end the run early. A number outside the menu, a word and an exhausted input all
  // count as 0, so the simulation continues.
  const Case cases[] = {{"0", 0}, {"1", 99}, {"2", -98}, {"3", 0}, {"7", 0}, {"-1", 0}, {"abc", 0}, {"", 0}};
  for (const Case& c : cases) {
    const auto [result, output] = AnswerMenu(c.answer);
    EXPECT_EQ(result, c.result) << c.answer;
    EXPECT_THAT(output, HasSubstr(kMenu)) << c.answer;
    if (c.result == -98) {
      EXPECT_THAT(output, HasSubstr("Exception in Modellapplication::run() caught!\n"));
      EXPECT_EQ(CurrentSigintAction(), SIG_IGN) << "choice 2 does not reinstall the handler";
    } else {
      EXPECT_EQ(CurrentSigintAction(), &OnSigint) << c.answer << ": the menu reinstalls the handler";
    }
  }
}

TEST(InterruptMenu, NoInterruptWithoutCurrentApplicationAndNoneAfterAStop) {
  const testsupport::ApplicationHandlerRegistered handler(OnSigint);
  CaptureStdout capture;
  Application a;
  SetCurrentApplication(nullptr);
  OnSigint(SIGINT);
  EXPECT_EQ(a.app.InterruptState(), 0);
  platform::DefaultInterrupts();
  // An empty answer would let the run continue too, so the result 0 alone proves little; the
  // absence of the prompt shows that no menu came up.
  std::istringstream none;
  EXPECT_EQ(a.app.run(none), 0);
  EXPECT_THAT(capture.str(), ::testing::Not(HasSubstr("choose one of the above options")));

  // Once the menu has stopped the run, the state stays 99: a press while the run ends
  // and cleans up changes nothing.
  Application stopped;
  SetCurrentApplication(&stopped.app);
  OnSigint(SIGINT);
  std::istringstream stop("1");
  EXPECT_EQ(stopped.app.run(stop), 99);
  OnSigint(SIGINT);
  EXPECT_EQ(stopped.app.InterruptState(), 99);
  SetCurrentApplication(nullptr);
}

TEST(InterruptMenu, ParseMenuAnswer) {
  // The leading whole number decides and the rest is ignored, so "1x" gives 1 and "3.9" gives 3.
  // No leading number, a value outside 0 to 3 or one too large for an integer gives 0.
  const std::pair<const char*, int> cases[] = {{"0", 0},  {"1", 1},  {"2", 2},     {"3", 3},
                                               {"+2", 2}, {"1x", 1}, {"00003", 3}, {"4", 0},
                                               {"-2", 0}, {"x1", 0}, {"", 0},      {"99999999999999999999", 0},
                                               {"-0", 0}, {"3.9", 3}};
  for (auto [word, choice] : cases) EXPECT_EQ(ModellApplication::ParseMenuAnswer(word), choice) << word;
}

TEST(ModellApplication, SettingsVariants) {
  CaptureStdout capture;
  Application a;
  const SubmodelSettings full = a.app.FullSettings();
  EXPECT_NE(full.registry, nullptr);
  EXPECT_EQ(full.registry->size(), 101u);
  EXPECT_EQ(full.registryHighest, 100);
  EXPECT_NE(full.gridTable, nullptr);
  EXPECT_EQ(full.messages, &std::cout);
  EXPECT_EQ(full.OutputListCount(), 2);
  // Entry 0 holds the number of codes that follow: two codes, 1 and 3.
  EXPECT_EQ(full.outputList, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(full.controlFileName, "run.$$$");
  EXPECT_EQ(full.outputInterval, 24);
  EXPECT_EQ(full.zones.count, 3);
  ASSERT_NE(full.zones.records, nullptr);
  // One record more than the three zones, since entry 0 is not counted as a zone.
  EXPECT_EQ(full.zones.records->size(), 4u);
  ASSERT_NE(full.zones.rowExtents, nullptr);
  EXPECT_EQ(full.geometry.ncols, 5);
  EXPECT_EQ(full.geometry.nrows, 4);
  EXPECT_FLOAT_EQ(full.geometry.cellsize, 100);
  EXPECT_EQ(full.period.start.Key(), DateKey(2000, 1, 1, 0));
  EXPECT_EQ(full.period.end.Key(), DateKey(2000, 12, 31, 23));
  EXPECT_FLOAT_EQ(full.coordinates.timeShift, 1);
  EXPECT_FLOAT_EQ(full.coordinates.latitude, 47.5f);
  EXPECT_EQ(full.regions.count, 0) << "no region grid";
  EXPECT_EQ(full.regions.rank, nullptr);
  ASSERT_NE(full.tables.landuse, nullptr);
  EXPECT_EQ(full.tables.landuse->size(), 4u) << "entry 0 and the three land uses";
  ASSERT_NE(full.tables.soil, nullptr);
  EXPECT_EQ(full.tables.soil->size(), 2u);
  EXPECT_EQ(full.tables.multilayer, nullptr);

  const SubmodelSettings exposure = a.app.SettingsWithoutRegistry();
  EXPECT_EQ(exposure.registry, nullptr);
  EXPECT_EQ(exposure.gridTable, full.gridTable);

  std::vector<int> rank = {0, 1};
  std::vector<ZoneRecord> zones(2);
  // The settings keep the addresses of these two local vectors, so the vectors must outlive them.
  const SubmodelSettings routing = a.app.RoutingSettings(ZoneTables{&rank, &zones, nullptr, 1, 7});
  EXPECT_EQ(routing.zones.rank, &rank);
  EXPECT_EQ(routing.zones.records, &zones);
  EXPECT_EQ(routing.zones.count, 1);
  EXPECT_EQ(routing.zones.highestCode, 7);
  EXPECT_EQ(routing.zones.rowExtents, full.zones.rowExtents) << "the set-up's row extents";
  EXPECT_EQ(routing.period.end.Key(), DateKey(2000, 1, 1, 0)) << "the start date in place of the end date";
  EXPECT_EQ(routing.registry, full.registry);
}

// A ModelError keeps its own code and a failed allocation gives 1. Everything else gives 103, even
// a thrown int, which a handler for std::exception would miss.
TEST(ModellApplication, SetupErrorCodes) {
  EXPECT_EQ(GuardSetup([] {}), 0);
  EXPECT_EQ(GuardSetup([] { throw ModelError(33); }), 33);
  EXPECT_EQ(GuardSetup([] { throw std::runtime_error("x"); }), 103);
  EXPECT_EQ(GuardSetup([] { throw 5; }), 103);
  EXPECT_EQ(GuardSetup([] { throw std::bad_alloc(); }), 1);
}

}  // namespace

namespace {

TEST(CatchingLevel, EveryFailurePrintsTheLevelsLineAndTravelsOnWithItsCode) {
  struct Case {
    std::function<void()> fail;
    int code;
  };
  const Case cases[] = {{[] { throw ModelError(33); }, 33},
                        {[] { throw std::bad_alloc(); }, 1},
                        {[] { throw std::out_of_range("index"); }, 103}};
  for (const Case& c : cases) {
    std::ostringstream out;
    // Stays 0 if the level swallows the failure, which then fails the comparison below.
    int code = 0;
    try {
      CatchingLevel(out, "Exception in Modellapplication::run() caught!", c.fail);
    } catch (const ModelError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out.str(), "Exception in Modellapplication::run() caught!\n");
  }
  std::ostringstream out;
  // Without a failure the callable's result passes through and the line is not printed.
  EXPECT_EQ(CatchingLevel(out, "unused", [] { return 7; }), 7);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
