/*
 * Opens the control file on construction, or throws std::runtime_error, so readers start with an
 * open file.
 */
#include "support/table_fixtures.h"

#include <stdexcept>

namespace testsupport {

ControlFileReader::ControlFileReader(std::ostream& messages, const std::string& path) : modelobject(messages, path) {
  SetModuleName("defaults");
  if (!OpenControlFile()) throw std::runtime_error("cannot open " + path);
}

}  // namespace testsupport
