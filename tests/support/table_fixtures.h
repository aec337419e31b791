#pragma once
// Fixtures for the table readers: a model object that reads a small control file,
// and a helper that runs a reader on a control-file text and keeps what it printed.

#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "framework/ModelError.h"
#include "framework/modelobject.h"
#include "support/fixtures.h"

namespace testsupport {

// The set-up object's reading side: module name "defaults", the control file open
// while the object lives.
class ControlFileReader : public modelobject {
 public:
  ControlFileReader(std::ostream& messages, const std::string& path);
};

template <typename Table>
struct TableRead {
  std::optional<Table> table;  // nothing when the reader stopped
  int code = 0;                // the code it stopped with
  std::string messages;        // the message stream
  std::string standardOutput;
};

// Writes the text as a control file and runs read(reader) on it.
template <typename Table, typename Read>
TableRead<Table> ReadFromControlFile(const std::string& contents, Read&& read) {
  TempDir dir;
  const std::string path = dir / "run.$$$";
  WriteFile(path, contents);
  std::ostringstream messages;
  TableRead<Table> result;
  {
    CaptureStdout capture;
    ControlFileReader reader(messages, path);
    try {
      result.table = read(reader);
    } catch (const ModelError& error) {
      result.code = error.code();
    }
    result.standardOutput = capture.str();
  }
  result.messages = messages.str();
  return result;
}

}  // namespace testsupport
