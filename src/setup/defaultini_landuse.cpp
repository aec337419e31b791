// The land-use grids of the set-up: one land-use grid per vegetation layer from the
// multilayer land-use table, and the land-use parameter grids, whose creation and
// daily update are in LanduseParameterGrids.

#include <ostream>
#include <string>

#include "framework/ModelError.h"
#include "setup/defaultini.h"

namespace {

constexpr char kNoFreeGrid[] = "no free grid found in memory (at position 500)\n";
constexpr float kEmptyLayer = -9999.0f;  // a layer cell whose multilayer entry has fewer layers

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

// Looks up each cell's land-use value as a position in the multilayer table and writes one grid
// per layer. The zone grid and the grid "landuse" must exist before. Entry 0 of the table is not
// used, hence the size minus one.
void defaultini::CreateLanduseLayerGrids() {
  const std::vector<multilayer_landuse_entry>& stacks = *multilayerEntries;
  const int layers = setuptables::VegetationLayerCount(&stacks);
  const FloatGrid& landuse = RequireGrid("landuse");
  const int stackCount = static_cast<int>(stacks.size()) - 1;
  const float nodata = Nodata();
  layerLanduseGrids.resize(At(layers) + 1, nullptr);
  for (int L = 1; L <= layers; ++L) {
    const int record = Grids()->FindFree();
    if (record > GridTable::kLast) Fail(Messages(), kNoFreeGrid, 12);
    const std::string label = "landuse" + std::to_string(L);
    FloatGrid& grid = CreateGrid(record, label, label, 0);
    // ReadVariableGrids computes its record numbers from this count, so a grid that takes a record
    // must be counted.
    ++inputGridCount;
    for (int r = 1; r <= Rows(); ++r) {
      for (int c = 1; c <= Columns(); ++c) {
        // Written as a negated comparison so that a not-a-number zone also counts as outside.
        if (!((*zoneGrid)[r][c] > nodata)) {
          grid[r][c] = nodata;
          continue;
        }
        // The range is tested before the cast because converting an unrepresentable float to int
        // is undefined. With 5 entries, 5.9 gives position 5, while 6.0, 0.5 and not-a-number give
        // 0, which means no entry.
        const float position = landuse[r][c];
        const int p =
            position >= 1.0f && position < static_cast<float>(stackCount) + 1.0f ? static_cast<int>(position) : 0;
        const multilayer_landuse_entry* stack = p > 0 ? &stacks[At(p)] : nullptr;
        // An entry with two layers fills the grids of layers 1 and 2 and leaves the empty-layer
        // value in that of layer 3.
        grid[r][c] = stack && stack->layer_count >= L ? static_cast<float>(stack->Landuse_Layers[At(L)]) : kEmptyLayer;
      }
    }
    layerLanduseGrids[At(L)] = &grid;
  }
}

// Hands over soilStorageRead as it stands now, so ReadVariableGrids, which sets it, has to run
// first.
void defaultini::CreateLanduseParameterGrids(int layers) {
  landuseGrids.Create(layers, layerLanduseGrids, zoneGrid, elevationGrid, soilStorageRead);
}

void defaultini::UpdateLanduseParameters(int hour, int day, int month, int year, int timeInterval, FloatGrid* SBold,
                                         FloatGrid* SSP, FloatGrid* nFKia, FloatGrid* SBia) {
  LanduseParameterGrids::Step step;
  step.date = ModelDate{hour, day, month, year};
  step.current = CurrentDate();
  step.timeInterval = timeInterval;
  step.soil = RootZoneGrids{SBold, SSP, nFKia, SBia};
  step.availableSoilMoisture = availableSoilMoisture;
  step.soilStorage = soilStorageGrid;
  step.endYearFebruary = endYearFebruary;
  // The update receives the old current date in the step, and the date it returns becomes the new
  // one.
  SetCurrentDate(landuseGrids.Update(step));
}

// Differs from UpdateLanduseParameters in setting the theta flag and in passing no root-zone
// grids.
void defaultini::UpdateLanduseParametersTheta(int hour, int day, int month, int year, int timeInterval) {
  LanduseParameterGrids::Step step;
  step.date = ModelDate{hour, day, month, year};
  step.current = CurrentDate();
  step.timeInterval = timeInterval;
  step.theta = true;
  step.availableSoilMoisture = availableSoilMoisture;
  step.soilStorage = soilStorageGrid;
  step.endYearFebruary = endYearFebruary;
  SetCurrentDate(landuseGrids.Update(step));
}
