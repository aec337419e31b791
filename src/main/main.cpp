// Program entry: one complete, independent model run per control file on the
// command line, in the order given. The exit code is that of the last run, or the
// error code of the run that failed; later control files are then not run.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "framework/ParallelRows.h"
#include "framework/platform.h"
#include "main/ModellApplication.h"
#include "main/control_file_runs.h"
#include "main/thread_count.h"

#ifndef TARVEL_VERSION
#define TARVEL_VERSION "1.0.0"
#endif

namespace {

void PrintBanner() {
  std::cout << "\n"
            << std::string(76, '-') << "\n"
            << " Tarvel  edition Quenzel  version " << TARVEL_VERSION << "  built " << __DATE__ << " " << __TIME__
            << "\n"
            << " grid-based hydrological model for river basins\n"
            << " one complete model run per control file, in the order given\n"
            << std::string(75, '-') << "\n"
            << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  SetCurrentApplication(nullptr);
  platform::RegisterApplicationHandler(OnSigint);
  PrintBanner();
  const auto threads = [] {
    parallel::SetThreadCount(ThreadCountOfEnvironment(std::getenv(kThreadsVariable), std::cout));
  };
  return RunControlFiles(
      argc, argv,
      [](int count, char** arguments, int index) {
        return std::make_unique<ModellApplication>(count, arguments, index);
      },
      threads);
}
