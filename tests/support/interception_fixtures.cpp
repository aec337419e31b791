/*
 * Sets up a basin with uniform grids and tables for the interception module and constructs the
 * module from a section text. The constructor registers the grids layer by layer and links the
 * tables; Make then stores the section, writes the control file and passes the settings on.
 */
#include "support/interception_fixtures.h"

#include <sstream>

#include "framework/ModelError.h"

namespace testsupport {

InterceptionBasin::InterceptionBasin(int layerCount, const Rows& zones)
    : BasinFixture(zones, -9999, 100), layers(layerCount) {
  const int rows = static_cast<int>(zones.size());
  // The first row gives the column count, so zones needs at least one.
  const int columns = static_cast<int>(zones.at(0).size());
  const auto uniform = [&](float v) { return Uniform(rows, columns, v); };
  AddGrid("[elevation_model]", uniform(0));
  AddGrid("precipitation", uniform(0));
  for (int k = 1; k <= layers; ++k) {
    const std::string n = std::to_string(k);
    AddGrid("landuse" + n, uniform(1));
    AddGrid("leaf_area_index" + n, uniform(4));
    AddGrid("vegetation_coverage_degree" + n, uniform(0.6f));
  }
  // Starts at 0, unlike the loop above: two layers get land use for 1 and 2 but rates for 0, 1 and
  // 2.
  for (int k = 0; k <= layers; ++k) {
    const std::string n = std::to_string(k);
    AddGrid("pot_transpiration" + n, uniform(0));
    AddGrid("potential_InterceptionEvap" + n, uniform(0));
    AddGrid("real_transpiration" + n, uniform(0));
  }
  landuse.resize(3);
  landuse[1].IntercepCap = -1;
  landuse[2].IntercepCap = 0.5f;
  // The address of the member vector is passed, so entries changed by a test are seen through it.
  tables.landuse = &landuse;
  if (layers > 1) {
    stacks.resize(2);
    stacks[0].code = 1;
    stacks[1].code = 1;
    stacks[1].layer_count = layers;
    // One element more than layers, so that index layers exists: two layers give three elements,
    // all land use 1.
    stacks[1].Landuse_Layers.assign(static_cast<std::size_t>(layers) + 1, 1);
    tables.multilayer = &stacks;
  }
}

std::string InterceptionBasin::SectionText(const InterceptionSection& s) const {
  std::ostringstream text;
  // Each output takes three lines: grid file, write code, and statistics file with its code.
  const auto output = [&](const char* stem) {
    text << Path(std::string(stem) + ".grd") << "\n"
         << s.writeCode << "\n"
         << Path(std::string(stem) + ".stat") << " " << s.statistics << "\n";
  };
  text << s.flowControl << "   flow control\n" << s.interval << "   minutes\n" << s.method << "   method\n";
  output("throughfall");
  output("ei");
  output("si");
  text << s.SIdicke << "   SIdicke\n" << s.storageSwitch << "   storage switch\n";
  return text.str();
}

std::unique_ptr<interzeptionsmodellklasse> InterceptionBasin::Make(const InterceptionSection& section, int& status) {
  control.Set("[interception_model]", SectionText(section));
  WriteControlFile();
  status = 0;
  // Only a ModelError turns into null; other exceptions reach the test.
  try {
    return std::make_unique<interzeptionsmodellklasse>(status, Settings());
  } catch (const ModelError&) {
    return nullptr;
  }
}

}  // namespace testsupport
