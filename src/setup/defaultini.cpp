// The set-up sequence: construction, the staged initialisation, the hand-over of
// the global settings, the variable grids of each step and the clean-up.

#include "setup/defaultini.h"

#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

defaultini::defaultini(int& status, std::ostream& messageStream, const std::string& fileName, GridTable* table)
    : modelobject(messageStream, fileName) {
  status = GuardSetup([&] { Construct(table); });
}

defaultini::~defaultini() = default;

void defaultini::Construct(GridTable* table) {
  Messages() << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  SetModuleName("defaults");
  modelVariant = 1;
  SetGridTable(table);
  nameBuffer.reserve(1201);
  state = 0;
  layerLanduseGrids.assign(1, nullptr);
}

int defaultini::InitStep(bool& done) {
  const int thisState = state;
  ++state;
  Step(thisState);
  if (thisState == kLastState) done = true;
  return 0;
}

// One state of the set-up.
void defaultini::Step(int thisState) {
  switch (thisState) {
    case 0: {
      nameBuffer = ControlFileName();
      std::string copyName;
      CompileSymbols(nameBuffer, copyName);
      SetControlFileName(copyName);
      nameBuffer = copyName;
      ReadGeneralSections(nameBuffer);
      SetMinToIntEnd(minToIntEndRead);
    } break;
    case 1:
      if (!OpenControlFile()) Fail(Messages(), "Fehler beim Oeffnen " + nameBuffer + "\n", 28);
      ReadGridSections();
      break;
    case 2:
      ReadModelTime();
      break;
    case 3:
      ReadMultilayerLanduse(modelVariant);
      ReadLanduseTable(modelVariant);
      break;
    case 4:
      ReadSoilTable(modelVariant);
      break;
    case 5:
      // The irrigation readers act only for model variant 2; the variant is 1.
      irrigationSwitch = 0;
      ReadRadiationCorrectionSwitch();
      if (!CloseControlFile()) Fail(Messages(), "Fehler beim schliessen " + nameBuffer + "\n", 11);
      break;
    case 6: {
      GridGeometry geometry;
      ReadZoneGrid(geometry.ncols, geometry.nrows, geometry.xllcorner, geometry.yllcorner, geometry.cellsize,
                   geometry.nodata);
      SetGeometry(geometry);
      zoneGrid = (*Grids())[1].data;
    } break;
    case 7:
      for (int record = 2; record <= inputGridCount + 2; ++record) ReadRecordGrid(record, (*Grids())[record].fillCode);
      ReadVariableGrids();
      break;
    case 8:
      if (const int record = FindGrid("RelCellArea")) SetRelCellArea((*Grids())[record].data);
      break;
    case 9:
      RankZones(*Grids(), RelCellArea(), Columns(), Rows(), Nodata());
      break;
    case 10:
      SetupCellSizes();
      break;
    case 11:
      CreateCoordinateGrids();
      break;
    case 12:
      elevationGrid = (*Grids())[2].data;
      maxElevation = GetGridMaximum(2);
      break;
    case 13:
      SelectLanduseLayers();
      break;
    case 14:
      CreateLanduseParameterGrids(layerCount);
      break;
    case 15:
      // Without irrigation no irrigation table is kept; state 16 follows.
      state = 16;
      break;
    case 16:
      CheckSoilCodes(FindGrid("soil_types"));
      break;
    case 17:
      if (modelVariant == 1) CreateSoilParameterGrids();
      break;
    case 18:
      ComputeTopography();
      break;
    case 19:
      CheckGlacierSubbasins();
      break;
    case 20:
      SetupRegressionRegions();
      break;
    case 21:
      state = 22;
      break;
    case 22:
      ReadExternalCoupling();
      break;
    case 23:
      if (!CloseControlFile()) Fail(Messages(), "error closing " + nameBuffer + "\n", 11);
      SetOutputInterval(1);
      break;
    default:
      break;
  }
}

// The land-use grid is required; its codes become table positions. With a
// multilayer land-use table every entry has the layer count of entry 1. Without
// one the grid is the only vegetation layer and is known as "landuse1" from now on.
void defaultini::SelectLanduseLayers() {
  const int record = GetGrid("landuse");
  CheckLanduseCodes(record);
  if (multilayerEntries) {
    // One land-use grid per layer, registered for layers 1..layerCount.
    CreateLanduseLayerGrids();
    layerCount = setuptables::VegetationLayerCount(&*multilayerEntries);
    return;
  }
  FloatGrid* landuse = (*Grids())[record].data;
  layerLanduseGrids.assign(2, landuse);
  (*Grids())[record].label = "landuse1";
  layerCount = 1;
}

void defaultini::GetGeneralParameters(std::string& copyName, GeneralParameters& out) {
  copyName = nameBuffer;
  out.outputInterval = outputIntervalRead;
  out.stationWarningSwitch = stationWarningSwitch;
  out.thirdOutputSwitch = thirdOutputSwitch;
  out.minToIntEnd = minToIntEndRead;
  out.meteoCount = meteoCount;
  out.meteoNames = meteoNames;
  out.coordinates = coordinates;
  out.outputList = OutputList();
  out.inputGridCount = inputGridCount;
  out.zones = Zones();
  out.regions = Regions();
  out.geometry = Geometry();
  out.period = Period();
  out.tables = Tables();
  nameBuffer.clear();
  nameBuffer.shrink_to_fit();
}

float defaultini::GetGridMaximum(int record) {
  const FloatGrid& grid = *(*Grids())[record].data;
  float maximum = -9999;
  for (const BasinRow extent : Basin()) {
    const float* row = grid[extent.row];
    for (int c = extent.first; c <= extent.last; ++c)
      if (row[c] > maximum) maximum = row[c];
  }
  maxElevation = maximum;
  return maximum;
}

float defaultini::GetMaxElevation() { return maxElevation; }

void defaultini::ClearMemory() {
  // The coupling lists go whatever the coupling mode: a mode other than 1 reads them too.
  coupling.ClearLists();
  SetTables(ModelTables{});
  multilayerEntries.reset();
  std::vector<landuse_table_entry>().swap(landuseEntries);
  std::vector<soil_table_entry>().swap(soilEntries);
  // The per-layer land-use arrays, after the reached sample days are written.
  landuseGrids.Release();
  readCodes.clear();
  layerLanduseGrids.clear();
  // The grids of the set-up's records go with the records. The set-up filled records
  // 1 to input-grid count + 2 in one block before any other module registered a grid,
  // and it is cleaned up last; the grid table releases the rest when it goes.
  for (int record = 1; record <= inputGridCount + 2 && record <= GridTable::kLast; ++record) FreeGrid(record);
  zoneGrid = elevationGrid = soilStorageGrid = nullptr;
  regionGrid = regionWeights1 = regionCodes2 = regionWeights2 = regionCodes3 = regionWeights3 = nullptr;
  cellSizeX = cellSizeY = relCellAreaGrid = coordX = coordY = nullptr;
  soilGrid = availableSoilMoisture = hydraulicConductivity = fillablePorosity = slopeAngle = slopeAspect = nullptr;
  SetRelCellArea(nullptr);
  SetZoneTables(ZoneTables{});
  SetRegionTables(RegionTables{});
  std::vector<RowExtent>().swap(rowExtentTable);
  std::vector<int>().swap(zoneRankMap);
  std::vector<ZoneRecord>().swap(zoneTable);
  std::vector<int>().swap(regionRankMap);
  std::vector<region_centroid>().swap(regionCentroids);
  modelobject::ClearMemory();
}

// ---------------------------------------------------------------------------
// Grids of the set-up

int defaultini::FirstRecordWithoutFileName(int limit, std::string_view message) {
  const GridTable& table = *Grids();
  if (table[1].fileName.empty()) return 1;
  int record = 2;
  while (record < limit && !table[record].fileName.empty()) ++record;
  if (record >= limit) Fail(Messages(), message, 12);
  return record;
}

void defaultini::CheckRecord(int record, std::string_view message) {
  if (record > GridTable::kLast) Fail(Messages(), message, 12);
}

FloatGrid& defaultini::RegisterDerivedGrid(int record, const std::string& fileName, const std::string& label,
                                           std::string_view fullTableMessage) {
  CheckRecord(record, fullTableMessage);
  FloatGrid& grid = CreateGrid(record, fileName, label, 0);
  ++inputGridCount;
  return grid;
}

void defaultini::WriteOnce(int record) {
  gridinfo& info = (*Grids())[record];
  info.units = 1;
  WriteGridOutputs(record);
  info.units = 0;
}
