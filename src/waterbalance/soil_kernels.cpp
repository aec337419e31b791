#include "waterbalance/soil_kernels.h"

#include <cmath>

namespace soil {

float DeepestRoot(const float* const* layers, int layerCount, int column, float nodata) {
  float depth = layers[1][column];
  for (int L = 2; L <= layerCount; ++L) {
    const float v = layers[L][column];
    if (v > nodata && v > depth) depth = v;
  }
  return depth;
}

float CapillaryReach(float Rrueck, float rootDepth, float mSBminusFCap) {
  return Rrueck * rootDepth * 1000 * mSBminusFCap / 100;
}

void CapillaryReturn(CellState& s, float nFK, float SHmax, float Rrueck) {
  if (!(SHmax > 0.001f)) return;
  const float deficit = (1 - s.SB) * nFK;
  float amount = 0;
  if (s.SIF <= deficit)
    amount = s.SIF;
  else if (s.SIF > 0)
    amount = deficit;
  float q = amount * (s.SIF / SHmax) * Rrueck;
  // A store filled beyond SHmax or a factor above 1 would take more than the store
  // holds, an empty or negative one would give water it does not have.
  if (q > s.SIF) q = s.SIF;
  if (!(q > 0)) q = 0;
  s.SIF -= q;
  s.SB += q / nFK;
}

Exchange ExchangeWithSaturatedZone(CellState& s, float nFK, float reach) {
  Exchange e;
  if (reach > s.SD) {
    if (s.SD <= 0.1f) {
      e.kapillarflow = (1 - s.SB) * nFK;
      s.SSP = 1;
    } else {
      e.SSPneu = 1 - s.SD / reach;
      const float SSPo = s.SSP;
      if (SSPo >= e.SSPneu) {
        // Falling water table: the saturated share of the root zone's loss since the
        // last step is replaced from below.
        e.kapillarflow = (s.SBold - s.SB) * e.SSPneu * nFK;
      } else {
        if (SSPo == 1) {
          e.rising = true;
          return e;
        }
        // Rising water table: the old saturated share as above, and the newly
        // saturated part of the root zone filled up.
        e.kapillarflow = (s.SBold - s.SB) * SSPo * nFK +
                         (e.SSPneu - SSPo) * ((1 - s.SB) * nFK - (s.SBold - s.SB) * SSPo * nFK) / (1 - SSPo);
      }
      s.SSP = e.SSPneu;
    }
    s.SD += e.kapillarflow;
    s.SB += e.kapillarflow / nFK;
    // The inactive store lies within the saturated zone now.
    s.SD += (1 - s.SBia) * s.nFKia;
    s.nFKia = 0;
    s.SBia = 1;
  } else if (!(reach > 0)) {
    // Without any capillary reach the groundwater reaches no part of the root zone: no
    // saturated share, and the inactive store stays as it is.
    s.SSP = 0;
  } else {
    const float x = 1 - s.SD / reach;
    const float y = nFK != 0 ? 1 - s.nFKia / nFK : 1;
    if (y < x) {
      const float capacity = -x * nFK;
      s.SD += (1 - s.SBia) * (s.nFKia - capacity);
      s.nFKia = capacity;
    }
    s.SSP = x;
  }
  return e;
}

float SnowDirectFlow(float input, float snow, float QDsnow) {
  if (snow > 10 && input > 0) return QDsnow * input;
  return 0;
}

void InfiltrateRootZone(CellState& s, float input, float nFK, float Pgrenz) {
  if (input > Pgrenz) {
    s.SB += Pgrenz / nFK;
    s.SUZ += input - Pgrenz;  // macropore flow
  } else {
    s.SB += input / nFK;
  }
}

void RootZoneOverflow(CellState& s, float nFK) {
  if (!(s.SB > 1)) return;
  if (s.nFKia >= 1) {
    s.SBia += (s.SB - 1) * nFK / s.nFKia;
    s.SB = 1;
    if (s.SBia > 1) {
      s.SUZ += (s.SBia - 1) * s.nFKia;
      s.SBia = 1;
      s.nFKia = 0;
    }
  } else {
    s.SUZ += (s.SB - 1) * nFK;
    s.SB = 1;
  }
}

void DrainToInterflow(CellState& s, float SHmax) {
  if (!(s.SUZ > s.SD - SHmax)) return;
  if (SHmax <= s.SD) {
    s.SIF += s.SUZ + SHmax - s.SD;
    s.SUZ = s.SD - SHmax;
  } else {
    s.SIF += s.SUZ;
    s.SUZ = 0;
  }
}

float InterflowOverflow(CellState& s, float SHmax) {
  if (!(s.SIF > SHmax)) return 0;
  const float excess = s.SIF - SHmax;
  s.SIF = SHmax;
  return excess;
}

float Interflow(CellState& s, float recessionFactor) {
  const float QI = (1 - recessionFactor) * s.SIF;
  s.SIF -= QI;
  return QI;
}

float Percolation(CellState& s, float conductivity, float Kkorr, float m) {
  float percolation = s.SD >= 0 ? static_cast<float>(conductivity * Kkorr * std::exp(static_cast<double>(-s.SD / m)))
                                : conductivity * Kkorr;
  if (percolation > s.SUZ) percolation = s.SUZ;
  s.SUZ -= percolation;
  return percolation;
}

float Recharge(float SD, float alpha, float m) {
  return SD >= 0 ? static_cast<float>(alpha * std::exp(static_cast<double>(-SD / m))) : alpha;
}

CellResult SoilCell(CellState& s, const CellInputs& in, const Parameters& p, float SDmean, float topography,
                    bool delayedBaseFlow) {
  CellResult r;
  s.SD = SDmean - topography;
  CapillaryReturn(s, in.nFK, p.SHmax, p.Rrueck);
  r.exchange = ExchangeWithSaturatedZone(s, in.nFK, in.reach);
  if (r.exchange.rising) return r;
  r.SD = s.SD;

  const float snowDirect = SnowDirectFlow(in.input, in.snow, p.QDsnow);
  r.input = in.input - snowDirect;
  InfiltrateRootZone(s, r.input, in.nFK, p.Pgrenz);
  RootZoneOverflow(s, in.nFK);
  s.SBold = s.SB;

  DrainToInterflow(s, p.SHmax);
  const float interflowExcess = InterflowOverflow(s, p.SHmax);
  r.QI = Interflow(s, p.k_ELS_QI);
  r.QD = interflowExcess + snowDirect + in.infiltrationExcess;
  r.percolation = Percolation(s, in.conductivity, p.Kkorr, p.m);
  if (delayedBaseFlow) r.recharge = Recharge(s.SD, p.alpha, p.m);
  return r;
}

float LinearStore(float out, float in, float k) { return out * k + (1 - k) * in; }

float BaseFlow(float Q0, float SDmean, float m) {
  return static_cast<float>(Q0 * std::exp(static_cast<double>(-SDmean / m)));
}

}  // namespace soil
