#pragma once
// The settings of "[ExternalCoupling]": grids and statistics exchanged with another
// model through files, and the semaphore files that signal when a set is ready.
// The set-up object reads them; the exchange operations that use them have no
// caller in a run.

#include <string>
#include <string_view>
#include <vector>

#include "framework/StatRegistry.h"
#include "framework/memory_handling.h"

// A grid that the other model writes and this one reads into a memory grid.
struct CouplingReadGrid {
  std::string fileName;
  std::string entity;           // label of the memory grid it is read into
  int fillCode = 0;             // hole filling when it is read
  int renameCode = 0;           // after reading: 1 rename, 0 delete, other values keep the file
  FloatGrid* target = nullptr;  // the memory grid (not owned)
};

// A memory grid that this model writes for the other one.
struct CouplingWriteGrid {
  std::string fileName;
  std::string entity;         // label of the memory grid
  std::string writeCode;      // "Sum", "Mean", "SumTotal..." or anything else (written as it is)
  FloatGrid* grid = nullptr;  // the memory grid (not owned)
  FloatGrid accumulation;     // [1..nrows][1..ncols] for the accumulating codes, else empty
};

// A zonal statistic that this model writes for the other one.
struct CouplingStatistic {
  std::string fileName;
  std::string entity;  // part of the statistic's title (blanks read as "_")
  std::string writeCode;
  StatRegistryRecord* record = nullptr;  // the matching registry record (not owned)
};

struct ExternalCouplingSettings {
  int mode = 0;               // 0 off, 1 on; other values are read but leave the coupling off
  std::string semaphoreFile;  // created by the other model when its grids are ready
  long waitInterval = 100;    // interval for scanning for the external grids
  char modeLetter = 'I';      // "I", "H", "D", "M" or "Y"
  int externalTimestep = 0;   // minutes
  std::vector<CouplingReadGrid> readGrids;
  std::vector<CouplingWriteGrid> writeGrids;
  std::vector<CouplingStatistic> statistics;
  std::string outSemaphoreFile;  // by which this model informs the other one
  std::string semaphoreContent;
  int stepCounter = 0;  // steps accumulated since the last write

  // Frees the lists and their grids; the scalar settings stay.
  void ClearLists();
};

namespace coupling {

// "Sum" or "Mean", or beginning with "SumTotal": the codes that accumulate.
bool Accumulates(std::string_view writeCode);
bool IsSumTotal(std::string_view writeCode);
bool IsValidModeLetter(char letter);

// Names of the period copies of a "SumTotal..." grid, formed from the directory part
// (up to the last "/" or "\") and the file part of its file name.
std::string EndOfDayName(const std::string& fileName, int year, int month, int day);
std::string EndOfMonthName(const std::string& fileName, int year, int month);
std::string EndOfYearName(const std::string& fileName, int year);
// Which period copies a code gets.
bool HasDayCopy(std::string_view writeCode);
bool HasMonthCopy(std::string_view writeCode);
bool HasYearCopy(std::string_view writeCode);

// Name under which an external grid is kept after reading (rename code 1).
std::string RenamedGridName(const std::string& fileName, long year, long month, long day, long hour, long ticks);

}  // namespace coupling
