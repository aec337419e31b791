/*
 * Renders the soil and infiltration sections as text and builds the soil object on a small basin.
 * The SoilColumnBasin constructor registers the grids and the soil table; Build then puts both
 * sections into the control file, writes it and constructs the object. A test may change grids
 * through At or edit soilTable between the two steps.
 */
#include "support/soil_column_fixtures.h"

#include <sstream>

#include "framework/ModelError.h"

namespace testsupport {

// The file names are bare, without a basin directory, and go with write codes and statistics codes
// of 0. Each parameter line needs as many values as codes lists, in the same order.
std::string SoilSectionText(int interval, const std::string& codes, const SoilParameterLines& p, int method) {
  std::string s = "1  on\n" + std::to_string(interval) + "  minutes\n" + std::to_string(method) + "  method\n";
  for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s += std::string(g) + ".grd\n0\n";
  s += "peak.grd\n";
  for (const char* f : {"qd", "qi", "qb", "qbb", "qges", "sb", "suz", "sif", "sd"}) s += std::string(f) + ".stat 0\n";
  s += codes + "  codes\n";
  for (const std::string& line : p.lines) s += line + "\n";
  s += "0  storage switch\nstorage.ftz\n";
  return s;
}

std::string InfiltrationSectionText(const BasinFixture& basin, const InfiltrationSection& s) {
  std::ostringstream text;
  text << s.on << "  switch\n"
       << s.interval << "  minutes\n"
       << basin.Path("infex.grd") << "\n0\n"
       << basin.Path("infex.stat") << " " << s.statistics << "\n"
       << basin.Path("infsat.grd") << "\n0\n"
       << s.P << "  P\n";
  return text.str();
}

SoilColumnBasin::SoilColumnBasin(const Rows& zones) : BasinFixture(zones, -9999, 100) {
  const int rows = static_cast<int>(zones.size());
  const int cols = static_cast<int>(zones.at(0).size());
  const float nodata = Geometry().nodata;
  // Puts the value on the zone cells and keeps nodata elsewhere, so these grids share the outline
  // of the zones.
  const auto on = [&](float value) {
    Rows r = zones;
    for (auto& row : r)
      for (float& v : row) v = v == nodata ? nodata : value;
    return r;
  };
  AddGrid("zonegrid_soilmodel", zones);
  AddGrid("hydraulic_conductivity", on(1e-6f));
  AddGrid("topographic_faktor", on(10));
  AddGrid("soil_storage", on(0.5f));
  AddGrid("available_soil_moisture", on(100));
  AddGrid("root_depth1", on(1));
  AddGrid("soil_types", on(1));
  AddGrid("fillable_porosity", on(0));
  AddGrid("precipitation", Uniform(rows, cols, 0));
  soilTable.resize(2);
  soilTable[0].code = 1;
  soilTable[1].code = 1;
  soilTable[1].mSB = 40;
  soilTable[1].FCap = 20;
  soilTable[1].suction = 50;
  tables.soil = &soilTable;
}

int SoilColumnBasin::Build(const std::string& soilSection, const InfiltrationSection& infiltration) {
  control.Set("[soil_model]", soilSection);
  control.Set("[infiltration_model]", InfiltrationSectionText(*this, infiltration));
  WriteControlFile();
  // Starts at -1 so that a constructor that throws before setting a status is not reported as
  // success.
  int status = -1;
  try {
    soil = std::make_unique<infiltrationsmodellklasse>(status, Settings());
    soil->SetInitialized(1);
  } catch (const ModelError&) {
    // Also drops the object of an earlier Build, which a throwing make_unique leaves in place.
    soil.reset();
  }
  return status;
}

}  // namespace testsupport
