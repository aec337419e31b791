#pragma once
// Fixtures of the example-basin tests: a fresh copy of examples/luxembourg to run
// the program in, its ASCII grids and its subbasin table.

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace testsupport {

// An ESRI ASCII grid as read from a file; row 1 is the top row.
struct AsciiGrid {
  int ncols = 0;
  int nrows = 0;
  double xllcorner = 0;
  double yllcorner = 0;
  double cellsize = 0;
  double nodata = 0;
  std::vector<float> values;  // row 1 first
  float at(int r, int c) const {
    return values[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(c - 1)];
  }
};
AsciiGrid ReadAsciiGridFile(const std::string& path);

// One line of the example's subbasins.csv.
struct Subbasin {
  int code = 0;
  int downstream = 0;
  double areaKm2 = 0;
  int cells = 0;
};
std::vector<Subbasin> ReadSubbasinTable(const std::string& path);

// A copy of examples/luxembourg in a temporary directory, with its output folder.
class ExampleBasin {
 public:
  static constexpr const char* kControlFile = "luxembourg.cntrl";
  static constexpr int kNcols = 122;
  static constexpr int kNrows = 173;
  static constexpr float kCellsize = 500;

  ExampleBasin();
  const std::filesystem::path& path() const { return basin_; }
  std::string operator/(const std::string& name) const { return (basin_ / name).string(); }
  // Runs the program on the control file in the copy.
  ProgramResult Run() const;
  // Replaces the first occurrence of from by to in the control file (throws when absent).
  void EditControlFile(const std::string& from, const std::string& to) const;

 private:
  TempDir dir_;
  std::filesystem::path basin_;
};

}  // namespace testsupport
