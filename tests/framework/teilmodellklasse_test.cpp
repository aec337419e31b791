#include "framework/teilmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ModelError.h"
#include "framework/arithmetic.h"
#include "framework/solar_geometry.h"
#include "framework/tracer_info.h"
#include "support/fixtures.h"

namespace {

using testsupport::ErrorCodeOf;

using ::testing::HasSubstr;
using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

const char* const kControlFile =
    "[snow_model]\n"
    "1 flow control\n"
    "60 minutes\n"
    "[interception_model]\n"
    "0\n"
    "1440\n"
    "[hourly]\n"
    "1\n"
    "60\n"
    "[sixhourly]\n"
    "1\n"
    "360\n"
    "[daily]\n"
    "2\n"
    "1440\n"
    "[twodays]\n"
    "1\n"
    "2880\n"
    "[broken]\n"
    "1\n"
    "[zero_step]\n"
    "1\n"
    "0 minutes\n"
    "[zero_step_off]\n"
    "0\n"
    "0 minutes\n"
    "[last]\n";

// A 4 x 5 basin with its zone grid and "RelCellArea" in the grid table.
class Submodel : public ::testing::Test {
 protected:
  Submodel() : zoneGrid(4, 5), weights(4, 5), rank(31, 0), extents(5) {
    WriteFile(dir / "run.$$$", kControlFile);
    table[1].data = &zoneGrid;
    table[1].label = "[zone_grid]";
    table[2].data = &zoneGrid;
    table[2].label = "[elevation_model]";
    table[3].data = &weights;
    table[3].label = "RelCellArea";
    rank[10] = 1;
    rank[30] = 2;
  }

  SubmodelSettings Settings(float minToIntEnd = 0, int outputInterval = 24) {
    SubmodelSettings s;
    s.messages = &out;
    s.controlFileName = dir / "run.$$$";
    s.outputInterval = outputInterval;
    s.minToIntEnd = minToIntEnd;
    s.outputList = {1, 30};
    s.gridTable = &table;
    s.zones = ZoneTables{&rank, &zones, &extents, 2, 30};
    s.geometry = GridGeometry{5, 4, 0, 0, 0, -9999};
    s.period.end = ModelDate{24, 31, 12, 2024};
    s.coordinates = Coordinates{0, 0, 0, 0};
    return s;
  }

  TempDir dir;
  GridTable table;
  FloatGrid zoneGrid;
  FloatGrid weights;
  std::vector<int> rank;
  std::vector<ZoneRecord> zones = {{}, {0, 0, 10, 0.5, 0}, {0, 0, 30, 0.5, 0}};
  std::vector<RowExtent> extents;
  std::ostringstream out;
};

// Exposes what the module keeps.
class Module : public teilmodellklasse {
 public:
  Module(const std::string& name, const SubmodelSettings& settings) : teilmodellklasse(name, settings) {}
  const FloatGrid* Weights() const { return RelCellArea(); }
  const FloatGrid* ZoneGridOfModule() const { return ZoneGrid(); }
  bool ControlFileOpen() const { return ControlFileHandle() != nullptr; }
  void SetReadStorage(int readStorage) { SetReadStorageSwitch(readStorage); }
  const SubstanceOutputs& Nitrate() const { return Substances()[1]; }
};

TEST_F(Submodel, ConstructorReadsTheSectionHead) {
  Module snow("snow_model", Settings());
  EXPECT_EQ(out.str(), "initializing module snow_model\n");
  EXPECT_EQ(snow.GetFlowControl(), 1);
  EXPECT_EQ(snow.GetTimeInterval(), 60);
  EXPECT_EQ(snow.StepsPerDay(), 24);
  EXPECT_EQ(snow.Weights(), &weights);
  EXPECT_EQ(snow.ZoneGridOfModule(), &zoneGrid);
  EXPECT_EQ(snow.EndKey(), DateKey(2024, 12, 31, 24));
  EXPECT_EQ(snow.OutputList(), (std::vector<int>{1, 30}));
  // A module that is on leaves the file open for the rest of its section.
  EXPECT_TRUE(snow.ControlFileOpen());

  Module off("interception_model", Settings());
  EXPECT_EQ(off.GetFlowControl(), 0);
  EXPECT_FALSE(off.ControlFileOpen());

  // Without a zone map the module is off and reads and prints nothing.
  out.str("");
  SubmodelSettings settings = Settings();
  settings.zones.rank = nullptr;
  settings.controlFileName = dir / "absent.$$$";
  Module none("snow_model", settings);
  EXPECT_EQ(none.GetFlowControl(), 0);
  EXPECT_EQ(out.str(), "");
  none.TimeStep(24, 1, 1, 2024);
  EXPECT_EQ(out.str(), "");
}

TEST_F(Submodel, ConstructorErrors) {
  struct Case {
    std::string module;
    float minToIntEnd;
    std::string controlFile;
    int code;
    std::string message;
  };
  const std::string control = dir / "run.$$$";
  const std::vector<Case> cases = {
      {"daily", 1440, control, 0, "initializing module daily\n"},
      {"daily", 1441, control, 63,
       "initializing module daily\n"
       "\n-------- error --------\n\nthe time step 1440 minutes as given in the section for the module daily "
       "\nis shorter than the parameter min_to_int_end with 1441 minutes\nfrom the [program_output]-section which "
       "gives the shift from \nthe hour entry of meteo-data to the time step end\nthis parameter (the 4-th in the "
       "section [program_output])\nshould be set to 0 if the hour markes the end of the time step\ne.g. like in "
       "\"1984 01 01 24\" for daily time steps -> parameter set to 0\nand it should set to the variable $time, if "
       "the hour marks the time step start\ne.g. like in \"1984 01 01 00\" for daily time steps -> parameter set "
       "to 1440 or $time\n\n-------- error --------\n"},
      {"hourly", 61, control, 63, ""},
      {"soil_model", 0, control, 17,
       "initializing module soil_model\nerror in control file, [soil_model](EOF)not found!\n"},
      {"broken", 0, control, 17,
       "initializing module broken\nerror in control file, time interval for brokennot found!\n"},
      // A step of no length is refused when the module is on.
      {"zero_step", 0, control, 17,
       "initializing module zero_step\nerror in control file, time interval for zero_stepnot found!\n"},
      {"zero_step_off", 0, control, 0, "initializing module zero_step_off\n"},
      {"snow_model", 0, dir / "missing.$$$", 28,
       "initializing module snow_model\nerror opening " + (dir / "missing.$$$") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + std::to_string(c.minToIntEnd));
    out.str("");
    CaptureStdout diagnostics;  // the read diagnostics of a missing value
    SubmodelSettings settings = Settings(c.minToIntEnd);
    settings.controlFileName = c.controlFile;
    EXPECT_EQ(ErrorCodeOf([&] { Module module(c.module, settings); }), c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(out.str(), c.message);
    }
  }
}

TEST_F(Submodel, ProgressLinesAtTheHoursOfTheOutputInterval) {
  struct Case {
    int outputInterval;
    float minToIntEnd;
    std::vector<int> hours;
    std::string expected;
  };
  const std::string prefix = "          snow_model ";
  const std::vector<Case> cases = {
      {24,
       0,
       {0, 1, 12, 23, 24},
       prefix + "3.5.2024 0. h (time of meteo data)\n" + prefix + "3.5.2024 24. h (time of meteo data)\n"},
      {1, 0, {7, 8}, prefix + "3.5.2024 7. h (time of meteo data)\n" + prefix + "3.5.2024 8. h (time of meteo data)\n"},
      // The step ends an hour after the hour stamp: hours 5, 11, 17, 23 end a 6-hour interval.
      {6,
       60,
       {5, 6, 11, 12},
       prefix + "3.5.2024 5. h (time of meteo data)\n" + prefix + "3.5.2024 11. h (time of meteo data)\n"},
      // An output interval of 0 selects no hour (and divides by nothing).
      {0, 0, {0, 1, 24}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputInterval);
    Module snow("snow_model", Settings(c.minToIntEnd, c.outputInterval));
    out.str("");
    for (int hour : c.hours) snow.TimeStep(hour, 3, 5, 2024);
    EXPECT_EQ(out.str(), c.expected);
    EXPECT_EQ(snow.CurrentDate().hour, c.hours.back());
    EXPECT_EQ(snow.CurrentDate().year, 2024);
  }
}

TEST(SolarGeometry, EquationOfTimeAndDeclinationAgainstPublishedValues) {
  // The table's own values.
  EXPECT_NEAR(solar::EquationOfTime(1, 3), -12.6 / 60, 1e-12);
  EXPECT_NEAR(solar::EquationOfTime(15, 12), (17.0 / 31) * 11.3 / 60 + (14.0 / 31) * (-3.2) / 60, 1e-12);
  // Published equation of time (apparent minus mean solar time, minutes, rounded to
  // 0.1 min as in the usual almanac tables): the February minimum, the zeros of mid
  // April, mid June, 1 September and Christmas, the May and July extremes and the
  // November maximum. Linear interpolation between monthly values misses the
  // extremes by up to about a minute.
  struct Date {
    int day;
    int month;
    double minutes;
  };
  for (const Date& d : std::vector<Date>{{11, 2, -14.2},
                                         {15, 4, 0.0},
                                         {14, 5, 3.7},
                                         {13, 6, 0.0},
                                         {26, 7, -6.5},
                                         {1, 9, 0.0},
                                         {3, 11, 16.4},
                                         {25, 12, 0.0}}) {
    SCOPED_TRACE(std::to_string(d.day) + "." + std::to_string(d.month));
    EXPECT_NEAR(solar::EquationOfTime(d.day, d.month) * 60, d.minutes, 1.1);
  }
  // Solar declination: +23.44 and -23.44 degrees at the solstices (the obliquity of
  // the ecliptic), 0 at the equinoxes. The formula's amplitude is 23.4 and its
  // cosine is centred about two days late, which costs up to 1 degree at the equinoxes.
  EXPECT_NEAR(solar::Declination(21, 6), 23.44, 0.1);
  EXPECT_NEAR(solar::Declination(21, 12), -23.44, 0.1);
  EXPECT_NEAR(solar::Declination(20, 3), 0.0, 1.0);
  EXPECT_NEAR(solar::Declination(23, 9), 0.0, 1.0);
  // A run without meteorological data steps with the date -9999: no table entry.
  EXPECT_EQ(solar::EquationOfTime(-9999, -9999), 0);
}

TEST(SolarGeometry, SunElevationDayLengthAndSunPosition) {
  // Reference meridian 0.
  const auto elevationAt = [](int day, int month, double latitude, double hour) {
    return solar::SunElevation(solar::ForDay(day, month), 0, latitude, 0, hour);
  };
  const auto position = [](int day, int month, double latitude, double hour, double& azimuth, double& elevation) {
    solar::SunPosition(solar::ForDay(day, month), 0, latitude, 0, hour, azimuth, elevation);
  };
  const auto riseAndSet = [](int day, int month, double latitude, double& rise, double& set) {
    solar::SunriseSunset(solar::ForDay(day, month), 0, latitude, 0, rise, set);
  };
  // Elevation at true solar noon: 90 - |latitude - declination| with the almanac's
  // solstice declination of 23.44 degrees.
  struct Noon {
    int day;
    int month;
    double latitude;
    double elevation;
    double tolerance;
  };
  for (const Noon& n : std::vector<Noon>{
           {21, 6, 52, 61.44, 0.1}, {21, 12, 52, 14.56, 0.1}, {21, 12, -33.9, 79.54, 0.1}, {20, 3, 0, 90.0, 1.0}}) {
    SCOPED_TRACE(n.latitude);
    const double noon = 12 - solar::EquationOfTime(n.day, n.month);
    EXPECT_NEAR(elevationAt(n.day, n.month, n.latitude, noon), n.elevation, n.tolerance);
    double azimuth = 0;
    double elevation = 0;
    position(n.day, n.month, n.latitude, noon, azimuth, elevation);
    EXPECT_NEAR(elevation * 180 / 3.141592653, n.elevation, n.tolerance);
  }
  // Morning and afternoon lie symmetric about south (pi), east before noon.
  double am = 0, pm = 0, elevationAm = 0, elevationPm = 0;
  const double noon = 12 - solar::EquationOfTime(21, 6);
  position(21, 6, 52, noon - 3, am, elevationAm);
  position(21, 6, 52, noon + 3, pm, elevationPm);
  EXPECT_LT(am, 3.14159265359);
  EXPECT_GT(pm, 3.14159265359);
  EXPECT_NEAR(am + pm, 6.28318530718, 1e-6);
  EXPECT_NEAR(elevationAm, elevationPm, 1e-9);
  // Below the horizon at midnight the elevation is negative.
  position(21, 12, 52, 0, am, elevationAm);
  EXPECT_LT(elevationAm, 0);
  // At midnight the magnitude of the depression: 90 - (52 - 23.44) = 61.44 degrees.
  EXPECT_NEAR(elevationAt(21, 12, 52, 0), 61.44, 0.1);

  // Day length (sunset - sunrise, geometric, without refraction) from the standard
  // relation cos(w0) = -tan(latitude) tan(declination) with declination 23.44:
  // 16.49 h at 52 N and 18.49 h at 60 N at the June solstice, 12 h at the equator.
  struct Length {
    double latitude;
    double hours;
    double tolerance;
  };
  for (const Length& l : std::vector<Length>{{52, 16.49, 0.05}, {60, 18.49, 0.1}, {0, 12.0, 1e-9}, {-52, 7.51, 0.05}}) {
    SCOPED_TRACE(l.latitude);
    double rise = 0, set = 0;
    riseAndSet(21, 6, l.latitude, rise, set);
    EXPECT_NEAR(set - rise, l.hours, l.tolerance);
    EXPECT_NEAR((rise + set) / 2, 12 - solar::EquationOfTime(21, 6), 1e-9);
  }
  // No sunrise or sunset at 80 N in June or December.
  double rise = 0, set = 0;
  riseAndSet(21, 6, 80, rise, set);
  EXPECT_EQ(rise, -1);
  EXPECT_EQ(set, -1);
  riseAndSet(21, 12, 80, rise, set);
  EXPECT_EQ(rise, -1);
}

TEST(SolarGeometry, SunriseShiftsWithLongitudeAndReferenceMeridian) {
  // At the equator t = 6: local sunrise 6 + (15 - 10) / 15 - EoT.
  double rise = 0, set = 0;
  solar::SunriseSunset(solar::ForDay(1, 3), 15, 0, 10, rise, set);
  EXPECT_NEAR(rise, 6 + 5.0 / 15 + 12.6 / 60, 1e-9);
  EXPECT_NEAR(set, 18 + 5.0 / 15 + 12.6 / 60, 1e-9);
}

TEST_F(Submodel, CosIncidenceAndSmallHelpers) {
  const double z = 0.6;
  EXPECT_NEAR(solar::CosIncidence(1.0, z, 2.0, 0), std::cos(z), 1e-12);  // flat
  EXPECT_NEAR(solar::CosIncidence(1.0, z, 1.0, z), 1.0, 1e-12);          // facing the sun
  EXPECT_NEAR(solar::CosIncidence(0.0, z, 3.141592653589793, 0.3), std::cos(z + 0.3), 1e-12);
  EXPECT_EQ(arithmetic::MultiplyValues(2.5, 4), 10);
  EXPECT_EQ(arithmetic::WeightedMean(1, 3, 1, 3), 2.5);
  EXPECT_EQ(arithmetic::WeightedMean(1, 3, 2, -2), 0);
  EXPECT_EQ(arithmetic::ScaledRatio(2, 6, 2), 3);
  EXPECT_EQ(arithmetic::ScaledRatio(2, 6, 6), 0);

  Module m("snow_model", Settings());
  out.str("");
  m.ReportFPE(1, 2, 3, 4, 1, 2, 3, 4, 5);
  EXPECT_EQ(out.str(), "");
  int status = -1;
  m.InitTracers(status, 0, nullptr, nullptr, 100);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m.SubstanceCount(), 0);
  m.FreeTracers();
}

TEST_F(Submodel, SubstanceOutputsInTheGridTableAndTheRegistry) {
  testsupport::WorkingDirectory here(dir.path());
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 4; ++r) zoneGrid[r][c] = 10;
  zoneGrid[4][5] = -9999;
  SubmodelSettings settings = Settings();
  settings.geometry.cellsize = 100;
  const std::string path = dir.path().string() + "/";
  // Element 0 is no substance.
  std::vector<tracer_info> substances(2);
  substances[1].name = "no3";
  substances[1].radioactive = 1;
  substances[1].half_time = 10;
  substances[1].path = path;
  substances[1].statext = "stat";
  substances[1].gridext = "grid";
  substances[1].statcode = 2001;
  substances[1].gridcode = 1;
  {
    Module m("snow_model", settings);
    StatRegistry registry(101);
    int status = -1;
    m.InitTracers(status, 1, &substances, &registry, 100);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(m.SubstanceCount(), 1);
    const auto& nitrate = m.Nitrate();
    // Half-life 10 days, steps of 1/24 day: 2^(-1/240) remains per step.
    EXPECT_NEAR(nitrate.decayFactor, std::pow(2.0, -1.0 / 240), 1e-9);
    EXPECT_EQ(nitrate.statisticsFileName, path + "no3snow_.sta");
    EXPECT_STREQ(registry[0].title, "tracer concentration for tracer 1 (no3) _submodel:snow_model");
    EXPECT_THAT(testsupport::ReadFile(path + "no3snow_.sta"),
                HasSubstr("tracer concentration for tracer 1 (no3) _submodel:snow_model\n"));
    // Records 1 to 3 are taken: the storage goes to 4, the flux to 5.
    EXPECT_EQ(*table[4].label, "concstor_tracer_1_snow_model");
    EXPECT_EQ(table[4].fileName, path + "no3snow_.gri");
    EXPECT_EQ(table[4].units, 1);
    ASSERT_NE(nitrate.storage, nullptr);
    EXPECT_EQ(table[4].data, nitrate.storage);
    EXPECT_EQ((*nitrate.storage)[1][1], 0);
    EXPECT_EQ((*nitrate.storage)[4][5], -9999);
    EXPECT_EQ(*table[5].label, "concflux_tracer_1_snow_model");
    EXPECT_EQ(table[5].units, 0);
    EXPECT_EQ(table[5].data, nitrate.flux);
    m.FreeTracers();
    EXPECT_FALSE(table[4].label.has_value());
    EXPECT_FALSE(table[5].label.has_value());
  }
  {
    // Start states read from the storage grid's file.
    std::vector<std::vector<float>> rows(4, std::vector<float>(5, 2.5f));
    rows[3][4] = -9999;
    testsupport::WriteAsciiGrid(path + "no3snow_.gri", rows, 0, 0, 100, -9999);
    Module m("snow_model", settings);
    m.SetReadStorage(1);
    int status = -1;
    m.InitTracers(status, 1, &substances, nullptr, 0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ((*m.Nitrate().storage)[1][1], 2.5f);
    EXPECT_EQ((*m.Nitrate().storage)[4][5], -9999);
    m.FreeTracers();
  }
  {
    // The record after the storage grid is in use: the flux grid takes the next free one.
    table[5].label = "in use";
    Module m("snow_model", settings);
    int status = -1;
    m.InitTracers(status, 1, &substances, nullptr, 0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(*table[4].label, "concstor_tracer_1_snow_model");
    EXPECT_EQ(*table[5].label, "in use");
    EXPECT_EQ(*table[6].label, "concflux_tracer_1_snow_model");
    m.FreeTracers();
    table[5].label.reset();
  }
  {
    // A failure ends up in the status: no free grid record.
    Module m("snow_model", settings);
    int status = -1;
    for (int i = 4; i <= GridTable::kLast; ++i) table[i].label = "taken";
    out.str("");
    m.InitTracers(status, 1, &substances, nullptr, 0);
    EXPECT_EQ(status, 12);
    EXPECT_THAT(out.str(), HasSubstr("kein freies Grid mehr, gridmaxanzahl hoeher als 500 setzen!\n"));
  }
}

TEST_F(Submodel, DaylightFractionOfSteps) {
  struct Case {
    std::string module;
    float minToIntEnd;
    int hour;
    double rise;
    double set;
    float before;
    float after;
    float day;
  };
  const std::vector<Case> cases = {
      {"daily", 0, 24, 6, 18, 6, 6, 0.5f},    // the whole day: 6 h before sunrise, 6 h after sunset
      {"daily", 1440, 0, 6, 18, 6, 6, 0.5f},  // the same step stamped at its start
      {"twodays", 0, 24, 6, 18, 6, 6, 0.5f},  // longer steps count one day
      {"hourly", 0, 12, 6, 18, 0, 0, 1},      // midday
      {"hourly", 0, 7, 6.25, 18, 0.25f, 0, 0.75f},
      {"hourly", 0, 19, 6, 18.5, 0, 0.5f, 0.5f},
      {"hourly", 0, 20, 6, 18, 0, 1, 0},         // night
      {"hourly", 0, 4, 6, 18, 0, 1, 0},          // night before sunrise
      {"hourly", 0, 1, 4, 24.5, 0, 0.5f, 0.5f},  // sunset after midnight
      {"hourly", 0, 3, 4, 24.5, 0, 1, 0},        // between that sunset and sunrise
      {"hourly", 0, 5, 4, 24.5, 0, 0, 1},        // after that sunrise
      {"sixhourly", 0, 6, 4, 20, 4, 0, 1.0f / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + std::to_string(c.hour));
    Module m(c.module, Settings(c.minToIntEnd, 24));
    m.TimeStep(c.hour, 21, 3, 2024);
    const solar::Daylight light =
        solar::DaylightOfStep(c.rise, c.set, false, c.hour + c.minToIntEnd / 60, m.TimeIntervalMinutes());
    EXPECT_NEAR(light.nightBeforeSunrise, c.before, 1e-6);
    EXPECT_NEAR(light.nightAfterSunset, c.after, 1e-6);
    EXPECT_NEAR(light.dayFraction, c.day, 1e-6);
    EXPECT_NEAR(light.nightFraction, 1 - c.day, 1e-6);
    EXPECT_EQ(light.nightFlag, c.day < 0.05f ? 1 : 0);
  }
  // The module's shares are those of its step at its site.
  Module m("hourly", Settings(0, 24));
  m.TimeStep(12, 21, 3, 2024);
  m.DaylightFraction();
  EXPECT_EQ(m.DayFraction(), 1);
  EXPECT_EQ(m.NightFlag(), 0);
  m.TimeStep(23, 21, 3, 2024);
  m.DaylightFraction();
  EXPECT_EQ(m.DayFraction(), 0);
  EXPECT_EQ(m.NightAfterSunset(), 1);
}

TEST_F(Submodel, DaylightFractionInPolarDayAndNight) {
  // The sun stays up at 80 N in June and below the horizon in December (and the
  // other way round at 80 S): whole day or whole night, hourly and daily.
  struct Case {
    std::string module;
    int hour;
    int month;
    double latitude;
    float day;
  };
  const std::vector<Case> cases = {
      {"daily", 24, 6, 80, 1},   {"hourly", 3, 6, 80, 1},  {"daily", 24, 12, 80, 0},
      {"hourly", 12, 12, 80, 0}, {"daily", 24, 6, -80, 0}, {"hourly", 12, 12, -80, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + std::to_string(c.month) + " " + std::to_string(c.latitude));
    SubmodelSettings settings = Settings();
    settings.coordinates.latitude = static_cast<float>(c.latitude);
    Module m(c.module, settings);
    m.TimeStep(c.hour, 21, c.month, 2024);
    m.DaylightFraction();
    EXPECT_EQ(m.DayFraction(), c.day);
    EXPECT_EQ(m.NightFlag(), c.day == 0 ? 1 : 0);
    EXPECT_EQ(m.NightAfterSunset(), 0);
    EXPECT_EQ(m.NightBeforeSunrise(), c.day == 0 ? m.GetTimeInterval() / 60.0f : 0);
  }
}

}  // namespace
