/*
 * Gives tests scoped changes of process state that are undone on destruction, plain file helpers,
 * and two ways to run the program at TARVELVCZ_PATH. RunProgram runs it to its end, with input and
 * merged output going through pipes. RunningProgram keeps it in the background, collects its
 * output from a file and lets the test write, signal and wait in between. There ended_ and
 * exitCode_ are the shared state: waitpid can collect a child only once, so whichever method sees
 * the end records it, and ended_ then stops further signals and waits on that pid.
 */
#include "support/fixtures.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <thread>

#include "framework/platform.h"

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id keeps parallel test processes apart, the counter the directories of one
  // process, and the random number leftovers of an earlier process with the same id.
  path_ = std::filesystem::temp_directory_path() / ("tarvel_test_" + std::to_string(::getpid()) + "_" +
                                                    std::to_string(counter++) + "_" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload drops a failed removal; an exception leaving a destructor would end
  // the tests.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// previous_ is taken in the initializer, before the change. The working directory belongs to the
// whole process, so nested objects must go in reverse order.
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
  // A failed open shows here too, since writing to an unopened stream leaves it failed.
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
    // Exit codes 125, 126 and 127 tell the test which step failed before the program ran: the
    // limit, the directory or execv.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (fileSizeLimit > 0) {
      // Writes beyond the limit fail (and do not end the program with a signal).
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      // Only the soft limit is lowered; the hard one goes back as it was read.
      limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    std::vector<char*> argv;
    std::string program = TARVELVCZ_PATH;
    argv.push_back(program.data());
    // execv wants writable char pointers, so the constant arguments are copied and the copies must
    // live until the call.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // Input is fed from a second thread while this one reads. In a single thread, a child that fills
  // its output pipe before reading its input would leave both sides waiting for each other.
  std::thread writer([fd = toChild[1], &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
      // With SIGPIPE ignored, a child that no longer reads shows up as a failed write, and the
      // rest of the input is dropped.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  ProgramResult result;
  char buffer[4096];
  ssize_t n;
  // The loop ends when no write end is open any more, which is why the parent has closed its own
  // copy above.
  while ((n = ::read(fromChild[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fromChild[0]);
  writer.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An end by signal follows the shell's convention: SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// buffer_ must stay declared before previous_: its stream buffer is installed while previous_ is
// being initialized.
CaptureStdout::CaptureStdout() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}

CaptureStdout::~CaptureStdout() { std::cout.rdbuf(previous_); }

SignalAction CurrentSigintAction() {
  struct sigaction action {};
  // With a null new action, sigaction only reads the present one.
  sigaction(SIGINT, nullptr, &action);
  return action.sa_handler;
}

ApplicationHandlerRegistered::ApplicationHandlerRegistered(SignalAction handler) {
  // Saved before the registration, which may replace the action for SIGINT.
  sigaction(SIGINT, nullptr, &previous_);
  platform::RegisterApplicationHandler(handler);
}

ApplicationHandlerRegistered::~ApplicationHandlerRegistered() {
  // Unregistering comes first, so that the saved action has the last word on SIGINT.
  platform::RegisterApplicationHandler(nullptr);
  sigaction(SIGINT, &previous_, nullptr);
}

// The search goes on behind each match, so overlaps do not count: "aa" occurs twice in "aaaa" and
// once in "aaa". part must not be empty, or the search would not advance.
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
  // The first row gives ncols, so all rows need its length. Numbers keep the stream's default six
  // significant digits: 123456.7 is written as 123457.
  text << "ncols " << (rows.empty() ? 0 : rows[0].size()) << "\nnrows " << rows.size() << "\nxllcorner " << xllcorner
       << "\nyllcorner " << yllcorner << "\ncellsize " << cellsize << "\nnodata_value " << nodata << "\n";
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) text << (c ? " " : "") << row[c];
    text << "\n";
  }
  WriteFile(path, text.str());
}

}  // namespace testsupport

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the tests
  const std::string console = consoleDir_ / "console.txt";
  const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A second open has its own file position, so reading here does not move the place where the
  // program writes.
  console_ = ::open(console.c_str(), O_RDONLY | O_CLOEXEC);
  int toChild[2] = {-1, -1};
  // The destructor does not run when a constructor throws, so the descriptors are closed by hand
  // here and after a failed fork.
  if (out < 0 || console_ < 0 || ::pipe2(toChild, O_CLOEXEC) != 0) {
    if (out >= 0) ::close(out);
    if (console_ >= 0) ::close(console_);
    throw std::runtime_error("cannot set up the console of the program");
  }
  // Everything the child needs is made before the fork.
  std::string program = TARVELVCZ_PATH;
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string where = directory.string();

  // The copies made by dup2 lose the close-on-exec flag, the originals keep it. The program thus
  // holds no write end of its own input, and CloseInput gives it an end of file.
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(out);
    ::close(console_);
    ::close(toChild[0]);
    ::close(toChild[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // The program starts as from a shell: default actions, nothing blocked.
    struct sigaction byDefault {};
    // Ignored signals stay ignored across execv, and the parent ignores SIGPIPE.
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGINT, &byDefault, nullptr);
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(toChild[0]);
  input_ = toChild[1];
}

RunningProgram::~RunningProgram() {
  CloseInput();
  if (!ended_) {
    ::kill(pid_, SIGKILL);  // also ends a stopped program
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ::close(console_);
}

// Each call reads on from where the last one stopped; the end of the file is only its present end,
// and a later read finds what was added.
const std::string& RunningProgram::Output() {
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(console_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
  return output_;
}

bool RunningProgram::WaitForOutput(const std::string& part, Timeout timeout, std::size_t from) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (Output().find(part, from) != std::string::npos) return true;
    // The program may have written part between the read above and its end, so the output is read
    // once more after the end is known.
    if (!Running()) return Output().find(part, from) != std::string::npos;
    if (Clock::now() >= deadline) return false;
    Pause();
  }
}

// A pipe may take only a piece of the text, so the loop goes on from done. The result is false
// when the program no longer reads or the input is closed, even for an empty text.
bool RunningProgram::Write(const std::string& text) {
  std::size_t done = 0;
  while (input_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return input_ >= 0;
}

void RunningProgram::CloseInput() {
  if (input_ >= 0) ::close(input_);
  // The -1 makes a second call do nothing and Write fail, instead of touching a descriptor number
  // used anew.
  input_ = -1;
}

bool RunningProgram::Signal(int signal) const { return !ended_ && ::kill(pid_, signal) == 0; }

bool RunningProgram::Stop(Timeout timeout) {
  if (!Signal(SIGSTOP)) return false;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an end.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (r == pid_) {
      if (WIFSTOPPED(status)) return true;
      Reap(status);
      if (ended_) return false;
    }
    if (r < 0 || Clock::now() >= deadline) return false;
    Pause();
  }
}

bool RunningProgram::Continue() const { return Signal(SIGCONT); }

// SigCgt is a hexadecimal mask in which signal n has bit n - 1: SIGINT (2) is bit 1, so 4002
// contains it.
bool RunningProgram::Catches(int signal) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
  throw std::runtime_error("no signal state of process " + std::to_string(pid_));
}

bool RunningProgram::SignalWhenCaught(int signal, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (!Stop(timeout)) return false;
    // A stopped program cannot change its handlers, so the answer still holds when the signal is
    // sent; the signal stays pending until the program continues.
    const bool caught = Catches(signal);
    const bool sent = caught && Signal(signal);
    Continue();
    if (sent) return true;
    Pause();  // let it leave the stretch where it ignores the signal
  }
  return false;
}

// A status that reports neither an exit nor a fatal signal changes nothing. An end by SIGINT (2)
// gives 130.
void RunningProgram::Reap(int status) {
  if (WIFEXITED(status)) {
    exitCode_ = WEXITSTATUS(status);
    ended_ = true;
  } else if (WIFSIGNALED(status)) {
    exitCode_ = 128 + WTERMSIG(status);
    ended_ = true;
  }
}

bool RunningProgram::Running() {
  if (ended_) return false;
  int status = 0;
  // Without WUNTRACED a stopped program still counts as running.
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) Reap(status);
  return !ended_;
}

int RunningProgram::Wait(Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Running()) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      // Set here rather than through Reap, which would record 137 and hide that the time ran out.
      ended_ = true;
      exitCode_ = -1;
      Output();
      return -1;
    }
    Pause();
  }
  // Picks up what was written up to the end. A later Wait returns the stored code at once.
  Output();
  return exitCode_;
}

std::unique_ptr<RunningProgram> StartProgram(const std::vector<std::string>& arguments,
                                             const std::filesystem::path& directory) {
  return std::make_unique<RunningProgram>(arguments, directory);
}

}  // namespace testsupport
