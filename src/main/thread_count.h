#pragma once
// The number of threads of the per-cell passes, from the environment of the program.

#include <iosfwd>

// The environment variable that sets it.
inline constexpr const char* kThreadsVariable = "TARVEL_THREADS";

// The thread count that the value of TARVEL_THREADS asks for: 1 when the variable is
// not set (value null), so that many model runs side by side, as in a calibration,
// share the machine one thread each; otherwise a whole number from 1 to 256, in
// decimal digits alone. Any other value (empty, signed, fractional, out of range)
// prints a message naming the variable and its value to out and throws code 17,
// the code of a bad value in the control file.
int ThreadCountOfEnvironment(const char* value, std::ostream& out);
