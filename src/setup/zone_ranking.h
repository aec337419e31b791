#pragma once
// The ranking of the codes of the zone grid and of the regression regions: the
// codes of the basin cells in ascending order, the code-to-rank map and the first
// and last basin column of every row; for zones also the cell counts, the shares of
// the basin and the basin area.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"

namespace zoneranking {

// Highest code of a zone or region.
inline constexpr int kHighestCode = 32767;
// Most zones a model may have.
inline constexpr int kMaxZones = 16000;

struct RankedCodes {
  std::vector<ZoneRecord> records;  // [0..count]
  std::vector<int> rank;            // code -> 1..count, 0 for a code that does not occur
  std::vector<RowExtent> extents;   // [1..nrows]; {0, -1} for a row without basin cells
  int count = 0;
  int highest = 0;
};

// Ranks the codes of the grid `codes` over the basin cells (those whose zone-grid
// value is not nodata); only zonenwert of the records is set. `kind` names the codes
// in the messages ("zone", "region"). A code outside lowestCode..32767 stops with
// code 3, more than maxCount codes with code 4.
RankedCodes RankCodes(const FloatGrid& zone, const FloatGrid& codes, int nrows, int ncols, float nodata, int lowestCode,
                      int maxCount, std::string_view kind, const std::string& fileName, std::ostream& messages);

// Ranks the zone grid and fills its records: n the weighted cell count (weights from
// relativeCellArea, 1 without it), sx the cell count, RelCellSum the weight sum, rel
// the share of the basin; record 0's rel is the basin area in km2. A grid without
// basin cells stops with code 7.
RankedCodes RankZones(const FloatGrid& zone, const FloatGrid* relativeCellArea, int nrows, int ncols, float nodata,
                      float cellsize, const std::string& fileName, std::ostream& messages);

}  // namespace zoneranking
