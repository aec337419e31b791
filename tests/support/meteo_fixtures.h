#pragma once
// Fixtures of the meteorological interpolator: a small basin with the grids an
// interpolator looks up (elevation in record 2, "RelCellArea", "CoordX" and "CoordY"
// at the cells' lower-left corners), station files written from their stations and
// rows, and an interpolator section written from its values.
//
//   testsupport::MeteoBasin basin(testsupport::Uniform(4, 5, 1));
//   basin.WriteStations("t.dat", {{500, 0, 0, "A"}}, {"2000 1 1 0 5.0"});
//   testsupport::MeteoSection section;
//   section.stationLine = basin.Path("t.dat");
//   auto interpolator = basin.Make("temperature", section);

#include <memory>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "support/basin_fixture.h"

namespace testsupport {

struct MeteoStation {
  double altitude = 0;
  double x = 0;
  double y = 0;
  std::string name;
};

// The values of an interpolator's section, in the order of its lines.
struct MeteoSection {
  int method = 1;
  std::string stationLine;  // file name, optionally followed by "AdditionalColumns=<n>"
  std::vector<std::string> regressionFiles = {"none"};
  std::string resultGrid = "result.grd";
  int writeCode = 0;
  float scaling = 1;
  std::string statistics = "result.stat";
  int statcode = 2001;
  float nodata = 9999;
  float idwWeight = 2;
  float fraction = 0;
  float maxDistance = 100000;
  float slope = 0;
  float ratio = 1;
  float lower = -1000;
  float lowerReplacement = -1000;
  float upper = 1000;
  float upperReplacement = 1000;
  int szenUse = 0;
  int szenMeth = 0;
  // Scenario rows (x, y and twelve monthly values), or the twelve grid file names of
  // SzenMeth 5 and 6.
  std::vector<std::vector<float>> scenarioPoints;
  std::vector<std::string> scenarioGrids;

  std::string Body() const;
};

class MeteoBasin : public BasinFixture {
 public:
  // The elevation is 0 in every cell unless given (rows like the zones).
  explicit MeteoBasin(const Rows& zones, float cellsize = 100, const Rows& elevation = {});

  // Writes a station file into the basin's directory: a heading, the altitude, x and
  // y lines, the names and the rows as given (each "year month day hour values...").
  void WriteStations(const std::string& name, const std::vector<MeteoStation>& stations,
                     const std::vector<std::string>& rows) const;
  // Writes an ASCII regression file into the basin's directory: the heading, then the
  // rows as given (each "year month day hour a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy").
  void WriteRegression(const std::string& name, const std::vector<std::string>& rows) const;
  // Regression regions as the set-up hands them over: the region grids of ranks 1..3
  // ("regression_regions", "regression_regions2", "regression_regions3") and the
  // weight grids ("regression_weights1".."3"), as many as given, and `regions`: the
  // codes of 1 and above on the basin cells of the rank-1 grid, ranked in ascending
  // order, each with the mean row and column of its cells as its centroid.
  void AddRegions(const std::vector<Rows>& codes, const std::vector<Rows>& weights);
  // Sets the section "[name]" and the meteorological globals, writes the control
  // file and constructs the interpolator in the first free grid record. The period
  // is the fixture's unless given.
  std::unique_ptr<meteointerpol> Make(const std::string& name, const MeteoSection& section);
  std::unique_ptr<meteointerpol> Make(const std::string& name, const MeteoSection& section, const ModelPeriod& period);
  // The error code of a construction that fails, 0 when it does not.
  int MakeFails(const std::string& name, const MeteoSection& section);
  int MakeFails(const std::string& name, const MeteoSection& section, const ModelPeriod& period);

  // The lower-left corner of cell (row, column), rows counted from the top.
  double X(int column) const { return (column - 1) * Geometry().cellsize; }
  double Y(int row) const { return (Geometry().nrows - row) * Geometry().cellsize; }

 private:
  std::vector<int> regionRank_;  // the region tables that `regions` points to
  std::vector<region_centroid> regionCentroids_;
};

}  // namespace testsupport
