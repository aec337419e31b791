#pragma once
// The table of named memory grids that every module shares. Records 1..499 hold
// grids (1 the zone grid, 2 the elevation model); record 0 is never used; 500 is
// the index a caller passes when it found no free record.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/memory_handling.h"

struct gridinfo {
  FloatGrid* data = nullptr;  // the grid; owned by the grid table or by the module that registered it
  DoubleGrid sum;             // running sum (tens digit of the write code not 0)
  FloatGrid minimum;          // running minimum (hundreds digit 1 or 3)
  FloatGrid maximum;          // running maximum (hundreds digit 2 or 3)
  Grid3D* data3d = nullptr;   // optional layered grid; owned like data
  int layers = 1;
  std::string fileName;
  std::string sumFileName;
  std::string minimumFileName;
  std::string maximumFileName;
  std::optional<std::string> label;  // the look-up key; empty = record free
  int units = 0;                     // write code digit 1: when the grid itself is written
  int tens = 0;                      // digit 2: sum or mean over run, year, month or day
  int minimumFlag = 0;
  int maximumFlag = 0;
  int extremesStarted = 0;
  int fillCode = 0;        // how nodata holes are filled when the grid is read
  double stepCount = 1.0;  // steps aggregated in the current period
  int thousands = 0;       // digit 4: vegetation-period sum (1) or mean (2)
  DoubleGrid vegetation;
  std::string vegetationFileName;
  int vegetationWriteFlag = 0;
  int vegetationResetFlag = 0;
  FloatGrid* vegetationStart = nullptr;
  FloatGrid* vegetationStop = nullptr;
  FloatGrid* vegetationDuration = nullptr;

  // Output names derived from the file name once, at registration: the part after
  // the last backslash or '/' cut at its first '.', with the directory part in front.
  std::string outputStem;         // "out/ta" for "out/ta.grd"; dated names append to it
  std::string outputStem3d;       // the same with at most 4 characters of the stem
  std::string runAggregateName;   // stem + ".sum" (tens digit 1) or ".mit" (5)
  std::string minimumOutputName;  // stem + ".min"
  std::string maximumOutputName;  // stem + ".max"

  // Fills the output names from fileName and the write-code digits.
  void BuildOutputNames();
};

// A write code that the grid outputs know: units 0 to 5, tens 0 to 8, hundreds 0 to
// 3, thousands 0 to 2.
constexpr bool IsKnownWriteCode(int code) {
  return code >= 0 && code <= 2999 && code % 10 <= 5 && (code / 10) % 10 <= 8 && (code / 100) % 10 <= 3;
}
inline constexpr char kWriteCodeDigits[] = "units 0 to 5, tens 0 to 8, hundreds 0 to 3, thousands 0 to 2";

// The table owns the grids that modules create through it: a grid keeps its address
// until its record is freed or the table goes.
class GridTable {
 public:
  static constexpr int kRecords = 501;
  static constexpr int kFirst = 1;
  static constexpr int kLast = 499;
  static constexpr int kNoFreeRecord = 500;

  GridTable();
  gridinfo& operator[](int index) { return records_.at(static_cast<std::size_t>(index)); }
  const gridinfo& operator[](int index) const { return records_.at(static_cast<std::size_t>(index)); }

  // First record among 1..499 without a label, or 500 when there is none.
  int FindFree() const;

  // The grid, and the layered grid, that the table owns for the record (created
  // empty on first use).
  FloatGrid& OwnedGrid(int index);
  Grid3D& OwnedGrid3D(int index);
  // Releases what the table owns for the record (the record itself is unchanged).
  void ReleaseOwned(int index);
  void ReleaseOwned3D(int index);

 private:
  std::vector<gridinfo> records_;
  std::vector<std::unique_ptr<FloatGrid>> owned_;
  std::vector<std::unique_ptr<Grid3D>> owned3d_;
};
