/*
 * Runs the applications one after another, each built by the caller's maker inside the loop and
 * destroyed before the next one is built. The set-up, building, running and clean-up share one try
 * block, so an exception from any of them ends the loop and becomes an exit code.
 */
#include "main/control_file_runs.h"

#include <iostream>
#include <new>

#include "framework/ModelError.h"
#include "framework/platform.h"
#include "main/ModellApplication.h"

namespace {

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

int RunControlFiles(int argc, char** argv, const ApplicationMaker& make, const std::function<void()>& start) {
  int exitCode = 0;
  try {
    if (start) start();
    for (int i = argc >= 2 ? 1 : 0; i < argc; ++i) {
      std::unique_ptr<ModellApplication> application = make(argc, argv, i);
      // Declared after application and so destroyed before it: the handler's pointer is null by
      // the time the application is deleted, also when run throws.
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
