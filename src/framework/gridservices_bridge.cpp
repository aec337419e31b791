// Temporary stand-ins for the grid-file services until they land: reading fails,
// the write-code outputs write nothing.
#include "framework/ModelError.h"
#include "framework/modelobject.h"

void modelobject::ReadGrid(const std::string& file, FloatGrid&, int, bool, bool) {
  Fail(*messages, "error reading " + file + " (grid files not available yet)\n", 22);
}

void modelobject::WriteGridOutputs(int) {}
