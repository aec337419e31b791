#pragma once
// The arithmetic of the real rates of the evapotranspiration module: what the snow
// cover and a lake's pond supply of a demand, and what transpiration and soil
// evaporation take from the root zone, whose content is a share of its available
// water capacity. Plain values in, a small struct out; amounts in mm per time step.

namespace evapotranspiration {

// A demand met from a store (solid snow, pond) as far as it holds.
struct Supplied {
  float taken = 0;   // what evaporates from the store, mm
  float demand = 0;  // the demand left, mm
  float store = 0;   // the store left, mm
};

// The demand from the solid snow storage: the smaller of both leaves the snow.
Supplied FromSnow(float demand, float SSNOW);
// The demand of an open-water cell from its pond: the smaller of both.
Supplied FromPond(float demand, float pond);

// A withdrawal from the root zone.
struct RootZoneWithdrawal {
  float r = 0;   // real rate, mm
  float SB = 0;  // relative content of the root zone left, 0..1
};

// Transpiration of one layer: the demand ETP reduced linearly below 60 % of the
// available capacity nFK (S, the content at the start of the cell's step), taken from
// SB and never more than it holds. Without capacity (nFK <= 0) nothing is taken.
RootZoneWithdrawal Transpiration(float ETP, float S, float SB, float nFK);
// Soil evaporation: the demand EVAP taken from SB, never more than it holds; nothing
// without capacity.
RootZoneWithdrawal SoilEvaporation(float EVAP, float SB, float nFK);

}  // namespace evapotranspiration
