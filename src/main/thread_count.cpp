/*
 * Turns the text of the thread variable into a count by reading its characters one by one, and
 * reports rejected values through one shared message.
 */
#include "main/thread_count.h"

#include <sstream>
#include <string_view>

#include "framework/ModelError.h"
#include "framework/ParallelRows.h"

int ThreadCountOfEnvironment(const char* value, std::ostream& out) {
  if (!value) return 1;
  const std::string_view text(value);
  int count = 0;
  bool whole = !text.empty();
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      whole = false;
      break;
    }
    count = count * 10 + (digit - '0');
    // Stopping here also keeps count from overflowing on a long digit string; whole is still true,
    // and the range test rejects the value.
    if (count > parallel::kMaxThreads) break;  // out of range, whatever follows
  }
  if (whole && count >= 1 && count <= parallel::kMaxThreads) return count;
  std::ostringstream message;
  message << "error in environment variable " << kThreadsVariable << ": \"" << text
          << "\" is not a whole number from 1 to " << parallel::kMaxThreads
          << " (the threads of the per-cell passes)\n";
  Fail(out, message.str(), 17);
}
