#include "routing/lake_table.h"

#include <algorithm>
#include <cmath>

namespace lake {

Rungs LadderRungs(double depth) {
  const double D1 = std::min(depth, 4.0);
  const double D2 = std::min(depth - D1, 10.0);
  Rungs rungs;
  rungs.n1 = static_cast<int>(std::trunc(D1 / 0.01));
  rungs.n2 = static_cast<int>(std::trunc(D2 / 0.02));
  rungs.n3 = static_cast<int>(std::trunc((depth - D1 - D2) / 0.05));
  if (rungs.n1 == 0) rungs.n1 = 1;
  if (rungs.Total() < 2) rungs.n1 += 2 - rungs.Total();
  return rungs;
}

LevelVolumeTable BuildTable(const std::vector<Cell>& cells, double top, double bottom) {
  const double D = top - bottom;
  const double D1 = std::min(D, 4.0);
  const double D2 = std::min(D - D1, 10.0);
  const Rungs rungs = LadderRungs(D);
  LevelVolumeTable table;
  table.level.reserve(static_cast<std::size_t>(rungs.Total()));
  for (int j = 0; j < rungs.n1; ++j) table.level.push_back(top - j * 0.01);
  for (int j = 0; j < rungs.n2; ++j) table.level.push_back(top - D1 - j * 0.02);
  for (int j = 0; j < rungs.n3; ++j) table.level.push_back(top - D1 - D2 - j * 0.05);
  table.volume.assign(table.level.size(), 0.0);
  for (std::size_t i = 0; i < table.level.size(); ++i) {
    const double L = table.level[i];
    double v = 0;
    for (const Cell& cell : cells)
      if (cell.elevation < L) v += (L - cell.elevation) * cell.area;
    table.volume[i] = v;
  }
  return table;
}

namespace {

// The upper row i of the segment that holds value: the first i of 0..N-3 whose lower
// row is not above the value, else N - 2. `falling` holds the rows' values, which
// do not rise with the row, so a binary search finds the row that a walk from the
// top would.
int SegmentOf(const std::vector<double>& falling, double value) {
  const int N = static_cast<int>(falling.size());
  if (N < 2) return 0;
  int lo = 0;
  int hi = N - 2;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (falling[static_cast<std::size_t>(mid) + 1] <= value)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

double Across(const std::vector<double>& from, const std::vector<double>& to, double value) {
  if (from.size() < 2) return to.empty() ? 0.0 : to[0];
  const std::size_t i = static_cast<std::size_t>(SegmentOf(from, value));
  if (from[i] == from[i + 1]) return to[i + 1];
  return ((from[i] - value) * to[i + 1] + (value - from[i + 1]) * to[i]) / (from[i] - from[i + 1]);
}

}  // namespace

double LevelFromVolume(const LevelVolumeTable& table, double volume) {
  return Across(table.volume, table.level, volume);
}

double VolumeFromLevel(const LevelVolumeTable& table, double level) { return Across(table.level, table.volume, level); }

}  // namespace lake
