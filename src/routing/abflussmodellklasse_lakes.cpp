// The grids of the lake model for the reservoirs of the routing module.

#include "framework/gridinfo.h"
#include "routing/abflussmodellklasse.h"

// Starts from a fresh setting, so no grid pointer of an earlier call survives. Zone data, geometry
// and flags are filled even without lakes, while the grid pointers then keep their defaults.
void abflussmodellklasse::ResolveLakeGrids() {
  ReservoirSetting& setting = reservoirSetting_;
  setting = ReservoirSetting{};
  setting.zoneIndex = Zones().rank;
  setting.rowExtents = Zones().rowExtents;
  setting.geometry = Geometry();
  setting.lakeFlag = lakeFlowControl_ != 0 ? 1 : 0;
  setting.readgrids = readgrids_;
  if (setting.lakeFlag == 0 || basinCounts_.sp == 0) return;

  LakeGrids& grids = setting.grids;
  grids.codes = &RequireGrid("lake_codes");
  grids.pond = FindGrid("ponding_storage") ? &RequireGrid("ponding_storage") : &RequireGrid("ponding_storage_top");
  grids.maxPond = &RequireGrid("max_ponding_storage");
  grids.soilZones = &RequireGrid("zonegrid_soilmodel");
  grids.elevation = &RequireGrid("[elevation_model]");
  grids.realTranspiration = &RequireGrid("real_transpiration1");
  // FindGrid gives an index into the grid list, and 0 counts as not found.
  if (const int q = FindGrid("q_down"); q != 0) grids.layerOutflow = (*Grids())[q].data3d;
  if (FindGrid("baseflow")) grids.baseflow = &RequireGrid("baseflow");
  const char* water = "precipitation";
  // The first label present wins: without throughfall0 but with snowcover_outflow, the latter is
  // taken. If none is present, RequireGrid is still asked for precipitation.
  for (const char* label : {"throughfall0", "snowcover_outflow", "precipitation"}) {
    if (FindGrid(label)) {
      water = label;
      break;
    }
  }
  grids.inputWater = &RequireGrid(water);
  if (FindGrid("CellSizeX")) grids.cellSizeX = &RequireGrid("CellSizeX");
  if (FindGrid("CellSizeY")) grids.cellSizeY = &RequireGrid("CellSizeY");
}
