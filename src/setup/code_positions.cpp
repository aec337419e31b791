/*
 * Turns grid codes into 1-based table positions through a lookup built once from the table. The
 * basin check and the replacement truncate cell values the same way, so they agree on a cell's
 * code. The check has to run first, because afterwards the cells hold positions.
 */
#include "setup/code_positions.h"

#include <algorithm>
#include <cmath>

namespace codecheck {

bool TruncatedCode(float value, int& code) {
  const double truncated = std::trunc(static_cast<double>(value));
  // The negated range test also rejects NaN, which fails both comparisons and has no defined
  // conversion to int.
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return false;
  code = static_cast<int>(truncated);
  return true;
}

CodePositionMap::CodePositionMap(const std::vector<int>& codes) {
  if (codes.size() < 2) return;
  // A dense table for codes that lie close together, a hash map otherwise.
  const auto [low, high] = std::minmax_element(codes.begin() + 1, codes.end());
  // Computed in 64 bits because the distance between two int codes can exceed the int range.
  const long long span = static_cast<long long>(*high) - *low + 1;
  const bool dense = span <= 4 * static_cast<long long>(codes.size()) + 65536;
  if (dense) {
    lowest_ = *low;
    dense_.assign(static_cast<std::size_t>(span), 0);
  }
  for (std::size_t p = 1; p < codes.size(); ++p) {
    const int code = codes[p];
    const int position = static_cast<int>(p);
    int& slot = dense ? dense_[static_cast<std::size_t>(static_cast<long long>(code) - lowest_)] : sparse_[code];
    // 0 marks a free slot, since positions start at 1. Code 5 at positions 3 and 5 stays at 3;
    // code 2 at positions 2 and 5 ends at 5.
    if (slot == 0 || position != code) slot = position;
  }
}

std::optional<std::pair<int, int>> FindUnknownCode(const FloatGrid& grid, const FloatGrid& zones, float nodata,
                                                   const BasinRows& basin, const CodePositionMap& positions) {
  for (const BasinRow row : basin) {
    const int r = row.row;
    const float* cells = grid[r];
    const float* zoneCells = zones[r];
    for (int c = row.first; c <= row.last; ++c) {
      if (!(zoneCells[c] > nodata)) continue;
      int code;
      if (!TruncatedCode(cells[c], code) || positions.Find(code) == 0) return std::make_pair(r, c);
    }
  }
  return std::nullopt;
}

void ReplaceCodesByPositions(FloatGrid& grid, int nrows, int ncols, const CodePositionMap& positions) {
  for (int r = 1; r <= nrows; ++r) {
    float* cells = grid[r];
    for (int c = 1; c <= ncols; ++c) {
      int code;
      if (!TruncatedCode(cells[c], code)) continue;
      if (const int position = positions.Find(code)) cells[c] = static_cast<float>(position);
    }
  }
}

}  // namespace codecheck
