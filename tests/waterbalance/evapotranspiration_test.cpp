// The arithmetic of potential evapotranspiration against published and hand-worked
// numbers: Penman-Monteith (FAO-56 Example 19), its layers and parts, the radiation
// inputs, the sunshine threshold and the simple methods.

#include "waterbalance/evapotranspiration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace et = evapotranspiration;
constexpr float N = -9999;

// One layer of full cover with the given values.
et::LayerCell Layer(float LAI, float VCF, float rsc, float z0, float rsi = 20) {
  return et::LayerCell{1, VCF, LAI, rsc, z0, rsi};
}

std::vector<et::LayerTerms> Prepare(const std::vector<et::LayerCell>& layers, const et::CellAir& air, bool lake = false,
                                    float z0OpenWater = 0.001f) {
  std::vector<et::LayerTerms> terms(layers.size());
  et::PrepareLayers(layers, air, et::Canopy{}, N, lake, z0OpenWater, terms);
  return terms;
}

double LogResistance(double z0, double u) { return 4.72 * std::pow(std::log(20 / z0), 2) / (1 + 0.54 * u); }

// ---------------------------------------------------------------------------
// Penman-Monteith

TEST(PenmanMonteith, Fao56Example19HourlyGrassWithin3Percent) {
  // FAO-56 Example 19 (N'Diaye, Senegal, 1 October, 14-15 h): T 38 degC, RH 52 %,
  // u2 3.3 m/s, Rn - G = 1.574 MJ/m2 per hour, elevation 8 m; published ETo 0.63 mm/h.
  // Mapping: one layer of full cover (VCF 1, LAI 50, so 1 - exp(-0.3 LAI) = 1 and
  // rs = 70 / (1 - 0.6^50) = 70 s/m, the canopy resistance of the reference grass), the
  // net radiation from the grid (1.574e6 J / 3600 = 437.22 Wh/m2, the whole hour by
  // day), z0 chosen so that 4.72 ln(20/z0)^2 / (1 + 0.54 u) = 208/u = 63.03 s/m:
  // z0 = 20 / exp(sqrt(63.03 x 2.782 / 4.72)) = 0.04508 m.
  // By hand: es = 6.1078 exp(17.269 x 38 / 275.3) = 66.24 hPa, ea = 34.45 hPa,
  // VPD = 31.79 hPa; Delta = 25029 exp(17.26 x 38 / 275.3) / 275.3^2 = 3.577 hPa/K;
  // p = 1013 exp(-8 / (7991 + 29.33 x 38)) = 1012.1 hPa; gamma = 1.6158 p /
  // (2500.8 - 2.372 x 38) = 0.6784 hPa/K; G = 5.273; L = 694.67 - 0.6589 x 38 =
  // 669.63 Wh/m2 per mm, Rn = 0.6529 mm; A = 0.216876 x 60 x 60 x 31.79 / 311.15 /
  // 63.03 = 1.2656 mm; ET = (1.2656 + 0.6529 x 5.273) / (5.273 + 1 + 70/63.03) = 0.638 mm.
  const double u = 3.3;
  const double z0 = 20 / std::exp(std::sqrt(208 / u * (1 + 0.54 * u) / 4.72));
  et::CellAir air;
  air.elevation = 8;
  air.relativeHumidity = 0.52f;
  air.wind = static_cast<float>(u);
  air.radiation = 1.574e6f / 3600;
  air.rse = 1e9f;  // no soil evaporation to speak of
  const et::StepTerms step{60, 5.67e-8 * 60 / 60, 0.25f, true};
  const std::vector<et::LayerTerms> terms = Prepare({Layer(50, 1, 70, static_cast<float>(z0))}, air);
  EXPECT_NEAR(terms[0].ra, 208 / u, 1e-3);
  EXPECT_NEAR(terms[0].rsDay, 70, 1e-6);
  std::vector<et::LayerOutput> out(2);
  et::PenmanMonteithCell(air, step, et::Parts{38, 38, 1, 0}, terms, out);
  EXPECT_NEAR(out[1].ETP, 0.638, 0.001);
  EXPECT_NEAR(out[1].ETP, 0.63, 0.03 * 0.63);
}

TEST(PenmanMonteith, DailyStepIsTheSumOfTheDayAndTheNightPart) {
  // Day share 0.6 with the day temperature, night share 0.4 with the night one.
  et::CellAir air;
  air.relativeHumidity = 0.6f;
  air.wind = 2;
  air.SSD = 0.5;
  air.RSn = 3000;
  air.rse = 200;
  const et::StepTerms step{1440, 5.67e-8 * 1440 / 60, 0.25f, false};
  const std::vector<et::LayerTerms> terms = Prepare({Layer(3, 0.9f, 70, 0.1f)}, air);
  std::vector<et::LayerOutput> out(2);
  const float EVAP = et::PenmanMonteithCell(air, step, et::Parts{24, 14, 0.6, 0.4}, terms, out);

  float RpassDay = 0;
  float RpassNight = 0;
  const et::LayerRates day = et::LayerPart(et::AirOfPart(air, step, 24, 0.6, true), terms[0], true, RpassDay, 200);
  const et::LayerRates night =
      et::LayerPart(et::AirOfPart(air, step, 14, 0.4, false), terms[0], false, RpassNight, 200);
  EXPECT_EQ(out[1].ETP, day.transpiration + night.transpiration);
  EXPECT_EQ(out[1].EIP, day.interception + night.interception);
  EXPECT_EQ(EVAP, day.soil + night.soil);
  EXPECT_EQ(out[0].ETP, out[1].ETP + EVAP);
  EXPECT_EQ(out[0].EIP, out[1].EIP);
  EXPECT_GT(day.transpiration, night.transpiration);
  EXPECT_GT(EVAP, 0);
}

TEST(PenmanMonteith, HourlyNightStepClipsToZero) {
  // Only the night part: Rn = -Lnet/L < 0; with saturated air there is no vapour
  // deficit, so the transpiration is the negative radiation term, raised to 0.
  et::CellAir air;
  air.relativeHumidity = 1;
  air.wind = 1;
  air.SSD = 0.5;
  air.rse = 200;
  const et::StepTerms step{60, 5.67e-8 * 60 / 60, 0.25f, false};
  const std::vector<et::LayerTerms> terms = Prepare({Layer(3, 0.9f, 70, 0.1f)}, air);
  const et::PartAir night = et::AirOfPart(air, step, 10, 1, false);
  EXPECT_LT(night.Rn, 0);
  EXPECT_EQ(night.aero, 0);
  float Rpass = 0;
  EXPECT_LT(et::LayerPart(night, terms[0], false, Rpass, 200).transpiration, 0);
  EXPECT_EQ(Rpass, 0);
  std::vector<et::LayerOutput> out(2);
  const float EVAP = et::PenmanMonteithCell(air, step, et::Parts{10, 10, 0.005, 0.995}, terms, out);
  EXPECT_EQ(out[1].ETP, 0);
  EXPECT_EQ(out[1].EIP, 0);
  EXPECT_EQ(EVAP, 0);
}

TEST(PenmanMonteith, SurfaceAndAerodynamicResistanceOfALayer) {
  et::CellAir air;
  air.wind = 2;  // 1 + 0.54 u = 2.08
  struct Case {
    const char* name;
    et::LayerCell layer;
    double ra, rsDay, rsNight;
  };
  const std::vector<Case> cases = {
      {"LAI 0 with a canopy resistance", Layer(0, 0.9f, 70, 0.1f), LogResistance(0.1, 2), 2500, 2500},
      {"LAI 0 without", Layer(0, 0.9f, 0, 0.1f), LogResistance(0.1, 2), 0, 0},
      {"no cover", Layer(3, 0, 70, 0.1f), LogResistance(0.1, 2), 2500, 2500},
      {"leaves without a canopy resistance", Layer(3, 0.9f, 0, 0.1f), LogResistance(0.1, 2), 0, 0},
      // rs = 70 / (1 - 0.6^2.7) by day, 1 / (0.0004 x 2.7) at night.
      {"leaves", Layer(3, 0.9f, 70, 0.1f), LogResistance(0.1, 2), 70 / (1 - std::pow(0.6, 3.0f * 0.9f)),
       1 / (0.0004 * 3 * 0.9f)},
      // z0 = 2 keeps the log law (4.72 ln(10)^2 / 2.08 = 12.031), 2.01 takes 25 / 2.08 = 12.019.
      {"z0 2", Layer(3, 0.9f, 70, 2), LogResistance(2, 2), 70 / (1 - std::pow(0.6, 3.0f * 0.9f)),
       1 / (0.0004 * 3 * 0.9f)},
      {"z0 2.01", Layer(3, 0.9f, 70, 2.01f), 25 / 2.08, 70 / (1 - std::pow(0.6, 3.0f * 0.9f)), 1 / (0.0004 * 3 * 0.9f)},
      // A roughness of 0 would divide by zero in the log law: it is taken at 0.0001 m.
      {"z0 0", Layer(3, 0.9f, 70, 0), LogResistance(0.0001, 2), 70 / (1 - std::pow(0.6, 3.0f * 0.9f)),
       1 / (0.0004 * 3 * 0.9f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const et::LayerTerms t = Prepare({c.layer}, air)[0];
    EXPECT_NEAR(t.ra, c.ra, 1e-4);
    EXPECT_NEAR(t.rsDay, c.rsDay, 1e-4);
    EXPECT_NEAR(t.rsNight, c.rsNight, 1e-4);
  }
  EXPECT_NEAR(LogResistance(2, 2), 12.031, 1e-3);
  EXPECT_NEAR(25 / 2.08, 12.019, 1e-3);
}

TEST(PenmanMonteith, ALakeCellIsOpenWaterInItsLowestLayer) {
  // No canopy, rs 0, the open-water z0: transpiration A/(G + 1) per part, no
  // interception and no soil part.
  et::CellAir air;
  air.relativeHumidity = 0.5f;
  air.wind = 3;
  air.SSD = 0.5;
  air.RSn = 3000;
  air.rse = 200;
  const et::StepTerms step{1440, 5.67e-8 * 1440 / 60, 0.25f, false};
  const std::vector<et::LayerTerms> terms = Prepare({Layer(3, 0.9f, 70, 0.1f)}, air, true, 0.001f);
  ASSERT_TRUE(terms[0].openWater);
  EXPECT_NEAR(terms[0].ra, LogResistance(0.001, 3), 1e-5);  // z0 as a float
  EXPECT_EQ(terms[0].rsDay, 0);
  std::vector<et::LayerOutput> out(2);
  const float EVAP = et::PenmanMonteithCell(air, step, et::Parts{20, 12, 0.6, 0.4}, terms, out);
  const et::PartAir day = et::AirOfPart(air, step, 20, 0.6, true);
  const et::PartAir night = et::AirOfPart(air, step, 12, 0.4, false);
  const float dayRate = static_cast<float>(day.aero / terms[0].ra / (day.G + 1));
  const float nightRate = static_cast<float>(night.aero / terms[0].ra / (night.G + 1));
  EXPECT_FLOAT_EQ(out[1].ETP, dayRate + nightRate);
  EXPECT_EQ(out[1].EIP, 0);
  EXPECT_EQ(EVAP, 0);
}

TEST(PenmanMonteith, EmptyLayersAreTransparent) {
  // Three layers, layer 2 empty (no land use, nodata leaf area): it adds no leaf area
  // above layer 3, passes the radiation of layer 1 on, and only layer 3 gives a soil part.
  et::CellAir air;
  air.relativeHumidity = 0.6f;
  air.wind = 2;
  air.SSD = 0.5;
  air.RSn = 4000;
  air.rse = 200;
  const et::StepTerms step{1440, 5.67e-8 * 1440 / 60, 0.25f, false};
  const std::vector<et::LayerCell> layers = {Layer(4, 0.8f, 100, 1.5f), et::LayerCell{N, N, N, N, N, N},
                                             Layer(2, 0.7f, 70, 0.1f)};
  const std::vector<et::LayerTerms> terms = Prepare(layers, air);
  EXPECT_TRUE(terms[0].top);
  EXPECT_FALSE(terms[0].lowest);
  EXPECT_FALSE(terms[1].present);
  EXPECT_TRUE(terms[2].lowest);
  const double ra1 = LogResistance(1.5, 2);
  EXPECT_NEAR(terms[0].ra, ra1, 1e-5);
  EXPECT_NEAR(terms[2].ra, ra1 + 10 * 4, 1e-5);  // LAI_scale x the leaf area of layer 1 alone

  std::vector<et::LayerOutput> out(4);
  const float EVAP = et::PenmanMonteithCell(air, step, et::Parts{20, 12, 0.6, 0.4}, terms, out);
  EXPECT_EQ(out[2].ETP, 0);
  EXPECT_EQ(out[2].EIP, 0);
  // By hand for the day part: layer 3 receives what layer 1 passes.
  const et::PartAir day = et::AirOfPart(air, step, 20, 0.6, true);
  const float Rabs1 = static_cast<float>(0.8f * day.Rn * (1 - std::exp(-0.3 * 4)));
  const float pass1 = static_cast<float>(day.Rn - Rabs1);
  const float Rabs3 = static_cast<float>(pass1 * 0.7f * (1 - std::exp(-0.3 * 2)));
  float Rpass = 0;
  et::LayerPart(day, terms[0], true, Rpass, 200);
  EXPECT_EQ(Rpass, pass1);
  const et::LayerRates third = et::LayerPart(day, terms[2], true, Rpass, 200);
  EXPECT_EQ(Rpass, pass1 - Rabs3);
  EXPECT_GT(third.soil, 0);
  EXPECT_GT(EVAP, 0);
  EXPECT_FLOAT_EQ(out[0].ETP, out[1].ETP + out[3].ETP + EVAP);

  // Layer 1 empty: layer 2 meets the radiation and takes its resistance from its own
  // roughness, never 0.
  const std::vector<et::LayerTerms> below = Prepare({et::LayerCell{N, N, N, N, N, N}, Layer(2, 0.7f, 70, 0.1f)}, air);
  EXPECT_TRUE(below[1].top);
  EXPECT_NEAR(below[1].ra, LogResistance(0.1, 2), 1e-5);
  std::vector<et::LayerOutput> two(3);
  et::PenmanMonteithCell(air, step, et::Parts{20, 12, 0.6, 0.4}, below, two);
  EXPECT_GT(two[2].ETP, 0);
}

TEST(PenmanMonteith, NetRadiationIsSharedBetweenTheParts) {
  // The step's net radiation counts once: the day part takes 0.6 of it, the night 0.4.
  et::CellAir air;
  air.relativeHumidity = 0.6f;
  air.radiation = 2000;
  const et::StepTerms step{1440, 5.67e-8 * 1440 / 60, 0.25f, true};
  const et::PartAir day = et::AirOfPart(air, step, 20, 0.6, true);
  const et::PartAir night = et::AirOfPart(air, step, 20, 0.4, false);
  const double L = 694.67 - 0.6589 * 20;
  EXPECT_NEAR(day.Rn, 2000 * 0.6 / L, 1e-12);
  EXPECT_NEAR(day.Rn + night.Rn, 2000 / L, 1e-12);
}

// The saturation vapour pressure is the long-double expression rounded to float, bit
// for bit: a sample of the floats of [-1e6, 1e6] (every 613th bit pattern, through the
// range around the pole at -237.3 where only the long-double path is taken), every
// float of a dense band, and the edges and odd values.
TEST(PenmanMonteith, SaturationVapourPressureMatchesLongDouble) {
  const auto reference = [](float T) {
    const long double t = T;
    return static_cast<float>(6.1078L * std::exp(17.269L * t / (237.3L + t)));
  };
  std::int64_t mismatches = 0;
  float first = 0;
  const auto check = [&](float T) {
    const float expected = reference(T);
    const float got = et::SaturationVapourPressure(T);
    if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(expected) && mismatches++ == 0) first = T;
  };
  const std::uint32_t top = std::bit_cast<std::uint32_t>(1e6f);
  for (std::uint32_t bits = 0; bits <= top; bits += 613) {
    check(std::bit_cast<float>(bits));
    check(-std::bit_cast<float>(bits));
  }
  for (float T = 19.99f; T <= 20.01f; T = std::nextafter(T, 100.0f)) check(T);
  for (float T : {-100.0f, std::nextafter(-100.0f, -200.0f), -500.0f, std::nextafter(-500.0f, 0.0f), -237.3f, 0.0f,
                  -0.0f, 1e-30f, -1e-30f, -9999.0f, 3e38f, -3e38f, INFINITY, -INFINITY})
    check(T);
  EXPECT_EQ(mismatches, 0) << "first at T = " << first;
  EXPECT_TRUE(std::isnan(et::SaturationVapourPressure(std::nanf(""))));
}

TEST(PenmanMonteith, SaturationVapourPressureAndLongStepTemperatures) {
  EXPECT_FLOAT_EQ(et::SaturationVapourPressure(0), 6.1078f);
  EXPECT_NEAR(et::SaturationVapourPressure(20), 23.380, 1e-3);
  // f = exp(-500/2000) = 0.7788, dT = f x 6 x 0.8 = 3.738; s + ds = 0.6.
  const et::DayNight t = et::DayAndNightTemperature(10, 10, 500, 2000, 6, 0.8, 0.5f, 0.1f);
  EXPECT_NEAR(t.day, 10 + 0.6 * 3.738, 1e-3);
  EXPECT_NEAR(t.night, 10 - 0.4 * 3.738, 1e-3);
  // Amplitude: the 16th takes the month's value; the 1st of a 31-day month lies
  // 16.5 / 30.5 of the way from the month before.
  std::vector<float> amp(14, 0);
  amp[6] = 4;
  amp[7] = 8;
  EXPECT_DOUBLE_EQ(et::TemperatureAmplitude(amp.data(), 16, 7), 8);
  EXPECT_NEAR(et::TemperatureAmplitude(amp.data(), 1, 7), 4 + 4 * 16.5 / 30.5, 1e-12);
}

// ---------------------------------------------------------------------------
// Penman-Monteith for the cell loop: bit for bit what the plain formula gives

// The bits of a value, so that 0 and -0 and every rounding count.
template <typename T>
auto Bits(T x) {
  if constexpr (sizeof(T) == 4)
    return std::bit_cast<std::uint32_t>(x);
  else
    return std::bit_cast<std::uint64_t>(x);
}

// The airs of the table: pressure or elevation, vapour pressure or humidity.
std::vector<et::CellAir> AirsOfTheTable() {
  std::vector<et::CellAir> airs;
  for (int v = 0; v < 6; ++v) {
    et::CellAir air;
    air.elevation = 137.5 * v;
    air.hasPressure = v % 3 == 2;
    air.pressure = 1002.7f - 31.3f * static_cast<float>(v);
    air.hasVapourPressure = v % 2 == 1;
    air.vapourPressure = 3.1f + 4.7f * static_cast<float>(v);  // above es in the cold rows: no deficit
    air.relativeHumidity = 0.17f * static_cast<float>(v);
    air.wind = 0.3f + 1.9f * static_cast<float>(v);
    air.radiation = -211.0f + 1717.0f * static_cast<float>(v);
    air.SSD = v / 5.0;
    air.RSn = 611.3 * v;
    air.rse = 37.0f + 113.0f * static_cast<float>(v);
    airs.push_back(air);
  }
  return airs;
}

const std::vector<double> kTemperatures = {-23.7, -5.25, -0.0, 0.0, 0.1, 7.3, 18.0, 24.55, 39.9};

TEST(PenmanMonteithCellLoop, PartTermsAreThoseOfAirOfPart) {
  for (const bool net : {false, true}) {
    const et::StepTerms step{net ? 60.0f : 1440.0f, 5.67e-8 * (net ? 60 : 1440) / 60, 0.23f, net};
    for (const double dayShare : {0.0, 0.005, 0.01, 0.3125, 0.62, 0.99, 1.0}) {
      const double nightShare = 1 - dayShare;
      const et::StepParts parts = et::PartsOfStep(step, dayShare, nightShare);
      EXPECT_EQ(parts.day, dayShare >= 0.01);
      EXPECT_EQ(parts.night, nightShare >= 0.01);
      for (const et::CellAir& air : AirsOfTheTable()) {
        for (const double T : kTemperatures) {
          const et::TemperatureAir t = et::AirOfTemperature(air, T);
          const double cloud = step.a + parts.diffuse * air.SSD;
          for (const bool day : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "net " << net << ", day share " << dayShare << ", T " << T
                                              << ", elevation " << air.elevation << ", day " << day);
            const double share = day ? dayShare : nightShare;
            const et::PartAir plain = et::AirOfPart(air, step, T, share, day);
            const et::PartAir loop =
                et::AirOfPart(air, step, t, cloud, share, day ? parts.dayAero : parts.nightAero, day);
            EXPECT_EQ(Bits(loop.G), Bits(plain.G));
            EXPECT_EQ(Bits(loop.aero), Bits(plain.aero));
            EXPECT_EQ(Bits(loop.Rn), Bits(plain.Rn));
          }
        }
      }
    }
  }
}

TEST(PenmanMonteithCellLoop, CellsAreThoseOfPenmanMonteithCell) {
  // Stacks of one to three layers: full and sparse cover, empty and transparent
  // layers, leafless layers with and without a canopy resistance, rough tops.
  const std::vector<std::vector<et::LayerCell>> stacks = {
      {Layer(3, 0.9f, 70, 0.1f)},
      {Layer(0, 0.5f, 70, 0.01f)},
      {Layer(1.5f, 0, 0, 2.5f)},
      {Layer(4.2f, 0.8f, 60, 1), Layer(1.3f, 0.6f, 120, 0.3f, 35)},
      {et::LayerCell{N, 0.7f, 2, 50, 0.5f, 20}, Layer(2, 0.7f, 90, 0.05f)},
      {Layer(5, 1, 45, 0.0f), Layer(N, 0.4f, 100, 0.2f), Layer(0.7f, 0.3f, 0, 0.02f, 15)},
      {Layer(2.2f, 0.65f, 80, 3), Layer(1.1f, 0.5f, 150, 0.4f), Layer(0.4f, 0.9f, 200, 0.01f, 50)},
  };
  for (const bool net : {false, true}) {
    const et::StepTerms step{net ? 180.0f : 1440.0f, 5.67e-8 * (net ? 180 : 1440) / 60, 0.31f, net};
    for (const double dayShare : {0.0, 0.004, 0.45, 1.0}) {
      const double nightShare = 1 - dayShare;
      const et::StepParts parts = et::PartsOfStep(step, dayShare, nightShare);
      for (const et::CellAir& air : AirsOfTheTable()) {
        for (std::size_t s = 0; s < stacks.size(); ++s) {
          for (const bool lake : {false, true}) {
            std::vector<et::LayerTerms> terms(stacks[s].size());
            et::PrepareLayers(stacks[s], air, et::Canopy{0.45, 7.5}, N, lake, 0.0002f, terms);
            for (const double Tday : kTemperatures) {
              // The night as warm as the day (shared terms), or cooler, or -0 against 0.
              for (const double Tnight : {Tday, Tday - 6.5, Tday == 0 ? -Tday : Tday + 1}) {
                SCOPED_TRACE(::testing::Message()
                             << "net " << net << ", day share " << dayShare << ", stack " << s << ", lake " << lake
                             << ", T " << Tday << "/" << Tnight << ", elevation " << air.elevation);
                std::vector<et::LayerOutput> plain(terms.size() + 1);
                std::vector<et::LayerOutput> loop(terms.size() + 1);
                const float EVAP =
                    et::PenmanMonteithCell(air, step, et::Parts{Tday, Tnight, dayShare, nightShare}, terms, plain);
                EXPECT_EQ(Bits(et::PenmanMonteithCell(air, step, parts, Tday, Tnight, terms, loop)), Bits(EVAP));
                for (std::size_t k = 0; k < plain.size(); ++k) {
                  EXPECT_EQ(Bits(loop[k].ETP), Bits(plain[k].ETP)) << "layer " << k;
                  EXPECT_EQ(Bits(loop[k].EIP), Bits(plain[k].EIP)) << "layer " << k;
                }
              }
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The sunshine threshold

TEST(SunshineThreshold, RootsTurningPointsAndFailures) {
  float x1 = 0;
  float x2 = 0;
  EXPECT_EQ(et::SolveQuadratic(-3, 2, x1, x2), 2);  // (x - 1)(x - 2)
  EXPECT_FLOAT_EQ(x1, 1);
  EXPECT_FLOAT_EQ(x2, 2);
  EXPECT_EQ(et::SolveQuadratic(-2, 1, x1, x2), 1);
  EXPECT_FLOAT_EQ(x1, 1);
  EXPECT_EQ(et::SolveQuadratic(0, 1, x1, x2), 0);
  EXPECT_EQ(x1, 0);

  struct Case {
    const char* name;
    float CS0, CS1, CS2, CS3;
    et::Threshold::Status status;
    double e0;
  };
  const std::vector<Case> cases = {
      // Turning points of 0.072 - 0.808 e + 1.749 e^2 - 0.239 e^3: roots of
      // x^2 - 4.8787 x + 1.1269, so 2.4393 -+ sqrt(4.8234) = 0.2431 and 4.6356; the
      // larger is outside [0, 1].
      {"recommended", 0.072f, -0.808f, 1.749f, -0.239f, et::Threshold::kFound, 0.2431},
      {"linear, -CS0/CS1 = 0.5", -0.5f, 1, 0, 0, et::Threshold::kFound, 0.5},
      {"linear, -CS0/CS1 = 1.2", -1.2f, 1, 0, 0, et::Threshold::kNoRoot, 0},
      // CS3 = 0: roots of CS2 e^2 + CS1 e + CS0, here (e - 0.2)(e - 3).
      {"quadratic", 0.6f, -3.2f, 1, 0, et::Threshold::kFound, 0.2},
      {"no relation", 0.3f, 0, 0, 0, et::Threshold::kNoRelation, 0},
      {"no real turning point", 0, 1, 0, 1, et::Threshold::kNoRoot, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const et::Threshold t = et::SunshineThreshold(c.CS0, c.CS1, c.CS2, c.CS3);
    EXPECT_EQ(t.status, c.status);
    if (c.status == et::Threshold::kFound) {
      EXPECT_NEAR(t.e0, c.e0, 1e-4);
    }
  }
}

// ---------------------------------------------------------------------------
// Radiation inputs

TEST(Radiation, ClearSkySumAtTransmissivityOne) {
  const std::vector<float> sines = {0.2f, 0.6f, 0.8f, 0.6f, 0.2f};
  double expected = 0;
  for (float s : sines) expected += 1367 * 1.5f * s;
  EXPECT_NEAR(et::ClearSkyRadiation(sines, 1.5f, 1), expected, 1e-6);
  // At 0.7 each sub-step loses 0.7^(0.9576 / sin h).
  EXPECT_NEAR(et::ClearSkyRadiation(std::vector<float>{0.5f}, 1, 0.7f), 1367 * std::pow(0.7, 970.0 / 1013 / 0.5f) * 0.5,
              1e-4);  // tau as a float
  // A sub-step with the sun on or below the horizon adds nothing.
  EXPECT_EQ(et::ClearSkyRadiation(std::vector<float>{0, -0.1f}, 1, 0.7f), 0);
}

TEST(Radiation, SunshineRadiationAndTheExposureCorrection) {
  et::RadiationCoefficients k;
  k.a = 0.25f;
  k.b = 0.5f;
  k.c = 0.25f;
  k.d = 0;
  k.CS0 = 0.072f;
  k.CS1 = -0.808f;
  k.CS2 = 1.749f;
  k.CS3 = -0.239f;
  k.e0 = 0.2431f;
  const double RGmax = 6000;
  const double cap = 1260 * 24 * 0.6;
  struct Case {
    const char* name;
    et::RadiationInputs in;
    double SSD, e, RGEX;
  };
  // SSD 0.4: e = 0.25 + 0.2 + 0.04 = 0.49.
  const double e04 = 0.25 + 0.5 * 0.4f + 0.25 * (0.4f * 0.4f);
  // e = 3000/6000 = 0.5: SSD = 0.072 - 0.404 + 0.43725 - 0.0298750 = 0.075375.
  const double ssd05 = 0.072f - 0.808f * 0.5 + 1.749f * 0.25 - 0.239f * 0.125;
  const std::vector<Case> cases = {
      {"sunshine only", {true, 0.4f, false, 0, false, 1}, 0.4f, e04, RGmax * e04},
      {"sunshine only, corrected by 1.3",
       {true, 0.4f, false, 0, true, 1.3f},
       0.4f,
       e04,
       RGmax * (0.25f + 1.3f * (0.5f * 0.4f + 0.25f * (0.4f * 0.4f)))},
      {"radiation, factor 1", {false, 0, true, 3000, true, 1}, ssd05, 0.5, 3000},
      {"radiation, factor 1.2",
       {false, 0, true, 3000, true, 1.2f},
       ssd05,
       0.5,
       3000 * (1 + ssd05 * (1 - 0.25f) * (1.2f - 1))},
      {"radiation below the threshold", {false, 0, true, 1200, false, 1}, 0, 0.2, 1200},
      {"radiation above the cap", {false, 0, true, 30000, false, 1}, 1, 5, cap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const et::CellRadiation r = et::RadiationOfCell(c.in, k, RGmax, cap);
    EXPECT_NEAR(r.SSD, c.SSD, 1e-6);
    EXPECT_NEAR(r.e, c.e, 1e-6);
    EXPECT_NEAR(r.RGEX, c.RGEX, 1e-3);
  }
  // Without a clear-sky radiation (polar night, a very low sun) nothing is known.
  const et::CellRadiation none = et::RadiationOfCell({false, 0, true, 100, false, 1}, k, 0, cap);
  EXPECT_EQ(none.SSD, 0);
  EXPECT_EQ(none.e, 0);
}

// ---------------------------------------------------------------------------
// Simple methods

TEST(SimpleMethods, PublishedDailyRates) {
  // HAMON: es(20) = 23.380 hPa; 23.380 x 216.7 x 2 x 0.1651 x 1.2 x 0.5 / 293.3 = 3.42.
  EXPECT_NEAR(et::Hamon(20, 1.2, 0.5), 3.42, 0.005);
  // WENDLING: (0.36 x 5555.6 x 0.87 + 93) x 42 / (150 x 143) = 3.59.
  EXPECT_NEAR(et::Wendling(20, 5555.6, 0.23f, 1), 3.59, 0.005);
  // HAUDE: es = 6.11 exp(17.62 x 20 / 263.12) = 23.32 hPa; x 0.29 x (1 - 0.5) = 3.38.
  EXPECT_NEAR(et::Haude(20, true, 0.5f, 0, 0.29f), 3.38, 0.005);
  // The same from the vapour pressure: f = 11.66 / 23.32 = 0.5.
  EXPECT_NEAR(et::Haude(20, false, 0, 11.659f, 0.29f), 3.38, 0.005);
  // 0 degrees takes the water formula (6.11 hPa), below it the ice formula.
  EXPECT_NEAR(et::Haude(0, true, 0, 0, 1), 6.11, 1e-9);
  EXPECT_NEAR(et::Haude(-5, true, 0, 0, 1), 6.11 * std::exp(22.46 * -5 / 267.46), 1e-9);
  // Dry hot air: 42.4 hPa x 0.4 would be 17 mm; at most 7.
  EXPECT_EQ(et::Haude(30, true, 0, 0, 0.4f), 7);
}

TEST(SimpleMethods, MonthlyFactorBetweenTheMiddlesOfTheMonths) {
  std::vector<float> pec(14, 0);
  pec[0] = pec[12] = 0.6f;  // December
  pec[1] = pec[13] = 1.0f;  // January
  pec[2] = 1.4f;            // February
  struct Case {
    int D, M;
    double expected;
  };
  for (const Case& c : std::vector<Case>{
           {16, 1, 1.0},                    // the 16th: the month's own value
           {1, 1, (0.6 + 1.0) / 2},         // the 1st of a 31-day month: the mean with the month before
           {31, 1, 1.0 + 0.4 * 15 / 30.0},  // on towards February
           {16, 2, 1.4},
           {1, 2, 1.0 + 0.4 * 15 / 27.0},  // February has 28 days
       }) {
    EXPECT_NEAR(et::MonthlyValue(pec.data(), c.D, c.M), c.expected, 1e-6) << c.D << "." << c.M;
  }
}

}  // namespace
