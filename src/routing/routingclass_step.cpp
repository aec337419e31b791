// The routing element's cascades at the start of the run and its time step.

#include <algorithm>
#include <new>
#include <stdexcept>

#include "framework/ModelError.h"
#include "routing/routingclass.h"
#include "routing/storage_cascade.h"

// Carries the element's water through a time step and prepares the arrays for it. SetFlowArrays
// must run first: it takes the links, sizes the series and builds the cascades;
// InitStorageCascades then sets register ends and mixing weights. RouteTimeStep gathers the
// outlet's own runoff and the channels' outflows in outletseries_, writes them back at tgSlot_ and
// goes on to abstractions and reservoirs. ObservedAt lets a measured value replace the inflow of
// OL and SUMTRIB channels; it returns false for an unmapped slot or a negative value, though value
// may have been overwritten by then.
bool routingclass::ObservedAt(int slot, float& value) const {
  if (observedflag_ != 1 || !links_.observedRing || !links_.observedColumn) return false;
  if (slot < 1 || static_cast<std::size_t>(slot) >= links_.observedColumn->size()) return false;
  const int column = (*links_.observedColumn)[static_cast<std::size_t>(slot)];
  if (column < 1 || column > links_.observedRing->maxCol()) return false;
  value = (*links_.observedRing)[10][column];
  return !(value < 0);
}

void routingclass::SetFlowArrays(const RoutingLinks& links) {
  links_ = links;
  // An element with a TG entry alone learns the sub-intervals from the module.
  if (ChannelCount() == 0) subintervals_ = links.subintervals;
  const int S = subintervals_;
  if (S < 1) throw std::invalid_argument("routing element without time sub-intervals");
  // Sub-intervals count from 1 to S; element 0 of outletseries_ later holds their sum.
  Allocate(outletseries_, static_cast<std::size_t>(S) + 1, "error allocating memory for flow-arrays\n");
  Allocate(channelseries_, static_cast<std::size_t>(S) + 1, "error allocating memory for flow-arrays\n");

  float* input = links_.input;
  for (int k = 1; k <= counts_.zl; ++k) {
    const ChannelRecord& ch = channels_[static_cast<std::size_t>(counts_.ol + counts_.sumtrib + k)];
    // Must precede the loop below, which fills the cascades from input.
    input[zoneCount_ + zlnumber_[static_cast<std::size_t>(k)]] =
        M3sToMm(zlvalue_[static_cast<std::size_t>(k)], ch.values.charea, dt_);
  }

  for (int i = 1; i <= ChannelCount(); ++i) {
    ChannelRecord& ch = channels_[static_cast<std::size_t>(i)];
    // The channel's own slot goes first, so cascades.front() is its own; the storage file's order
    // relies on this too.
    std::vector<int> slots{ch.slot};
    for (std::size_t j = 1; j < ch.sumtrib.size(); ++j) slots.push_back(ZoneIndexOf(ch.sumtrib[j]));
    ch.cascades.clear();
    const std::size_t elements = static_cast<std::size_t>(ch.table.nelem + S) + 1;
    for (const int slot : slots) {
      CascadeArray c;
      c.slot = slot;
      Allocate(c.elements, elements, "error allocating memory for flow-arrays\n");
      float value = input[slot];
      float observed = 0;
      if (ch.kind != Kind::kZL && ObservedAt(slot, observed)) value = observed;
      // One value throughout starts the cascade in a steady state, as if this inflow had lasted.
      std::fill(c.elements.begin() + 1, c.elements.end(), value);
      ch.cascades.push_back(std::move(c));
    }
    // These pointers reach into the vectors' buffers, so the elements must not be resized while
    // they are in use.
    ch.cascade = ch.cascades.front().elements.data();
    for (CascadeArray& c : ch.cascades) links_.cascades->at(static_cast<std::size_t>(c.slot)) = c.elements.data();
  }
}

void routingclass::InitStorageCascades() {
  const int S = subintervals_;
  const FloatGrid& areas = *areatable_;
  for (int i = 1; i <= ChannelCount(); ++i) {
    ChannelRecord& ch = channels_[static_cast<std::size_t>(i)];
    channel::wqtab& table = ch.table;
    const float q = links_.input[ch.slot];
    const int r = Row(ch, q);
    const int stride = table.deltamax + S;
    for (int k = 1; k <= static_cast<int>(table.nsub); ++k) {
      for (int s = 1; s <= S; ++s) table.Qaus[k][s] = q;
      table.qvzuq[static_cast<std::size_t>(k)] = 0;
      // Register k ends here: with deltamax 5, S 2 and delta 3, stride is 7 and register 2 ends at
      // 7 + 3 + 2 = 12, within its elements 8 to 14.
      table.outoffset[static_cast<std::size_t>(k)] = stride * (k - 1) + table.delta[static_cast<std::size_t>(r)] + S;
    }

    // The mixing weights of a SUMTRIB channel: area share / factor of each subbasin,
    // taken now that every element has written its outlet's entries.
    ch.mixSlots.clear();
    ch.mixWeights.clear();
    ch.mixWeightSum = 0;
    if (ch.kind == Kind::kSumtrib) {
      for (const CascadeArray& c : ch.cascades) {
        const float weight = areas[0][c.slot] / areas[1][c.slot];
        ch.mixSlots.push_back(c.slot);
        ch.mixWeights.push_back(weight);
        ch.mixWeightSum += weight;
      }
    }
  }
}

void routingclass::RouteTimeStep(int year, int month, int day, int hour) {
  // The date dates the output lines of abstractions and reservoirs; a month of 0 or
  // less marks an initialization pass.
  const int S = subintervals_;
  FloatGrid& sub = *links_.subIntervalInput;
  if (riverflow_) TakeWithdrawals();

  // The outlet subbasin's own runoff.
  for (int s = 1; s <= S; ++s) outletseries_[static_cast<std::size_t>(s)] = sub[s][tgSlot_] * areashare_[0];

  for (int i = 1; i <= ChannelCount(); ++i) RouteChannel(channels_[static_cast<std::size_t>(i)]);

  float& sum = outletseries_[0];
  sum = 0;
  for (int s = 1; s <= S; ++s) {
    sub[s][tgSlot_] = outletseries_[static_cast<std::size_t>(s)];
    sum += outletseries_[static_cast<std::size_t>(s)];
  }
  // The step's value is the mean of the sub-intervals, not their sum: 1, 2, 3 and 2 give 8 / 4 =
  // 2.
  links_.input[tgSlot_] = sum / static_cast<float>(S);

  // Abstractions come first: they set removed_, which the last reservoir then gives up.
  RouteAbstractions(year, month, day, hour);
  RouteReservoirs(year, month, day, hour);
}

void routingclass::RouteChannel(ChannelRecord& ch) {
  const int S = subintervals_;
  const int L = ch.slot;
  FloatGrid& sub = *links_.subIntervalInput;
  const FloatGrid& areas = *areatable_;
  float* series = channelseries_.data();

  if (ch.kind == Kind::kSumtrib && ch.mixWeightSum > 0) {
    // The summed runoff of the channel's subbasins, as the area-weighted mean.
    for (int s = 1; s <= S; ++s) {
      float weighted = 0;
      for (std::size_t j = 0; j < ch.mixSlots.size(); ++j) weighted += ch.mixWeights[j] * sub[s][ch.mixSlots[j]];
      // Weights 2 and 1 with runoffs 3 and 6 give 12 / 3 = 4. L is itself one of the mixed slots,
      // so it is overwritten only once the sum for s is complete.
      sub[s][L] = weighted / ch.mixWeightSum;
    }
  }
  if (ch.kind == Kind::kZL && zlmode_[static_cast<std::size_t>(ch.inflow)] == kIntern) {
    // An internal abstraction delivers m3/s.
    for (int s = 1; s <= S; ++s) sub[s][L] = M3sToMm(sub[s][L], ch.values.charea, dt_);
    links_.input[L] = sub[1][L];
  }
  for (int s = 1; s <= S; ++s) series[s] = sub[s][L];
  float observed = 0;
  if (ch.kind != Kind::kZL && ObservedAt(L, observed))
    for (int s = 1; s <= S; ++s) series[s] = observed;

  // Sub-channel nsub takes the channel's inflow, each passes its outflow on to the
  // one before, and sub-channel 1 gives the channel's outflow.
  channel::wqtab& table = ch.table;
  // Must equal the stride in InitStorageCascades, or the register ends would point into a
  // neighbour's elements.
  const int stride = table.deltamax + S;
  const float km = ch.values.kmain;
  const float kf = ch.values.kflood;
  for (int e = static_cast<int>(table.nsub); e >= 1; --e) {
    const int base = (e - 1) * stride;
    // The largest inflow of the step picks the table row, and with it one delay for the whole
    // series.
    const int r = Row(ch, cascade::MaxOf(series, S));
    cascade::Translate(ch.cascade, base, stride, S, table.delta[static_cast<std::size_t>(r)], series,
                       table.outoffset[static_cast<std::size_t>(e)]);
    // The row is chosen anew from the delayed water, as its peak can differ from that of the
    // inflow.
    const int r2 = Row(ch, cascade::MaxOf(ch.cascade + base, S));
    const float f = table.floodshare[static_cast<std::size_t>(r2)];
    // The flood share of the previous step; the new one replaces it only after the loop, so each
    // sub-interval sees the same pair.
    const float g = table.qvzuq[static_cast<std::size_t>(e)];
    float* carried = table.Qaus[e];
    for (int s = 1; s <= S; ++s) {
      // carried[s] still holds the outflow of the same sub-interval one step earlier.
      const float out = cascade::StorageOutflow(ch.cascade[base + s], carried[s], f, g, km, kf);
      series[s] = out;
      carried[s] = out;
    }
    table.qvzuq[static_cast<std::size_t>(e)] = f;
  }

  // The channel's outflow joins the outlet.
  float* outlet = outletseries_.data();
  switch (ch.kind) {
    case Kind::kZL:
      // From mm on the channel's area to mm on the outlet's, tgarea_ / tgfactor_: 4 mm on 10 with
      // 200 / 0.5 = 400 gives 0.1 mm.
      for (int s = 1; s <= S; ++s) outlet[s] += series[s] * ch.values.charea / tgarea_ * tgfactor_;
      break;
    case Kind::kOL: {
      const float share = areashare_[static_cast<std::size_t>(ch.index)];
      for (int s = 1; s <= S; ++s) outlet[s] += series[s] * share / areas[1][L];
      break;
    }
    case Kind::kSumtrib: {
      const float tgShare = areas[0][tgSlot_];
      // Multiplying by mixWeightSum turns the mean back into the weighted total: 4 * 3 = 12, which
      // with factor 1 and share 6 adds 2.
      for (int s = 1; s <= S; ++s) outlet[s] += series[s] * tgfactor_ / tgShare * ch.mixWeightSum;
      break;
    }
  }
}
