/*
 * Adds up the water held in a finished model state and the totals in its output files, so that a
 * test can compare storage change with fluxes. Vertical stores are summed over cells and zones
 * with area weights and then divided by the total weight, while routed water is converted to m3.
 * File totals all go through SumOfField, which differs between callers only in the field it picks.
 * The routing sum refuses configurations that its conversion does not cover.
 */
#include "support/example_balance.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "main/ModellApplication.h"
#include "routing/abflussmodellklasse.h"
#include "support/example_fixtures.h"
#include "support/routing_fixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"

namespace testsupport {

// The lowest record that has both the label and data wins; a labelled record without data is
// passed over.
const FloatGrid* FindGridOf(const GridTable& table, const std::string& label) {
  for (int i = GridTable::kFirst; i <= GridTable::kLast; ++i)
    if (table[i].label && *table[i].label == label && table[i].data) return table[i].data;
  return nullptr;
}

const FloatGrid& GridOf(const GridTable& table, const std::string& label) {
  if (const FloatGrid* grid = FindGridOf(table, label)) return *grid;
  throw std::runtime_error("no grid " + label + " in the grid table");
}

// Needs an application whose grid table and soil model exist, since both are dereferenced at once.
// A missing grid label throws before anything is summed.
VerticalStores StoredVerticalWater(const ModellApplication& app) {
  constexpr float N = -9999;
  const GridTable& grids = *app.Grids();
  const infiltrationsmodellklasse& soil = *app.SoilModel();
  const FloatGrid& zone = GridOf(grids, "zonegrid_soilmodel");
  const FloatGrid& weight = GridOf(grids, "RelCellArea");
  const FloatGrid& SB = GridOf(grids, "soil_storage");
  const FloatGrid& nFK = GridOf(grids, "available_soil_moisture");
  const FloatGrid& SUZ = GridOf(grids, "unsaturated_zone_storage");
  const FloatGrid& SIF = GridOf(grids, "interflow_itorage");
  const FloatGrid& SBia = GridOf(grids, "inaktive_soil_moisture");
  const FloatGrid& nFKia = GridOf(grids, "inaktive_field_capacity");
  const FloatGrid& SSNOW = GridOf(grids, "snowstorage_solid");
  const FloatGrid& SLIQ = GridOf(grids, "snowstorage_liquid");
  const FloatGrid& SI = GridOf(grids, "interception_storage0");
  VerticalStores s;
  double area = 0;
  for (int r = 1; r <= ExampleBasin::kNrows; ++r)
    for (int c = 1; c <= ExampleBasin::kNcols; ++c) {
      // Cells outside the soil model's zones add neither water nor area, so they do not dilute the
      // means.
      if (zone[r][c] == N) continue;
      const double w = weight[r][c];
      area += w;
      // Counts the deficit as negative water: SB 0.75 with nFK 100 gives -(0.25 * 100) = -25, and
      // a saturated cell gives 0.
      s.rootZone -= (1.0 - SB[r][c]) * nFK[r][c] * w;
      s.inactive -= (1.0 - SBia[r][c]) * nFKia[r][c] * w;
      s.drainage += SUZ[r][c] * w;
      s.interflow += SIF[r][c] * w;
      s.snowCover += (SSNOW[r][c] + SLIQ[r][c]) * w;
      s.canopy += SI[r][c] * w;
    }
  const ZoneTables& zones = soil.Zones();
  for (int z = 1; z <= zones.count; ++z) {
    // Zone values are weighted by the zone's summed cell weight, which puts them on the same
    // footing as the cell sums before the common division by area.
    const double w = zones.records->at(static_cast<std::size_t>(z)).RelCellSum;
    const auto& subbasin = soil.Subbasin(z);
    s.saturated -= subbasin.SDmean * w;
    // Slot 1 has reached the outlet in the last step; the later slots are on their way.
    const std::vector<ZoneRecord>& queue = soil.Queue(z);
    // Added without w, unlike the other zone terms, although the division by area below applies
    // here too.
    for (std::size_t t = 2; t < queue.size(); ++t) s.queue += queue[t].sx;
    // A single linear store with outflow Q per step and factor k holds Q k / (1 - k).
    const double kd = soil.DirectFlowFactor(z);
    const double kb = soil.DelayedBaseFlowFactor(z);
    // For example, a store of 20 with factor 0.9 releases 2 and keeps 2 * 0.9 / 0.1 = 18. The
    // factor must stay below 1, or the divisor becomes zero.
    s.directFlowStore += subbasin.QD * kd / (1 - kd) * w;
    s.delayedBaseFlowStore += subbasin.QBB * kb / (1 - kb) * w;
  }
  // Divides the members in place through their addresses. A store added to the struct must join
  // this list as well as Total(), or it stays an area-weighted sum.
  for (double* term : {&s.rootZone, &s.inactive, &s.drainage, &s.interflow, &s.saturated, &s.queue, &s.directFlowStore,
                       &s.delayedBaseFlowStore, &s.snowCover, &s.canopy})
    *term /= area;
  return s;
}

// The checks throw rather than return a partial sum, because the conversion below applies no
// outlet factors and visits no channels of summed subbasins.
RoutingStores StoredRoutedWater(const abflussmodellklasse& routing) {
  if (routing.BasinCounts().sumtrib != 0) throw std::runtime_error("channels of summed subbasins are not counted");
  const FloatGrid& areas = routing.GetSubbasinAreas();
  for (int i = 1; i <= routing.SubbasinCount(); ++i)
    if (areas[1][i] != 1) throw std::runtime_error("outlet factors other than 1 are not counted");
  RoutingStores s;
  for (int k = 1; k <= routing.ElementCount(); ++k) {
    const routingclass& element = routing.Element(k);
    if (element.TgFactor() != 1) throw std::runtime_error("outlet factors other than 1 are not counted");
    // Subbasin channels are numbered first and inflow channels last: with 5 channels and 2
    // inflows, 1 to 3 are subbasin channels and 4 and 5 inflows.
    const int subbasinChannels = element.ChannelCount() - element.InflowCount();
    for (int c = 1; c <= element.ChannelCount(); ++c) {
      // A channel holds mm over its own catchment: a subbasin channel joins the outlet
      // by its area share of the outlet's area, an inflow channel by its area.
      const double km2 = c <= subbasinChannels ? static_cast<double>(element.AreaShare(c)) * element.TgArea()
                                               : static_cast<double>(element.ChannelValues(c).charea);
      // One mm over one km2 is 1000 m3, so 2 mm over 3 km2 adds 6000 m3.
      s.channels += StoredWater(element, c) * km2 * 1000;
    }
    for (int r = 1; r <= element.ReservoirCount(); ++r) s.reservoirs += element.Reservoir(r).Volume();
  }
  return s;
}

namespace {

// The cast matters because std::isdigit is undefined for negative char values other than EOF.
bool StartsWithYear(const std::string& line) {
  return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
}

// Splits at white space and keeps quotation marks, which the heading search in RunTotalOfSubbasin
// relies on.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Sums field `field` (0 the year; -1 the last) of the dated lines that follow the
// three heading lines, up to the first line without a date.
ColumnTotal SumOfField(const std::string& path, int field) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  ColumnTotal sum;
  while (std::getline(in, line) && StartsWithYear(line)) {
    const std::vector<std::string> fields = Fields(line);
    const std::size_t at = field < 0 ? fields.size() - 1 : static_cast<std::size_t>(field);
    // A line too short for the field throws std::out_of_range instead of being skipped.
    sum.total += std::stod(fields.at(at));
    ++sum.lines;
  }
  return sum;
}

}  // namespace

ColumnTotal RunTotal(const std::string& path) { return SumOfField(path, -1); }

// Finds the column by its position in the first line and uses that position for the data lines, so
// headings and values must have the same number of fields before it. Code 3 matches only the
// heading "3" with its quotation marks.
ColumnTotal RunTotalOfSubbasin(const std::string& path, int code) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> heading = Fields(line);
  const std::string name = "\"" + std::to_string(code) + "\"";
  for (std::size_t i = 0; i < heading.size(); ++i)
    if (heading[i] == name) return SumOfField(path, static_cast<int>(i));
  throw std::runtime_error("no column " + name + " in " + path);
}

// Fields 0 to 3 are the date, so column 0 reads field 4.
ColumnTotal SeriesTotal(const std::string& path, int column) { return SumOfField(path, 4 + column); }

}  // namespace testsupport
