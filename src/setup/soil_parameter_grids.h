#pragma once
// The soil-parameter grids derived from the soil table: usable field capacity,
// saturated conductivity and fillable porosity of every basin cell.

#include <vector>

#include "framework/BasinRows.h"
#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"
#include "setup/soil_table_entry.h"

namespace soilgrids {

// Value of one cell from its soil entry.
inline float AvailableSoilMoisture(const soil_table_entry& soil, float rootDepth) {
  return soil.FCap * rootDepth * 10;  // mm
}
inline float HydraulicConductivity(const soil_table_entry& soil) { return soil.ksat; }
inline float FillablePorosity(const soil_table_entry& soil) { return static_cast<float>(soil.mSB * 0.01); }

// The grids a caller passes (null: the grid was given and is not derived) over
// the basin rows. soilPositions holds soil table positions; rootDepth is the root
// depth of vegetation layer 1 (m) and is needed for the available soil moisture.
// Cells of the row extents outside the basin, and cells whose position is not in
// the table, get nodata.
struct SoilGridInputs {
  const FloatGrid* soilPositions = nullptr;
  const FloatGrid* zones = nullptr;
  const FloatGrid* rootDepth = nullptr;
  BasinRows basin{nullptr, 0, 0};
  const std::vector<soil_table_entry>* table = nullptr;
  float nodata = 0;
};
void DeriveSoilParameterGrids(const SoilGridInputs& in, FloatGrid* availableSoilMoisture,
                              FloatGrid* hydraulicConductivity, FloatGrid* fillablePorosity);

}  // namespace soilgrids
