#pragma once
// The block of global settings that the application hands to every submodel
// constructor. The set-up object owns the tables; modules only borrow them.

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/ModelDate.h"
#include "framework/StatRegistry.h"
#include "framework/ZoneRecord.h"

class GridTable;
class landuse_table_entry;
class soil_table_entry;
class multilayer_landuse_entry;

struct SubmodelSettings {
  std::ostream* messages = nullptr;
  StatRegistry* registry = nullptr;  // null for the exposure correction
  int registryHighest = 0;
  float latitude = 0;           // degrees
  float longitude = 0;          // degrees
  float referenceMeridian = 0;  // degrees
  std::string controlFileName;  // the preprocessed copy
  int outputInterval = 0;       // hours between progress lines
  float minToIntEnd = 0;        // minutes from the data's hour stamp to the end of the step
  std::vector<int> outputList;  // [0] = count, [1..count] the subbasin codes
  GridTable* gridTable = nullptr;
  const std::vector<int>* zoneRank = nullptr;  // zone code -> rank; null switches a module off
  std::vector<ZoneRecord>* zones = nullptr;    // [0..zoneCount]
  const std::vector<RowExtent>* rowExtents = nullptr;  // [1..nrows]
  int zoneCount = 0;
  int highestZoneCode = 0;
  int ncols = 0;
  int nrows = 0;
  float xllcorner = 0;
  float yllcorner = 0;
  float cellsize = 0;
  float nodata = 0;
  ModelDate end;  // routing receives the start date here
  float timeShift = 0;
  const std::vector<landuse_table_entry>* landuseTable = nullptr;
  const std::vector<soil_table_entry>* soilTable = nullptr;
  const std::vector<multilayer_landuse_entry>* multilayerTable = nullptr;

  int OutputListCount() const { return outputList.empty() ? 0 : outputList[0]; }
};
