#include "waterbalance/real_evapotranspiration.h"

namespace evapotranspiration {

namespace {

// Below this share of the available capacity the transpiration is reduced.
constexpr double kStressShare = 0.6;

RootZoneWithdrawal Withdraw(float r, float SB, float nFK) {
  SB -= r / nFK;
  if (SB < 0) {
    // The store holds less than the rate: it gives what it has.
    r += nFK * SB;
    SB = 0;
  }
  return {r, SB};
}

}  // namespace

Supplied FromSnow(float demand, float SSNOW) {
  if (demand > SSNOW) return {SSNOW, demand - SSNOW, 0.0f};
  return {demand, 0.0f, SSNOW - demand};
}

Supplied FromPond(float demand, float pond) {
  const float r = demand < pond ? demand : pond;
  return {r, demand - r, pond - r};
}

RootZoneWithdrawal Transpiration(float ETP, float S, float SB, float nFK) {
  if (!(nFK > 0)) return {0.0f, SB};
  const float r = S < kStressShare ? static_cast<float>(ETP * S / kStressShare) : ETP;
  return Withdraw(r, SB, nFK);
}

RootZoneWithdrawal SoilEvaporation(float EVAP, float SB, float nFK) {
  if (!(nFK > 0)) return {0.0f, SB};
  return Withdraw(EVAP, SB, nFK);
}

}  // namespace evapotranspiration
