/*
 * Provides the set-up of a model without prepared input files. SetupProbe fills the grid table
 * directly from rows, starting with the zone grid, which fixes the geometry that later grids are
 * read by; Rank comes after the grids it uses. ControlFileText keeps a control file as an ordered
 * list of sections that tests can replace or remove. The SmallRun functions combine such a text
 * with matching ASCII grids into the input of a small run.
 */
#include "support/setup_fixtures.h"

#include <stdexcept>

#include "support/fixtures.h"

namespace testsupport {

Rows Uniform(int nrows, int ncols, float value) {
  return Rows(static_cast<std::size_t>(nrows), std::vector<float>(static_cast<std::size_t>(ncols), value));
}

// The status is passed from SetupProbeBase because a member of the probe itself would not exist
// yet while its bases are being constructed.
SetupProbe::SetupProbe(std::ostream& out, const std::string& controlFile)
    : defaultini(SetupProbeBase::status, out, controlFile, &table) {}

// The type is written testsupport::Rows because inside the class plain Rows names the method that
// returns the number of rows.
void SetupProbe::SetZoneGrid(const testsupport::Rows& rows, float cell, float noData, const std::string& fileName,
                             float xll, float yll) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = static_cast<int>(rows.at(0).size());
  // The geometry is set before the grid is created, and AddGrid later takes its loop limits from
  // it, so this method has to be called before AddGrid.
  SetGeometry(GridGeometry{ncols, nrows, xll, yll, cell, noData});
  FloatGrid& grid = CreateGrid(1, fileName, "[zone_grid]", 0);
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c)
      grid[r][c] = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  zoneGrid = &grid;
}

int SetupProbe::AddGrid(const std::string& label, const testsupport::Rows& rows, const std::string& fileName) {
  const int record = FirstRecordWithoutFileName(GridTable::kNoFreeRecord, "table full\n");
  FloatGrid& grid = CreateGrid(record, fileName, label, 0);
  // The limits come from the zone grid, not from the argument. Rows that are too few or too short
  // throw through at(), and surplus values are ignored.
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c)
      grid[r][c] = rows.at(static_cast<std::size_t>(r - 1)).at(static_cast<std::size_t>(c - 1));
  ++inputGridCount;
  return record;
}

void SetupProbe::Rank() {
  // Record 0 means that no such grid exists; the relative cell area is then left as it was. It has
  // to be set before RankZones, which receives it.
  if (const int record = FindGrid("RelCellArea")) SetRelCellArea(table[record].data);
  RankZones(table, RelCellArea(), Columns(), Rows(), Nodata());
}

const FloatGrid& SetupProbe::Grid(const std::string& label) const {
  // The missing label is reported by an exception, since record 0 is no valid result to read a
  // grid from.
  const int record = FindGrid(label);
  if (record == 0) throw std::runtime_error("no grid " + label);
  return *table[record].data;
}

std::string ControlFileText::Text() const {
  std::string text;
  for (const auto& [head, body] : sections) {
    // A section with an empty head contributes its body alone, which is how the free text line at
    // the top of the file is made.
    if (!head.empty()) text += head + "\n";
    text += body;
  }
  return text;
}

void ControlFileText::Set(const std::string& head, const std::string& body) {
  // A known section keeps its place in the file and only its body changes; an unknown one is
  // appended at the end.
  for (auto& section : sections)
    if (section.first == head) {
      section.second = body;
      return;
    }
  sections.emplace_back(head, body);
}

void ControlFileText::Remove(const std::string& head) {
  for (auto it = sections.begin(); it != sections.end(); ++it)
    if (it->first == head) {
      // Erasing invalidates the iterator, so the loop is left at once. A head that is not found
      // throws, so a misspelt name cannot pass as a removed section.
      sections.erase(it);
      return;
    }
  throw std::runtime_error("no section " + head);
}

// Only the code and the name differ between land uses. The columns are separated by blanks, so the
// name has to be a single word.
std::string SmallRunLanduseLine(int code, const std::string& name) {
  return std::to_string(code) + " " + name +
         " 0.2 80 80 80 80 80 80 80 80 80 80 80 80 60 120 240 300 2 3 4 2 0.02 0.03 0.04 0.02 0.8 0.9 0.9 0.8 0.3 0.4 "
         "0.4 0.3\n";
}

// The submodels are switched off, so a test turns on what it needs with Set. The file names have
// to match those in WriteSmallRunGrids, the number in front of the land-use lines has to equal
// their count, and the output list names codes 1 and 3, which both occur in SmallRunZones.
ControlFileText SmallRunControl() {
  ControlFileText control;
  control.sections = {
      {"", "small test run\n"},
      {"[output_interval]",
       "24    hours between progress lines\n0     station warnings\n1     routing output unit\n"
       "60    min_to_int_end\n"},
      {"[output_list]", "2\n1   first subbasin\n3   second subbasin\n"},
      {"[coordinates]", "47.5  latitude\n8.25  longitude\n15    reference meridian\n1     time shift\n"},
      {"[meteo_data_count]", "0\n"},
      {"[meteo_names]", ""},
      {"[zone_grid]", "zone.asc\n"},
      {"[elevation_model]", "dem.asc\n"},
      {"[standard_grids]", "1\nlanduse.asc landuse 0\n"},
      {"[model_time]", "0\n1\n1\n2000\n23\n31\n12\n2000\n"},
      {"[precipitation_correction]", "0  catch correction off\n0\n1\n0\n1\n0\n"},
      {"[radiation_correction]", "0  exposure correction off\n60  minutes per step\n"},
      {"[evapotranspiration]", "0  evapotranspiration off\n1440  minutes per step\n"},
      {"[snow_model]", "0  snow model off\n1440  minutes per step\n"},
      {"[interception_model]", "0  interception off\n1440  minutes per step\n"},
      {"[soil_model]", "0  soil model off\n1440  minutes per step\n"},
      {"[infiltration_model]", "0  infiltration off\n"},
      {"[routing_model]", "0  routing off\n1440  minutes per step\n"},
      {"[variable_grids]", "1\nalbedo.asc albedo 0 0.2\n0  not written\n0  from the default value\n"},
      {"[landuse_table]",
       "3\n" + SmallRunLanduseLine(1, "meadow") + SmallRunLanduseLine(2, "forest") + SmallRunLanduseLine(3, "field")},
      {"[soil_table]", "1\n1 loam 25 35 0.0001 200\n"},
      {"[substance_transport]", "0  no substances\n"},
  };
  return control;
}

// The layout covers several edge cases: code 3 comes before code 1 in reading order, so ranking by
// code differs from ranking by appearance; row 3 and column 5 hold no basin cell; and zone 2 has
// three cells where the others have four.
Rows SmallRunZones() {
  constexpr float n = -9999;
  return {{3, 3, 1, 1, n}, {3, 3, 1, 1, n}, {n, n, n, n, n}, {2, 2, 2, n, n}};
}

// All three grids leave out the same cells and share their trailing numbers, so every basin cell
// has an elevation and a land use. Each zone has one land use: 2 in zone 1, 3 in zone 2 and 1 in
// zone 3. A change of the zones has to be repeated in the other two grids.
void WriteSmallRunGrids(const std::filesystem::path& directory) {
  constexpr float n = -9999;
  const auto at = [&](const char* name) { return (directory / name).string(); };
  WriteAsciiGrid(at("zone.asc"), SmallRunZones(), 1000, 2000, 100, n);
  WriteAsciiGrid(at("dem.asc"),
                 {{510, 520, 530, 540, n}, {610, 620, 630, 640, n}, {n, n, n, n, n}, {710, 720, 730, n, n}}, 1000, 2000,
                 100, n);
  WriteAsciiGrid(at("landuse.asc"), {{1, 1, 2, 2, n}, {1, 1, 2, 2, n}, {n, n, n, n, n}, {3, 3, 3, n, n}}, 1000, 2000,
                 100, n);
}

void WriteSmallRun(const std::filesystem::path& directory, const std::string& controlFileName) {
  WriteSmallRunGrids(directory);
  WriteFile((directory / controlFileName).string(), SmallRunControl().Text());
}

}  // namespace testsupport
