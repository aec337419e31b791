/*
 * Turns plain values into the inputs of a meteorological interpolator: grids in the basin's table,
 * text files in its directory and a section of the control file. The basin's constructor registers
 * the grids that are needed in any case; station, regression and region data are added by separate
 * calls, which have to come before Make, since Make writes the control file and constructs the
 * interpolator at once. MakeFails runs the same Make and keeps only the error code, so a failing
 * case is set up exactly like a working one.
 */
#include "support/meteo_fixtures.h"

#include <algorithm>
#include <sstream>

#include "support/fixtures.h"

namespace testsupport {

// The lines depend on their order: the words behind each value are labels, and the optional parts
// come last, so a new field has to be inserted at its exact place. With the defaults the text ends
// in "0   SzenUse" and "0   SzenNum", with no SzenMeth line between them.
std::string MeteoSection::Body() const {
  std::ostringstream s;
  s << method << "   method\n" << stationLine << "\n";
  for (const std::string& file : regressionFiles) s << file << "   regression file\n";
  s << resultGrid << "   result grid\n"
    << writeCode << "   write code\n"
    << scaling << "   scaling\n"
    << statistics << " " << statcode << "   statistics\n"
    << nodata << "   nodata\n"
    << idwWeight << "   idw-weight\n"
    << fraction << "   fraction\n"
    << maxDistance << "   maximum distance\n"
    << slope << "   slope\n"
    << ratio << "   b/a\n"
    << lower << "   lower limit\n"
    << lowerReplacement << "   replacement\n"
    << upper << "   upper limit\n"
    << upperReplacement << "   replacement\n"
    << szenUse << "   SzenUse\n";
  if (szenUse == 1) s << szenMeth << "   SzenMeth\n";
  // Methods 5 and 6 take a bare list of grid names without a count in front, whereas the others
  // write the number of points first, so that zero points still give a line. A point row is
  // written with whatever values it holds.
  if (szenMeth == 5 || szenMeth == 6) {
    for (const std::string& grid : scenarioGrids) s << grid << "   scenario grid\n";
  } else {
    s << scenarioPoints.size() << "   SzenNum\n";
    for (const std::vector<float>& row : scenarioPoints) {
      for (float v : row) s << v << " ";
      s << "\n";
    }
  }
  return s.str();
}

MeteoBasin::MeteoBasin(const Rows& zones, float cellsize, const Rows& elevation)
    : BasinFixture(zones, -9999, cellsize) {
  const int nrows = static_cast<int>(zones.size());
  const int ncols = static_cast<int>(zones.at(0).size());
  // The zone grid already occupies record 1, so adding the elevation before the other grids is
  // what puts it into record 2.
  AddGrid("dem", elevation.empty() ? Uniform(nrows, ncols, 0) : elevation);
  AddGrid("RelCellArea", Uniform(nrows, ncols, 1));
  Rows x(static_cast<std::size_t>(nrows), std::vector<float>(static_cast<std::size_t>(ncols)));
  Rows y = x;
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      // Columns count from the left and rows from the top, but y grows upwards. With 3 rows and a
      // cell size of 100, row 1 gets y = 200 and row 3 gets y = 0, while column 1 gets x = 0. The
      // methods X and Y of the class use the same formulas and have to stay in step with these.
      x[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = static_cast<float>((c - 1) * cellsize);
      y[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = static_cast<float>((nrows - r) * cellsize);
    }
  AddGrid("CoordX", x);
  AddGrid("CoordY", y);
}

// The four words "YY MM DD HH" fill the date columns of the header lines, so a station's altitude,
// x, y and name stand in the same column as its values. Station {500, 0, 0, "A"} gives "YY MM DD
// HH 500", then 0, 0 and A in the next three lines. The rows are not checked: each needs one value
// per station in the same order.
void MeteoBasin::WriteStations(const std::string& name, const std::vector<MeteoStation>& stations,
                               const std::vector<std::string>& rows) const {
  std::ostringstream s;
  s << "stations of the test\n";
  s << "YY MM DD HH";
  for (const MeteoStation& k : stations) s << " " << k.altitude;
  s << "\nYY MM DD HH";
  for (const MeteoStation& k : stations) s << " " << k.x;
  s << "\nYY MM DD HH";
  for (const MeteoStation& k : stations) s << " " << k.y;
  s << "\nYY MM DD HH";
  for (const MeteoStation& k : stations) s << " " << k.name;
  s << "\n";
  for (const std::string& row : rows) s << row << "\n";
  WriteFile(Path(name), s.str());
}

// The heading names 15 columns, four for the date and eleven for the coefficients; the rows are
// copied without a check of their count.
void MeteoBasin::WriteRegression(const std::string& name, const std::vector<std::string>& rows) const {
  std::string text = "jr mo tg st a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n";
  for (const std::string& row : rows) text += row + "\n";
  WriteFile(Path(name), text);
}

void MeteoBasin::AddRegions(const std::vector<Rows>& codes, const std::vector<Rows>& weights) {
  static const char* const kCodes[] = {"regression_regions", "regression_regions2", "regression_regions3"};
  static const char* const kWeights[] = {"regression_weights1", "regression_weights2", "regression_weights3"};
  // Codes and weights may differ in number, so the loop runs to the longer list and tests each
  // one. The name tables hold three entries, which limits both lists to three grids.
  for (std::size_t r = 0; r < codes.size() || r < weights.size(); ++r) {
    if (r < codes.size()) AddGrid(kCodes[r], codes[r]);
    if (r < weights.size()) AddGrid(kWeights[r], weights[r]);
  }
  // The codes of the basin cells in ascending order, their ranks and centroids.
  const FloatGrid& zone = *table[1].data;
  // Only the rank-1 grid defines the regions, so at least one code grid is required; at(0) throws
  // without it.
  const Rows& first = codes.at(0);
  std::vector<int> found;
  for (std::size_t r = 0; r < first.size(); ++r)
    for (std::size_t c = 0; c < first[r].size(); ++c) {
      const int code = static_cast<int>(first[r][c]);
      // Cells outside the basin and codes below 1 are left out here and again in the summing loop.
      // Both loops need the same test: it keeps the code valid as an index and gives every ranked
      // region at least one cell, so the divisions below never meet a count of 0.
      if (zone[static_cast<int>(r) + 1][static_cast<int>(c) + 1] == Geometry().nodata || code < 1) continue;
      if (std::find(found.begin(), found.end(), code) == found.end()) found.push_back(code);
    }
  std::sort(found.begin(), found.end());
  const int highest = found.empty() ? 0 : found.back();
  // The table is indexed by the code itself, and 0 marks a code that does not occur. Codes 2 and 5
  // give {0, 0, 1, 0, 0, 2}. Without any region it has the single entry 0.
  regionRank_.assign(static_cast<std::size_t>(highest) + 1, 0);
  for (std::size_t k = 0; k < found.size(); ++k)
    regionRank_[static_cast<std::size_t>(found[k])] = static_cast<int>(k) + 1;
  struct Sums {
    long rows = 0;
    long columns = 0;
    long count = 0;
  };
  // Entry 0 stays unused because ranks start at 1; the centroids below follow the same layout.
  std::vector<Sums> sums(found.size() + 1);
  for (std::size_t r = 0; r < first.size(); ++r)
    for (std::size_t c = 0; c < first[r].size(); ++c) {
      const int code = static_cast<int>(first[r][c]);
      if (zone[static_cast<int>(r) + 1][static_cast<int>(c) + 1] == Geometry().nodata || code < 1) continue;
      Sums& s = sums[static_cast<std::size_t>(regionRank_[static_cast<std::size_t>(code)])];
      s.rows += static_cast<long>(r) + 1;
      s.columns += static_cast<long>(c) + 1;
      ++s.count;
    }
  regionCentroids_.assign(found.size() + 1, region_centroid{});
  for (std::size_t k = 1; k <= found.size(); ++k) {
    const Sums& s = sums[k];
    region_centroid& centroid = regionCentroids_[k];
    // The integer means are cut off, not rounded. A region with cells in columns 2 and 3 has the
    // sum 5 and the count 2, hence meanColumn 2 and meanColumnExact 2.5.
    centroid.meanRow = static_cast<int>(s.rows / s.count);
    centroid.meanColumn = static_cast<int>(s.columns / s.count);
    centroid.meanRowExact = static_cast<double>(s.rows) / static_cast<double>(s.count);
    centroid.meanColumnExact = static_cast<double>(s.columns) / static_cast<double>(s.count);
    centroid.cellCount = static_cast<double>(s.count);
  }
  // The tables hold addresses of this basin's own vectors, so they are valid only while the basin
  // exists, and a further call of AddRegions changes what they point to.
  regions = RegionTables{&regionCentroids_, static_cast<int>(found.size()), highest, &regionRank_};
}

std::unique_ptr<meteointerpol> MeteoBasin::Make(const std::string& name, const MeteoSection& section) {
  return Make(name, section, Settings().period);
}

std::unique_ptr<meteointerpol> MeteoBasin::Make(const std::string& name, const MeteoSection& section,
                                                const ModelPeriod& period) {
  control.Set("[" + name + "]", section.Body());
  WriteControlFile();
  // The period is replaced in a local copy, so it applies to this construction alone. The status
  // is local too, and a caller learns of a failure only through an exception.
  SubmodelSettings settings = Settings();
  settings.period = period;
  int status = 0;
  return std::make_unique<meteointerpol>(status, name, settings, table.FindFree());
}

int MeteoBasin::MakeFails(const std::string& name, const MeteoSection& section) {
  return MakeFails(name, section, Settings().period);
}

int MeteoBasin::MakeFails(const std::string& name, const MeteoSection& section, const ModelPeriod& period) {
  return ErrorCodeOf([&] { Make(name, section, period); });
}

}  // namespace testsupport
