#pragma once
// The level-volume table of a lake basin as plain functions: the rungs of the level
// ladder from the top of the lake down (0.01 m over the first 4 m, 0.02 m over the
// next 10 m, 0.05 m below), the volume below each level over the lake's cells, and
// the linear interpolation between the rows in both directions.

#include <vector>

namespace lake {

// One lake cell: its ground elevation [m a.s.l.] and its area [m2].
struct Cell {
  double elevation = 0;
  double area = 0;
};

struct Rungs {
  int n1 = 0;  // rows 0.01 m apart
  int n2 = 0;  // rows 0.02 m apart
  int n3 = 0;  // rows 0.05 m apart
  int Total() const { return n1 + n2 + n3; }
};

// The rungs of a lake `depth` metres deep (top minus bottom). A lake shallower than
// two rungs of 0.01 m still gets two rows, so that every level has a segment.
Rungs LadderRungs(double depth);

struct LevelVolumeTable {
  std::vector<double> level;   // [0..N-1] water level [m a.s.l.], row 0 the top
  std::vector<double> volume;  // [0..N-1] lake volume below the level [m3]
  int Rows() const { return static_cast<int>(level.size()); }
};

// The levels from the top down and, for each, the sum over the cells below it of
// (level - elevation) * area.
LevelVolumeTable BuildTable(const std::vector<Cell>& cells, double top, double bottom);

// The level of a volume and the volume of a level, interpolated in the rows (levels
// and volumes fall with the row); beyond row 0 and row N - 1 the outermost segments
// are extended. A segment whose two ends are equal gives its lower row's value.
double LevelFromVolume(const LevelVolumeTable& table, double volume);
double VolumeFromLevel(const LevelVolumeTable& table, double level);

}  // namespace lake
