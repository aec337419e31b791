/*
 * Builds a small model object whose zone grid marks the basin, and converts between binary rasters
 * and floats. Files are packed and unpacked byte by byte, so the layout does not depend on the
 * host's byte order. CallbackStream runs test code from within a flush made by the code under
 * test.
 */
#include "support/gridfixtures.h"

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "support/fixtures.h"

namespace testsupport {

GridTestObject::GridTestObject(std::ostream& out, GridTable& table) : modelobject(out, "unused") {
  SetModuleName("snow_model");
  SetGridTable(&table);
  // Qualified because the three-value SetGeometry of this class hides the base's.
  modelobject::SetGeometry(GridGeometry{kCols, kRows, 100.2f, 200.0f, 10.0f, -9999.0f});
  // Rows count from 1, so the first pair is a filler; 0..0 in row 4 covers no column, as columns
  // start at 1.
  extents = {{0, 0}, {2, 4}, {1, 5}, {1, 4}, {0, 0}};
  ZoneTables zones;
  zones.rowExtents = &extents;
  SetZoneTables(zones);
  zone = matrix(1, kRows, 1, kCols);
  // Also fills the zone grid, so the extents and the matrix must exist by now.
  SetNodata(-9999.0f);
  RegisterGrid(1, "zones.asc", &zone, nullptr, 1, "[zone_grid]", 0);
}

// Rewrites the whole zone grid, including cells a test has changed. The value must lie below 1,
// since InBasin tests for zones above nodata.
void GridTestObject::SetNodata(float value) {
  GridGeometry geometry = Geometry();
  geometry.nodata = value;
  modelobject::SetGeometry(geometry);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) zone[r][c] = InExtents(r, c) && !(r == 3 && c == 2) ? 1.0f : value;
}

BinaryGrid ReadBinaryGrid(const std::string& path, int perCell) {
  const std::string bytes = ReadFile(path);
  // 48 bytes are the 12 header floats.
  if (bytes.size() < 48 || bytes.size() % 4 != 0) throw std::runtime_error("not a binary grid: " + path);
  std::vector<float> floats(bytes.size() / 4);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    std::uint32_t bits = 0;
    // Starts at the highest byte: 00 00 80 3f becomes 0x3f800000, which is 1.0.
    for (int b = 3; b >= 0; --b)
      bits = (bits << 8) | static_cast<unsigned char>(bytes[4 * i + static_cast<std::size_t>(b)]);
    floats[i] = std::bit_cast<float>(bits);
  }
  BinaryGrid grid;
  std::copy(floats.begin(), floats.begin() + 12, grid.header.begin());
  grid.values.assign(floats.begin() + 12, floats.end());
  grid.cols = static_cast<int>(grid.header[0]);
  grid.perCell = perCell;
  return grid;
}

void WriteBinaryGrid(const std::string& path, const std::vector<float>& header, const std::vector<float>& values) {
  std::string bytes;
  auto put = [&](float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xff));
  };
  for (float v : header) put(v);
  for (float v : values) put(v);
  WriteFile(path, bytes);
}

FloatGrid MakeGrid(const std::function<float(int, int)>& value) {
  FloatGrid grid(GridTestObject::kRows, GridTestObject::kCols);
  for (int r = 1; r <= GridTestObject::kRows; ++r)
    for (int c = 1; c <= GridTestObject::kCols; ++c) grid[r][c] = value(r, c);
  return grid;
}

// The base is constructed before buffer_ and takes just its address; the callback can be set only
// in the body.
CallbackStream::CallbackStream(std::function<void(const std::string&)> callback) : std::ostream(&buffer_) {
  buffer_.callback = std::move(callback);
}

int CallbackStream::Buffer::sync() {
  if (callback) callback(str());
  // Any other result than 0 could mark the stream as bad.
  return 0;
}

}  // namespace testsupport
