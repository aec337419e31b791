#pragma once
// Zone (subbasin) tables shared by every module.

// One zone of a zone table. As the set-up builds it: n is the weighted cell count,
// sx the number of cells, zonenwert the zone code, rel the share of the basin and
// RelCellSum a weight sum; record 0's rel is the basin area in km2. Statistics
// outputs use n, sx and RelCellSum of their own copy as working sums.
struct ZoneRecord {
  double n = 0;
  double sx = 0;
  double zonenwert = 0;
  double rel = 0;
  double RelCellSum = 0;
};

// First and last basin column of one grid row (last <= 0: no basin cell in the row).
struct RowExtent {
  int first = 0;
  int last = 0;
};

// Centre of one regression region: mean row and column of its cells, truncated and
// exact, and its cell count.
struct region_centroid {
  int meanRow = 0;
  int meanColumn = 0;
  double meanRowExact = 0;
  double meanColumnExact = 0;
  double cellCount = 0;
};
