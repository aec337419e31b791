#pragma once
// Fixtures of the set-up tests: a set-up object whose grids come from rows in memory,
// and the control file and grids of a small run.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "framework/gridinfo.h"
#include "setup/defaultini.h"

namespace testsupport {

using Rows = std::vector<std::vector<float>>;  // rows[0] is the top row

Rows Uniform(int nrows, int ncols, float value);

// The status and grid table of a probe, built before the set-up object.
struct SetupProbeBase {
  int status = -1;
  GridTable table;
};

// A set-up object with its own grid table; grids are set from rows in memory and its
// tables are open to the tests.
class SetupProbe : public SetupProbeBase, public defaultini {
 public:
  explicit SetupProbe(std::ostream& out, const std::string& controlFile = "run.cntrl");

  // Record 1 and the model geometry from the rows.
  void SetZoneGrid(const testsupport::Rows& rows, float cell = 100, float noData = -9999,
                   const std::string& fileName = "zone.asc", float xll = 0, float yll = 0);
  // Registers a grid in the first free record; returns the record.
  int AddGrid(const std::string& label, const testsupport::Rows& rows, const std::string& fileName);
  // Ranks the zones of record 1 with the grid "RelCellArea" when one was added.
  void Rank();
  const FloatGrid& Grid(const std::string& label) const;

  using defaultini::cellSizeX;
  using defaultini::cellSizeY;
  using defaultini::coordinates;
  using defaultini::coordX;
  using defaultini::coordY;
  using defaultini::elevationGrid;
  using defaultini::endYearFebruary;
  using defaultini::firstVariableRecord;
  using defaultini::highestRegionCode;
  using defaultini::inputGridCount;
  using defaultini::layerCount;
  using defaultini::layerLanduseGrids;
  using defaultini::maxElevation;
  using defaultini::meteoCount;
  using defaultini::meteoNames;
  using defaultini::minToIntEndRead;
  using defaultini::outputIntervalRead;
  using defaultini::radiationCorrectionSwitch;
  using defaultini::readCodes;
  using defaultini::regionCentroids;
  using defaultini::regionCount;
  using defaultini::regionRankMap;
  using defaultini::RegisterRegionGrids;
  using defaultini::relCellAreaGrid;
  using defaultini::rowExtentTable;
  using defaultini::soilStorageGrid;
  using defaultini::stationWarningSwitch;
  using defaultini::thirdOutputSwitch;
  using defaultini::transitionDistance;
  using defaultini::variableGridCount;
  using defaultini::zoneGrid;
  using defaultini::zoneRankMap;
  using defaultini::zoneTable;
  using modelobject::OpenControlFile;
  using modelobject::SetStartDate;
};

// A control file as its sections in order: the head (empty for text in front of the
// first section) and the lines that follow it.
struct ControlFileText {
  std::vector<std::pair<std::string, std::string>> sections;
  std::string Text() const;
  void Set(const std::string& head, const std::string& body);
  void Remove(const std::string& head);
};

// A one-line land-use entry (albedo 0.2, resistances 80, sample days 1, 100, 200, 366).
std::string SmallRunLanduseLine(int code, const std::string& name);
// The global sections of a small run on a 4 x 5 grid: zone grid "zone.asc" (codes 3,
// 1, 2 in row order and an empty third row), elevation model "dem.asc", standard grid
// "landuse.asc", "[meteo_data_count]" 0, no variable grid, a land-use table of the
// codes 1, 2, 3 of "landuse.asc" and a soil table of one soil type (code 1).
ControlFileText SmallRunControl();
// Writes "zone.asc", "dem.asc" and "landuse.asc" of the small run into the directory.
void WriteSmallRunGrids(const std::filesystem::path& directory);
Rows SmallRunZones();
// Writes the grids and the control file of the small run into the directory.
void WriteSmallRun(const std::filesystem::path& directory, const std::string& controlFileName = "run.cntrl");

}  // namespace testsupport
