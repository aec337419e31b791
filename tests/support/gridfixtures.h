#pragma once
// Fixtures for grid-file and grid-output tests: a model object on a 4 x 5 model
// grid with a zone grid and row extents, binary raster files, and a message stream
// that lets a test act while the code under test is running.

#include <array>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "framework/modelobject.h"

namespace testsupport {

// Model grid: 5 columns, 4 rows, xllcorner 100.2, yllcorner 200, cellsize 10,
// nodata -9999. Row extents (first..last basin column): row 1: 2..4, row 2: 1..5,
// row 3: 1..4, row 4: none. The zone grid (record 1, "zones.asc") holds 1 inside
// the extents except at row 3, column 2, and nodata elsewhere, so the basin has 11
// cells. Records 2.. are free for the test.
class GridTestObject : public modelobject {
 public:
  static constexpr int kRows = 4;
  static constexpr int kCols = 5;

  GridTestObject(std::ostream& out, GridTable& table);

  // Changes the model nodata (the zone grid's nodata cells follow).
  void SetNodata(float value);
  void SetGeometry(float xll, float yll, float cell) {
    GridGeometry geometry = Geometry();
    geometry.xllcorner = xll;
    geometry.yllcorner = yll;
    geometry.cellsize = cell;
    modelobject::SetGeometry(geometry);
  }
  void SetDate(int hour, int day, int month, int year) { SetCurrentDate(ModelDate{hour, day, month, year}); }
  using modelobject::SetMinToIntEnd;
  using modelobject::SetRelCellArea;
  const std::array<float, 12>& Header() const { return LastGridHeader(); }
  bool InBasin(int r, int c) const { return zone[r][c] > Nodata(); }
  bool InExtents(int r, int c) const {
    return c >= extents[static_cast<std::size_t>(r)].first && c <= extents[static_cast<std::size_t>(r)].last;
  }

  FloatGrid zone;
  std::vector<RowExtent> extents;
};

// A binary raster as read from a file: the 12 header floats and the rows.
struct BinaryGrid {
  std::array<float, 12> header{};
  int cols = 0;
  std::vector<float> values;  // row 1 first, valuesPerCell floats per cell
  int perCell = 1;
  float at(int r, int c, int layer = 0) const {
    return values[(static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c - 1)) *
                      static_cast<std::size_t>(perCell) +
                  static_cast<std::size_t>(layer)];
  }
};
BinaryGrid ReadBinaryGrid(const std::string& path, int perCell = 1);

// Writes the header floats (any count) and then the values, little-endian.
void WriteBinaryGrid(const std::string& path, const std::vector<float>& header, const std::vector<float>& values);

// A zero-filled 4 x 5 float grid with value(r, c) in rows 1..4, columns 1..5.
FloatGrid MakeGrid(const std::function<float(int, int)>& value);

// An output stream that calls the callback with everything written so far each
// time it is flushed.
class CallbackStream : public std::ostream {
 public:
  explicit CallbackStream(std::function<void(const std::string&)> callback);
  std::string str() const { return buffer_.str(); }

 private:
  class Buffer : public std::stringbuf {
   public:
    std::function<void(const std::string&)> callback;

   protected:
    int sync() override;
  };
  Buffer buffer_;
};

}  // namespace testsupport
