#pragma once
// The block of global settings that the application hands to every submodel
// constructor. The set-up object owns the tables; modules only borrow them.

#include <iosfwd>
#include <string>
#include <vector>

#include "framework/Settings.h"
#include "framework/StatRegistry.h"

class GridTable;

struct SubmodelSettings {
  std::ostream* messages = nullptr;
  StatRegistry* registry = nullptr;  // null for the exposure correction
  int registryHighest = 0;
  Coordinates coordinates;
  std::string controlFileName;  // the preprocessed copy
  int outputInterval = 0;       // hours between progress lines
  float minToIntEnd = 0;        // minutes from the data's hour stamp to the end of the step
  std::vector<int> outputList;  // [0] = count, [1..count] the subbasin codes
  GridTable* gridTable = nullptr;
  ZoneTables zones;  // zones.rank null switches a module off
  RegionTables regions;
  GridGeometry geometry;
  // A module's run ends at period.end; routing receives the start date there.
  ModelPeriod period;
  ModelTables tables;

  int OutputListCount() const { return outputList.empty() ? 0 : outputList[0]; }
};
