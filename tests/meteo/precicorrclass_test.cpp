// The precipitation correction: the catch factor and the refit of a zone line, the
// correction of the station values and of the regression lines of the interpolator
// "precipitation" before it interpolates, the cases in which it corrects nothing
// (with their line in "modell.log") and the errors of its section.
//
// The basin is one row of three 100 m cells whose lower-left corners lie at x = 0,
// 100 and 200 (y = 0); its centre is (150, 50). Station A stands at (0, 0) at 100 m,
// station B at (200, 0) at 300 m. Every section below has the limit temperature
// 0.5, the rain factor 0.5 u + 1.25 and the snow factor 0.25 u + 1.5. The
// interpolators' nodata is 9999: -99999 in a file is missing, and the marker of a
// missing value is -10000.

#include "meteo/precicorrclass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "support/fixtures.h"
#include "support/meteo_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::MeteoBasin;
using testsupport::MeteoSection;
using testsupport::MeteoStation;

constexpr float kMarker = -10000;  // the missing marker of the interpolators' nodata 9999
const std::vector<MeteoStation> kStations = {{100, 0, 0, "A"}, {300, 200, 0, "B"}};

// do_it, Grenztemperatur, Konstante Regen, Anstieg Regen, Konstante Schnee, Anstieg Schnee.
std::string CorrectionSection(int doIt = 1) {
  return std::to_string(doIt) +
         "   do_it\n0.5   Grenztemperatur\n1.25   Konstante Regen\n0.5   Anstieg Regen\n"
         "1.5   Konstante Schnee\n0.25   Anstieg Schnee\n";
}

// A regression row of the date 1.1.2000 0 h: the same line value + slope * z in all
// three zones, without a plane.
std::string SameLineEverywhere(const std::string& value, const std::string& slope) {
  const std::string line = value + " " + slope;
  return "2000 1 1 0 " + line + " 0 " + line + " 10000 " + line + " -99999 0 0";
}

// The basin with its interpolators, in the order of "[meteo_names]", and the
// correction built over them.
class Bench {
 public:
  Bench() = default;
  ~Bench() {
    if (correction) correction->ClearMemory();
    for (const std::unique_ptr<meteointerpol>& m : interpolators) m->ClearMemory();
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The section of an interpolator whose files are named after it: "<name>.dat"
  // (station rows), "<name>.reg" (regression rows), "<name>2.reg" for a second region.
  MeteoSection Section(const std::string& name, int method) const {
    MeteoSection s;
    s.method = method;
    s.stationLine = basin.Path(name + ".dat");
    s.regressionFiles = {basin.Path(name + ".reg")};
    s.resultGrid = basin.Path(name + ".grd");
    s.statistics = basin.Path(name + ".stat");
    return s;
  }
  meteointerpol& Add(const std::string& name, const MeteoSection& section) {
    interpolators.push_back(basin.Make(name, section));
    return *interpolators.back();
  }
  // Thiessen (method 4) over A and B: each station's own value at its point.
  meteointerpol& AddStations(const std::string& name, const std::string& values, int method = 4) {
    basin.WriteStations(name + ".dat", kStations, {"2000 1 1 0 " + values});
    return Add(name, Section(name, method));
  }
  // An elevation regression (method 2) of one row.
  meteointerpol& AddRegression(const std::string& name, const std::string& row) {
    basin.WriteRegression(name + ".reg", {row});
    return Add(name, Section(name, 2));
  }
  std::vector<meteointerpol*> Table() const {
    std::vector<meteointerpol*> table;
    for (const std::unique_ptr<meteointerpol>& m : interpolators) table.push_back(m.get());
    return table;
  }
  // Writes the section and builds the correction over the
  // interpolators; the status it reports.
  int Build(const std::string& section = CorrectionSection(), int regressionSets = 1) {
    if (!section.empty()) basin.control.Set("[precipitation_correction]", section);
    basin.WriteControlFile();
    int status = -1;
    correction =
        std::make_unique<precicorrclass>(regressionSets, status, basin.messages, Table(), basin.Path("run.$$$"));
    return status;
  }

  MeteoBasin basin{{{1, 1, 1}}, 100};
  std::vector<std::unique_ptr<meteointerpol>> interpolators;
  std::unique_ptr<precicorrclass> correction;
};

// One step at the interpolator's own date.
void Step(meteointerpol& m) {
  const ModelDate d = m.GetMeteoDate();
  m.Interpolate(d.hour, d.day, d.month, d.year);
}

// The text with its "%s" replaced by the path.
std::string WithPath(std::string text, const std::string& path) {
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
  return text;
}

precicorr::Factors SectionFactors() { return precicorr::Factors{0.5, 1.25, 0.5, 1.5, 0.25}; }

precicorr::Coefficients CoefficientsOf(const meteointerpol& m, int set) {
  precicorr::Coefficients c;
  m.GetRegressionParameters(set, c.h1, c.h2, c.a.data(), c.b.data());
  return c;
}

void ExpectCoefficients(const precicorr::Coefficients& got, const precicorr::Coefficients& expected, float tolerance,
                        const std::string& what) {
  EXPECT_NEAR(got.h1, expected.h1, tolerance) << what << ": h1";
  EXPECT_NEAR(got.h2, expected.h2, tolerance) << what << ": h2";
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_NEAR(got.a[k], expected.a[k], tolerance) << what << ": a" << k;
    EXPECT_NEAR(got.b[k], expected.b[k], tolerance) << what << ": b" << k;
  }
}

// ---------------------------------------------------------------------------
// Kernels

TEST(PrecipitationCorrectionKernel, CatchFactorOfRainAndSnow) {
  struct Case {
    std::string what;
    double t;
    double u;
    double expected;
  };
  const std::vector<Case> cases = {
      {"exactly the limit temperature is snow: 0.25 * 2 + 1.5", 0.5, 2, 2},
      {"above the limit is rain: 0.5 * 2 + 1.25", 0.6, 2, 2.25},
      {"below the limit is snow: 0.25 * 4 + 1.5", -5, 4, 2.5},
      {"calm rain keeps the constant", 10, 0, 1.25},
      {"calm snow keeps the constant", 0, 0, 1.5},
  };
  for (const Case& c : cases) EXPECT_EQ(precicorr::CatchFactor(SectionFactors(), c.t, c.u), c.expected) << c.what;
}

TEST(PrecipitationCorrectionKernel, RefitOfOneZone) {
  struct Case {
    std::string what;
    precicorr::Line line;
    double z0;
    double zmax;
    std::function<double(double)> factorAt;
    precicorr::Line expected;
    float tolerance;
  };
  const auto constant = [](double) { return 1.5; };
  const std::vector<Case> cases = {
      // z = 0, 10, ..., 100 (n = 11), X = 1.5 (2 + 0.5 z) = 3 + 0.75 z: the sums hold
      // no rounding, so the fit is the scaled line itself.
      {"a constant factor scales the line", {2, 0.5f}, 0, 100, constant, {3, 0.75f}, 0},
      // z = 100, 200, ..., 1100, X = 60 + 0.375 z.
      {"a zone that starts above 0", {40, 0.25f}, 100, 1100, constant, {60, 0.375f}, 0},
      // Rain (1.5) at z = 0..40 (5 samples) and snow (1.625) at 50..100 (6) of a
      // line a = 2, b = 0: sum X = 15 + 19.5 = 34.5, sum zX = 3 * 100 + 3.25 * 450 =
      // 1762.5, sum z = 550, sum z^2 = 38500; b = (11 * 1762.5 - 550 * 34.5) /
      // (11 * 38500 - 550^2) = 412.5 / 121000 = 0.0034090909, a = (34.5 - 550 b) / 11
      // = 32.625 / 11 = 2.9659091.
      {"snow in the upper half",
       {2, 0},
       0,
       100,
       [](double z) { return z > 45 ? 1.625 : 1.5; },
       {2.9659091f, 0.0034090909f},
       1e-6f},
      {"a range of no length is not sampled", {2, 0.5f}, 0, 0, constant, {2, 0.5f}, 0},
      {"a range that goes down is not sampled", {2, 0.5f}, 100, 50, constant, {2, 0.5f}, 0},
      {"an endless range is not sampled",
       {2, 0.5f},
       0,
       std::numeric_limits<double>::infinity(),
       constant,
       {2, 0.5f},
       0},
  };
  for (const Case& c : cases) {
    const precicorr::Line got = precicorr::RefitZone(c.line, c.z0, c.zmax, c.factorAt);
    EXPECT_NEAR(got.a, c.expected.a, c.tolerance) << c.what;
    EXPECT_NEAR(got.b, c.expected.b, c.tolerance) << c.what;
  }
}

// The factor is 1.5 everywhere. Zone lines of the cases: zone 1 a = 2, b = 0.5 over
// 0..100 becomes 3 + 0.75 z, zone 2 a = 2, b = 0.5 over 0..100 the same, zone 3
// a = 40, b = 0.25 becomes 60 + 0.375 z over any range (see RefitOfOneZone).
TEST(PrecipitationCorrectionKernel, ZonesOfARegressionSet) {
  struct Case {
    std::string what;
    precicorr::Coefficients c;
    float maxElevation;
    precicorr::Coefficients expected;
    float tolerance;
  };
  const auto constant = [](double) { return 1.5; };
  const std::vector<Case> cases = {
      // Zone 2 would be sampled with a step of 0 and the loop would never end: it is
      // left; zone 3 over 0..1000; h2 := (2 - 60) / (0.375 - 0.5) = 464.
      {"h1 and h2 at 0: zone 2 has no range to sample",
       {0, 0, {0, 1, 2, 40}, {0, 0.01f, 0.5f, 0.25f}},
       1000,
       {0, 464, {0, 1, 2, 60}, {0, 0.01f, 0.5f, 0.375f}},
       0},
      {"h1 below 0 and h2 at 0",
       {-50, 0, {0, 1, 2, 40}, {0, 0.01f, 0.5f, 0.25f}},
       1000,
       {-50, 464, {0, 1, 2, 60}, {0, 0.01f, 0.5f, 0.375f}},
       0},
      // A flat zone 1 (b1 = 0) is corrected like any other: 3 becomes 4.5 over 0..100;
      // the join would divide by h2 - h1 = -100 and put zone 2 where there is none.
      {"b1 at 0 and h2 at 0: zone 1 corrected, no join",
       {100, 0, {0, 3, 2, 40}, {0, 0, 0.5f, 0.25f}},
       1000,
       {100, 0, {0, 4.5f, 2, 60}, {0, 0, 0.5f, 0.375f}},
       0},
      // Zone 1 4.5 flat up to 100 m, zone 3 60 + 0.15 z from 300 m (105 at 300 m):
      // b2 = (105 - 4.5) / 200 = 0.5025, a2 = 4.5 - 0.5025 x 100 = -45.75. Zone 2 joins
      // the corrected zone 1, not its uncorrected value 3.
      {"b1 at 0 below h2: zone 2 joins the corrected flat zone 1",
       {100, 300, {0, 3, 2, 40}, {0, 0, 0.01f, 0.1f}},
       1000,
       {100, 300, {0, 4.5f, -45.75f, 60}, {0, 0, 0.5025f, 0.15f}},
       1e-4f},
      // Zone 1 over 0..100, zone 3 over 100..1100; h2 - h1 = 0 would divide by 0.
      {"h2 equal to h1: no join",
       {100, 100, {0, 2, 1, 40}, {0, 0.5f, 1, 0.25f}},
       1100,
       {100, 100, {0, 3, 1, 60}, {0, 0.75f, 1, 0.375f}},
       0},
      // Zone 1 over 0..100, zone 3 over 50..1050.
      {"h2 below h1: no join",
       {100, 50, {0, 2, 1, 40}, {0, 0.5f, 1, 0.25f}},
       1050,
       {100, 50, {0, 3, 1, 60}, {0, 0.75f, 1, 0.375f}},
       0},
      // Zone 2 over 0..100 only; h2 := (3 - 40) / (0.25 - 0.75) = 74.
      {"maximum elevation at h2: zone 3 is kept",
       {0, 100, {0, 1, 2, 40}, {0, 0.01f, 0.5f, 0.25f}},
       100,
       {0, 74, {0, 1, 3, 40}, {0, 0.01f, 0.75f, 0.25f}},
       0},
      // b3 = 0: zone 3 is kept; h2 := (3 - 40) / (0 - 0.75) = 49.333332.
      {"b3 at 0: zone 3 is kept",
       {0, 100, {0, 1, 2, 40}, {0, 0.01f, 0.5f, 0}},
       1100,
       {0, 49.333332f, {0, 1, 3, 40}, {0, 0.01f, 0.75f, 0}},
       1e-5f},
      // Zone 3 a = 40, b = 0.5 becomes 60 + 0.75 z, as steep as zone 2.
      {"slopes of zones 2 and 3 within 0.0001: h2 stays",
       {0, 100, {0, 1, 2, 40}, {0, 0.01f, 0.5f, 0.5f}},
       1100,
       {0, 100, {0, 1, 3, 60}, {0, 0.01f, 0.75f, 0.75f}},
       0},
  };
  for (const Case& c : cases)
    ExpectCoefficients(precicorr::CorrectRegressionSet(c.c, c.maxElevation, constant), c.expected, c.tolerance, c.what);
}

// ---------------------------------------------------------------------------
// The station values

TEST(PrecipitationCorrectionStations, RainOrSnowByTheTemperatureAtTheStation) {
  struct Case {
    std::string what;
    std::string temperature;  // at A and B; empty: no interpolator "temperature"
    std::string wind;         // empty: no interpolator "wind_speed"
    std::string precipitation;
    double a;
    double b;
  };
  const std::vector<Case> cases = {
      // A: snow 0.25 * 2 + 1.5 = 2 -> 20; B: rain 0.5 * 4 + 1.25 = 3.25 -> 32.5.
      {"T at the limit is snow, limit + 0.1 rain", "0.5 0.6", "2 4", "10 10", 20, 32.5},
      // A: rain 0.5 * 2 + 1.25 = 2.25 -> 22.5.
      {"no temperature interpolator: rain", "", "2 4", "10 10", 22.5, 32.5},
      {"missing temperatures count as rain", "-99999 -99999", "2 4", "10 10", 22.5, 32.5},
      // A: snow 1.5 -> 15; B: rain 1.25 -> 12.5.
      {"no wind interpolator: u = 0", "0.5 0.6", "", "10 10", 15, 12.5},
      {"missing wind speeds count as calm", "0.5 0.6", "-99999 -99999", "10 10", 15, 12.5},
      {"a missing precipitation stays missing", "0.5 0.6", "2 4", "-99999 10", kMarker, 32.5},
  };
  for (const Case& c : cases) {
    Bench bench;
    meteointerpol& p = bench.AddStations("precipitation", c.precipitation);
    if (!c.temperature.empty()) bench.AddStations("temperature", c.temperature);
    if (!c.wind.empty()) bench.AddStations("wind_speed", c.wind);
    ASSERT_EQ(bench.Build(), 0) << c.what;
    bench.correction->CorrectPrecipitation();
    EXPECT_EQ(p.Stations(0).current[1], c.a) << c.what;
    EXPECT_EQ(p.Stations(0).current[2], c.b) << c.what;
  }
}

// The corrected values decide whether every cell takes one value: with A snow
// (factor 2) and B rain (factor 3.25), 10 and 10 become 20 and 32.5, while 13 and 8
// both become 26. Thiessen cells: x = 0 is A's, x = 100 lies as far from both and
// goes to B, the later station, x = 200 is B's.
TEST(PrecipitationCorrectionStations, OneValueForEveryCellFollowsTheCorrectedValues) {
  struct Case {
    std::string what;
    std::string precipitation;
    bool equal;
    std::vector<float> cells;
  };
  const std::vector<Case> cases = {
      {"equal values made unequal", "10 10", false, {20, 32.5f, 32.5f}},
      {"unequal values made equal", "13 8", true, {26, 26, 26}},
  };
  for (const Case& c : cases) {
    Bench bench;
    meteointerpol& p = bench.AddStations("precipitation", c.precipitation);
    bench.AddStations("temperature", "0.5 0.6");
    bench.AddStations("wind_speed", "2 4");
    ASSERT_EQ(bench.Build(), 0) << c.what;
    bench.correction->CorrectPrecipitation();
    EXPECT_EQ(p.Stations(0).allValuesEqual, c.equal) << c.what;
    Step(p);
    const FloatGrid& grid = bench.basin.Grid("precipitation");
    for (int column = 1; column <= 3; ++column)
      EXPECT_EQ(grid[1][column], c.cells[static_cast<std::size_t>(column - 1)]) << c.what << ", column " << column;
  }
}

// Methods 6 and 8 combine gradient and residual as gradient + z * residual: both
// sets are multiplied by the station's factor (A 2, B 3.25), so the combination is.
TEST(PrecipitationCorrectionStations, GradientsAndResidualsAreBothCorrected) {
  struct Case {
    std::string what;
    int method;
  };
  const std::vector<Case> cases = {{"bilinear gradients and residuals", 6}, {"spline gradients and residuals", 8}};
  for (const Case& c : cases) {
    Bench bench;
    bench.basin.WriteStations("g.dat", kStations, {"2000 1 1 0 10 10"});
    bench.basin.WriteStations("r.dat", kStations, {"2000 1 1 0 0.5 -0.25"});
    MeteoSection section = bench.Section("precipitation", c.method);
    section.stationLine = bench.basin.Path("g.dat") + "\n" + bench.basin.Path("r.dat");
    meteointerpol& p = bench.Add("precipitation", section);
    bench.AddStations("temperature", "0.5 0.6");
    bench.AddStations("wind_speed", "2 4");
    ASSERT_EQ(bench.Build(), 0) << c.what;
    bench.correction->CorrectPrecipitation();
    // 10 * 2, 10 * 3.25; 0.5 * 2, -0.25 * 3.25.
    EXPECT_EQ(p.Stations(0).current[1], 20) << c.what;
    EXPECT_EQ(p.Stations(0).current[2], 32.5) << c.what;
    EXPECT_EQ(p.Stations(1).current[1], 1) << c.what;
    EXPECT_EQ(p.Stations(1).current[2], -0.8125) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The regression lines

// Method 2; unless a case says otherwise the wind speed is 0.5 everywhere: rain
// 0.5 * 0.5 + 1.25 = 1.5, snow 0.25 * 0.5 + 1.5 = 1.625. The samples are taken at
// the centre of the grid.
TEST(PrecipitationCorrectionRegression, LinesWrittenBackIntoTheInterpolator) {
  struct Case {
    std::string what;
    std::string temperature;    // regression row; empty: no interpolator "temperature"
    std::string wind;           // regression row; empty: no interpolator "wind_speed"
    std::string precipitation;  // a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy
    float maxElevation;
    precicorr::Coefficients expected;
    float tolerance;
  };
  const std::string warm = SameLineEverywhere("10", "0");
  const std::string breeze = SameLineEverywhere("0.5", "0");
  const std::string missing = SameLineEverywhere("-10000", "0");
  const std::string crossing = "1 0.01 0 2 0.5 100 40 0.25 -99999 0 0";
  // Zone 2 over 0..100: 3 + 0.75 z; zone 3 over 100..1100: 60 + 0.375 z; h2 :=
  // (3 - 60) / (0.375 - 0.75) = 152.
  const precicorr::Coefficients crossed = {0, 152, {0, 1, 3, 60}, {0, 0.01f, 0.75f, 0.375f}};
  const std::vector<Case> cases = {
      // Zone 1 over 0..100: 3 + 0.75 z; zone 3 over 200..1200: 60 + 0.375 z (see
      // RefitOfOneZone). Zone 2 joins them: b2 = (0.375 * 200 + 60 - (0.75 * 100 +
      // 3)) / (200 - 100) = 57 / 100 = 0.57, a2 = (0.75 - 0.57) * 100 + 3 = 21.
      {"constant T and u: zones 1 and 3 become f a and f b, zone 2 joins them",
       warm,
       breeze,
       "2 0.5 100 1 1 200 40 0.25 -99999 0 0",
       1200,
       {100, 200, {0, 3, 21, 60}, {0, 0.75f, 0.57f, 0.375f}},
       0},
      {"h1 = 0 moves h2 to the crossing of zones 2 and 3", warm, breeze, crossing, 1100, crossed, 0},
      {"no temperature interpolator: every sample is rain", "", breeze, crossing, 1100, crossed, 0},
      {"missing temperatures at the samples count as rain", missing, breeze, crossing, 1100, crossed, 0},
      // Calm rain 1.25: zone 2 2.5 + 0.625 z, zone 3 50 + 0.3125 z; h2 := (2.5 - 50) /
      // (0.3125 - 0.625) = 152.
      {"missing wind speeds at the samples count as calm",
       warm,
       missing,
       crossing,
       1100,
       {0, 152, {0, 1, 2.5f, 50}, {0, 0.01f, 0.625f, 0.3125f}},
       0},
      {"no wind interpolator: calm",
       warm,
       "",
       crossing,
       1100,
       {0, 152, {0, 1, 2.5f, 50}, {0, 0.01f, 0.625f, 0.3125f}},
       0},
      // T = 6.5 - 0.125 z: rain up to 40 m (T 1.5), snow from 50 m (T 0.25). Zone 2
      // a = 2, b = 0 over 0..100 becomes 2.9659091 + 0.0034090909 z (see
      // RefitOfOneZone); zone 3 (b3 = 0) stays; h2 := (2.9659091 - 3) / (0 -
      // 0.0034090909) = (0.375 / 11) / (0.375 / 110) = 10.
      {"snow where the temperature at the sample's elevation is at or below the limit",
       SameLineEverywhere("6.5", "-0.125"),
       breeze,
       "1 0.01 0 2 0 100 3 0 -99999 0 0",
       1100,
       {0, 10, {0, 1, 2.9659091f, 3}, {0, 0.01f, 0.0034090909f, 0}},
       1e-4f},
      {"a missing a1: written back unchanged",
       warm,
       breeze,
       "-10000 0.5 100 1 1 200 40 0.25 -99999 0 0",
       1200,
       {100, 200, {0, -10000, 1, 40}, {0, 0.5f, 1, 0.25f}},
       0},
      // The loop of zone 2 never ended; zone 3 over 0..1000; h2 := (2 - 60) /
      // (0.375 - 0.5) = 464.
      {"h1 and h2 at 0: the interpolator's lines come back",
       warm,
       breeze,
       "1 0.01 0 2 0.5 0 40 0.25 -99999 0 0",
       1000,
       {0, 464, {0, 1, 2, 60}, {0, 0.01f, 0.5f, 0.375f}},
       0},
  };
  for (const Case& c : cases) {
    Bench bench;
    meteointerpol& p = bench.AddRegression("precipitation", "2000 1 1 0 " + c.precipitation);
    if (!c.temperature.empty()) bench.AddRegression("temperature", c.temperature);
    if (!c.wind.empty()) bench.AddRegression("wind_speed", c.wind);
    ASSERT_EQ(bench.Build(), 0) << c.what;
    bench.correction->SetMaxElevation(c.maxElevation);
    bench.correction->CorrectPrecipitation();
    ExpectCoefficients(CoefficientsOf(p, 1), c.expected, c.tolerance, c.what);
  }
}

// Two regression regions: each set is corrected from its own lines.
TEST(PrecipitationCorrectionRegression, EveryRegressionSet) {
  Bench bench;
  bench.basin.AddRegions({{{1, 1, 2}}}, {{{1, 1, 1}}});
  bench.basin.WriteRegression("precipitation.reg", {"2000 1 1 0 1 0.01 0 2 0.5 100 40 0.25 -99999 0 0"});
  bench.basin.WriteRegression("precipitation2.reg", {"2000 1 1 0 1 0.01 0 2 0.5 0 40 0.25 -99999 0 0"});
  MeteoSection section = bench.Section("precipitation", 2);
  section.regressionFiles.push_back(bench.basin.Path("precipitation2.reg"));
  meteointerpol& p = bench.Add("precipitation", section);
  bench.basin.WriteRegression("wind_speed.reg", {SameLineEverywhere("0.5", "0")});
  MeteoSection wind = bench.Section("wind_speed", 2);
  wind.regressionFiles.push_back(bench.basin.Path("wind_speed.reg"));
  bench.Add("wind_speed", wind);
  ASSERT_EQ(bench.Build(CorrectionSection(), bench.basin.regions.count), 0);
  bench.correction->SetMaxElevation(1100);
  bench.correction->CorrectPrecipitation();
  // Set 1 as "h1 = 0 moves h2": h2 := 152. Set 2 with h2 = 0: zone 2 stays, zone 3
  // over 0..1100 (step 110) is 60 + 0.375 z; h2 := (2 - 60) / (0.375 - 0.5) = 464.
  ExpectCoefficients(CoefficientsOf(p, 1), {0, 152, {0, 1, 3, 60}, {0, 0.01f, 0.75f, 0.375f}}, 0, "set 1");
  ExpectCoefficients(CoefficientsOf(p, 2), {0, 464, {0, 1, 2, 60}, {0, 0.01f, 0.5f, 0.375f}}, 1e-4f, "set 2");
}

// Method 3 takes both corrections; the record that follows is read as it stands.
TEST(PrecipitationCorrectionRegression, TheNextRecordComesInUncorrected) {
  Bench bench;
  bench.basin.WriteStations("precipitation.dat", kStations, {"2000 1 1 0 10 10", "2000 1 1 1 7 8"});
  bench.basin.WriteRegression("precipitation.reg", {"2000 1 1 0 1 0.01 0 2 0.5 100 40 0.25 -99999 0 0",
                                                    "2000 1 1 1 1 0.01 0 2 0.5 100 40 0.25 -99999 0 0"});
  meteointerpol& p = bench.Add("precipitation", bench.Section("precipitation", 3));
  bench.AddStations("temperature", "10 10");
  bench.AddStations("wind_speed", "0.5 0.5");
  ASSERT_EQ(bench.Build(), 0);
  bench.correction->SetMaxElevation(1100);
  bench.correction->CorrectPrecipitation();
  // Rain at both stations: 10 * 1.5; the lines as "h1 = 0 moves h2".
  EXPECT_EQ(p.Stations(0).current[1], 15);
  EXPECT_EQ(p.Stations(0).current[2], 15);
  ExpectCoefficients(CoefficientsOf(p, 1), {0, 152, {0, 1, 3, 60}, {0, 0.01f, 0.75f, 0.375f}}, 0, "corrected");
  p.ReadNextTimeStep();
  EXPECT_EQ(p.Stations(0).current[1], 7);
  EXPECT_EQ(p.Stations(0).current[2], 8);
  ExpectCoefficients(CoefficientsOf(p, 1), {0, 100, {0, 1, 2, 40}, {0, 0.01f, 0.5f, 0.25f}}, 0, "next record");
}

// ---------------------------------------------------------------------------
// Nothing to correct

TEST(PrecipitationCorrectionOff, NothingChangesAndTheLogSaysWhy) {
  struct Case {
    std::string what;
    std::string name;  // of the interpolator of the stations 10 and 10
    int method;
    int doIt;
    std::string log;  // "modell.log" afterwards, with "%s" for the control file
  };
  const std::vector<Case> cases = {
      {"no interpolator named precipitation", "rainfall", 4, 1,
       "Es erfolgt keine Niederschlagskorrektur, da [Niederschlag] in %s nicht gefunden wurde!\n\n"},
      {"grids read by method 9", "precipitation", 9, 1,
       "Es erfolgt keine Niederschlagskorrektur, da [precipitation] in %s mit Methode 9 als Grid eingelesen wird!\n\n"},
      {"do_it 0", "precipitation", 4, 0, ""},
  };
  for (const Case& c : cases) {
    Bench bench;
    const testsupport::WorkingDirectory here(bench.basin.Directory().path());
    if (c.method == 9)
      testsupport::WriteFile(bench.basin.Path(c.name + ".dat"),
                             "grids\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH name\n2000 1 1 0 a.asc\n");
    meteointerpol& p = c.method == 9 ? bench.Add(c.name, bench.Section(c.name, 9)) : bench.AddStations(c.name, "10 10");
    bench.AddStations("temperature", "0.5 0.6");
    bench.AddStations("wind_speed", "2 4");
    ASSERT_EQ(bench.Build(CorrectionSection(c.doIt)), 0) << c.what;
    bench.correction->CorrectPrecipitation();
    bench.correction->CorrectPrecipitation();
    if (c.method != 9) {
      EXPECT_EQ(p.Stations(0).current[1], 10) << c.what;
      EXPECT_EQ(p.Stations(0).current[2], 10) << c.what;
    }
    const std::string log = WithPath(c.log, bench.basin.Path("run.$$$"));
    if (log.empty())
      EXPECT_FALSE(std::filesystem::exists("modell.log")) << c.what;
    else
      EXPECT_EQ(testsupport::ReadFile("modell.log"), log) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The section

TEST(PrecipitationCorrectionSection, ErrorsOfTheSection) {
  struct Case {
    std::string what;
    std::string section;  // empty: no section
    std::string controlFile;
    bool logIsADirectory;
    int status;
    std::string message;  // with "%s" for the control file
  };
  const std::string lines = CorrectionSection();
  const std::string fiveLines = lines.substr(0, lines.rfind("0.25"));
  const std::vector<Case> cases = {
      {"the six values", lines, "run.$$$", false, 0, ""},
      {"no section", "", "run.$$$", false, 17, "error in control file, [precipitation_correction](EOF)"},
      {"the sixth value missing", fiveLines, "run.$$$", false, 17,
       "error in control file, Anstieg Schnee fuer precipitation_correction"},
      {"a word for a number", "1 do_it\n0.5\nviel\n0.5\n1.5\n0.25\n", "run.$$$", false, 17,
       "error in control file, Konstante Regen fuer precipitation_correction"},
      {"no control file", lines, "gone.$$$", false, 28, "Fehler beim Oeffnen %s"},
      {"modell.log cannot be opened", lines, "run.$$$", true, 61, "error opening log-file modell.log"},
  };
  for (const Case& c : cases) {
    Bench bench;
    const testsupport::WorkingDirectory here(bench.basin.Directory().path());
    if (c.logIsADirectory) std::filesystem::create_directory("modell.log");
    // No precipitation interpolator: a section that is read appends its line to the log.
    bench.AddStations("temperature", "0.5 0.6");
    if (!c.section.empty()) bench.basin.control.Set("[precipitation_correction]", c.section);
    bench.basin.WriteControlFile();
    int status = -1;
    const testsupport::CaptureStdout quiet;  // the reader's account of a value it could not read
    precicorrclass correction(1, status, bench.basin.messages, bench.Table(), bench.basin.Path(c.controlFile));
    EXPECT_EQ(status, c.status) << c.what;
    if (!c.message.empty()) {
      EXPECT_THAT(bench.basin.messages.str(), HasSubstr(WithPath(c.message, bench.basin.Path(c.controlFile))))
          << c.what;
    }
    correction.ClearMemory();
  }
}

}  // namespace
