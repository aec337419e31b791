#include "support/meteo_fixtures.h"

#include <sstream>

#include "support/fixtures.h"

namespace testsupport {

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
  AddGrid("dem", elevation.empty() ? Uniform(nrows, ncols, 0) : elevation);
  AddGrid("RelCellArea", Uniform(nrows, ncols, 1));
  Rows x(static_cast<std::size_t>(nrows), std::vector<float>(static_cast<std::size_t>(ncols)));
  Rows y = x;
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      x[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = static_cast<float>((c - 1) * cellsize);
      y[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = static_cast<float>((nrows - r) * cellsize);
    }
  AddGrid("CoordX", x);
  AddGrid("CoordY", y);
}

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

std::unique_ptr<meteointerpol> MeteoBasin::Make(const std::string& name, const MeteoSection& section) {
  return Make(name, section, Settings().period);
}

std::unique_ptr<meteointerpol> MeteoBasin::Make(const std::string& name, const MeteoSection& section,
                                                const ModelPeriod& period) {
  control.Set("[" + name + "]", section.Body());
  WriteControlFile();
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
