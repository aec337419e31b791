#pragma once
// Test fixtures: temporary directories, small files, and runs of the built program.

#include <filesystem>
#include <iosfwd>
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
