/*
 * Makes land-use entries from text, joins them into a table, and fills a set-up object with the
 * grids that go with them. Zones come first in SetGrids; Stores takes its size from the same
 * object, so it is called afterwards.
 */
#include "support/landuse_fixtures.h"

#include <sstream>
#include <stdexcept>

namespace testsupport {

landuse_table_entry LanduseBlock(const std::string& block, std::string_view keyword) {
  std::ostringstream messages;
  landuse_table_entry entry;
  entry.ReadBlock(messages, block, keyword);
  return entry;
}

std::vector<landuse_table_entry> LanduseTable(std::vector<landuse_table_entry> entries, int resetDay, int writeDay) {
  // Entry 0 is the header, so the first land use sits at index 1: two entries give three elements
  // and a count of 2.
  std::vector<landuse_table_entry> table(1);
  table[0].code = static_cast<int>(entries.size());
  table[0].JDVegetationResetForBalance = resetDay;
  table[0].JDVegetationWriteForBalance = writeDay;
  for (landuse_table_entry& entry : entries) table.push_back(std::move(entry));
  return table;
}

void LanduseProbe::SetGrids(const testsupport::Rows& zones, const testsupport::Rows& elevation,
                            const testsupport::Rows& landuse, float noData) {
  SetZoneGrid(zones, 100, noData);
  Rank();
  elevationGrid = table[AddGrid("[elevation_model]", elevation, "dem.asc")].data;
  AddGrid("albedo", Uniform(Rows(), Columns(), 0.5f), "albedo.asc");
  AddGrid("landuse", landuse, "landuse.asc");
}

FloatGrid& LanduseProbe::Stores(const testsupport::Rows& rows) {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  stores_.push_back(std::make_unique<FloatGrid>(Rows(), Columns()));
  FloatGrid& grid = *stores_.back();
  // The grid counts from 1, rows from 0. Too few values throw std::out_of_range.
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c)
      grid[r][c] = rows.at(static_cast<std::size_t>(r - 1)).at(static_cast<std::size_t>(c - 1));
  return grid;
}

}  // namespace testsupport
