// Runs the hourly variant of the example basin (examples/luxembourg/luxembourg_hourly.cntrl:
// one year of hourly steps with every module on) and checks what it writes: one line per
// hour in every statistics file, finite and plausible values of every module, outputs at
// the end of the day and of the year, the sun of each hour, and the water balances that
// the statistics and the reservoir's series close: the snow cover and the canopy, the
// parts of the runoff, and the routed discharge against the runoff of the soil model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/example_fixtures.h"
#include "support/gridfixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ExampleBasin;

constexpr const char* kControlFile = "luxembourg_hourly.cntrl";
constexpr double kBasinKm2 = 269.25;

// The address sanitizer slows the year down too much for a test; that build runs the first
// four months only (January to April, 2879 hours), which still holds the 90-day warm-up of
// the goodness of fit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWholeYear = false;
constexpr int kSteps = 2879;
#else
constexpr bool kWholeYear = true;
constexpr int kSteps = 8759;  // 2010-01-01 01:00 .. 2010-12-31 23:00, the hours of the station files
#endif

// The data lines of a statistics file: date and the values of every column, total last.
struct StatLine {
  int year = 0, month = 0, day = 0, hour = 0;
  std::vector<double> values;
  double total() const { return values.back(); }
};

std::vector<StatLine> ReadStat(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string text;
  for (int k = 0; k < 3; ++k) std::getline(in, text);  // codes, title, area shares
  std::vector<StatLine> lines;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    StatLine line;
    if (!(fields >> line.year >> line.month >> line.day >> line.hour)) break;  // the goodness of fit follows
    std::string value;
    while (fields >> value) line.values.push_back(std::stod(value));
    lines.push_back(line);
  }
  return lines;
}

double Total(const std::vector<StatLine>& lines) {
  double sum = 0;
  for (const StatLine& line : lines) sum += line.total();
  return sum;
}

// The rows of a reservoir or abstraction series: date, then the values.
std::vector<std::vector<double>> ReadSeries(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::vector<double>> rows;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    std::vector<double> row;
    std::string value;
    while (fields >> value) {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (*end != '\0') break;  // a heading
      row.push_back(v);
    }
    if (row.size() > 4) rows.push_back(row);
  }
  return rows;
}

class ExampleHourlyRun : public ::testing::Test {
 protected:
  struct Run {
    ExampleBasin basin;
    testsupport::ProgramResult result;
    Run() {
      std::filesystem::create_directories(basin.path() / "output_hourly");
      if (!kWholeYear) {
        const std::string name = basin / kControlFile;
        std::string text = testsupport::ReadFile(name);
        const std::string end = "31      end day\n12      end month\n";
        const std::size_t at = text.find(end);
        if (at == std::string::npos) throw std::runtime_error("no end date in " + name);
        text.replace(at, end.size(), "30      end day\n4       end month\n");
        testsupport::WriteFile(name, text);
      }
      result = testsupport::RunProgram({kControlFile}, basin.path());
    }
    std::vector<StatLine> Stat(const std::string& name) const { return ReadStat(basin / ("output_hourly/" + name)); }
  };

  // One run serves every test of the suite.
  static void SetUpTestSuite() { run = std::make_unique<Run>(); }
  static void TearDownTestSuite() { run.reset(); }
  void SetUp() override {
    ASSERT_EQ(run->result.exitCode, 0) << run->result.output.substr(
        run->result.output.size() > 4000 ? run->result.output.size() - 4000 : 0);
  }

  static std::unique_ptr<Run> run;
};

std::unique_ptr<ExampleHourlyRun::Run> ExampleHourlyRun::run;

TEST_F(ExampleHourlyRun, RunsEveryHourOfTheStationFilesAndEnds) {
  const std::string& out = run->result.output;
  EXPECT_THAT(out,
              HasSubstr("looking for starting date 1.1.2010 for precipitation in stations/hourly/precipitation.dat\n"));
  EXPECT_THAT(out, HasSubstr("end of simulation reached successfully!\n"));
  EXPECT_THAT(out, ::testing::EndsWith("the end.\nexitcode 0\n"));
  // The progress line comes once a day, at the hour that ends it.
  EXPECT_THAT(out, HasSubstr("         soil_model 1.1.2010 23. h (time of meteo data)\n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("         soil_model 1.1.2010 22. h")));

  // One line per hour, the first at 01:00 of 1 January, the last at 23:00 of the last day.
  const std::vector<StatLine> lines = run->Stat("qges.stat");
  ASSERT_EQ(static_cast<int>(lines.size()), kSteps);
  EXPECT_EQ(lines.front().month, 1);
  EXPECT_EQ(lines.front().day, 1);
  EXPECT_EQ(lines.front().hour, 1);
  const StatLine& last = lines.back();
  EXPECT_EQ(last.year, 2010);
  EXPECT_EQ(last.month, kWholeYear ? 12 : 4);
  EXPECT_EQ(last.day, kWholeYear ? 31 : 30);
  EXPECT_EQ(last.hour, 23);
  for (std::size_t i = 1; i < lines.size(); ++i)
    ASSERT_EQ((lines[i].hour + 24 - lines[i - 1].hour) % 24, 1) << "line " << i + 1 << ": one hour per step";
  // The reservoir and the waterworks write one row per step as well.
  EXPECT_EQ(static_cast<int>(ReadSeries(run->basin / "output_hourly/reservoir_1.txt").size()), kSteps);
  EXPECT_EQ(static_cast<int>(ReadSeries(run->basin / "output_hourly/abstraction_2.txt").size()), kSteps);
}

TEST_F(ExampleHourlyRun, EveryModuleWritesFiniteAndPlausibleValuesEveryHour) {
  // File, lowest and highest plausible value of any column in any hour (mm per hour for
  // the flows, mm for the stores, m3/s for the routed discharge). The station's hourly
  // normals range over 3.1..24.4 degC; the synthetic rain reaches 46.7 mm / 12 h.
  struct Case {
    const char* file;
    double low, high;
  };
  const std::vector<Case> cases = {
      {"temperature.stat", 1.5, 25},
      {"precipitation.stat", 0, 5},
      {"wind_speed.stat", 2, 5},
      {"wind_thiessen.stat", 2, 5},
      {"etp.stat", 0, 1},
      {"evap.stat", 0, 0.5},
      {"rgex.stat", 0, 1000},
      {"prain.stat", 0, 5},
      {"psnow.stat", 0, 0.1},
      {"qsnow.stat", 0, 5},
      {"ssto.stat", 0, 1},
      {"esnow.stat", 0, 0.01},
      {"ei.stat", 0, 0.5},
      {"si.stat", 0, 2},
      {"throughfall.stat", 0, 5},
      {"infex.stat", 0, 0},
      {"qd.stat", 0, 3},
      {"qi.stat", 0, 1},
      {"qb.stat", 0, 0.5},
      {"qbb.stat", 0, 0.01},
      {"qges.stat", 0, 3},
      {"sb.stat", 0.05, 1},
      {"suz.stat", 0, 300},
      {"sif.stat", 0, 25},
      {"sd.stat", 0, 400},
      {"etr.stat", 0, 0.5},
      {"routed.stat", 0.005, 200},
  };
  for (const Case& c : cases) {
    const std::vector<StatLine> lines = run->Stat(c.file);
    ASSERT_EQ(static_cast<int>(lines.size()), kSteps) << c.file;
    for (const StatLine& line : lines)
      for (double v : line.values) {
        ASSERT_TRUE(std::isfinite(v)) << c.file << " " << line.month << "-" << line.day << " " << line.hour;
        ASSERT_GE(v, c.low) << c.file << " " << line.month << "-" << line.day << " " << line.hour;
        ASSERT_LE(v, c.high) << c.file << " " << line.month << "-" << line.day << " " << line.hour;
      }
  }
  // Rain falls and the soil makes runoff; evaporation takes a share of it.
  EXPECT_GT(Total(run->Stat("precipitation.stat")), kWholeYear ? 1300 : 450);
  EXPECT_GT(Total(run->Stat("qges.stat")), kWholeYear ? 500 : 200);
  EXPECT_GT(Total(run->Stat("etr.stat")), kWholeYear ? 300 : 30);
}

TEST_F(ExampleHourlyRun, TemperatureFollowsTheStationHourByHourAndTheSunSetsAtNight) {
  // The first hour of the normals is 4.0 degC at the station (251.0 m); the basin mean
  // lies 0.0065 K/m x (314.2 - 251.0) m = 0.41 K below it.
  const std::vector<StatLine> temperature = run->Stat("temperature.stat");
  EXPECT_NEAR(temperature.front().total(), 4.0 - 0.0065 * (314.2 - 251.0), 0.002);
  // Radiation on the cells is zero through every night (22:00 to 04:00 local time) and comes
  // back every day: the hour 12:00 to 13:00 (the sun is highest at about 12:35 at 6.3 degrees east)
  // has more than 30 Wh/m2 even under the clouds of December.
  const std::vector<StatLine> radiation = run->Stat("rgex.stat");
  int sunlitNoons = 0;
  for (const StatLine& line : radiation) {
    if (line.hour >= 22 || line.hour <= 3) {
      ASSERT_EQ(line.total(), 0) << line.month << "-" << line.day << " " << line.hour;
    }
    if (line.hour == 12 && line.total() > 30) ++sunlitNoons;
  }
  EXPECT_EQ(sunlitNoons, kSteps / 24 + (kSteps % 24 > 12 ? 1 : 0));
}

TEST_F(ExampleHourlyRun, DayAndYearOutputsAreWrittenAtTheHourThatEndsThem) {
  // The variable grids go out at the end of each day, the yearly sums at the end of the year.
  EXPECT_TRUE(std::filesystem::exists(run->basin.path() / "output_hourly/soil_storage.grd"));
  if (!kWholeYear) GTEST_SKIP() << "the shortened run does not reach the end of the year";
  const double yearSum = testsupport::ReadBinaryGrid(run->basin / "output_hourly/precipitation_1000.sum").header[10];
  EXPECT_NEAR(Total(run->Stat("precipitation.stat")), yearSum, 0.1);
}

TEST_F(ExampleHourlyRun, SnowCoverAndCanopyPassOnWhatTheyDoNotHoldOrEvaporate) {
  // Precipitation enters the snow cover, whose outflow passes the canopy; both start empty.
  // The statistics carry 3 to 5 decimals per hour, which over the hours of rain adds up to
  // a few hundredths of a millimetre.
  const double precipitation = Total(run->Stat("precipitation.stat"));
  const double snowOutflow = Total(run->Stat("qsnow.stat"));
  const double snowEvaporation = Total(run->Stat("esnow.stat"));
  const double snowStore = run->Stat("ssto.stat").back().total();
  EXPECT_NEAR(precipitation, snowOutflow + snowEvaporation + snowStore, 0.1);
  const double throughfall = Total(run->Stat("throughfall.stat"));
  const double interception = Total(run->Stat("ei.stat"));
  const double canopyStore = run->Stat("si.stat").back().total();
  EXPECT_NEAR(snowOutflow, throughfall + interception + canopyStore, 0.02);
  // The runoff of the soil model is the sum of its parts (qi holds interflow and base flows).
  EXPECT_NEAR(Total(run->Stat("qges.stat")), Total(run->Stat("qd.stat")) + Total(run->Stat("qi.stat")), 0.01);
}

TEST_F(ExampleHourlyRun, RoutedDischargeCarriesTheRunoffLessTheStoredAndAbstractedWater) {
  // Outlet (subbasin 7, column 7) over the run, m3: the runoff of all subbasins, less the
  // waterworks' abstraction, which leaves the basin, and what reservoir 1 gained; the
  // channels hold a little at the start and the end.
  const double seconds = 3600.0 * kSteps;
  const std::vector<StatLine> routed = run->Stat("routed.stat");
  double outlet = 0;
  for (const StatLine& line : routed) outlet += line.values[6] * 3600;
  const double runoff = Total(run->Stat("qges.stat")) * 1e-3 * kBasinKm2 * 1e6;
  double abstracted = 0;
  for (const auto& row : ReadSeries(run->basin / "output_hourly/abstraction_2.txt")) abstracted += row[4] * 3600;
  const auto reservoir = ReadSeries(run->basin / "output_hourly/reservoir_1.txt");
  // Columns after the date: W, A, V, Qin [m3], Qin [mm], Qin [m3/s], Qout [m3], ...
  double in = 0, out = 0;
  for (const auto& row : reservoir) {
    in += row[7];
    out += row[10];
  }
  const double v0 = 1.5e6;  // V0 of the SP entry
  EXPECT_NEAR(reservoir.back()[6], v0 + in - out, 0.002 * v0) << "the reservoir's own balance";
  const double gained = reservoir.back()[6] - v0;
  EXPECT_NEAR(outlet / seconds, (runoff - abstracted - gained) / seconds, 0.02) << "mean discharge, m3/s";
  EXPECT_GT(abstracted / seconds, 0.03);

  // The synthetic observed series is compared after the warm-up of 2160 hours.
  const std::string file = testsupport::ReadFile(run->basin / "output_hourly/routed.stat");
  const std::size_t at = file.find("\nLIN. R-SQUARE\t0\t");
  ASSERT_NE(at, std::string::npos) << "goodness of fit at shift 0";
  std::istringstream fit(file.substr(at + 1, file.find('\n', at + 1) - at - 1));
  std::string word;
  std::vector<double> values;
  fit >> word >> word >> word;
  for (double v; fit >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 11u);
  EXPECT_GT(values[6], 0.5) << "outlet";
  EXPECT_EQ(values[0], -9999) << "no observed series for subbasin 1";
}

}  // namespace
