/*
 * Builds a snow module on a small basin of uniform grids, from section structs rendered as
 * control-file text. The constructor registers the grids and the land-use table; Make then renders
 * the sections, writes the control file and constructs the module, turning a ModelError into a
 * null pointer. Fill overwrites a registered grid, so a test can change the forcing. The values in
 * the sections carry no keys, so the order of output in both text methods is the format itself.
 */
#include "support/snow_fixtures.h"

#include <sstream>

#include "framework/ModelError.h"
#include "support/landuse_fixtures.h"

namespace testsupport {

// The values fill the whole rectangle, cells without a zone included. Land-use code 1 in
// "landuse1" selects the one meadow entry below, so the two codes must change together.
SnowBasin::SnowBasin(const Rows& zones) : BasinFixture(zones, -9999, 100) {
  const int rows = static_cast<int>(zones.size());
  const int columns = static_cast<int>(zones.at(0).size());
  const auto uniform = [&](float v) { return Uniform(rows, columns, v); };
  AddGrid("[elevation_model]", uniform(0));
  AddGrid("precipitation", uniform(0));
  AddGrid("temperature", uniform(0));
  AddGrid("temperature_night", uniform(0));
  AddGrid("wind_speed", uniform(2));
  AddGrid("vapor_pressure", uniform(6));
  AddGrid("albedo", uniform(0.2f));
  AddGrid("landuse1", uniform(1));
  landuse =
      LanduseTable({LanduseBlock("1 meadow method VariableDayCount {\n"
                                 "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
                                 "  JulDays = 1 182 366; Albedo = 0.1 0.3 0.1; rsc = 80 60 80;\n"
                                 "  rs_interception = 30 30 30;\n"
                                 "  LAI = 2 4 2; Z0 = 0.02 0.05 0.02; VCF = 0.8 0.9 0.8; RootDepth = 0.4 0.5 0.4;\n"
                                 "  AltDep = 0 0 0;\n}\n",
                                 "VariableDayCount")});
  // The table is held by address: later edits of landuse are seen through it, and it is valid only
  // while this basin lives.
  tables.landuse = &landuse;
}

std::string SnowBasin::SectionText(const SnowSection& s) const {
  std::ostringstream text;
  // A grid takes two lines, file name and write code; a statistics file takes one, with its code
  // behind the name. The line count in s.lines relies on this.
  const auto grid = [&](const char* stem) { text << Path(std::string(stem) + ".grd") << "\n" << s.writeCode << "\n"; };
  const auto statistics = [&](const char* stem) {
    text << Path(std::string(stem) + ".stat") << " " << s.statistics << "\n";
  };
  text << s.flowControl << "   flow control\n" << s.interval << "   minutes\n" << s.method << "   method\n";
  for (const float v : {s.transzone, s.T0R, s.T0, s.CWH, s.CRFR, s.C0, s.C1, s.C2, s.z0, s.RMFMIN, s.RMFMAX,
                        s.ALBsnow_min, s.ALBsnow_max})
    text << v << "\n";
  grid("rain");
  statistics("prain");
  grid("snowfall");
  statistics("psnow");
  grid("snowdays");
  statistics("snowdays");
  grid("snowage");
  statistics("snowage");
  statistics("albedo");
  grid("qsnow");
  statistics("qsnow");
  grid("qmelt");
  statistics("qmelt");
  grid("ssnow");
  grid("sliq");
  statistics("ssto");
  grid("ssto");
  text << s.storageSwitch << "   storage switch\n";
  // Lines 3.. of the section; the head (flow control, interval) is lines 1 and 2.
  std::string all = text.str();
  // end is the offset just past the last kept line. With lines = 16 the text stops after the 3
  // head lines and 13 parameters; 43 keeps all of it.
  std::size_t end = 0;
  for (int line = 0; line < s.lines && end != std::string::npos; ++line) end = all.find('\n', end) + 1;
  return all.substr(0, end);
}

std::string SnowBasin::IceFirnText(const IceFirnSection& s) const {
  std::ostringstream text;
  text << s.method << "   glacier method\n";
  for (const float v : {s.DDFice, s.DDFfirn, s.DDFsnow, s.MF, s.Aice_min, s.Aice_max, s.Asnow_min, s.Asnow_max, s.kice,
                        s.kfirn, s.ksnow, s.Qice, s.Qfirn, s.Qsnow})
    text << v << "\n";
  text << Path("firn.grd") << "\n0\n" << Path("qfirn.stat") << " " << s.statistics << "\n";
  text << Path("ice.grd") << "\n0\n" << Path("qice.stat") << " " << s.statistics << "\n";
  text << Path("qglac.stat") << " " << s.statistics << "\n";
  return text.str();
}

std::unique_ptr<schneemodellklasse> SnowBasin::Make(const SnowSection& section, int& status,
                                                    const IceFirnSection* ice) {
  // The file must be complete before the constructor runs, since the module takes its settings
  // from it.
  control.Set("[snow_model]", SectionText(section));
  if (ice) control.Set("[ice_firn]", IceFirnText(*ice));
  WriteControlFile();
  status = 0;
  try {
    return std::make_unique<schneemodellklasse>(status, Settings());
  } catch (const ModelError&) {
    return nullptr;
  }
}

void SnowBasin::Fill(const std::string& label, float value) {
  FloatGrid& grid = Grid(label);
  for (int r = 1; r <= Geometry().nrows; ++r)
    for (int c = 1; c <= Geometry().ncols; ++c) grid[r][c] = value;
}

}  // namespace testsupport
