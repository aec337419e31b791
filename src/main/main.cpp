// Program entry: one complete, independent model run per control file on the
// command line, in the order given. The exit code is that of the last run, or the
// error code of the run that failed; later control files are then not run.

#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "framework/ModelError.h"
#include "framework/platform.h"
#include "main/ModellApplication.h"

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

// Keeps the interrupt handler pointed at the application while it lives.
class CurrentApplication {
 public:
  explicit CurrentApplication(ModellApplication* application) { SetCurrentApplication(application); }
  ~CurrentApplication() { SetCurrentApplication(nullptr); }
  CurrentApplication(const CurrentApplication&) = delete;
  CurrentApplication& operator=(const CurrentApplication&) = delete;
};

int Abort(int code) {
  std::cout << "Execption " << code << " caught at top level!" << std::endl;
  std::cout << "Program aborted with exit code " << code << std::endl;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  SetCurrentApplication(nullptr);
  platform::RegisterApplicationHandler(OnSigint);
  PrintBanner();
  int exitCode = 0;
  try {
    for (int i = argc >= 2 ? 1 : 0; i < argc; ++i) {
      auto application = std::make_unique<ModellApplication>(argc, argv, i);
      const CurrentApplication currentApplication(application.get());
      exitCode = 0;
      platform::InstallApplicationHandler();
      exitCode = application->run();
      application->ClearMemory();
    }
  } catch (const ModelError& error) {
    return Abort(error.code());
  } catch (const std::bad_alloc&) {
    return Abort(1);
  } catch (...) {
    return Abort(103);
  }
  std::cout << "exitcode " << exitCode << std::endl;
  return exitCode;
}
