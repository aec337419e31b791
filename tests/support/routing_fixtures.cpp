/*
 * Plays the part of the routing module for single routing elements: it owns the shared arrays,
 * links them into the elements and drives these through a run. Start has to come first, because it
 * sets the links that WarmUp and Step rely on. In each pass the runoff goes into `input`, is
 * spread over the sub-intervals and is then routed by the elements in list order. StoredWater
 * reads an element's registers and storages afterwards, for instance to close a water balance.
 */
#include "support/routing_fixtures.h"

#include <algorithm>

#include "framework/ModelError.h"
#include "routing/storage_cascade.h"

namespace testsupport {

RoutingArrays::RoutingArrays(const std::vector<RoutedSubbasin>& subbasins, int inflows, int subintervals)
    : subintervals(subintervals), count_(static_cast<int>(subbasins.size())), inflows_(inflows) {
  int highest = 0;
  float total = 0;
  for (const RoutedSubbasin& s : subbasins) {
    highest = std::max(highest, s.code);
    total += s.area;
  }
  zoneIndex.assign(static_cast<std::size_t>(highest) + 1, 0);
  areatable = FloatGrid(1, count_);
  // Entry 0 holds the total area and the others hold shares of it. Areas of 2 and 6 km2 give 8,
  // 0.25 and 0.75, so share times entry 0 returns the area in km2. The total must not be 0.
  areatable[0][0] = total;
  areatable[1][0] = 1;
  for (int i = 1; i <= count_; ++i) {
    const RoutedSubbasin& s = subbasins[static_cast<std::size_t>(i - 1)];
    zoneIndex[static_cast<std::size_t>(s.code)] = i;
    areatable[0][i] = s.area / total;
    areatable[1][i] = 1;
  }
  // The inflows follow the subbasins in one numbering. With 3 subbasins and 2 inflows the slots
  // are 1 to 5, and inflow 1 is slot 4; slot 0 is left unused.
  const int slots = count_ + inflows_;
  input.assign(static_cast<std::size_t>(slots) + 1, 0.0f);
  subInput = FloatGrid(subintervals, slots);
  cascades.assign(static_cast<std::size_t>(slots) + 1, nullptr);
  observedColumn.assign(static_cast<std::size_t>(count_) + 1, 0);
}

std::unique_ptr<routingclass> RoutingArrays::Element(int& status, std::ostream& messages,
                                                     const routingclass::Counts& counts, int tgCode, double tgarea,
                                                     double tgfactor, float dt) {
  return std::make_unique<routingclass>(status, messages, "routing.cntrl", dt, count_, counts, tgCode, tgarea, tgfactor,
                                        areatable, zoneIndex);
}

// The links are raw addresses into this object, so it has to outlive the elements' use of them,
// and `input` must not be resized after Start. Whether there is an observed ring is decided at the
// time of the call, so a test that wants one fills it before Start.
RoutingLinks RoutingArrays::Links() {
  RoutingLinks links;
  links.input = input.data();
  links.subIntervalInput = &subInput;
  links.cascades = &cascades;
  links.observedRing = observedRing.empty() ? nullptr : &observedRing;
  links.observedColumn = &observedColumn;
  links.subintervals = subintervals;
  return links;
}

void RoutingArrays::CopyToSubintervals() {
  // Each sub-interval gets the full value of the step, not a part of it: 4 mm with S = 4 is stored
  // as 4 in all four rows. StoredWater divides by S for this reason.
  for (int s = 1; s <= subintervals; ++s)
    for (int slot = 1; slot <= count_ + inflows_; ++slot) subInput[s][slot] = input[static_cast<std::size_t>(slot)];
}

void RoutingArrays::Start(const std::vector<routingclass*>& elements, const std::vector<float>& runoff) {
  for (int i = 1; i <= count_; ++i) input[static_cast<std::size_t>(i)] = runoff[static_cast<std::size_t>(i)];
  for (int k = 1; k <= inflows_; ++k) input[static_cast<std::size_t>(count_ + k)] = 0;
  // All elements receive their links before the first one initializes its cascades, and the
  // sub-interval input is filled in between, so that the start values are in place by then.
  for (routingclass* e : elements) e->SetFlowArrays(Links());
  CopyToSubintervals();
  for (routingclass* e : elements) e->InitStorageCascades();
}

void RoutingArrays::WarmUp(const std::vector<routingclass*>& elements, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    // Routing may overwrite the subbasins' slots, so their runoff is saved before each pass and
    // put back after it; otherwise the next pass would start from routed flow. The inflow slots
    // are not restored.
    const std::vector<float> kept = input;
    CopyToSubintervals();
    for (routingclass* e : elements) e->RouteTimeStep(0, 0, 0, 0);
    std::copy(kept.begin() + 1, kept.begin() + count_ + 1, input.begin() + 1);
  }
}

void RoutingArrays::Step(const std::vector<routingclass*>& elements, const std::vector<float>& runoff,
                         const ModelDate& date) {
  for (int i = 1; i <= count_; ++i) input[static_cast<std::size_t>(i)] = runoff[static_cast<std::size_t>(i)];
  // All external inflows are read into `input` before the copy; read later, they would miss the
  // sub-intervals of this step.
  for (routingclass* e : elements) e->ReadExternalInflows(input.data(), date.year, date.month, date.day, date.hour);
  CopyToSubintervals();
  for (routingclass* e : elements) e->RouteTimeStep(date.year, date.month, date.day, date.hour);
}

std::unique_ptr<routingclass> OneChannelElement(RoutingArrays& arrays, std::ostream& messages, int from, int tgCode,
                                                const ChannelValues& values, float qmin, float qmax, float intervals,
                                                double tgfactor, float dt) {
  routingclass::Counts counts;
  counts.ol = 1;
  // The two shares are added and scaled by the basin area: 0.25 and 0.75 of 8 km2 give 8 km2.
  const double area = (arrays.areatable[0][arrays.Slot(from)] + arrays.areatable[0][arrays.Slot(tgCode)]) *
                      static_cast<double>(arrays.areatable[0][0]);
  int status = 0;
  std::unique_ptr<routingclass> element = arrays.Element(status, messages, counts, tgCode, area, tgfactor, dt);
  if (status != 0) throw ModelError(status);
  element->InitChannel(1, from, {0}, values, qmin, qmax, intervals, arrays.subintervals, 0);
  return element;
}

double StoredWater(const routingclass& element, int channel) {
  const channel::wqtab& table = element.Table(channel);
  const channel::Values& c = element.ChannelValues(channel);
  const float* elements = element.Cascade(channel);
  const int S = element.Subintervals();
  // Each sub-channel occupies deltamax + S places of the cascade, one after the other. With
  // deltamax = 6 and S = 4, sub-channel 2 has base 10: places 11 to 14 are the outflow of the last
  // step and are not counted, and the register begins at 15. The end, outoffset, is an index into
  // the whole cascade, not one relative to base.
  const int stride = table.deltamax + S;
  double stored = 0;
  for (int e = 1; e <= static_cast<int>(table.nsub); ++e) {
    const int base = (e - 1) * stride;
    // The register beyond the sub-channel's outflow, up to its last water.
    for (int m = base + S + 1; m <= table.outoffset[static_cast<std::size_t>(e)]; ++m) stored += elements[m];
    // The linear storages behind the outflow of the last step.
    const float share = table.qvzuq[static_cast<std::size_t>(e)];
    for (int s = 1; s <= S; ++s) stored += cascade::StoredVolume(table.Qaus[e][s], share, c.kmain, c.kflood);
  }
  // Register places and storages are both summed over values that stand for a whole step, so the
  // mean over the S sub-intervals gives mm.
  return stored / S;
}

}  // namespace testsupport
