#pragma once
// The arithmetic of the interception model: the capacity of a vegetation layer's
// store, and one layer's step: the canopy catches its cover's share of the water that
// reaches it, the store spills above its capacity, and the store evaporates to meet
// the layer's demand. Plain values in, a small struct out; amounts in mm per time step.

namespace interception {

// What meets the evaporation demand of the store: 1 the layer's potential
// transpiration, 2 its potential interception evaporation; other values evaporate nothing.
enum Method { kTranspirationDemand = 1, kInterceptionDemand = 2 };

// Capacity of a layer's store, mm: IntercepCap x LAI when the land use gives
// IntercepCap (>= 0), else LAI x SIdicke (the water film per unit leaf area, mm).
float Capacity(float IntercepCap, float LAI, float SIdicke);

// A layer after its step.
struct Layer {
  float throughfall = 0;  // water passed to the layer below (or the ground), mm
  float SI = 0;           // interception store, mm
  float EI = 0;           // interception evaporation, mm
  float ETP = 0;          // transpiration demand left, mm
};

// One layer: incoming water W, vegetation cover VCF (0..1), capacity, store SI at the
// start, transpiration demand ETP and interception demand EIP.
Layer LayerStep(float W, float VCF, float capacity, float SI, float ETP, float EIP, int method);

}  // namespace interception
