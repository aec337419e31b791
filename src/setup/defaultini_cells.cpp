// Cell sizes in x and y, the relative cell area and the cell coordinates: grids that
// are not given are derived from those that are.

#include <cmath>
#include <cstdio>
#include <ostream>

#include "framework/ModelError.h"
#include "setup/defaultini.h"

namespace {

constexpr char kFullTable[] = "no free grid found in memory (at position 500)\n";

}  // namespace

// Cell area, x size and y size are tied by X * Y = R * cs * cs, with R relative to the mean cell
// area cs * cs. Missing grids are registered first, in consecutive records, then filled cell by
// cell from the given ones and finally written.
void defaultini::SetupCellSizes() {
  int next = FirstRecordWithoutFileName(GridTable::kNoFreeRecord, kFullTable);
  const std::string zoneFile = (*Grids())[1].fileName;

  int xRecord = FindGrid("CellSizeX");
  const bool xGiven = xRecord != 0;
  if (xGiven) {
    cellSizeX = (*Grids())[xRecord].data;
  } else {
    xRecord = next++;
    cellSizeX = &RegisterDerivedGrid(xRecord, DerivedGridName(zoneFile, ".$csx"), "CellSizeX", kFullTable);
  }
  int yRecord = FindGrid("CellSizeY");
  const bool yGiven = yRecord != 0;
  if (yGiven) {
    cellSizeY = (*Grids())[yRecord].data;
  } else {
    yRecord = next++;
    cellSizeY = &RegisterDerivedGrid(yRecord, DerivedGridName(zoneFile, ".$csy"), "CellSizeY", kFullTable);
  }
  // The pointer is set by an earlier set-up state when the grid table holds "RelCellArea", so that
  // state must have run before this one.
  const bool rGiven = RelCellArea() != nullptr;
  int rRecord = 0;
  if (rGiven) {
    rRecord = FindGrid("RelCellArea");
    relCellAreaGrid = (*Grids())[rRecord].data;
  } else {
    rRecord = next++;
    relCellAreaGrid = &RegisterDerivedGrid(rRecord, DerivedGridName(zoneFile, ".$rca"), "RelCellArea", kFullTable);
  }

  FloatGrid& zone = *zoneGrid;
  FloatGrid& X = *cellSizeX;
  FloatGrid& Y = *cellSizeY;
  FloatGrid& R = *relCellAreaGrid;
  // R is an input wherever a size has to be derived, so a missing R starts as 1, the mean area.
  // With both sizes given it is computed from them below instead.
  if (!rGiven && !(xGiven && yGiven))
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= Columns(); ++c) R[r][c] = zone[r][c] != Nodata() ? 1.0f : Nodata();

  Messages() << "Checking cell sizes for variable Cells...\n";
  const float cs = CellSize();
  const std::string& xFile = (*Grids())[xRecord].fileName;
  const std::string& yFile = (*Grids())[yRecord].fileName;
  const std::string& rFile = (*Grids())[rRecord].fileName;
  for (int r = 1; r <= Rows(); ++r) {
    for (int c = 1; c <= Columns(); ++c) {
      // Cells without a zone become nodata in all three grids, given ones included, before the
      // zero checks can see them.
      if (zone[r][c] == Nodata()) {
        X[r][c] = Y[r][c] = R[r][c] = Nodata();
        continue;
      }
      if (xGiven && X[r][c] == 0) {
        Fail(Messages(),
             "cell size in x direction is zero at row " + std::to_string(r) + ", column " + std::to_string(c) +
                 ",\nread from file " + xFile + "\n",
             64);
      }
      // Y is a divisor only when X is missing, so a zero is rejected just in that case; a zero X
      // is rejected whenever X is given.
      if (yGiven && !xGiven && Y[r][c] == 0) {
        Fail(Messages(),
             "cell size in y direction is zero at row " + std::to_string(r) + ", column " + std::to_string(c) +
                 ",\nread from file " + yFile + "\n",
             64);
      }
      if (xGiven && yGiven) {
        const float area = X[r][c] * Y[r][c] / (cs * cs);
        // With both sizes given, a missing R follows from them, while a given R is kept and a
        // deviation only leads to a message.
        if (!rGiven) {
          R[r][c] = area;
        } else if (std::fabs(static_cast<double>(R[r][c] - area)) > 0.00001) {
          char text[4096];
          std::snprintf(text, sizeof text,
                        "Cell size Y (%f, from %s) times\ncell size X (%f, from %s) \ndivided by the mean cell area "
                        "is %f and differs from \nthe relative grid cell size %f (from %s) by more than 0.001%%\n",
                        Y[r][c], yFile.c_str(), X[r][c], xFile.c_str(), area, R[r][c], rFile.c_str());
          Messages() << text;
        }
      } else if (xGiven) {
        // With cs = 100, R = 1 and X = 50 this gives Y = 200.
        Y[r][c] = cs * cs * R[r][c] / X[r][c];
      } else if (yGiven) {
        X[r][c] = cs * cs * R[r][c] / Y[r][c];
      } else {
        // Only the area is known, so the cell is taken as square: cs = 100 and R = 0.25 give sides
        // of 50.
        X[r][c] = Y[r][c] = std::sqrt(cs * cs * R[r][c]);
      }
    }
  }

  if (!rGiven) WriteOnce(rRecord);
  if (!xGiven) WriteOnce(xRecord);
  if (!yGiven) WriteOnce(yRecord);
}

// Runs after the cell sizes are set up, because the summed coordinates read those grids. Uniform
// spacing is filled in first and serves as the starting value of the sums.
void defaultini::CreateCoordinateGrids() {
  const int xRecord = FirstRecordWithoutFileName(GridTable::kNoFreeRecord, kFullTable);
  const int yRecord = xRecord + 1;
  const std::string zoneFile = (*Grids())[1].fileName;
  coordX = &RegisterDerivedGrid(xRecord, DerivedGridName(zoneFile, ".$cx"), "CoordX", kFullTable);
  coordY = &RegisterDerivedGrid(yRecord, DerivedGridName(zoneFile, ".$cy"), "CoordY", kFullTable);
  FloatGrid& X = *coordX;
  FloatGrid& Y = *coordY;
  const float cs = CellSize();

  for (int j = 1; j <= Rows(); ++j) {
    for (int k = 1; k <= Columns(); ++k) {
      X[j][k] = Geometry().xllcorner + static_cast<float>(k - 1) * cs;
      // Row 1 is the top row, so y grows as j falls: with 3 rows, yllcorner 1000 and cs 100, row 3
      // gets 1000 and row 1 gets 1200.
      Y[j][k] = Geometry().yllcorner + static_cast<float>(Rows() - j) * cs;
    }
  }

  // With variable cell sizes the coordinates add up the sizes from the lower left.
  if (relCellAreaGrid && cellSizeX && cellSizeY) {
    const FloatGrid& CX = *cellSizeX;
    const FloatGrid& CY = *cellSizeY;
    // Cells without a size count with the mean size, so a sum can run on across gaps outside the
    // basin.
    const auto size = [&](float value) { return value > Nodata() ? value : cs; };
    const int first = rowExtentTable[static_cast<std::size_t>(Rows())].first;
    if (first > 0)
      for (int k = first + 1; k <= Columns(); ++k) X[Rows()][k] = X[Rows()][k - 1] + size(CX[Rows()][k - 1]);
    // Goes from the second-lowest row upwards, because each Y builds on the finished value of the
    // row below.
    for (int j = Rows() - 1; j >= 1; --j) {
      X[j][1] = Geometry().xllcorner;
      for (int k = 2; k <= Columns(); ++k) {
        X[j][k] = X[j][k - 1] + size(CX[j][k - 1]);
        Y[j][k] = Y[j + 1][k] + size(CY[j + 1][k]);
      }
    }
  }

  const FloatGrid& zone = *zoneGrid;
  // Masking comes last: the sums above pass through cells outside the basin, and a nodata
  // coordinate there would spoil every later cell of the row or column.
  for (int j = 1; j <= Rows(); ++j)
    for (int k = 1; k <= Columns(); ++k)
      if (zone[j][k] == Nodata()) X[j][k] = Y[j][k] = Nodata();

  WriteOnce(xRecord);
  WriteOnce(yRecord);
}
