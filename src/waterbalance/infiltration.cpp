#include "waterbalance/infiltration.h"

#include <cmath>

namespace infiltration {

float FillablePorosity(float drainable, float SUZ, float SD, float SB, float nFK, float rootDepth) {
  float f = SD > 0 ? drainable * (1 - SUZ / SD) : 0.0f;
  if (rootDepth > 0) f += (1 - SB) * nFK * 0.001f / rootDepth;
  return f;
}

Split GreenAmpt(float i, float k, float f, float S, float marker, float P) {
  Split out;
  out.input = i;
  out.infiltrated = i;
  if (!(i > k && k > 0 && f > 0)) return out;
  // Time of saturation, as a share of the step.
  float ts = 0;
  if (marker < 0.5f) {
    ts = f * S / i / (i / k - 1);
    if (ts > 1) return out;
  }
  const float Fs = ts * i;       // infiltrated until the surface saturates
  const float B = (1 - ts) * k;  // conductivity over the rest of the step
  float F = B / 2 + std::sqrt(Fs * Fs + B * (Fs + 2 * S * f) + B * B * 0.25f);
  if (F > i) F = i;
  out.infiltrated = F;
  out.excess = (1 - P) * (i - F);
  out.input = F + P * (i - F);
  out.saturated = 1;
  return out;
}

}  // namespace infiltration
