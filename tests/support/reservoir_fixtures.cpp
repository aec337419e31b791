/*
 * Supplies text files and grids for the routines on reservoirs and lakes. LakeBasin derives the
 * zone index and the row extents from the subbasin grid, and Setting hands out pointers to these
 * members. A test therefore changes a grid with Fill, before or after taking the setting, and has
 * to keep the basin alive as long as the setting is in use.
 */
#include "support/reservoir_fixtures.h"

#include <algorithm>
#include <set>

namespace testsupport {

OpenText::OpenText(const std::string& text) {
  const std::string path = dir_ / "control.$$$";
  WriteFile(path, text);
  // If the file cannot be opened, get() returns null and the destructor has nothing to close.
  file_ = std::fopen(path.c_str(), "r");
}

OpenText::~OpenText() {
  // The destructor's body runs before dir_ is destroyed, so the file is closed while its directory
  // still exists.
  if (file_) std::fclose(file_);
}

// The first row sets the width, and all others must be at least as long. Row 0 and column 0 of the
// grid are not filled.
FloatGrid GridOf(const Rows& rows) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = nrows > 0 ? static_cast<int>(rows[0].size()) : 0;
  FloatGrid grid(nrows, ncols);
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c)
      grid[r][c] = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  return grid;
}

LakeBasin::LakeBasin(const Rows& subbasins, float cellsize) {
  geometry.nrows = static_cast<int>(subbasins.size());
  geometry.ncols = geometry.nrows > 0 ? static_cast<int>(subbasins[0].size()) : 0;
  geometry.cellsize = cellsize;
  geometry.nodata = -9999;
  zones = GridOf(subbasins);
  const Rows zero(static_cast<std::size_t>(geometry.nrows),
                  std::vector<float>(static_cast<std::size_t>(geometry.ncols), 0));
  codes = GridOf(Rows(zero.size(), std::vector<float>(zero.empty() ? 0 : zero[0].size(), -1)));
  elevation = GridOf(zero);
  maxPond = GridOf(zero);
  pond = GridOf(zero);
  transpiration = GridOf(zero);
  water = GridOf(zero);

  std::set<int> found;
  extents.assign(static_cast<std::size_t>(geometry.nrows) + 1, RowExtent{});
  for (int r = 1; r <= geometry.nrows; ++r) {
    RowExtent& e = extents[static_cast<std::size_t>(r)];
    // Starting one past the last column lets min() find the first basin cell. The row {-9999, 1,
    // 1} gives first = 2 and last = 3; a row without basin cells keeps first = ncols + 1.
    e.first = geometry.ncols + 1;
    for (int c = 1; c <= geometry.ncols; ++c) {
      if (zones[r][c] == geometry.nodata) continue;
      found.insert(static_cast<int>(zones[r][c]));
      e.first = std::min(e.first, c);
      e.last = std::max(e.last, c);
    }
  }
  // The set is sorted, so its last element is the highest code and sizes the table. Codes 2 and 5
  // give {0, 0, 1, 0, 0, 2}, with 0 for codes that do not occur. Codes must not be negative, as
  // they serve as indices.
  zoneIndex.assign(found.empty() ? 1 : static_cast<std::size_t>(*found.rbegin()) + 1, 0);
  int index = 0;
  for (const int code : found) zoneIndex[static_cast<std::size_t>(code)] = ++index;
}

void LakeBasin::Fill(FloatGrid& grid, const Rows& rows) const { grid = GridOf(rows); }

ReservoirSetting LakeBasin::Setting(int outletCode, std::ostream& messages, int readgrids) {
  ReservoirSetting s;
  s.messages = &messages;
  s.outletCode = outletCode;
  s.zoneIndex = &zoneIndex;
  s.rowExtents = &extents;
  s.geometry = geometry;
  s.lakeFlag = 1;
  s.readgrids = readgrids;
  s.grids.codes = &codes;
  s.grids.pond = &pond;
  s.grids.maxPond = &maxPond;
  s.grids.soilZones = &zones;
  s.grids.elevation = &elevation;
  s.grids.realTranspiration = &transpiration;
  s.grids.inputWater = &water;
  return s;
}

}  // namespace testsupport
