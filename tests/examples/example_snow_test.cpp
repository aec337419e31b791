// The snow model on the example basin (examples/luxembourg): the Seattle record of
// 2012-2015 placed at 192..425 m brings snow in January 2012 and February 2014 only,
// a few days of it, with the degree-day method of the example and with the energy
// balance of method 3 in a variant; in both the precipitation leaves the snow cover or
// stays in it (the basin means of the statistics files, one line per day).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/example_fixtures.h"
#include "support/gridfixtures.h"

namespace {

using testsupport::ExampleBasin;

constexpr int kSteps = 1461;  // 2012-01-01 .. 2015-12-31, daily

// The last column (the basin mean) of every data line of a statistics file.
std::vector<double> BasinColumn(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  std::vector<double> values;
  while (std::getline(in, line))
    if (!line.empty()) values.push_back(std::stod(line.substr(line.find_last_of('\t') + 1)));
  return values;
}

double Sum(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum;
}

struct SnowRun {
  std::vector<double> snowDays;  // basin mean per year 2012..2015
  double precipitation = 0, outflow = 0, snowfall = 0, stored = 0, evaporation = 0;
  float largest = 0;  // the largest snow storage of a cell over the run
};

SnowRun RunExample(const std::string& method) {
  ExampleBasin basin;
  if (!method.empty()) basin.EditControlFile("\n1       melt method:", "\n" + method + "       melt method:");
  const testsupport::ProgramResult result = basin.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  SnowRun run;
  for (const char* year : {"1200", "1300", "1400", "1500"})
    run.snowDays.push_back(
        testsupport::ReadBinaryGrid(basin / ("output/snowdays_" + std::string(year) + ".sum")).header[10]);
  const std::vector<double> precipitation = BasinColumn(basin / "output/precipitation.stat");
  const std::vector<double> outflow = BasinColumn(basin / "output/qsnow.stat");
  const std::vector<double> storage = BasinColumn(basin / "output/ssto.stat");
  for (const std::vector<double>* series : {&precipitation, &outflow, &storage})
    EXPECT_EQ(series->size(), static_cast<std::size_t>(kSteps));
  run.precipitation = Sum(precipitation);
  run.outflow = Sum(outflow);
  run.snowfall = Sum(BasinColumn(basin / "output/psnow.stat"));
  run.evaporation = Sum(BasinColumn(basin / "output/esnow.stat"));
  run.stored = storage.empty() ? 0 : storage.back();
  run.largest = testsupport::ReadBinaryGrid(basin / "output/ssto.max").header[8];
  return run;
}

void ExpectAFewSnowDaysAndABalance(const SnowRun& run) {
  ASSERT_EQ(run.snowDays.size(), 4u);
  // January 2012 and February 2014 bring a snow cover to every cell; 2013 and 2015 none.
  EXPECT_GE(run.snowDays[0], 3);
  EXPECT_GE(run.snowDays[2], 1);
  EXPECT_EQ(run.snowDays[1], 0);
  EXPECT_EQ(run.snowDays[3], 0);
  for (const double days : run.snowDays) EXPECT_LE(days, 30) << "a few days a winter";
  EXPECT_GT(run.snowfall, 20);
  EXPECT_GT(run.largest, 20) << "mm of water in the deepest pack";
  EXPECT_LT(run.largest, 200);
  // What falls leaves the snow cover as outflow or snow evaporation (which takes the
  // fractions of a millimetre that no whole-millimetre melt takes), or lies in it at the
  // end. The files round each day to 3 (precipitation), 4 (outflow) and 5 (evaporation)
  // decimals.
  EXPECT_LT(run.stored, 1);
  EXPECT_GT(run.evaporation, 0);
  EXPECT_NEAR(run.precipitation, run.outflow + run.evaporation + run.stored, 0.05);
}

// The example and its variant, run once for the suite.
class ExampleSnow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    degreeDay = std::make_unique<SnowRun>(RunExample(""));
    // Method 3: rain on snow by the energy balance, else a seasonal degree-day factor
    // (1.5..3.5 mm per K and day) with refreezing.
    energy = std::make_unique<SnowRun>(RunExample("3"));
  }
  static void TearDownTestSuite() {
    degreeDay.reset();
    energy.reset();
  }
  static std::unique_ptr<SnowRun> degreeDay, energy;
};

std::unique_ptr<SnowRun> ExampleSnow::degreeDay, ExampleSnow::energy;

TEST_F(ExampleSnow, DegreeDayMethodGivesAFewSnowDaysInTheFourWinters) { ExpectAFewSnowDaysAndABalance(*degreeDay); }

TEST_F(ExampleSnow, EnergyBalanceVariantGivesAFewSnowDaysToo) {
  ExpectAFewSnowDaysAndABalance(*energy);
  EXPECT_NE(energy->snowDays, degreeDay->snowDays) << "another melt, other snow days";
  EXPECT_NEAR(energy->snowfall, degreeDay->snowfall, 1e-3) << "the same snow falls";
}

}  // namespace
