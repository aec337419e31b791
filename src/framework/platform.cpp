/*
 * Sets the process-wide action for SIGINT, sleeps the calling thread and formats the local time.
 * The free functions replace the action outright, while InterruptsIgnored saves the action it
 * finds and puts it back, so guards can nest when they end in reverse order.
 */
#include "framework/platform.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {
namespace {

SignalHandler g_applicationHandler = nullptr;

void SetAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A press must not break the write or read in progress: interrupted calls go on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void RegisterApplicationHandler(SignalHandler handler) { g_applicationHandler = handler; }

// With no handler registered, or a null one, this falls back to SIG_DFL, under which an interrupt
// ends the process.
void InstallApplicationHandler() { SetAction(g_applicationHandler ? g_applicationHandler : SIG_DFL); }

void IgnoreInterrupts() { SetAction(SIG_IGN); }

void DefaultInterrupts() { SetAction(SIG_DFL); }

InterruptsIgnored::InterruptsIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &previous_);
}

InterruptsIgnored::~InterruptsIgnored() { sigaction(SIGINT, &previous_, nullptr); }

void SleepMilliseconds(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::string WallClockDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

}  // namespace platform
