#pragma once
// The few services of the operating system that the model uses: the interrupt
// signal, a short sleep and the wall-clock date.

#include <csignal>
#include <string>

namespace platform {

using SignalHandler = void (*)(int);

// The application's handler for the interrupt signal; "reinstalling the handler"
// after a file operation means installing this one.
void RegisterApplicationHandler(SignalHandler handler);
void InstallApplicationHandler();
void IgnoreInterrupts();
void DefaultInterrupts();

// Ignores the interrupt signal while it lives and restores the action that was in
// force before, so that a file is never left half-written by an interrupt.
class InterruptsIgnored {
 public:
  InterruptsIgnored();
  ~InterruptsIgnored();
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction previous_;
};

void SleepMilliseconds(int milliseconds);

// Local date and time in the 24-character form "Thu Dec 17 12:08:29 2026".
std::string WallClockDate();

}  // namespace platform
