// The w-q table files of a routing element, one per channel, for inspection.

#include <cstdio>
#include <ostream>

#include "framework/CFile.h"
#include "routing/routingclass.h"

// Channels are numbered from 1, hence the inclusive bound. A channel whose file cannot be opened
// is reported and left out, and the loop goes on with the next one.
void routingclass::WriteWqTables() {
  for (int i = 1; i <= ChannelCount(); ++i) WriteWqTable(i);
}

// The record's table and values must be filled before the call, since the method formats them and
// calculates nothing of the table itself.
void routingclass::WriteWqTable(int channel) {
  const ChannelRecord& ch = Channel(channel);
  const channel::wqtab& table = ch.table;
  const channel::Values& c = ch.values;

  char name[100];
  if (ch.kind == Kind::kZL) {
    // Inflow codes are shifted by zoneCount_, which puts them behind the zone indices: with 12
    // zones, inflow 3 gives wq_tabZL.015. The precision pads to three digits and does not cut
    // longer numbers.
    std::snprintf(name, sizeof name, "wq_tabZL.%.3d", zoneCount_ + ch.code);
  } else {
    std::snprintf(name, sizeof name, "wq_table.%.3d", ZoneIndexOf(ch.code));
  }
  CFile file;
  if (!file.Open(name, "wt")) {
    Messages() << "error opening file " << name << " (check user rights or disk space)\n";
    return;
  }
  std::FILE* out = file.get();

  switch (ch.kind) {
    case Kind::kOL:
      std::fprintf(out, "waterlevel-discharge-table for the channel of subbasin %d to the outlet of subbasin %d\n",
                   ch.code, tgCode_);
      break;
    case Kind::kZL:
      std::fprintf(out, "waterlevel-discharge-table for the channel of inflow %d to the outlet of subbasin %d\n",
                   ch.code, tgCode_);
      break;
    case Kind::kSumtrib: {
      std::fprintf(out, "waterlevel-discharge-table for the channel of subbasins %d", ch.code);
      // sumtrib[0] holds the count of further subbasins and their codes follow from index 1; an
      // empty vector counts as none. Code 4 with sumtrib {2, 7, 9} prints "4, 7 and 9", as the
      // last code is kept out of the comma loop.
      const int further = ch.sumtrib.empty() ? 0 : ch.sumtrib[0];
      for (int j = 1; j < further; ++j) std::fprintf(out, ", %d", ch.sumtrib[static_cast<std::size_t>(j)]);
      if (further > 0) std::fprintf(out, " and %d", ch.sumtrib[static_cast<std::size_t>(further)]);
      std::fprintf(out, " to the outlet of subbasin %d\n", tgCode_);
      break;
    }
  }

  std::fprintf(out, "input parameters from the control file:\n");
  std::fprintf(out, "------------------------------------------\n");
  std::fprintf(out, "storage constant mean channel [h] : %7.2f\n", channel::StorageConstant(c.kmain));
  std::fprintf(out, "storage constant flood plain [h]  : %7.2f\n", channel::StorageConstant(c.kflood));
  std::fprintf(out, "width of the mean channel [m]     : %7.2f\n", c.bmain);
  std::fprintf(out, "width of flood plains  [m]        : %7.2f\n", c.bflood);
  std::fprintf(out, "depth of mean channel  [m]        : %7.2f\n", c.dmain);
  std::fprintf(out, "Manning-coef. mean chan[m^(1/3)/s]: %7.2f\n", c.nmain);
  std::fprintf(out, "Manning-ceof. flood pl.[m^(1/3)/s]: %7.2f\n", c.nflood);
  // The record keeps the root of the slope, so it is squared for printing: 0.1 gives 0.0100.
  std::fprintf(out, "slope angle            [1/1]      : %7.4f\n", c.sqrtslope * c.sqrtslope);
  std::fprintf(out, "channel length         [m]        : %7.1f\n", c.chlength);
  std::fprintf(out, "catchment area         [km^2]     : %7.2f\n", c.charea);
  std::fprintf(out, "min. spec. discharge   [l/s/km^2] : %7.1f\n", ch.qmin);
  std::fprintf(out, "max. spec. discharge   [l/s/km^2] : %7.1f\n", ch.qmax);
  // The format takes a floating value, so intervals and nsub must stay floating types although
  // they stand for counts; an integer argument would be undefined behaviour.
  std::fprintf(out, "intervals for w-q-table[-]        : %7.0f\n", ch.intervals + 1);
  std::fprintf(out, "sub-intervals (time)   [-]        : %7d  \n", subintervals_);
  std::fprintf(out, "number of sub-channels            : %7.0f\n", table.nsub);
  std::fprintf(out, "total number of storage elements  : %7d  \n", table.nelem + subintervals_);
  std::fprintf(out,
               "-------------------------------------------------------------------------------\n"
               "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n"
               "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n"
               "-------------------------------------------------------------------------------\n");
  const int levels = channel::LevelCount(ch.intervals);
  // Rows lie at index 1 to levels, so each vector of the table needs at least levels + 1 elements;
  // index 0 is not printed.
  for (int k = 1; k <= levels; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    std::fprintf(out, "%3d  %5.3f %6.1f %7.2f  %5.2f %5.2f %5.2f  %5.2f  %5.2f  %5.2f  %3d   %5.3f\n", k, table.qmm[at],
                 table.qspec[at], table.Q[at], table.dm[at], table.df[at], table.v[at], table.vm[at], table.vf[at],
                 table.t[at], table.delta[at], table.floodshare[at]);
  }
  file.Close();
}
