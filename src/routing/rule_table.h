#pragma once
// The rule tables of reservoirs and abstractions as plain values and functions: a
// table of r rows (a volume [m3] or a flow [m3/s], ascending) and k season columns
// (an outflow or an abstraction [m3/s] per row), each season ending at a day of the
// year; the day of the year of a date with February at 28 days; the season of a
// day; the row below a value and the value interpolated in a column.
//
// A table reads from the line after its section head:
//
//   3 90 273 365          rows, then the last day of each season column
//   1e6  0   0   0        volume and the outflow of each season
//   2e6  5   2   5
//   5e6 20  10  20
//
// With the row count alone on the first line the table has one column for the whole
// year.

#include <array>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace rules {

// Days per month, February always 28 (index 1..12).
inline constexpr std::array<int, 13> kDaysPerMonth = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// d plus the days of the months before m; 29 February is day 60, as 1 March.
int DayOfYear(int month, int day);

struct RuleTable {
  int rows = 0;                           // r
  int columns = 0;                        // k
  std::vector<int> dayLimit;              // [1..k] last day of the year of each season
  std::vector<float> x;                   // [1..r] volume [m3] or flow [m3/s], ascending
  std::vector<std::vector<float>> y;      // [1..k][1..r] outflow or abstraction [m3/s]
  std::vector<std::vector<float>> slope;  // [1..k][1..r] dy/dx to the next row; 0 at equal x and at row r
  bool capped = false;                    // abstractions: a "TargetCap" line was given
  std::vector<float> targetCap;           // [1..k] largest flow at the target outlet [m3/s]

  double Largest() const { return x[static_cast<std::size_t>(rows)]; }
};

// Slopes of every column from the rows.
void ComputeSlopes(RuleTable& table);

// The first column whose day limit is at least the day, else the last column.
int SeasonColumn(const RuleTable& table, int dayOfYear);

// The largest row j of 1..r - 1 with x[j] < v (the first found from r - 1 down),
// 0 when there is none. A binary search: x ascends.
int RowBelow(const RuleTable& table, double v);

// y[c][j] + (v - x[j]) * slope[c][j] for the row j of RowBelow, 0 without such a row.
double Interpolate(const RuleTable& table, int column, double v);

// What the table is read for; names it in the messages.
struct TableName {
  std::string section;  // "[abstraction_rule_reservoir_3]"
  std::string xName;    // "volume" or "flow"
  std::string yName;    // "outflow" or "abstraction"
};

// Reads the table from the lines after the section head. A table must hold its
// stated rows (code 34 when the file ends or the next section begins before them),
// at least one row, a number for every volume and season of a row, volumes that do
// not fall and outflows that are not negative (code 17); each message names the
// section, the row and the column. With readCap the line after the rows may hold
// "TargetCap =" and one cap per season (code 17 when one is missing or negative).
RuleTable ReadRuleTable(std::FILE* file, const TableName& name, bool readCap, std::ostream& out);

// Rewinds the file and reads it line by line until the first word of a line is the
// name; the file then stands on the line after it. At the end of the file: "section
// ", the name, " not found in control file\n" and code 34.
void FindSection(std::FILE* file, const std::string& name, std::ostream& out);

}  // namespace rules
