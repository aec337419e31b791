#pragma once
// The one error type of the model: every failure is an integer code that travels
// upwards to the program entry, which ends the program with it.

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>

class ModelError : public std::exception {
 public:
  explicit ModelError(int code);
  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int code_;
  std::string text_;
};

// Prints the message to the stream (flushed) and throws the code.
[[noreturn]] void Fail(std::ostream& out, std::string_view message, int code);

// Prints the text and a line end, flushed.
void PrintLine(std::ostream& out, std::string_view text);

// Code of an exception caught while a module sets itself up: the model's own code,
// 1 for an allocation failure, 103 for anything else.
int SetupErrorCode(const std::exception_ptr& error) noexcept;

// Runs one level of the run control. Any failure inside prints the level's line and
// travels on as a model error: its own code, 1 for an allocation failure, 103 else.
template <typename F>
decltype(auto) CatchingLevel(std::ostream& out, std::string_view line, F&& work) {
  try {
    return work();
  } catch (...) {
    const int code = SetupErrorCode(std::current_exception());
    PrintLine(out, line);
    throw ModelError(code);
  }
}

// Runs a module's set-up and returns 0 or the error code that ended it.
template <typename F>
int GuardSetup(F&& setup) noexcept {
  try {
    setup();
    return 0;
  } catch (...) {
    return SetupErrorCode(std::current_exception());
  }
}
