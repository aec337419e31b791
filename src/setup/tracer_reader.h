#pragma once
// The reading of one substance (tracer) line of "[substance_transport]". Every key
// is found by plain text search in the line; a value is read right after the first
// "=" that follows its key.

#include <iosfwd>
#include <string>
#include <string_view>

#include "framework/tracer_info.h"

namespace tracer {

inline constexpr std::size_t kNameLength = 3;
// Longest substance line, and longest output directory or extension.
inline constexpr std::size_t kMaxLineLength = 1199;
inline constexpr std::size_t kMaxWordLength = 299;

// The substance name of a line: its first word cut to 3 characters, padded with
// "_" to 3 characters, in lower case ("NO3x" -> "no3", "N" -> "n__").
std::string SubstanceName(std::string_view line);

// Reads the keys of substance number (1..count) from its line, name included. A
// missing or unreadable key prints its message to the stream and stops with code 56.
tracer_info ReadTracerInfo(std::string_view line, int number, int count, std::ostream& messages);

}  // namespace tracer
