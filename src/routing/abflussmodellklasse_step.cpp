// The routing module at the start of the run (runoff table, internal connections,
// warm-up), its step and its clean-up.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "routing/abflussmodellklasse.h"
#include "routing/routing_network.h"

// Keeps only the address of the table. InitRouting and each TimeStep read row 0 through it again,
// so the table must outlive the run and must be set before InitRouting dereferences it.
void abflussmodellklasse::SetRunoffInput(const FloatGrid* table, float runoffInterval) {
  if (GetFlowControl() == 0) return;
  if (!table)
    Stop(
        "No valid discharges for discharge routing!\nYou have to run the model including at least precipitation "
        "interpolation and soil model\nif discharges are wished.\n",
        43);
  // The table holds mm per step of the soil model; routed with another interval the
  // water would be scaled by the ratio of the two.
  if (runoffInterval != TimeIntervalMinutes()) {
    std::ostringstream text;
    text << "error in control file: the time interval of " << ModuleName() << " (" << TimeIntervalMinutes()
         << " minutes) differs from that of the soil model (" << runoffInterval
         << " minutes);\nthe runoff of the soil model is in mm per its time step: give both the same interval\n";
    Stop(text.str(), 17);
  }
  // Row 0 is read from column 1 up to the zone count, so with 12 zones a table whose last column
  // is 11 stops the run here instead of being read past its end.
  if (table->maxRow() < 0 || table->maxCol() < Zones().count) {
    std::ostringstream text;
    text << "routing: the runoff table holds " << table->maxCol() << " subbasins, routing " << Zones().count << "\n";
    Stop(text.str(), 43);
  }
  runoff_ = table;
}

// Hands the flow arrays to the elements, connects internal abstractions with their inflows, sets
// up the cascades and then routes the start runoff through them. The order matters: the warm-up
// needs the links and the cascades in place.
void abflussmodellklasse::InitRouting() {
  if (GetFlowControl() == 0) return;
  std::ostream& out = Messages();
  const int n = Zones().count;
  const int slots = n + basinCounts_.zl;
  const float* runoff = (*runoff_)[0];
  for (int i = 1; i <= n; ++i) input_[static_cast<std::size_t>(i)] = runoff[i];
  for (int i = n + 1; i <= slots; ++i) input_[static_cast<std::size_t>(i)] = 0;

  // The elements receive addresses of the module's own arrays, not copies. A null ring stands for
  // a run without an open observed file.
  const RoutingLinks links{input_.data(),    &subInput_,   &cascades_, observedOpen_ ? &ring_ : nullptr,
                           &observedColumn_, subintervals_};
  for (const std::unique_ptr<routingclass>& element : elements_) element->SetFlowArrays(links);
  const auto copyToSubintervals = [&] {
    // Each sub-interval row gets the full value of the time step, not a fraction of it; element 0
    // is unused and skipped.
    for (int s = 1; s <= subintervals_; ++s) std::copy(input_.begin() + 1, input_.end(), subInput_[s] + 1);
  };
  copyToSubintervals();

  out << "checking connection of internal inflows and abstractions"
      << "\n";
  std::vector<routingnet::ElementLinks> network;
  for (const routingtext::Description& d : descriptions_) {
    routingnet::ElementLinks e;
    e.tgCode = d.tgCode;
    for (const routingtext::InflowEntry& z : d.zl)
      if (z.mode == routingtext::kIntern) e.internInflows.push_back(z.number);
    for (const routingtext::AbstractionEntry& a : d.al) e.abstractions.push_back({a.code, a.mode});
    network.push_back(std::move(e));
  }
  const std::vector<std::vector<int>> targets = routingnet::ConnectInternal(network, out);
  // Each internal abstraction learns the outlet whose inflow it feeds, with the area
  // of that outlet as corrected from the zone grid.
  for (std::size_t j = 0; j < targets.size(); ++j) {
    for (std::size_t a = 0; a < targets[j].size(); ++a) {
      // Targets are element numbers counted from 1, and a smaller value means that the abstraction
      // feeds no internal inflow. Target 3 is therefore elements_[2], and abstraction a = 0 is
      // passed on as number 1.
      if (targets[j][a] < 1) continue;
      const routingclass& target = *elements_[static_cast<std::size_t>(targets[j][a] - 1)];
      const int index = (*Zones().rank)[static_cast<std::size_t>(target.TgCode())];
      elements_[j]->SetAbstractionTarget(static_cast<int>(a) + 1, index, target.TgArea(), target.TgFactor());
    }
  }

  for (const std::unique_ptr<routingclass>& element : elements_) element->InitStorageCascades();

  // Warm-up: the start runoff routed until the slowest channels are filled.
  std::vector<float> slowest;
  for (const std::unique_ptr<routingclass>& element : elements_) {
    float t = 0;
    // Level 1 is the lowest discharge of the table. For channels of 3.5 and 8 hours the element
    // enters the list with 8; one without channels enters with 0.
    for (int c = 1; c <= element->ChannelCount(); ++c) t = std::max(t, element->Table(c).t[1]);
    slowest.push_back(t);
  }
  warmUpPasses_ = 0;
  if (readgrids_ != 1) {
    warmUpPasses_ = routingnet::WarmUpPasses(slowest, TimeIntervalMinutes());
    out << "routing the initialization discharges (" << warmUpPasses_ << " times)\n";
    for (int pass = 0; pass < warmUpPasses_; ++pass) {
      // Routing overwrites input_ in place, so the start runoff is saved before the pass. Without
      // the copy back, the next pass would take already routed discharge as fresh runoff.
      std::copy(input_.begin(), input_.end(), warmUpKeep_.begin());
      copyToSubintervals();
      for (const std::unique_ptr<routingclass>& element : elements_) element->RouteTimeStep(0, 0, 0, 0);
      out << ".";
      // The subbasins keep their start runoff; the inflow slots keep what the pass gave them.
      std::copy(warmUpKeep_.begin() + 1, warmUpKeep_.begin() + n + 1, input_.begin() + 1);
    }
    out << "\n";
  }
  // The start record served the start state; before the first step no record
  // precedes the step's own.
  if (observedOpen_) {
    // Row 11 holds the start record too. The first AdvanceObservedWindow moves it to row 10, where
    // its date is checked against the step, and moves this blank row to row 9. Left filled, the
    // start record would be counted twice in the sums.
    std::fill(ring_[kCurrentRow], ring_[kCurrentRow] + observedColumns_ + 1, kMissing);
    std::fill(lnRing_[kCurrentRow], lnRing_[kCurrentRow] + observedColumns_ + 1, 0.0f);
    ringHasRecord_[kCurrentRow] = false;
  }
}

// The window moves on before routing, so that row 10 belongs to this step when the elements look
// at the ring. When BeginStep declines the step, neither the window nor the inputs change.
void abflussmodellklasse::TimeStep(int hour, int day, int month, int year) {
  if (!BeginStep(hour, day, month, year)) return;
  const int n = Zones().count;
  if (observedOpen_) AdvanceObservedWindow(ModelDate{hour, day, month, year});

  const float* runoff = (*runoff_)[0];
  // The last step left routed discharge in these places, so the runoff has to be copied in anew.
  std::copy(runoff + 1, runoff + n + 1, input_.begin() + 1);
  for (const std::unique_ptr<routingclass>& element : elements_)
    element->ReadExternalInflows(input_.data(), year, month, day, hour);
  // This copy must follow the external inflows, or the sub-intervals would still carry the values
  // of the step before.
  for (int s = 1; s <= subintervals_; ++s) std::copy(input_.begin() + 1, input_.end(), subInput_[s] + 1);
  for (const std::unique_ptr<routingclass>& element : elements_) {
    element->RouteTimeStep(year, month, day, hour);
    if (riverflow_) element->UpdateRiverflowTable();
  }

  // From here on input_ holds the routed discharge of the subbasins, which both the sums and the
  // output read.
  if (observedOpen_) AddToSums();
  WriteRoutedDischarge(year, month, day, hour);
}

// Compares the routed discharge of each subbasin that has an observed column with all rows of the
// window. It relies on AdvanceObservedWindow and the routing having run for the same step.
void abflussmodellklasse::AddToSums() {
  ++stepCounter_;
  const int n = Zones().count;
  const int type = statistics_->GetType();
  if (type == zonalstatistic::kMeanZones || type == zonalstatistic::kSumZones) {
    // The observed value of the step's own date beside the routed discharge.
    double* latest = statistics_->ObservedRecord().latest;
    const int columns = std::min(n, statistics_->ObservedRecord().columns);
    for (int i = 1; i <= columns && latest; ++i) {
      const int column = observedColumn_[static_cast<std::size_t>(i)];
      // A subbasin without an observed column shows 0, whereas a missing record shows the missing
      // value of the ring.
      latest[i] = column > 0 ? ring_[kCurrentRow][column] : 0.0;
    }
  }
  // With offset_ at 3 the first three steps are left out of the sums and the fourth is the first
  // to count. The observed values above are passed on regardless.
  if (stepCounter_ <= offset_) return;
  for (int i = 1; i <= n; ++i) {
    const int column = observedColumn_[static_cast<std::size_t>(i)];
    if (column <= 0) continue;
    const float sim = input_[static_cast<std::size_t>(i)];
    // ln(sim) once per subbasin for the 21 shifts.
    const float lnSim = sim > 0 ? static_cast<float>(std::log(sim)) : 0.0f;
    // Row j stands for a shift of j - 10 steps: j = 12 pairs this step's simulation with the
    // record two steps later, j = 8 with the one two steps earlier.
    for (int j = 0; j < kRingRows; ++j)
      routingnet::AddPair(lin_[j][i], log_[j][i], sim, lnSim, ring_[j][column], lnRing_[j][column]);
  }
}

void abflussmodellklasse::WriteRoutedDischarge(int year, int month, int day, int hour) {
  routstatistic& statistics = *statistics_;
  if (!statistics.IsOn()) return;
  statistics.NewStep();
  const int n = Zones().count;
  const float dt = TimeIntervalMinutes();
  const float A0 = areatable_[0][0];
  for (int i = 1; i <= n; ++i) {
    const float q = input_[static_cast<std::size_t>(i)];
    double v = q;
    if (outputUnit_ == 1) {
      const float Ai = areatable_[0][i];
      // One mm on one km2 is 1000 m3, and 1000 / 60 gives the factor for dt in minutes. For q =
      // 3.6, A0 = 100, Ai = 0.5 and dt = 60 the result is 50 m3/s.
      v = q * A0 * Ai * 16.6666667 / dt;
      const float factor = outletFactor_[static_cast<std::size_t>(i)];
      if (factor > 0) v /= factor;
    }
    statistics.AddValue(0, 0, i, v);
  }
  statistics.EndStep(year, month, day, hour);
}

void abflussmodellklasse::FlushStatistics() {
  // Without statistics the outputs of the elements are not flushed either.
  if (GetFlowControl() == 0 || !statistics_) return;
  statistics_->FlushBuffer();
  for (const std::unique_ptr<routingclass>& element : elements_) element->FlushElementOutputs();
}

void abflussmodellklasse::ClearMemory() {
  // The storage file needs the elements and its name, and the efficiencies need lin_ and log_, so
  // both are written before these are released. Clearing the name first would send the state to
  // the default file.
  if (GetFlowControl() != 0) {
    // The state of the end of the run, before anything is freed.
    if (IsInitialized()) WriteStorageContent();
    storageFileName_.clear();
    FreeTracers();
    if (statistics_) {
      if (IsInitialized() && observedOpen_) statistics_->WriteEfficiencies(lin_, log_);
      observed_.ClearMemory();
      statistics_->ClearMemory();
      statistics_.reset();
    }
    for (const std::unique_ptr<routingclass>& element : elements_) element->ClearMemory();
    elements_.clear();
    subInput_.Release();
    // Swapping with an empty vector gives the memory back, which clear() alone need not do.
    std::vector<float>().swap(input_);
    std::vector<float*>().swap(cascades_);
    std::vector<float>().swap(warmUpKeep_);
    lin_.Release();
    log_.Release();
    ring_.Release();
    lnRing_.Release();
    observedOpen_ = false;
    std::vector<int>().swap(observedColumn_);
    links_ = TributaryLinks{};
    areatable_.Release();
    std::vector<float>().swap(outletFactor_);
    descriptions_.clear();
    // The table belongs to the caller, so only the pointer is dropped.
    runoff_ = nullptr;
  }
  teilmodellklasse::ClearMemory();
}
