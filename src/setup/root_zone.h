#pragma once
// Root-zone stores of one cell when the deepest root changes: the capacity of the
// root zone follows the root depth, the part that is given up joins the inactive
// store below it, and a growing root zone takes its water from the inactive store.

namespace rootzone {

// The soil stores of one cell, loaded and stored by the caller.
struct Stores {
  float nFK = 0;    // "available_soil_moisture": capacity of the root zone, mm
  float SB = 0;     // "soil_storage": relative filling of the root zone, 0..1
  float nFKia = 0;  // capacity of the inactive store below the root zone, mm
  float SBia = 0;   // relative filling of the inactive store, 0..1
  float SSP = 0;    // saturated share of the root zone, 0..1
  float SBold = 0;  // relative filling after the last soil step
};

// Rescales the stores from the old to the new depth of the deepest root (m).
// Water (SB * nFK + SBia * nFKia) is kept, except where the inactive store holds
// too little capacity for the growth: then the deficit of both stores is kept and
// the rest of the new capacity counts as saturated. Where the new capacity is not
// positive (no soil capacity, or no root depth) the stores stay as they are.
void Rescale(float rootOld, float rootNew, Stores& s);

}  // namespace rootzone
