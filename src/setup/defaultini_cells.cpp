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

void defaultini::SetupCellSizes() {
  int next = FirstRecordWithoutFileName(GridTable::kNoFreeRecord, kFullTable);
  const std::string zoneFile = (*gridTable)[1].fileName;

  int xRecord = FindGrid("CellSizeX");
  const bool xGiven = xRecord != 0;
  if (xGiven) {
    cellSizeX = (*gridTable)[xRecord].data;
  } else {
    xRecord = next++;
    cellSizeX = &RegisterDerivedGrid(xRecord, DerivedGridName(zoneFile, ".$csx"), "CellSizeX", kFullTable);
  }
  int yRecord = FindGrid("CellSizeY");
  const bool yGiven = yRecord != 0;
  if (yGiven) {
    cellSizeY = (*gridTable)[yRecord].data;
  } else {
    yRecord = next++;
    cellSizeY = &RegisterDerivedGrid(yRecord, DerivedGridName(zoneFile, ".$csy"), "CellSizeY", kFullTable);
  }
  const bool rGiven = relCellArea != nullptr;
  int rRecord = 0;
  if (rGiven) {
    relCellAreaGrid = relCellArea;
    rRecord = FindGrid("RelCellArea");
  } else {
    rRecord = next++;
    relCellAreaGrid = &RegisterDerivedGrid(rRecord, DerivedGridName(zoneFile, ".$rca"), "RelCellArea", kFullTable);
  }

  FloatGrid& zone = *zoneGrid;
  FloatGrid& X = *cellSizeX;
  FloatGrid& Y = *cellSizeY;
  FloatGrid& R = *relCellAreaGrid;
  if (!rGiven && !(xGiven && yGiven))
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) R[r][c] = zone[r][c] != nodata ? 1.0f : nodata;

  *messages << "Checking cell sizes for variable Cells...\n";
  const float cs = cellsize;
  const std::string& xFile = (*gridTable)[xRecord].fileName;
  const std::string& yFile = (*gridTable)[yRecord].fileName;
  const std::string& rFile = (*gridTable)[rRecord].fileName;
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      if (zone[r][c] == nodata) {
        X[r][c] = Y[r][c] = R[r][c] = nodata;
        continue;
      }
      if (xGiven && X[r][c] == 0) {
        Fail(*messages,
             "cell size in x direction is zero at row " + std::to_string(r) + ", column " + std::to_string(c) +
                 ",\nread from file " + xFile + "\n",
             64);
      }
      if (yGiven && !xGiven && Y[r][c] == 0) {
        Fail(*messages,
             "cell size in y direction is zero at row " + std::to_string(r) + ", column " + std::to_string(c) +
                 ",\nread from file " + yFile + "\n",
             64);
      }
      if (xGiven && yGiven) {
        const float area = X[r][c] * Y[r][c] / (cs * cs);
        if (!rGiven) {
          R[r][c] = area;
        } else if (std::fabs(static_cast<double>(R[r][c] - area)) > 0.00001) {
          char text[4096];
          std::snprintf(text, sizeof text,
                        "Cell size Y (%f, from %s) times\ncell size X (%f, from %s) \ndivided by the mean cell area "
                        "is %f and differs from \nthe relative grid cell size %f (from %s) by more than 0.001%%\n",
                        Y[r][c], yFile.c_str(), X[r][c], xFile.c_str(), area, R[r][c], rFile.c_str());
          *messages << text;
        }
      } else if (xGiven) {
        Y[r][c] = cs * cs * R[r][c] / X[r][c];
      } else if (yGiven) {
        X[r][c] = cs * cs * R[r][c] / Y[r][c];
      } else {
        X[r][c] = Y[r][c] = std::sqrt(cs * cs * R[r][c]);
      }
    }
  }

  if (!rGiven) WriteOnce(rRecord);
  if (!xGiven) WriteOnce(xRecord);
  if (!yGiven) WriteOnce(yRecord);
}

void defaultini::CreateCoordinateGrids() {
  const int xRecord = FirstRecordWithoutFileName(GridTable::kNoFreeRecord, kFullTable);
  const int yRecord = xRecord + 1;
  const std::string zoneFile = (*gridTable)[1].fileName;
  coordX = &RegisterDerivedGrid(xRecord, DerivedGridName(zoneFile, ".$cx"), "CoordX", kFullTable);
  coordY = &RegisterDerivedGrid(yRecord, DerivedGridName(zoneFile, ".$cy"), "CoordY", kFullTable);
  FloatGrid& X = *coordX;
  FloatGrid& Y = *coordY;
  const float cs = cellsize;

  for (int j = 1; j <= nrows; ++j) {
    for (int k = 1; k <= ncols; ++k) {
      X[j][k] = xllcorner + static_cast<float>(k - 1) * cs;
      Y[j][k] = yllcorner + static_cast<float>(nrows - j) * cs;
    }
  }

  // With variable cell sizes the coordinates add up the sizes from the lower left.
  if (relCellAreaGrid && cellSizeX && cellSizeY) {
    const FloatGrid& CX = *cellSizeX;
    const FloatGrid& CY = *cellSizeY;
    const auto size = [&](float value) { return value > nodata ? value : cs; };
    const int first = rowExtentTable[static_cast<std::size_t>(nrows)].first;
    if (first > 0)
      for (int k = first + 1; k <= ncols; ++k) X[nrows][k] = X[nrows][k - 1] + size(CX[nrows][k - 1]);
    for (int j = nrows - 1; j >= 1; --j) {
      X[j][1] = xllcorner;
      for (int k = 2; k <= ncols; ++k) {
        X[j][k] = X[j][k - 1] + size(CX[j][k - 1]);
        Y[j][k] = Y[j + 1][k] + size(CY[j + 1][k]);
      }
    }
  }

  const FloatGrid& zone = *zoneGrid;
  for (int j = 1; j <= nrows; ++j)
    for (int k = 1; k <= ncols; ++k)
      if (zone[j][k] == nodata) X[j][k] = Y[j][k] = nodata;

  WriteOnce(xRecord);
  WriteOnce(yRecord);
}
