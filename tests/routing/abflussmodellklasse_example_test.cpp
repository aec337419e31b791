// The example basin run in this process from station data to routed discharge: four
// years of interpolation, soil model and routing. The water that leaves the basin
// outlet is the runoff of all subbasins less what the channels hold more at the end
// than after the warm-up; the routed discharge of every subbasin and the
// goodness-of-fit blocks of the outlet (against its synthetic "observed" series) are
// written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/ModellApplication.h"
#include "routing/abflussmodellklasse.h"
#include "support/example_fixtures.h"
#include "support/fixtures.h"
#include "support/routing_fixtures.h"

namespace {

using ::testing::HasSubstr;

// The water held in the channels of every element [m3], and in its reservoirs.
double ReservoirWater(const abflussmodellklasse& routing) {
  double water = 0;
  for (int k = 1; k <= routing.ElementCount(); ++k)
    for (int r = 1; r <= routing.Element(k).ReservoirCount(); ++r) water += routing.Element(k).Reservoir(r).Volume();
  return water;
}

double ChannelWater(const abflussmodellklasse& routing) {
  const FloatGrid& areas = routing.GetSubbasinAreas();
  const double basinArea = areas[0][0];  // km2
  const std::vector<int>& rank = *routing.Zones().rank;
  double water = 0;
  for (int k = 1; k <= routing.ElementCount(); ++k) {
    const routingclass& element = routing.Element(k);
    const int outlet = rank[static_cast<std::size_t>(element.TgCode())];
    // mm at the outlet over its whole upstream area (every factor of the example is 1).
    const double outletArea = areas[0][outlet] * basinArea / areas[1][outlet];
    const int subbasinChannels = element.ChannelCount() - element.InflowCount();
    for (int c = 1; c <= subbasinChannels; ++c)
      water += testsupport::StoredWater(element, c) * element.AreaShare(c) * outletArea * 1000;
    // An inflow channel holds mm over its own area.
    for (int c = subbasinChannels + 1; c <= element.ChannelCount(); ++c)
      water += testsupport::StoredWater(element, c) * element.ChannelValues(c).charea * 1000;
  }
  return water;
}

// The columns of a statistics file by subbasin code, its lines of values by date.
struct Statistics {
  std::map<int, int> column;  // code -> field
  std::vector<std::vector<std::string>> lines;
};

Statistics ReadStatistics(const std::string& path) {
  std::istringstream in(testsupport::ReadFile(path));
  Statistics s;
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  std::string field;
  for (int k = 0; std::getline(header, field, '\t'); ++k)
    if (field.size() > 2 && field.front() == '"' && field != "\"tot_average\"")
      s.column[std::stoi(field.substr(1, field.size() - 2))] = k;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') break;
    std::vector<std::string> fields;
    std::istringstream values(line);
    while (std::getline(values, field, '\t')) fields.push_back(field);
    s.lines.push_back(fields);
  }
  return s;
}

TEST(RoutingExample, TheOutletReturnsTheRunoffOfTheBasinLessWhatTheChannelsKeep) {
  testsupport::ExampleBasin basin;
  double before = 0;
  double after = 0;
  double reservoirBefore = 0;
  double reservoirAfter = 0;
  {
    testsupport::WorkingDirectory here(basin.path());
    testsupport::CaptureStdout console;
    std::string program = "tarvelvcz";
    std::string control = testsupport::ExampleBasin::kControlFile;
    char* argv[] = {program.data(), control.data(), nullptr};
    auto application = std::make_unique<ModellApplication>(2, argv, 1);
    const abflussmodellklasse* routing = application->RoutingModel();
    ASSERT_TRUE(routing);
    before = ChannelWater(*routing);
    reservoirBefore = ReservoirWater(*routing);
    std::istringstream noAnswers;
    EXPECT_EQ(application->run(noAnswers), 0);
    after = ChannelWater(*routing);
    reservoirAfter = ReservoirWater(*routing);
    application->ClearMemory();
    EXPECT_THAT(console.str(), HasSubstr("routing the initialization discharges ("));
  }

  const Statistics routed = ReadStatistics(basin / "output/routed.stat");
  const Statistics runoff = ReadStatistics(basin / "output/qges.stat");
  ASSERT_EQ(routed.column.size(), 11u);  // every subbasin
  ASSERT_EQ(routed.lines.size(), 1461u);
  ASSERT_EQ(runoff.lines.size(), 1461u);

  double in = 0;  // m3
  for (const testsupport::Subbasin& s : testsupport::ReadSubbasinTable(basin / "subbasins.csv"))
    for (const std::vector<std::string>& line : runoff.lines)
      in += std::stod(line.at(static_cast<std::size_t>(runoff.column.at(s.code)))) * s.areaKm2 * 1000;
  double out = 0;  // m3: m3/s over daily steps
  for (const std::vector<std::string>& line : routed.lines)
    out += std::stod(line.at(static_cast<std::size_t>(routed.column.at(7)))) * 86400;
  std::cout << "runoff " << in << " m3, outlet " << out << " m3, channel storage " << before << " -> " << after
            << " m3\n";
  // The waterworks of subbasin 11 take their water out of the basin (m3/s per day).
  double abstracted = 0;
  std::istringstream series(testsupport::ReadFile(basin / "output/abstraction_2.txt"));
  for (std::string line; std::getline(series, line);) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream fields(line);
    double y = 0, m = 0, d = 0, h = 0, q = 0;
    fields >> y >> m >> d >> h >> q;
    abstracted += q * 86400;
  }
  std::cout << "abstracted " << abstracted << " m3, reservoir " << reservoirBefore << " -> " << reservoirAfter
            << " m3\n";
  EXPECT_GT(in, 0);
  EXPECT_GT(abstracted, 0);
  EXPECT_NEAR(out, in - (after - before) - (reservoirAfter - reservoirBefore) - abstracted, 1e-4 * in);

  // The goodness of fit of the outlet against its synthetic series; no other
  // subbasin has observed discharge.
  const std::string stat = testsupport::ReadFile(basin / "output/routed.stat");
  for (const char* block : {"LIN. R-SQUARE\t0", "LOG. R-SQUARE\t0", "COEFF.VAR.LIN\t0", "COEFF.VAR.LOG\t0"}) {
    const std::size_t at = stat.find(block);
    ASSERT_NE(at, std::string::npos) << block;
    std::istringstream line(stat.substr(at, stat.find('\n', at) - at));
    std::vector<std::string> fields;
    for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 13u) << block;
    for (int code = 1; code <= 11; ++code) {
      const double value = std::stod(fields[static_cast<std::size_t>(code) + 1]);
      if (code == 7) {
        EXPECT_GT(value, 0.5) << block;  // the two runs differ only in their soil parameters
        EXPECT_LE(value, 1) << block;
      } else {
        EXPECT_EQ(value, -9999) << block << " " << code;
      }
    }
  }
}

}  // namespace
