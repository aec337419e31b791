#pragma once
// What the routing module decides over all its routing elements at the start of a
// run, as plain functions: the connections of internal abstractions (AL) to the
// internal inflows (ZL) of other elements, the number of warm-up passes, and the
// goodness-of-fit sums of one observed/simulated pair.

#include <iosfwd>
#include <vector>

#include "framework/routstatistic.h"

namespace routingnet {

// One routing element as the connection check sees it.
struct ElementLinks {
  int tgCode = 0;
  std::vector<int> internInflows;  // numbers of its inflows fed by an internal abstraction (mode 3)
  struct Abstraction {
    int code = 0;
    int mode = 0;  // 3 and 6 are internal
  };
  std::vector<Abstraction> abstractions;
};

// Connects every internal inflow z of element i with the one internal abstraction
// (mode 3 or 6, of any element j) whose code is z. Returns per element and
// abstraction the 1-based number of the element whose inflow it feeds (0 for the
// other modes). Codes: 300 an inflow with two such abstractions, 301 abstraction and
// inflow in elements of the same outlet, 302 an internal inflow without abstraction,
// 303 an internal abstraction without inflow.
std::vector<std::vector<int>> ConnectInternal(const std::vector<ElementLinks>& elements, std::ostream& out);

// Warm-up passes: ceil(S / interval * 60), at least 1, for S [h] the sum over the
// elements of their slowest channel's travel time at table level 1 in whole hours
// (slowest[k]: the largest such time of element k, not yet truncated).
int WarmUpPasses(const std::vector<float>& slowest, float intervalMinutes);

// Adds one pair to the goodness-of-fit sums of one subbasin and time shift: the
// linear sums when obs > 0, the logarithmic ones when also sim > 0. lnSim and lnObs
// are ln(sim) and ln(obs) rounded to float (cached by the caller).
inline void AddPair(FitSums& lin, FitSums& log, float sim, float lnSim, float obs, float lnObs) {
  if (!(obs > 0)) return;
  const float d = sim - obs;
  lin.Nd += 1;
  lin.Sd += d;
  lin.Qd += d * d;
  lin.No += 1;
  lin.So += obs;
  // The squares of the observations in double: rounded to float, a constant series
  // would show a variance of its rounding errors instead of none.
  lin.Qo += static_cast<double>(obs) * obs;
  if (!(sim > 0)) return;
  const float e = lnSim - lnObs;
  log.Nd += 1;
  log.Sd += e;
  log.Qd += e * e;
  log.No += 1;
  log.So += lnObs;
  log.Qo += static_cast<double>(lnObs) * lnObs;
}

}  // namespace routingnet
