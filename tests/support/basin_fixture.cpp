/*
 * Builds a small basin in memory for module tests. The constructor turns rows of zone codes into
 * the zone grid in record 1 and ranks it, AddGrid registers further grids in the same table, and
 * Settings gathers the geometry, the ranking and pointers to the fixture's members. Because that
 * block points into the fixture, the fixture must outlive whatever uses it.
 */
#include "support/basin_fixture.h"

#include <stdexcept>

namespace testsupport {

namespace {

// Rows count from 0 and grid cells from 1, so rows[0][0] lands in grid[1][1]. The rows must fit
// the grid's size, which is not checked here.
void Fill(FloatGrid& grid, const Rows& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = rows[r][c];
}

}  // namespace

BasinFixture::Registrar::Registrar(std::ostream& out, GridTable& table, const GridGeometry& geometry)
    : modelobject(out, "unused") {
  SetModuleName("fixture");
  SetGridTable(&table);
  SetGeometry(geometry);
}

BasinFixture::BasinFixture(const Rows& zones, float nodata, float cellsize) {
  geometry_ =
      GridGeometry{static_cast<int>(zones.at(0).size()), static_cast<int>(zones.size()), 0, 0, cellsize, nodata};
  registrar_ = std::make_unique<Registrar>(registrarMessages_, table, geometry_);
  FloatGrid& zone = registrar_->CreateGrid(1, Path("zones.asc"), "[zone_grid]", 0);
  Fill(zone, zones);
  std::ostringstream ignored;
  // Ranking reads the cell values, so it has to follow Fill.
  ranked_ =
      zoneranking::RankZones(zone, nullptr, geometry_.nrows, geometry_.ncols, nodata, cellsize, "zones.asc", ignored);
}

FloatGrid& BasinFixture::AddGrid(const std::string& label, const Rows& rows, int writeCode) {
  const int index = table.FindFree();
  if (index > GridTable::kLast) throw std::runtime_error("grid table full");
  FloatGrid& grid = registrar_->CreateGrid(index, Path(label + ".asc"), label, writeCode);
  Fill(grid, rows);
  return grid;
}

FloatGrid& BasinFixture::Grid(const std::string& label) {
  // A record matches only when it has both the label and data; with duplicate labels the lowest
  // record wins.
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (table[i].label && *table[i].label == label && table[i].data) return *table[i].data;
  throw std::runtime_error("no grid " + label);
}

void BasinFixture::WriteControlFile() const { WriteFile(Path("run.$$$"), control.Text()); }

SubmodelSettings BasinFixture::Settings() {
  SubmodelSettings s;
  s.messages = &messages;
  s.registry = &registry;
  s.registryHighest = kStatRegistryHighest;
  s.coordinates = Coordinates{47.5f, 8.25f, 15, 0};
  s.controlFileName = Path("run.$$$");
  s.outputInterval = 24;
  s.minToIntEnd = 0;
  // The list starts with its own length: two zones give three entries, 2 and then the two zone
  // values in rank order.
  s.outputList = {ranked_.count};
  for (int k = 1; k <= ranked_.count; ++k)
    s.outputList.push_back(static_cast<int>(ranked_.records[static_cast<std::size_t>(k)].zonenwert));
  s.gridTable = &table;
  s.zones = Zones();
  s.geometry = geometry_;
  s.period = ModelPeriod{ModelDate{0, 1, 1, 2000}, ModelDate{24, 31, 12, 2000}};
  s.tables = tables;
  s.regions = regions;
  return s;
}

}  // namespace testsupport
