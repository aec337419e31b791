#pragma once
// Fixtures of the evapotranspiration module: a 4 x 5 basin of one zone with the grids
// the module looks up (elevation, temperature, wind, humidity, radiation, albedo and
// the land-use parameters of every vegetation layer), the lines of its section, and
// the module built from them.
//
//   testsupport::EtBasin basin;                       // one layer, uniform values
//   testsupport::EtSection section;                   // Penman-Monteith, daily
//   int status = 0;
//   auto module = basin.Make(section, status);

#include <memory>
#include <string>
#include <vector>

#include "setup/multilayer_landuse_entry.h"
#include "support/basin_fixture.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace testsupport {

// The lines of "[evapotranspiration]" in their order; the file names are taken in
// the basin's directory.
struct EtSection {
  int flowControl = 1;
  float interval = 1440;
  int method = 1;
  std::string pec = "1 1 1 1 1 1 1 1 1 1 1 1";
  std::string fh = "0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3";
  std::string fk = "1.0   fk";
  int etpStatistics = 1001;
  std::string abcd = "0.25 0.75 0 0   a b c d";
  std::string cs = "0.072 -0.808 1.749 -0.239   CS";
  std::string tau = "0.72 0.03   transmissivity";
  std::string height = "2000   height scale";
  std::string amplitudes = "3 4 5 6 6 6 6 6 6 5 4 3   amplitudes";
  std::string share = "0.5 0   s dtj";
  std::string etpName = "etp.grd";
};

class EtBasin : public BasinFixture {
 public:
  // One zone (code 1) on 4 x 5 cells of 100 m, or the zones given; with layers > 1 a
  // multilayer table of one stack (code 1) of that many layers.
  explicit EtBasin(int layers = 1, const Rows& zones = Uniform(4, 5, 1));

  std::string SectionText(const EtSection& section) const;
  // Writes the section into the control file and constructs the module; null when the
  // construction fails (status holds its code).
  std::unique_ptr<verdunstungsmodellklasse> Make(const EtSection& section, int& status);
  std::unique_ptr<verdunstungsmodellklasse> Make(const EtSection& section, const SubmodelSettings& settings,
                                                 int& status);
  // Sets every cell of the grid of the label to the value.
  void Fill(const std::string& label, float value);
  float At(const std::string& label, int row = 2, int column = 3) { return Grid(label)[row][column]; }

  std::vector<multilayer_landuse_entry> stacks;  // handed over with layers > 1
  int layers;
};

}  // namespace testsupport
