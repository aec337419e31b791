#include "framework/zonalstatistic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "framework/platform.h"
#include "framework/routstatistic.h"
#include "support/fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::CountOf;
using testsupport::ReadFile;
using testsupport::TempDir;

// Three zones (codes 10, 20, 30, area shares 0.5, 0.25, 0.25) on a 4 x 5 grid. The
// working sums hold rubbish that the output must neither use nor change.
std::vector<ZoneRecord> ThreeZones() {
  return {{7, 7, 0, 12.5, 7}, {9, 9, 10, 0.5, 9}, {9, 9, 20, 0.25, 9}, {9, 9, 30, 0.25, 9}};
}

// Zone index of every cell (0 outside the basin), rows 1..4 top down.
constexpr int kZoneOf[5][6] = {
    {0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 2, 2}, {0, 1, 1, 2, 2, 2}, {0, 3, 3, 2, 2, 0}, {0, 3, 3, 3, 0, 0}};

// "RelCellArea": zone 1 weighs 0.5 + 0.5 + 1 + 1 + 1 = 4, zone 2 seven cells of 1
// (the nodata cell counts 1), zone 3 1 + 1 + 1 + 1 + 2 = 6.
FloatGrid Weights() {
  const float w[5][6] = {{0, 0, 0, 0, 0, 0},
                         {0, 0.5f, 0.5f, 1, 1, 1},
                         {0, 1, 1, 1, 1, 1},
                         {0, 1, 1, 1, -9999, -9999},
                         {0, 1, 1, 2, -9999, -9999}};
  FloatGrid grid(4, 5);
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 5; ++c) grid[r][c] = w[r][c];
  return grid;
}

// Step t (1-based) of the hourly fixture: the cell in column c of zone z holds
// z * t + c, so the weighted zone means are t + 1.875, 2t + 4 and 3t + 2.
void RunStep(zonalstatistic& stat, int t) {
  stat.NewStep();
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      if (const int z = kZoneOf[r][c]) stat.AddValue(r, c, z, z * t + c);
  const int day = (t - 1) / 24 + 1;
  const int hour = (t - 1) % 24 + 1;
  stat.EndStep(2024, 5, day, hour);
}

const std::vector<int> kList = {2, 10, 30};

TEST(ZonalStatistic, GoldenFilesForMeanAndSumCodesOverSeveralStepsPerLine) {
  // Worked by hand from the zone means above. With 6 steps per line, line k covers
  // t = 6k-5..6k: the mean types give t' + 1.875, 2t' + 4, 3t' + 2 at the mean step
  // t' = 6k - 2.5 and the total 0.5 z1 + 0.25 z2 + 0.25 z3 = 1.75 t' + 2.4375; the sum
  // types give S + 11.25, 2S + 24, 3S + 12 with S = 36k - 15 and the total 1.75 S +
  // 14.625. With 12 steps per line: mean step 12k - 5.5, S = 144k - 66, sums
  // S + 22.5, 3S + 24, total 1.75 S + 29.25.
  const std::string allZones = "YY\tMM\tDD\tHH\t\"10\"\t\"20\"\t\"30\"\ttot_average\n";
  const std::string allShares = "--\t--\t--\t--\t0.5000000\t0.2500000\t0.2500000\t1.0000\n";
  const std::string listZones = "YY\tMM\tDD\tHH\t\"10\"\t\"30\"\ttot_average\n";
  const std::string listShares = "--\t--\t--\t--\t0.5000000\t0.2500000\t1.0000\n";
  const std::string totalOnly = "YY\tMM\tDD\tHH\ttot_average\n";
  const std::string totalShare = "--\t--\t--\t--\t1.0000\n";
  struct Case {
    int statcode;
    std::string head;
    std::string shares;
    std::vector<std::string> lines;
    int bufferBytes;
  };
  const std::vector<Case> cases = {
      {2006,
       allZones,
       allShares,
       {"2024\t 5\t 1\t 6\t5.3750\t11.0000\t12.5000\t8.5625", "2024\t 5\t 1\t12\t11.3750\t23.0000\t30.5000\t19.0625",
        "2024\t 5\t 1\t18\t17.3750\t35.0000\t48.5000\t29.5625", "2024\t 5\t 1\t24\t23.3750\t47.0000\t66.5000\t40.0625",
        "2024\t 5\t 2\t 6\t29.3750\t59.0000\t84.5000\t50.5625",
        "2024\t 5\t 2\t12\t35.3750\t71.0000\t102.5000\t61.0625"},
       (4 + 4) * 6 * 4},
      {4006,
       allZones,
       allShares,
       {"2024\t 5\t 1\t 6\t32.2500\t66.0000\t75.0000\t51.3750",
        "2024\t 5\t 1\t12\t68.2500\t138.0000\t183.0000\t114.3750",
        "2024\t 5\t 1\t18\t104.2500\t210.0000\t291.0000\t177.3750",
        "2024\t 5\t 1\t24\t140.2500\t282.0000\t399.0000\t240.3750",
        "2024\t 5\t 2\t 6\t176.2500\t354.0000\t507.0000\t303.3750",
        "2024\t 5\t 2\t12\t212.2500\t426.0000\t615.0000\t366.3750"},
       (4 + 4) * 6 * 4},
      {5006,
       listZones,
       listShares,
       {"2024\t 5\t 1\t 6\t5.3750\t12.5000\t8.5625", "2024\t 5\t 1\t12\t11.3750\t30.5000\t19.0625",
        "2024\t 5\t 1\t18\t17.3750\t48.5000\t29.5625", "2024\t 5\t 1\t24\t23.3750\t66.5000\t40.0625",
        "2024\t 5\t 2\t 6\t29.3750\t84.5000\t50.5625", "2024\t 5\t 2\t12\t35.3750\t102.5000\t61.0625"},
       (3 + 4) * 6 * 4},
      {6012,
       listZones,
       listShares,
       {"2024\t 5\t 1\t12\t100.5000\t258.0000\t165.7500", "2024\t 5\t 1\t24\t244.5000\t690.0000\t417.7500",
        "2024\t 5\t 2\t12\t388.5000\t1122.0000\t669.7500"},
       (3 + 4) * 3 * 4},
      {1012,
       totalOnly,
       totalShare,
       {"2024\t 5\t 1\t12\t13.8125", "2024\t 5\t 1\t24\t34.8125", "2024\t 5\t 2\t12\t55.8125"},
       (1 + 4) * 3 * 4},
      {3012,
       totalOnly,
       totalShare,
       {"2024\t 5\t 1\t12\t165.7500", "2024\t 5\t 1\t24\t417.7500", "2024\t 5\t 2\t12\t669.7500"},
       (1 + 4) * 3 * 4},
  };

  const FloatGrid weights = Weights();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statcode);
    TempDir dir;
    const std::string file = dir / "stat.txt";
    std::ostringstream out;
    int status = -1;
    const std::vector<ZoneRecord> zones = ThreeZones();
    zonalstatistic stat(c.statcode, out, status, &weights, 4, 5, zones, 3, 4, file, 2, kList);
    ASSERT_EQ(status, 0);
    StatRegistry registry(101);
    EXPECT_EQ(stat.WriteHeader("runoff", "soil_model", &registry, 100), 0);
    for (int t = 1; t <= 36; ++t) RunStep(stat, t);
    EXPECT_EQ(stat.LinesBuffered(), static_cast<int>(c.lines.size()));
    stat.ClearMemory();

    std::string expected = c.head + "runoff_submodel:soil_model\n" + c.shares;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(out.str(), "write " + file + "(" + std::to_string(c.bufferBytes) + " of 262143 buffer-bytes)\n");
    // The caller's zone table is untouched.
    EXPECT_EQ(zones[1].n, 9);
    EXPECT_EQ(zones[1].sx, 9);
    EXPECT_EQ(zones[1].RelCellSum, 9);
  }
}

TEST(ZonalStatistic, FlushesWhenTheBufferIsFull) {
  // 10922 lines for the total-only types; 262143 / (4 * 3 + 20) = 8191 lines for three
  // zone columns. The full buffer is written at once; the next line waits.
  // The first line is step 1 of the hourly fixture: 2.875, 6, 5, total 4.1875.
  struct Case {
    int statcode;
    int capacity;
    int bytes;
    std::string firstLine;
  };
  const std::vector<Case> cases = {{1001, 10922, (1 + 4) * 10922 * 4, "2024\t 5\t 1\t 1\t4.19\n"},
                                   {2001, 8191, (4 + 4) * 8191 * 4, "2024\t 5\t 1\t 1\t2.88\t6.00\t5.00\t4.19\n"}};
  const FloatGrid weights = Weights();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statcode);
    TempDir dir;
    const std::string file = dir / "full.txt";
    std::ostringstream out;
    int status = -1;
    zonalstatistic stat(c.statcode, out, status, &weights, 4, 5, ThreeZones(), 3, 2, file, 0, {0});
    ASSERT_EQ(status, 0);
    EXPECT_EQ(stat.Capacity(), c.capacity);
    stat.WriteHeader("t", "m", nullptr, 0);
    for (int t = 1; t <= c.capacity - 1; ++t) RunStep(stat, t);
    EXPECT_EQ(out.str(), "");
    RunStep(stat, c.capacity);
    EXPECT_EQ(out.str(), "write " + file + "(" + std::to_string(c.bytes) + " of 262143 buffer-bytes)\n");
    EXPECT_EQ(stat.LinesBuffered(), 0);
    EXPECT_EQ(CountOf(ReadFile(file), "\n"), 3 + c.capacity);
    RunStep(stat, c.capacity + 1);
    EXPECT_EQ(stat.LinesBuffered(), 1);
    stat.ClearMemory();
    const std::string text = ReadFile(file);
    EXPECT_EQ(CountOf(text, "\n"), 3 + c.capacity + 1);
    const std::size_t first = text.find("2024");
    EXPECT_EQ(text.substr(first, c.firstLine.size()), c.firstLine);
  }
}

TEST(ZonalStatistic, CellWeightsEmptyZonesAndPrecision) {
  // Weight of a cell outside the grid or of a nodata weight cell is 1; a grid cell
  // weighs its value. Zone 1: values 2 (weight 0.5) and 8 (outside: 1) -> 18/3 = 6.
  // Zone 2: 4 at a nodata cell, 1 at weight 1 -> 2.5. Zone 3: no cell -> 0.
  // Total 0.5 * 6 + 0.25 * 2.5 = 3.625.
  struct Case {
    int precision;
    std::string line;
  };
  const std::vector<Case> cases = {{3, "2024\t 1\t 2\t 3\t6.000\t2.500\t0.000\t3.625\n"},
                                   {0, "2024\t 1\t 2\t 3\t6\t2\t0\t4\n"},
                                   {99, "2024\t 1\t 2\t 3\t6\t2.5\t0\t3.625\n"}};
  const FloatGrid weights = Weights();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.precision);
    TempDir dir;
    std::ostringstream out;
    int status = -1;
    zonalstatistic stat(2001, out, status, &weights, 4, 5, ThreeZones(), 3, c.precision, dir / "w.txt", 0, {0});
    stat.WriteHeader("w", "m", nullptr, 0);
    stat.NewStep();
    stat.AddValue(1, 1, 1, 2);
    stat.AddValue(0, 3, 1, 8);
    stat.AddValue(3, 4, 2, 4);
    stat.AddValue(2, 4, 2, 1);
    stat.EndStep(2024, 1, 2, 3);
    stat.ClearMemory();
    const std::string text = ReadFile(dir / "w.txt");
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), c.line);
  }

  // A precision above 98 prints six significant digits.
  TempDir dir;
  std::ostringstream out;
  int status = -1;
  zonalstatistic stat(1001, out, status, nullptr, 0, 0, ThreeZones(), 3, 99, dir / "g.txt", 0, {0});
  stat.WriteHeader("g", "m", nullptr, 0);
  stat.NewStep();
  stat.AddValue(1, 1, 1, 1.0 / 3.0);
  stat.EndStep(2024, 1, 1, 1);
  stat.ClearMemory();
  EXPECT_THAT(ReadFile(dir / "g.txt"), HasSubstr("\t 1\t 1\t 1\t0.166667\n"));
}

TEST(ZonalStatistic, CodesThatSwitchOffOrNeverCompleteALineAndBadOutputLists) {
  TempDir dir;
  const FloatGrid weights = Weights();
  {
    // 1000 is off: nothing is written, no registry record is taken.
    std::ostringstream out;
    int status = -1;
    zonalstatistic off(1000, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "off.txt", 0, {0});
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(off.IsOn());
    StatRegistry registry(101);
    EXPECT_EQ(off.WriteHeader("t", "m", &registry, 100), -1);
    for (int t = 1; t <= 3; ++t) RunStep(off, t);
    off.FlushBuffer();
    off.ClearMemory();
    EXPECT_FALSE(std::filesystem::exists(dir / "off.txt"));
    EXPECT_EQ(registry[0].latest, nullptr);
  }
  {
    // 2000 has no steps per line: only the header is ever written.
    std::ostringstream out;
    int status = -1;
    zonalstatistic never(2000, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "never.txt", 0, {0});
    never.WriteHeader("t", "m", nullptr, 0);
    for (int t = 1; t <= 30; ++t) RunStep(never, t);
    never.ClearMemory();
    EXPECT_EQ(CountOf(ReadFile(dir / "never.txt"), "\n"), 3);
    EXPECT_EQ(out.str(), "");
  }
  {
    // A list code without a zone: status 1, the output does nothing.
    std::ostringstream out;
    int status = -1;
    zonalstatistic bad(5001, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "bad.txt", 2, {2, 10, 25});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(),
              "\n\n ------ error ------\n\n there is a code in the output list which no zone exists for (25)\n");
    EXPECT_EQ(bad.WriteHeader("t", "m", nullptr, 0), -1);
    bad.ClearMemory();
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
  }
  {
    // The list is cut to the zone count; capacity 262143 / (4 * 3 + 20).
    std::ostringstream out;
    int status = -1;
    zonalstatistic cut(5001, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "cut.txt", 4, {4, 10, 20, 30, 40});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cut.Capacity(), 8191);
    EXPECT_EQ(cut.RegistryRecord().columns, 4);
  }
}

TEST(ZonalStatistic, FileThatCannotBeOpenedStopsWithCode15) {
  TempDir dir;
  std::ostringstream out;
  int status = -1;
  const std::string file = dir / "missing/stat.txt";
  zonalstatistic stat(2001, out, status, nullptr, 0, 0, ThreeZones(), 3, 3, file, 0, {0});
  try {
    stat.WriteHeader("t", "m", nullptr, 0);
    FAIL() << "no error";
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code(), 15);
  }
  EXPECT_EQ(out.str(), "error opening \n" + file + "\n");
}

extern "C" void HandlerBefore(int) {}
extern "C" void ApplicationHandler(int) {}

void Install(platform::SignalHandler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

TEST(ZonalStatistic, InterruptHandlingAfterFileAccess) {
  // The header and the efficiency blocks give back the handling that was in force
  // (not the default action, which would let the next Ctrl-C kill the run); a flush
  // installs the application's handler.
  struct sigaction original {};
  sigaction(SIGINT, nullptr, &original);
  platform::RegisterApplicationHandler(ApplicationHandler);
  TempDir dir;
  std::ostringstream out;
  int status = -1;
  routstatistic stat(2001, out, status, ThreeZones(), 3, dir / "q.txt", 0, {0}, nullptr);

  Install(HandlerBefore);
  stat.WriteHeader("q", "routing_model", nullptr, 0);
  EXPECT_EQ(testsupport::CurrentSigintAction(), &HandlerBefore);

  stat.NewStep();
  stat.EndStep(2000, 1, 1, 1);
  stat.FlushBuffer();
  EXPECT_EQ(testsupport::CurrentSigintAction(), &ApplicationHandler);

  Install(HandlerBefore);
  FitSumTable sums(20, 3);
  stat.WriteEfficiencies(sums, sums);
  EXPECT_EQ(testsupport::CurrentSigintAction(), &HandlerBefore);
  stat.ClearMemory();

  platform::RegisterApplicationHandler(nullptr);
  sigaction(SIGINT, &original, nullptr);
}

TEST(ZonalStatistic, RegistryRecordsShareTheLatestValues) {
  TempDir dir;
  std::ostringstream out;
  int status = -1;
  const FloatGrid weights = Weights();
  StatRegistry registry(101);
  zonalstatistic first(2001, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "a.txt", 0, {0});
  zonalstatistic second(5002, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "b.txt", 2, kList);
  EXPECT_EQ(first.WriteHeader("alpha", "snow_model", &registry, 100), 0);
  EXPECT_EQ(second.WriteHeader("beta", "", &registry, 100), 1);

  const StatRegistryRecord& a = registry[0];
  EXPECT_EQ(a.columns, 4);
  EXPECT_STREQ(a.title, "alpha_submodel:snow_model");
  EXPECT_EQ(std::vector<int>(a.zoneCodes + 1, a.zoneCodes + 5), (std::vector<int>{10, 20, 30, 0}));
  EXPECT_EQ(std::vector<double>(a.areas + 1, a.areas + 5), (std::vector<double>{0.5, 0.25, 0.25, 1}));
  const StatRegistryRecord& b = registry[1];
  EXPECT_EQ(b.columns, 3);
  EXPECT_STREQ(b.title, "beta_submodel:");
  EXPECT_EQ(std::vector<int>(b.zoneCodes + 1, b.zoneCodes + 4), (std::vector<int>{10, 30, 0}));

  // Step 1 of the hourly fixture: 2.875, 6, 5 and the total 4.1875.
  RunStep(first, 1);
  RunStep(second, 1);
  EXPECT_EQ(std::vector<double>(a.latest + 1, a.latest + 5), (std::vector<double>{2.875, 6, 5, 4.1875}));
  EXPECT_EQ(b.latest[1], 0);  // two steps per line: nothing complete yet
  RunStep(second, 2);
  // Means of steps 1 and 2: 3.375 and 6.5; total 0.5 * 3.375 + 0.25 * 7 + 0.25 * 6.5.
  EXPECT_EQ(std::vector<double>(b.latest + 1, b.latest + 4), (std::vector<double>{3.375, 6.5, 5.0625}));
  EXPECT_EQ(b.accumulator[1], 0);
  // The registry keeps the date of the registration; the output's own record moves on.
  EXPECT_EQ(b.year, 0);
  EXPECT_EQ(second.RegistryRecord().year, 2024);
  EXPECT_EQ(second.RegistryRecord().hour, 2);

  // No free record: the size is returned, nothing is entered.
  StatRegistry full(3);
  double dummy = 0;
  for (StatRegistryRecord& record : full) record.latest = &dummy;
  zonalstatistic third(2001, out, status, &weights, 4, 5, ThreeZones(), 3, 3, dir / "c.txt", 0, {0});
  EXPECT_EQ(third.WriteHeader("gamma", "m", &full, 3), 3);
  first.ClearMemory();
  second.ClearMemory();
  third.ClearMemory();
}

}  // namespace

namespace {

TEST(ZonalStatistic, AFileThatCannotBeWrittenWholeIsRemoved) {
  // Files of this process may grow to 200 bytes: the header lines fit, the buffered
  // lines of the flush do not.
  TempDir dir;
  const std::string file = dir / "cut.txt";
  const FloatGrid weights = Weights();
  std::ostringstream out;
  int status = -1;
  zonalstatistic stat(2001, out, status, &weights, 4, 5, ThreeZones(), 3, 2, file, 0, {0});
  ASSERT_EQ(status, 0);
  stat.WriteHeader("t", "m", nullptr, 0);
  for (int t = 1; t <= 20; ++t) RunStep(stat, t);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = testsupport::ErrorCodeOf([&] { stat.FlushBuffer(); });
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(code, 16);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THAT(out.str(), HasSubstr(file + " is removed: it could not be written whole\n"));
}

}  // namespace
