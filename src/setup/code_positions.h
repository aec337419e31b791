#pragma once
// Codes of the land-use and soil grids against their tables: the map from a
// table code to its 1-based table position, the check of the basin cells and
// the replacement of codes by positions.

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/BasinRows.h"
#include "framework/ZoneRecord.h"
#include "framework/memory_handling.h"

namespace codecheck {

// The code of a cell value: the value truncated to an integer. False for a value
// that is no number or lies outside the int range.
bool TruncatedCode(float value, int& code);

// Table code -> table position 1..n, 0 for a code the table does not hold. When a
// code stands at several positions, a cell holding it ends at the position that
// replacing position by position in table order gives: the last position that
// differs from the code, or the code itself when that is its only position.
class CodePositionMap {
 public:
  // codes[p] is the code of table position p (element 0 is not used).
  explicit CodePositionMap(const std::vector<int>& codes);
  int Find(int code) const {
    if (!dense_.empty()) {
      const long long offset = static_cast<long long>(code) - lowest_;
      if (offset < 0 || offset >= static_cast<long long>(dense_.size())) return 0;
      return dense_[static_cast<std::size_t>(offset)];
    }
    const auto found = sparse_.find(code);
    return found == sparse_.end() ? 0 : found->second;
  }

 private:
  int lowest_ = 0;
  std::vector<int> dense_;               // codes lowest_.. when they lie close together
  std::unordered_map<int, int> sparse_;  // otherwise
};

// The map of a table whose entries 1..n carry a code field.
template <typename Entry>
CodePositionMap MapOfTable(const std::vector<Entry>& table) {
  std::vector<int> codes(table.size(), 0);
  for (std::size_t p = 1; p < table.size(); ++p) codes[p] = table[p].code;
  return CodePositionMap(codes);
}

// The first basin cell (zone value greater than nodata) in row order whose code
// the table does not hold, as (row, column); nothing when every code is known.
std::optional<std::pair<int, int>> FindUnknownCode(const FloatGrid& grid, const FloatGrid& zones, float nodata,
                                                   const BasinRows& basin, const CodePositionMap& positions);

// Every cell of the grid, inside and outside the basin, whose code the table holds
// gets that code's table position; other cells keep their values.
void ReplaceCodesByPositions(FloatGrid& grid, int nrows, int ncols, const CodePositionMap& positions);

}  // namespace codecheck
