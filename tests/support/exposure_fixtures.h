#pragma once
// Fixtures of the exposure correction: a small basin with the grids the module looks
// up (the elevation model in record 2, "slope_angle" and "slope_aspect"), the values
// of its section, and the module built from them.
//
//   testsupport::ExposureBasin basin;                     // 4 x 5, flat, every cell in the basin
//   basin.AddGrid("temperature", testsupport::Uniform(4, 5, 10));
//   testsupport::ExposureSection section;
//   section.method = 4;
//   int status = 0;
//   auto module = basin.Make(section, basin.At(45, 15, 15), status);

#include <memory>
#include <string>

#include "framework/SubmodelSettings.h"
#include "meteo/expokorrklasse.h"
#include "support/basin_fixture.h"

namespace testsupport {

// The values of "[radiation_correction]", in the order of its lines; the grid file
// names are taken in the basin's directory.
struct ExposureSection {
  int flowControl = 1;
  float interval = 60;  // minutes
  int method = 3;
  std::string tkorr = "tkorr.grd";
  int tkorrCode = 0;
  float spreizfaktor = 0.5f;
  std::string exkorr = "exkorr.grd";
  int exkorrCode = 0;
  std::string shape = "shade.grd";
  int shapeCode = 0;
  int N = 1;
  int W = 1;
  int lines = 12;  // the lines written: fewer leave the section short
};

class ExposureBasin : public BasinFixture {
 public:
  // The zones by row (nodata -9999 outside the basin, 100 m cells); the elevation,
  // slope (degrees) and aspect (degrees clockwise from north) are 0 unless given.
  explicit ExposureBasin(const Rows& zones = Uniform(4, 5, 1), const Rows& elevation = {}, const Rows& slope = {},
                         const Rows& aspect = {});

  // The section's text, with the file names in the basin's directory.
  std::string SectionText(const ExposureSection& section) const;
  // The settings of the fixture without the statistics registry, at the site.
  SubmodelSettings At(float latitude, float longitude, float referenceMeridian, float timeShift = 0);
  // Writes the section into the control file and constructs the module; null when
  // the construction fails (status holds its code).
  std::unique_ptr<expokorrklasse> Make(const ExposureSection& section, const SubmodelSettings& settings, int& status);
  // The record of the label; 0 without one.
  int Record(const std::string& label) const;
};

}  // namespace testsupport
