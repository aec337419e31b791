// The interception model's step: every basin cell through its vegetation layers from
// the top down, the statistics and the grid outputs of every layer.

#include <vector>

#include "setup/landuse_table_entry.h"
#include "waterbalance/interception.h"
#include "waterbalance/interzeptionsmodellklasse.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

}  // namespace

void interzeptionsmodellklasse::TimeStep(int hour, int day, int month, int year) {
  if (!BeginStep(hour, day, month, year)) return;
  for (int k = 0; k <= layers_; ++k)
    for (LayerOutputs* out : {&EI_, &SI_, &throughfall_}) out->statistics[At(k)]->NewStep();

  const float nodata = Nodata();
  const int intNodata = static_cast<int>(nodata);
  const std::vector<int>& rank = *Zones().rank;
  const std::vector<landuse_table_entry>* table = Tables().landuse;
  const int positions = table ? static_cast<int>(table->size()) : 0;
  // IntercepCap of the land use at a position of the table (the model's own film
  // thickness where the table has none).
  const auto intercepCap = [&](float position) {
    const int p = static_cast<int>(position);
    return p >= 0 && p < positions ? (*table)[At(p)].IntercepCap : -1.0f;
  };
  const int n = layers_;
  LayerRow* L = layerRows_.data();
  for (const BasinRow row : Basin()) {
    const int r = row.row;
    const float* zone = (*ZoneGrid())[r];
    const float* P = (*input_)[r];
    const float* glacier = glacier_ ? (*glacier_)[r] : nullptr;
    for (int k = 0; k <= n; ++k) {
      LayerRow& l = L[k];
      if (k > 0) {
        l.landuse = (*landuse_[At(k)])[r];
        l.LAI = (*LAI_[At(k)])[r];
        l.VCF = (*VCF_[At(k)])[r];
      }
      l.ETP = (*ETP_[At(k)])[r];
      l.EIP = (*EIP_[At(k)])[r];
      l.EI = (*EI_.grid[At(k)])[r];
      l.SI = (*SI_.grid[At(k)])[r];
      l.throughfall = (*throughfall_.grid[At(k)])[r];
    }
    for (int c = row.first; c <= row.last; ++c) {
      if (zone[c] == nodata) {
        for (int k = 0; k <= n; ++k) L[k].EI[c] = L[k].throughfall[c] = nodata;
        continue;
      }
      const int z = rank[At(static_cast<int>(zone[c]))];
      if (glacier && static_cast<int>(glacier[c]) != intNodata) {
        // A glacier passes all water through, with what the layers still held.
        float held = 0;
        for (int k = 1; k <= n; ++k) held += L[k].SI[c];
        for (int k = 0; k <= n; ++k) L[k].EI[c] = L[k].SI[c] = 0;
        L[0].throughfall[c] = P[c] + held;
      } else {
        float W = P[c];
        if (n > 1) L[0].EI[c] = L[0].SI[c] = L[0].throughfall[c] = 0;
        for (int k = 1; k <= n; ++k) {
          LayerRow& l = L[k];
          if (!(l.landuse[c] > nodata) || !(l.LAI[c] >= 0) || !(l.VCF[c] >= 0 && l.VCF[c] <= 1)) {
            // No vegetation in this layer (no land use, or no leaf area or cover): the
            // water passes it unchanged, with what its store still held.
            l.throughfall[c] = W + l.SI[c];
            l.EI[c] = l.SI[c] = 0;
          } else {
            const float capacity = interception::Capacity(intercepCap(l.landuse[c]), l.LAI[c], SIdicke_);
            const interception::Layer out =
                interception::LayerStep(W, l.VCF[c], capacity, l.SI[c], l.ETP[c], l.EIP[c], method_);
            // With several layers the cell's total demand loses what the layer's lost.
            if (n > 1) L[0].ETP[c] -= l.ETP[c] - out.ETP;
            l.ETP[c] = out.ETP;
            l.EI[c] = out.EI;
            l.SI[c] = out.SI;
            l.throughfall[c] = out.throughfall;
          }
          EI_.statistics[At(k)]->AddValue(r, c, z, l.EI[c]);
          SI_.statistics[At(k)]->AddValue(r, c, z, l.SI[c]);
          throughfall_.statistics[At(k)]->AddValue(r, c, z, l.throughfall[c]);
          W = l.throughfall[c];
          if (n > 1) {
            L[0].EI[c] += l.EI[c];
            L[0].SI[c] += l.SI[c];
            L[0].throughfall[c] = l.throughfall[c];
          }
        }
        if (n == 1) {
          L[0].EI[c] = L[1].EI[c];
          L[0].ETP[c] = L[1].ETP[c];
          L[0].SI[c] = L[1].SI[c];
          L[0].throughfall[c] = L[1].throughfall[c];
        }
      }
      EI_.statistics[0]->AddValue(r, c, z, L[0].EI[c]);
      SI_.statistics[0]->AddValue(r, c, z, L[0].SI[c]);
      throughfall_.statistics[0]->AddValue(r, c, z, L[0].throughfall[c]);
    }
  }
  WriteStepOutputs();
}

void interzeptionsmodellklasse::WriteStepOutputs() {
  const ModelDate& d = CurrentDate();
  for (int k = 0; k <= layers_; ++k) {
    for (LayerOutputs* out : {&EI_, &SI_, &throughfall_})
      out->statistics[At(k)]->EndStep(d.year, d.month, d.day, d.hour);
    for (LayerOutputs* out : {&throughfall_, &EI_, &SI_}) WriteGridOutputs(out->index[At(k)]);
  }
}
