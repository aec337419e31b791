// The evapotranspiration module on a 4 x 5 basin: the checks of its section, the
// grids of its layers, and its steps (Penman-Monteith by day and by the hour, the
// radiation prepared for it, HAMON).

#include "waterbalance/verdunstungsmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/evapotranspiration_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::EtBasin;
using testsupport::EtSection;
using testsupport::Rows;
namespace et = evapotranspiration;

constexpr float N = -9999;

// Takes the label away from the grid table, as if the input were not given.
void Hide(EtBasin& basin, const std::string& label) {
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (basin.table[i].label && *basin.table[i].label == label) basin.table[i].label = "hidden_" + label;
}

int Record(const EtBasin& basin, const std::string& label) {
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (basin.table[i].label && *basin.table[i].label == label) return i;
  return 0;
}

// ---------------------------------------------------------------------------
// Set-up

TEST(EvapotranspirationSetup, ErrorsOfTheSectionAndTheInputs) {
  struct Case {
    const char* name;
    std::function<void(EtSection&)> change;
    int layers;
    std::function<void(EtBasin&)> basinChange;
    int code;
    const char* message;
  };
  const auto none = [](EtBasin&) {};
  const std::vector<Case> cases = {
      {"HAMON with two layers", [](EtSection& s) { s.method = 2; }, 2, none, 44,
       "for unlayered Vegetation. Actual parameters: method: 2, number of layers: 2"},
      {"WENDLING in 720-minute steps", [](EtSection& s) { s.method = 3, s.interval = 720; }, 1, none, 44,
       "The actual time step is less than 1440 min.\nactual parameters: method: 3, timestep: 720 minutes"},
      {"HAUDE in hourly steps", [](EtSection& s) { s.method = 4, s.interval = 60; }, 1, none, 44,
       "for daily time steps or larger"},
      {"a method outside 1..4", [](EtSection& s) { s.method = 5; }, 1, none, 44,
       "must be 1 (Penman-Monteith), 2 (HAMON), 3 (WENDLING) or 4 (HAUDE).\nactual parameters: method: 5"},
      {"eleven PEC values and a word", [](EtSection& s) { s.pec = "1 1 1 1 1 1 1 1 1 1 1 PEC"; }, 1, none, 45,
       "there have to be 12 (monthly) values for the PEC-parameter for \nHAMON-evaporation in the control file."},
      // Eleven values take the twelfth from the fh line: the shortage shows at fk.
      {"eleven PEC values", [](EtSection& s) { s.pec = "1 1 1 1 1 1 1 1 1 1 1"; }, 1, none, 17,
       "fk - Coastfactor (WENDLING) for"},
      // The text after the twelfth PEC value is read as the first fh value.
      {"a comment after the PEC values", [](EtSection& s) { s.pec += "   PEC"; }, 1, none, 45,
       "values for the fh-parameter"},
      // And the one after the twelfth fh value as fk.
      {"a comment after the fh values", [](EtSection& s) { s.fh += "   fh"; }, 1, none, 17,
       "error in control file, fk - Coastfactor (WENDLING) forevapotranspirationnot found!"},
      {"a of 0.049", [](EtSection& s) { s.abcd = "0.049 0.951 0 0"; }, 1, none, 10,
       "Anteil diffuser Strahlung an max. moegl. Strahlung ist mit 0.049 zu klein (0.05 ... 0.5)\n"},
      {"a of 0.51", [](EtSection& s) { s.abcd = "0.51 0.49 0 0"; }, 1, none, 10, "0.51 zu gross (0.05 ... 0.5)\n"},
      {"a + b + c + d = 1.02", [](EtSection& s) { s.abcd = "0.25 0.77 0 0"; }, 1, none, 10,
       " derzeitige Summe: 0.25 + 0.77 + 0 + 0 = 1.02\n"},
      {"a linear sunshine with -CS0/CS1 = 1.2", [](EtSection& s) { s.cs = "-1.2 1 0 0"; }, 1, none, 10,
       "Es wurde keine Nullstelle zwischen 0 und 1 gefunden!\nCS[0]=-1.2, CS[1]=1, CS[2]=0, CS[3]=0\n\nBesser"},
      {"no relation of sunshine to radiation", [](EtSection& s) { s.cs = "0.5 0 0 0"; }, 1, none, 10,
       "Es muss mindestens eine lineare Beziehung hergestellt werden"},
      {"s above 1", [](EtSection& s) { s.share = "1.1 0"; }, 1, none, 10, "gelesen: Amplitude_Anteil_Tag: 1.1"},
      {"s without dtj", [](EtSection& s) { s.share = "0.5"; }, 1, none, 10,
       "Fehler beim Lesen der Aufteilungsrate der Temperaturamplitude"},
      {"no radiation and no sunshine", [](EtSection&) {}, 1, [](EtBasin& b) { Hide(b, "global_radiation"); }, 46,
       "Sonnenscheindauer (SSD, in 1/1)  bzw.  Globalstrahlung  (RG, in Wh/m^2).\n"},
      {"no humidity", [](EtSection&) {}, 1, [](EtBasin& b) { Hide(b, "air_humidity"); }, 46,
       "Dampfdruck (e, in mbar) bzw. relative Luftfeuchtigkeit (RLF, in 1/1).\n"},
      {"no wind", [](EtSection&) {}, 1, [](EtBasin& b) { Hide(b, "wind_speed"); }, 33,
       "wind_speed not found in memory"},
      {"no night temperature for a daily step", [](EtSection&) {}, 1, [](EtBasin& b) { Hide(b, "temperature_night"); },
       33, "temperature_night not found in memory"},
      {"a layer name without a dot", [](EtSection& s) { s.etpName = "etp"; }, 1, none, 17, "_Layer_<k>.<extension>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EtBasin basin(c.layers);
    c.basinChange(basin);
    EtSection section;
    c.change(section);
    int status = 0;
    auto module = basin.Make(section, status);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(status, c.code);
    EXPECT_THAT(basin.messages.str(), HasSubstr(c.message));
  }
}

TEST(EvapotranspirationSetup, AcceptedLimitsThresholdAndGrids) {
  for (const char* abcd : {"0.05 0.95 0 0", "0.5 0.5 0 0", "0.25 0.755 0 0"}) {
    SCOPED_TRACE(abcd);
    EtBasin basin;
    EtSection section;
    section.abcd = abcd;
    int status = 0;
    EXPECT_NE(basin.Make(section, status), nullptr);
    EXPECT_EQ(status, 0);
  }
  // Two layers: grids and names of layers 0..2.
  EtBasin basin(2);
  int status = 0;
  auto module = basin.Make(EtSection{}, status);
  ASSERT_NE(module, nullptr) << basin.messages.str();
  EXPECT_NEAR(module->Threshold(), 0.2431, 1e-4);
  EXPECT_EQ(module->LayerCount(), 2);
  EXPECT_THAT(basin.messages.str(), HasSubstr("file src/waterbalance/verdunstungsmodellklasse.cpp, compiled at "));
  for (const char* label :
       {"pot_transpiration0", "pot_transpiration2", "real_transpiration1", "potential_InterceptionEvap2",
        "potential_evaporation", "real_evaporation", "snow_evaporation", "AspectCorrectedGlobalRadiation", "SSDTemp"})
    EXPECT_NE(Record(basin, label), 0) << label;
  EXPECT_EQ(basin.table[Record(basin, "pot_transpiration2")].fileName, basin.Path("etp_Layer_2.grd"));
  EXPECT_EQ(basin.table[Record(basin, "AspectCorrectedGlobalRadiation")].fileName, "correctedradiation");
  EXPECT_EQ(basin.Grid("SSDTemp")[1][1], N);
  const std::string header = testsupport::ReadFile(basin.Path("etp_Layer_1.stat"));
  EXPECT_THAT(header, HasSubstr("pot_transpiration1(Penman/Monteith)__submodel:evapotranspiration\n"));
  module->ClearMemory();
  EXPECT_EQ(Record(basin, "pot_transpiration0"), 0);
  EXPECT_EQ(Record(basin, "SSDTemp"), 0);
}

// ---------------------------------------------------------------------------
// Steps

TEST(EvapotranspirationStep, DailyPenmanMonteithOfEveryBasinCell) {
  // One cell outside the basin; the temperature is split into a day and a night part.
  Rows zones = testsupport::Uniform(4, 5, 1);
  zones[0][0] = N;
  EtBasin basin(1, zones);
  int status = 0;
  auto module = basin.Make(EtSection{}, status);
  ASSERT_NE(module, nullptr) << basin.messages.str();
  module->LinkSoilStorageGrids();
  // The step of 21 June ends at 24 h (min_to_int_end 0).
  module->ComputePotentialEvapotranspiration(24, 21, 6, 2000);
  EXPECT_THAT(basin.messages.str(), HasSubstr("  pot. evaptranspir. 21.6.2000 24. h (time of meteo data)\n"));

  const float etp0 = basin.At("pot_transpiration0");
  const float etp1 = basin.At("pot_transpiration1");
  const float evap = basin.At("potential_evaporation");
  EXPECT_GT(etp1, 1);
  EXPECT_LT(etp1, 8);
  EXPECT_GT(evap, 0);
  EXPECT_EQ(etp0, etp1 + evap);
  EXPECT_EQ(basin.At("potential_InterceptionEvap0"), basin.At("potential_InterceptionEvap1"));
  EXPECT_EQ(basin.At("real_transpiration0"), 0);
  EXPECT_EQ(basin.At("pot_transpiration0", 1, 1), N);
  EXPECT_EQ(basin.At("potential_InterceptionEvap1", 1, 1), N);
  // A daily step at 47.5 N in June: day and night both run; the day is warmer.
  EXPECT_GT(basin.At("temperature"), 20);
  EXPECT_LT(basin.At("temperature_night"), 20);
  // No sunshine grid: the sunshine follows from the radiation and the clear sky.
  const float ssd = basin.At("SSDTemp");
  EXPECT_GT(ssd, 0);
  EXPECT_LE(ssd, 1);
  // No exposure factor: the radiation is that of the grid.
  EXPECT_EQ(basin.At("AspectCorrectedGlobalRadiation"), 5000);
  module->ClearMemory();
}

TEST(EvapotranspirationStep, TheExposureFactorCorrectsTheRadiationGrid) {
  struct Case {
    float factor;
    bool changed;
  };
  for (const Case& c : std::vector<Case>{{1, false}, {1.2f, true}}) {
    SCOPED_TRACE(c.factor);
    EtBasin basin;
    FloatGrid& factor = basin.AddGrid("radiation_correction", testsupport::Uniform(4, 5, c.factor));
    int status = 0;
    auto module = basin.Make(EtSection{}, status);
    ASSERT_NE(module, nullptr);
    module->SetRadiationCorrectionGrid(&factor);
    module->ComputePotentialEvapotranspiration(24, 21, 6, 2000);
    const float rgex = basin.At("AspectCorrectedGlobalRadiation");
    EXPECT_EQ(basin.At("global_radiation"), rgex);
    if (c.changed) {
      const double ssd = basin.At("SSDTemp");
      EXPECT_NEAR(rgex, 5000 * (1 + ssd * (1 - 0.25f) * (1.2f - 1)), 0.01);
    } else {
      EXPECT_EQ(rgex, 5000);
    }
  }
}

TEST(EvapotranspirationStep, HourlyNightStepsCarryTheSunshineOfTheDay) {
  // Hourly steps from midnight on: the zone's sunshine is 0.5 before the first day;
  // at the first night step it becomes the mean of the day's cells and steps.
  EtBasin basin;
  basin.Fill("global_radiation", 300);
  EtSection section;
  section.interval = 60;
  int status = 0;
  auto module = basin.Make(section, status);
  ASSERT_NE(module, nullptr) << basin.messages.str();
  module->ComputePotentialEvapotranspiration(1, 21, 6, 2000);
  EXPECT_EQ(basin.At("SSDTemp"), N);
  EXPECT_EQ(basin.At("AspectCorrectedGlobalRadiation"), 0);
  EXPECT_EQ(module->ZoneSunshineMean(1), 0.5);
  EXPECT_GE(basin.At("pot_transpiration1"), 0);

  double sum = 0;
  int count = 0;
  bool dark = false;
  for (int hour = 2; hour <= 23 && !dark; ++hour) {
    module->ComputePotentialEvapotranspiration(hour, 21, 6, 2000);
    const float ssd = basin.At("SSDTemp");
    dark = ssd == N && count > 0;
    if (ssd != N) {
      sum += 20 * static_cast<double>(ssd);  // every cell alike
      count += 20;
    }
  }
  ASSERT_TRUE(dark);
  ASSERT_GT(count, 0);
  EXPECT_NEAR(module->ZoneSunshineMean(1), sum / count, 1e-9);
}

TEST(EvapotranspirationStep, StepsOfSeveralDaysHaveAsManyClearSkySubSteps) {
  // Three days: about 47 daylight hours of sub-steps in June, more than a day holds.
  EtBasin basin;
  basin.Fill("global_radiation", 18000);  // three sunny days
  EtSection section;
  section.interval = 4320;
  int status = 0;
  auto module = basin.Make(section, status);
  ASSERT_NE(module, nullptr) << basin.messages.str();
  module->ComputePotentialEvapotranspiration(24, 21, 6, 2000);
  EXPECT_GT(basin.At("pot_transpiration1"), 0);
  EXPECT_GT(basin.At("SSDTemp"), 0);
}

TEST(EvapotranspirationStep, HamonOnTheSixteenthUsesTheMonthsCoefficient) {
  EtBasin basin;
  EtSection section;
  section.method = 2;
  section.pec = "1 1 1 1 1 1.2 1 1 1 1 1 1";
  int status = 0;
  auto module = basin.Make(section, status);
  ASSERT_NE(module, nullptr) << basin.messages.str();
  module->ComputePotentialEvapotranspiration(24, 16, 6, 2000);
  // 47.5 N on 16 June: the day share of the solar geometry.
  module->DaylightFraction();
  const float expected = static_cast<float>(et::Hamon(20, 1.2, module->DayFraction()));
  EXPECT_FLOAT_EQ(basin.At("pot_transpiration0"), expected);
  for (const char* label : {"pot_transpiration1", "potential_InterceptionEvap0", "potential_InterceptionEvap1"})
    EXPECT_EQ(basin.At(label), expected) << label;
  EXPECT_EQ(basin.At("SSDTemp"), N);  // HAMON prepares no radiation
}

}  // namespace
