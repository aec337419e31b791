/*
 * Derives up to three soil grids by looking up each basin-row cell's position in the soil table,
 * and skips the output grids passed as null.
 */
#include "setup/soil_parameter_grids.h"

#include "setup/code_positions.h"

namespace soilgrids {

void DeriveSoilParameterGrids(const SoilGridInputs& in, FloatGrid* availableSoilMoisture,
                              FloatGrid* hydraulicConductivity, FloatGrid* fillablePorosity) {
  const std::vector<soil_table_entry>& table = *in.table;
  const int entries = static_cast<int>(table.size()) - 1;
  const float nodata = in.nodata;
  for (const BasinRow extent : in.basin) {
    const int r = extent.row;
    const float* zones = (*in.zones)[r];
    const float* soils = (*in.soilPositions)[r];
    for (int c = extent.first; c <= extent.last; ++c) {
      int s = 0;
      // Entry 0 is not a soil, so valid positions run from 1 to entries; the range test guards the
      // table access below.
      const bool known = codecheck::TruncatedCode(soils[c], s) && s >= 1 && s <= entries;
      // An unknown position borrows entry 0 only to bind the reference; its values never reach a
      // grid, because known is false in the conditions below.
      const soil_table_entry& soil = table[known ? static_cast<std::size_t>(s) : 0];
      const bool inBasin = zones[c] != nodata && known;
      if (availableSoilMoisture)
        (*availableSoilMoisture)[r][c] =
            zones[c] > nodata && known ? AvailableSoilMoisture(soil, (*in.rootDepth)[r][c]) : nodata;
      if (hydraulicConductivity) (*hydraulicConductivity)[r][c] = inBasin ? HydraulicConductivity(soil) : nodata;
      if (fillablePorosity) (*fillablePorosity)[r][c] = inBasin ? FillablePorosity(soil) : nodata;
    }
  }
}

}  // namespace soilgrids
