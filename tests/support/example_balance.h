#pragma once
// Reading the water a run of the example basin holds and moves, for its balance
// tests: the stores of the vertical water balance (snow, canopy, soil) as basin
// means, the water of the routing (channels and reservoirs) in m3, and the totals of
// statistics and series files with one line per step.

#include <string>

#include "framework/gridinfo.h"

class ModellApplication;
class abflussmodellklasse;

namespace testsupport {

// The grid of that label in the table, null when there is none.
const FloatGrid* FindGridOf(const GridTable& table, const std::string& label);
// The same, throwing std::runtime_error when there is none.
const FloatGrid& GridOf(const GridTable& table, const std::string& label);

// The stores of the snow cover, the canopy and the soil model, mm over the basin.
// Water is counted as the model counts it, relative to a saturated soil: the root
// zone and the inactive store below it by minus their deficits (which the daily
// land-use update keeps when it moves capacity between them with the root depth, and
// which a root zone growing beyond the inactive store gains as saturated capacity),
// the saturated zone by minus its mean deficit; the drainage and interflow stores,
// the direct flow on its way to the outlets and the two single linear stores by their
// contents. The saturated zone of a subbasin lies under its soil cells, which in the
// example (no lakes, no glaciers) are all its cells.
struct VerticalStores {
  double rootZone = 0;
  double inactive = 0;
  double drainage = 0;
  double interflow = 0;
  double saturated = 0;
  double queue = 0;
  double directFlowStore = 0;
  double delayedBaseFlowStore = 0;
  double snowCover = 0;  // SSNOW + SLIQ of the snow model, which passes the precipitation on to the canopy
  double canopy = 0;     // SI of the interception model, whose throughfall is the soil model's input water
  double Total() const {
    return rootZone + inactive + drainage + interflow + saturated + queue + directFlowStore + delayedBaseFlowStore +
           snowCover + canopy;
  }
};
VerticalStores StoredVerticalWater(const ModellApplication& app);

// The water of the routing after a step, m3: the translation registers and linear
// storages of every channel and the volume of every reservoir. Needs outlet factors
// of 1, as in the example (throws std::runtime_error otherwise).
struct RoutingStores {
  double channels = 0;
  double reservoirs = 0;
  double Total() const { return channels + reservoirs; }
};
RoutingStores StoredRoutedWater(const abflussmodellklasse& routing);

// A statistics file of one line per step: the sum over the run of the last column
// (the basin's area-weighted mean) or of the column headed "code" (a subbasin), and
// the number of lines summed.
struct ColumnTotal {
  double total = 0;
  int lines = 0;
};
ColumnTotal RunTotal(const std::string& path);
ColumnTotal RunTotalOfSubbasin(const std::string& path, int code);
// A series file of the routing (abstraction or reservoir): the sum over its dated
// lines of value column `column` (0 the first after the four date columns).
ColumnTotal SeriesTotal(const std::string& path, int column);

}  // namespace testsupport
