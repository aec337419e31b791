#pragma once
// The global settings that the set-up object hands to the application, in the order
// of the hand-over. The set-up object keeps ownership of the tables and arrays.

#include <string>
#include <vector>

#include "framework/ModelDate.h"
#include "framework/ZoneRecord.h"

class landuse_table_entry;
class soil_table_entry;
class multilayer_landuse_entry;

struct GeneralParameters {
  int outputInterval = 0;        // hours between progress lines
  int stationWarningSwitch = 0;  // 0 or 1
  int thirdOutputSwitch = 0;     // 0 or 1; read again by routing as its output unit
  float minToIntEnd = 0;         // minutes
  int meteoCount = 0;
  float latitude = 0;           // degrees
  float longitude = 0;          // degrees
  float referenceMeridian = 0;  // degrees
  float timeShift = 0;          // hours from data time to local time
  std::vector<std::string> meteoNames;  // [1..meteoCount]
  std::vector<int> outputList = {0};    // [0] = count, [1..count] subbasin codes
  int inputGridCount = 0;               // grid records filled after records 1 and 2
  const std::vector<int>* zoneRank = nullptr;
  std::vector<ZoneRecord>* zones = nullptr;
  const std::vector<RowExtent>* rowExtents = nullptr;
  int zoneCount = 0;
  int highestZoneCode = 0;
  const std::vector<region_centroid>* regionCentroids = nullptr;
  int regionCount = 0;
  int highestRegionCode = 0;
  const std::vector<int>* regionRank = nullptr;
  int ncols = 0;
  int nrows = 0;
  float xllcorner = 0;
  float yllcorner = 0;
  float cellsize = 0;
  float nodata = 0;
  ModelDate start;
  ModelDate end;
  // Owned by the set-up object; the multilayer table is null without its section.
  // The irrigation table is never handed out: the model variant is always 1.
  const std::vector<landuse_table_entry>* landuseTable = nullptr;
  const std::vector<soil_table_entry>* soilTable = nullptr;
  const std::vector<multilayer_landuse_entry>* multilayerTable = nullptr;
};
