// The acceptance test of the storage-content file: the example basin run for 2N
// daily steps in one go, and run for N steps and then N more from the state the
// first part wrote (the storage-content file, the state grids of the soil and snow
// models and "soil_storage"), end with the same routed discharge and state. The
// split falls on a rising flood (the outlet goes from 7.7 to 18.8 m3/s, more than
// the factor 1.46 between two rows of the water-level/discharge tables, so the
// cascades change rows across it), with water in the linear stores of the direct
// flow.
//
// Everything the restart stores comes back exactly. What it does not store is the
// field capacity that follows the root depth day by day: it is multiplied by each
// day's ratio of root depths in one go, but derived anew after the split (for the
// root depth of the day before the start, whose parameters the run in one go steps
// with on the first day of the second part). With root depths that stay the same
// over the year the two ends are bit-identical; with the example's seasonal root depths they differ in the last
// digits of single precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_fixtures.h"
#include "support/gridfixtures.h"

namespace {

using testsupport::ExampleBasin;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct Date {
  int year, month, day;
};

std::string ModelTime(Date start, Date end) {
  std::ostringstream s;
  s << "[model_time]\n0 start hour\n"
    << start.day << " start day\n"
    << start.month << " start month\n"
    << start.year << " start year\n0 end hour\n"
    << end.day << " end day\n"
    << end.month << " end month\n"
    << end.year << " end year\n";
  return s.str();
}

// The example's control file for the period; the seven state grids of the snow
// model are written at the end; warm: every storage switch and read code reads the
// state of the run before.
void Derive(const ExampleBasin& basin, Date start, Date end, bool warm, bool steadyRoots) {
  const std::string name = basin / ExampleBasin::kControlFile;
  std::string text = ReadFile(name);
  const std::size_t from = text.find("[model_time]");
  const std::size_t to = text.find("\n# Station series");
  text.replace(from, to + 1 - from, ModelTime(start, end));
  if (steadyRoots) {
    // Every sample of every land use 0.5 m.
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("RootDepth") != std::string::npos && line.find('=') != std::string::npos) {
        const std::size_t eq = line.find('=');
        const std::size_t semicolon = line.find(';');
        std::istringstream values(line.substr(eq + 1, semicolon - eq - 1));
        std::string value;
        line = line.substr(0, eq + 1);
        while (values >> value) line += " 0.5";
        line += ";";
      }
      out += line + "\n";
    }
    text = out;
  }
  WriteFile(name, text);
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"rainfall of the step, mm\n0 ", "rainfall of the step, mm\n3 "},
      {"snowfall of the step, mm of water\n0 ", "snowfall of the step, mm of water\n3 "},
      {"liquid water in the pack\n20 ", "liquid water in the pack\n23 "},
      {"age of the snow cover, days\n0 ", "age of the snow cover, days\n3 "},
      {"solid storage SSNOW, mm of water\n0 ", "solid storage SSNOW, mm of water\n3 "},
      {"liquid water held in the snow SLIQ, mm\n0 ", "liquid water held in the snow SLIQ, mm\n3 "},
      {"snow storage SSNOW + SLIQ, mm\n200 ", "snow storage SSNOW + SLIQ, mm\n203 "},
      {"interception store, mm\n0 ", "interception store, mm\n3 "}};
  for (const auto& [a, b] : writes) basin.EditControlFile(a, b);
  if (!warm) return;
  basin.EditControlFile("0       storage switch: 0 = cold start", "1       storage switch: 0 = cold start");
  basin.EditControlFile("0       storage switch: 0 = no snow", "1       storage switch: 0 = no snow");
  basin.EditControlFile("0       storage switch: 0 = empty stores", "1       storage switch: 0 = empty stores");
  basin.EditControlFile("0       read code: 0 = start from the default value, 1 = read the file",
                        "1       read code: 0 = start from the default value, 1 = read the file");
}

// The data lines of a statistics file (year first), without the blocks behind them.
std::vector<std::vector<double>> DataLines(const std::string& text) {
  std::vector<std::vector<double>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream fields(line);
    std::vector<double> values;
    double v = 0;
    while (fields >> v) values.push_back(v);
    lines.push_back(values);
  }
  return lines;
}

// The numbers of a text in order (words that are no number are left out).
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') numbers.push_back(v);
  }
  return numbers;
}

const char* const kStateGrids[] = {"soil_storage.grd", "sd.grd",   "suz.grd",      "sif.grd",     "sbia.grd",
                                   "nfkia.grd",        "ssp.grd",  "ssnow.grd",    "sliq.grd",    "ssto.grd",
                                   "snowdays.grd",     "rain.grd", "snowfall.grd", "snowage.grd", "si.grd"};

// Runs both and returns the largest difference of every compared value (relative to
// the value where it is above 1).
double RunBoth(bool steadyRoots) {
  const Date first{2012, 1, 1}, last{2013, 1, 7}, next{2013, 1, 8}, end{2014, 1, 15};
  ExampleBasin oneGo;
  Derive(oneGo, first, end, false, steadyRoots);
  const testsupport::ProgramResult a = oneGo.Run();
  EXPECT_EQ(a.exitCode, 0) << a.output.substr(a.output.size() > 3000 ? a.output.size() - 3000 : 0);

  ExampleBasin parts;
  Derive(parts, first, last, false, steadyRoots);
  const testsupport::ProgramResult p1 = parts.Run();
  EXPECT_EQ(p1.exitCode, 0) << p1.output.substr(p1.output.size() > 3000 ? p1.output.size() - 3000 : 0);
  const std::string split = ReadFile(parts / "output/storage.ftz");
  const std::vector<std::vector<double>> firstPart = DataLines(ReadFile(parts / "output/routed.stat"));
  // A non-empty linear store of the direct flow at the split.
  const std::size_t stores = split.find("restart state of the subbasins");
  EXPECT_NE(stores, std::string::npos);
  EXPECT_GT(Numbers(split.substr(split.find('\n', stores))).at(1), 0) << "QD of subbasin 1";
  WriteFile(parts / ExampleBasin::kControlFile,
            ReadFile(std::string(TARVEL_SOURCE_DIR) + "/examples/luxembourg/" + ExampleBasin::kControlFile));
  Derive(parts, next, end, true, steadyRoots);
  const testsupport::ProgramResult p2 = parts.Run();
  EXPECT_EQ(p2.exitCode, 0) << p2.output.substr(p2.output.size() > 3000 ? p2.output.size() - 3000 : 0);

  double largest = 0;
  const auto compare = [&](const std::vector<double>& x, const std::vector<double>& y, const std::string& what) {
    EXPECT_EQ(x.size(), y.size()) << what;
    // Relative to the value where it is above 1: a reservoir holds millions of m3.
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
      largest = std::max(largest, std::fabs(x[i] - y[i]) / std::max(1.0, std::fabs(x[i])));
  };
  // Routed discharge: the last day, and the first day of part 2 against the day of the one go.
  const std::vector<std::vector<double>> whole = DataLines(ReadFile(oneGo / "output/routed.stat"));
  const std::vector<std::vector<double>> second = DataLines(ReadFile(parts / "output/routed.stat"));
  EXPECT_EQ(whole.size(), 746u);
  EXPECT_EQ(firstPart.size(), 373u);
  EXPECT_EQ(second.size(), 373u);
  if (whole.size() != 746u || second.size() != 373u || firstPart.size() != 373u) return 1e30;
  // The outlet (column 4 + 7) rises across the split by more than a row of its tables.
  EXPECT_GT(second.front()[10] / firstPart.back()[10], 1.46);
  for (std::size_t k = 0; k < second.size(); ++k) compare(whole[373 + k], second[k], "routed discharge");
  compare(Numbers(ReadFile(oneGo / "output/storage.ftz")), Numbers(ReadFile(parts / "output/storage.ftz")),
          "storage.ftz");
  for (const char* grid : kStateGrids) {
    SCOPED_TRACE(grid);
    const auto x = testsupport::ReadBinaryGrid(oneGo / (std::string("output/") + grid));
    const auto y = testsupport::ReadBinaryGrid(parts / (std::string("output/") + grid));
    compare(std::vector<double>(x.values.begin(), x.values.end()),
            std::vector<double>(y.values.begin(), y.values.end()), grid);
  }
  return largest;
}

TEST(ExampleRestart, TwoPartsContinueOneAnotherWithSteadyRootDepths) {
  // Bit for bit: the second part starts from the land-use parameters of the first
  // part's last day, as the run in one go steps with those of the day before, and
  // with root depths that do not change the capacity is the same in both.
  const double largest = RunBoth(true);
  std::cout << "largest difference with steady root depths: " << largest << "\n";
  EXPECT_EQ(largest, 0);
}

TEST(ExampleRestart, TwoPartsOfTheExampleAgreeWithTheRunInOneGo) {
  const double largest = RunBoth(false);
  std::cout << "largest difference of routed discharge (m3/s), storage-content values and state grids: " << largest
            << "\n";
  // The last digits of single precision of a saturation deficit of some 100 mm.
  EXPECT_LT(largest, 1e-3);
}

// The whole example, 1461 days, in one go and in two halves of 730 and 731 days
// (to 30 December 2013 and from 31 December 2013). The snow grids and the
// interception store end byte for byte alike. One quantity is not stored: the
// usable field capacity nFK, which the run in one go carries by multiplying it with
// each day's ratio of root depths, while the second half derives it anew from the
// soil table and the root depth of the day before its start. The two differ in the
// last digits of single precision, and so, by at most some 1e-4 (relative where a
// value is above 1), do the soil states, the storage-content file and the routed
// discharge.
TEST(ExampleRestart, TheTwoHalvesOfTheWholeExampleEndAsTheRunInOneGo) {
  const Date first{2012, 1, 1}, last{2013, 12, 30}, next{2013, 12, 31}, end{2015, 12, 31};
  ExampleBasin oneGo;
  Derive(oneGo, first, end, false, false);
  const testsupport::ProgramResult a = oneGo.Run();
  ASSERT_EQ(a.exitCode, 0) << a.output.substr(a.output.size() > 3000 ? a.output.size() - 3000 : 0);
  ExampleBasin halves;
  Derive(halves, first, last, false, false);
  const testsupport::ProgramResult p1 = halves.Run();
  ASSERT_EQ(p1.exitCode, 0) << p1.output.substr(p1.output.size() > 3000 ? p1.output.size() - 3000 : 0);
  WriteFile(halves / ExampleBasin::kControlFile,
            ReadFile(std::string(TARVEL_SOURCE_DIR) + "/examples/luxembourg/" + ExampleBasin::kControlFile));
  Derive(halves, next, end, true, false);
  const testsupport::ProgramResult p2 = halves.Run();
  ASSERT_EQ(p2.exitCode, 0) << p2.output.substr(p2.output.size() > 3000 ? p2.output.size() - 3000 : 0);

  // Routed discharge of every day of the second half (four decimals): the same but
  // for a few 1e-4 (relative where above 1) on some days.
  const std::vector<std::vector<double>> whole = DataLines(ReadFile(oneGo / "output/routed.stat"));
  const std::vector<std::vector<double>> second = DataLines(ReadFile(halves / "output/routed.stat"));
  ASSERT_EQ(whole.size(), 1461u);
  ASSERT_EQ(second.size(), 731u);
  int tipped = 0;
  for (std::size_t k = 0; k < second.size(); ++k) {
    ASSERT_EQ(whole[730 + k].size(), second[k].size());
    for (std::size_t i = 0; i < second[k].size(); ++i) {
      EXPECT_LE(std::fabs(whole[730 + k][i] - second[k][i]) / std::max(1.0, std::fabs(whole[730 + k][i])), 5e-4)
          << "day " << k + 1 << ", column " << i + 1;
      tipped += whole[730 + k][i] != second[k][i];
    }
  }
  std::cout << "routed values that differ: " << tipped << " of " << 731 * 15 << "\n";
  EXPECT_LT(tipped, 200);

  // The state grids that no capacity enters, byte for byte.
  for (const char* grid :
       {"ssnow.grd", "sliq.grd", "ssto.grd", "snowdays.grd", "snowage.grd", "snowfall.grd", "rain.grd", "si.grd"})
    EXPECT_EQ(ReadFile(oneGo / (std::string("output/") + grid)), ReadFile(halves / (std::string("output/") + grid)))
        << grid;
  const std::string x = ReadFile(oneGo / "output/storage.ftz"), y = ReadFile(halves / "output/storage.ftz");

  // The storage-content file (routing and soil) and the soil states: in the last
  // digits of the capacity that is not stored.
  const auto largest = [](const std::vector<double>& p, const std::vector<double>& q) {
    double d = 0;
    EXPECT_EQ(p.size(), q.size());
    for (std::size_t i = 0; i < std::min(p.size(), q.size()); ++i)
      d = std::max(d, std::fabs(p[i] - q[i]) / std::max(1.0, std::fabs(p[i])));
    return d;
  };
  EXPECT_LT(largest(Numbers(x), Numbers(y)), 1e-5) << "storage.ftz";
  for (const char* grid : {"soil_storage.grd", "sd.grd", "suz.grd", "sif.grd", "sbia.grd", "nfkia.grd", "ssp.grd"}) {
    const auto p = testsupport::ReadBinaryGrid(oneGo / (std::string("output/") + grid));
    const auto q = testsupport::ReadBinaryGrid(halves / (std::string("output/") + grid));
    EXPECT_LT(largest({p.values.begin(), p.values.end()}, {q.values.begin(), q.values.end()}), 5e-4) << grid;
  }
}

// The snow evaporation of the last step comes after the snow model's step; the state
// grid written at the end holds the solid storage that is left (20 days of January
// 2012, the last ones under snow).
TEST(ExampleRestart, TheSolidSnowStorageOfTheEndIsThatAfterTheSnowEvaporation) {
  ExampleBasin basin;
  Derive(basin, {2012, 1, 1}, {2012, 1, 20}, false, false);
  basin.EditControlFile("$out//esnow.grd    evaporation of the snow cover\n0 ",
                        "$out//esnow.grd    evaporation of the snow cover\n3 ");
  const testsupport::ProgramResult run = basin.Run();
  ASSERT_EQ(run.exitCode, 0) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
  const auto ssnow = testsupport::ReadBinaryGrid(basin / "output/ssnow.grd");
  const auto sliq = testsupport::ReadBinaryGrid(basin / "output/sliq.grd");
  const auto ssto = testsupport::ReadBinaryGrid(basin / "output/ssto.grd");
  const auto esnow = testsupport::ReadBinaryGrid(basin / "output/esnow.grd");
  int evaporating = 0;
  for (std::size_t i = 0; i < ssnow.values.size(); ++i) {
    if (ssto.values[i] == ssto.header[5]) continue;  // outside the basin
    // SSTO = SSNOW + SLIQ before the evaporation, as the snow step left them.
    EXPECT_NEAR(ssnow.values[i], ssto.values[i] - sliq.values[i] - esnow.values[i], 1e-4f) << "cell " << i;
    if (esnow.values[i] > 0.01f && ssnow.values[i] > 0) ++evaporating;
  }
  EXPECT_GT(evaporating, 0);
}

}  // namespace
