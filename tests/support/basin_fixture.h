#pragma once
// A basin for the tests of a module, built the way the set-up builds it: the zone
// grid from rows in record 1 of a grid table of its own, ranked into zone records,
// the code-to-rank map and the row extents (without cell-area weights); further
// grids registered by label with their write codes; a control file written from its
// sections into a temporary directory; and the settings block that a module
// constructor takes (its model tables and region tables as the test sets them).
//
//   testsupport::BasinFixture basin({{1, 1, N}, {2, 2, 2}});
//   basin.AddGrid("temperature", Uniform(2, 3, 5));
//   basin.control.Set("[snow_model]", "1  flow control\n60  minutes\n");
//   basin.WriteControlFile();
//   schneemodellklasse snow(..., basin.Settings());

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/SubmodelSettings.h"
#include "framework/gridinfo.h"
#include "framework/modelobject.h"
#include "setup/zone_ranking.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace testsupport {

class BasinFixture {
 public:
  // zones: the zone codes by row, rows[0] the top row, nodata outside the basin. The
  // grid's lower-left corner is (0, 0).
  explicit BasinFixture(const Rows& zones, float nodata = -9999, float cellsize = 100);
  BasinFixture(const BasinFixture&) = delete;
  BasinFixture& operator=(const BasinFixture&) = delete;

  // Registers a grid of the rows under the label in the first free record (file
  // name: the label with ".asc" in the fixture's directory); returns the grid.
  FloatGrid& AddGrid(const std::string& label, const Rows& rows, int writeCode = 0);
  // The grid of the label (throws when there is none).
  FloatGrid& Grid(const std::string& label);

  // Writes `control` as the preprocessed control file "run.$$$".
  void WriteControlFile() const;
  // The full settings block: the fixture's message stream, registry, grid table,
  // zone tables and geometry, `tables` and `regions`, the control file, output
  // interval 24, output list of every zone, the period 1.1.2000 0 h to 31.12.2000
  // 24 h, site 47.5 N 8.25 E with reference meridian 15. Change its fields for a
  // variant.
  SubmodelSettings Settings();

  std::string Path(const std::string& name) const { return dir_ / name; }
  const TempDir& Directory() const { return dir_; }
  const GridGeometry& Geometry() const { return geometry_; }
  const ZoneTables Zones() const {
    return ZoneTables{&ranked_.rank, &ranked_.records, &ranked_.extents, ranked_.count, ranked_.highest};
  }

  ControlFileText control;      // the sections of the control file
  std::ostringstream messages;  // the modules' message stream
  StatRegistry registry = StatRegistry(kStatRegistryRecords);
  GridTable table;
  ModelTables tables;    // handed over by Settings()
  RegionTables regions;  // handed over by Settings()

 private:
  // Registers grids in the table as a module does.
  class Registrar : public modelobject {
   public:
    Registrar(std::ostream& out, GridTable& table, const GridGeometry& geometry);
  };

  TempDir dir_;
  GridGeometry geometry_;
  zoneranking::RankedCodes ranked_;
  std::ostringstream registrarMessages_;
  std::unique_ptr<Registrar> registrar_;
};

}  // namespace testsupport
