/*
 * Derives slope and aspect in degrees from central differences of the elevation, in two passes
 * over a grid whose rows and columns count from 1. The first pass sets inner cells from their four
 * direct neighbours and leaves nodata where one of them is lacking; the second fills those gaps in
 * place from cells that already hold a value. The second pass can therefore start only when the
 * first has gone through the whole grid.
 */
#include "setup/topography.h"

#include <cmath>

namespace topography {

SlopeAspect SlopeAndAspect(float north, float west, float east, float south, float cellsize) {
  const float dzx = (east - west) / (2 * cellsize);
  const float dzy = (north - south) / (2 * cellsize);
  SlopeAspect result{0.0f, 0.0f};
  if (dzx != 0 || dzy != 0) {
    const float squares = dzx * dzx + dzy * dzy;
    result.slope = static_cast<float>(std::atan(std::sqrt(static_cast<double>(squares))) * kDegreesPerRadian);
  }
  // The sign of dzx picks the half circle. With dzx = 1 and dzy = 1 the ground rises to the
  // north-east and 180 - 45 + 90 = 225, a face to the south-west; dzx = -1 with dzy = 0 gives 180
  // - 0 - 90 = 90, east. Without dzx there is no quotient, so dzy alone decides.
  if (dzx != 0)
    result.aspect = static_cast<float>(180.0 - std::atan(static_cast<double>(dzy / dzx)) * kDegreesPerRadian +
                                       static_cast<double>(90 * dzx / std::fabs(dzx)));
  else
    result.aspect = dzy > 0 ? 180.0f : 0.0f;
  return result;
}

void FillFromNeighbours(FloatGrid& grid, int row, int column, int nrows, int ncols, float nodata) {
  float sum = 0;
  float count = 0;
  for (int r = row - 1; r <= row + 1; ++r) {
    if (r < 1 || r > nrows) continue;
    const float* cells = grid[r];
    for (int c = column - 1; c <= column + 1; ++c) {
      if (c < 1 || c > ncols || (r == row && c == column)) continue;
      if (cells[c] != nodata) {
        sum += cells[c];
        count += 1;
      }
    }
  }
  if (count > 0) grid[row][column] = sum / count;
}

void ComputeSlopeAndAspect(const FloatGrid& elevation, int nrows, int ncols, float cellsize, float nodata,
                           FloatGrid* slope, FloatGrid* aspect) {
  if (!slope && !aspect) return;
  for (int r = 1; r <= nrows; ++r) {
    const bool borderRow = r == 1 || r == nrows;
    for (int c = 1; c <= ncols; ++c) {
      SlopeAspect cell{nodata, nodata};
      if (!borderRow && c != 1 && c != ncols) {
        const float north = elevation[r - 1][c];
        const float west = elevation[r][c - 1];
        const float east = elevation[r][c + 1];
        const float south = elevation[r + 1][c];
        if (north != nodata && west != nodata && east != nodata && south != nodata)
          cell = SlopeAndAspect(north, west, east, south, cellsize);
      }
      if (slope) (*slope)[r][c] = cell.slope;
      if (aspect) (*aspect)[r][c] = cell.aspect;
    }
  }
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      // Cells without an elevation stay nodata in both outputs.
      if (elevation[r][c] == nodata) continue;
      if (aspect && (*aspect)[r][c] == nodata) FillFromNeighbours(*aspect, r, c, nrows, ncols, nodata);
      if (slope && (*slope)[r][c] == nodata) FillFromNeighbours(*slope, r, c, nrows, ncols, nodata);
    }
  }
}

}  // namespace topography
