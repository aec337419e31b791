#pragma once
// Fixtures of the soil object with its infiltration: a small basin with the grids the
// soil model and the infiltration look up (subbasins, conductivity, topographic index,
// root-zone storage and capacity, root depth, one soil type, fillable porosity, the
// input water), the lines of "[soil_model]" and "[infiltration_model]", and the object
// built from them.
//
//   testsupport::SoilColumnBasin basin(Uniform(1, 2, 1));
//   testsupport::InfiltrationSection infiltration;   // on, daily, P 0.2
//   int status = basin.Build(testsupport::SoilSectionText(1440, "1"), infiltration);

#include <memory>
#include <string>
#include <vector>

#include "setup/soil_table_entry.h"
#include "support/basin_fixture.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace testsupport {

// "[soil_model]" with one value per listed code of the 14 parameter lines (m in m,
// recessions in hours, alpha and Pgrenz per hour); statistics off, grids not written.
struct SoilParameterLines {
  std::vector<std::string> lines = {"0.03",  "1e-5", "0.05", "12",  "20", "48",  "1000",
                                    "0.002", "0.1",  "5",    "0.5", "2",  "0.8", "0"};
};
std::string SoilSectionText(int interval, const std::string& codes, const SoilParameterLines& p = {}, int method = 2);

// "[infiltration_model]".
struct InfiltrationSection {
  int on = 1;
  float interval = 1440;
  float P = 0.2f;
  int statistics = 0;
};
std::string InfiltrationSectionText(const BasinFixture& basin, const InfiltrationSection& s);

class SoilColumnBasin : public BasinFixture {
 public:
  // The zones (soil subbasins the same); on every zone cell: conductivity 1e-6 m/s,
  // topographic index 10, SB 0.5, nFK 100 mm, root depth 1 m, soil type 1 (FCap 20 %,
  // mSB 40 %, suction 50 mm), fillable porosity 0; no input water ("precipitation").
  explicit SoilColumnBasin(const Rows& zones);
  // Writes the sections and builds the object; returns the status.
  int Build(const std::string& soilSection, const InfiltrationSection& infiltration);
  float& At(const std::string& label, int row = 1, int column = 1) { return Grid(label)[row][column]; }

  std::vector<soil_table_entry> soilTable;
  std::unique_ptr<infiltrationsmodellklasse> soil;
};

}  // namespace testsupport
