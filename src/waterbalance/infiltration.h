#pragma once
// The arithmetic of the infiltration model: the porosity that the input water can
// still fill, and the split of the input water of a step into what infiltrates and
// an infiltration excess, by a Green-Ampt approach in its explicit form with the time
// at which the surface saturates, and a share of the excess that still enters the
// soil through macropores. Plain values in, a small struct out; amounts in mm per
// time step of the soil model.

namespace infiltration {

// The fillable porosity of a cell, 0..1: the drainable porosity (mSB - FCap) / 100 of
// its soil type not taken by the drainage store (1 - SUZ / SD, 0 without a deficit
// SD), plus the deficit of the root zone, (1 - SB) x nFK (mm) over the root depth
// (m, when above 0).
float FillablePorosity(float drainable, float SUZ, float SD, float SB, float nFK, float rootDepth);

struct Split {
  float excess = 0;       // INFEX: infiltration excess left on the surface, mm
  float input = 0;        // the input water that enters the soil, mm
  float saturated = 0;    // marker: 1 when the surface saturated in this step, else 0
  float infiltrated = 0;  // F: Green-Ampt infiltration of the step, mm
};

// Input water i, conductivity k (mm per step), fillable porosity f, suction S (mm) of
// the soil type, the marker of the last step and the macropore share P. No excess
// unless i > k, k > 0 and f > 0, and the surface saturates within the step (at once
// when it was saturated in the last step).
Split GreenAmpt(float i, float k, float f, float S, float marker, float P);

}  // namespace infiltration
