/*
 * Maps the codes that occur on the basin cells to consecutive ranks from 1, in ascending order of
 * code. RankCodes walks the grid once, numbers each new code as it meets it, then sorts the
 * records and renumbers the map, so ranks are final only when it returns. RankZones builds on that
 * result: it walks the basin again through the row extents, adds the cells to the records by rank
 * and turns the sums into shares.
 */
#include "setup/zone_ranking.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "framework/BasinRows.h"
#include "framework/ModelError.h"

namespace zoneranking {

namespace {

// Code of a cell value (its integer part) when it lies in low..high, else -1.
int CodeOf(float value, int low, int high) {
  const double whole = std::trunc(static_cast<double>(value));
  // The negated test also turns away NaN, for which each comparison is false. The fraction is cut,
  // not rounded, so 12.9 belongs to code 12.
  if (!(whole >= low && whole <= high)) return -1;
  return static_cast<int>(whole);
}

}  // namespace

RankedCodes RankCodes(const FloatGrid& zone, const FloatGrid& codes, int nrows, int ncols, float nodata, int lowestCode,
                      int maxCount, std::string_view kind, const std::string& fileName, std::ostream& messages) {
  RankedCodes ranked;
  std::vector<ZoneRecord> work(static_cast<std::size_t>(maxCount) + 1);
  std::vector<int> map(kHighestCode + 1, 0);
  ranked.extents.assign(static_cast<std::size_t>(nrows) + 1, RowExtent{0, -1});
  for (int r = 1; r <= nrows; ++r) {
    RowExtent extent{0, -1};
    const float* zoneRow = zone[r];
    const float* row = codes[r];
    for (int c = 1; c <= ncols; ++c) {
      if (zoneRow[c] == nodata) continue;
      if (extent.first == 0) extent.first = c;
      extent.last = c;
      const int code = CodeOf(row[c], lowestCode, kHighestCode);
      if (code < 0) {
        std::ostringstream text;
        text << "invalid " << kind << " code in " << fileName << "!\n (codes has to be between " << lowestCode
             << " and " << kHighestCode << ")!\n";
        Fail(messages, text.str(), 3);
      }
      // A code met before already has its record; only its first cell adds one.
      if (map[static_cast<std::size_t>(code)] != 0) continue;
      if (++ranked.count > maxCount) {
        std::ostringstream text;
        text << "too much zones in " << fileName << ", (max. " << maxCount << ")!\n";
        Fail(messages, text.str(), 4);
      }
      ranked.highest = std::max(ranked.highest, code);
      map[static_cast<std::size_t>(code)] = ranked.count;
      work[static_cast<std::size_t>(ranked.count)].zonenwert = row[c];
    }
    ranked.extents[static_cast<std::size_t>(r)] = extent;
  }
  // Ascending order of code: sort records 1..count and renumber the map.
  std::sort(work.begin() + 1, work.begin() + ranked.count + 1,
            [](const ZoneRecord& a, const ZoneRecord& b) { return a.zonenwert < b.zonenwert; });
  // With codes met in the order 5, 2, 9 the map first holds 1, 2, 3 for them; after the sort it is
  // 2 -> 1, 5 -> 2, 9 -> 3. Without this loop the ranks would point to other zones' records.
  for (int k = 1; k <= ranked.count; ++k)
    map[static_cast<std::size_t>(static_cast<int>(work[static_cast<std::size_t>(k)].zonenwert))] = k;
  ranked.records.assign(work.begin(), work.begin() + ranked.count + 1);
  ranked.rank.assign(map.begin(), map.begin() + ranked.highest + 1);
  return ranked;
}

RankedCodes RankZones(const FloatGrid& zone, const FloatGrid* relativeCellArea, int nrows, int ncols, float nodata,
                      float cellsize, const std::string& fileName, std::ostream& messages) {
  RankedCodes ranked = RankCodes(zone, zone, nrows, ncols, nodata, 0, kMaxZones, "zone", fileName, messages);
  std::vector<ZoneRecord>& records = ranked.records;
  for (const BasinRow extent : BasinRows(&ranked.extents, nrows, ncols)) {
    const int r = extent.row;
    const float* row = zone[r];
    for (int c = extent.first; c <= extent.last; ++c) {
      if (row[c] == nodata) continue;
      // The cast cuts the fraction as CodeOf did, so the lookup hits the entry made for this code.
      ZoneRecord& record =
          records[static_cast<std::size_t>(ranked.rank[static_cast<std::size_t>(static_cast<int>(row[c]))])];
      const double weight = relativeCellArea ? (*relativeCellArea)[r][c] : 1.0;
      record.sx += 1;
      record.n += weight;
      record.RelCellSum += weight;
    }
  }

  float total = 0;
  for (int k = 1; k <= ranked.count; ++k) total = static_cast<float>(total + records[static_cast<std::size_t>(k)].n);
  // The stop comes before the shares are formed, which keeps the division below from a zero total.
  if (ranked.count == 0 || total == 0) Fail(messages, "all cells in the zone grid " + fileName + " are NODATA!\n", 7);
  for (int k = 1; k <= ranked.count; ++k) {
    ZoneRecord& record = records[static_cast<std::size_t>(k)];
    record.rel = record.n / total;
  }
  // Square metres become square kilometres: a weight sum of 250 with cells of 100 m gives 250 *
  // 100 * 100 / 1000000 = 2.5.
  records[0].rel = static_cast<double>(total * cellsize * cellsize) / 1000000.0;
  return ranked;
}

}  // namespace zoneranking
