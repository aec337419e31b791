// The routing element's construction, its channels and their w-q tables, the area
// shares of the outlet, the unit conversions, the dormant exchange records and the
// clean-up. The inflows are in routingclass_inflows.cpp, the step in
// routingclass_step.cpp, the table files in routingclass_tables.cpp.

#include "routing/routingclass.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "framework/ModelError.h"
#include "routing/storage_cascade.h"

// The area table and the zone index are kept by address, not copied, so the caller must keep both
// alive as long as the element uses them.
routingclass::routingclass(int& status, std::ostream& messages, const std::string& controlFileName, float dt,
                           int zoneCount, const Counts& counts, int tgCode, double tgarea, double tgfactor,
                           FloatGrid& areatable, const std::vector<int>& zoneIndex,
                           const ReservoirSetting* reservoirs)
    : modelobject(messages, controlFileName),
      dt_(dt),
      zoneCount_(zoneCount),
      counts_(counts),
      tgCode_(tgCode),
      tgarea_(static_cast<float>(tgarea)),
      tgfactor_(static_cast<float>(tgfactor)),
      areatable_(&areatable),
      zoneIndex_(&zoneIndex) {
  SetModuleName("routingmodel");
  status = GuardSetup([&] {
    // The slot is found first because the area share read below is addressed by it, and 0 would
    // select the basin area instead.
    tgSlot_ = ZoneIndexOf(tgCode_);
    if (tgSlot_ < 1) Stop("there is no subbasin with code " + std::to_string(tgCode_) + "\n", 41);

    // One extra entry, because channels count from 1. Entry 0 of codes_ holds the outlet itself,
    // and entry 0 of channels_ stays unused.
    const std::size_t channels = static_cast<std::size_t>(ChannelCount()) + 1;
    Allocate(codes_, channels, "routing: memory allocation error 2 \n");
    // The size is an upper bound: CheckSubbasinAreas fills only entries 0..OL + SUMTRIB count.
    Allocate(areashare_, static_cast<std::size_t>(counts_.ol + counts_.ampersand + counts_.sumtrib + counts_.zl) + 1,
             "routing: memory allocation error 3 \n");
    Allocate(channels_, channels, "routing: memory allocation error 16 \n");
    codes_[0] = tgCode_;
    // A provisional value. CheckSubbasinAreas reads the share again and scales it to the outlet
    // factor.
    areashare_[0] = (*areatable_)[0][tgSlot_];

    if (counts_.zl > 0) {
      const std::size_t inflows = static_cast<std::size_t>(counts_.zl) + 1;
      Allocate(zltable_, inflows, "routing: memory allocation error 2 \n");
      Allocate(zlnumber_, inflows, "routing: memory allocation error 2 \n");
      Allocate(zlmode_, inflows, "routing: memory allocation error 2 \n");
      Allocate(zlvalue_, inflows, "routing: memory allocation error 2 \n");
    }
    if (counts_.al > 0) {
      Allocate(alcode_, static_cast<std::size_t>(counts_.al) + 1, "routing: memory allocation error 2 \n");
      Allocate(al_, static_cast<std::size_t>(counts_.al) + 1, "routing: memory allocation error 2 \n");
      // Entry 0 stays a null pointer, so loops over the abstractions must start at 1. The same
      // holds for the reservoirs below.
      for (int k = 1; k <= counts_.al; ++k) {
        al_[static_cast<std::size_t>(k)] = std::make_unique<AL_class>();
        al_[static_cast<std::size_t>(k)]->Init(Messages(), tgCode_, tgarea_, tgfactor_, dt_);
      }
    }
    if (counts_.sp > 0) {
      // Without a setting of the module (a lake model) the reservoirs keep their
      // volume alone.
      ReservoirSetting setting;
      // Works on a copy, so the fields set below do not change the caller's setting.
      if (reservoirs) setting = *reservoirs;
      setting.messages = &Messages();
      setting.outletCode = tgCode_;
      // A zone index given with the setting takes precedence; the element's own list only fills
      // the gap.
      if (!setting.zoneIndex) setting.zoneIndex = zoneIndex_;
      Allocate(spcode_, static_cast<std::size_t>(counts_.sp) + 1, "routing: memory allocation error 2 \n");
      Allocate(sp_, static_cast<std::size_t>(counts_.sp) + 1, "routing: memory allocation error 2 \n");
      for (int k = 1; k <= counts_.sp; ++k) {
        sp_[static_cast<std::size_t>(k)] = std::make_unique<SP_class>();
        sp_[static_cast<std::size_t>(k)]->Init(setting);
      }
    }
  });
}

void routingclass::Stop(const std::string& message, int code) { Fail(Messages(), message, code); }

// Gives an array the wanted number of entries and turns both ways a vector can refuse the size
// into code 1 with the caller's message.
template <typename V>
void routingclass::Allocate(V& array, std::size_t entries, const std::string& message) {
  try {
    // Emptied first, so that resize creates every entry anew and no value of an earlier use
    // survives.
    array.clear();
    array.resize(entries);
  } catch (const std::bad_alloc&) {
    Stop(message, 1);
  } catch (const std::length_error&) {
    Stop(message, 1);
  }
}

// The kind follows from the position alone. With 2 OL and 1 SUMTRIB entries, channels 1 and 2 are
// OL, 3 is SUMTRIB and 4 onwards are ZL.
routingclass::Kind routingclass::KindOf(int channel) const {
  if (channel <= counts_.ol) return Kind::kOL;
  if (channel <= counts_.ol + counts_.sumtrib) return Kind::kSumtrib;
  return Kind::kZL;
}

// The result is either 0 or an index that lies within the zone list. Negative codes, codes beyond
// the list and entries outside 1..zone count all give 0, so callers need only one test.
int routingclass::ZoneIndexOf(int code) const {
  if (code < 0 || static_cast<std::size_t>(code) >= zoneIndex_->size()) return 0;
  const int index = (*zoneIndex_)[static_cast<std::size_t>(code)];
  return index >= 1 && index <= zoneCount_ ? index : 0;
}

// ---------------------------------------------------------------------------
// Channels and their w-q tables

int routingclass::InitChannel(int channel, int code, const std::vector<int>& sumtrib,
                              const std::array<float, 10>& values, float qmin, float qmax, float intervals,
                              int subintervals, int observedflag) {
  if (channel < 1 || channel > ChannelCount())
    throw std::out_of_range("routing element channel " + std::to_string(channel));
  ChannelRecord& ch = channels_[static_cast<std::size_t>(channel)];
  ch.kind = KindOf(channel);
  ch.index = channel;
  // Inflows count from 1 again: with 2 OL and 1 SUMTRIB channels, channel 5 is inflow 2.
  ch.inflow = ch.kind == Kind::kZL ? channel - (counts_.ol + counts_.sumtrib) : 0;
  ch.code = code;
  codes_[static_cast<std::size_t>(channel)] = code;
  ch.sumtrib.clear();
  if (ch.kind == Kind::kSumtrib) {
    // An empty list counts as no further codes. Otherwise the first entry must not promise more
    // codes than follow: {2, 15, 18} passes because 2 < 3, while {3, 15, 18} is refused before the
    // copy below could run past the end.
    const int further = sumtrib.empty() ? 0 : sumtrib[0];
    if (further < 0 || static_cast<std::size_t>(further) >= std::max<std::size_t>(sumtrib.size(), 1))
      throw std::invalid_argument("routing element SUMTRIB list of channel " + std::to_string(channel));
    ch.sumtrib.assign(1, further);
    if (further > 0) ch.sumtrib.insert(ch.sumtrib.end(), sumtrib.begin() + 1, sumtrib.begin() + further + 1);
  }
  ch.values = channel::WithDefaults(values);
  ch.qmin = qmin;
  ch.qmax = qmax;
  ch.intervals = intervals;
  // This and the observed flag belong to the whole element. Each call overwrites them, so the
  // channels of one element have to be given the same values.
  subintervals_ = subintervals;
  observedflag_ = observedflag;
  // Inflow slots lie behind the subbasin slots: with 10 zones, inflow number 2 gets slot 12. An
  // unknown subbasin code gives slot 0 here and is stopped by the check below.
  ch.slot = ch.kind == Kind::kZL ? zoneCount_ + code : ZoneIndexOf(code);
  if (ch.kind != Kind::kZL) {
    // A code outside the zone list would take entry 0 of the area table (the basin
    // area in km2) for an area share.
    auto check = [&](int c) {
      if (ZoneIndexOf(c) < 1)
        Stop("there cant be a tributary with code " + std::to_string(c) + " for no subbasin (according to zones)\n",
             41);
    };
    check(code);
    for (std::size_t j = 1; j < ch.sumtrib.size(); ++j) check(ch.sumtrib[j]);
  }
  // Comes last because the table is built from the values stored above, and a failure message
  // names the channel by its kind, code and SUMTRIB list.
  BuildTable(channel, subintervals);
  return ch.table.nelem;
}

// Builds the table in a fixed order: limits, level arrays, level values, number of sub-channels,
// delays, and then the arrays sized by that number. Each step uses results of the one before, and
// a step that fails ends in TableError or Stop.
void routingclass::BuildTable(int channel, int subintervals) {
  ChannelRecord& ch = channels_[static_cast<std::size_t>(channel)];
  channel::wqtab& table = ch.table;
  // Written as negated comparisons so that a NaN limit is refused too; a plain "<= 0" would let it
  // through.
  if (!(ch.qmin > 0) || !(ch.qmax > 0) || !(ch.intervals > 0) || subintervals < 1) {
    std::ostringstream text;
    text << "min. and max. specific discharge, the number of intervals and of sub-intervals have to be positive "
            "(here: "
         << ch.qmin << ", " << ch.qmax << ", " << ch.intervals << ", " << subintervals << ")\n";
    TableError(channel, text.str());
  }

  // Levels run from 1 to L, so each array gets L + 1 entries.
  const std::size_t levels = static_cast<std::size_t>(channel::LevelCount(ch.intervals)) + 1;
  Allocate(table.qspec, levels, "memory allocation error 1017 \n");
  Allocate(table.qmm, levels, "memory allocation error 1018 \n");
  Allocate(table.Q, levels, "memory allocation error 1019 \n");
  Allocate(table.v, levels, "memory allocation error 1020 \n");
  Allocate(table.vm, levels, "memory allocation error 1021 \n");
  Allocate(table.vf, levels, "memory allocation error 1022 \n");
  Allocate(table.t, levels, "memory allocation error 1023 \n");
  Allocate(table.rm, levels, "memory allocation error 1024 \n");
  Allocate(table.rf, levels, "memory allocation error 1025 \n");
  Allocate(table.dm, levels, "memory allocation error 1026 \n");
  Allocate(table.df, levels, "memory allocation error 1027 \n");
  Allocate(table.delta, levels, "memory allocation error 1028 \n");
  Allocate(table.floodshare, levels, "memory allocation error 1029 \n");

  // Kept in the record because Row later needs the same step to find the table row for a
  // discharge.
  ch.logstep = channel::LogStep(ch.qmin, ch.qmax, ch.intervals);
  // A returned level of 0 means that every level could be filled; otherwise the fault holds the
  // values of the level that failed.
  const channel::LevelFault fault = channel::FillLevels(ch.values, ch.qmax, ch.logstep, ch.intervals, dt_, table);
  if (fault.level > 0) {
    std::ostringstream text;
    text << "at level " << fault.level << " (q = " << fault.qspec << " l/s/km^2) the discharge is " << fault.Q
         << " m^3/s";
    // Velocity and travel time are printed only when the quantity before them is positive. With a
    // discharge of 0 the message ends after the discharge.
    if (fault.Q > 0) text << ", the velocity " << fault.v << " m/s";
    if (fault.v > 0) text << " and the travel time " << fault.t << " h";
    text << "\n";
    TableError(channel, text.str());
  }

  const int L = static_cast<int>(levels) - 1;
  // The number comes from the travel times of the first and the last level, so both must be filled
  // by now. A result below 1 marks a count that cannot be represented.
  table.nsub = channel::SubChannelCount(table.t[1], table.t[static_cast<std::size_t>(L)], dt_);
  if (table.nsub < 1) {
    std::ostringstream text;
    text << "the travel times of level 1 and level " << L << " (" << table.t[1] << " h, "
         << table.t[static_cast<std::size_t>(L)] << " h) need more sub-channels than can be counted\n";
    TableError(channel, text.str());
  }
  // The delays first: a cascade too long to count stops before anything is allocated for it.
  if (!channel::SetDelays(table, subintervals, dt_)) {
    std::ostringstream text;
    text << "the travel times (" << table.t[1] << " h at level 1) need more storage elements than can be counted\n";
    TableError(channel, text.str());
  }
  const int nsub = static_cast<int>(table.nsub);
  try {
    // matrix reports a failure as a ModelError, which is replaced here by code 1 and a message of
    // its own, as Allocate does for the vectors.
    table.Qaus = matrix(0, nsub + 1, 0, subintervals + 1);
  } catch (const ModelError&) {
    Stop("memory allocation error 1030 \n", 1);
  }
  Allocate(table.qvzuq, static_cast<std::size_t>(nsub) + 2, "memory allocation error 1031 \n");
  Allocate(table.outoffset, static_cast<std::size_t>(nsub) + 2, "memory allocation error 1032 \n");

  // Converted only after the levels are filled, since FillLevels takes the values as entered.
  // Running this function again on the same record would convert twice; InitChannel avoids that by
  // storing fresh values first.
  ch.values.kmain = channel::RecessionFactor(ch.values.kmain);
  ch.values.kflood = channel::RecessionFactor(ch.values.kflood);
}

// Names a SUMTRIB channel by all its codes, for example "(subbasin 12 & 15)", so the entry can be
// found in the control file.
void routingclass::TableError(int channel, const std::string& what) {
  const ChannelRecord& ch = channels_[static_cast<std::size_t>(channel)];
  std::ostringstream text;
  text << "routing: the w-q-table of channel " << channel;
  if (ch.kind == Kind::kZL) {
    text << " (inflow " << ch.code << ")";
  } else {
    text << " (subbasin " << ch.code;
    for (std::size_t j = 1; j < ch.sumtrib.size(); ++j) text << " & " << ch.sumtrib[j];
    text << ")";
  }
  text << " to the outlet of subbasin " << tgCode_ << " cannot be built:\n"
       << what << "check the channel values and the w-q-table limits in the control file\n";
  Stop(text.str(), 39);
}

void routingclass::SolveManningFlow(float Q, float B, float& d, float& r, float& v, float M, float s, int iterations,
                                    float tolerance) const {
  // The namespace qualifier matters: without it the call would find this member and recurse.
  channel::SolveManningFlow(Q, B, d, r, v, M, s, iterations, tolerance);
}

int routingclass::FindWqTableRow(int channel, float q) const { return Row(Channel(channel), q); }

float routingclass::MaxOverSubintervals(const float* values) const {
  // Until a channel has been set up the count is 0, and the array is not read.
  if (subintervals_ < 1) return 0;
  return cascade::MaxOf(values, subintervals_);
}

// Taking m as the start value lets a caller pass the result of one element on to the next and end
// with the largest over all of them. An element without channels returns m unchanged.
int routingclass::MaxStorageElements(int m) const {
  for (int i = 1; i <= ChannelCount(); ++i) m = std::max(m, Channel(i).table.nelem);
  return m;
}

// ---------------------------------------------------------------------------
// Areas

void routingclass::CheckSubbasinAreas() {
  // Runs in two passes: the first collects the raw shares and their sum Z, the second scales them
  // so that they add up to the outlet factor. Raw shares 0.2 and 0.3 with factor 1 give Z = 0.5
  // and scaled shares 0.4 and 0.6.
  FloatGrid& areas = *areatable_;
  areashare_[0] = areas[0][tgSlot_];
  for (int i = 1; i <= counts_.ol + counts_.sumtrib; ++i) {
    const ChannelRecord& ch = channels_[static_cast<std::size_t>(i)];
    float share = 0;
    if (ch.kind == Kind::kOL) {
      // A channel from the outlet subbasin itself keeps share 0, because that area is already
      // counted in entry 0.
      if (ch.slot != tgSlot_) share = areas[0][ch.slot];
    } else {
      // InitChannel has refused codes outside the zone list, so no lookup here can fall on entry
      // 0, the basin area.
      share = areas[0][ch.slot];
      for (std::size_t j = 1; j < ch.sumtrib.size(); ++j) share += areas[0][ZoneIndexOf(ch.sumtrib[j])];
    }
    areashare_[static_cast<std::size_t>(i)] = share;
  }
  float Z = 0;
  for (int i = 0; i <= counts_.ol + counts_.sumtrib; ++i) Z += areashare_[static_cast<std::size_t>(i)];
  // A sum of 0 leaves the shares at 0: such an outlet has no area to scale.
  if (Z > 0)
    for (int i = 0; i <= counts_.ol + counts_.sumtrib; ++i)
      areashare_[static_cast<std::size_t>(i)] = areashare_[static_cast<std::size_t>(i)] / Z * tgfactor_;

  // From here on the outlet's entry stands for everything upstream of it. An element whose channel
  // names this outlet reads that total, so upstream elements must be handled first, and a second
  // call for this element would add its channels again.
  areas[0][tgSlot_] = Z;
  areas[1][tgSlot_] = tgfactor_;

  const float basin = areas[0][0];
  const float zoneGridArea = Z * basin;
  // Differences up to 0.001 km2 pass as rounding. With a share sum of 0.25 and a basin of 80 km2
  // the zone grid gives 20 km2, which replaces a control file value of 19.5. Without a basin area
  // the control file value stays.
  if (basin > 0 && std::fabs(tgarea_ - zoneGridArea) > 0.001f) {
    Messages() << "Basin " << tgCode_ << ": area in contr.file: " << tgarea_ << " <-> zone-grid " << zoneGridArea
               << " (adjusted to the latter)\n";
    tgarea_ = zoneGridArea;
  }
  // The abstractions convert with the element's area as the routing step does.
  for (int k = 1; k <= counts_.al; ++k) al_[static_cast<std::size_t>(k)]->SetArea(tgarea_);
}

// ---------------------------------------------------------------------------
// Unit conversions

float routingclass::M3sToMm(float Q, float A, float dt) const { return static_cast<float>(Q * 0.06 * dt / A); }

// One mm on 1 km2 is 1000 m3, and 1000 / 60 is the factor 16.67 for dt in minutes. 6 mm on 10 km2
// in 60 min give 16.67 m3/s, and M3sToMm turns that back into 6 mm.
float routingclass::MmToM3s(float q, float A, float dt) const { return static_cast<float>(q * A * 16.6666667 / dt); }

// ---------------------------------------------------------------------------
// Dormant exchange records

void routingclass::SetRiverflowTable(std::vector<riverflow_record>* table, int element) {
  // A null table detaches the exchange, and UpdateRiverflowTable then does nothing.
  riverflow_ = table;
  riverflowElement_ = element;
  if (!riverflow_) return;
  for (int i = 1; i <= counts_.ol + counts_.sumtrib; ++i) {
    for (const CascadeArray& c : channels_[static_cast<std::size_t>(i)].cascades) {
      // The table may be shorter than the slot range; slots beyond its end are skipped here and in
      // the loops below.
      if (static_cast<std::size_t>(c.slot) >= riverflow_->size()) continue;
      riverflow_record& record = (*riverflow_)[static_cast<std::size_t>(c.slot)];
      // Cleared only when a table is attached. The refresh leaves both fields alone, so a request
      // entered later survives until TakeWithdrawals uses it.
      record.withdrawal = 0;
      record.withdrawn = 0;
    }
  }
  RefreshRiverflowRecords();
}

void routingclass::UpdateRiverflowTable() {
  if (riverflow_) RefreshRiverflowRecords();
}

// Expects an attached table, which both callers check. Inflow channels are left out, since the
// records describe subbasins.
void routingclass::RefreshRiverflowRecords() {
  for (int i = 1; i <= counts_.ol + counts_.sumtrib; ++i) {
    const ChannelRecord& ch = channels_[static_cast<std::size_t>(i)];
    for (const CascadeArray& c : ch.cascades) {
      if (static_cast<std::size_t>(c.slot) >= riverflow_->size()) continue;
      riverflow_record& record = (*riverflow_)[static_cast<std::size_t>(c.slot)];
      record.channel = i;
      record.element = riverflowElement_;
      record.area = ch.values.charea;
      // Before the module's arrays are linked there is no input, and the record shows a flow of 0.
      const float flow = links_.input ? links_.input[c.slot] : 0.0f;
      record.flow_mm = flow;
      record.flowm3s = MmToM3s(flow, ch.values.charea, dt_);
      record.speed = ch.table.v[static_cast<std::size_t>(Row(ch, flow))];
    }
  }
}

// Needs an attached table and linked sub-interval input, as neither pointer is tested here. A
// withdrawal of 2 m3/s from 12 km2 at dt = 60 min becomes 2 * 0.06 * 60 / 12 = 0.6 mm.
void routingclass::TakeWithdrawals() {
  FloatGrid& sub = *links_.subIntervalInput;
  for (int i = 1; i <= counts_.ol + counts_.sumtrib; ++i) {
    for (const CascadeArray& c : channels_[static_cast<std::size_t>(i)].cascades) {
      if (static_cast<std::size_t>(c.slot) >= riverflow_->size()) continue;
      riverflow_record& record = (*riverflow_)[static_cast<std::size_t>(c.slot)];
      const float mm =
          record.area > 0 ? M3sToMm(static_cast<float>(record.withdrawal), static_cast<float>(record.area), dt_) : 0.0f;
      record.withdrawn = mm;
      // The full depth comes off each sub-interval, not a fraction of it, so the mean over the
      // sub-intervals falls by exactly this depth.
      for (int s = 1; s <= subintervals_; ++s) sub[s][c.slot] -= mm;
    }
  }
}

// ---------------------------------------------------------------------------
// Clean-up

void routingclass::ClearMemory() {
  // Releases what the element holds and logs each step. The counts steer the loops and are
  // therefore reset near the end, after which a second call finds nothing left to walk through.
  std::ostream& out = Messages();
  out << " free memory TG " << tgCode_ << "\n";
  for (int i = 1; i <= ChannelCount(); ++i) {
    ChannelRecord& ch = channels_[static_cast<std::size_t>(i)];
    out << ", OL " << i;
    if (ch.kind == Kind::kZL) {
      out << ",(only ZL's) ";
    } else {
      out << " (Subb. " << ch.code;
      for (std::size_t j = 1; j < ch.sumtrib.size(); ++j) out << ", " << ch.sumtrib[j];
      out << ")";
    }
    // The module's table points into the vectors that the reset below frees, so its entries are
    // set to null first and no dangling pointer stays behind.
    for (CascadeArray& c : ch.cascades)
      if (links_.cascades && static_cast<std::size_t>(c.slot) < links_.cascades->size())
        (*links_.cascades)[static_cast<std::size_t>(c.slot)] = nullptr;
    ch = ChannelRecord{};
  }
  if (counts_.zl > 0) {
    out << "\n --> ZLs...";
    for (int k = 1; k <= counts_.zl; ++k) {
      out << " " << zlnumber_[static_cast<std::size_t>(k)] << ",";
      zltable_[static_cast<std::size_t>(k)].ClearMemory();
    }
  }
  if (counts_.al > 0) {
    out << "\n --> ALs...";
    for (int k = 1; k <= counts_.al; ++k) {
      // Flushed while the object still exists, because the swap further down destroys it; the same
      // goes for the reservoirs.
      al_[static_cast<std::size_t>(k)]->FlushOutput(1);
      out << " " << alcode_[static_cast<std::size_t>(k)] << ",";
    }
  }
  if (counts_.sp > 0) {
    out << "\n --> SPs...";
    for (int k = 1; k <= counts_.sp; ++k) {
      sp_[static_cast<std::size_t>(k)]->FlushOutput(1);
      out << " " << k << " "
          << "\n";
    }
  }
  out << " Rest...";
  // Swapping with an empty temporary gives the memory back at once, whereas clear() would keep the
  // capacity.
  std::vector<ChannelRecord>().swap(channels_);
  std::vector<float>().swap(outletseries_);
  std::vector<float>().swap(channelseries_);
  std::vector<float>().swap(areashare_);
  std::vector<int>().swap(codes_);
  std::vector<TimeSeriesTable>().swap(zltable_);
  std::vector<int>().swap(zlnumber_);
  std::vector<int>().swap(zlmode_);
  std::vector<float>().swap(zlvalue_);
  std::vector<int>().swap(alcode_);
  std::vector<std::unique_ptr<AL_class>>().swap(al_);
  std::vector<int>().swap(spcode_);
  std::vector<std::unique_ptr<SP_class>>().swap(sp_);
  // The linked arrays belong to the routing module, so only the pointers are dropped, as with the
  // exchange and withdrawal pointers below.
  links_ = RoutingLinks{};
  counts_ = Counts{};
  riverflow_ = nullptr;
  withdrawalTable_ = nullptr;
  withdrawalInflows_ = nullptr;
  withdrawalStorages_ = nullptr;
  out << " ok\n";
  out.flush();
}
