#include "framework/routstatistic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ReadFile;
using testsupport::TempDir;

// The soil model's subbasin list of two subbasins, codes 4 and 7.
std::vector<ZoneRecord> TwoSubbasins() { return {{0, 0, 0, 30, 0}, {0, 0, 4, 0.4, 0}, {0, 0, 7, 0.6, 0}}; }
const float kAreas[] = {30.0f, 12.0f, 18.0f};

// One step as the routing module adds it: every subbasin counts once with weight 1.
void RouteStep(routstatistic& stat, double q1, double q2, int hour) {
  stat.NewStep();
  stat.AddValue(0, 0, 1, q1);
  stat.AddValue(0, 0, 2, q2);
  stat.EndStep(1999, 12, 31, hour);
}

// Adds one pair to the sums as the routing module does: residuals and logarithms
// rounded to float.
void AddPair(FitSums& lin, FitSums& log, double observed, double simulated) {
  const double d = static_cast<float>(simulated - observed);
  lin.Nd += 1;
  lin.Sd += d;
  lin.Qd += d * d;
  lin.No += 1;
  lin.So += observed;
  lin.Qo += observed * observed;
  const double lo = static_cast<float>(std::log(observed));
  const double e = static_cast<float>(static_cast<float>(std::log(simulated)) - lo);
  log.Nd += 1;
  log.Sd += e;
  log.Qd += e * e;
  log.No += 1;
  log.So += lo;
  log.Qo += lo * lo;
}

TEST(RoutStatistic, HeaderLinesAndBothRegistryRecords) {
  TempDir dir;
  std::ostringstream out;
  int status = -1;
  StatRegistry registry(101);
  double dummy = 0;
  registry[0].latest = &dummy;  // taken by an earlier output
  routstatistic stat(2002, out, status, TwoSubbasins(), 2, dir / "q.txt", 0, {0}, kAreas);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(stat.WriteHeader("routed discharge [mm per subbasin] ", "routing_model", &registry, 100), 2);

  // Two steps per line: the mean of 1 and 2, of 4 and 8.
  RouteStep(stat, 1, 4, 1);
  RouteStep(stat, 2, 8, 2);
  RouteStep(stat, 5, 5, 3);

  const StatRegistryRecord& routed = registry[1];
  const StatRegistryRecord& observed = registry[2];
  EXPECT_STREQ(routed.title, "routed discharge [mm per subbasin] _submodel:routing_model");
  EXPECT_STREQ(observed.title, "observed Runoff");
  EXPECT_EQ(routed.columns, 3);
  EXPECT_EQ(observed.columns, 3);
  EXPECT_EQ(std::vector<int>(routed.zoneCodes + 1, routed.zoneCodes + 3), (std::vector<int>{4, 7}));
  EXPECT_EQ(std::vector<int>(observed.zoneCodes + 1, observed.zoneCodes + 3), (std::vector<int>{4, 7}));
  EXPECT_EQ(std::vector<double>(observed.areas + 1, observed.areas + 3), (std::vector<double>{12, 18}));
  EXPECT_EQ(std::vector<double>(routed.latest + 1, routed.latest + 3), (std::vector<double>{1.5, 6}));
  EXPECT_NE(observed.latest, routed.latest);
  EXPECT_EQ(stat.ObservedRecord().hour, 2);

  // The registry records must not be read after the clean-up.
  stat.ClearMemory();
  EXPECT_EQ(ReadFile(dir / "q.txt"),
            "YY\tMM\tDD\tHH\t\"4\"\t\"7\"\n"
            "routed discharge [mm per subbasin] _submodel:routing_model\n"
            "--\t--\t--\t--\t12.0000000\t18.0000000\n"
            "1999\t12\t31\t 2\t1.5000\t6.0000\n");
  EXPECT_EQ(out.str(), "write " + (dir / "q.txt") + "(24 of 262143 buffer-bytes)\n");
}

TEST(RoutStatistic, OutputListSumsAndOffCodes) {
  TempDir dir;
  std::ostringstream out;
  int status = -1;
  // Sum over three steps of subbasin 7 only.
  routstatistic stat(6003, out, status, TwoSubbasins(), 2, dir / "s.txt", 1, {1, 7}, kAreas);
  stat.WriteHeader("q", "routing_model", nullptr, 0);
  RouteStep(stat, 1, 0.5, 1);
  RouteStep(stat, 2, 0.25, 2);
  RouteStep(stat, 3, 1, 3);
  stat.ClearMemory();
  EXPECT_EQ(ReadFile(dir / "s.txt"),
            "YY\tMM\tDD\tHH\t\"7\"\nq_submodel:routing_model\n--\t--\t--\t--\t18.0000000\n"
            "1999\t12\t31\t 3\t1.7500\n");

  routstatistic off(1000, out, status, TwoSubbasins(), 2, dir / "off.txt", 0, {0}, kAreas);
  StatRegistry registry(101);
  EXPECT_EQ(off.WriteHeader("q", "routing_model", &registry, 100), 0);
  EXPECT_EQ(registry[0].latest, nullptr);
}

TEST(RoutStatistic, EfficiencyBlocksForAKnownSeriesAndWithoutData) {
  // Observed 1, 2, 3, 4, 5 and simulated 2, 2, 3, 4, 4 at shift 0 for subbasin 4.
  // Linear: residuals 1, 0, 0, 0, -1: Qd = 2, Sd = 0; the variance of the observed
  // values is (55 - 15^2 / 5) / 4 = 2.5, so R-square = 1 - (2/4) / 2.5 = 0.8 and the
  // variation coefficient the same. Logarithmic: residuals ln 2, 0, 0, 0, ln 0.8; the
  // variance of ln 1 .. ln 5 is 0.403872, Qd / 4 = 0.132562 and (Qd - Sd^2 / 5) / 4 =
  // 0.121516, giving 0.672 and 0.699. Subbasin 7 and the other shifts have no data.
  FitSumTable lin(20, 2);
  FitSumTable log(20, 2);
  const double observed[] = {1, 2, 3, 4, 5};
  const double simulated[] = {2, 2, 3, 4, 4};
  for (int i = 0; i < 5; ++i) AddPair(lin[10][1], log[10][1], observed[i], simulated[i]);
  EXPECT_NEAR(routstatistic::Efficiency(lin[10][1], false), 0.8, 1e-12);
  EXPECT_NEAR(routstatistic::Efficiency(log[10][1], false), 0.671774, 1e-6);
  EXPECT_NEAR(routstatistic::Efficiency(log[10][1], true), 0.699122, 1e-6);

  TempDir dir;
  std::ostringstream out;
  int status = -1;
  routstatistic stat(2001, out, status, TwoSubbasins(), 2, dir / "q.txt", 0, {0}, kAreas);
  stat.WriteHeader("q", "routing_model", nullptr, 0);
  RouteStep(stat, 1, 1, 1);
  stat.WriteEfficiencies(lin, log);
  const std::string text = ReadFile(dir / "q.txt");

  std::string expected = "1999\t12\t31\t 1\t1.0000\t1.0000\n----------------------\n";
  const char* const labels[4][2] = {{"lin. R-square", "LIN. R-SQUARE"},
                                    {"log. R-square", "LOG. R-SQUARE"},
                                    {"coeff.var.lin", "COEFF.VAR.LIN"},
                                    {"coeff.var.log", "COEFF.VAR.LOG"}};
  const char* const atZero[4] = {"0.800", "0.672", "0.800", "0.699"};
  for (int b = 0; b < 4; ++b) {
    for (int s = -10; s <= 10; ++s) {
      expected += std::string(labels[b][s == 0 ? 1 : 0]) + "\t" + std::to_string(s) + "\t" +
                  (s == 0 ? atZero[b] : "-9999.000") + "\t-9999.000\n";
    }
    expected += "----------------------\n";
  }
  EXPECT_EQ(text.substr(text.find("1999")), expected);
  // The buffered line is written before the blocks.
  EXPECT_THAT(out.str(), HasSubstr("(24 of 262143 buffer-bytes)\n"));
  stat.ClearMemory();
}

TEST(RoutStatistic, GoodnessOfFitWithoutEnoughPairsOrVarianceIsNoScore) {
  struct Case {
    std::string name;
    std::vector<double> observed;
    std::vector<double> simulated;
    double linear;
  };
  const std::vector<Case> cases = {
      {"two pairs", {1, 2}, {1, 2}, routstatistic::kNoFit},
      {"constant observations", {3, 3, 3, 3}, {2, 3, 4, 3}, routstatistic::kNoFit},
      // The sums leave a rounding residue of 2e-18 as variance.
      {"constant tenths",
       {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
       {0.2, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
       routstatistic::kNoFit},
      {"perfect fit", {1, 2, 3}, {1, 2, 3}, 1},
      // Residuals 1, 0, -0.5: 1 - (1.25 / 2) / 1 with the observed variance 1.
      {"three pairs", {1, 2, 3}, {2, 2, 2.5}, 0.375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitSums lin;
    FitSums log;
    for (std::size_t i = 0; i < c.observed.size(); ++i) AddPair(lin, log, c.observed[i], c.simulated[i]);
    EXPECT_NEAR(routstatistic::Efficiency(lin, false), c.linear, 1e-12);
  }
  EXPECT_EQ(routstatistic::Efficiency(FitSums{}, true), routstatistic::kNoFit);
}

}  // namespace
