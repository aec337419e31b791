#include "support/fixtures.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <thread>

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("tarvel_test_" + std::to_string(::getpid()) + "_" +
                                                    std::to_string(counter++) + "_" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                         const std::string& input, long fileSizeLimit) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the tests
  int toChild[2];
  int fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::dup2(fromChild[1], STDERR_FILENO);
    ::close(toChild[0]);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::close(fromChild[1]);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (fileSizeLimit > 0) {
      // Writes beyond the limit fail (and do not end the program with a signal).
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    std::vector<char*> argv;
    std::string program = TARVELVCZ_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  std::thread writer([fd = toChild[1], &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  ProgramResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fromChild[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fromChild[0]);
  writer.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

CaptureStdout::CaptureStdout() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}

CaptureStdout::~CaptureStdout() { std::cout.rdbuf(previous_); }

SignalAction CurrentSigintAction() {
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  return action.sa_handler;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace testsupport

namespace testsupport {

void WriteAsciiGrid(const std::string& path, const std::vector<std::vector<float>>& rows, double xllcorner,
                    double yllcorner, double cellsize, double nodata) {
  std::ostringstream text;
  text << "ncols " << (rows.empty() ? 0 : rows[0].size()) << "\nnrows " << rows.size() << "\nxllcorner " << xllcorner
       << "\nyllcorner " << yllcorner << "\ncellsize " << cellsize << "\nnodata_value " << nodata << "\n";
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) text << (c ? " " : "") << row[c];
    text << "\n";
  }
  WriteFile(path, text.str());
}

}  // namespace testsupport
