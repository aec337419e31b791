// The w-q table files of a routing element: their names (the zone index of the
// channel's subbasin, or the zone count plus the inflow's own number), the title of
// each kind of channel, the values as the table holds them after defaults, and a
// file that cannot be created.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "routing/routingclass.h"
#include "support/fixtures.h"
#include "support/routing_fixtures.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::RoutingArrays;

// Subbasins 1, 2, 3, 4 and 6 (zone indices 1..5) and two inflows. Outlet 2 gets OL 1
// (the hand channel), SUMTRIB 3 & 4 & 6 (storage constants and slope given as 0) and
// inflow 2.
struct Tables {
  RoutingArrays arrays{{{1, 100}, {2, 50}, {3, 30}, {4, 20}, {6, 10}}, 2, 4};
  std::ostringstream messages;
  std::unique_ptr<routingclass> element;

  Tables() {
    routingclass::Counts counts;
    counts.ol = 1;
    counts.sumtrib = 1;
    counts.ampersand = 2;
    counts.zl = 1;
    int status = -1;
    element = arrays.Element(status, messages, counts, 2, 210, 1);
    if (status != 0) throw ModelError(status);
    element->InitChannel(1, 1, {0}, {1, 1, 5, 50, 1, 30, 15, 0.002f, 5000, 100}, 1, 5000, 20, 4, 0);
    element->InitChannel(2, 3, {2, 4, 6}, {0, 0, 5, 50, 1, 30, 15, 0, 5000, 60}, 1, 5000, 20, 4, 0);
    element->InitInflow(3, 2, routingclass::kConstant, "", 0, 0, 1, 2000, 1, 1, 0);
    element->InitChannel(3, 2, {}, {1, 1, 5, 50, 1, 30, 15, 0.002f, 5000, 100}, 1, 5000, 20, 4, 0);
    element->CheckSubbasinAreas();
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RoutingTables, OneFilePerChannelNamedByZoneIndexOrInflow) {
  testsupport::TempDir dir;
  testsupport::WorkingDirectory here(dir.path());
  Tables t;
  t.element->WriteWqTables();
  EXPECT_EQ(t.messages.str(), "");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Inflow 2 of a basin of 5 zones: 5 + 2.
  EXPECT_EQ(names, (std::vector<std::string>{"wq_tabZL.007", "wq_table.001", "wq_table.003"}));

  const std::string head = "input parameters from the control file:\n------------------------------------------\n";
  EXPECT_THAT(
      testsupport::ReadFile(dir / "wq_table.001"),
      StartsWith("waterlevel-discharge-table for the channel of subbasin 1 to the outlet of subbasin 2\n" + head));
  EXPECT_THAT(testsupport::ReadFile(dir / "wq_table.003"),
              StartsWith("waterlevel-discharge-table for the channel of subbasins 3, 4 and 6 to the outlet of "
                         "subbasin 2\n" +
                         head));
  EXPECT_THAT(
      testsupport::ReadFile(dir / "wq_tabZL.007"),
      StartsWith("waterlevel-discharge-table for the channel of inflow 2 to the outlet of subbasin 2\n" + head));
}

TEST(RoutingTables, TheTableOfTheHandChannel) {
  testsupport::TempDir dir;
  testsupport::WorkingDirectory here(dir.path());
  Tables t;
  t.element->WriteWqTables();
  const std::vector<std::string> lines = Lines(testsupport::ReadFile(dir / "wq_table.001"));
  ASSERT_EQ(lines.size(), 1u + 2 + 16 + 4 + 21);
  const std::vector<std::string> values = {
      "storage constant mean channel [h] :    1.00",
      "storage constant flood plain [h]  :    1.00",
      "width of the mean channel [m]     :    5.00",
      "width of flood plains  [m]        :   50.00",
      "depth of mean channel  [m]        :    1.00",
      "Manning-coef. mean chan[m^(1/3)/s]:   30.00",
      "Manning-ceof. flood pl.[m^(1/3)/s]:   15.00",
      "slope angle            [1/1]      :  0.0020",
      "channel length         [m]        :  5000.0",
      "catchment area         [km^2]     :  100.00",
      "min. spec. discharge   [l/s/km^2] :     1.0",
      "max. spec. discharge   [l/s/km^2] :  5000.0",
      "intervals for w-q-table[-]        :      21",  // the number of rows
      "sub-intervals (time)   [-]        :       4  ",
      "number of sub-channels            :       5",
      "total number of storage elements  :      44  ",  // nelem 40 + 4
      "-------------------------------------------------------------------------------",
      "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q ",
      "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]",
      "-------------------------------------------------------------------------------",
  };
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(lines[3 + i], values[i]) << i;
  // Level 1 as worked by hand: 0.0036 mm, 0.1 m3/s, 0.08 m deep at 0.25 m/s, 5.6 h,
  // 4 sub-intervals, no flood plain.
  EXPECT_EQ(lines[23], "  1  0.004    1.0    0.10   0.08  0.00  0.25   0.25   0.00   5.61    4   0.000");
  EXPECT_THAT(lines[43], StartsWith(" 21  18.000 5000.0  500.00"));
}

TEST(RoutingTables, DefaultsArePrintedBack) {
  testsupport::TempDir dir;
  testsupport::WorkingDirectory here(dir.path());
  Tables t;
  t.element->WriteWqTables();
  const std::vector<std::string> lines = Lines(testsupport::ReadFile(dir / "wq_table.003"));
  // Storage constants given as 0 are 0.01 h (factor exp(-100)); a slope of 0 is
  // stored as the root 0.0316 and printed as its square.
  EXPECT_EQ(lines[3], "storage constant mean channel [h] :    0.01");
  EXPECT_EQ(lines[4], "storage constant flood plain [h]  :    0.01");
  EXPECT_EQ(lines[10], "slope angle            [1/1]      :  0.0010");
  EXPECT_EQ(lines[12], "catchment area         [km^2]     :   60.00");
}

TEST(RoutingTables, AFileThatCannotBeCreatedIsReportedAndTheOthersAreWritten) {
  testsupport::TempDir dir;
  testsupport::WorkingDirectory here(dir.path());
  std::filesystem::create_directory(dir.path() / "wq_table.001");
  Tables t;
  EXPECT_EQ(testsupport::ErrorCodeOf([&] { t.element->WriteWqTables(); }), 0);
  EXPECT_EQ(t.messages.str(), "error opening file wq_table.001 (check user rights or disk space)\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "wq_table.003"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "wq_tabZL.007"));
}

}  // namespace
