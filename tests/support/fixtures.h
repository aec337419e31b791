#pragma once
// Test fixtures: temporary directories, small files, and runs of the built program.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"

namespace testsupport {

// Code of the ModelError that f throws, 0 when it returns.
template <typename F>
int ErrorCodeOf(F&& f) {
  try {
    f();
  } catch (const ModelError& e) {
    return e.code();
  }
  return 0;
}

// The action now installed for the interrupt signal.
using SignalAction = void (*)(int);
SignalAction CurrentSigintAction();

// Registers the handler as the application's interrupt handler while it lives; when
// it goes, none is registered and the interrupt handling in force when it was made
// is back.
class ApplicationHandlerRegistered {
 public:
  explicit ApplicationHandlerRegistered(SignalAction handler);
  ~ApplicationHandlerRegistered();
  ApplicationHandlerRegistered(const ApplicationHandlerRegistered&) = delete;
  ApplicationHandlerRegistered& operator=(const ApplicationHandlerRegistered&) = delete;

 private:
  struct sigaction previous_ {};
};

// A fresh directory below the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Makes the directory the working directory while it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);

struct ProgramResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error, interleaved
};

// Runs the built program with the arguments in the directory, feeding it the input.
// A file-size limit above 0 (bytes) makes every write beyond it fail in the program.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                         const std::string& input = "", long fileSizeLimit = 0);

// Collects what is written to std::cout while it lives.
class CaptureStdout {
 public:
  CaptureStdout();
  ~CaptureStdout();
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;
  std::string str() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

// Number of occurrences of part in text.
int CountOf(const std::string& text, const std::string& part);

}  // namespace testsupport

namespace testsupport {

// Writes an ASCII raster with lower-case keywords; rows[0] is the top row.
void WriteAsciiGrid(const std::string& path, const std::vector<std::vector<float>>& rows, double xllcorner,
                    double yllcorner, double cellsize, double nodata);

}  // namespace testsupport

namespace testsupport {

// The built program running in the background while a test talks to it. Its standard
// input is a pipe the test writes to; its standard output and error go to a file that
// the test reads as it grows, so the program never blocks on a full pipe. Every wait
// has a time-out, and a program that still runs when the handle goes is killed.
class RunningProgram {
 public:
  using Timeout = std::chrono::milliseconds;

  RunningProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  int inputFd() const { return input_; }

  // Everything the program has written so far.
  const std::string& Output();
  // Waits until the output holds part at or after position from; false when the time
  // passes or the program ends without it.
  bool WaitForOutput(const std::string& part, Timeout timeout, std::size_t from = 0);

  bool Write(const std::string& text);
  void CloseInput();
  bool Signal(int signal) const;
  // Stops the program (SIGSTOP) and waits until it is stopped; false when it ended first.
  bool Stop(Timeout timeout);
  bool Continue() const;
  // Whether the program has a handler of its own installed for the signal (from
  // /proc/<pid>/status).
  bool Catches(int signal) const;
  // Sends the signal at a moment when the program handles it: stops the program until
  // its handler is installed, sends the signal while it is stopped and lets it go on,
  // so that the handler runs at once. False when the time passes or the program ends.
  bool SignalWhenCaught(int signal, Timeout timeout);

  bool Running();
  // Waits for the end and returns the exit code (128 + the signal when one ended it);
  // -1 when the time passes, after the program has been killed.
  int Wait(Timeout timeout);

 private:
  void Reap(int status);

  TempDir consoleDir_;
  pid_t pid_ = -1;
  int input_ = -1;
  int console_ = -1;  // read end of the console file
  std::string output_;
  bool ended_ = false;
  int exitCode_ = -1;
};

// Starts the built program with the arguments in the directory.
std::unique_ptr<RunningProgram> StartProgram(const std::vector<std::string>& arguments,
                                             const std::filesystem::path& directory);

}  // namespace testsupport
