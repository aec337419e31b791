// The routing module on small basins of 1 km2 cells (subbasins 1: 2 km2, 2: 1 km2,
// 3: 3 km2): its section and routing descriptions with every fault, the internal
// connections and the warm-up, the window of observed records, the goodness-of-fit
// sums against numbers worked by hand, and the routed discharge in each output unit.

#include "routing/abflussmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ModelDate.h"
#include "support/fixtures.h"
#include "support/gridfixtures.h"
#include "support/routing_module_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::Channel;
using testsupport::CountOf;
using testsupport::ErrorCodeOf;
using testsupport::Hourly;
using testsupport::ObservedText;
using testsupport::RoutingBasin;
using testsupport::RoutingSection;

// Every subbasin its own outlet, with no channel: the routed discharge is the runoff.
const char kThreeOutlets[] = "TG 1 (A = 2, f = 1)\nTG 2 (A = 1, f = 1)\nTG 3 (A = 3, f = 1)\n";

// Subbasins 1 and 2 drain into 3 through one channel each.
std::string ControlSection() {
  return "TG 1 (A = 2, f = 1)\nTG 2 (A = 1, f = 1)\nTG 3 (A = 6, f = 1)\n   OL 1 " + Channel(2) + "\n   OL 2 " +
         Channel(1) + "\n";
}

void Step(abflussmodellklasse& routing, int k) {
  const ModelDate d{k % 24, 1 + k / 24, 1, 2000};
  routing.TimeStep(d.hour, d.day, d.month, d.year);
}

TEST(RoutingModule, SetUpReadsTheSectionAndBuildsOneElementPerDescription) {
  RoutingBasin basin;
  RoutingSection section;
  section.descriptions = ControlSection();
  section.offset = 5;
  int status = 0;
  std::unique_ptr<abflussmodellklasse> routing = basin.Make(section, status);
  ASSERT_TRUE(routing) << basin.messages.str();
  EXPECT_EQ(status, 0);
  EXPECT_FLOAT_EQ(routing->Qmin(), 1);
  EXPECT_FLOAT_EQ(routing->Qmax(), 2000);
  EXPECT_EQ(routing->Subintervals(), 4);
  // N = 0: the offset is the line right after the count.
  EXPECT_EQ(routing->RSquareOffset(), 5);
  ASSERT_EQ(routing->ElementCount(), 3);
  EXPECT_EQ(routing->Element(3).TgCode(), 3);
  EXPECT_EQ(routing->Element(3).ChannelCount(), 2);
  EXPECT_EQ(routing->Element(1).ChannelCount(), 0);  // a TG line alone

  const abflussmodellklasse::TributaryLinks& links = routing->GetTributaryLinks();
  EXPECT_EQ(links.tributaries[1], 1);
  EXPECT_EQ(links.tributaries[2], 2);
  EXPECT_EQ(links.tributaries[3], 0);
  EXPECT_EQ(links.downstream[1], 3);
  EXPECT_EQ(links.downstream[2], 3);
  EXPECT_EQ(links.downstream[3], 0);
  EXPECT_EQ(links.outletElement[3], 3);
  // The outlet's share is that of its whole upstream area.
  EXPECT_FLOAT_EQ(routing->GetSubbasinAreas()[0][3], 1);
  EXPECT_FLOAT_EQ(routing->GetSubbasinAreas()[0][1], 2.0f / 6);

  const std::string out = basin.messages.str();
  EXPECT_THAT(out, HasSubstr("number inbetween areas (routings)    : 3\n"
                             "number tributaries  total      (OL)  : 2\n"
                             " - flowing into another at the end   : 2\n"
                             " - flowing into another at the start : 0\n"
                             "so the total of routingchannels is   : 2\n"
                             "number of inflows              (ZL)  : 0\n"
                             "number of abstractions         (AL)  : 0\n"
                             "number reservoirs              (SP)  : 0\n"));
  EXPECT_THAT(out, HasSubstr("routing description 3\n"));
  EXPECT_THAT(out, HasSubstr("WARNING --> no LAKE-grid was found in routing_model\n"));
  EXPECT_TRUE(std::filesystem::exists(basin.Path("wq_table.001")));
  EXPECT_TRUE(std::filesystem::exists(basin.Path("wq_table.002")));
  const std::string header = testsupport::ReadFile(basin.Path("routed.stat"));
  EXPECT_THAT(header, HasSubstr("routed discharge [mm per subbasin] _submodel:routing_model\n"));
}

TEST(RoutingModule, EveryFaultOfTheSectionStopsWithItsCodeAndMessage) {
  struct Case {
    const char* name;
    std::function<void(RoutingSection&)> change;
    int code;
    std::string message;
  };
  const std::string valid = ControlSection();
  const std::vector<Case> cases = {
      {"line 3 missing", [](RoutingSection& s) { s.line3 = "1 2000"; }, 17,
       "values for min/max specific discharge and/or discharge and time interval splitting   \nnot found in control "
       "file\n"},
      {"qmin 0", [](RoutingSection& s) { s.line3 = "0 2000 20 4"; }, 17, "the min. specific discharge must be above 0"},
      {"qmax below qmin", [](RoutingSection& s) { s.line3 = "10 5 20 4"; }, 17, "are 10, 5, 20, 4"},
      {"no interval", [](RoutingSection& s) { s.line3 = "1 2000 0 4"; }, 17, "are 1, 2000, 0, 4"},
      {"no sub-interval", [](RoutingSection& s) { s.line3 = "1 2000 20 0"; }, 17, "are 1, 2000, 20, 0"},
      {"unknown descriptor code",
       [](RoutingSection& s) {
         s.descriptors = {{9, 1}};
       },
       41, "there is no subbasin with code 9\n(column descriptor 1 of [routing_model])"},
      {"negative column",
       [](RoutingSection& s) {
         s.descriptors = {{1, -1}};
       },
       17, "the column -1"},
      {"empty list at the end of the file",
       [](RoutingSection& s) {
         s.descriptions = "";
         s.after = "";
       },
       35, "error reading a routing description from control file! (eof reached).\n"},
      {"no line after the list", [](RoutingSection& s) { s.after = ""; }, 38,
       "error reading a routing description from control file! (eof reached).\n"},
      {"last line without line end",
       [](RoutingSection& s) {
         s.descriptions += "TG 2 (A = 1, f = 1)";
         s.after = "";
       },
       40, "the routing description line has no line end"},
      {"first line without TG",
       [](RoutingSection& s) { s.descriptions = "OL 1 " + Channel(2) + "\n" + s.descriptions; }, 38,
       "the routing descriptions must begin with a line holding \"TG\""},
      {"SPREE in free text", [](RoutingSection& s) { s.descriptions += "TG 2 (A = 1, f = 1) on the SPREE\n"; }, 35,
       "for reservoir 0: no \"file =\" found!"},
      {"later outlet",
       [](RoutingSection& s) {
         s.descriptions = "TG 3 (A = 6, f = 1)\n OL 1 " + Channel(2) + "\nTG 1 (A = 2, f = 1)\n";
       },
       41, "routing description 1 (TG 3) takes the outflow of subbasin 1"},
      {"outlet factor 0", [](RoutingSection& s) { s.descriptions = "TG 1 (A = 2, f = 0)\n"; }, 38,
       "the outlet factor is 0; it must be above 0"},
      {"an abstraction with a word for its fraction",
       [](RoutingSection& s) { s.descriptions = "TG 3 (A = 6, f = 1) AL 1 = extern al.txt 0 half 1 mm\n"; }, 17,
       "abstraction 1 of subbasin 3: fraction not found!"},
  };
  for (const Case& c : cases) {
    RoutingBasin basin;
    RoutingSection section;
    section.descriptions = valid;
    c.change(section);
    int status = 0;
    EXPECT_FALSE(basin.Make(section, status)) << c.name;
    EXPECT_EQ(status, c.code) << c.name;
    EXPECT_THAT(basin.messages.str(), HasSubstr(c.message)) << c.name;
  }
}

TEST(RoutingModule, OffMeansNothingIsReadOrWritten) {
  RoutingBasin basin;
  RoutingSection section;
  section.flowControl = 0;
  section.descriptions = "this would not parse\n";
  int status = 0;
  std::unique_ptr<abflussmodellklasse> routing = basin.Make(section, status);
  ASSERT_TRUE(routing);
  routing->SetRunoffInput(nullptr, 17);
  routing->InitRouting();
  routing->TimeStep(0, 1, 1, 2000);
  routing->ClearMemory();
  EXPECT_FALSE(std::filesystem::exists(basin.Path("routed.stat")));
}

TEST(RoutingModule, TheRunoffTableMustExistAndHoldMmPerRoutingStep) {
  RoutingBasin basin;
  RoutingSection section;
  section.descriptions = kThreeOutlets;
  int status = 0;
  std::unique_ptr<abflussmodellklasse> routing = basin.Make(section, status);
  ASSERT_TRUE(routing);
  EXPECT_EQ(ErrorCodeOf([&] { routing->SetRunoffInput(nullptr, 60); }), 43);
  EXPECT_THAT(basin.messages.str(), HasSubstr("No valid discharges for discharge routing!\n"));
  EXPECT_EQ(ErrorCodeOf([&] { routing->SetRunoffInput(&basin.runoff, 1440); }), 17);
  EXPECT_THAT(basin.messages.str(),
              HasSubstr("the time interval of routing_model (60 minutes) differs from that of the soil model (1440 "
                        "minutes)"));
  EXPECT_EQ(ErrorCodeOf([&] { routing->SetRunoffInput(&basin.runoff, 60); }), 0);
}

TEST(RoutingModule, AnInternalInflowWithoutAbstractionStopsWith302) {
  RoutingBasin basin;
  RoutingSection section;
  section.descriptions = "TG 3 (A = 6, f = 1) ZL 1 = intern " + Channel(5) + "\n";
  EXPECT_EQ(ErrorCodeOf([&] { basin.Start(section); }), 302);
  EXPECT_THAT(basin.messages.str(),
              HasSubstr("in routing description 1 for TG 3:\nInternal Inflow ZL 1 has no conenction to an internal "
                        "abstraction.\n"));
}

TEST(RoutingModule, WarmUpRoutesTheStartRunoffOverTheSlowestTravelTimes) {
  RoutingBasin basin;
  basin.SetRunoff({1, 1, 1});
  RoutingSection section;
  section.descriptions = ControlSection();
  std::unique_ptr<abflussmodellklasse> routing = basin.Start(section);
  // Level 1 of channel 1 and 2 of element 3: the slower one in whole hours.
  const routingclass& element = routing->Element(3);
  const float slowest = std::max(element.Table(1).t[1], element.Table(2).t[1]);
  const int passes = std::max(1, static_cast<int>(std::ceil(std::trunc(slowest) * 60 / 60.0)));
  EXPECT_EQ(routing->WarmUpPassCount(), passes);
  EXPECT_THAT(basin.messages.str(), HasSubstr("routing the initialization discharges (" + std::to_string(passes) +
                                              " times)\n" + std::string(static_cast<std::size_t>(passes), '.') + "\n"));
  // A steady 1 mm on every subbasin stays 1 mm at the outlet.
  EXPECT_NEAR(routing->RoutingInput()[3], 1, 1e-5);

  // With readgrids 1 of "[lake_model]" there is no warm-up.
  RoutingBasin lakes;
  lakes.AddGrid("lake_codes", testsupport::Uniform(2, 3, -9999));
  lakes.control.Set("[lake_model]", "0  lake flow control\n1\n0.08\n0.001\n1  readgrids\n");
  std::unique_ptr<abflussmodellklasse> noWarmUp = lakes.Start(section);
  EXPECT_EQ(noWarmUp->Readgrids(), 1);
  EXPECT_EQ(noWarmUp->WarmUpPassCount(), 0);
  EXPECT_THAT(lakes.messages.str(), Not(HasSubstr("routing the initialization discharges")));
}

// Three outlets without channels; observed columns 1 for subbasin 1 and 2 for
// subbasin 3 (a constant, without variance); subbasin 2 has none.
struct FitRun {
  RoutingBasin basin;
  RoutingSection section;
  std::unique_ptr<abflussmodellklasse> routing;

  FitRun(const std::vector<testsupport::ObservedRecord>& observed, int offset) {
    testsupport::WriteFile(basin.Path("observed.txt"), ObservedText(observed));
    section.descriptions = kThreeOutlets;
    section.descriptors = {{1, 1}, {3, 2}};
    section.offset = offset;
    routing = basin.Start(section);
  }
  // Steps on from the last one, hourly from 1.1.2000 0 h.
  void Run(const std::vector<float>& simulated) {
    for (const float sim : simulated) {
      basin.SetRunoff({sim, sim, 0});
      Step(*routing, steps++);
    }
  }
  int steps = 0;
};

std::vector<testsupport::ObservedRecord> TwoColumns(const std::vector<float>& first) {
  std::vector<testsupport::ObservedRecord> records = Hourly(first);
  for (testsupport::ObservedRecord& r : records) r.values.push_back(5);
  return records;
}

TEST(RoutingModule, GoodnessOfFitPairsEachStepWithTheRecordOfItsOwnDate) {
  // Ten records; the offset 2 leaves steps 1 and 2 (observed 9, simulated 7) out.
  FitRun run(TwoColumns({9, 9, 1, 2, 3, 4, 8, 8, 8, 8}), 2);
  run.Run({7, 7, 1.5f, 2, 2.5f, 5});
  // Shift 0 (row 10): the four pairs worked by hand in routing_descriptions_test.
  const FitSums& zero = run.routing->LinearSums()[10][1];
  EXPECT_EQ(zero.Nd, 4);
  EXPECT_DOUBLE_EQ(zero.Sd, 1);
  EXPECT_DOUBLE_EQ(zero.Qd, 1.5);
  EXPECT_DOUBLE_EQ(zero.So, 10);
  EXPECT_DOUBLE_EQ(zero.Qo, 30);
  // Shift +1 pairs step k with the record after its own: obs 2, 3, 4, 8.
  EXPECT_DOUBLE_EQ(run.routing->LinearSums()[11][1].So, 17);
  // Shift -3 pairs steps 3..6 with the records three places back: none (before the
  // start, counting for nothing), 9, 9 and 1.
  EXPECT_EQ(run.routing->LinearSums()[7][1].Nd, 3);
  // Observed column 0: nothing.
  EXPECT_EQ(run.routing->LinearSums()[10][2].Nd, 0);

  run.routing->SetInitialized(1);
  run.routing->ClearMemory();
  const std::string stat = testsupport::ReadFile(run.basin.Path("routed.stat"));
  // Subbasin 2 without observed values and subbasin 3 without variance: -9999.
  EXPECT_THAT(stat, HasSubstr("LIN. R-SQUARE\t0\t0.700\t-9999.000\t-9999.000\n"));
  EXPECT_THAT(stat, HasSubstr("COEFF.VAR.LIN\t0\t0.750\t-9999.000\t-9999.000\n"));
}

TEST(RoutingModule, ASimulatedZeroCountsInTheLinearSumsOnly) {
  FitRun run(TwoColumns({2, 2, 2, 2}), 0);
  run.Run({0, 1});
  EXPECT_EQ(run.routing->LinearSums()[10][1].Nd, 2);
  EXPECT_EQ(run.routing->LogSums()[10][1].Nd, 1);
}

TEST(RoutingModule, AfterTheEndOfTheFileTheWindowHoldsNoValueAndTheSumsGoOnToTheLastRecord) {
  // The start record and two more.
  FitRun run(TwoColumns({1, 2, 3}), 0);
  const FloatGrid& window = run.routing->ObservedWindow();
  run.Run({1});
  EXPECT_FLOAT_EQ(window[10][1], 1);
  EXPECT_FLOAT_EQ(window[12][1], 3);
  for (int row = 13; row <= 20; ++row) EXPECT_FLOAT_EQ(window[row][1], -9999) << row;
  run.Run({1, 1, 1});
  // Steps 1..3 (own records 1, 2, 3) and nothing for step 4.
  EXPECT_EQ(run.routing->LinearSums()[10][1].Nd, 3);
  const std::string out = run.basin.messages.str();
  EXPECT_EQ(CountOf(out, "end of discharge file reached!\n"), 3);
  EXPECT_EQ(CountOf(out, "end of discharge file reached since 1.1.2000, 2. h...\n"), 1);
}

TEST(RoutingModule, ObservedFilesThatCannotServeStopOrLeaveTheComparisonOut) {
  {
    // A gap: the record of 3 h is missing; the step of 3 h finds that of 4 h.
    std::vector<testsupport::ObservedRecord> records = TwoColumns({1, 2, 3, 4, 5, 6, 7});
    records.erase(records.begin() + 3);
    FitRun run(records, 0);
    EXPECT_EQ(ErrorCodeOf([&] { run.Run({1, 1, 1, 1}); }), 36);
    EXPECT_THAT(run.basin.messages.str(), HasSubstr(":\n     read: 2000.1.1, 4. h,\nshould be: 2000.1.1, 3. h.\n"));
  }
  {
    // No record of the start date.
    std::vector<testsupport::ObservedRecord> records = TwoColumns({1, 2, 3});
    records.erase(records.begin());
    EXPECT_EQ(ErrorCodeOf([&] { FitRun run(records, 0); }), 38);
  }
  struct Case {
    int flowControl;
    int code;
    std::string message;
  };
  for (const Case& c : {Case{1, 0, "\nRouting will be done without comparison to observed discharge data!\n"},
                        Case{2, 61, "flow control 2 of routing_model replaces the channel inputs"}}) {
    RoutingBasin basin;
    RoutingSection section;
    section.flowControl = c.flowControl;
    section.descriptions = kThreeOutlets;
    section.descriptors = {{1, 1}};
    int status = 0;
    std::unique_ptr<abflussmodellklasse> routing = basin.Make(section, status);
    EXPECT_EQ(status, c.code);
    EXPECT_THAT(basin.messages.str(), HasSubstr("error opening " + basin.Path("observed.txt")));
    EXPECT_THAT(basin.messages.str(), HasSubstr(c.message));
    if (!routing) continue;
    EXPECT_FALSE(routing->ObservedFileOpen());
    routing->SetRunoffInput(&basin.runoff, 60);
    routing->InitRouting();
    Step(*routing, 0);
    routing->SetInitialized(1);
    routing->ClearMemory();
    EXPECT_THAT(testsupport::ReadFile(basin.Path("routed.stat")), Not(HasSubstr("R-SQUARE")));
  }
}

TEST(RoutingModule, RoutedDischargeIsWrittenInTheUnitOfTheOutputInterval) {
  // Subbasin 1 (2 km2) 3 mm per hour, subbasin 3 (3 km2, outlet factor 2) 1.2 mm per hour:
  // 2 km2 x 3 mm/h = 6000 m3/h = 1.6667 m3/s and 3 km2 x 1.2 mm/h = 1 m3/s, while the
  // routed depth of subbasin 3 is the factor times its runoff, 2.4 mm.
  struct Case {
    int unit;
    std::string title;
    std::string line;
  };
  const std::vector<Case> cases = {
      {0, "routed discharge [mm per subbasin] ", "\t3.0000\t0.0000\t2.4000\n"},
      {1, "routed discharge [ m3 per sec ] ", "\t1.6667\t0.0000\t1.0000\n"},
      {2, "routed discharge (unknown measure)", "\t3.0000\t0.0000\t2.4000\n"},
  };
  for (const Case& c : cases) {
    RoutingBasin basin;
    basin.SetRunoff({3, 0, 1.2f});
    RoutingSection section;
    section.descriptions = "TG 1 (A = 2, f = 1)\nTG 2 (A = 1, f = 1)\nTG 3 (A = 3, f = 2)\n";
    std::unique_ptr<abflussmodellklasse> routing = basin.Start(section, c.unit);
    EXPECT_EQ(routing->OutputUnit(), c.unit);
    Step(*routing, 0);
    routing->ClearMemory();
    const std::string stat = testsupport::ReadFile(basin.Path("routed.stat"));
    EXPECT_THAT(stat, HasSubstr(c.title + "_submodel:routing_model\n")) << c.unit;
    EXPECT_THAT(stat, HasSubstr("2000\t 1\t 1\t 0" + c.line)) << c.unit;
  }
}

TEST(RoutingModule, AChannelCarriesTheUpstreamRunoffToTheOutletAndKeepsTheWater) {
  // 1 mm per hour on subbasins 1 and 2 for 30 steps after a dry start, then none:
  // the outlet gives back what fell on 1 and 2 (over its whole 6 km2) and on itself.
  RoutingBasin basin;
  basin.SetRunoff({0, 0, 0});
  RoutingSection section;
  section.descriptions = ControlSection();
  std::unique_ptr<abflussmodellklasse> routing = basin.Start(section);
  double out = 0;
  for (int k = 0; k < 200; ++k) {
    basin.SetRunoff(k < 30 ? std::vector<float>{1, 1, 0} : std::vector<float>{0, 0, 0});
    Step(*routing, k);
    out += routing->RoutingInput()[3] * 6.0;  // mm over 6 km2
  }
  // 30 mm on 2 km2 and on 1 km2.
  EXPECT_NEAR(out, 30 * 2 + 30 * 1, 0.01);
}

}  // namespace
