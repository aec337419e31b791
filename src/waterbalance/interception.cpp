/*
 * The water is caught and spilled before anything evaporates, so the demand draws on a store
 * already cut to its capacity.
 */
#include "waterbalance/interception.h"

namespace interception {

float Capacity(float IntercepCap, float LAI, float SIdicke) {
  return IntercepCap >= 0 ? IntercepCap * LAI : LAI * SIdicke;
}

Layer LayerStep(float W, float VCF, float capacity, float SI, float ETP, float EIP, int method) {
  Layer out;
  out.throughfall = (1 - VCF) * W;
  SI += W * VCF;
  // With W 4, VCF 0.5, SI 1 and capacity 2 the store reaches 3, spills 1, and throughfall rises
  // from 2 to 3.
  if (SI > capacity) {
    out.throughfall += SI - capacity;
    SI = capacity;
  }
  if (method == kTranspirationDemand) {
    const float D = ETP;
    if (SI <= D) {
      out.EI = SI;
      ETP -= out.EI;
      SI = 0;
    } else {
      out.EI = D;
      ETP = 0;
      SI -= out.EI;
    }
  } else if (method == kInterceptionDemand) {
    const float D = EIP;
    if (D >= SI) {
      out.EI = SI;
      SI = 0;
    } else {
      out.EI = D;
      SI -= out.EI;
    }
    // Capped at ETP, so the demand left does not turn negative when EIP is larger.
    ETP -= out.EI < ETP ? out.EI : ETP;
  }
  out.SI = SI;
  out.ETP = ETP;
  return out;
}

}  // namespace interception
