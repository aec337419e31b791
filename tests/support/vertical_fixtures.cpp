/*
 * Couples evapotranspiration, snow, interception and soil on one basin and adds up the water they
 * hold. The constructor fills the grids and tables, writes one control file with all sections,
 * then builds and links the modules. A test sets the forcing with Weather, calls Step, and
 * compares the change of StoredWater with Precipitation, RealEvapotranspiration and Runoff. Those
 * three read the results of the last step, so they have to be summed step by step over a longer
 * run.
 */
#include "support/vertical_fixtures.h"

#include <sstream>
#include <stdexcept>

#include "support/interception_fixtures.h"
#include "support/landuse_fixtures.h"
#include "support/soil_column_fixtures.h"

namespace testsupport {

namespace {

// "[snow_model]": degree-day, daily, statistics off, grids not written.
std::string SnowText(const BasinFixture& b) {
  std::ostringstream text;
  const auto grid = [&](const char* stem) { text << b.Path(std::string(stem) + ".grd") << "\n0\n"; };
  const auto statistics = [&](const char* stem) { text << b.Path(std::string(stem) + ".stat") << " 0\n"; };
  text << "1   flow control\n1440   minutes\n1   method\n";
  // The 13 parameters run from transzone to ALBsnow_max with the defaults of SnowSection. With the
  // 3 lines above, 26 lines of files and the storage switch they make the same 43-line layout.
  for (const float v : {1.0f, 1.0f, 0.0f, 0.1f, 1.0f, 4.0f, 2.0f, 1.0f, 0.002f, 2.0f, 4.0f, 0.4f, 0.9f})
    text << v << "\n";
  for (const char* stem : {"rain", "snowfall", "snowdays", "snowage"}) {
    grid(stem);
    statistics(stem);
  }
  statistics("albedo");
  grid("qsnow");
  statistics("qsnow");
  grid("qmelt");
  statistics("qmelt");
  grid("ssnow");
  grid("sliq");
  statistics("ssto");
  grid("ssto");
  text << "0   storage switch\n";
  return text.str();
}

// Turns a failed set-up into an exception that carries the module's messages, so a test never goes
// on with a half-built column.
void Check(int status, const char* module, const std::ostringstream& messages) {
  if (status != 0)
    throw std::runtime_error(std::string(module) + " stopped with " + std::to_string(status) + ":\n" + messages.str());
}

}  // namespace

VerticalBasin::VerticalBasin(const Rows& zones) : EtBasin(1, zones) {
  const float nodata = Geometry().nodata;
  const auto on = [&](float value) {
    Rows r = zones;
    for (auto& row : r)
      for (float& v : row) v = v == nodata ? nodata : value;
    return r;
  };
  // Counts the zone cells once, as the divisor of the basin means: {{1, 1}, {2, nodata}} gives 3.
  for (const auto& row : zones)
    for (const float v : row) cells_ += v == nodata ? 0 : 1;
  const int rows = static_cast<int>(zones.size());
  const int columns = static_cast<int>(zones.at(0).size());
  AddGrid("precipitation", Uniform(rows, columns, 0));
  AddGrid("vapor_pressure", Uniform(rows, columns, 8));
  AddGrid("zonegrid_soilmodel", zones);
  AddGrid("hydraulic_conductivity", on(1e-7f));
  AddGrid("topographic_faktor", on(10));
  AddGrid("soil_types", on(1));
  AddGrid("fillable_porosity", on(0));
  landuse =
      LanduseTable({LanduseBlock("1 meadow method VariableDayCount {\n"
                                 "  RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n"
                                 "  JulDays = 1 182 366; Albedo = 0.2 0.2 0.2; rsc = 70 70 70;\n"
                                 "  rs_interception = 20 20 20;\n"
                                 "  LAI = 3 3 3; Z0 = 0.1 0.1 0.1; VCF = 0.9 0.9 0.9; RootDepth = 0.5 0.5 0.5;\n"
                                 "  AltDep = 0 0 0;\n}\n",
                                 "VariableDayCount")});
  tables.landuse = &landuse;
  soilTable.resize(2);
  soilTable[0].code = 1;
  // The soil parameters go into entry 1; entry 0 gets only the code.
  soilTable[1].code = 1;
  soilTable[1].FCap = 20;
  soilTable[1].mSB = 40;
  soilTable[1].suction = 50;
  tables.soil = &soilTable;

  control.Set("[evapotranspiration]", SectionText(EtSection{}));
  control.Set("[snow_model]", SnowText(*this));
  InterceptionSection interceptionSection;
  std::ostringstream interceptionText;
  {
    // The section of the interception fixture, with this basin's paths.
    const auto output = [&](const char* stem) {
      interceptionText << Path(std::string(stem) + ".grd") << "\n0\n" << Path(std::string(stem) + ".stat") << " 0\n";
    };
    interceptionText << "1  on\n1440  minutes\n1  method\n";
    output("throughfall");
    output("ei");
    output("si");
    interceptionText << interceptionSection.SIdicke << "  SIdicke\n0  storage switch\n";
  }
  control.Set("[interception_model]", interceptionText.str());
  // The same parameters for subbasins 1 and 2.
  SoilParameterLines parameters;
  // Doubles each line to match the two codes "1 2": "0.03" becomes "0.03 0.03". Zones with a third
  // code would need a third value here and in the code list.
  for (std::string& line : parameters.lines) line += " " + line;
  control.Set("[soil_model]", SoilSectionText(1440, "1 2", parameters));
  control.Set("[infiltration_model]", InfiltrationSectionText(*this, InfiltrationSection{}));
  WriteControlFile();

  // One status serves all four constructors, so it is checked after each, before the next one can
  // overwrite it.
  int status = 0;
  evapotranspiration = std::make_unique<verdunstungsmodellklasse>(status, Settings());
  Check(status, "evapotranspiration", messages);
  evapotranspiration->LinkSoilStorageGrids();
  snow = std::make_unique<schneemodellklasse>(status, Settings());
  Check(status, "snow", messages);
  // Only possible once the snow module exists, which is why this link waits while the soil storage
  // link is made earlier.
  evapotranspiration->SetSnowStorageGrid(snow->GetSolidStorageGrid());
  interception = std::make_unique<interzeptionsmodellklasse>(status, Settings());
  Check(status, "interception", messages);
  soil = std::make_unique<infiltrationsmodellklasse>(status, Settings());
  Check(status, "soil", messages);
  for (modelobject* m :
       std::initializer_list<modelobject*>{evapotranspiration.get(), snow.get(), interception.get(), soil.get()})
    m->SetInitialized(1);
}

// The night is 4 degrees colder than the day: 10 gives 10 and 6. Cells outside the zones are set
// too.
void VerticalBasin::Weather(float precipitation, float temperature) {
  for (int r = 1; r <= Geometry().nrows; ++r)
    for (int c = 1; c <= Geometry().ncols; ++c) {
      Grid("precipitation")[r][c] = precipitation;
      Grid("temperature")[r][c] = temperature;
      Grid("temperature_night")[r][c] = temperature - 4;
    }
}

// The order matters because the modules share grids: snow evaporation follows the snow step whose
// solid storage it was linked to, and real evapotranspiration comes last, after interception and
// soil have been updated.
void VerticalBasin::Step(int hour, int day, int month, int year) {
  evapotranspiration->ComputePotentialEvapotranspiration(hour, day, month, year);
  snow->TimeStep(hour, day, month, year);
  evapotranspiration->ComputeSnowEvaporation(hour, day, month, year);
  interception->TimeStep(hour, day, month, year);
  soil->TimeStep(hour, day, month, year);
  evapotranspiration->ComputeRealEvapotranspiration(hour, day, month, year);
}

// The zone grid decides which cells count, not the grid of the label, because grids such as
// "precipitation" hold values outside the zones as well. At least one zone cell is needed, since
// cells_ is the divisor.
double VerticalBasin::BasinMean(const std::string& label) {
  const FloatGrid& zone = Grid("zonegrid_soilmodel");
  const FloatGrid& grid = Grid(label);
  double sum = 0;
  for (int r = 1; r <= Geometry().nrows; ++r)
    for (int c = 1; c <= Geometry().ncols; ++c)
      if (zone[r][c] != Geometry().nodata) sum += grid[r][c];
  return sum / cells_;
}

double VerticalBasin::Precipitation() { return BasinMean("precipitation"); }

double VerticalBasin::RealEvapotranspiration() { return BasinMean("real_transpiration0"); }

double VerticalBasin::Runoff() {
  const FloatGrid& table = *soil->GetZoneRunoffTable();
  const ZoneTables& zones = soil->Zones();
  double sum = 0, weight = 0;
  for (int z = 1; z <= zones.count; ++z) {
    const double w = zones.records->at(static_cast<std::size_t>(z)).RelCellSum;
    sum += table[0][z] * w;
    weight += w;
  }
  return sum / weight;
}

// The result is relative to full soil stores and can be negative; only its change between two
// calls has a meaning in the balance. Cell stores are averaged over the zone cells, subbasin
// stores over the zone weights, and both means are in mm.
double VerticalBasin::StoredWater() {
  const FloatGrid& zone = Grid("zonegrid_soilmodel");
  const float nodata = Geometry().nodata;
  double s = 0;
  for (int r = 1; r <= Geometry().nrows; ++r)
    for (int c = 1; c <= Geometry().ncols; ++c) {
      if (zone[r][c] == nodata) continue;
      s += static_cast<double>(Grid("snowstorage_solid")[r][c]) + Grid("snowstorage_liquid")[r][c];
      s += Grid("interception_storage0")[r][c];
      // A store counts as minus what it lacks: a filling of 0.8 with a capacity of 100 mm adds -20
      // mm, a full one adds 0.
      s -= (1.0 - Grid("soil_storage")[r][c]) * Grid("available_soil_moisture")[r][c];
      s -= (1.0 - Grid("inaktive_soil_moisture")[r][c]) * Grid("inaktive_field_capacity")[r][c];
      s += static_cast<double>(Grid("unsaturated_zone_storage")[r][c]) + Grid("interflow_itorage")[r][c];
    }
  s /= cells_;
  const ZoneTables& zones = soil->Zones();
  double weight = 0, subbasins = 0;
  for (int z = 1; z <= zones.count; ++z) {
    const double w = zones.records->at(static_cast<std::size_t>(z)).RelCellSum;
    weight += w;
    const auto& state = soil->Subbasin(z);
    subbasins -= state.SDmean * w;
    // Slot 1 has reached the outlet in the last step; the later slots are on their way.
    const std::vector<ZoneRecord>& queue = soil->Queue(z);
    // sx is added without w, so it is taken as already weighted by the subbasin's cells; the
    // division by weight at the end brings it to mm like the other terms.
    for (std::size_t t = 2; t < queue.size(); ++t) subbasins += queue[t].sx;
    // A single linear store with outflow Q per step and factor k holds Q k / (1 - k).
    const double kd = soil->DirectFlowFactor(z);
    const double kb = soil->DelayedBaseFlowFactor(z);
    subbasins += state.QD * kd / (1 - kd) * w;
    subbasins += state.QBB * kb / (1 - kb) * w;
  }
  return s + subbasins / weight;
}

}  // namespace testsupport
