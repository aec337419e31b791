#pragma once
// Slope and aspect of the elevation model from its four direct neighbours, and
// the filling of cells without a value from their eight neighbours.

#include "framework/memory_handling.h"

namespace topography {

inline constexpr double kDegreesPerRadian = 57.29577951307855;

struct SlopeAspect {
  float slope;   // degrees
  float aspect;  // degrees clockwise from north (the direction the slope faces)
};

// Slope and aspect of a cell from the elevations of its neighbours to the north
// (row above), west, east and south (row below). A flat cell gets 0 and 0.
SlopeAspect SlopeAndAspect(float north, float west, float east, float south, float cellsize);

// Replaces the cell by the mean of those of its up to eight neighbours inside the
// grid (rows 1..nrows, columns 1..ncols) that are not nodata; with none the cell
// keeps its value.
void FillFromNeighbours(FloatGrid& grid, int row, int column, int nrows, int ncols, float nodata);

// Slope and aspect of every inner cell; border cells and cells with a nodata
// neighbour get nodata, and then every such cell with a valid elevation is filled
// from its neighbours in row order (filled cells count for later ones). A null
// output is not computed (the grid was given).
void ComputeSlopeAndAspect(const FloatGrid& elevation, int nrows, int ncols, float cellsize, float nodata,
                           FloatGrid* slope, FloatGrid* aspect);

}  // namespace topography
