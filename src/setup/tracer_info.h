#pragma once
// One substance (tracer) definition of "[substance_transport]" and the reading of
// its line. Every key is found by plain text search in the line; a value is read
// right after the first "=" that follows its key.

#include <iosfwd>
#include <string>
#include <string_view>

struct tracer_info {
  std::string name;          // first word cut to 3 characters, padded with "_", lower case
  int radioactive = 0;       // 1 radioactive, 0 not
  int evaporating = 0;       // 1 stays behind when the water evaporates, 0 not
  double min_conc = 0;       // lower concentration limit
  double max_conc = 0;       // upper concentration limit (its unit is validated, not kept)
  double half_time = 0;      // days; -9999 when not radioactive
  double gwini = 0;          // initial concentration in groundwater
  double soilini = 0;        // initial concentration in the soil
  double decay[2] = {0, 0};  // per-step decay, set when the substances are handed to a module
  std::string path;          // output directory of the substance's outputs
  std::string statext;       // extension of its statistics files
  std::string gridext;       // extension of its grid files
  int statcode = 0;          // statistics code of its outputs
  int gridcode = 0;          // write code of its grids
};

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
