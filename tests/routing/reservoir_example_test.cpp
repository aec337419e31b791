// The routing descriptions of the example basin, with its reservoir, its external
// abstraction and its internal abstraction handed to an inflow downstream, routed
// on a basin of the example's subbasins (1 km2 cells, about their areas) with a
// synthetic runoff: the water that enters is the water that leaves the outlet, plus
// what the waterworks took out of the basin, plus what the channels and the
// reservoir hold more at the end, within 1e-6.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "routing/abflussmodellklasse.h"
#include "support/fixtures.h"
#include "support/routing_fixtures.h"
#include "support/routing_module_fixtures.h"

namespace {

// The lines of the example's control file from the first routing description to the
// end of the reservoir's rule table, without comments and with the output folder
// left out of the file names.
struct ExampleRouting {
  std::string descriptions;
  std::string rules;
};

ExampleRouting ReadExampleRouting() {
  std::istringstream in(
      testsupport::ReadFile(std::string(TARVEL_SOURCE_DIR) + "/examples/luxembourg/luxembourg.cntrl"));
  ExampleRouting r;
  std::string* target = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    for (std::size_t at = line.find("$out//"); at != std::string::npos; at = line.find("$out//")) line.erase(at, 6);
    if (line.rfind("TG 1 ", 0) == 0) target = &r.descriptions;
    if (line.rfind("end of the routing descriptions", 0) == 0) target = nullptr;
    if (line.rfind("[abstraction_rule_reservoir_1]", 0) == 0) {
      target = &r.rules;
      continue;
    }
    if (target == &r.rules && line.find_first_not_of(" \t") == std::string::npos) {
      if (!r.rules.empty()) target = nullptr;
      continue;
    }
    if (target) *target += line + "\n";
  }
  return r;
}

// The water in the channels of every element [m3].
double ChannelWater(const abflussmodellklasse& routing) {
  const FloatGrid& areas = routing.GetSubbasinAreas();
  const std::vector<int>& rank = *routing.Zones().rank;
  double water = 0;
  for (int k = 1; k <= routing.ElementCount(); ++k) {
    const routingclass& element = routing.Element(k);
    const int outlet = rank[static_cast<std::size_t>(element.TgCode())];
    const double outletArea = areas[0][outlet] * areas[0][0] / areas[1][outlet];
    const int subbasinChannels = element.ChannelCount() - element.InflowCount();
    for (int c = 1; c <= subbasinChannels; ++c)
      water += testsupport::StoredWater(element, c) * element.AreaShare(c) * outletArea * 1000;
    for (int c = subbasinChannels + 1; c <= element.ChannelCount(); ++c)
      water += testsupport::StoredWater(element, c) * element.ChannelValues(c).charea * 1000;
  }
  return water;
}

TEST(ReservoirExample, TheRoutingBalanceWithAReservoirAndAbstractionsCloses) {
  const ExampleRouting example = ReadExampleRouting();
  ASSERT_THAT(example.descriptions, ::testing::HasSubstr("SP 1 (file = reservoir_1.txt"));
  ASSERT_THAT(example.rules, ::testing::StartsWith("4  90 273 365\n"));

  // One row per subbasin 1..11, with about its area in cells of 1 km2.
  const std::vector<int> cells = {20, 23, 21, 5, 44, 32, 5, 41, 15, 17, 47};
  testsupport::Rows rows;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::vector<float> row(47, -9999);
    for (int c = 0; c < cells[i]; ++c) row[static_cast<std::size_t>(c)] = static_cast<float>(i + 1);
    rows.push_back(row);
  }
  testsupport::RoutingBasin basin(rows);
  basin.control.Set("[abstraction_rule_reservoir_1]", example.rules);
  testsupport::RoutingSection section;
  section.interval = 1440;
  section.descriptions = example.descriptions;
  basin.SetRunoff(std::vector<float>(11, 1.0f));
  const std::unique_ptr<abflussmodellklasse> routing = basin.Start(section);
  ASSERT_EQ(routing->ElementCount(), 11);

  const std::vector<ZoneRecord>& zones = *basin.Zones().records;
  const double basinArea = zones[0].rel;  // km2
  ASSERT_NEAR(basinArea, 270, 1e-3);
  const int outlet = (*basin.Zones().rank)[7];
  const routingclass* waterworks = nullptr;
  const routingclass* dam = nullptr;
  for (int k = 1; k <= routing->ElementCount(); ++k) {
    if (routing->Element(k).TgCode() == 11) waterworks = &routing->Element(k);
    if (routing->Element(k).TgCode() == 8) dam = &routing->Element(k);
  }
  ASSERT_TRUE(waterworks && dam);
  ASSERT_EQ(dam->ReservoirCount(), 1);

  const double channelAtStart = ChannelWater(*routing);
  const double reservoirAtStart = dam->Reservoir(1).Volume();
  double in = 0, out = 0, abstracted = 0;
  testsupport::WorkingDirectory here(basin.Directory().path());
  for (int step = 0; step < 730; ++step) {
    std::vector<float> runoff(11);
    for (std::size_t i = 0; i < runoff.size(); ++i) {
      runoff[i] = 1.0f + 0.8f * static_cast<float>(std::sin(step / 9.0 + static_cast<double>(i)));
      if (step % 61 == 20) runoff[i] += 30;  // a storm
      in += runoff[i] * zones[i + 1].rel * basinArea * 1000;
    }
    basin.SetRunoff(runoff);
    const int month = 1 + (step / 31) % 12;
    const int day = 1 + step % 31;
    routing->TimeStep(0, day, month, 2000 + step / 372);
    out += routing->RoutingInput()[static_cast<std::size_t>(outlet)] * basinArea * 1000;
    abstracted += waterworks->GetAbstractedTotal() * waterworks->TgArea() / waterworks->TgFactor() * 1000;
  }
  const double channel = ChannelWater(*routing) - channelAtStart;
  const double reservoir = dam->Reservoir(1).Volume() - reservoirAtStart;
  std::cout << "in " << in << " m3, out " << out << " m3, abstracted " << abstracted << " m3, channels " << channel
            << " m3, reservoir " << reservoir << " m3\n";
  EXPECT_GT(abstracted, 0);
  EXPECT_NEAR(in, out + abstracted + channel + reservoir, 1e-6 * in);
  // The mill race delivered its water to inflow 1.
  EXPECT_GT(routing->RoutingInput()[static_cast<std::size_t>(routing->SubbasinCount() + 1)], 0);
  routing->FlushStatistics();
  routing->ClearMemory();
}

}  // namespace
