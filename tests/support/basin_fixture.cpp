#include "support/basin_fixture.h"

#include <stdexcept>

namespace testsupport {

namespace {

void Fill(FloatGrid& grid, const Rows& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid[static_cast<int>(r) + 1][static_cast<int>(c) + 1] = rows[r][c];
}

}  // namespace

BasinFixture::BasinFixture(const Rows& zones, float nodata, float cellsize) {
  geometry_ = GridGeometry{static_cast<int>(zones.at(0).size()), static_cast<int>(zones.size()), 0, 0, cellsize, nodata};
  FloatGrid& zone = table.OwnedGrid(1);
  zone = FloatGrid(geometry_.nrows, geometry_.ncols);
  Fill(zone, zones);
  gridinfo& record = table[1];
  record.data = &zone;
  record.label = "[zone_grid]";
  record.fileName = Path("zones.asc");
  record.BuildOutputNames();
  std::ostringstream ignored;
  ranked_ = zoneranking::RankZones(zone, nullptr, geometry_.nrows, geometry_.ncols, nodata, cellsize, "zones.asc",
                                   ignored);
}

FloatGrid& BasinFixture::AddGrid(const std::string& label, const Rows& rows, int writeCode) {
  const int index = table.FindFree();
  if (index > GridTable::kLast) throw std::runtime_error("grid table full");
  FloatGrid& grid = table.OwnedGrid(index);
  grid = FloatGrid(geometry_.nrows, geometry_.ncols);
  Fill(grid, rows);
  gridinfo& record = table[index];
  record = gridinfo{};
  record.data = &grid;
  record.label = label;
  record.fileName = Path(label + ".asc");
  record.units = writeCode % 10;
  record.BuildOutputNames();
  return grid;
}

FloatGrid& BasinFixture::Grid(const std::string& label) {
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
  s.outputList = {ranked_.count};
  for (int k = 1; k <= ranked_.count; ++k)
    s.outputList.push_back(static_cast<int>(ranked_.records[static_cast<std::size_t>(k)].zonenwert));
  s.gridTable = &table;
  s.zones = Zones();
  s.geometry = geometry_;
  s.period = ModelPeriod{ModelDate{0, 1, 1, 2000}, ModelDate{24, 31, 12, 2000}};
  return s;
}

}  // namespace testsupport
