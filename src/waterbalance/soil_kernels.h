#pragma once
// The per-cell and per-subbasin arithmetic of the soil model: root zone, capillary
// return from the interflow store, exchange with the saturated zone and the inactive
// store below the root zone, macropore flow into the drainage store, interflow,
// direct flow, percolation and the recharge of the delayed base flow per cell; the
// single linear stores and the base flow per subbasin. Plain values in, plain values
// (or the updated cell state) out. Amounts are mm per time step of the module.

namespace soil {

// The parameters of one subbasin in the units of the step.
struct Parameters {
  float m = 0;          // recession constant of the saturated zone, mm
  float Tkorr = 0;      // transmissivity scaling of the saturated zone, -
  float Kkorr = 0;      // scaling of the percolation, -
  float k_ELS_QD = 0;   // single linear store of the direct flow, minutes
  float SHmax = 0;      // capacity of the interflow store, mm
  float k_ELS_QI = 0;   // recession factor of the interflow store, exp(-interval / k) per step
  float k_ELS_QBB = 0;  // single linear store of the delayed base flow, minutes
  float alpha = 0;      // recharge of the delayed base flow at SD = 0, mm per step
  float QBBini = 0;     // initial delayed base flow, mm per step
  float SUZini = 0;     // initial content of the interflow store, mm
  float SDini = 0;      // initial saturation deficit, share of nFK
  float Pgrenz = 0;     // infiltration capacity of the root zone, mm per step
  float Rrueck = 0;     // capillary return factor, -
  float QDsnow = 0;     // share of the input water that runs off directly on snow, -
};

// The state of one soil cell.
struct CellState {
  float SB = 0;     // root-zone storage, share of nFK (0..1)
  float SBold = 0;  // SB after the last soil step
  float SD = 0;     // saturation deficit, mm
  float SUZ = 0;    // drainage store, mm
  float SIF = 0;    // interflow store, mm
  float SSP = 0;    // saturated share of the root zone
  float SBia = 0;   // relative content of the inactive store below the root zone
  float nFKia = 0;  // capacity of the inactive store, mm
};

// What a cell brings to its step besides its state.
struct CellInputs {
  float nFK = 0;                 // usable field capacity of the root zone, mm (above 0)
  float reach = 0;               // capillary reach, mm
  float input = 0;               // input water, mm
  float snow = 0;                // solid snow storage, mm (0 without a snow grid)
  float conductivity = 0;        // hydraulic conductivity, mm per step
  float infiltrationExcess = 0;  // mm, 0 without infiltration
};

// The exchange of a cell with the saturated zone.
struct Exchange {
  float kapillarflow = 0;  // water taken up from the saturated zone into the root zone, mm
  float SSPneu = 0;        // the new saturated share (when the reach is above SD and SD above 0.1)
  bool rising = false;     // the water table rose into a root zone that was saturated: the step stops
};

// The results of a cell's step.
struct CellResult {
  float QD = 0;           // direct flow, mm
  float QI = 0;           // interflow, mm
  float percolation = 0;  // drainage store to the saturated zone, mm
  float recharge = 0;     // recharge of the delayed base flow, mm (method 2)
  float input = 0;        // input water left after the snow direct flow, mm
  float SD = 0;           // saturation deficit after the exchange, mm (for the subbasin mean)
  Exchange exchange;
};

// The deepest root depth (m) of the layers: layer 1's value, replaced by every
// further layer's value that is above nodata and above the current one.
float DeepestRoot(const float* const* layers, int layerCount, int column, float nodata);

// Capillary reach of the root zone, mm: Rrueck x root depth (m) x 1000 x drainable
// porosity (mSB - FCap, %) / 100.
float CapillaryReach(float Rrueck, float rootDepth, float mSBminusFCap);

// Capillary return from the interflow store into the root zone (when SHmax > 0.001):
// the deficit of the root zone filled with the interflow water in proportion to its
// filling of SHmax and Rrueck, never more than the store holds.
void CapillaryReturn(CellState& s, float nFK, float SHmax, float Rrueck);

// Exchange of the root zone and the inactive store with the saturated zone: above a
// water table within capillary reach the root zone is refilled from it (its SBold -
// SB loss of the saturated share) and the inactive store dissolves into it; below,
// the inactive store takes the part of the root zone outside the reach. Without any
// reach (0 or less) nothing is exchanged and the saturated share is 0.
Exchange ExchangeWithSaturatedZone(CellState& s, float nFK, float reach);

// Direct flow of the input water on a snow cover above 10 mm: QDsnow x input.
float SnowDirectFlow(float input, float snow, float QDsnow);

// Infiltration into the root zone up to Pgrenz; the rest runs through macropores
// into the drainage store.
void InfiltrateRootZone(CellState& s, float input, float nFK, float Pgrenz);

// A root zone above 1 overflows into the inactive store (when it holds 1 mm or more)
// and from there into the drainage store, else straight into the drainage store.
void RootZoneOverflow(CellState& s, float nFK);

// The drainage store above SD - SHmax passes into the interflow store.
void DrainToInterflow(CellState& s, float SHmax);

// Interflow store above SHmax: its excess, which becomes direct flow.
float InterflowOverflow(CellState& s, float SHmax);

// Interflow (1 - recession factor) x SIF, taken from the store.
float Interflow(CellState& s, float recessionFactor);

// Percolation from the drainage store, conductivity x Kkorr x exp(-SD / m) (without
// the exponential for SD < 0), at most SUZ; taken from the store.
float Percolation(CellState& s, float conductivity, float Kkorr, float m);

// Recharge of the delayed base flow, alpha x exp(-SD / m) (alpha for SD < 0).
float Recharge(float SD, float alpha, float m);

// Steps 3 to 17 of a soil cell: the deficit from the subbasin mean and the cell's
// topography, the capillary return, the exchange with the saturated zone, snow direct
// flow, infiltration, overflow, drainage, interflow, direct flow, percolation and (with
// method 2) recharge. With exchange.rising set the cell stopped in the exchange and
// the rest is not computed.
CellResult SoilCell(CellState& s, const CellInputs& in, const Parameters& p, float SDmean, float topography,
                    bool delayedBaseFlow);

// Single linear store: out x k + (1 - k) x in, with k = exp(-interval / K).
float LinearStore(float out, float in, float k);

// Base flow from the saturated zone: Q0 x exp(-SDmean / m).
float BaseFlow(float Q0, float SDmean, float m);

}  // namespace soil
