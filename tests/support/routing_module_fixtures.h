#pragma once
// Fixtures of the routing module: a small basin of subbasins given by rows of codes
// (1 km2 cells), the section "[routing_model]" written from its values with the
// routing descriptions as text, an observed-discharge file from dated values, a
// hand-made runoff table, and the module built in the basin's directory.
//
//   testsupport::RoutingBasin basin;                      // subbasins 1, 2, 3
//   testsupport::RoutingSection section;
//   section.descriptions = "TG 2 (A = 2, f = 1)\n OL 1 " + testsupport::Channel(10) + "\n";
//   int status = 0;
//   auto routing = basin.Make(section, status);

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/memory_handling.h"
#include "routing/abflussmodellklasse.h"
#include "support/basin_fixture.h"

namespace testsupport {

// The values of "[routing_model]" in the order of its lines.
struct RoutingSection {
  int flowControl = 1;
  float interval = 60;                // minutes
  std::string line3 = "1 2000 20 4";  // qmin, qmax, intervals, sub-intervals
  std::string statFile = "routed.stat";
  int statcode = 2001;
  std::string observedFile = "observed.txt";
  std::vector<std::pair<int, int>> descriptors;  // subbasin code, column
  int offset = 0;
  std::string descriptions;  // the lines of the routing descriptions
  std::string after = "end of the routing descriptions\n";
};

// The ten channel values after "=" signs, for a channel that drains `area` km2.
std::string Channel(float area, float length = 5000, float slope = 0.002f);

// A dated table "year month day hour value..." with a line of text in front.
struct ObservedRecord {
  int year = 2000, month = 1, day = 1, hour = 0;
  std::vector<float> values;
};
std::string ObservedText(const std::vector<ObservedRecord>& records);
// Hourly records from 1.1.2000 0 h, one value each.
std::vector<ObservedRecord> Hourly(const std::vector<float>& values);

class RoutingBasin : public BasinFixture {
 public:
  // Codes by row of 1 km2 cells; the default holds subbasins 1 (2 km2), 2 (1 km2)
  // and 3 (3 km2).
  explicit RoutingBasin(const Rows& zones = {{1, 1, 2}, {3, 3, 3}});

  std::string SectionText(const RoutingSection& section) const;
  // The settings of routing: the start date in place of the end date.
  SubmodelSettings RoutingSettings();
  // Writes the section (and "[output_interval]" with the output unit) into the
  // control file and builds the module in the basin's directory; null when the
  // construction fails (status holds its code).
  std::unique_ptr<abflussmodellklasse> Make(const RoutingSection& section, int& status, int outputUnit = 0);
  // Make, SetRunoffInput with the runoff table and InitRouting; throws a failure.
  std::unique_ptr<abflussmodellklasse> Start(const RoutingSection& section, int outputUnit = 0);

  // The runoff table of the soil model: row 0, column z the runoff of subbasin z.
  FloatGrid runoff;
  void SetRunoff(const std::vector<float>& bySubbasin);
};

}  // namespace testsupport
