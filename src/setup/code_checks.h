#pragma once
// The code checks of the land-use and soil grids against their tables: every
// basin cell's code must be in the table, and then every code of the grid is
// replaced by its table position. With a multilayer land-use table the land-use
// grid holds multilayer codes, and the layer codes of the multilayer entries are
// checked against the land-use table and replaced by its positions.

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"
#include "setup/landuse_table_entry.h"
#include "setup/multilayer_landuse_entry.h"
#include "setup/soil_table_entry.h"

namespace codecheck {

// The grid that is checked, with what the messages name, and the basin it lies in.
struct CheckedGrid {
  FloatGrid* grid = nullptr;
  std::string fileName;
  std::string label;
  const FloatGrid* zones = nullptr;
  const std::vector<RowExtent>* rowExtents = nullptr;  // [1..nrows]
  int nrows = 0;
  int ncols = 0;
  float nodata = 0;
};

// Land-use codes against the land-use table (code 31 for a basin cell whose code
// the table does not hold).
void CheckLanduseCodes(std::ostream& messages, const CheckedGrid& grid,
                       const std::vector<landuse_table_entry>& landuse);

// Multilayer codes of the land-use grid against the multilayer table (code 311),
// then the layer codes of every multilayer entry against the land-use table
// (code 311) and their replacement by land-use table positions in Landuse_Layers.
void CheckMultilayerCodes(std::ostream& messages, const CheckedGrid& grid,
                          std::vector<multilayer_landuse_entry>& multilayer,
                          const std::vector<landuse_table_entry>& landuse);

// Soil codes against the soil table (code 32).
void CheckSoilCodes(std::ostream& messages, const CheckedGrid& grid, const std::vector<soil_table_entry>& soil);

}  // namespace codecheck
