// The zone grid and the tables built from it (zones ranked by code, row extents,
// basin area), the glacier-subbasin check, and the regression regions with the
// per-cell weights of up to three regions.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/grid_format.h"
#include "framework/platform.h"
#include "setup/defaultini.h"
#include "setup/zone_ranking.h"

namespace {

// out[i] := the extreme (by `better`) of a[max(1, i - k) .. min(n, i + k)], for 1-based arrays.
template <typename Better>
void SlidingExtreme(const float* a, float* out, int n, int k, std::vector<int>& queue, Better better) {
  // The entries queue[head] to queue[tail - 1] are indices in rising order whose values run from
  // best to worst, so the front is the extreme of the window. Each index enters once, which keeps
  // the work proportional to n whatever k is. With a = 3, 5, 4, k = 1 and the smaller value
  // better, out becomes 3, 3, 4: at i = 3 index 1 has left the window, and 5 was already dropped
  // when 4 came in.
  std::size_t head = 0;
  std::size_t tail = 0;
  int next = 1;
  for (int i = 1; i <= n; ++i) {
    const int high = std::min(n, i + k);
    for (; next <= high; ++next) {
      while (tail > head && !better(a[queue[tail - 1]], a[next])) --tail;
      queue[tail++] = next;
    }
    // Indices left of the window are dropped from the front. The queue cannot run empty, since the
    // last index pushed is at least i.
    const int low = std::max(1, i - k);
    while (queue[head] < low) ++head;
    out[i] = a[queue[head]];
  }
}

// Smallest and largest region code (nodata cells left out) in the window of rowHalf
// rows and columnHalf columns around every cell. A cell whose window holds one code
// only has no foreign cell in its neighbourhood.
void RegionWindowExtremes(const FloatGrid& regions, int nrows, int ncols, int rowHalf, int columnHalf, float nodata,
                          FloatGrid& lowest, FloatGrid& highest) {
  // Nodata cells take the infinity that loses every comparison. A window with nothing but nodata
  // therefore ends with lowest = +infinity and highest = -infinity, which are unequal.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const int longest = std::max(nrows, ncols);
  // The buffers serve both rows and columns, so they are sized for the longer side, plus one
  // because the indices start at 1.
  std::vector<int> queue(static_cast<std::size_t>(longest) + 1);
  std::vector<float> in(static_cast<std::size_t>(longest) + 1);
  std::vector<float> out(static_cast<std::size_t>(longest) + 1);
  const auto less = [](float x, float y) { return x < y; };
  const auto greater = [](float x, float y) { return x > y; };
  // Along the rows.
  for (int r = 1; r <= nrows; ++r) {
    const float* row = regions[r];
    for (int c = 1; c <= ncols; ++c) in[static_cast<std::size_t>(c)] = row[c] > nodata ? row[c] : kInf;
    SlidingExtreme(in.data(), lowest[r], ncols, columnHalf, queue, less);
    for (int c = 1; c <= ncols; ++c) in[static_cast<std::size_t>(c)] = row[c] > nodata ? row[c] : -kInf;
    SlidingExtreme(in.data(), highest[r], ncols, columnHalf, queue, greater);
  }
  // Then along the columns.
  for (int c = 1; c <= ncols; ++c) {
    // Taking the extreme of the row results along each column gives the extreme of the full
    // rectangle. The column is copied to a contiguous buffer first, and the result goes through a
    // second one, so values still needed are not overwritten.
    for (FloatGrid* grid : {&lowest, &highest}) {
      for (int r = 1; r <= nrows; ++r) in[static_cast<std::size_t>(r)] = (*grid)[r][c];
      if (grid == &lowest)
        SlidingExtreme(in.data(), out.data(), nrows, rowHalf, queue, less);
      else
        SlidingExtreme(in.data(), out.data(), nrows, rowHalf, queue, greater);
      for (int r = 1; r <= nrows; ++r) (*grid)[r][c] = out[static_cast<std::size_t>(r)];
    }
  }
}

}  // namespace

std::string DerivedGridName(const std::string& source, std::string_view extension,
                            std::string_view extensionWithoutDot) {
  // A dot counts as the start of an extension only after the last path separator. "run.1/zones"
  // has no extension and gets extensionWithoutDot appended, while "run.1/zones.grd" has ".grd"
  // replaced by extension.
  const std::size_t separator = source.find_last_of("\\/");
  const std::size_t dot = source.rfind('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
    return source.substr(0, dot) + std::string(extension);
  return source + std::string(extensionWithoutDot);
}

// ---------------------------------------------------------------------------
// Zone grid

void defaultini::ReadZoneGrid(int& gridColumns, int& gridRows, float& lowerLeftX, float& lowerLeftY,
                              float& gridCellsize, float& gridNodata) {
  platform::IgnoreInterrupts();
  const std::string fileName = (*Grids())[1].fileName;
  CFile file;
  if (!file.Open(fileName, "rb")) Fail(Messages(), "error opening " + fileName + "\n", 21);
  std::FILE* f = file.get();
  const bool ascii = gridformat::IsAscii(f);

  // The zone grid gives the model grid, so its header is checked against the file
  // before anything is allocated.
  gridformat::Header header;
  std::string cause;
  if (!gridformat::ReadHeader(f, ascii, gridformat::SizeCheck{1, true}, header, cause))
    Fail(Messages(), "error reading " + fileName + "\n" + (cause.empty() ? "" : cause + "\n"), 22);
  // The header holds columns before rows, followed by the lower left corner, the cell size and the
  // nodata value. All six go back to the caller through the reference parameters.
  gridColumns = static_cast<int>(header[0]);
  gridRows = static_cast<int>(header[1]);
  lowerLeftX = header[2];
  lowerLeftY = header[3];
  gridCellsize = header[4];
  gridNodata = header[5];

  FloatGrid& grid = Grids()->OwnedGrid(1);
  // Rows and columns are numbered from 1, as in all loops over the grids here.
  grid = matrix(1, gridRows, 1, gridColumns);
  gridformat::RowReader rows(f, ascii);
  for (int r = 1; r <= gridRows; ++r) {
    bool notFinite = false;
    // Read returns 0 when the whole row was read, otherwise the column at which it stopped. The
    // value there is quoted only if it was read but is not finite.
    const int column = rows.Read(gridColumns, grid[r], notFinite);
    if (column == 0) continue;
    std::ostringstream text;
    text << "error reading grid " << fileName;
    if (notFinite)
      text << ": the value in row " << r << ", column " << column << " (" << grid[r][column]
           << ") is not a finite number";
    text << "\n";
    Fail(Messages(), text.str(), 22);
  }
  if (!file.Close()) Fail(Messages(), "error closing grid " + fileName + "\n", 23);
  platform::DefaultInterrupts();
  (*Grids())[1].data = &grid;
}

void defaultini::RankZones(GridTable& table, const FloatGrid* relativeCellArea, int gridColumns, int gridRows,
                           float gridNodata) {
  // Record 1 is the zone grid, so ReadZoneGrid must have filled it before this runs.
  const std::string& fileName = table[1].fileName;
  Messages() << "ranking zones from " << fileName << " for " << ModuleName() << "\n";
  zoneranking::RankedCodes ranked = zoneranking::RankZones(*table[1].data, relativeCellArea, gridRows, gridColumns,
                                                           gridNodata, CellSize(), fileName, Messages());
  zoneTable = std::move(ranked.records);
  zoneRankMap = std::move(ranked.rank);
  rowExtentTable = std::move(ranked.extents);
  // The tables point at the members, so the ranked data has to be moved into them first. The count
  // and the highest code are plain numbers in ranked and can still be read after the moves.
  SetZoneTables(ZoneTables{&zoneRankMap, &zoneTable, &rowExtentTable, ranked.count, ranked.highest});
}

// ---------------------------------------------------------------------------
// Glaciers

void defaultini::CheckGlacierSubbasins() {
  const GridTable& table = *Grids();
  int record = 0;
  if (table[1].label && *table[1].label == "ice_firn") {
    record = 1;
  } else {
    // The search ends at the first record without a file name, so a grid stored behind such a gap
    // would not be found.
    int i = 2;
    for (; i <= GridTable::kLast && !table[i].fileName.empty(); ++i)
      if (table[i].label && *table[i].label == "ice_firn") break;
    // A missing ice grid is no error: the check is skipped with a message.
    if (i > GridTable::kLast || table[i].fileName.empty()) {
      Messages() << "ice-grid not found in memory (at position " << i << ")\n";
      return;
    }
    record = i;
  }

  const FloatGrid& zone = *zoneGrid;
  const FloatGrid& ice = *table[record].data;
  // One flag per zone rank, with one extra element because the highest rank equals the count.
  std::vector<char> glacier(static_cast<std::size_t>(Zones().count) + 1, 0);
  // The code is used as an index into the rank map, so callers test that the cell is above nodata
  // first.
  const auto rankOf = [&](float value) {
    return static_cast<std::size_t>(zoneRankMap[static_cast<std::size_t>(static_cast<int>(value))]);
  };
  const float nodata = Nodata();
  for (const BasinRow extent : Basin()) {
    const int r = extent.row;
    // A single cell with ice or firn makes its whole zone a glacier zone.
    for (int c = extent.first; c <= extent.last; ++c)
      if (zone[r][c] > nodata && ice[r][c] > 0) glacier[rankOf(zone[r][c])] = 1;
  }
  // A second pass is needed because a zone may be recognised as a glacier only at its last cell.
  // If zone 7 holds the ice codes 0, 1 and 2, the cell with 0 ends the run. Ice lying in an
  // ordinary zone is caught by the same test, since that zone then counts as a glacier zone.
  for (const BasinRow extent : Basin()) {
    const int r = extent.row;
    for (int c = extent.first; c <= extent.last; ++c) {
      if (!(zone[r][c] > nodata) || !glacier[rankOf(zone[r][c])]) continue;
      if (ice[r][c] == 1.0f || ice[r][c] == 2.0f) continue;
      Fail(Messages(),
           "error in subbasin codes with respect to the codes in the ice_firn_grid:\n"
           "glaciers (which have the codes 1 for ice and 2 for firn) have to be defined \n"
           "as an own subbasin (each glacier may ba a single subbasin or several \n"
           "glaciers may form a subbasin, this is free). It is not allowed that a \n"
           "glacier-subbasin (defined within the zone-grid!) has codes in the \n"
           "ice_firn_grid which are different from 1 (for ice) or 2 (for firn).\n"
           "It is also not allowed, that ice or firn in the glacier grid are somewhere\n"
           "outside of a glacier-subbasin (e.g., the matching cells in the zone grid and\n"
           "in the ice_firn_grid have to coincide).\n",
           59);
    }
  }
}

// ---------------------------------------------------------------------------
// Regression regions

void defaultini::SetupRegressionRegions() {
  // The published pointers are withdrawn before the vectors behind them are cleared. If there is
  // no region grid, the set-up is left with zero regions and null grid pointers.
  SetRegionTables(RegionTables{});
  regionCount = 0;
  highestRegionCode = 0;
  regionRankMap.clear();
  regionCentroids.clear();
  regionGrid = regionWeights1 = regionCodes2 = regionWeights2 = regionCodes3 = regionWeights3 = nullptr;

  const int record = FindGrid("regression_regions");
  if (record == 0) return;

  if (!OpenControlFile()) Fail(Messages(), "error opening " + ControlFileName() + "\n", 21);
  // The transition distance is read only when a region grid exists, so a set-up without regions
  // does not need the section.
  FindSection("[region_transition_distance]", true);
  ReadParameter(transitionDistance, "transition distance (if using a region grid) ");
  // NaN or infinity would spread into the search radius and the weights, so the value is rejected
  // here.
  if (!std::isfinite(transitionDistance))
    ControlFileError("transition distance (if using a region grid) ", ModuleName());
  if (!CloseControlFile()) Fail(Messages(), "error closing " + ControlFileName() + "\n", 11);

  // The order matters: ranking yields the region count, which decides how many grids are
  // registered. The weights are then written into those grids, and the files are saved last.
  RankRegions(record);
  SetRegionTables(RegionTables{&regionCentroids, regionCount, highestRegionCode, &regionRankMap});
  const std::vector<int> records = RegisterRegionGrids();
  CreateRegionWeightGrids();
  for (int derived : records) WriteOnce(derived);
}

void defaultini::RankRegions(int record) {
  // The record is kept because RegisterRegionGrids builds the derived file names from this grid's
  // name.
  regionRecord = record;
  regionGrid = (*Grids())[record].data;
  const std::string& fileName = (*Grids())[record].fileName;
  Messages() << "ranking regions from " << fileName << " for " << ModuleName() << "\n";
  const FloatGrid& zone = *zoneGrid;
  const FloatGrid& region = *regionGrid;

  zoneranking::RankedCodes ranked =
      zoneranking::RankCodes(zone, region, Rows(), Columns(), Nodata(), 1, kMaxRegions, "region", fileName, Messages());
  regionCount = ranked.count;
  highestRegionCode = ranked.highest;
  regionRankMap = std::move(ranked.rank);

  // Centroids: mean row and column of every region's cells.
  struct Sums {
    // The integer sums give the truncated mean position, the floating-point sums below the exact
    // one.
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    double rowsExact = 0;
    double columnsExact = 0;
    double count = 0;
  };
  std::vector<Sums> sums(static_cast<std::size_t>(regionCount) + 1);
  for (int r = 1; r <= Rows(); ++r) {
    for (int c = 1; c <= Columns(); ++c) {
      // A cell counts only if it has both a zone and a region code; this also keeps nodata from
      // being used as an index into the rank map.
      if (zone[r][c] == Nodata() || region[r][c] == Nodata()) continue;
      Sums& s = sums[static_cast<std::size_t>(regionRankMap[static_cast<std::size_t>(static_cast<int>(region[r][c]))])];
      s.rows += r;
      s.columns += c;
      s.rowsExact += r;
      s.columnsExact += c;
      s.count += 1;
    }
  }
  // Centroids are indexed by rank from 1 to regionCount; element 0 is unused.
  regionCentroids.assign(static_cast<std::size_t>(regionCount) + 1, region_centroid{});
  for (int k = 1; k <= regionCount; ++k) {
    const Sums& s = sums[static_cast<std::size_t>(k)];
    region_centroid& centroid = regionCentroids[static_cast<std::size_t>(k)];
    centroid.cellCount = s.count;
    // A region without counted cells keeps its zero position, which avoids a division by zero.
    if (s.count == 0) continue;
    const auto cells = static_cast<std::int64_t>(s.count);
    // Integer division cuts off the fraction: rows 2, 3 and 3 give meanRow 2, while meanRowExact
    // is about 2.67.
    centroid.meanRow = static_cast<int>(s.rows / cells);
    centroid.meanColumn = static_cast<int>(s.columns / cells);
    centroid.meanRowExact = s.rowsExact / s.count;
    centroid.meanColumnExact = s.columnsExact / s.count;
  }
}

std::vector<int> defaultini::RegisterRegionGrids() {
  constexpr char kFullTable[] = "no free grid found in memory (at position 500)\n";
  // The table is searched once; the grids added below take this record and the ones directly after
  // it.
  int record = FirstRecordWithoutFileName(GridTable::kLast, kFullTable);
  const std::string source = (*Grids())[regionRecord].fileName;
  std::vector<int> records;
  const auto add = [&](FloatGrid*& target, const char* extension, const char* extensionWithoutDot, const char* label) {
    // The target is a reference to the member pointer, so the weight calculation finds the new
    // grid through the member.
    target = &RegisterDerivedGrid(record, DerivedGridName(source, extension, extensionWithoutDot), label, kFullTable);
    records.push_back(record++);
  };
  // The first weight grid has a different ending for source names without an extension:
  // "regions.grd" gives "regions.$w1", but "regions" gives "regions.$rw1".
  add(regionWeights1, ".$w1", ".$rw1", "regression_weights1");
  // One region needs one grid, two need three, and three or more need five. Pointers of grids not
  // registered stay null, and CreateRegionWeightGrids tests for that.
  if (regionCount >= 2) {
    add(regionCodes2, ".$r2", ".$r2", "regression_regions2");
    add(regionWeights2, ".$w2", ".$w2", "regression_weights2");
  }
  if (regionCount >= 3) {
    add(regionCodes3, ".$r3", ".$r3", "regression_regions3");
    add(regionWeights3, ".$w3", ".$w3", "regression_weights3");
  }
  return records;
}

void defaultini::CreateRegionWeightGrids() {
  Messages() << "generating region weight grids\n";
  // A distance of zero or less would lead to divisions by zero below. The tiny substitute leaves
  // practically no transition: with cells of 100, d is 0.0001 and no neighbour is reached.
  if (transitionDistance <= 0) transitionDistance = 0.01;
  const double d = transitionDistance / CellSize();  // in cells
  // A neighbourhood reaching past the grid finds nothing more: the search is bounded
  // by the grid's size, whatever the distance.
  const double reach = std::min(d, static_cast<double>(std::max(Rows(), Columns())) + 1);
  const int k = static_cast<int>(reach);
  // This is the same expression as the row width in the search below, taken at the cell's own row,
  // so the window for the extremes covers the whole disc.
  const int columnHalf = static_cast<int>(std::min(std::sqrt(d * d), reach));  // widest row of the disc
  const FloatGrid& zone = *zoneGrid;
  FloatGrid& region = *regionGrid;

  // Region codes outside the zones are blanked in memory before the extremes are taken; otherwise
  // they would count as foreign neighbours. This changes the region grid itself, not a copy.
  for (int r = 1; r <= Rows(); ++r)
    for (int c = 1; c <= Columns(); ++c)
      if (zone[r][c] <= Nodata()) region[r][c] = Nodata();

  // Cells whose whole neighbourhood lies in their own region need no search.
  FloatGrid lowest;
  FloatGrid highest;
  // With a single region there can be no foreign neighbour, so the two helper grids are not
  // allocated.
  if (regionCount >= 2) {
    lowest = matrix(1, Rows(), 1, Columns());
    highest = matrix(1, Rows(), 1, Columns());
    RegionWindowExtremes(region, Rows(), Columns(), k, columnHalf, Nodata(), lowest, highest);
  }

  for (const BasinRow extent : Basin()) {
    const int i = extent.row;
    for (int j = extent.first; j <= extent.last; ++j) {
      if (!(zone[i][j] > Nodata())) {
        region[i][j] = Nodata();
        (*regionWeights1)[i][j] = Nodata();
        if (regionCodes2) (*regionCodes2)[i][j] = Nodata();
        if (regionWeights2) (*regionWeights2)[i][j] = Nodata();
        if (regionCodes3) (*regionCodes3)[i][j] = Nodata();
        if (regionWeights3) (*regionWeights3)[i][j] = Nodata();
        continue;
      }
      const float own = region[i][j];
      // Up to the end of the search the three weights hold distances in cells, with d meaning that
      // nothing nearer was found. They are turned into fractions afterwards.
      float weight1 = static_cast<float>(d);
      float weight2 = 0;
      float weight3 = 0;
      float region2 = 0;
      float region3 = 0;
      if (regionCount >= 2) weight2 = static_cast<float>(d);
      if (regionCount >= 3) weight3 = static_cast<float>(d);
      int near2Row = 0, near2Column = 0, near3Row = 0, near3Column = 0;

      // Equal extremes mean that just one region code occurs in the window. Unequal ones only call
      // for a search, because the window is a rectangle and the foreign cell may lie outside the
      // disc.
      if (regionCount >= 2 && lowest[i][j] != highest[i][j]) {
        for (int r = std::max(1, i - k); r <= std::min(Rows(), i + k); ++r) {
          // Half the width of the disc in row r: with d = 5 and a row 3 away, c is 4.
          const int c = static_cast<int>(std::min(std::sqrt(d * d - static_cast<double>((i - r) * (i - r))), reach));
          const float* row = region[r];
          for (int s = std::max(1, j - c); s <= std::min(Columns(), j + c); ++s) {
            const float foreign = row[s];
            if (foreign == own || !(foreign > Nodata())) continue;
            // The distance is cut to whole cells, so a diagonal neighbour at 1.41 counts as 1.
            const int t = static_cast<int>(std::sqrt(static_cast<double>((j - s) * (j - s) + (i - r) * (i - r))));
            // The first foreign code met in scan order becomes region 2, however far away it is; 0
            // marks a place not yet taken.
            if (region2 == 0) region2 = foreign;
            if (foreign == region2) {
              // On equal distances the cell scanned later wins, so the remembered position is the
              // last of the nearest ones.
              if (t <= weight1) {
                weight1 = static_cast<float>(t);
                weight2 = static_cast<float>(t);
                near2Row = r;
                near2Column = s;
              }
              continue;
            }
            if (region3 == 0) region3 = foreign;
            if (foreign == region3) {
              if (t <= weight3) {
                weight3 = static_cast<float>(t);
                near3Row = r;
                near3Column = s;
              }
              continue;
            }
            // A fourth region replaces the farther of regions 2 and 3 when it is nearer.
            if (weight3 > weight2) {
              // If region 2 is 2 cells away, region 3 is 5 and the new one 4, the new one takes
              // the place of region 3.
              if (t < weight3) {
                region3 = foreign;
                weight3 = static_cast<float>(t);
                near3Row = r;
                near3Column = s;
              }
            } else if (t < weight2) {
              // Region 2 is the one replaced when both are equally far away.
              region2 = foreign;
              weight2 = static_cast<float>(t);
              near2Row = r;
              near2Column = s;
            }
          }
        }
      }

      if (regionCount == 1) {
        weight1 = 1;
      } else {
        // The cell's own region gets 0.5 plus a share that grows with the distance to the border.
        // With d = 5, a foreign cell 1 away gives 0.6 and one 5 away gives 1. Without a foreign
        // cell, weight1 is still d, which also gives 1.
        weight1 = static_cast<float>(std::clamp(weight1 / (2 * d) + 0.5, 0.5, 1.0));
        if (regionCount == 2) {
          weight2 = 1 - weight1;
        } else if (region3 <= 0) {
          // Only two regions or fewer were found near this cell, so the distance left in weight3
          // is cleared and region 2, if there is one, takes the remainder.
          weight3 = 0;
          weight2 = region2 > 0 ? 1 - weight1 : 0;
        } else {
          // With three regions the exact distances to the remembered cells are used instead of the
          // truncated ones.
          const double e2 =
              std::sqrt(static_cast<double>((i - near2Row) * (i - near2Row) + (j - near2Column) * (j - near2Column)));
          const double e3 =
              std::sqrt(static_cast<double>((i - near3Row) * (i - near3Row) + (j - near3Column) * (j - near3Column)));
          // Smaller values mean more weight, because the reciprocals are used below. With d = 5,
          // e2 = 3 and e3 = 4, a is 2, b2 is 8 and b3 is 9.
          double a = d - std::min(e2, e3);
          double b2 = e2 + d;
          double b3 = e3 + d;
          // a becomes 0 when the nearest foreign cell lies exactly at distance d, and 1 / a would
          // then divide by zero.
          if (a <= 0) a = 1;
          if (b2 <= 0) b2 = 1;
          if (b3 <= 0) b3 = 1;
          const double m = std::min({a, b2, b3});
          // g is subtracted from each reciprocal. It is at most 0.45 / d, while b2 and b3 are at
          // most 2 * d and their reciprocals at least 0.5 / d, so the sum used as divisor stays
          // above zero. In the example g is about 0.050.
          const double g = (0.9 - 0.5 * std::cos(std::numbers::pi / 2 * m / d)) / (2 * d);
          const double w1 = std::max(0.0, 1 / a - g);
          const double w2 = std::max(0.0, 1 / b2 - g);
          const double w3 = std::max(0.0, 1 / b3 - g);
          // Dividing by the sum makes the weights add up to 1; the example gives about 0.77, 0.13
          // and 0.10.
          weight1 = static_cast<float>(w1 / (w1 + w2 + w3));
          weight2 = static_cast<float>(w2 / (w1 + w2 + w3));
          // Rounding to float could push the first two weights above 1 together, which would make
          // weight3 negative.
          if (weight1 + weight2 > 1) weight2 = 1 - weight1;
          weight3 = 1 - (weight1 + weight2);
        }
      }

      (*regionWeights1)[i][j] = weight1;
      if (regionCodes2) (*regionCodes2)[i][j] = region2;
      if (regionWeights2) (*regionWeights2)[i][j] = weight2;
      if (regionCodes3) (*regionCodes3)[i][j] = region3;
      if (regionWeights3) (*regionWeights3)[i][j] = weight3;
    }
    Messages() << ".";
  }
  Messages() << "\n";
}
