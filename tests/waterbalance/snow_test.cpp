// The snow and glacier kernels against numbers worked by hand: the day number and the
// seasonal factors, the rain/snow split, the four melt forms and refreezing, the whole
// millimetres of melt and retention, snow-free cells, glacier cells, the snow cover's
// days, age and albedo, and the water balance of single cells over a winter.

#include "waterbalance/snow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using snow::Cover;
using snow::Forcing;

// Degree-day factor 4 mm/(K d), T0R 1 degC with a 1 K transition, T0 0 degC, CWH 0.1.
snow::Parameters Degree(int method = snow::kDegreeDay) {
  snow::Parameters q;
  q.method = method;
  q.transzone = 1;
  q.T0R = 1;
  q.T0 = 0;
  q.CWH = 0.1f;
  q.CRFR = 1;
  q.C0 = 4;
  q.C1 = 2;
  q.C2 = 1;
  q.ALBsnow_min = 0.4f;
  q.ALBsnow_max = 0.9f;
  return q;
}

Forcing At(float T, float P, float w = 1) {
  Forcing f;
  f.T = T;
  f.P = P;
  f.w = w;
  return f;
}

TEST(SnowSeason, TheDayNumberIsTheDayPlusWholeMonthsOfTheMonthsOwnLength) {
  // Not the day of the year: each earlier month counts with the length of the month
  // of the date (February 28).
  struct Case {
    int day, month, expected;
  };
  for (const Case& c : std::vector<Case>{{15, 3, 77}, {31, 12, 372}, {1, 2, 29}, {1, 1, 1}, {30, 4, 120}})
    EXPECT_EQ(snow::DayNumber(c.day, c.month), c.expected) << c.day << "." << c.month;
}

TEST(SnowSeason, SeasonalFactorsFollowASineAroundDayNumber80) {
  // mean 2, amplitude 1: 2 + sin((n - 80) x 0.0172142).
  struct Case {
    int day, month;
    double expected;
  };
  const std::vector<Case> cases = {
      {15, 3, 1.948380},   // n 77: sin(-0.0516426) = -0.051620
      {31, 12, 1.048943},  // n 372: sin(5.026546) = -0.951057
      {1, 2, 1.230585},    // n 29: sin(-0.877924) = -0.769415
      {18, 3, 2.0},        // n 18 + 2 x 31 = 80: the mean itself
      {21, 6, 2.999991},   // n 21 + 5 x 30 = 171: sin(1.566492) = 0.999991, the top
  };
  for (const Case& c : cases)
    EXPECT_NEAR(snow::SeasonalFactor(2, 1, c.day, c.month), c.expected, 2e-6) << c.day << "." << c.month;
}

TEST(SnowSeason, SaturationVapourPressureOverIce) {
  // 6.1078 exp(21.874 T / (T + 265.5)) hPa.
  EXPECT_FLOAT_EQ(snow::SaturationVapourPressure(0), 6.1078f);
  EXPECT_NEAR(snow::SaturationVapourPressure(2), 7.193016, 1e-5);
  EXPECT_NEAR(snow::SaturationVapourPressure(-1), 5.623011, 1e-5);
}

TEST(SnowSplit, SnowFractionAcrossTheTransitionBand) {
  struct Case {
    float T;
    float expected;
  };
  // T0R 1, transzone 1: all snow at or below 0 degC, all rain above 2 degC.
  for (const Case& c : std::vector<Case>{{-5, 1}, {0, 1}, {0.5f, 0.75f}, {1, 0.5f}, {1.5f, 0.25f}, {2, 0}, {9, 0}})
    EXPECT_FLOAT_EQ(snow::SnowFraction(c.T, 1, 1), c.expected) << c.T;
}

// ---------------------------------------------------------------------------
// One cell without glacier

TEST(SnowCell, CellStepsWorkedByHand) {
  struct Case {
    const char* what;
    snow::Parameters q;
    float spd;
    Cover before;
    Forcing f;
    float RMF;
    // expected
    Cover after;
    float outflow, melt, snowfall, rainfall;
  };
  const auto method = [](int m, float T0 = 0) {
    snow::Parameters q = Degree(m);
    q.T0 = T0;
    return q;
  };
  Forcing wind = At(2, 0);
  wind.u = 2;
  Forcing rainOnSnow = At(2, 2.5f);
  rainOnSnow.u = 2;
  Forcing edge = At(2, 2.4f);
  edge.u = 2;
  Forcing hourlyEdge = At(2, 2.4f / 24);
  Forcing hourlyAbove = At(2, 0.2f);
  Forcing lake = At(-5, 10);
  lake.lake = true;
  Forcing dry = At(1, 3);  // method 4 over dry air: e 4 hPa, u 2 m/s
  dry.e = 4;
  dry.u = 2;
  Forcing corrected = At(3, 0);
  corrected.k = 1.5f;
  const std::vector<Case> cases = {
      // 5 K x 4 mm/(K d) = 20 mm; 80 mm of snow hold 8 mm, 12 mm leave.
      {"100 mm of snow at 5 degC, C0 4, daily", Degree(), 1, {100, 0}, At(5, 0), 0, {80, 8}, 12, 12, 0, 0},
      {"the same without retention",
       [] {
         auto q = Degree();
         q.CWH = 0;
         return q;
       }(),
       1,
       {100, 0},
       At(5, 0),
       0,
       {80, 0},
       20,
       20,
       0,
       0},
      // Hourly: 20 / 24 = 0.83 mm is no whole millimetre; 7 K give 28 / 24 = 1.17 mm: 1 mm.
      {"hourly melt below 1 mm", Degree(), 24, {100, 0}, At(5, 0), 0, {100, 0}, 0, 0, 0, 0},
      {"hourly melt of 1.17 mm", Degree(), 24, {100, 0}, At(7, 0), 0, {99, 1}, 0, 0, 0, 0},
      // Without snow the rain leaves in the step (retention 0).
      {"a snow-free cell releases its rain", Degree(), 1, {0, 0}, At(10, 10), 0, {0, 0}, 10, 0, 0, 10},
      // T exactly T0: no melt; methods 3 and 4 refreeze |RMF CRFR 0| = 0.
      {"T exactly T0, method 1", Degree(), 1, {50, 3}, At(0, 0), 0, {50, 3}, 0, 0, 0, 0},
      {"T exactly T0, method 3", method(3), 1, {50, 3}, At(0, 0), 3, {50, 3}, 0, 0, 0, 0},
      // Below T0 method 3 refreezes RMF CRFR |T - T0| / spd = 3 x 1 x 2 = 6 mm, at most SLIQ.
      {"refreezing of 6 mm", method(3), 1, {50, 10}, At(-2, 0), 3, {56, 4}, 0, 0, 0, 0},
      {"refreezing of all of SLIQ", method(3), 1, {50, 4}, At(-2, 0), 3, {54, 0}, 0, 0, 0, 0},
      // Method 2: (C1 + C2 u)(T - T0) = (2 + 2) x 2 = 8 mm; 92 mm hold 9.
      {"wind-dependent degree-day", method(2), 1, {100, 0}, wind, 0, {92, 8}, 0, 0, 0, 0},
      // Methods 3, 4 with P exactly 2.4 / spd: the seasonal degree-day factor, RMF (T - T0)
      // = 3 x 2 = 6 mm; 2.4 mm at 2 degC fall as rain (p 0). 94 mm hold 9: SLIQ 8.4.
      {"P exactly 2.4 mm, daily", method(3), 1, {100, 0}, edge, 3, {94, 8.4f}, 0, 0, 0, 2.4f},
      // Above 2.4 mm: rain on snow, 2 x 4 + 1.2 x 2 + (7.19302 - 6.11) x 4 / 0.662 + 2 x
      // 2.5 x 0.0125 = 17.0064 mm: 17 mm; 83 mm hold 8, of 19.5 mm 11.5 leave.
      {"rain on snow", method(3), 1, {100, 0}, rainOnSnow, 3, {83, 8}, 11.5f, 11.5f, 0, 2.5f},
      // Hourly: 2.4 / 24 is the limit; RMF (T - T0) / 24 = 3 x 2 / 24 = 0.25 mm: none.
      {"P exactly 2.4 / 24, hourly", method(3), 24, {100, 0}, hourlyEdge, 3, {100, 0.1f}, 0, 0, 0, 2.4f / 24},
      // 0.2 mm per hour is above it: 2 x 4 / 24 + 1.2 x 2 / 24 + 1.08302 x 4 / (24 x
      // 0.662) + 2 x 0.2 x 0.0125 = 0.711 mm: none either.
      {"rain on snow, hourly, below 1 mm", method(3), 24, {100, 0}, hourlyAbove, 3, {100, 0.2f}, 0, 0, 0, 0.2f},
      // Method 3 without rain: RMF ((k + 1) / 2)(T - T0) = 3 x 1.25 x 3 = 11.25 mm: 11.
      {"radiation-corrected degree-day", method(3), 1, {100, 0}, corrected, 3, {89, 8}, 3, 3, 0, 0},
      // Snowfall on a lake with water counts as rain and leaves at once.
      {"snowfall on a lake cell", Degree(), 1, {0, 0}, lake, 0, {0, 0}, 10, 0, 0, 10},
      // Method 4 over dry air: 1 x 4 + 1.2 + (4 - 6.11) x 4 / 0.662 + 1 x 3 x 0.0125 =
      // -7.51 mm. No melt: SLIQ keeps the rain (p 0.5: 1.5 mm) and stays above 0.
      {"negative melt of method 4", method(4), 1, {100, 0}, dry, 3, {101.5f, 1.5f}, 0, 0, 1.5f, 1.5f},
      // T0 -2 degC: rain on snow at -1 degC gives -2 - 1.2 + (5.62301 - 6.11) x 2 / 0.662
      // - 0.0625 = -4.73 mm: no melt. (P 5 falls as snow.)
      {"negative melt below 0 degC", method(3, -2), 1, {100, 0}, At(-1, 5), 3, {105, 0}, 0, 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cover cover = c.before;
    const snow::StepConstants s = snow::ForStep(c.spd, c.RMF, 0, 0);
    const snow::CellResult r = snow::SnowCell(cover, c.f, nullptr, c.q, s);
    EXPECT_NEAR(cover.SSNOW, c.after.SSNOW, 1e-5);
    EXPECT_NEAR(cover.SLIQ, c.after.SLIQ, 1e-5);
    EXPECT_GE(cover.SLIQ, 0);
    EXPECT_NEAR(r.outflow, c.outflow, 1e-5);
    EXPECT_NEAR(r.melt, c.melt, 1e-5);
    EXPECT_NEAR(r.snow, c.snowfall, 1e-6);
    EXPECT_NEAR(r.rain, c.rainfall, 1e-6);
  }
}

TEST(SnowCell, TheMeltOfOneComputationIsNeverNegative) {
  // The two faults of the energy terms, on the potential melt itself.
  snow::Parameters q = Degree(snow::kRainOnSnowVapour);
  Forcing dry = At(1, 3);
  dry.e = 4;
  dry.u = 2;
  Cover cover{100, 0};
  EXPECT_EQ(snow::ComputeSnowCell(cover, dry, q, snow::ForStep(1, 3, 0, 0)).melt, 0);
  q = Degree(snow::kRainOnSnow);
  q.T0 = -2;
  cover = Cover{100, 0};
  EXPECT_EQ(snow::ComputeSnowCell(cover, At(-1, 5), q, snow::ForStep(1, 3, 0, 0)).melt, 0);
  // Without the clamp, trunc(-7.51) = -7 would have moved 7 mm from SLIQ (0) to SSNOW.
}

TEST(SnowCell, LongStepsMeltANightAndADayPart) {
  // Day share 0.6 at 5 degC, night share 0.4 at -1 degC, 10 mm of precipitation:
  // the night part brings 4 mm of snow (p 1) and melts nothing; the day part brings 6
  // mm of rain (p 0) and melts 0.6 x 5 x 4 = 12 mm of the 104 mm. 92 mm hold 9 mm.
  Cover cover{100, 0};
  const Forcing day = At(5, 10, 0.6f);
  Forcing night = At(-1, 10, 0.4f);
  const snow::CellResult r = snow::SnowCell(cover, day, &night, Degree(), snow::ForStep(1, 0, 0, 0));
  EXPECT_FLOAT_EQ(cover.SSNOW, 92);
  EXPECT_FLOAT_EQ(cover.SLIQ, 9);
  EXPECT_FLOAT_EQ(r.outflow, 6 + 12 - 9);
  // Snowfall and rainfall take the snow share of the last (the day's) computation.
  EXPECT_FLOAT_EQ(r.snow, 0);
  EXPECT_FLOAT_EQ(r.rain, 10);
}

TEST(SnowCell, NightMeltIsCutToWholeMillimetresBeforeTheDayIsAdded) {
  // Night and day each 0.5 x 0.3 K x 4 = 0.6 mm: trunc(trunc(0.6) + 0.6) = 0, where
  // the sum 1.2 would have melted 1 mm.
  Cover cover{100, 0};
  Forcing night = At(0.3f, 0, 0.5f);
  snow::SnowCell(cover, At(0.3f, 0, 0.5f), &night, Degree(), snow::ForStep(1, 0, 0, 0));
  EXPECT_FLOAT_EQ(cover.SSNOW, 100);
  // 0.5 x 1.25 K x 4 = 2.5 at night: 2 + 0.6, 2 mm.
  night.T = 1.25f;
  snow::SnowCell(cover, At(0.3f, 0, 0.5f), &night, Degree(), snow::ForStep(1, 0, 0, 0));
  EXPECT_FLOAT_EQ(cover.SSNOW, 98);
}

// ---------------------------------------------------------------------------
// Glacier cells

snow::GlacierParameters Glacier(int method = snow::kTemperatureIndex) {
  snow::GlacierParameters g;
  g.method = method;
  g.DDFice = 7;
  g.DDFfirn = 5;
  g.DDFsnow = 4;
  g.MF = 2;
  return g;
}

TEST(SnowGlacier, GlacierCellsWorkedByHand) {
  struct Case {
    const char* what;
    int method;
    bool firn;
    Cover before;
    float T, P, G;
    Cover after;
    float outflow, melt, firnMelt, iceMelt;
  };
  const std::vector<Case> cases = {
      // Snow on ice: 5 K x DDFsnow 4 = 20 mm; 80 mm hold 8. No ice melt under snow.
      {"snow on ice", 1, false, {100, 0}, 5, 0, 0, {80, 8}, 12, 12, 0, 0},
      // On firn the released water is firn melt, not snow cover outflow.
      {"snow on firn", 1, true, {100, 0}, 5, 0, 0, {80, 8}, 0, 0, 12, 0},
      // The last 10 mm melt (20 > 10: trunc(10)); in the step of snow melt no firn melts.
      {"the last snow on firn", 1, true, {10, 0}, 5, 0, 0, {0, 0}, 0, 0, 10, 0},
      // Bare ice: trunc(5 x 7) = 35 mm; bare firn trunc(5 x 5) = 25.
      {"bare ice", 1, false, {0, 0}, 5, 0, 0, {0, 0}, 0, 0, 0, 35},
      {"bare firn", 1, true, {0, 0}, 5, 0, 0, {0, 0}, 0, 0, 25, 0},
      // Rain on bare ice leaves in the step, beside the ice melt (3 K: 21 mm).
      {"rain on bare ice", 1, false, {0, 0}, 3, 10, 0, {0, 0}, 10, 0, 0, 21},
      // ... and on bare firn it joins the firn melt (3 K x 5 = 15 mm).
      {"rain on bare firn", 1, true, {0, 0}, 3, 10, 0, {0, 0}, 0, 0, 25, 0},
      // Liquid water above the capacity trunc(20 x 0.1) = 2 mm leaves in a cold step too.
      {"liquid water above the capacity at -1 degC", 1, false, {20, 5}, -1, 0, 0, {20, 2}, 3, 0, 0, 0},
      // Method 2: (MF + G As)(T - T0): (2 + 100 x 0.05) x 2 = 14 mm of snow; bare ice
      // (2 + 100 x 0.08) x 2 = 20 mm.
      {"method 2, snow", 2, false, {100, 0}, 2, 0, 100, {86, 8}, 6, 6, 0, 0},
      {"method 2, bare ice", 2, false, {0, 0}, 2, 0, 100, {0, 0}, 0, 0, 0, 20},
      {"method 2, bare firn", 2, true, {0, 0}, 2, 0, 100, {0, 0}, 0, 0, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cover cover = c.before;
    const snow::GlacierResult r =
        snow::GlacierCell(cover, c.T, c.P, c.G, c.firn, Degree(), Glacier(c.method), snow::ForStep(1, 0, 0.05f, 0.08f));
    EXPECT_FLOAT_EQ(cover.SSNOW, c.after.SSNOW);
    EXPECT_FLOAT_EQ(cover.SLIQ, c.after.SLIQ);
    EXPECT_FLOAT_EQ(r.outflow, c.outflow);
    EXPECT_FLOAT_EQ(r.melt, c.melt);
    EXPECT_FLOAT_EQ(r.firn, c.firnMelt);
    EXPECT_FLOAT_EQ(r.ice, c.iceMelt);
  }
}

// ---------------------------------------------------------------------------
// The cover after the step

TEST(SnowCover, DaysAgeAndAlbedoNeedMoreThan5mm) {
  const snow::Parameters q = Degree();
  struct Case {
    Cover cover;
    bool cover5;
  };
  for (const Case& c : std::vector<Case>{{{5, 0}, false}, {{3, 2}, false}, {{5.001f, 0}, true}, {{0, 6}, true}}) {
    SCOPED_TRACE(c.cover.SSNOW + c.cover.SLIQ);
    EXPECT_EQ(snow::HasCover(c.cover), c.cover5);
    EXPECT_FLOAT_EQ(snow::SnowDays(c.cover, 24), c.cover5 ? 1.0f / 24 : 0.0f);
    // Fresh snow (2 degC, at T0R + transzone, and 2 mm) resets the age only on a cover.
    EXPECT_FLOAT_EQ(snow::SnowAge(3, 2, 2, c.cover, q, 24), c.cover5 ? 0.0f : 3 + 1.0f / 24);
  }
  const Cover deep{50, 0};
  // Too warm (2.5 degC) or too little (1 mm) is no fresh snow: one step older.
  EXPECT_FLOAT_EQ(snow::SnowAge(3, 2.5f, 2, deep, q, 1), 4);
  EXPECT_FLOAT_EQ(snow::SnowAge(3, 0, 1, deep, q, 1), 4);
  // 0.4 + 0.5 exp(-0.12 x 10) = 0.550597 at or below 0 degC, 0.4 + 0.5 exp(-0.05 x 10)
  // = 0.703265 above; fresh snow has the largest albedo.
  EXPECT_NEAR(snow::SnowAlbedo(10, 0, q), 0.550597, 1e-6);
  EXPECT_NEAR(snow::SnowAlbedo(10, 0.1f, q), 0.703265, 1e-6);
  EXPECT_FLOAT_EQ(snow::SnowAlbedo(0, -3, q), 0.9f);
}

TEST(SnowGlacier, LinearStoreRecedesByExpOfMinusOneOverK) {
  // k = 1 step: 35 mm in, exp(-1) = 0.367879 stays: 35 x 0.632121 = 22.124220 out.
  const double decay = std::exp(-1.0);
  EXPECT_NEAR(snow::LinearStore(0, 35, decay), 22.124220, 1e-5);
  // Without inflow the outflow falls by the factor each step.
  EXPECT_NEAR(snow::LinearStore(10, 0, decay), 3.678794, 1e-6);
}

// ---------------------------------------------------------------------------
// Water balance of single cells over a winter

TEST(SnowBalance, PrecipitationIsOutflowPlusChangeOfStorageOverAWinterOfVaryingSteps) {
  // 150 daily steps of a winter: temperatures swinging from -12 to +10 degC with a
  // week's rhythm and a trend, precipitation on two days of three, the night part 6 to
  // 12 K colder; every method, with and without the night part, and the glacier cells.
  for (int method = snow::kDegreeDay; method <= snow::kRainOnSnowVapour; ++method) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE("method " + std::to_string(method) + (split ? ", night and day" : ""));
      const snow::Parameters q = Degree(method);
      Cover cover;
      double input = 0, output = 0;
      for (int step = 1; step <= 150; ++step) {
        const float T = static_cast<float>(-1 + 7 * std::sin(step * 0.9) + 4 * std::sin(step * 0.05));
        const float P = step % 3 == 0 ? 0.0f : static_cast<float>(std::fmod(step * 7.3, 13.0));
        Forcing day = At(T, P, split ? 0.55f : 1.0f);
        day.u = static_cast<float>(1 + std::fmod(step * 1.7, 5.0));
        day.e = static_cast<float>(3 + std::fmod(step * 2.3, 8.0));
        day.k = static_cast<float>(0.6 + std::fmod(step * 0.37, 0.8));
        Forcing night = day;
        night.T = T - static_cast<float>(6 + step % 7);
        night.w = 0.45f;
        const float RMF = snow::SeasonalFactor(3, 1, 1 + step % 28, 1 + (step / 28 + 10) % 12);
        const snow::CellResult r = snow::SnowCell(cover, day, split ? &night : nullptr, q, snow::ForStep(1, RMF, 0, 0));
        input += P;
        output += r.outflow;
        ASSERT_GE(cover.SLIQ, 0) << "step " << step;
        ASSERT_GE(cover.SSNOW, 0) << "step " << step;
      }
      EXPECT_NEAR(input, output + cover.SSNOW + cover.SLIQ, 1e-3 * (1 + input / 1000)) << input;
      EXPECT_GT(output, 0);
    }
  }
  // Ice and firn: precipitation and the melt of the glacier itself leave as outflow or
  // firn melt, or stay in the snow on the glacier.
  for (const bool firn : {false, true}) {
    for (const int method : {snow::kTemperatureIndex, snow::kTemperatureIndexRadiation}) {
      SCOPED_TRACE(std::string(firn ? "firn" : "ice") + ", glacier method " + std::to_string(method));
      Cover cover;
      double input = 0, output = 0, glacier = 0;
      for (int step = 1; step <= 150; ++step) {
        const float T = static_cast<float>(-1 + 7 * std::sin(step * 0.9) + 4 * std::sin(step * 0.05));
        const float P = step % 3 == 0 ? 0.0f : static_cast<float>(std::fmod(step * 7.3, 13.0));
        const float G = static_cast<float>(std::fmod(step * 37.0, 200.0));
        const snow::GlacierResult r =
            snow::GlacierCell(cover, T, P, G, firn, Degree(), Glacier(method), snow::ForStep(1, 0, 0.01f, 0.02f));
        input += P;
        glacier += r.glacier;
        output += r.outflow + (firn ? r.firn : r.ice);
      }
      EXPECT_GT(glacier, 0);
      EXPECT_NEAR(input + glacier, output + cover.SSNOW + cover.SLIQ, 1e-3 * (1 + input / 1000));
    }
  }
}

}  // namespace
