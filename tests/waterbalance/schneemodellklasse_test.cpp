// The snow model on small basins: its set-up (the module off, its grid records, the
// start of its storages, the rain limit, the errors of its sections with their
// messages and codes, the lake section), steps worked by hand with the shared albedo
// and the statistics, the glacier subbasins and their runoff in the soil model's table
// (statistics off or aggregating, a list that differs from the zone grid, a subbasin
// of glacier and soil cells with the soil model itself) and the water balance of the
// snow and glacier stores over a winter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/gridinfo.h"
#include "setup/soil_table_entry.h"
#include "support/fixtures.h"
#include "support/snow_fixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::IceFirnSection;
using testsupport::Rows;
using testsupport::SnowBasin;
using testsupport::SnowSection;
using testsupport::Uniform;

constexpr float N = -9999;
// Records 1 and 2 hold the zone grid and the elevation model, 3..9 the other inputs
// of the fixture: the module's grids begin at 10.
constexpr int kFirstGrid = 10;

const char* const kLabels[] = {
    "snowstorage_solid", "snowstorage_liquid", "snow_storage_total",  "days_snow",      "snow_age",     "snow_rate",
    "rain_rate",         "snowcover_outflow",  "melt_from_snowcover", "melt_from_firn", "melt_from_ice"};

std::string LabelOf(const SnowBasin& b, int record) {
  const gridinfo& info = b.table[record];
  return info.label ? *info.label : "(free)";
}

// The data lines of a statistics file.
std::vector<std::string> DataLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines.size() > 3 ? std::vector<std::string>(lines.begin() + 3, lines.end()) : std::vector<std::string>{};
}

// ---------------------------------------------------------------------------
// Set-up

TEST(SnowSetUp, SwitchedOffItCreatesNothingAndHandsOutNothing) {
  SnowBasin b;
  SnowSection section;
  section.flowControl = 0;
  section.lines = 2;  // a module that is off needs no more than its head
  int status = -1;
  auto snow = b.Make(section, status);
  ASSERT_EQ(status, 0) << b.messages.str();
  EXPECT_EQ(snow->GetSolidStorageGrid(), nullptr);
  EXPECT_EQ(b.table.FindFree(), kFirstGrid);
  EXPECT_THAT(b.messages.str(), Not(HasSubstr("compiled at")));
  FloatGrid table(1, 3);
  snow->SetZoneRunoffTable(&table, b.Zones());
  snow->ReadLakeModelSection("[lake_model]");
  snow->TimeStep(12, 1, 1, 2000);
  snow->FlushStatistics();
  snow->ClearMemory();
  EXPECT_EQ(table[0][1], 0);
  EXPECT_THAT(b.messages.str(), Not(HasSubstr("snow_model 1.1.2000")));
  EXPECT_THAT(b.messages.str(), Not(HasSubstr("LAKE")));
}

TEST(SnowSetUp, GlaciersWhileTheModelIsOffStopTheSetUp) {
  // The soil model leaves the runoff of glacier subbasins to the snow model.
  SnowBasin b({{1, 1}, {2, 2}});
  b.AddGrid("ice_firn", {{N, N}, {1, 2}});
  SnowSection section;
  section.flowControl = 0;
  int status = -1;
  EXPECT_EQ(b.Make(section, status), nullptr);
  EXPECT_EQ(status, 70);
  EXPECT_THAT(b.messages.str(), HasSubstr("error in snow_model: the grid ice_firn (" + b.Path("ice_firn.asc") +
                                          ") has glacier cells (cell 2,1: 1), but snow_model is switched off;\n"));
  // An "ice_firn" grid without glacier cells in the basin is no reason to stop.
  SnowBasin none({{1, N}});
  none.AddGrid("ice_firn", {{N, 1}});
  EXPECT_NE(none.Make(section, status), nullptr);
  EXPECT_EQ(status, 0) << none.messages.str();
}

TEST(SnowSetUp, GridsTakeConsecutiveRecordsAndTheGlacierRecordsStayFreeWithoutIceFirn) {
  for (const bool glacier : {false, true}) {
    SCOPED_TRACE(glacier ? "with ice_firn" : "without ice_firn");
    SnowBasin b({{1, 1}, {2, 2}});
    if (glacier) b.AddGrid("ice_firn", {{N, N}, {1, 2}});
    const int first = glacier ? kFirstGrid + 1 : kFirstGrid;
    int status = -1;
    const IceFirnSection ice;
    auto snow = b.Make(SnowSection{}, status, glacier ? &ice : nullptr);
    ASSERT_EQ(status, 0) << b.messages.str();
    EXPECT_EQ(snow->HasGlacierPart(), glacier);
    const int count = glacier ? 11 : 9;
    for (int k = 0; k < count; ++k) EXPECT_EQ(LabelOf(b, first + k), kLabels[k]);
    EXPECT_EQ(LabelOf(b, first + count), "(free)");
    EXPECT_EQ(snow->GetSolidStorageGrid(), b.table[first].data);
    EXPECT_EQ(b.table[first].fileName, b.Path("ssnow.grd"));
    EXPECT_EQ(b.table[first + 7].fileName, b.Path("qsnow.grd"));
    EXPECT_EQ(b.table[first + 8].fileName, b.Path("qmelt.grd"));
    EXPECT_THAT(b.messages.str(), HasSubstr("initializing module snow_model\nfile "));
    EXPECT_THAT(b.messages.str(), HasSubstr("schneemodellklasse.cpp, compiled at "));
  }
}

TEST(SnowSetUp, StoragesStartAt0InTheBasinAndNodataOutsideOrFromTheirFiles) {
  SnowBasin b({{1, N, 1}, {1, 1, N}});
  SnowSection section;
  int status = -1;
  auto snow = b.Make(section, status);
  ASSERT_EQ(status, 0) << b.messages.str();
  // (1,2) lies between basin cells of its row; (2,3) beyond the row's last basin cell
  // is not a cell of the basin's rows at all (and written grids give it nodata).
  for (int k = 0; k < 9; ++k) {
    const FloatGrid& g = *b.table[kFirstGrid + k].data;
    EXPECT_EQ(g[1][1], 0) << kLabels[k];
    EXPECT_EQ(g[1][2], N) << kLabels[k];
    EXPECT_EQ(g[2][2], 0) << kLabels[k];
  }

  // Switch 1: the seven state grids (SSNOW .. rain) come from their files; the outflow
  // grids start at 0.
  SnowBasin warm({{1, N, 1}, {1, 1, N}});
  const char* files[] = {"ssnow", "sliq", "ssto", "snowdays", "snowage", "snowfall", "rain"};
  for (int k = 0; k < 7; ++k)
    testsupport::WriteAsciiGrid(warm.Path(std::string(files[k]) + ".grd"),
                                {{10.0f + k, N, 20.0f + k}, {30.0f + k, 40.0f + k, N}}, 0, 0, 100, N);
  section.storageSwitch = 1;
  auto read = warm.Make(section, status);
  ASSERT_EQ(status, 0) << warm.messages.str();
  EXPECT_EQ(read->StorageSwitch(), 1);
  for (int k = 0; k < 7; ++k) {
    const FloatGrid& g = *warm.table[kFirstGrid + k].data;
    EXPECT_EQ(g[1][1], 10.0f + k) << kLabels[k];
    EXPECT_EQ(g[2][2], 40.0f + k) << kLabels[k];
    EXPECT_EQ(g[1][2], N) << kLabels[k];
  }
  EXPECT_EQ((*warm.table[kFirstGrid + 7].data)[2][2], 0);
  EXPECT_EQ((*warm.table[kFirstGrid + 7].data)[1][2], N);
}

TEST(SnowSetUp, ARainLimitBelowTheMeltLimitIsRaisedToItWithANotice) {
  const std::string notice =
      "-----------------------------------------------------------------------\n"
      "                                                                       \n"
      "   T0R (Grenztemperatur Regen-Schnee) < T0 (Grenztemperatur Schmelze)  \n"
      "   das kann nicht sein, es wurde T0R = T0 gesetzt !                    \n"
      "                                                                       \n"
      "-----------------------------------------------------------------------\n";
  struct Case {
    float T0R, T0;
    bool notice;
    float T0Rafter;
  };
  for (const Case& c : std::vector<Case>{{-1, 0.5f, true, 0.5f}, {0.5f, 0.5f, false, 0.5f}, {1, 0, false, 1}}) {
    SCOPED_TRACE(c.T0R);
    SnowBasin b;
    SnowSection section;
    section.T0R = c.T0R;
    section.T0 = c.T0;
    int status = -1;
    auto snow = b.Make(section, status);
    ASSERT_EQ(status, 0) << b.messages.str();
    EXPECT_EQ(b.messages.str().find(notice) != std::string::npos, c.notice);
    EXPECT_EQ(snow->Parameters().T0R, c.T0Rafter);
  }
}

TEST(SnowSetUp, SeasonalFactorsTakeTheDayNumberOfTheDate) {
  // RMFMIN 2, RMFMAX 4: mean 3, amplitude 1; radiation factors 0.01 and 0.02 (no swing).
  SnowBasin b({{1, 1}, {2, 2}});
  b.AddGrid("ice_firn", {{N, N}, {1, 2}});
  const IceFirnSection ice;
  int status = -1;
  auto snow = b.Make(SnowSection{}, status, &ice);
  ASSERT_EQ(status, 0) << b.messages.str();
  EXPECT_NEAR(snow->MeltFactor(15, 3), 2.948380, 2e-6);   // day number 77
  EXPECT_NEAR(snow->MeltFactor(31, 12), 2.048943, 2e-6);  // 372
  EXPECT_NEAR(snow->MeltFactor(1, 2), 2.230585, 2e-6);    // 29
  EXPECT_FLOAT_EQ(snow->SnowRadiationFactor(1, 7), 0.01f);
  EXPECT_FLOAT_EQ(snow->IceRadiationFactor(1, 7), 0.02f);
  EXPECT_NEAR(schneemodellklasse::SaturationVapourPressure(2), 7.193016, 1e-5);
}

TEST(SnowSetUp, ErrorsOfTheSectionsAndGridsStopWithTheirMessageAndCode) {
  struct Case {
    const char* what;
    std::function<void(SnowBasin&, SnowSection&, IceFirnSection&)> change;
    bool glacier;
    int code;
    std::string message;
  };
  const std::string melt =
      "error in control file, [snow_model]: the melt method must be 1 (degree-day), 2 (degree-day with wind), 3 "
      "(energy balance with rain on snow) or 4 (as 3 with the vapour pressure grid); read ";
  const auto relabel = [](SnowBasin& b, const std::string& label) {
    for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
      if (b.table[i].label && *b.table[i].label == label) b.table[i].label = "renamed_" + label;
  };
  const std::vector<Case> cases = {
      {"melt method 0", [](SnowBasin&, SnowSection& s, IceFirnSection&) { s.method = 0; }, false, 17, melt + "0\n"},
      {"melt method 5", [](SnowBasin&, SnowSection& s, IceFirnSection&) { s.method = 5; }, false, 17, melt + "5\n"},
      {"a section that ends early", [](SnowBasin&, SnowSection& s, IceFirnSection&) { s.lines = 40; }, false, 17,
       "error in control file, name of the SSTOgrid for snow_model"},
      {"glacier method 3", [](SnowBasin&, SnowSection&, IceFirnSection& i) { i.method = 3; }, true, 70,
       "error: method for glacier melt must be 1 (t-index)\n or 2 (t-index with correction by radiation)\n"},
      {"no section [ice_firn]", [](SnowBasin& b, SnowSection&, IceFirnSection&) { b.control.Remove("[ice_firn]"); },
       true, 17, "[ice_firn]"},
      {"ice_firn 0 on land", [](SnowBasin& b, SnowSection&, IceFirnSection&) { b.Grid("ice_firn")[1][2] = 0; }, true,
       70,
       "error in the grid ice_firn " + std::string("ICE") +
           ": cell 1,2 of the basin holds 0; a basin cell holds 1 (ice), 2 (firn) or -9999 (no glacier)\n"},
      {"ice_firn 1.5", [](SnowBasin& b, SnowSection&, IceFirnSection&) { b.Grid("ice_firn")[2][1] = 1.5f; }, true, 70,
       "cell 2,1 of the basin holds 1.5; "},
      {"glacier method 2 without global_radiation", [](SnowBasin&, SnowSection&, IceFirnSection& i) { i.method = 2; },
       true, 33, "global_radiation"},
      {"method 2 without wind",
       [&](SnowBasin& b, SnowSection& s, IceFirnSection&) {
         s.method = 2;
         relabel(b, "wind_speed");
       },
       false, 33, "wind_speed"},
      {"method 4 without vapour pressure",
       [&](SnowBasin& b, SnowSection& s, IceFirnSection&) {
         s.method = 4;
         relabel(b, "vapor_pressure");
       },
       false, 33, "vapor_pressure"},
      {"a day without the night temperature",
       [&](SnowBasin& b, SnowSection&, IceFirnSection&) { relabel(b, "temperature_night"); }, false, 33,
       "temperature_night"},
      {"half a day needs no night temperature",
       [&](SnowBasin& b, SnowSection& s, IceFirnSection&) {
         s.interval = 720;
         relabel(b, "temperature_night");
       },
       false, 0, ""},
      {"no albedo", [&](SnowBasin& b, SnowSection&, IceFirnSection&) { relabel(b, "albedo"); }, false, 33, "albedo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SnowBasin b({{1, 1}, {2, 2}});
    if (c.glacier) b.AddGrid("ice_firn", {{N, N}, {1, 2}});
    SnowSection section;
    IceFirnSection ice;
    b.control.Set("[snow_model]", "");
    if (c.glacier) b.control.Set("[ice_firn]", "");
    c.change(b, section, ice);
    b.control.Set("[snow_model]", b.SectionText(section));
    if (c.glacier && std::string(c.what) != "no section [ice_firn]") b.control.Set("[ice_firn]", b.IceFirnText(ice));
    b.WriteControlFile();
    int status = -1;
    try {
      schneemodellklasse snow(status, b.Settings());
    } catch (const ModelError& e) {
      EXPECT_EQ(e.code(), status);
    }
    EXPECT_EQ(status, c.code) << b.messages.str();
    std::string message = c.message;
    if (const std::size_t at = message.find("ICE"); at != std::string::npos)
      message.replace(at, 3, b.Path("ice_firn.asc"));
    EXPECT_THAT(b.messages.str(), HasSubstr(message));
  }
}

TEST(SnowSetUp, StatisticsLinesNeedANameAndACode) {
  SnowBasin b;
  std::string text = b.SectionText(SnowSection{});
  const std::string line = b.Path("psnow.stat") + " 2001\n";
  text.replace(text.find(line), line.size(), b.Path("psnow.stat") + "\n");
  b.control.Set("[snow_model]", text);
  b.WriteControlFile();
  int status = -1;
  EXPECT_THROW(schneemodellklasse(status, b.Settings()), ModelError);
  EXPECT_EQ(status, 17);
  EXPECT_THAT(b.messages.str(), HasSubstr("error in control file, Name der Schneestatistik fuer snow_model"));
}

TEST(SnowSetUp, TheLakeSectionNeedsAPondGrid) {
  {
    SnowBasin b;
    int status = -1;
    auto snow = b.Make(SnowSection{}, status);
    snow->ReadLakeModelSection("[lake_model]");
    EXPECT_THAT(b.messages.str(), HasSubstr("WARNING --> no LAKE-grid was found in snow_model\n"
                                            "Lake modelling is switched off for snow_model.\n"));
  }
  SnowBasin b;
  b.AddGrid("lake_codes", {{1, N}, {N, N}});
  b.control.Set("[lake_model]", "1   lakes on\n");
  int status = -1;
  auto snow = b.Make(SnowSection{}, status);
  ASSERT_EQ(status, 0) << b.messages.str();
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { snow->ReadLakeModelSection("[lake_model]"); }), 28);
  EXPECT_THAT(b.messages.str(), HasSubstr("\nLAKE-grid was found, but no POND-Grid. For using lakes,"));
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { snow->ReadLakeModelSection("[no_lakes]"); }), 17);
}

// ---------------------------------------------------------------------------
// Steps

TEST(SnowStep, TwoHalfDaysOfTheBasinWorkedByHand) {
  // 720 minutes: two steps a day, no night part. Cell (1,1) gets 10 mm of snow at -3
  // degC; (1,2) 6 mm of rain at 5 degC; (2,1) nothing at 1 degC; (2,2) is a lake with
  // water under 8 mm of precipitation at -5 degC.
  SnowBasin b({{1, 1}, {1, 1}});
  b.AddGrid("lake_codes", {{N, N}, {N, 3}});
  b.AddGrid("ponding_storage", {{N, N}, {N, 100}});
  b.control.Set("[lake_model]", "1   lakes on\n");
  SnowSection section;
  section.interval = 720;
  int status = -1;
  auto snow = b.Make(section, status);
  ASSERT_EQ(status, 0) << b.messages.str();
  snow->ReadLakeModelSection("[lake_model]");
  FloatGrid& P = b.Grid("precipitation");
  FloatGrid& T = b.Grid("temperature");
  P[1][1] = 10, P[1][2] = 6, P[2][1] = 0, P[2][2] = 8;
  T[1][1] = -3, T[1][2] = 5, T[2][1] = 1, T[2][2] = -5;
  snow->TimeStep(12, 1, 7, 2000);
  const auto at = [&](const char* label, int r, int c) { return b.Grid(label)[r][c]; };
  EXPECT_EQ(at("snowstorage_solid", 1, 1), 10);
  EXPECT_EQ(at("snow_rate", 1, 1), 10);
  EXPECT_EQ(at("rain_rate", 1, 2), 6);
  EXPECT_EQ(at("snowcover_outflow", 1, 2), 6);
  EXPECT_EQ(at("snowcover_outflow", 2, 2), 8) << "snow on a lake counts as rain";
  EXPECT_EQ(at("snow_rate", 2, 2), 0);
  EXPECT_EQ(at("snowstorage_solid", 2, 2), 0);
  // Snow days 1 / spd on the cover; fresh snow on it has age 0 and the albedo 0.9.
  EXPECT_EQ(at("days_snow", 1, 1), 0.5f);
  EXPECT_EQ(at("days_snow", 1, 2), 0);
  EXPECT_EQ(at("snow_age", 1, 1), 0);
  EXPECT_EQ(at("snow_age", 1, 2), 0.5f);
  EXPECT_FLOAT_EQ(at("albedo", 1, 1), 0.9f);
  // Snow-free cells take their land use's albedo of 1 July 2000, day 183 of the year:
  // 0.3 - 0.2 x 1 / 184 = 0.298913 (not that of December).
  EXPECT_NEAR(at("albedo", 1, 2), 0.298913, 1e-6);
  EXPECT_NEAR(at("albedo", 2, 1), 0.298913, 1e-6);
  EXPECT_EQ(at("snow_storage_total", 1, 1), 10);
  // Progress lines at the hours of the output interval (24).
  EXPECT_THAT(b.messages.str(), Not(HasSubstr("snow_model 1.7.2000 12. h")));

  // The second half day at 5 degC everywhere and no precipitation: (5 x 4) / 2 = 10 mm
  // melt all the snow of (1,1), which holds nothing more.
  b.Fill("precipitation", 0);
  b.Fill("temperature", 5);
  snow->TimeStep(24, 1, 7, 2000);
  EXPECT_EQ(at("snowstorage_solid", 1, 1), 0);
  EXPECT_EQ(at("snowstorage_liquid", 1, 1), 0);
  EXPECT_EQ(at("snowcover_outflow", 1, 1), 10);
  EXPECT_EQ(at("melt_from_snowcover", 1, 1), 10);
  EXPECT_EQ(at("snowcover_outflow", 1, 2), 0);
  EXPECT_EQ(at("snow_age", 1, 1), 0.5f);
  EXPECT_NEAR(at("albedo", 1, 1), 0.298913, 1e-6);
  EXPECT_THAT(b.messages.str(), HasSubstr("          snow_model 1.7.2000 24. h (time of meteo data)\n"));

  // Statistics (2001): the mean of the zone's four cells and the basin, per step.
  snow->FlushStatistics();
  EXPECT_EQ(DataLines(b.Path("qsnow.stat")),
            (std::vector<std::string>{"2000\t 7\t 1\t12\t3.5000\t3.5000", "2000\t 7\t 1\t24\t2.5000\t2.5000"}));
  EXPECT_EQ(DataLines(b.Path("ssto.stat")),
            (std::vector<std::string>{"2000\t 7\t 1\t12\t2.500\t2.500", "2000\t 7\t 1\t24\t0.000\t0.000"}));
  EXPECT_EQ(DataLines(b.Path("psnow.stat")),
            (std::vector<std::string>{"2000\t 7\t 1\t12\t2.500\t2.500", "2000\t 7\t 1\t24\t0.000\t0.000"}));
  EXPECT_EQ(DataLines(b.Path("prain.stat")),
            (std::vector<std::string>{"2000\t 7\t 1\t12\t3.500\t3.500", "2000\t 7\t 1\t24\t0.000\t0.000"}));
  snow->ClearMemory();
}

TEST(SnowStep, ADayMeltsInANightAndADayPartWithTheDayShareOfTheStep) {
  // 1440 minutes: the night part at the night temperature first, then the day part.
  SnowBasin b(Rows{{1}});
  int status = -1;
  auto snow = b.Make(SnowSection{}, status);
  ASSERT_EQ(status, 0) << b.messages.str();
  b.Fill("precipitation", 40);
  b.Fill("temperature", 6);
  b.Fill("temperature_night", -2);
  // The step of 15 January ends at 24 h (min_to_int_end 0): at 47.5 N about 8.8 hours
  // of it have daylight.
  snow->TimeStep(24, 15, 1, 2000);
  const float day = snow->DayFraction();
  const float night = snow->NightFraction();
  ASSERT_NEAR(day, 8.8 / 24, 0.03);
  ASSERT_FLOAT_EQ(day + night, 1);
  // Night: 40 x night mm of snow, no melt; day: 40 x day mm of rain and day x 6 x 4 mm
  // of melt in whole millimetres, less than the snow.
  const float snowfall = 40 * night;
  const float melt = std::trunc(day * 24);
  ASSERT_LT(melt, snowfall);
  const float SSNOW = snowfall - melt;
  const float retained = std::trunc(SSNOW * 0.1f);
  EXPECT_NEAR(b.Grid("snowstorage_solid")[1][1], SSNOW, 1e-4);
  EXPECT_NEAR(b.Grid("snowstorage_liquid")[1][1], retained, 1e-5);
  EXPECT_NEAR(b.Grid("snowcover_outflow")[1][1], 40 * day + melt - retained, 1e-4);
  // The snowfall grid takes the day part's snow share (0 at 6 degC).
  EXPECT_EQ(b.Grid("snow_rate")[1][1], 0);
  EXPECT_EQ(b.Grid("rain_rate")[1][1], 40);
}

// ---------------------------------------------------------------------------
// Glacier subbasins

// A basin of two subbasins: 1 has three cells without glacier, 2 an ice and a firn cell.
struct GlacierBasin {
  explicit GlacierBasin(int statistics = 2001) {
    b.AddGrid("ice_firn", {{N, N, 1}, {N, N, 2}});
    b.AddGrid("zonegrid_soilmodel", {{1, 1, 2}, {1, N, 2}});
    section.statistics = statistics;
    ice.statistics = statistics;
    ice.DDFfirn = 0;  // firn keeps its own body: its melt is the water released on it
    int status = -1;
    snow = b.Make(section, status, &ice);
    EXPECT_EQ(status, 0) << b.messages.str();
    table = FloatGrid(1, 3);
    snow->SetZoneRunoffTable(&table, b.Zones());
  }
  SnowBasin b{Rows{{1, 1, 2}, {1, N, 2}}};
  SnowSection section;
  IceFirnSection ice;
  std::unique_ptr<schneemodellklasse> snow;
  FloatGrid table;
};

TEST(SnowGlacier, AFullyGlaciatedSubbasinGetsTheSumOfItsStoresWhateverItsStatistics) {
  // 5 degC, no precipitation, no snow: the ice cell melts 5 x 7 = 35 mm, the firn cell
  // nothing (DDFfirn 0). Means over the two glacier cells: ice 17.5, firn 0, snow 0.
  // Qice = 17.5 (1 - exp(-1)) = 11.062110 in the first step, then 17.5 (1 - exp(-1)) +
  // exp(-1) x 11.062110 = 15.131625.
  for (const int code : {0, 2001, 4002}) {
    SCOPED_TRACE(code);
    GlacierBasin g(code);
    g.b.Fill("temperature", 5);
    g.b.Fill("temperature_night", 5);
    g.snow->TimeStep(0, 1, 7, 2000);
    EXPECT_EQ(g.b.Grid("melt_from_ice")[1][3], 35);
    EXPECT_EQ(g.b.Grid("melt_from_firn")[2][3], 0);
    EXPECT_NEAR(g.snow->Subbasin(2).Qice, 11.062110, 1e-5);
    EXPECT_NEAR(g.table[0][2], 11.062110, 1e-5);
    EXPECT_EQ(g.table[0][1], 0) << "not a glacier subbasin";
    g.snow->TimeStep(0, 2, 7, 2000);
    EXPECT_NEAR(g.table[0][2], 15.131625, 1e-5);
    EXPECT_EQ(g.table[0][2], g.snow->Subbasin(2).Qice + g.snow->Subbasin(2).Qfirn + g.snow->Subbasin(2).Qsnow);
    g.snow->FlushStatistics();
    if (code == 2001) {
      // The glacier statistics: ice and firn melt of the glacier cells, the runoff.
      EXPECT_EQ(DataLines(g.b.Path("qice.stat")).at(0), "2000\t 7\t 1\t 0\t0.0000\t17.5000\t7.0000");
      EXPECT_EQ(DataLines(g.b.Path("qglac.stat")).at(1), "2000\t 7\t 2\t 0\t0.0000\t15.1316\t6.0527");
    }
    g.snow->ClearMemory();
  }
}

TEST(SnowGlacier, RainOnABareGlacierLeavesInItsStep) {
  // 10 mm of rain at 3 degC: on ice it leaves the cover (the snow store of the
  // glacier), on firn it joins the firn melt; no SLIQ stays behind.
  GlacierBasin g;
  g.b.Fill("precipitation", 10);
  g.b.Fill("temperature", 3);
  g.b.Fill("temperature_night", 3);
  g.snow->TimeStep(0, 1, 7, 2000);
  EXPECT_EQ(g.b.Grid("snowstorage_liquid")[1][3], 0);
  EXPECT_EQ(g.b.Grid("snowstorage_liquid")[2][3], 0);
  EXPECT_EQ(g.b.Grid("snowcover_outflow")[1][3], 10);
  EXPECT_EQ(g.b.Grid("melt_from_ice")[1][3], 21);
  EXPECT_EQ(g.b.Grid("snowcover_outflow")[2][3], 0);
  EXPECT_EQ(g.b.Grid("melt_from_firn")[2][3], 10);
  // Snow store mean 5 mm: Qsnow = 5 (1 - exp(-1 / 3)) = 1.417346.
  EXPECT_NEAR(g.snow->Subbasin(2).Qsnow, 1.417346, 1e-5);
}

TEST(SnowGlacier, TheGlacierSubbasinsAreThoseOfTheRunoffTablesList) {
  // The zone grid holds codes 1 (left) and 2 (right, ice); the soil model's subbasins
  // are 7 (left) and 3 (right): its list ranks 3 first. The ice runoff belongs in
  // column 1 (code 3), not in column 2, where the zone grid's index would put it.
  SnowBasin b({{1, 2}});
  b.AddGrid("ice_firn", {{N, 1}});
  b.AddGrid("zonegrid_soilmodel", {{7, 3}});
  const IceFirnSection ice;
  int status = -1;
  auto snow = b.Make(SnowSection{}, status, &ice);
  ASSERT_EQ(status, 0) << b.messages.str();
  const std::vector<int> rank = {0, 0, 0, 1, 0, 0, 0, 2};
  const std::vector<ZoneRecord> records = {ZoneRecord{}, ZoneRecord{0, 0, 3, 0.5, 0}, ZoneRecord{0, 0, 7, 0.5, 0}};
  FloatGrid table(1, 3);
  table[0][2] = -1;
  snow->SetZoneRunoffTable(&table, ZoneTables{&rank, &records, nullptr, 2, 7});
  b.Fill("temperature", 5);
  b.Fill("temperature_night", 5);
  snow->TimeStep(0, 1, 7, 2000);
  EXPECT_TRUE(snow->Subbasin(1).glacier);
  EXPECT_FALSE(snow->Subbasin(2).glacier);
  EXPECT_NEAR(table[0][1], 35 * (1 - std::exp(-1.0)), 1e-5);
  EXPECT_EQ(table[0][2], -1) << "left to the soil model";
  // Without "zonegrid_soilmodel" the list cannot be taken.
  SnowBasin missing({{1, 2}});
  missing.AddGrid("ice_firn", {{N, 1}});
  auto other = missing.Make(SnowSection{}, status, &ice);
  EXPECT_EQ(testsupport::ErrorCodeOf([&] {
              other->SetZoneRunoffTable(&table, ZoneTables{&rank, &records, nullptr, 2, 7});
            }),
            33);
}

// The grids and section of the soil model on the cells of the rows (the zone grid's
// codes as its subbasins): topographic index 10, root zone half full with 100 mm of
// capacity, one loam, no base flow to speak of (Tkorr 1e-12, method 1).
void AddSoilModel(SnowBasin& b, const Rows& zones, std::vector<soil_table_entry>& soilTable) {
  const auto on = [&](float value) {
    Rows r = zones;
    for (auto& row : r)
      for (float& v : row) v = v == N ? N : value;
    return r;
  };
  b.AddGrid("zonegrid_soilmodel", zones);
  b.AddGrid("hydraulic_conductivity", on(1e-6f));
  b.AddGrid("topographic_faktor", on(10));
  b.AddGrid("soil_storage", on(0.5f));
  b.AddGrid("available_soil_moisture", on(100));
  b.AddGrid("root_depth1", on(1));
  b.AddGrid("soil_types", on(1));
  soilTable.resize(2);
  soilTable[0].code = 1;
  soilTable[1].code = 1;
  soilTable[1].mSB = 40;
  soilTable[1].FCap = 20;
  b.tables.soil = &soilTable;
  std::string s = "1  on\n1440  minutes\n1  method\n";
  for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s += b.Path(g) + ".grd\n0\n";
  s += b.Path("peak.grd") + "\n";
  for (const char* f : {"qd", "qi", "qb", "qbb", "qges", "sb", "suz", "sif", "sd"}) s += b.Path(f) + ".stat 0\n";
  s += "1  codes\n0.03\n1e-12\n0.05\n12\n20\n48\n1000\n0.002\n0\n5\n0.5\n2\n0.8\n0\n0  storage switch\nstorage.ftz\n";
  b.control.Set("[soil_model]", s);
  b.control.Set("[infiltration_model]", "0  off\n");
}

TEST(SnowGlacier, ASubbasinOfGlacierAndSoilCellsGetsTheirRunoffsByTheirShares) {
  // One subbasin of two cells, the left one ice. Each day 12 mm of rain at 4 degC: the
  // ice cell melts 28 mm and sheds the rain, the soil cell takes the rain. The
  // subbasin's runoff is half the glacier stores' outflow (a depth over the glacier
  // cells) plus the soil runoff, which the soil model forms as a depth over the whole
  // subbasin: half that of a subbasin of two soil cells under the same rain.
  struct Run {
    SnowBasin b{Rows{{1, 1}}};
    std::vector<soil_table_entry> soilTable;
    std::unique_ptr<schneemodellklasse> snow;
    std::unique_ptr<infiltrationsmodellklasse> soil;
    explicit Run(bool glacier) {
      if (glacier) b.AddGrid("ice_firn", {{1, N}});
      AddSoilModel(b, {{1, 1}}, soilTable);
      const IceFirnSection ice;
      int status = -1;
      snow = b.Make(SnowSection{}, status, glacier ? &ice : nullptr);
      EXPECT_EQ(status, 0) << b.messages.str();
      testsupport::WorkingDirectory cwd(b.Directory().path());
      soil = std::make_unique<infiltrationsmodellklasse>(status, b.Settings());
      EXPECT_EQ(status, 0) << b.messages.str();
      snow->SetZoneRunoffTable(soil->GetZoneRunoffTable(), soil->Zones());
      b.Fill("precipitation", 12);
      b.Fill("temperature", 4);
      b.Fill("temperature_night", 4);
    }
    float Step(int day) {
      snow->TimeStep(0, day, 7, 2000);
      soil->TimeStep(0, day, 7, 2000);
      return (*soil->GetZoneRunoffTable())[0][1];
    }
  };
  Run mixed(true);
  Run soil(false);
  ASSERT_TRUE(mixed.snow->Subbasin(1).glacier);
  EXPECT_DOUBLE_EQ(mixed.snow->Subbasin(1).glacierWeight, 1);
  EXPECT_DOUBLE_EQ(mixed.snow->Subbasin(1).weight, 2);
  // The first day by hand: the ice cell melts 4 x 7 = 28 mm and sheds 12 mm of rain:
  // Qice = 28 (1 - exp(-1)) = 17.699376, Qsnow = 12 (1 - exp(-1 / 3)) = 3.401630; half
  // of their sum is the glacier's depth over the subbasin.
  const float first = mixed.Step(1);
  const float firstSoil = soil.Step(1);
  EXPECT_NEAR(mixed.snow->Subbasin(1).Qice, 17.699376, 1e-5);
  EXPECT_NEAR(mixed.snow->Subbasin(1).Qsnow, 3.401630, 1e-5);
  EXPECT_NEAR(mixed.snow->GlacierRunoff(1), 10.550503, 1e-5);
  EXPECT_NEAR(first, 10.550503 + 0.5 * firstSoil, 1e-4);
  for (int day = 2; day <= 6; ++day) {
    SCOPED_TRACE(day);
    const float both = mixed.Step(day);
    const float soilOnly = soil.Step(day);
    const schneemodellklasse::GlacierSubbasin& g = mixed.snow->Subbasin(1);
    const double glacier = 0.5 * (g.Qice + g.Qfirn + g.Qsnow);
    EXPECT_NEAR(mixed.snow->GlacierRunoff(1), glacier, 1e-5);
    EXPECT_NEAR(both, glacier + 0.5 * soilOnly, 1e-4);
    EXPECT_GT(soilOnly, 0);
  }
}

// ---------------------------------------------------------------------------
// Water balance of the module

TEST(SnowBalance, SnowAndGlacierStoresKeepTheWaterOverAWinterOfDailySteps) {
  // 180 days from 1 November with night and day parts: precipitation, varying over the
  // cells, and the melt of the ice cell enter; the outflow of the snow cover of the
  // other cells and the glacier runoff of subbasin 2 leave; the snow cover of every
  // cell and the three linear stores of the glacier hold the rest.
  GlacierBasin g(2001);
  const double kIce = std::exp(-1.0), kFirn = std::exp(-1.0 / 2), kSnow = std::exp(-1.0 / 3);
  const auto stored = [&] {
    double water = 0;
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 3; ++c)
        if (g.b.Grid("[zone_grid]")[r][c] != N)
          water += g.b.Grid("snowstorage_solid")[r][c] + g.b.Grid("snowstorage_liquid")[r][c];
    const schneemodellklasse::GlacierSubbasin& s = g.snow->Subbasin(2);
    // A linear store whose outflow is Q holds Q k / (1 - k), over the two glacier cells.
    water += 2 * (s.Qice * kIce / (1 - kIce) + s.Qfirn * kFirn / (1 - kFirn) + s.Qsnow * kSnow / (1 - kSnow));
    return water;
  };
  const double before = stored();
  double input = 0, output = 0;
  const int lengths[] = {30, 31, 31, 29, 31, 30};  // November 1999 .. April 2000
  int step = 0;
  for (int m = 0; m < 6; ++m)
    for (int d = 1; d <= lengths[m]; ++d) {
      ++step;
      for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) {
          const double phase = step * 0.7 + r + 2 * c;
          g.b.Grid("temperature")[r][c] = static_cast<float>(-2 + 6 * std::sin(phase) + 3 * std::sin(step * 0.03));
          g.b.Grid("temperature_night")[r][c] = g.b.Grid("temperature")[r][c] - 5;
          g.b.Grid("precipitation")[r][c] = step % 4 == 0 ? 0.0f : static_cast<float>(std::fmod(phase * 5.1, 14.0));
        }
      const int month = (10 + m) % 12 + 1;
      g.snow->TimeStep(0, d, month, month >= 11 ? 1999 : 2000);
      for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) {
          if (g.b.Grid("[zone_grid]")[r][c] == N) continue;
          input += g.b.Grid("precipitation")[r][c];
          if (c < 3) output += g.b.Grid("snowcover_outflow")[r][c];
        }
      input += g.b.Grid("melt_from_ice")[1][3];
      output += 2 * g.table[0][2];
    }
  const double change = stored() - before;
  EXPECT_GT(input, 500);
  EXPECT_NEAR(input, output + change, 1e-5 * input) << "input " << input << ", output " << output;
  g.snow->ClearMemory();
}

}  // namespace
