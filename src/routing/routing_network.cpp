/*
 * Matches the internal inflows of all routing elements with the internal abstractions that feed
 * them, and turns the slowest travel times into a number of warm-up passes. The matching makes two
 * sweeps: the first goes inflow by inflow and fills the target table, the second reads that table
 * to find internal abstractions that no inflow claimed. A broken rule ends the call through Stop,
 * so a table that is returned has passed both sweeps. The functions keep no state between calls.
 */
#include "routing/routing_network.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"

namespace routingnet {

namespace {

constexpr char kBlockHead[] = "\n ---> Error in connecting internal abstractions with internal inflows:\n";

bool Internal(int mode) { return mode == 3 || mode == 6; }

[[noreturn]] void Stop(std::ostream& out, const std::string& pieces, int code) {
  Fail(out, kBlockHead + pieces + "\n", code);
}

}  // namespace

std::vector<std::vector<int>> ConnectInternal(const std::vector<ElementLinks>& elements, std::ostream& out) {
  std::vector<std::vector<int>> targets(elements.size());
  // Zero means "not connected". The second sweep relies on it, and abstractions of other modes
  // keep it in the result.
  for (std::size_t j = 0; j < elements.size(); ++j) targets[j].assign(elements[j].abstractions.size(), 0);

  for (std::size_t i = 0; i < elements.size(); ++i) {
    for (const int z : elements[i].internInflows) {
      bool connected = false;
      // The search goes on after a hit, because only a full pass can reveal a second abstraction
      // with the same code.
      for (std::size_t j = 0; j < elements.size(); ++j) {
        const ElementLinks& other = elements[j];
        for (std::size_t a = 0; a < other.abstractions.size(); ++a) {
          const ElementLinks::Abstraction& al = other.abstractions[a];
          if (!Internal(al.mode) || al.code != z) continue;
          std::ostringstream text;
          // Tested before the outlet check, so a second match within the inflow's own outlet ends
          // with 300, not 301.
          if (connected) {
            text << "in routing description " << j + 1 << " for TG " << other.tgCode << ":\n"
                 << "Inflow " << z << " is already connected to an internal abstraction.\n"
                 << "Each abstaction (AL-element) must be conencted to exactly one internal inflow(ZL-element)\n";
            Stop(out, text.str(), 300);
          }
          if (elements[i].tgCode == other.tgCode) {
            text << "Abstraction AL " << al.code << " from routing description " << j + 1 << " and inflow ZL " << z
                 << " are both defined for the same routing-subbasin TG " << other.tgCode << ".\n"
                 << "this is not allowed\n";
            Stop(out, text.str(), 301);
          }
          // Stored 1-based to keep 0 free. If the third element has inflow 7 and the first
          // element's first abstraction has code 7, targets[0][0] becomes 3.
          targets[j][a] = static_cast<int>(i) + 1;
          connected = true;
        }
      }
      if (!connected) {
        std::ostringstream text;
        text << "in routing description " << i + 1 << " for TG " << elements[i].tgCode << ":\n"
             << "Internal Inflow ZL " << z << " has no conenction to an internal abstraction.\n"
             << "this is not allowed\n";
        Stop(out, text.str(), 302);
      }
    }
  }

  for (std::size_t j = 0; j < elements.size(); ++j) {
    for (std::size_t a = 0; a < elements[j].abstractions.size(); ++a) {
      const ElementLinks::Abstraction& al = elements[j].abstractions[a];
      if (!Internal(al.mode) || targets[j][a] >= 1) continue;
      std::ostringstream text;
      text << "in routing description " << j + 1 << " for TG " << elements[j].tgCode << ":\n"
           << "Internal abstraction AL " << al.code << " is not connected to any internal inflow.\n";
      Stop(out, text.str(), 303);
    }
  }
  return targets;
}

int WarmUpPasses(const std::vector<float>& slowest, float intervalMinutes) {
  double S = 0;
  // Each time is cut to whole hours before adding: 2.9 h and 3.7 h give S = 5, and at 120 minutes
  // 5 * 60 / 120 = 2.5 becomes 3 passes.
  for (const float t : slowest) S += std::trunc(t);
  // S * 60 / interval rather than S / interval * 60: the same number, without a
  // rounding that would lift a whole count to the next one.
  const double passes = std::ceil(S * 60 / intervalMinutes);
  // With S = 0 the quotient is 0, and the lower bound still yields one pass.
  return passes >= 1 ? static_cast<int>(passes) : 1;
}

}  // namespace routingnet
