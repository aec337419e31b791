#pragma once
// The global settings that the set-up object hands to the application. The set-up
// object keeps ownership of the tables and arrays that the groups point at.

#include <string>
#include <vector>

#include "framework/Settings.h"

struct GeneralParameters {
  int outputInterval = 0;        // hours between progress lines
  int stationWarningSwitch = 0;  // 0 or 1
  int thirdOutputSwitch = 0;     // 0 or 1; read again by routing as its output unit
  float minToIntEnd = 0;         // minutes from the data's hour stamp to the end of the step
  int meteoCount = 0;
  std::vector<std::string> meteoNames;  // [1..meteoCount]
  Coordinates coordinates;
  std::vector<int> outputList = {0};  // [0] = count, [1..count] subbasin codes
  int inputGridCount = 0;             // grid records filled after records 1 and 2
  ZoneTables zones;
  RegionTables regions;
  GridGeometry geometry;
  ModelPeriod period;
  // The irrigation table is never handed out: the model variant is always 1.
  ModelTables tables;
};
