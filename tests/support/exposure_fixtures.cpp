/*
 * Prepares a basin with elevation, slope and aspect grids and constructs the radiation correction
 * module on it. A test usually takes a settings block from At for a chosen site and passes it to
 * Make with the section; Make writes the control file first, then builds the module. Record then
 * locates a grid by its label in the shared table.
 */
#include "support/exposure_fixtures.h"

#include <sstream>

#include "framework/ModelError.h"

namespace testsupport {

namespace {

// Empty rows stand for a flat default: a grid of zeros in the shape of the zones.
Rows OrZero(const Rows& rows, const Rows& zones) {
  return rows.empty() ? Uniform(static_cast<int>(zones.size()), static_cast<int>(zones.at(0).size()), 0) : rows;
}

}  // namespace

ExposureBasin::ExposureBasin(const Rows& zones, const Rows& elevation, const Rows& slope, const Rows& aspect)
    : BasinFixture(zones, -9999, 100) {
  AddGrid("[elevation_model]", OrZero(elevation, zones));
  AddGrid("slope_angle", OrZero(slope, zones));
  AddGrid("slope_aspect", OrZero(aspect, zones));
}

std::string ExposureBasin::SectionText(const ExposureSection& s) const {
  std::ostringstream line;
  line << s.flowControl << "   flow control\n"
       << s.interval << "   minutes\n"
       << s.method << "   method\n"
       << Path(s.tkorr) << "   TKORR grid\n"
       << s.tkorrCode << "   its write code\n"
       << s.spreizfaktor << "   spreizfaktor\n"
       << Path(s.exkorr) << "   EXKORR grid\n"
       << s.exkorrCode << "   its write code\n"
       << Path(s.shape) << "   SHAPE grid\n"
       << s.shapeCode << "   its write code\n"
       << s.N << "   N\n"
       << s.W << "   W\n";
  // Keeps only the first s.lines lines, which lets a test cut the section short: 2 leaves the flow
  // control and the minutes. A limit above the twelve lines written keeps them all.
  std::istringstream all(line.str());
  std::string text;
  std::string one;
  for (int k = 0; k < s.lines && std::getline(all, one); ++k) text += one + "\n";
  return text;
}

SubmodelSettings ExposureBasin::At(float latitude, float longitude, float referenceMeridian, float timeShift) {
  SubmodelSettings s = Settings();
  // Leaves the block without a statistics registry; a test that needs one must set both fields
  // again.
  s.registry = nullptr;
  s.registryHighest = 0;
  s.coordinates = Coordinates{latitude, longitude, referenceMeridian, timeShift};
  return s;
}

// Returns null only for a ModelError, with status as the constructor left it.
std::unique_ptr<expokorrklasse> ExposureBasin::Make(const ExposureSection& section, const SubmodelSettings& settings,
                                                    int& status) {
  control.Set("[radiation_correction]", SectionText(section));
  WriteControlFile();
  status = 0;
  try {
    return std::make_unique<expokorrklasse>(status, settings);
  } catch (const ModelError&) {
    return nullptr;
  }
}

// Returns 0 when no record has the label. Unlike Grid, it does not throw and also accepts a record
// that has no data.
int ExposureBasin::Record(const std::string& label) const {
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (table[i].label && *table[i].label == label) return i;
  return 0;
}

}  // namespace testsupport
