#pragma once
// Discharge and runoff depth in the routing: Q [m3/s] on A [km2] over dt [min] as
// depth [mm per time step], and back, with the routing element's float arithmetic
// (the element, its abstractions and its reservoirs convert alike).

namespace routingunits {

inline float M3sToMm(float Q, float A, float dt) { return static_cast<float>(Q * 0.06 * dt / A); }
inline float MmToM3s(float q, float A, float dt) { return static_cast<float>(q * A * 16.6666667 / dt); }

}  // namespace routingunits
