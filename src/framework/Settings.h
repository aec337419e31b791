#pragma once
// The groups of global settings that the set-up reads once and every module shares:
// the geometry of the model grid, the site coordinates, the zone and region tables,
// the model tables and the model period. The set-up object owns what the pointers
// address; modules only read it.

#include <vector>

#include "framework/ModelDate.h"
#include "framework/ZoneRecord.h"

class landuse_table_entry;
class soil_table_entry;
class multilayer_landuse_entry;

// The model grid, as given by the zone grid.
struct GridGeometry {
  int ncols = 0;
  int nrows = 0;
  float xllcorner = 0;  // m
  float yllcorner = 0;  // m
  float cellsize = 0;   // m
  float nodata = 0;
};

// "[coordinates]": the site for the solar geometry and the shift to local time.
struct Coordinates {
  float latitude = 0;           // degrees north
  float longitude = 0;          // degrees east
  float referenceMeridian = 0;  // degrees east, of local time
  float timeShift = 0;          // hours from data time to local time
};

// The zones (subbasins) of a zone grid, ranked by ascending code.
struct ZoneTables {
  const std::vector<int>* rank = nullptr;              // zone code -> index 1..count; null: no zone tables
  const std::vector<ZoneRecord>* records = nullptr;    // [0..count]; record 0's rel is the basin area, km2
  const std::vector<RowExtent>* rowExtents = nullptr;  // [1..nrows] first and last basin column
  int count = 0;
  int highestCode = 0;
};

// The regression regions (the grid "regression_regions"), ranked by ascending code.
struct RegionTables {
  const std::vector<region_centroid>* centroids = nullptr;  // [1..count]; null without regions
  int count = 0;
  int highestCode = 0;
  const std::vector<int>* rank = nullptr;  // region code -> rank; null without regions
};

// The land-use, soil and multilayer land-use tables (element 0 holds the count).
struct ModelTables {
  const std::vector<landuse_table_entry>* landuse = nullptr;
  const std::vector<soil_table_entry>* soil = nullptr;
  const std::vector<multilayer_landuse_entry>* multilayer = nullptr;  // null without its section
};

// "[model_time]": first and last date of the run.
struct ModelPeriod {
  ModelDate start;
  ModelDate end;
};
