// The abstractions and reservoirs at the routing element's outlet: their entries
// and rule sections at set-up, the step's abstractions from the water at the outlet
// (or in the last reservoir) and the outlet's water through the reservoirs in series.

#include <cmath>
#include <stdexcept>
#include <vector>

#include "routing/routingclass.h"

void routingclass::SetAblaufModus(int element, const routingtext::AbstractionEntry& entry, int subintervals, int year,
                                  int month, int day, int hour) {
  const int k = element - (counts_.ol + counts_.sumtrib + counts_.zl);
  if (k < 1 || k > counts_.al) throw std::out_of_range("routing element abstraction " + std::to_string(k));
  alcode_[static_cast<std::size_t>(k)] = entry.code;
  if (ChannelCount() == 0) subintervals_ = subintervals;
  al_[static_cast<std::size_t>(k)]->ReadParameters(entry, subintervals, year, month, day, hour);
}

void routingclass::SetSpeicherParams(int element, const routingtext::ReservoirEntry& entry, int subintervals) {
  const int k = element - (counts_.ol + counts_.sumtrib + counts_.zl + counts_.al);
  if (k < 1 || k > counts_.sp) throw std::out_of_range("routing element reservoir " + std::to_string(k));
  spcode_[static_cast<std::size_t>(k)] = entry.code;
  if (ChannelCount() == 0) subintervals_ = subintervals;
  SP_class& sp = *sp_[static_cast<std::size_t>(k)];
  sp.ReadParameters(entry);
  sp.InitLake();
  sp.WriteOutputHeader();
  if (sp.Readgrids() == 1)
    sp.LakeVolumeFromGrid();
  else
    sp.DistributeLakeLevel(sp.Volume());
}

void routingclass::ReadReservoirRules(std::FILE* controlFile) {
  for (int k = 1; k <= counts_.sp; ++k) {
    SP_class& sp = *sp_[static_cast<std::size_t>(k)];
    sp.ReadAbstractionRule(controlFile);
    double outflow = sp.GetRuleOutflow(0, dt_, 0, 0, 0, 0);
    if (outflow * dt_ * 60 > sp.Content(0)) outflow = sp.Content(0) / 60 / dt_;
    sp.SetRuleOutflow(outflow);
  }
}

void routingclass::ReadAbstractionRules(std::FILE* controlFile) {
  for (int k = 1; k <= counts_.al; ++k) al_[static_cast<std::size_t>(k)]->ReadAbstractionRule(controlFile);
}

void routingclass::SetAbstractionTarget(int k, int index, float area, float factor) {
  if (k < 1 || k > counts_.al) throw std::out_of_range("routing element abstraction " + std::to_string(k));
  al_[static_cast<std::size_t>(k)]->SetTarget(index, area, factor);
}

void routingclass::FlushElementOutputs() {
  for (int k = 1; k <= counts_.al; ++k) al_[static_cast<std::size_t>(k)]->FlushOutput(1);
  for (int k = 1; k <= counts_.sp; ++k) sp_[static_cast<std::size_t>(k)]->FlushOutput(1);
}

void routingclass::RouteAbstractions(int year, int month, int day, int hour) {
  abstracted_ = 0;
  removed_ = 0;
  if (counts_.al == 0) return;
  const int S = subintervals_;
  const float area = tgarea_ / tgfactor_;
  float* input = links_.input;
  FloatGrid& sub = *links_.subIntervalInput;
  // Without reservoirs the water at the outlet; with them what the last one holds,
  // as the flow that would empty it within the step.
  const double volume = counts_.sp == 0 ? 0.0 : sp_[static_cast<std::size_t>(counts_.sp)]->Volume();
  available_ = counts_.sp == 0 ? input[tgSlot_] : M3sToMm(static_cast<float>(volume / (dt_ * 60)), area, dt_);
  for (int k = 1; k <= counts_.al; ++k) {
    AL_class& al = *al_[static_cast<std::size_t>(k)];
    const float a = al.ComputeAbstraction(input, abstracted_, available_, year, month, day, hour);
    handover_ = MmToM3s(a, area, dt_);
    if (counts_.sp > 0) {
      // The water comes from the last reservoir: the depth of the reservoir's volume
      // and back can come out above what it holds, so no more is handed over than
      // is left, and the reservoir gives exactly what was handed over.
      const double left = volume - removed_;
      if (static_cast<double>(handover_) * dt_ * 60 > left) {
        handover_ = static_cast<float>(left / 60 / dt_);
        while (handover_ > 0 && static_cast<double>(handover_) * dt_ * 60 > left)
          handover_ = std::nextafter(handover_, 0.0f);
      }
      removed_ += static_cast<double>(handover_) * dt_ * 60;
    }
    if (month > 0) al.AddOutputLine(year, month, day, hour, handover_);
    if (counts_.sp == 0) {
      input[tgSlot_] -= a;
      for (int s = 1; s <= S; ++s) sub[s][tgSlot_] -= a;
    }
    if (al.Internal()) {
      // The internal inflow of the same number takes it in m3/s.
      const int slot = zoneCount_ + alcode_[static_cast<std::size_t>(k)];
      input[slot] = handover_;
      for (int s = 1; s <= S; ++s) sub[s][slot] = handover_;
    }
  }
}

void routingclass::RouteReservoirs(int year, int month, int day, int hour) {
  if (counts_.sp == 0) return;
  const int S = subintervals_;
  const float area = tgarea_ / tgfactor_;
  float* input = links_.input;
  FloatGrid& sub = *links_.subIntervalInput;
  for (int k = 1; k <= counts_.sp; ++k) {
    SP_class& sp = *sp_[static_cast<std::size_t>(k)];
    handover_ = MmToM3s(input[tgSlot_], area, dt_);
    // The last reservoir gives the water of the step's abstractions.
    const double volume = k == counts_.sp && month > 0 ? removed_ : 0.0;
    sp.ComputeTimeStep(dt_, 0, volume, handover_, year, month, day, hour);
    const float outlet = M3sToMm(static_cast<float>(sp.RuleOutflow()), area, dt_);
    input[tgSlot_] = outlet;
    for (int s = 1; s <= S; ++s) sub[s][tgSlot_] = outlet;
    if (month > 0) sp.AddOutputLine(year, month, day, hour);
  }
}

std::vector<std::vector<double>> routingclass::ReservoirContents() const {
  std::vector<std::vector<double>> contents;
  contents.reserve(static_cast<std::size_t>(counts_.sp));
  for (int k = 1; k <= counts_.sp; ++k) {
    const SP_class& sp = *sp_[static_cast<std::size_t>(k)];
    std::vector<double>& values = contents.emplace_back();
    for (int t = 0; t < sp.ContentCount(); ++t) values.push_back(sp.Content(t));
  }
  return contents;
}

void routingclass::RestoreReservoirContents(const std::vector<std::vector<double>>& contents) {
  for (int k = 1; k <= counts_.sp && static_cast<std::size_t>(k) <= contents.size(); ++k) {
    SP_class& sp = *sp_[static_cast<std::size_t>(k)];
    const std::vector<double>& values = contents[static_cast<std::size_t>(k - 1)];
    for (int t = 0; t < sp.ContentCount() && static_cast<std::size_t>(t) < values.size(); ++t)
      sp.SetContent(t, values[static_cast<std::size_t>(t)]);
    // A lake takes its volume from the pond grid every step: spread the restored one.
    if (sp.LakeMode()) sp.DistributeLakeLevel(sp.Volume());
  }
}
