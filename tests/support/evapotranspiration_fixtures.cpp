/*
 * Sets up a basin whose grids hold uniform values, writes the module's control-file section from
 * an EtSection and constructs the module from both. A test changes the grids, tables or section
 * first and then calls Make, which writes the control file before the constructor runs.
 */
#include "support/evapotranspiration_fixtures.h"

#include <sstream>

#include "framework/ModelError.h"

namespace testsupport {

// Grid sizes come from the zone rows, the column count from the first one. The uniform values also
// fill cells that the zones mark as nodata.
EtBasin::EtBasin(int layerCount, const Rows& zones) : BasinFixture(zones, -9999, 100), layers(layerCount) {
  const int rows = static_cast<int>(zones.size());
  const int columns = static_cast<int>(zones.at(0).size());
  const auto uniform = [&](float v) { return Uniform(rows, columns, v); };
  AddGrid("[elevation_model]", uniform(0));
  AddGrid("temperature", uniform(20));
  AddGrid("temperature_night", uniform(20));  // the exposure correction's, for steps above 720 minutes
  AddGrid("wind_speed", uniform(2));
  AddGrid("air_humidity", uniform(0.6f));
  AddGrid("global_radiation", uniform(5000));
  AddGrid("albedo", uniform(0.23f));
  AddGrid("SurfaceEvaporationResistance", uniform(200));
  AddGrid("soil_storage", uniform(0.5f));
  AddGrid("available_soil_moisture", uniform(100));
  if (layers > 1) AddGrid("landuse", uniform(1));
  for (int k = 1; k <= layers; ++k) {
    const std::string n = std::to_string(k);
    AddGrid("landuse" + n, uniform(1));
    AddGrid("leaf_area_index" + n, uniform(3));
    AddGrid("root_depth" + n, uniform(0.5f));
    AddGrid("vegetation_coverage_degree" + n, uniform(0.9f));
    AddGrid("SurfaceCanopyResistance" + n, uniform(70));
    AddGrid("SurfaceIntercepResistance" + n, uniform(20));
    AddGrid("RoughnessLength" + n, uniform(0.1f));
  }
  if (layers > 1) {
    stacks.resize(2);
    stacks[0].code = 1;
    stacks[1].code = 1;
    stacks[1].layer_count = layers;
    // One element more than there are layers, so that indices 1 to layers exist: three layers give
    // four elements.
    stacks[1].Landuse_Layers.assign(static_cast<std::size_t>(layers) + 1, 1);
    tables.multilayer = &stacks;
  }
}

std::string EtBasin::SectionText(const EtSection& s) const {
  std::ostringstream text;
  // Adds three lines per stem: "evap" with 1001 gives the path of evap.grd, a write code of 0, and
  // the path of evap.stat followed by 1001.
  const auto named = [&](const std::string& stem, int statistics) {
    text << Path(stem + ".grd") << "   grid\n0   write code\n"
         << Path(stem + ".stat") << " " << statistics << "   statistics\n";
  };
  text << s.flowControl << "   flow control\n"
       << s.interval << "   minutes\n"
       << s.method << "   method\n"
       << s.pec << "\n"
       << s.fh << "\n"
       << s.fk << "\n";
  // Written without the helper because the grid name comes from the section and need not share the
  // stem of etp.stat.
  text << Path(s.etpName) << "   ETP grid\n0   write code\n"
       << Path("etp.stat") << " " << s.etpStatistics << "   statistics\n";
  named("etr", 0);
  named("evap", 1001);
  named("evar", 0);
  named("esnow", 0);
  named("eip", 1001);
  text << Path("rgex.stat") << " 1001   RGEX statistics\n"
       << s.abcd << "\n"
       << s.cs << "\n"
       << s.tau << "\n"
       << s.height << "\n"
       << s.amplitudes << "\n"
       << s.share << "\n";
  return text.str();
}

// Takes a fresh settings block, so changes made to tables or regions before this call are
// included.
std::unique_ptr<verdunstungsmodellklasse> EtBasin::Make(const EtSection& section, int& status) {
  return Make(section, Settings(), status);
}

// The settings must still name this fixture's run.$$$ if the module is to read the section written
// here. Only a ModelError becomes null; other exceptions reach the test.
std::unique_ptr<verdunstungsmodellklasse> EtBasin::Make(const EtSection& section, const SubmodelSettings& settings,
                                                        int& status) {
  control.Set("[evapotranspiration]", SectionText(section));
  WriteControlFile();
  status = 0;
  try {
    return std::make_unique<verdunstungsmodellklasse>(status, settings);
  } catch (const ModelError&) {
    return nullptr;
  }
}

// Overwrites the existing grid in place, nodata cells included; an unknown label throws through
// Grid.
void EtBasin::Fill(const std::string& label, float value) {
  FloatGrid& grid = Grid(label);
  for (int r = 1; r <= Geometry().nrows; ++r)
    for (int c = 1; c <= Geometry().ncols; ++c) grid[r][c] = value;
}

}  // namespace testsupport
