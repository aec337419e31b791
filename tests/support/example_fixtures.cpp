/*
 * Gives each test its own copy of the example basin to edit and run, and reads the example's grids
 * and subbasin table into plain structs. Unreadable or incomplete input throws std::runtime_error,
 * so a test stops there instead of working on partial data.
 */
#include "support/example_fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

AsciiGrid ReadAsciiGridFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  AsciiGrid grid;
  // Header keywords are read and dropped, so the six values are taken by position and must come in
  // this order.
  std::string keyword;
  in >> keyword >> grid.ncols >> keyword >> grid.nrows >> keyword >> grid.xllcorner >> keyword >> grid.yllcorner >>
      keyword >> grid.cellsize >> keyword >> grid.nodata;
  grid.values.resize(static_cast<std::size_t>(grid.ncols) * static_cast<std::size_t>(grid.nrows));
  for (float& value : grid.values)
    if (!(in >> value)) throw std::runtime_error("short grid " + path);
  return grid;
}

std::vector<Subbasin> ReadSubbasinTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);  // header
  std::vector<Subbasin> table;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Subbasin s;
    char comma = 0;
    // Columns after the fourth are ignored, while a line with fewer than four values fails the
    // check below.
    fields >> s.code >> comma >> s.downstream >> comma >> s.areaKm2 >> comma >> s.cells;
    if (!fields) throw std::runtime_error("bad line in " + path + ": " + line);
    table.push_back(s);
  }
  return table;
}

// The path is built from dir_, which is declared before basin_ and therefore already exists.
ExampleBasin::ExampleBasin() : basin_(dir_.path() / "luxembourg") {
  std::filesystem::copy(std::filesystem::path(TARVEL_SOURCE_DIR) / "examples" / "luxembourg", basin_,
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(basin_ / "output");
}

ProgramResult ExampleBasin::Run() const { return RunProgram({kControlFile}, basin_); }

// Edits accumulate in the copy, so a later call searches the text left by earlier ones. Call it
// before Run for the change to take effect.
void ExampleBasin::EditControlFile(const std::string& from, const std::string& to) const {
  const std::string name = (basin_ / kControlFile).string();
  std::string text = ReadFile(name);
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the control file: " + from);
  text.replace(at, from.size(), to);
  WriteFile(name, text);
}

}  // namespace testsupport
