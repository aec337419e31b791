/*
 * Builds the complete routing module from a section text, in contrast to single elements with
 * hand-made arrays. SectionText and the helper functions produce the text, Make writes it and
 * constructs the module, and Start goes on to link the runoff table and initialize the routing.
 * After that a test changes the runoff through SetRunoff, which writes to the same table that the
 * module was given.
 */
#include "support/routing_module_fixtures.h"

#include <sstream>

#include "framework/ModelError.h"

namespace testsupport {

// Only slope, length and area vary; the other seven values are fixed, so channels of different
// tests remain comparable.
std::string Channel(float area, float length, float slope) {
  std::ostringstream text;
  text << "(km = 0.5, kf = 1, bm = 5, bf = 50, dm = 1, nm = 30, nf = 15, slope = " << slope << ", length = " << length
       << ", area = " << area << ")";
  return text.str();
}

std::string ObservedText(const std::vector<ObservedRecord>& records) {
  std::ostringstream text;
  text << "observed discharge, mm per step\n";
  for (const ObservedRecord& r : records) {
    text << r.year << " " << r.month << " " << r.day << " " << r.hour;
    for (float v : r.values) text << " " << v;
    text << "\n";
  }
  return text.str();
}

std::vector<ObservedRecord> Hourly(const std::vector<float>& values) {
  std::vector<ObservedRecord> records;
  // Day and hour follow from the index: k = 25 gives day 2, hour 1. The month stays January, so up
  // to 744 values give valid dates.
  for (std::size_t k = 0; k < values.size(); ++k)
    records.push_back(ObservedRecord{2000, 1, 1 + static_cast<int>(k) / 24, static_cast<int>(k) % 24, {values[k]}});
  return records;
}

RoutingBasin::RoutingBasin(const Rows& zones) : BasinFixture(zones, -9999, 1000) {
  runoff = FloatGrid(1, Zones().count + 1);
}

// The descriptor count has to precede its pairs and is taken from the list, so the two cannot
// disagree. The descriptions are followed directly by `after`, so they must end with a line break.
std::string RoutingBasin::SectionText(const RoutingSection& s) const {
  std::ostringstream text;
  text << s.flowControl << "   flow control\n"
       << s.interval << "   minutes\n"
       << s.line3 << "   qmin qmax intervals sub-intervals\n"
       << Path(s.statFile) << " " << s.statcode << "   routed discharge\n"
       << Path(s.observedFile) << "   observed\n"
       << s.descriptors.size() << "   column descriptors\n";
  for (const auto& [code, column] : s.descriptors) text << code << " " << column << "\n";
  text << s.offset << "   offset\n" << s.descriptions << s.after;
  return text.str();
}

SubmodelSettings RoutingBasin::RoutingSettings() {
  SubmodelSettings s = Settings();
  s.period.end = s.period.start;
  return s;
}

std::unique_ptr<abflussmodellklasse> RoutingBasin::Make(const RoutingSection& section, int& status, int outputUnit) {
  control.Set("[output_interval]", "24\n0\n" + std::to_string(outputUnit) + "   unit\n0\n");
  control.Set("[routing_model]", SectionText(section));
  WriteControlFile();
  // The directory change lasts until the function returns, on the failing path too. Start
  // therefore needs a WorkingDirectory of its own for InitRouting.
  WorkingDirectory here(Directory().path());
  status = 0;
  // Only a ModelError becomes a null result, with the code left in the caller's status; other
  // exceptions pass through.
  try {
    return std::make_unique<abflussmodellklasse>(status, RoutingSettings());
  } catch (const ModelError&) {
    return nullptr;
  }
}

std::unique_ptr<abflussmodellklasse> RoutingBasin::Start(const RoutingSection& section, int outputUnit) {
  int status = 0;
  std::unique_ptr<abflussmodellklasse> routing = Make(section, status, outputUnit);
  if (!routing) throw ModelError(status);
  // The module receives the address of the table, so the basin has to outlive it.
  routing->SetRunoffInput(&runoff, section.interval);
  WorkingDirectory here(Directory().path());
  routing->InitRouting();
  return routing;
}

void RoutingBasin::SetRunoff(const std::vector<float>& bySubbasin) {
  // Element 0 of the vector belongs to subbasin 1. A shorter vector leaves the remaining subbasins
  // at their previous runoff.
  for (std::size_t z = 0; z < bySubbasin.size(); ++z) runoff[0][static_cast<int>(z) + 1] = bySubbasin[z];
}

}  // namespace testsupport
