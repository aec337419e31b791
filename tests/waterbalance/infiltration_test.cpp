// The infiltration in front of the soil model: the kernels by tables worked by hand,
// the explicit Green-Ampt form against the implicit solution of the same case, and the
// object on small basins: the split of the input water, the saturation marker carried
// from step to step, glacier and lake cells, and the errors of its section.

#include "waterbalance/infiltration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/soil_column_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::InfiltrationSection;
using testsupport::Rows;
using testsupport::SoilColumnBasin;
using testsupport::SoilSectionText;

constexpr float N = -9999;

TEST(InfiltrationKernel, FillablePorosityOfTheDrainageStoreAndTheRootZone) {
  struct Case {
    const char* name;
    float SUZ, SD, SB, nFK, rootDepth;
    float f;
  };
  // Drainable porosity 0.2 (mSB 40 %, FCap 20 %).
  const std::vector<Case> cases = {
      // 0.2 x (1 - 10 / 50) + (1 - 0.5) x 100 x 0.001 / 1
      {"both parts", 10, 50, 0.5f, 100, 1, 0.21f},    {"SD 0: the root zone alone", 10, 0, 0.5f, 100, 1, 0.05f},
      {"SD negative", 10, -5, 0.5f, 100, 0.5f, 0.1f}, {"no roots", 10, 50, 0.5f, 100, 0, 0.16f},
      {"full root zone", 0, 50, 1, 100, 1, 0.2f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(infiltration::FillablePorosity(0.2f, c.SUZ, c.SD, c.SB, c.nFK, c.rootDepth), c.f, 1e-6) << c.name;
}

TEST(InfiltrationKernel, GreenAmptSplitWithTheTimeOfSaturation) {
  struct Case {
    const char* name;
    float i, k, f, S, marker;
    float excess, input, saturated;
  };
  const std::vector<Case> cases = {
      {"i below k", 5, 10, 0.2f, 50, 0, 0, 5, 0},
      {"k 0", 20, 0, 0.2f, 50, 0, 0, 20, 0},
      {"f 0", 20, 10, 0, 50, 0, 0, 20, 0},
      // ts = 0.2 x 50 / 20 / (20 / 10 - 1) = 0.5; Fs = 10, B = 5;
      // F = 2.5 + sqrt(100 + 5 x (10 + 20) + 6.25) = 2.5 + 16.00781 = 18.50781;
      // excess 0.8 x 1.49219 = 1.19375, input 18.50781 + 0.2 x 1.49219 = 18.80625.
      {"saturates half way", 20, 10, 0.2f, 50, 0, 1.19375f, 18.80625f, 1},
      // Saturated from the start: F = 5 + sqrt(10 x 20 + 25) = 20 of 30 mm.
      {"saturated before", 30, 10, 0.2f, 50, 1, 8, 22, 1},
      // ts = 10 / 11 / 0.1 = 9.1 > 1: the surface does not saturate in this step.
      {"saturates later", 11, 10, 0.2f, 50, 0, 0, 11, 0},
  };
  for (const Case& c : cases) {
    const infiltration::Split s = infiltration::GreenAmpt(c.i, c.k, c.f, c.S, c.marker, 0.2f);
    EXPECT_NEAR(s.excess, c.excess, 2e-5) << c.name;
    EXPECT_NEAR(s.input, c.input, 2e-5) << c.name;
    EXPECT_EQ(s.saturated, c.saturated) << c.name;
    // The split keeps the water: excess and input make the input water again.
    EXPECT_FLOAT_EQ(s.excess + s.input, c.i) << c.name;
  }
  EXPECT_NEAR(infiltration::GreenAmpt(20, 10, 0.2f, 50, 0, 0.2f).infiltrated, 18.5078f, 1e-4);
}

// Cumulative Green-Ampt infiltration after ponding at Fp (time tp of the step): the root
// of F - Fp - psi ln((F + psi) / (Fp + psi)) = k (t - tp), psi = S f, by bisection.
double ImplicitGreenAmpt(double i, double k, double f, double S, double t) {
  const double psi = S * f;
  const double Fp = k * psi / (i - k);
  const double tp = Fp / i;
  if (t <= tp) return i * t;
  double lo = Fp, hi = i * t;
  for (int n = 0; n < 200; ++n) {
    const double F = 0.5 * (lo + hi);
    const double g = F - Fp - psi * std::log((F + psi) / (Fp + psi)) - k * (t - tp);
    (g > 0 ? hi : lo) = F;
  }
  return 0.5 * (lo + hi);
}

TEST(InfiltrationKernel, TheExplicitFormAgreesWithTheImplicitGreenAmptWithin2Percent) {
  struct Case {
    float i, k, f, S;
  };
  // The explicit form loses accuracy as the input water exceeds the conductivity: with
  // i = 4 k (40, 10, 0.2, 50) it gives 20.27 against 20.91 (3 %).
  const std::vector<Case> cases = {{20, 10, 0.2f, 50}, {15, 10, 0.1f, 30}, {25, 10, 0.2f, 50}};
  for (const Case& c : cases) {
    const float F = infiltration::GreenAmpt(c.i, c.k, c.f, c.S, 0, 0).infiltrated;
    const double implicit = ImplicitGreenAmpt(c.i, c.k, c.f, c.S, 1);
    EXPECT_NEAR(F, implicit, 0.02 * implicit) << c.i << " " << c.k << " " << c.f << " " << c.S;
  }
  // The case of the table: 18.5078 against 18.5642 (0.3 %).
  EXPECT_NEAR(ImplicitGreenAmpt(20, 10, 0.2, 50, 1), 18.5642, 1e-4);
  EXPECT_NEAR(infiltration::GreenAmpt(40, 10, 0.2f, 50, 0, 0).infiltrated, 20.2679, 1e-3);
  EXPECT_NEAR(ImplicitGreenAmpt(40, 10, 0.2, 50, 1), 20.9072, 1e-3);
}

class Infiltration : public ::testing::Test {
 protected:
  // Three cells of subbasin 1: soil, glacier, lake 5 (lake model on).
  Infiltration() : b(Rows{{1, 1, 1}}), cwd(b.Directory().path()) {
    b.AddGrid("ice_firn", Rows{{N, 1, N}});
    b.AddGrid("lake_codes", Rows{{N, N, 5}});
    b.AddGrid("ponding_storage_top", Rows{{0, 0, 0}});
    b.AddGrid("max_ponding_storage", Rows{{0, 0, 1}});
    b.control.Set("[lake_model]", "1  flow control\n1  initialization\n");
  }
  // Hourly steps of both.
  int Build(InfiltrationSection s = {}) {
    s.interval = 60;
    return b.Build(SoilSectionText(60, "1"), s);
  }
  void Rain(float P) {
    for (int c = 1; c <= 3; ++c) b.At("precipitation", 1, c) = P;
  }

  SoilColumnBasin b;
  testsupport::WorkingDirectory cwd;
};

TEST_F(Infiltration, TheInputWaterIsSplitAndTheMarkerCarriesTheSaturationToTheNextStep) {
  ASSERT_EQ(Build(), 0) << b.messages.str();
  // 1e-6 m/s is 3.6 mm per hour; 30 mm in the hour saturate the surface.
  const float k = b.At("hydraulic_conductivity");
  EXPECT_NEAR(k, 3.6f, 1e-5);
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    const float f = infiltration::FillablePorosity(0.2f, b.At("unsaturated_zone_storage"), b.At("saturation_deficite"),
                                                   b.At("soil_storage"), 100, 1);
    const float marker = b.At("infiltration_saturation");
    EXPECT_EQ(marker, step == 1 ? 0 : 1);
    const infiltration::Split expected = infiltration::GreenAmpt(30, k, f, 50, marker, 0.2f);
    ASSERT_GT(expected.excess, 0);
    Rain(30);
    b.soil->TimeStep(step, 1, 1, 2000);
    EXPECT_FLOAT_EQ(b.At("fillable_porosity"), f);
    EXPECT_FLOAT_EQ(b.At("infiltration_excess"), expected.excess);
    EXPECT_FLOAT_EQ(b.At("precipitation"), expected.input);
    EXPECT_FLOAT_EQ(b.At("infiltration_excess") + b.At("precipitation"), 30);
    EXPECT_EQ(b.At("infiltration_saturation"), 1);
    // The soil step adds the excess to the direct flow.
    EXPECT_GE(b.At("directflow"), b.At("infiltration_excess"));
  }
  // A step without excess clears the marker.
  Rain(1);
  b.soil->TimeStep(3, 1, 1, 2000);
  EXPECT_EQ(b.At("infiltration_excess"), 0);
  EXPECT_EQ(b.At("infiltration_saturation"), 0);
  EXPECT_EQ(b.At("precipitation"), 1);
}

TEST_F(Infiltration, GlacierAndLakeCellsPassTheirWaterOn) {
  ASSERT_EQ(Build(), 0) << b.messages.str();
  Rain(30);
  b.soil->TimeStep(1, 1, 1, 2000);
  for (int c = 2; c <= 3; ++c) {
    EXPECT_EQ(b.At("infiltration_excess", 1, c), 0) << c;
    EXPECT_EQ(b.At("infiltration_saturation", 1, c), 0) << c;
    EXPECT_EQ(b.At("precipitation", 1, c), 30) << c;
    EXPECT_EQ(b.At("fillable_porosity", 1, c), 0) << c;  // not visited
  }
  // The lake keeps the whole input water in its pond.
  EXPECT_FLOAT_EQ(b.At("ponding_storage_top", 1, 3), 30);
  EXPECT_GT(b.At("infiltration_excess"), 0);
}

TEST_F(Infiltration, ASwitchOtherThan1SetsItUpWithoutComputing) {
  InfiltrationSection s;
  s.on = 2;
  ASSERT_EQ(Build(s), 0) << b.messages.str();
  Rain(30);
  b.soil->TimeStep(1, 1, 1, 2000);
  EXPECT_EQ(b.At("infiltration_excess"), 0);
  EXPECT_EQ(b.At("precipitation"), 30);
}

TEST_F(Infiltration, ErrorsOfTheSectionStopWithTheirCodeAndMessage) {
  struct Case {
    const char* name;
    std::string soilSection;
    InfiltrationSection infiltration;
    int code;
    std::string message;
  };
  InfiltrationSection daily;
  daily.interval = 1440;
  InfiltrationSection hourly;
  hourly.interval = 60;
  const std::vector<Case> cases = {
      {"switch 1 without the soil model", "0  off\n60\n", hourly, 47,
       "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"},
      {"an interval other than the soil model's", SoilSectionText(60, "1"), daily, 17,
       "the time interval 1440 minutes differs from the time interval 60 minutes of [soil_model]"},
  };
  for (const Case& c : cases) {
    SoilColumnBasin basin(Rows{{1, 1}});
    testsupport::WorkingDirectory here(basin.Directory().path());
    EXPECT_EQ(basin.Build(c.soilSection, c.infiltration), c.code) << c.name;
    EXPECT_THAT(basin.messages.str(), HasSubstr(c.message)) << c.name;
  }
}

}  // namespace
