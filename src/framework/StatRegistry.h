#pragma once
// The registry of statistics outputs: each output enters a record here so that its
// latest values are visible to other parts of the program. The arrays belong to the
// statistics output; a record whose latest values are null is free.

#include <vector>

struct StatRegistryRecord {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int columns = 0;
  double* latest = nullptr;
  double* accumulator = nullptr;
  double* areas = nullptr;
  const char* title = nullptr;
  int* zoneCodes = nullptr;
};

using StatRegistry = std::vector<StatRegistryRecord>;

inline constexpr int kStatRegistryRecords = 101;
inline constexpr int kStatRegistryHighest = 100;
