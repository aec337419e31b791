#pragma once
// Fixtures of the land-use parameter grids: a set-up object whose tables, layer
// grids and soil stores are set by the tests, and land-use entries from block text.

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/setup_fixtures.h"

namespace testsupport {

// A land-use entry read from a block ("code name method <keyword> { key = values; }").
landuse_table_entry LanduseBlock(const std::string& block, std::string_view keyword);

// The table of the entries: entry 0 holds their count and the table-wide balance days.
std::vector<landuse_table_entry> LanduseTable(std::vector<landuse_table_entry> entries, int resetDay = 1,
                                              int writeDay = 365);

class LanduseProbe : public SetupProbe {
 public:
  explicit LanduseProbe(std::ostream& out) : SetupProbe(out) {}

  // The zone grid (ranked), the elevation model, "albedo" and "landuse" from rows.
  void SetGrids(const testsupport::Rows& zones, const testsupport::Rows& elevation, const testsupport::Rows& landuse,
                float noData);
  // A grid of this object's own under the label (for the soil model's stores).
  FloatGrid& Stores(const testsupport::Rows& rows);
  float At(const std::string& label, int row, int col) const { return Grid(label)[row][col]; }

  using defaultini::availableSoilMoisture;
  using defaultini::landuseEntries;
  using defaultini::multilayerEntries;
  using modelobject::SetMinToIntEnd;

 private:
  std::vector<std::unique_ptr<FloatGrid>> stores_;
};

}  // namespace testsupport
