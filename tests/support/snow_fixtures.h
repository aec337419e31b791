#pragma once
// Fixtures of the snow model: a small basin with the grids the module looks up
// (elevation, precipitation, temperature by day and night, wind, vapour pressure, the
// shared albedo and the land use of one meadow), the lines of "[snow_model]" and
// "[ice_firn]", and the module built from them.
//
//   testsupport::SnowBasin basin({{1, 1}, {2, N}});
//   testsupport::SnowSection section;                   // degree-day, daily
//   int status = 0;
//   auto snow = basin.Make(section, status);

#include <memory>
#include <string>
#include <vector>

#include "setup/landuse_table_entry.h"
#include "support/basin_fixture.h"
#include "waterbalance/schneemodellklasse.h"

namespace testsupport {

// "[snow_model]" in the order of its lines; the files are named in the basin's directory.
struct SnowSection {
  int flowControl = 1;
  float interval = 1440;
  int method = 1;
  float transzone = 1, T0R = 1, T0 = 0, CWH = 0.1f, CRFR = 1, C0 = 4, C1 = 2, C2 = 1, z0 = 0.002f;
  float RMFMIN = 2, RMFMAX = 4, ALBsnow_min = 0.4f, ALBsnow_max = 0.9f;
  int statistics = 2001;  // the code of every statistics file
  int writeCode = 0;      // of every grid
  int storageSwitch = 0;
  int lines = 43;  // the section ends after this line
};

// "[ice_firn]".
struct IceFirnSection {
  int method = 1;
  float DDFice = 7, DDFfirn = 5, DDFsnow = 4, MF = 2;
  float Aice_min = 0.02f, Aice_max = 0.02f, Asnow_min = 0.01f, Asnow_max = 0.01f;
  float kice = 1, kfirn = 2, ksnow = 3;  // steps
  float Qice = 0, Qfirn = 0, Qsnow = 0;
  int statistics = 2001;
};

class SnowBasin : public BasinFixture {
 public:
  // The zones (code 1 on 2 x 2 cells of 100 m by default); every grid uniform: 0 m,
  // no precipitation, 0 degC day and night, 2 m/s, 6 hPa, albedo 0.2, land use 1.
  explicit SnowBasin(const Rows& zones = Uniform(2, 2, 1));

  std::string SectionText(const SnowSection& section) const;
  std::string IceFirnText(const IceFirnSection& section) const;
  // Writes the sections into the control file ("[ice_firn]" when given) and builds the
  // module; null when the set-up fails (status holds its code).
  std::unique_ptr<schneemodellklasse> Make(const SnowSection& section, int& status,
                                           const IceFirnSection* ice = nullptr);
  // Sets every cell of the grid of the label to the value.
  void Fill(const std::string& label, float value);

  // One meadow (code 1) whose albedo rises from 0.1 on day 1 to 0.3 on day 182 and
  // falls back to 0.1 on day 366.
  std::vector<landuse_table_entry> landuse;
};

}  // namespace testsupport
