// The set-up object inside the application: its variable grids are written at each
// step, and the interrupt menu's stop moves its end date to the current step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "main/ModellApplication.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WorkingDirectory;

// A variable grid with write code 3 is written only at the end of the run: after a
// stop from the menu (end date = the step's date), not in a run that ends with its data.
TEST(ApplicationSetup, StopFromTheMenuEndsTheRunForTheSetUp) {
  for (const char* answer : {"0", "1"}) {
    TempDir dir;
    testsupport::ControlFileText control = testsupport::SmallRunControl();
    control.Set("[variable_grids]",
                "2\nsoil.grd soil_storage 0 0.25\n3 at the end of the run\n0\nalbedo.grd albedo 0 0.2\n0\n0\n");
    testsupport::WriteSmallRunGrids(dir.path());
    testsupport::WriteFile(dir / "run.cntrl", control.Text());
    WorkingDirectory cwd(dir.path());
    CaptureStdout capture;
    char program[] = "tarvelvcz";
    char file[] = "run.cntrl";
    char* argv[] = {program, file};
    ModellApplication app(2, argv, 1);
    const testsupport::ApplicationHandlerRegistered handler(OnSigint);
    SetCurrentApplication(&app);
    OnSigint(SIGINT);
    std::istringstream answers(answer);
    const int result = app.run(answers);
    SetCurrentApplication(nullptr);
    app.ClearMemory();
    EXPECT_EQ(result, answer[0] == '1' ? 99 : 0) << answer;
    EXPECT_EQ(std::filesystem::exists(dir / "soil.grd"), answer[0] == '1') << answer;
  }
}

}  // namespace
