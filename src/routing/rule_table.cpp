/*
 * Reads seasonal rule tables from a control file and evaluates them for a day and a volume or
 * flow. FindSection leaves the file on the line after the section head, where ReadRuleTable must
 * start; once the rows are in, it has ComputeSlopes prepare the interpolation. A lookup turns the
 * date into a day, the day into a season column, and then interpolates between the rows of that
 * column. Rows and columns count from 1 throughout, so element 0 of each vector is unused. Input
 * errors end in Fail with a code.
 */
#include "routing/rule_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

namespace rules {

// 15 April gives 31 + 28 + 31 + 15 = 105. The bound of 12 keeps the index inside the array if a
// larger month is passed.
int DayOfYear(int month, int day) {
  int y = day;
  for (int m = 1; m < month && m <= 12; ++m) y += kDaysPerMonth[static_cast<std::size_t>(m)];
  return y;
}

void ComputeSlopes(RuleTable& table) {
  const int r = table.rows;
  for (int c = 1; c <= table.columns; ++c) {
    std::vector<float>& slope = table.slope[static_cast<std::size_t>(c)];
    const std::vector<float>& y = table.y[static_cast<std::size_t>(c)];
    for (int j = 1; j < r; ++j) {
      const std::size_t J = static_cast<std::size_t>(j);
      // Equal x values form a step, where the quotient would divide by zero. Rows (2e6, 5) and
      // (5e6, 20) give 15 / 3e6 = 5e-6.
      slope[J] = table.x[J + 1] == table.x[J] ? 0.0f : (y[J + 1] - y[J]) / (table.x[J + 1] - table.x[J]);
    }
    slope[static_cast<std::size_t>(r)] = 0;
  }
}

// With limits 90, 273 and 365, day 91 falls in column 2, and day 366 passes every limit and takes
// the last column.
int SeasonColumn(const RuleTable& table, int dayOfYear) {
  for (int c = 1; c <= table.columns; ++c)
    if (table.dayLimit[static_cast<std::size_t>(c)] >= dayOfYear) return c;
  return table.columns;
}

int RowBelow(const RuleTable& table, double v) {
  // x[1..r-1] ascends, so the rows with x[j] < v form a prefix of them.
  const auto begin = table.x.begin() + 1;
  // Row r is left out of the search, so the result is at most r - 1 and a value beyond the last
  // row uses the slope of the last pair. With a single row the range is empty and the result is 0.
  const auto end = table.x.begin() + std::max(table.rows, 1);
  const auto first = std::lower_bound(begin, end, v, [](float a, double b) { return static_cast<double>(a) < b; });
  return static_cast<int>(first - begin);
}

// For rows (1e6, 0), (2e6, 5), (5e6, 20), v = 3e6 finds row 2 and gives 5 + 1e6 * 5e-6 = 10, and v
// = 8e6 extrapolates to 35. At or below the first x the result is 0 whatever y[1] is, and so it is
// for a table of one row.
double Interpolate(const RuleTable& table, int column, double v) {
  const int j = RowBelow(table, v);
  if (j < 1) return 0;
  const std::size_t J = static_cast<std::size_t>(j);
  const std::size_t C = static_cast<std::size_t>(column);
  return table.y[C][J] + (v - table.x[J]) * table.slope[C][J];
}

namespace {

bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::getc(file);
  // Only an end of file before the first character counts as failure; a last line without a
  // newline is still returned, and a blank line is returned as empty text.
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The numbers at the start of the text, up to the first word that is none.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  const char* at = text.c_str();
  for (;;) {
    char* stop = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would end the
    // list too early.
    errno = 0;
    const double v = std::strtod(at, &stop);
    if (stop == at || errno == ERANGE || !std::isfinite(v)) break;
    numbers.push_back(v);
    at = stop;
  }
  return numbers;
}

bool StartsSection(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '[';
}

// The callers go on without a return after this call, so Fail must not come back.
[[noreturn]] void Stop(std::ostream& out, const TableName& name, const std::string& what, int code) {
  std::ostringstream text;
  text << "error in rule table " << name.section << ": " << what << "\n";
  Fail(out, text.str(), code);
}

}  // namespace

RuleTable ReadRuleTable(std::FILE* file, const TableName& name, bool readCap, std::ostream& out) {
  RuleTable table;
  std::string line;
  if (!ReadLine(file, line)) Stop(out, name, "the line with the number of rows is missing", 34);
  const std::vector<double> head = Numbers(line);
  if (head.empty()) Stop(out, name, "line 1 holds no number of rows: " + line, 17);
  const double rows = head[0];
  // Fractions and huge counts are turned away before the cast to int and the allocations below.
  if (!(rows >= 1) || rows != std::floor(rows) || rows > 1e6) {
    std::ostringstream what;
    what << "line 1: the number of rows is " << rows << "; a table needs at least one row";
    Stop(out, name, what.str(), 17);
  }
  const int r = static_cast<int>(rows);
  const int k = head.size() > 1 ? static_cast<int>(head.size()) - 1 : 1;
  table.rows = r;
  table.columns = k;
  table.dayLimit.assign(static_cast<std::size_t>(k) + 1, 0);
  if (head.size() == 1) {
    // The limit of 1 does no harm for later days, because SeasonColumn falls back to the last
    // column, which is this one.
    table.dayLimit[1] = 1;
  } else {
    for (int c = 1; c <= k; ++c)
      table.dayLimit[static_cast<std::size_t>(c)] = static_cast<int>(head[static_cast<std::size_t>(c)]);
  }
  table.x.assign(static_cast<std::size_t>(r) + 1, 0.0f);
  table.y.assign(static_cast<std::size_t>(k) + 1, std::vector<float>(static_cast<std::size_t>(r) + 1, 0.0f));
  table.slope = table.y;

  for (int t = 1; t <= r; ++t) {
    // A section head ends the table early, so the lines of the next section are not taken for
    // rows.
    if (!ReadLine(file, line) || StartsSection(line)) {
      std::ostringstream what;
      what << "the table holds " << t - 1 << " of its " << r << " rows (row " << t << " is missing)";
      Stop(out, name, what.str(), 34);
    }
    const std::vector<double> values = Numbers(line);
    // Further numbers in a row are ignored. With three seasons, "2e6 5" holds two values, so the
    // message names column 3, season 2.
    if (values.size() < static_cast<std::size_t>(k) + 1) {
      std::ostringstream what;
      what << "row " << t << ", column " << values.size() + 1 << ": "
           << (values.empty() ? name.xName : name.yName + " of season " + std::to_string(values.size()))
           << " is missing or not a number";
      Stop(out, name, what.str(), 17);
    }
    const std::size_t T = static_cast<std::size_t>(t);
    table.x[T] = static_cast<float>(values[0]);
    // RowBelow searches by halving and needs ascending rows. Equal values pass, and the comparison
    // is made after rounding to float.
    if (t > 1 && table.x[T] < table.x[T - 1]) {
      std::ostringstream what;
      what << "row " << t << ", column 1: the " << name.xName << " " << table.x[T] << " is below that of row " << t - 1
           << " (" << table.x[T - 1] << "); the rows must ascend";
      Stop(out, name, what.str(), 17);
    }
    for (int c = 1; c <= k; ++c) {
      const float y = static_cast<float>(values[static_cast<std::size_t>(c)]);
      if (y < 0) {
        std::ostringstream what;
        what << "row " << t << ", column " << c + 1 << ": the " << name.yName << " " << y << " is negative";
        Stop(out, name, what.str(), 17);
      }
      table.y[static_cast<std::size_t>(c)][T] = y;
    }
  }
  ComputeSlopes(table);

  // With readCap the line after the rows is consumed even if it holds no cap; the table then stays
  // uncapped, as it does at the end of the file.
  if (readCap && ReadLine(file, line) && line.find("TargetCap") != std::string::npos) {
    const std::size_t eq = line.find('=', line.find("TargetCap"));
    const std::vector<double> caps = eq == std::string::npos ? std::vector<double>{} : Numbers(line.substr(eq + 1));
    if (caps.size() < static_cast<std::size_t>(k)) {
      std::ostringstream what;
      what << "the TargetCap line holds " << caps.size() << " of the " << k << " caps (one per season after \"=\")";
      Stop(out, name, what.str(), 17);
    }
    table.capped = true;
    table.targetCap.assign(static_cast<std::size_t>(k) + 1, 0.0f);
    for (int c = 1; c <= k; ++c) {
      const float cap = static_cast<float>(caps[static_cast<std::size_t>(c - 1)]);
      if (cap < 0) {
        std::ostringstream what;
        what << "TargetCap of season " << c << " is negative (" << cap << ")";
        Stop(out, name, what.str(), 17);
      }
      table.targetCap[static_cast<std::size_t>(c)] = cap;
    }
  }
  return table;
}

void FindSection(std::FILE* file, const std::string& name, std::ostream& out) {
  std::rewind(file);
  std::string line;
  while (ReadLine(file, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const std::size_t end = line.find_first_of(" \t", first);
    // The whole first word must match, so "[rule_1]" does not find "[rule_10]"; text after a blank
    // is ignored.
    if (line.compare(first, end == std::string::npos ? std::string::npos : end - first, name) == 0) return;
  }
  Fail(out, "section " + name + " not found in control file\n", 34);
}

}  // namespace rules
