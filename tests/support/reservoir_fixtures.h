#pragma once
// Fixtures of reservoirs, lakes and abstractions: a control file of text opened for
// reading (the rule sections), and a small lake basin of grids given by rows (the
// lake codes, the subbasins of the soil model, the elevation, the largest and the
// current ponding storage, real transpiration and input water) with the setting a
// reservoir takes from its element.
//
//   testsupport::LakeBasin basin({{1, 1}, {1, 1}}, 10);
//   basin.Fill(basin.codes, {{3, 3}, {-1, -1}});
//   SP_class lake;
//   lake.Init(basin.Setting(1, messages));

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/memory_handling.h"
#include "routing/SP_class.h"
#include "support/fixtures.h"
#include "support/setup_fixtures.h"

namespace testsupport {

// The text as a file in a directory of its own, open for reading while it lives.
class OpenText {
 public:
  explicit OpenText(const std::string& text);
  ~OpenText();
  OpenText(const OpenText&) = delete;
  OpenText& operator=(const OpenText&) = delete;
  std::FILE* get() const { return file_; }

 private:
  TempDir dir_;
  std::FILE* file_ = nullptr;
};

// A grid [0..rows][0..cols] with rows[0] as row 1.
FloatGrid GridOf(const Rows& rows);

class LakeBasin {
 public:
  // subbasins: codes of the soil model's subbasins by row, -9999 outside the basin;
  // every other grid starts at 0, the lake codes at -1.
  LakeBasin(const Rows& subbasins, float cellsize);
  void Fill(FloatGrid& grid, const Rows& rows) const;
  ReservoirSetting Setting(int outletCode, std::ostream& messages, int readgrids = 0);

  GridGeometry geometry;
  std::vector<int> zoneIndex;      // subbasin code -> 1..n, ascending codes
  std::vector<RowExtent> extents;  // [1..nrows]
  FloatGrid codes, zones, elevation, maxPond, pond, transpiration, water;
};

}  // namespace testsupport
