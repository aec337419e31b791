// Reservoirs and abstractions in the routing module: the entries of the routing
// descriptions build them, the rule sections are read after the descriptions, the
// connection check names the outlet an internal abstraction feeds, the module's
// flush empties their series buffers (the interrupt handler back in place
// afterwards), and faults of their sections stop the set-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "routing/abflussmodellklasse.h"
#include "support/fixtures.h"
#include "support/routing_module_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::Channel;
using testsupport::RoutingBasin;
using testsupport::RoutingSection;

void Handler(int) {}

// Subbasins 1 (2 km2), 2 (1 km2) and 3 (3 km2): 1 drains into 2; a mill race at 2
// feeds inflow 1 at 3; a reservoir at 2; waterworks at 3.
RoutingSection Works() {
  RoutingSection s;
  s.interval = 1440;
  s.descriptions =
      "TG 1 (A = 2, f = 1)\n"
      "TG 2 (A = 3, f = 1)\n OL 1 " +
      Channel(2) +
      "\n AL 1 (mode = intern 0 0.5 10 mm)\n SP 4 (file = sp4.txt V0 = 1e5 C0 = 0)\n"
      "TG 3 (A = 3, f = 1)\n ZL 1 = intern " +
      Channel(2) + "\n AL 2 (mode = extern al2.txt 0 0.1 10 mm)\n";
  return s;
}

const char* const kRule = "2 365\n0 0\n1e6 5\n";

TEST(ReservoirModule, EntriesBuildWorkingObjects) {
  RoutingBasin basin;
  basin.control.Set("[abstraction_rule_reservoir_4]", kRule);
  basin.SetRunoff({1, 1, 1});
  const auto routing = basin.Start(Works());
  ASSERT_EQ(routing->ElementCount(), 3);
  const routingclass& dam = routing->Element(2);
  ASSERT_EQ(dam.ReservoirCount(), 1);
  EXPECT_EQ(dam.Reservoir(1).Code(), 4);
  EXPECT_EQ(dam.Reservoir(1).Rules().rows, 2);
  ASSERT_EQ(dam.AbstractionCount(), 1);
  EXPECT_EQ(dam.Abstraction(1).TargetIndex(), 3);  // the outlet of subbasin 3 takes inflow 1
  EXPECT_EQ(routing->Element(3).Abstraction(1).TargetIndex(), -1);
  EXPECT_EQ(testsupport::ReadFile(basin.Path("sp4.txt")).substr(0, 12), "YY\tMM\tDD\tHH\t");
  EXPECT_EQ(testsupport::ReadFile(basin.Path("al2.txt")),
            "abstraction_2\nYY\tMM\tDD\tHH\tm^3/s\nYY\tMM\tDD\tHH\t----------\n");

  testsupport::WorkingDirectory here(basin.Directory().path());
  for (int day = 1; day <= 3; ++day) routing->TimeStep(0, day, 1, 2000);
  EXPECT_EQ(dam.Reservoir(1).BufferedRows(), 3);
  {
    testsupport::ApplicationHandlerRegistered registered(Handler);
    routing->FlushStatistics();
    EXPECT_EQ(testsupport::CurrentSigintAction(), Handler);
  }
  EXPECT_EQ(dam.Reservoir(1).BufferedRows(), 0);
  EXPECT_THAT(basin.messages.str(),
              HasSubstr("flushing to disk: sp4.txt (262143 buffersize)\n"  // the elements in order
                        "flushing to disk: al2.txt (262143 buffersize)\n"));
  EXPECT_EQ(testsupport::ReadFile(basin.Path("al2.txt")).find("\n2000\t 1\t 3\t 0\t") != std::string::npos, true);
  routing->ClearMemory();
  EXPECT_THAT(basin.messages.str(),
              HasSubstr(" free memory TG 2\n, OL 1 (Subb. 1)\n --> ALs... 1,\n --> SPs... 1 \n Rest... ok\n"));
}

TEST(ReservoirModule, FaultsOfTheSectionsStopTheSetUp) {
  struct Case {
    const char* name;
    std::string rule;
    std::string descriptions;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no rule section", "", Works().descriptions, 34,
       "section [abstraction_rule_reservoir_4] not found in control file\n"},
      {"a rule row missing", "3 365\n0 0\n1e6 5\n", Works().descriptions, 34,
       "error in rule table [abstraction_rule_reservoir_4]: the table holds 2 of its 3 rows"},
      {"a rule without its section", kRule,
       Works().descriptions + "TG 4 (A = 1, f = 1)\n AL 3 (mode = extern_with_rule al3.txt)\n", 34,
       "section [abstraction_rule_abstraction_3] not found in control file\n"},
      {"an unknown mode", kRule, "TG 3 (A = 3, f = 1) AL 2 (mode = sometimes)\n", 44,
       "the modus \"sometimes\" is not supported for abstraction 2\n"},
  };
  for (const Case& c : cases) {
    RoutingBasin basin({{1, 1, 2}, {3, 3, 4}});
    if (!c.rule.empty()) basin.control.Set("[abstraction_rule_reservoir_4]", c.rule);
    RoutingSection section = Works();
    section.descriptions = c.descriptions;
    int status = 0;
    EXPECT_FALSE(basin.Make(section, status)) << c.name;
    EXPECT_EQ(status, c.code) << c.name;
    EXPECT_THAT(basin.messages.str(), HasSubstr(c.message)) << c.name;
  }
}

}  // namespace
