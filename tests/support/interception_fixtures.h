#pragma once
// Fixtures of the interception model: a small basin with the grids the module looks up
// (land use, leaf area index and vegetation cover of every layer, the evapotranspiration
// module's potential and real rates of layers 0..n, the input water, the elevation
// model), a land-use table whose entries 1 and 2 give IntercepCap, the lines of
// "[interception_model]", and the module built from them.
//
//   testsupport::InterceptionBasin basin(2);          // two layers
//   testsupport::InterceptionSection section;         // method 1, SIdicke 0.2
//   int status = 0;
//   auto module = basin.Make(section, status);

#include <memory>
#include <string>
#include <vector>

#include "setup/landuse_table_entry.h"
#include "setup/multilayer_landuse_entry.h"
#include "support/basin_fixture.h"
#include "waterbalance/interzeptionsmodellklasse.h"

namespace testsupport {

struct InterceptionSection {
  int flowControl = 1;
  float interval = 1440;
  int method = 1;
  float SIdicke = 0.2f;
  int storageSwitch = 0;
  int statistics = 0;  // the code of every statistics file
  int writeCode = 0;   // of every grid
};

class InterceptionBasin : public BasinFixture {
 public:
  // layers vegetation layers on the zones (code 1 on 1 x 2 cells of 100 m by default);
  // every grid uniform: land use 1 (IntercepCap -1), LAI 4, VCF 0.6, potential rates 0,
  // no input water ("precipitation"). With layers > 1 a multilayer table of one stack.
  explicit InterceptionBasin(int layers = 1, const Rows& zones = Uniform(1, 2, 1));

  std::string SectionText(const InterceptionSection& section) const;
  // Writes the section and builds the module; null when the set-up fails (status
  // holds its code).
  std::unique_ptr<interzeptionsmodellklasse> Make(const InterceptionSection& section, int& status);
  float& At(const std::string& label, int row = 1, int column = 1) { return Grid(label)[row][column]; }

  std::vector<landuse_table_entry> landuse;  // [0] the count, [1] IntercepCap -1, [2] IntercepCap 0.5
  std::vector<multilayer_landuse_entry> stacks;
  int layers;
};

}  // namespace testsupport
