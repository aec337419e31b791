// The real rates of the evapotranspiration module: the snow evaporation after the
// snow model, and the real transpiration and soil evaporation after the soil model,
// the only place where evapotranspiration leaves the root zone.

#include "framework/gridinfo.h"
#include "waterbalance/real_evapotranspiration.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Flow controls of "[lake_model]" under which a lake cell with a pond is open water.
bool OpenWaterControl(int lakeFlowControl) { return lakeFlowControl == 1 || lakeFlowControl == 2; }

// Above 1 mm of pond a lake cell evaporates as open water.
constexpr float kOpenWaterPond = 1.0f;

}  // namespace

// Serves the potential rates from the snow store first. The demand FromSnow returns replaces ETP
// of the layer or EVAP, so ComputeRealEvapotranspiration, which reads the same grids afterwards,
// starts from the reduced rates. Without a snow storage grid it returns early, and the snow
// evaporation keeps the 0 that the potential step wrote on the basin cells.
void verdunstungsmodellklasse::ComputeSnowEvaporation(int hour, int day, int month, int year) {
  if (GetFlowControl() == 0 || !snowStorage_) return;
  namespace et = evapotranspiration;
  SetCurrentDate(ModelDate{hour, day, month, year});
  PrintProgressLine("snow_evaporation", hour, day, month, year);
  snowStatistics_->NewStep();
  const float nodata = Nodata();
  const std::vector<int>& rank = *Zones().rank;
  for (const BasinRow row : Basin()) {
    const int r = row.row;
    const float* zone = (*ZoneGrid())[r];
    float* SSNOW = (*snowStorage_)[r];
    float* EVAP = (*evap_)[r];
    float* Esnow = (*snowEvaporation_)[r];
    // layerRows_ is shared with the other steps and holds pointers into one basin row, so it must
    // be refilled for each row before the cell loop uses it.
    for (int k = 1; k <= layers_; ++k) {
      LayerRow& L = layerRows_[At(k)];
      L.etp = (*etp_.grid[At(k)])[r];
      L.etr = (*etr_.grid[At(k)])[r];
      L.landuse = landuse_[At(k)] ? (*landuse_[At(k)])[r] : nullptr;
    }
    for (int c = row.first; c <= row.last; ++c) {
      if (zone[c] == nodata) continue;
      Esnow[c] = 0;
      if (SSNOW[c] > 0) {
        for (int k = 1; k <= layers_; ++k) {
          LayerRow& L = layerRows_[At(k)];
          // A layer whose land-use grid has no code in this cell draws no snow. A layer without a
          // land-use grid counts as present in every cell.
          if (L.landuse && !(L.landuse[c] > nodata)) {
            L.etr[c] = 0;
            continue;
          }
          // SSNOW is updated inside the loop, so a layer can draw only on what the layers before
          // it have left.
          const et::Supplied s = et::FromSnow(L.etp[c], SSNOW[c]);
          Esnow[c] += s.taken;
          L.etp[c] = s.demand;
          SSNOW[c] = s.store;
        }
        // The soil evaporation comes after the layers and gets the rest of the snow.
        const et::Supplied s = et::FromSnow(EVAP[c], SSNOW[c]);
        Esnow[c] += s.taken;
        EVAP[c] = s.demand;
        SSNOW[c] = s.store;
      }
      snowStatistics_->AddValue(r, c, rank[At(static_cast<int>(zone[c]))], Esnow[c]);
    }
  }
  snowStatistics_->EndStep(year, month, day, hour);
  WriteGridOutputs(snowIndex_);
}

// Needs the potential step of the same time step before it: that step sets EVAR and the snow
// evaporation to 0, and both are added to or summed here. Each basin cell takes one of three ways:
// the pond of an open lake, no withdrawal without a root zone, or transpiration followed by soil
// evaporation from SB.
void verdunstungsmodellklasse::ComputeRealEvapotranspiration(int hour, int day, int month, int year) {
  if (GetFlowControl() == 0) return;
  namespace et = evapotranspiration;
  SetCurrentDate(ModelDate{hour, day, month, year});
  PrintProgressLine("real evapotranspir.", hour, day, month, year);
  // The interception model registers its grids after this module: linked once found.
  if (!interceptionEvaporation_)
    if (const int record = FindGrid("interception_evaporation0")) interceptionEvaporation_ = (*Grids())[record].data;
  for (int k = 0; k <= layers_; ++k) etr_.statistics[At(k)]->NewStep();
  evarStatistics_->NewStep();

  const float nodata = Nodata();
  const int intNodata = static_cast<int>(nodata);
  const std::vector<int>& rank = *Zones().rank;
  const bool lakes = OpenWaterControl(lakeFlowControl_) && lakeCodes_ && pond_;
  for (const BasinRow row : Basin()) {
    const int r = row.row;
    const float* zone = (*ZoneGrid())[r];
    float* SB = (*soilStorage_)[r];
    const float* nFK = (*soilMoisture_)[r];
    const float* EVAP = (*evap_)[r];
    float* EVAR = (*evar_)[r];
    const float* Esnow = (*snowEvaporation_)[r];
    const float* lake = lakeCodes_ ? (*lakeCodes_)[r] : nullptr;
    float* pond = lakes ? (*pond_)[r] : nullptr;
    const float* glacier = glacier_ ? (*glacier_)[r] : nullptr;
    const float* EI = interceptionEvaporation_ ? (*interceptionEvaporation_)[r] : nullptr;
    for (int k = 0; k <= layers_; ++k) {
      LayerRow& L = layerRows_[At(k)];
      L.etp = (*etp_.grid[At(k)])[r];
      L.etr = (*etr_.grid[At(k)])[r];
      L.landuse = k > 0 && landuse_[At(k)] ? (*landuse_[At(k)])[r] : nullptr;
    }
    float* ETR0 = layerRows_[0].etr;
    for (int c = row.first; c <= row.last; ++c) {
      if (zone[c] == nodata) {
        for (int k = 0; k <= layers_; ++k) layerRows_[At(k)].etr[c] = nodata;
        continue;
      }
      const int z = rank[At(static_cast<int>(zone[c]))];
      // S is fixed before the layer loop while SB shrinks with each withdrawal, so every layer
      // gets the same S whatever its place in the order. Without a positive nFK it is 1.
      const float S = nFK[c] > 0 ? SB[c] : 1.0f;
      ETR0[c] = 0;
      // With the lake control on, a cell of lake code 3 and 0.8 mm of pond is not open water, so
      // noSoil holds and its layers get 0; at 1.2 mm the pond supplies them.
      const bool openWater = lakes && lake[c] != nodata && pond[c] > kOpenWaterPond;
      // Lake and glacier cells have no root zone: the soil step keeps their SB at 1.
      const int lakeCode = lake ? static_cast<int>(lake[c]) : intNodata;
      const bool noSoil = !openWater && ((lakeCode != intNodata && lakeCode > 0) ||
                                         (glacier && static_cast<int>(glacier[c]) != intNodata));
      for (int k = 1; k <= layers_; ++k) {
        LayerRow& L = layerRows_[At(k)];
        if (L.landuse && !(L.landuse[c] > nodata)) {
          L.etr[c] = 0;
          etr_.statistics[At(k)]->AddValue(r, c, z, 0.0f);
          continue;
        }
        float real = 0;
        if (openWater) {
          const et::Supplied s = et::FromPond(L.etp[c], pond[c]);
          real = s.taken;
          L.etp[c] = s.demand;
          pond[c] = s.store;
        } else if (!noSoil) {
          const et::RootZoneWithdrawal w = et::Transpiration(L.etp[c], S, SB[c], nFK[c]);
          real = w.r;
          SB[c] = w.SB;
        }
        // The potential step has set ETR of the layer to 0.
        L.etr[c] = real;
        etr_.statistics[At(k)]->AddValue(r, c, z, L.etr[c]);
        ETR0[c] += L.etr[c];
      }
      // Soil evaporation, once for the cell.
      if (openWater) {
        // The pond has already served the layers of this cell, so no separate soil evaporation is
        // counted.
        EVAR[c] = 0;
      } else if (!noSoil) {
        // Uses the SB that the transpiration of all layers has left, so this block must stay
        // behind the layer loop.
        const et::RootZoneWithdrawal w = et::SoilEvaporation(EVAP[c], SB[c], nFK[c]);
        SB[c] = w.SB;
        EVAR[c] += w.r;
      }
      evarStatistics_->AddValue(r, c, z, EVAR[c]);
      // The total joins every path: layers of 1.2 and 0.3, snow 0.2, soil 0.4 and interception 0.5
      // give 2.6.
      ETR0[c] += Esnow[c] + EVAR[c];
      if (EI) ETR0[c] += EI[c];
      etr_.statistics[0]->AddValue(r, c, z, ETR0[c]);
    }
  }

  const ModelDate& d = CurrentDate();
  for (int k = 0; k <= layers_; ++k) {
    etr_.statistics[At(k)]->EndStep(d.year, d.month, d.day, d.hour);
    WriteGridOutputs(etr_.index[At(k)]);
  }
  evarStatistics_->EndStep(d.year, d.month, d.day, d.hour);
  WriteGridOutputs(evarIndex_);
}
