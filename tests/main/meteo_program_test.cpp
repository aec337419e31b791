// Runs the built program through its meteorological time loop: the example basin's
// four interpolators over four years of daily station data, station files of a small
// basin whose time steps disagree or whose data end before the end date, and the
// interrupt menu of a run in progress.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/example_fixtures.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/setup_fixtures.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::BinaryGrid;
using testsupport::CountOf;
using testsupport::ExampleBasin;
using testsupport::RunningProgram;
using namespace std::chrono_literals;

constexpr float N = -9999;

const char* const kInterruptText = "\nCntr-C pressed! please wait...\n\n";
const char* const kMenuText =
    "\n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and "
    "buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\nchoose one of "
    "the above options: ";
const char* const kCleanUpAfterFlush =
    "meteointerpolators are freed...\no.k.\nnow removing modules...o.k.\n\nthe end.\n";
// The clean-up of the example, with its routing elements in the order of their descriptions.
const std::string kExampleCleanUpAfterFlush =
    "meteointerpolators are freed...\n"
    " free memory TG 1\n Rest... ok\n free memory TG 2\n Rest... ok\n free memory TG 3\n Rest... ok\n"
    " free memory TG 5\n Rest... ok\n free memory TG 10\n\n --> ALs... 1, Rest... ok\n"
    " free memory TG 11\n\n --> ALs... 2, Rest... ok\n"
    " free memory TG 8\n, OL 1 (Subb. 1), OL 2 (Subb. 2)\n --> SPs... 1 \n Rest... ok\n"
    " free memory TG 9\n, OL 1 (Subb. 10), OL 2 (Subb. 11) Rest... ok\n"
    " free memory TG 6\n, OL 1 (Subb. 8), OL 2 (Subb. 9), OL 3,(only ZL's) \n --> ZLs... 1, Rest... ok\n"
    " free memory TG 4\n, OL 1 (Subb. 5), OL 2 (Subb. 6) Rest... ok\n"
    " free memory TG 7\n, OL 1 (Subb. 3), OL 2 (Subb. 4) Rest... ok\n"
    "o.k.\nnow removing modules...o.k.\n\nthe end.\n";
const std::string kRule(77, '-');

// ---------------------------------------------------------------------------
// Dates as the station rows, the console and the statistics files write them

struct Stamp {
  std::chrono::sys_days day;
  int hour = 0;
};

Stamp At(int year, unsigned month, unsigned day, int hour = 0) {
  return {std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}, hour};
}

Stamp Later(const Stamp& s, int hours) {
  const int total = s.hour + hours;
  return {s.day + std::chrono::days{total / 24}, total % 24};
}

struct Fields {
  int year;
  unsigned month, day;
  int hour;
};

Fields FieldsOf(const Stamp& s) {
  const std::chrono::year_month_day d{s.day};
  return {static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), s.hour};
}

// "13.1.2012 0. h"
std::string ConsoleDate(const Stamp& s) {
  const Fields f = FieldsOf(s);
  return std::to_string(f.day) + "." + std::to_string(f.month) + "." + std::to_string(f.year) + " " +
         std::to_string(f.hour) + ". h";
}

// "2012\t 1\t13\t 0"
std::string StatisticsDate(const Stamp& s) {
  const Fields f = FieldsOf(s);
  char text[64];
  std::snprintf(text, sizeof text, "%2d\t%2u\t%2u\t%2d", f.year, f.month, f.day, f.hour);
  return text;
}

// "2012 1 13 0"
std::string RowDate(const Stamp& s) {
  const Fields f = FieldsOf(s);
  return std::to_string(f.year) + " " + std::to_string(f.month) + " " + std::to_string(f.day) + " " +
         std::to_string(f.hour);
}

// ---------------------------------------------------------------------------
// The console of the time loop

std::string ProgressLine(const std::string& name, const Stamp& s) {
  std::ostringstream line;
  line << std::setw(20) << name << " " << ConsoleDate(s) << " \n";
  return line.str();
}

// One step at the end of a day: every interpolator in the order of [meteo_names], the
// exposure correction, evapotranspiration, snow, snow evaporation, interception, the
// infiltration and the soil model, real evapotranspiration and routing (when they are on,
// as in the example), then the set-up's land-use update.
std::string StepText(const std::vector<std::string>& names, const Stamp& s, bool exposure = true) {
  std::string text;
  for (const std::string& name : names) text += ProgressLine(name, s);
  if (exposure) text += "radiation_correction " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "  pot. evaptranspir. " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "          snow_model " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "    snow_evaporation " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "  interception_model " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "  infiltration_model " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "          soil_model " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += " real evapotranspir. " + ConsoleDate(s) + " (time of meteo data)\n";
  if (exposure) text += "       routing_model " + ConsoleDate(s) + " (time of meteo data)\n";
  return text + "actual parameters " + ConsoleDate(s) + "\n";
}

std::string Flushed(const std::string& file, int bytesPerLine, int lines) {
  return "write " + file + "(" + std::to_string(bytesPerLine * lines) + " of 262143 buffer-bytes)\n";
}

// The date error of an interpolator whose record is not at the step's date.
std::string DateError(const std::string& name, const Stamp& step, const Stamp& own) {
  return kRule + "\nerror in date columns of " + name +
         "\n\nfirst Meteo data set (this is the set from which data is get:\n" + ConsoleDate(step) + "\n\nbut in " +
         name + ":\n" + ConsoleDate(own) + "\n\n" + kRule + "\n";
}

std::string Aborted(int code) {
  return "Exception in Modellapplication::run() caught!\nExecption " + std::to_string(code) +
         " caught at top level!\nProgram aborted with exit code " + std::to_string(code) + "\n";
}

// The lines of a statistics file after its three header lines.
std::vector<std::string> DataLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 3 || lines[0].rfind("YY\tMM\tDD\tHH\t", 0) != 0 || lines[2].rfind("--\t--\t--\t--\t", 0) != 0)
    throw std::runtime_error("no statistics header in " + path);
  return {lines.begin() + 3, lines.end()};
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// ---------------------------------------------------------------------------
// The example basin: its interpolators, statistics files and station data

const std::vector<std::string> kExampleNames = {"temperature",   "precipitation",  "wind_speed",
                                                "wind_thiessen", "vapor_pressure", "sunshine_duration"};
constexpr int kExampleSteps = 1461;  // 1.1.2012 .. 31.12.2015, daily

Stamp Day(int step) { return Later(At(2012, 1, 1), 24 * (step - 1)); }

// The reservoir's series buffer holds 936 lines; it was emptied before step `first`.
constexpr int kReservoirBufferLines = 936;
const char* const kReservoirFlush = "flushing to disk: output/reservoir_1.txt (262143 buffersize)\n";

std::string ExampleSteps(int first, int last) {
  std::string text;
  for (int step = first; step <= last; ++step) {
    std::string one = StepText(kExampleNames, Day(step));
    // A full buffer goes to the file when the reservoir adds the next line.
    if (step > first && (step - first) % kReservoirBufferLines == 0)
      one.insert(one.rfind("actual parameters "), kReservoirFlush);
    // Routing reads its observed file ten records ahead: ten days find its end, the
    // last one reports it since the date of the last record.
    if (step > kExampleSteps - 11 && step < kExampleSteps)
      one.insert(one.rfind("actual parameters "), "end of discharge file reached!\n");
    if (step == kExampleSteps)
      one.insert(one.rfind("actual parameters "), "end of discharge file reached since 31.12.2015, 0. h...\n");
    text += one;
  }
  return text;
}

struct StatisticsFile {
  std::string file;
  int bytesPerLine;  // in the buffer: the date and the values, four bytes each
};
// Means of the 11 subbasins and the basin (12 values), of the 3 subbasins of
// [output_list] and the basin (4), of the basin alone (1).
const std::vector<StatisticsFile> kExampleStatistics = {
    {"output/temperature.stat", 64}, {"output/precipitation.stat", 64},
    {"output/wind_speed.stat", 32},  {"output/wind_thiessen.stat", 20},
    {"output/etp.stat", 64},         {"output/etr.stat", 64},
    {"output/etp_Layer_1.stat", 64}, {"output/etr_Layer_1.stat", 64},
    {"output/rgex.stat", 64},        {"output/evap.stat", 64},
    {"output/esnow.stat", 64},
    {"output/qsnow.stat", 64},       {"output/ssto.stat", 64},
    {"output/snowdays.stat", 64},    {"output/psnow.stat", 64},
    {"output/prain.stat", 64},
    {"output/ei.stat", 64},          {"output/si.stat", 64},
    {"output/throughfall.stat", 64}, {"output/ei_Layer_1.stat", 64},
    {"output/si_Layer_1.stat", 64},  {"output/throughfall_Layer_1.stat", 64},
    {"output/infex.stat", 64},
    {"output/qd.stat", 64},          {"output/qi.stat", 64},
    {"output/qb.stat", 64},          {"output/qbb.stat", 64},
    {"output/qges.stat", 64},        {"output/sb.stat", 64},
    {"output/suz.stat", 64},         {"output/sif.stat", 64},
    {"output/sd.stat", 64}};

std::string ExampleFlushes(int lines) {
  std::string text;
  for (const StatisticsFile& s : kExampleStatistics) text += Flushed(s.file, s.bytesPerLine, lines);
  // The routed discharge: the date and the 11 subbasins.
  text += Flushed("output/routed.stat", 60, lines);
  // Then the series of the abstraction of subbasin 11 and of the reservoir.
  if (lines > 0)
    text += std::string("flushing to disk: output/abstraction_2.txt (262143 buffersize)\n") + kReservoirFlush;
  return text;
}

// Each statistics file holds its header and one line for each of the steps 1..steps.
void ExpectStatisticsOfSteps(const ExampleBasin& basin, int steps) {
  for (const StatisticsFile& s : kExampleStatistics) {
    const std::vector<std::string> lines = DataLines(basin / s.file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(steps)) << s.file;
    for (int step = 1; step <= steps; ++step)
      ASSERT_EQ(lines[static_cast<std::size_t>(step - 1)].rfind(StatisticsDate(Day(step)) + "\t", 0), 0u)
          << s.file << ", step " << step;
  }
}

std::set<std::string> OutputFiles(const ExampleBasin& basin) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(basin.path() / "output"))
    names.insert(entry.path().filename().string());
  return names;
}

// Written by the set-up every step, and the statistics files from the start.
const std::set<std::string> kAlwaysWritten = {
    ".gitignore",      "albedo.grd",         "soil_storage.grd", "temperature.stat", "precipitation.stat",
    "wind_speed.stat", "wind_thiessen.stat", "qd.stat",          "qi.stat",          "qb.stat",
    "qbb.stat",        "qges.stat",          "sb.stat",          "suz.stat",         "sif.stat",
    "sd.stat",         "etp.stat",           "etp_Layer_1.stat", "rgex.stat",        "evap.stat",
    "qsnow.stat",      "ssto.stat",          "snowdays.stat",    "psnow.stat",       "prain.stat",
    "routed.stat",     "storage.ftz",        "abstraction_2.txt", "reservoir_1.txt",
    "etr.stat",        "etr_Layer_1.stat",   "esnow.stat",       "ei.stat",          "ei_Layer_1.stat",
    "si.stat",         "si_Layer_1.stat",    "throughfall.stat", "throughfall_Layer_1.stat", "infex.stat"};

std::set<std::string> With(std::set<std::string> names, const std::vector<std::string>& more) {
  names.insert(more.begin(), more.end());
  return names;
}

// The stations of a station file and the values of its rows, [row][station].
struct StationFile {
  std::vector<double> x, y;
  std::vector<std::string> dates;  // "2012 1 1 0"
  std::vector<std::vector<double>> values;
};

StationFile ReadStationFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::vector<std::vector<double>> head;
  std::getline(in, line);  // free text
  for (int k = 0; k < 4; ++k) {
    std::getline(in, line);
    std::istringstream words(line);
    std::string word;
    for (int i = 0; i < 4; ++i) words >> word;  // YY MM DD HH
    head.emplace_back();
    for (double v; words >> v;) head.back().push_back(v);
  }
  StationFile s{head[1], head[2], {}, {}};
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int year, month, day, hour;
    if (!(words >> year >> month >> day >> hour)) continue;
    s.dates.push_back(std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + " " +
                      std::to_string(hour));
    s.values.emplace_back();
    for (double v; words >> v;) s.values.back().push_back(v);
  }
  return s;
}

// The records of a regression file: per row the date and the eleven coefficients
// a1, b1, h1, a2, b2, h2, a3, b3, c0, cx, cy.
struct RegressionFile {
  std::vector<std::string> dates;  // "2012 1 1 0"
  std::vector<std::array<float, 11>> values;
};

RegressionFile ReadRegressionFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);  // heading
  RegressionFile r;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int year, month, day, hour;
    std::array<float, 11> v{};
    if (!(words >> year >> month >> day >> hour)) continue;
    for (float& x : v)
      if (!(words >> x)) throw std::runtime_error("short record in " + path + ": " + line);
    r.dates.push_back(std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + " " +
                      std::to_string(hour));
    r.values.push_back(v);
  }
  return r;
}

// The example's temperature: every basin cell lies in zone 2 of the regression (h1 0 m,
// h2 9000 m), no plane (c0 missing): a2 + b2 * z in the model's arithmetic, the
// float coefficients times the elevation summed in double and rounded to float.
float TemperatureByHand(const std::array<float, 11>& v, float z) {
  return static_cast<float>(v[3] + v[4] * static_cast<double>(z));
}

// The methods place a cell at its lower-left corner (as the grids "CoordX", "CoordY").
double CornerX(int column) { return 263500 + (column - 1) * 500.0; }
double CornerY(int row) { return 5479000 + (ExampleBasin::kNrows - row) * 500.0; }

// Inverse squared distance weighting worked out by hand: weight 1/d2 for every station
// within reach, a station at the point weighing like one at 1 m.
double IdwByHand(const StationFile& s, std::size_t row, double x, double y, double reach) {
  double weights = 0;
  double weighted = 0;
  for (std::size_t k = 0; k < s.x.size(); ++k) {
    double d2 = (x - s.x[k]) * (x - s.x[k]) + (y - s.y[k]) * (y - s.y[k]);
    if (d2 > reach * reach) continue;
    if (d2 == 0) d2 = 1;
    weights += 1 / d2;
    weighted += s.values[row][k] / d2;
  }
  return weighted / weights;
}

// [precipitation_correction] of the example: the station's precipitation times the
// catch factor of its temperature (snow at or below 1 degC) and its wind speed, both
// interpolated at the station (the temperature by the regression at its 251 m).
constexpr double kStationAltitude = 251;
double CorrectedByHand(double precipitation, double temperature, double wind) {
  const double factor = temperature > 1.0 ? 1.05 + 0.015 * wind : 1.10 + 0.15 * wind;
  return precipitation * factor;
}

std::size_t NearestByHand(const StationFile& s, double x, double y) {
  std::size_t nearest = 0;
  double best = 1e300;
  for (std::size_t k = 0; k < s.x.size(); ++k) {
    const double d2 = (x - s.x[k]) * (x - s.x[k]) + (y - s.y[k]) * (y - s.y[k]);
    if (d2 == best) throw std::logic_error("two stations equally near");
    if (d2 < best) {
      best = d2;
      nearest = k;
    }
  }
  return nearest;
}

constexpr int kOutletRow = 116;  // data set README: the outlet cell
constexpr int kOutletColumn = 105;
constexpr double kWindReach = 50000;  // [wind_speed]: maximum distance in m

// Every basin cell of the grid holds the value, every other cell nodata.
void ExpectBasinFilledWith(const BinaryGrid& grid, const testsupport::AsciiGrid& zones, double value, double tolerance,
                           const std::string& what) {
  EXPECT_EQ(grid.header[6], 1077) << what;
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      if (zones.at(r, c) == N) {
        ASSERT_EQ(grid.at(r, c), N) << what << " at " << r << "," << c;
      } else {
        ASSERT_NEAR(grid.at(r, c), value, tolerance) << what << " at " << r << "," << c;
      }
    }
}

// Every basin cell of the grid holds value(row, column), every other cell nodata.
void ExpectBasinFilledBy(const BinaryGrid& grid, const testsupport::AsciiGrid& zones,
                         const std::function<double(int, int)>& value, double tolerance, const std::string& what) {
  EXPECT_EQ(grid.header[6], 1077) << what;
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      if (zones.at(r, c) == N) {
        ASSERT_EQ(grid.at(r, c), N) << what << " at " << r << "," << c;
      } else {
        ASSERT_NEAR(grid.at(r, c), value(r, c), tolerance) << what << " at " << r << "," << c;
      }
    }
}

// The mean elevation of the basin cells of each subbasin code 1..11 ([0]: the basin).
std::vector<double> MeanElevations(const testsupport::AsciiGrid& zones, const testsupport::AsciiGrid& dem) {
  std::vector<double> sum(12, 0.0);
  std::vector<int> cells(12, 0);
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      if (zones.at(r, c) == N) continue;
      for (const std::size_t k : {std::size_t{0}, static_cast<std::size_t>(zones.at(r, c))}) {
        sum[k] += dem.at(r, c);
        ++cells[k];
      }
    }
  for (std::size_t k = 0; k < sum.size(); ++k) sum[k] /= cells[k];
  return sum;
}

// ---------------------------------------------------------------------------
// The example basin run through all four years; one run serves every test.

class MeteoProgramExample : public ::testing::Test {
 protected:
  struct Run {
    ExampleBasin basin;
    testsupport::ProgramResult result = basin.Run();
    testsupport::AsciiGrid zones = testsupport::ReadAsciiGridFile(basin / "grids/zones.asc");
    testsupport::AsciiGrid dem = testsupport::ReadAsciiGridFile(basin / "grids/dem.asc");
    StationFile temperature = ReadStationFile(basin / "stations/temperature.dat");
    RegressionFile regression = ReadRegressionFile(basin / "stations/temperature_regression.txt");
    StationFile precipitation = ReadStationFile(basin / "stations/precipitation.dat");
    StationFile wind = ReadStationFile(basin / "stations/wind_12.dat");
    BinaryGrid Grid(const std::string& name) const { return testsupport::ReadBinaryGrid(basin / name); }
  };

  static void SetUpTestSuite() { run = std::make_unique<Run>(); }
  static void TearDownTestSuite() { run.reset(); }
  void SetUp() override {
    ASSERT_EQ(run->result.exitCode, 0) << run->result.output;
    // The station files hold the days of the run, one row each.
    for (const StationFile* s : {&run->temperature, &run->precipitation, &run->wind}) {
      ASSERT_EQ(s->dates.size(), static_cast<std::size_t>(kExampleSteps));
      ASSERT_EQ(s->dates.front(), RowDate(Day(1)));
      ASSERT_EQ(s->dates.back(), RowDate(Day(kExampleSteps)));
    }
    // The regression file holds the station's temperature reduced to sea level from
    // its 251 m with the fixed lapse rate -0.0065 K/m, the same line in all three zones,
    // zone limits around every elevation of the basin (192.4..424.7 m) and no plane.
    ASSERT_EQ(run->regression.dates, run->temperature.dates);
    for (std::size_t i = 0; i < run->regression.values.size(); ++i) {
      const std::array<float, 11>& v = run->regression.values[i];
      ASSERT_NEAR(v[0], run->temperature.values[i][0] + 0.0065 * 251, 1e-5) << run->regression.dates[i];
      for (const std::size_t k : {3, 6}) ASSERT_EQ(v[k], v[0]) << run->regression.dates[i];
      for (const std::size_t k : {1, 4, 7}) ASSERT_EQ(v[k], -0.0065f) << run->regression.dates[i];
      ASSERT_LE(v[2], 192.4f);
      ASSERT_GE(v[5], 424.7f);
      ASSERT_LT(v[8], -9999);
    }
  }

  static std::unique_ptr<Run> run;
};

std::unique_ptr<MeteoProgramExample::Run> MeteoProgramExample::run;

TEST_F(MeteoProgramExample, EveryDayIsOneStepOfTheFourInterpolatorsInTheirOrder) {
  const std::string& out = run->result.output;
  const std::size_t loop = out.find(ProgressLine("temperature", Day(1)));
  ASSERT_NE(loop, std::string::npos) << out;
  // Nothing but the steps of 1.1.2012 .. 31.12.2015 (29.2.2012 among them); the data
  // end with the end date, so no input reports an early end.
  const std::string expected = ExampleSteps(1, kExampleSteps) +
                               "end of simulation reached successfully!\nfree memory ...\n" +
                               ExampleFlushes(kExampleSteps) + kExampleCleanUpAfterFlush + "exitcode 0\n";
  EXPECT_EQ(out.substr(loop), expected);
  EXPECT_THAT(out, HasSubstr(ProgressLine("wind_thiessen", At(2012, 2, 29))));
  EXPECT_THAT(out, Not(HasSubstr("the run ends there")));
}

TEST_F(MeteoProgramExample, StatisticsHoldOneLinePerStepWithTheValuesOfTheStations) {
  ExpectStatisticsOfSteps(run->basin, kExampleSteps);
  // One station: every subbasin and the basin take its precipitation, day by day,
  // corrected for the catch error; snow days and rain days both occur.
  const std::vector<std::string> precipitation = DataLines(run->basin / "output/precipitation.stat");
  int snowDays = 0;
  int rainDays = 0;
  for (std::size_t i = 0; i < precipitation.size(); ++i) {
    const double p = run->precipitation.values[i][0];
    const float t = static_cast<float>(run->regression.values[i][3] + run->regression.values[i][4] * kStationAltitude);
    const double u = IdwByHand(run->wind, i, run->precipitation.x[0], run->precipitation.y[0], kWindReach);
    const double corrected = CorrectedByHand(p, t, u);
    if (p > 0) ++(t > 1.0f ? rainDays : snowDays);
    std::istringstream line(precipitation[i]);
    int date[4];
    for (int& d : date) line >> d;
    ASSERT_EQ(StatisticsDate(Day(static_cast<int>(i) + 1)), precipitation[i].substr(0, StatisticsDate(Day(1)).size()));
    for (int column = 0; column < 12; ++column) {
      double value = 0;
      ASSERT_TRUE(line >> value) << precipitation[i];
      ASSERT_NEAR(value, corrected, 0.0015) << "day " << i + 1 << ", column " << column;
    }
  }
  EXPECT_GT(snowDays, 0);
  EXPECT_GT(rainDays, 0);
  // The temperature is linear in the elevation: the mean of a subbasin is a + b times
  // its mean elevation, to the three decimals of the file (and float rounding).
  const std::vector<double> meanZ = MeanElevations(run->zones, run->dem);
  const std::vector<std::string> temperature = DataLines(run->basin / "output/temperature.stat");
  ASSERT_EQ(temperature.size(), run->regression.values.size());
  for (std::size_t i = 0; i < temperature.size(); ++i) {
    const std::vector<std::string> fields = Split(temperature[i]);
    ASSERT_EQ(fields.size(), 16u);
    const std::array<float, 11>& v = run->regression.values[i];
    for (std::size_t k = 1; k <= 11; ++k)
      ASSERT_NEAR(std::stod(fields[3 + k]), v[3] + v[4] * meanZ[k], 0.0006) << "day " << i + 1 << ", subbasin " << k;
    ASSERT_NEAR(std::stod(fields[15]), v[3] + v[4] * meanZ[0], 0.0006) << "day " << i + 1 << ", basin";
  }
  // 1.1.2012: a = 8.9 + 0.0065 * 251 = 10.5315; the mean elevations of dem.asc are
  // 359.308, 368.478, 318.480, 251.824, 305.499, 275.151, 249.690, 330.712, 285.234,
  // 320.813, 307.445 m and 314.213 m for the basin: 10.5315 - 0.0065 * 359.308 =
  // 8.196, ...
  EXPECT_EQ(temperature.front(),
            "2012\t 1\t 1\t 0\t8.196\t8.136\t8.461\t8.895\t8.546\t8.743\t8.909\t8.382\t8.677\t8.446\t8.533\t8.489");

  // Thiessen: the basin mean of each cell's nearest station, worked out by hand for the
  // first and the last day.
  const std::vector<std::string> thiessen = DataLines(run->basin / "output/wind_thiessen.stat");
  for (const std::size_t day : {std::size_t{0}, std::size_t{kExampleSteps - 1}}) {
    double sum = 0;
    int cells = 0;
    for (int r = 1; r <= ExampleBasin::kNrows; ++r)
      for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
        if (run->zones.at(r, c) == N) continue;
        sum += run->wind.values[day][NearestByHand(run->wind, CornerX(c), CornerY(r))];
        ++cells;
      }
    ASSERT_EQ(cells, 1077);
    const std::vector<std::string> fields = Split(thiessen[day]);
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_NEAR(std::stod(fields[4]), sum / cells, 0.0005) << "day " << day + 1;
  }
}

TEST_F(MeteoProgramExample, ResultGridsAreWrittenByTheirWriteCodes) {
  // temperature 63: the last step's grid and yearly means; precipitation 23: the last
  // step's grid and yearly sums; wind_speed 53: the last step's grid and the mean of the
  // run; wind_thiessen 3: the last step's grid.
  EXPECT_EQ(OutputFiles(run->basin), With(kAlwaysWritten, {"temperature.grd",
                                                           "temperature_1200.mit",
                                                           "temperature_1300.mit",
                                                           "temperature_1400.mit",
                                                           "temperature_1500.mit",
                                                           "precipitation.grd",
                                                           "precipitation_1200.sum",
                                                           "precipitation_1300.sum",
                                                           "precipitation_1400.sum",
                                                           "precipitation_1500.sum",
                                                           "wind_speed.grd",
                                                           "wind_speed.mit",
                                                           "wind_thiessen.grd",
                                                           "exkorr.grd",
                                                           "exkorr.mit",
                                                           "etp.grd",
                                                           "etp_1200.sum",
                                                           "etp_1300.sum",
                                                           "etp_1400.sum",
                                                           "etp_1500.sum",
                                                           "etp_Layer_1.grd",
                                                           "etp_Layer_1_1200.sum",
                                                           "etp_Layer_1_1300.sum",
                                                           "etp_Layer_1_1400.sum",
                                                           "etp_Layer_1_1500.sum",
                                                           "evap.grd",
                                                           "evap_1200.sum",
                                                           "evap_1300.sum",
                                                           "evap_1400.sum",
                                                           "evap_1500.sum",
                                                           "sd.grd",
                                                           "suz.grd",
                                                           "sif.grd",
                                                           "sbia.grd",
                                                           "nfkia.grd",
                                                           "ssp.grd",
                                                           "qd.grd",
                                                           "qi.grd",
                                                           "qdpeak.grd",
                                                           "snowdays_1200.sum",
                                                           "snowdays_1300.sum",
                                                           "snowdays_1400.sum",
                                                           "snowdays_1500.sum",
                                                           "ssto.max"}));

  const std::size_t last = kExampleSteps - 1;
  const testsupport::AsciiGrid& dem = run->dem;
  const std::array<float, 11>& lastDay = run->regression.values[last];
  ExpectBasinFilledBy(
      run->Grid("output/temperature.grd"), run->zones,
      [&](int r, int c) { return TemperatureByHand(lastDay, dem.at(r, c)); }, 1e-6, "temperature.grd");
  // The basin mean of the grid is a + b times the basin's mean elevation.
  EXPECT_NEAR(run->Grid("output/temperature.grd").header[10],
              lastDay[3] + lastDay[4] * MeanElevations(run->zones, dem)[0], 1e-4);
  const auto correctedOfDay = [&](std::size_t i) {
    const float t = static_cast<float>(run->regression.values[i][3] + run->regression.values[i][4] * kStationAltitude);
    const double u = IdwByHand(run->wind, i, run->precipitation.x[0], run->precipitation.y[0], kWindReach);
    return CorrectedByHand(run->precipitation.values[i][0], t, u);
  };
  ExpectBasinFilledWith(run->Grid("output/precipitation.grd"), run->zones, correctedOfDay(last), 1e-5,
                        "precipitation.grd");
  // The yearly means and sums of the one station, from its rows of the year; the
  // temperature's mean is the mean a of the year plus b times the cell's elevation.
  for (int year = 2012; year <= 2015; ++year) {
    double a = 0;
    float b = 0;
    double precipitation = 0;
    int days = 0;
    for (std::size_t i = 0; i < run->temperature.dates.size(); ++i) {
      if (run->temperature.dates[i].rfind(std::to_string(year) + " ", 0) != 0) continue;
      a += run->regression.values[i][3];
      b = run->regression.values[i][4];
      precipitation += correctedOfDay(i);
      ++days;
    }
    EXPECT_EQ(days, year == 2012 ? 366 : 365);
    const std::string yy = std::to_string(year % 100);
    ExpectBasinFilledBy(
        run->Grid("output/temperature_" + yy + "00.mit"), run->zones,
        [&](int r, int c) { return a / days + b * static_cast<double>(dem.at(r, c)); }, 1e-4,
        "temperature mean of " + std::to_string(year));
    ExpectBasinFilledWith(run->Grid("output/precipitation_" + yy + "00.sum"), run->zones, precipitation, 1e-2,
                          "precipitation sum of " + std::to_string(year));
  }

  // Twelve stations at the outlet cell, by hand: its nearest station on the last day,
  // the weighted value of the last day and the mean of those of every day.
  const double x = CornerX(kOutletColumn);
  const double y = CornerY(kOutletRow);
  const StationFile& wind = run->wind;
  EXPECT_FLOAT_EQ(run->Grid("output/wind_thiessen.grd").at(kOutletRow, kOutletColumn),
                  static_cast<float>(wind.values[last][NearestByHand(wind, x, y)]));
  EXPECT_FLOAT_EQ(static_cast<float>(wind.values[last][NearestByHand(wind, x, y)]), 10.20f) << "DUB, 31.12.2015";
  EXPECT_NEAR(run->Grid("output/wind_speed.grd").at(kOutletRow, kOutletColumn), IdwByHand(wind, last, x, y, kWindReach),
              1e-4);
  double mean = 0;
  for (std::size_t i = 0; i <= last; ++i) mean += IdwByHand(wind, i, x, y, kWindReach);
  mean /= kExampleSteps;
  EXPECT_NEAR(run->Grid("output/wind_speed.mit").at(kOutletRow, kOutletColumn), mean, 1e-4);
  EXPECT_EQ(run->Grid("output/wind_speed.mit").header[6], 1077);
  EXPECT_EQ(run->Grid("output/wind_thiessen.grd").at(1, 1), N);
}

// ---------------------------------------------------------------------------
// A small basin with interpolators of its own

// One interpolator of the small basin: inverse distance weighting of the two stations
// of its station file "<name>.dat", its grid "<name>.grd" written at the end of the run
// and the mean of each zone in "<name>.stat" every step.
struct Input {
  std::string name;
  std::string rows;  // the data rows of the station file
};

// The rows of the two stations from the stamp on, one every `hours` hours, count of
// them; row i holds the values i and 100 + i.
std::string StationRows(Stamp from, int hours, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i, from = Later(from, hours))
    text += RowDate(from) + " " + std::to_string(i) + " " + std::to_string(100 + i) + "\n";
  return text;
}

// The small run of the set-up tests (4 x 5 cells, zones 3, 1 and 2) with the
// interpolators, daily steps from 1.1.2000 to 31.1.2000, every step reported.
void WriteSmallMeteoRun(const std::filesystem::path& dir, const std::vector<Input>& inputs) {
  testsupport::WriteSmallRunGrids(dir);
  testsupport::ControlFileText control = testsupport::SmallRunControl();
  control.Set("[output_interval]", "1\n0\n1\n1440   daily data\n");
  control.Set("[model_time]", "0\n1\n1\n2000\n0\n31\n1\n2000\n");
  control.Set("[radiation_correction]", "0  off\n1440  minutes per step\n");
  control.Set("[meteo_data_count]", std::to_string(inputs.size()) + "\n");
  std::string names;
  for (const Input& input : inputs) names += input.name + "\n";
  control.Set("[meteo_names]", names);
  for (const Input& input : inputs) {
    const std::string& n = input.name;
    control.Set("[" + n + "]", "1\n" + n + ".dat\nnone\n" + n + ".grd\n3\n1.0\n" + n +
                                   ".stat 2001\n9999\n2\n0\n100000\n0\n1\n-1000\n-1000\n1000\n1000\n0\n0\n");
    testsupport::WriteFile((dir / (n + ".dat")).string(),
                           "two stations\nYY MM DD HH 500 600\nYY MM DD HH 1050 1450\nYY MM DD HH 2350 2050\n"
                           "YY MM DD HH north south\n" +
                               input.rows);
  }
  testsupport::WriteFile((dir / "run.cntrl").string(), control.Text());
}

std::vector<std::string> NamesOf(const std::vector<Input>& inputs) {
  std::vector<std::string> names;
  for (const Input& input : inputs) names.push_back(input.name);
  return names;
}

TEST(MeteoProgramInputs, StationFilesOfDifferentTimeStepsStopTheSecondStepWith52) {
  // Both start on 1.1.2000 0 h; after it the daily file is at 2.1.2000 0 h and the
  // twelve-hourly one at 1.1.2000 12 h. The first interpolator dates the step.
  const Input daily{"daily", StationRows(At(2000, 1, 1), 24, 31)};
  const Input halfDaily{"half_daily", StationRows(At(2000, 1, 1), 12, 61)};
  const Stamp start = At(2000, 1, 1);
  struct Case {
    std::vector<Input> inputs;
    std::string secondStep;  // the console of the second step
  };
  const std::vector<Case> cases = {
      {{daily, halfDaily},
       ProgressLine("daily", At(2000, 1, 2)) + DateError("half_daily", At(2000, 1, 2), At(2000, 1, 1, 12))},
      {{halfDaily, daily},
       ProgressLine("half_daily", At(2000, 1, 1, 12)) + DateError("daily", At(2000, 1, 1, 12), At(2000, 1, 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[0].name + " first");
    testsupport::TempDir dir;
    WriteSmallMeteoRun(dir.path(), c.inputs);
    const auto result = testsupport::RunProgram({"run.cntrl"}, dir.path());
    EXPECT_EQ(result.exitCode, 52) << result.output;
    const std::size_t loop = result.output.find(ProgressLine(c.inputs[0].name, start));
    ASSERT_NE(loop, std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(loop), StepText(NamesOf(c.inputs), start, false) + c.secondStep + Aborted(52));
  }
}

TEST(MeteoProgramInputs, DataThatEndBeforeTheEndDateEndTheRunWithTheirLastRow) {
  // Every input has rows for 1.1.2000 .. 10.1.2000; the run would go on to 31.1.2000.
  const std::string tenDays = StationRows(At(2000, 1, 1), 24, 10);
  const std::string endMark = "0 0 0 0 0 0\n" + StationRows(At(2000, 1, 11), 24, 21);
  const auto ended = [](const std::string& name, const std::string& how) {
    return name + ": " + how +
           " after 10.1.2000 0. h, before the end of the run (31.1.2000 0. h): the run ends there\n";
  };
  struct Case {
    const char* what;
    std::vector<Input> inputs;
    std::string ends;  // the console lines that name the inputs that ended
  };
  const std::vector<Case> cases = {
      {"rows end with the file", {{"rain", tenDays}}, ended("rain", "the rows of rain.dat end")},
      {"blank lines after the last row",
       {{"rain", tenDays + "\n   \n\t\n"}},
       ended("rain", "the rows of rain.dat end")},
      {"a row of year, month and day 0 before further rows",
       {{"rain", tenDays + endMark}},
       ended("rain", "rain.dat holds a row of year, month and day 0")},
      {"two inputs that end on the same day",
       {{"rain", tenDays}, {"snow", tenDays + endMark}},
       ended("rain", "the rows of rain.dat end") + ended("snow", "snow.dat holds a row of year, month and day 0")},
      // The run ends with the first input that runs out: the others would go on to
      // dates that the ended one no longer has.
      {"the first of two inputs ends, the second goes on",
       {{"rain", tenDays}, {"snow", StationRows(At(2000, 1, 1), 24, 31)}},
       ended("rain", "the rows of rain.dat end")},
      {"the second of two inputs ends, the first goes on",
       {{"rain", StationRows(At(2000, 1, 1), 24, 31)}, {"snow", tenDays + endMark}},
       ended("snow", "snow.dat holds a row of year, month and day 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    WriteSmallMeteoRun(dir.path(), c.inputs);
    const auto result = testsupport::RunProgram({"run.cntrl"}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> names = NamesOf(c.inputs);
    std::string expected;
    for (int day = 1; day <= 10; ++day) expected += StepText(names, At(2000, 1, static_cast<unsigned>(day)), false);
    // Three zones and the basin: eight floats a line.
    expected += c.ends + "end of simulation reached successfully!\nfree memory ...\n";
    for (const std::string& name : names) expected += Flushed(name + ".stat", 32, 10);
    expected += std::string(kCleanUpAfterFlush) + "exitcode 0\n";
    const std::size_t loop = result.output.find(ProgressLine(names[0], At(2000, 1, 1)));
    ASSERT_NE(loop, std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(loop), expected);
    for (const std::string& name : names) {
      const std::vector<std::string> lines = DataLines(dir / (name + ".stat"));
      ASSERT_EQ(lines.size(), 10u) << name;
      for (unsigned day = 1; day <= 10; ++day)
        EXPECT_EQ(lines[day - 1].rfind(StatisticsDate(At(2000, 1, day)) + "\t", 0), 0u) << name << ", day " << day;
    }
  }
}

// ---------------------------------------------------------------------------
// The interrupt menu of the example basin's run in progress

class MeteoProgramInterrupt : public ::testing::Test {
 protected:
  // Generous: the sanitizer build runs the example several times slower.
  static constexpr RunningProgram::Timeout kWait = 120s;

  // Where the program waits in the menu: the steps run before it and the position
  // after the menu text in Console().
  struct Menu {
    int steps = 0;
    std::size_t end = 0;
  };

  void SetUp() override {
    program = testsupport::StartProgram({ExampleBasin::kControlFile}, basin.path());
    // Well inside the time loop and far from its end.
    ASSERT_TRUE(program->WaitForOutput(ProgressLine("temperature", Day(10)), kWait)) << program->Output();
  }

  // The console without the text of the interrupt handler, which the handler writes
  // past the program's buffered output.
  std::string Console() {
    std::string text = program->Output();
    for (std::size_t at; (at = text.find(kInterruptText)) != std::string::npos;)
      text.erase(at, std::string(kInterruptText).size());
    return text;
  }

  // Interrupts the run and waits until the menu waits for its answer.
  Menu InterruptToMenu() {
    const std::size_t from = program->Output().size();
    Menu menu;
    if (!program->SignalWhenCaught(SIGINT, kWait)) {
      ADD_FAILURE() << "the program did not take the interrupt\n" << program->Output();
      return menu;
    }
    if (!program->WaitForOutput(kMenuText, kWait, from)) {
      ADD_FAILURE() << "no menu\n" << program->Output();
      return menu;
    }
    EXPECT_EQ(CountOf(program->Output().substr(from), kInterruptText), 1);
    const std::string console = Console();
    const std::size_t at = console.rfind(kMenuText);
    menu.steps = CountOf(console.substr(0, at), "actual parameters ");
    menu.end = at + std::string(kMenuText).size();
    // The menu comes between two steps.
    EXPECT_THAT(console.substr(0, at), EndsWith(StepText(kExampleNames, Day(menu.steps))));
    return menu;
  }

  // The console of the time loop from its start up to the position.
  std::string LoopUpTo(std::size_t end) {
    const std::string console = Console();
    const std::size_t loop = console.find(ProgressLine("temperature", Day(1)));
    return loop == std::string::npos ? console : console.substr(loop, end - loop);
  }

  ExampleBasin basin;
  std::unique_ptr<RunningProgram> program;
};

TEST_F(MeteoProgramInterrupt, Choice1EndsAfterTheStepInHandWithEveryEndOfRunOutputAndCode99) {
  const Menu menu = InterruptToMenu();
  ASSERT_GT(menu.steps, 0);
  ASSERT_LT(menu.steps, 300) << "the year 2012 must not end before the stop";
  EXPECT_EQ(LoopUpTo(menu.end), ExampleSteps(1, menu.steps) + kMenuText);
  ExpectStatisticsOfSteps(basin, 0);  // nothing flushed while the menu waits

  ASSERT_TRUE(program->Write("1\n"));
  ASSERT_EQ(program->Wait(kWait), 99) << program->Output();
  // The step in hand is the last; every statistics buffer is written at the end.
  const int steps = menu.steps + 1;
  EXPECT_EQ(Console().substr(menu.end), StepText(kExampleNames, Day(steps)) +
                                            "end of simulation reached successfully!\nfree memory ...\n" +
                                            ExampleFlushes(steps) + kExampleCleanUpAfterFlush + "exitcode 99\n");
  ExpectStatisticsOfSteps(basin, steps);

  // The grids of the end of the run are those of the step in hand, the exposure
  // correction's too (it takes the stop date); no year has ended.
  EXPECT_EQ(OutputFiles(basin),
            With(kAlwaysWritten, {"temperature.grd", "precipitation.grd", "wind_speed.grd", "wind_speed.mit",
                                  "wind_thiessen.grd", "exkorr.grd", "exkorr.mit", "etp.grd", "etp_Layer_1.grd", "evap.grd", "sd.grd", "suz.grd", "sif.grd",
                                  "sbia.grd", "nfkia.grd", "ssp.grd", "qd.grd", "qi.grd", "qdpeak.grd", "ssto.max"}));
  const std::size_t row = static_cast<std::size_t>(steps - 1);
  const testsupport::AsciiGrid zones = testsupport::ReadAsciiGridFile(basin / "grids/zones.asc");
  const testsupport::AsciiGrid dem = testsupport::ReadAsciiGridFile(basin / "grids/dem.asc");
  const RegressionFile regression = ReadRegressionFile(basin / "stations/temperature_regression.txt");
  ExpectBasinFilledBy(
      testsupport::ReadBinaryGrid(basin / "output/temperature.grd"), zones,
      [&](int r, int c) { return TemperatureByHand(regression.values[row], dem.at(r, c)); }, 1e-6, "temperature.grd");
  const StationFile wind = ReadStationFile(basin / "stations/wind_12.dat");
  const double x = CornerX(kOutletColumn);
  const double y = CornerY(kOutletRow);
  EXPECT_FLOAT_EQ(testsupport::ReadBinaryGrid(basin / "output/wind_thiessen.grd").at(kOutletRow, kOutletColumn),
                  static_cast<float>(wind.values[row][NearestByHand(wind, x, y)]));
  double mean = 0;
  for (std::size_t i = 0; i <= row; ++i) mean += IdwByHand(wind, i, x, y, kWindReach);
  EXPECT_NEAR(testsupport::ReadBinaryGrid(basin / "output/wind_speed.mit").at(kOutletRow, kOutletColumn), mean / steps,
              1e-4);
}

TEST_F(MeteoProgramInterrupt, Choice2EndsAtOnceWithCode98AndWritesNoBuffersOrEndOfRunGrids) {
  const Menu menu = InterruptToMenu();
  ASSERT_GT(menu.steps, 0);
  ASSERT_TRUE(program->Write("2\n"));
  ASSERT_EQ(program->Wait(kWait), 98) << program->Output();
  EXPECT_EQ(Console().substr(menu.end), Aborted(98));
  ExpectStatisticsOfSteps(basin, 0);
  // No clean-up: no final state either.
  std::set<std::string> written = kAlwaysWritten;
  written.erase("storage.ftz");
  EXPECT_EQ(OutputFiles(basin), written);
}

TEST_F(MeteoProgramInterrupt, Choice3FlushesTheBuffersAndTheRunGoesOnToItsNormalEnd) {
  const Menu menu = InterruptToMenu();
  ASSERT_GT(menu.steps, 0);
  ASSERT_TRUE(program->Write("3\n"));
  ASSERT_EQ(program->Wait(kWait), 0) << program->Output();
  // The flush writes the lines of the steps run; the end writes the rest, once each.
  EXPECT_EQ(Console().substr(menu.end), ExampleFlushes(menu.steps) + ExampleSteps(menu.steps + 1, kExampleSteps) +
                                            "end of simulation reached successfully!\nfree memory ...\n" +
                                            ExampleFlushes(kExampleSteps - menu.steps) + kExampleCleanUpAfterFlush +
                                            "exitcode 0\n");
  ExpectStatisticsOfSteps(basin, kExampleSteps);
  EXPECT_TRUE(std::filesystem::exists(basin / "output/temperature_1500.mit"));
  EXPECT_TRUE(std::filesystem::exists(basin / "output/wind_thiessen.grd"));
}

TEST_F(MeteoProgramInterrupt, LinesFlushedByChoice3StayWhenChoice2EndsTheRunLater) {
  const Menu first = InterruptToMenu();
  ASSERT_GT(first.steps, 0);
  const std::size_t waiting = program->Output().size();
  ASSERT_TRUE(program->Write("3\n"));
  // The run goes on; the handler is back for the next interrupt.
  ASSERT_TRUE(program->WaitForOutput("actual parameters ", kWait, waiting)) << program->Output();
  const Menu second = InterruptToMenu();
  ASSERT_GT(second.steps, first.steps);
  EXPECT_EQ(Console().substr(first.end, second.end - first.end),
            ExampleFlushes(first.steps) + ExampleSteps(first.steps + 1, second.steps) + kMenuText);
  // The flushed lines are in the files while the run waits in the menu again.
  ExpectStatisticsOfSteps(basin, first.steps);

  ASSERT_TRUE(program->Write("2\n"));
  ASSERT_EQ(program->Wait(kWait), 98) << program->Output();
  EXPECT_EQ(Console().substr(second.end), Aborted(98));
  ExpectStatisticsOfSteps(basin, first.steps);
}

}  // namespace
