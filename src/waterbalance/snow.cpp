#include "waterbalance/snow.h"

#include <algorithm>
#include <cmath>

#include "framework/calendar.h"

namespace snow {

namespace {

// 2 pi / 365 as a float, and the day number of the mean of the seasonal factors.
constexpr float kSeason = 0.0172142f;
constexpr int kSeasonStart = 80;

}  // namespace

StepConstants ForStep(float spd, float RMF, float As, float Ai) {
  StepConstants s;
  s.spd = spd;
  s.RMF = RMF;
  s.As = As;
  s.Ai = Ai;
  s.rainOnSnowLimit = 2.4f / spd;
  return s;
}

int DayNumber(int day, int month) {
  // A month outside the year has no length of its own; it counts as 31 days.
  const int length = month >= 1 && month <= 12 ? calendar::MonthLength(month, calendar::kFebruaryOfModules) : 31;
  return day + (month - 1) * length;
}

float SeasonalFactor(float mean, float amplitude, int day, int month) {
  const float x = static_cast<float>(DayNumber(day, month) - kSeasonStart) * kSeason;
  const float wave = static_cast<float>(std::sin(static_cast<double>(x)));
  const float change = amplitude * wave;
  return mean + change;
}

float SaturationVapourPressure(float T) {
  const double t = T;
  return static_cast<float>(6.1078 * std::exp(21.874 * t / (t + 265.5)));
}

float SnowFraction(float T, float T0R, float transzone) {
  if (T > T0R + transzone) return 0;
  if (T > T0R - transzone) return (T0R + transzone - T) / (2 * transzone);
  return 1;
}

float Whole(float x) { return std::trunc(x); }

Call ComputeSnowCell(Cover& cover, const Forcing& f, const Parameters& q, const StepConstants& s) {
  Call call;
  call.p = f.lake ? 0.0f : SnowFraction(f.T, q.T0R, q.transzone);
  cover.SSNOW += f.P * call.p * f.w;
  cover.SLIQ += f.P * (1 - call.p) * f.w;
  if (f.T <= q.T0) {
    // Below the melt limit the methods with a seasonal factor refreeze liquid water.
    if (q.method > kWindDegreeDay) {
      const float refrozen = f.w * std::fabs(s.RMF * q.CRFR * (f.T - q.T0) / s.spd);
      if (cover.SLIQ >= refrozen) {
        cover.SLIQ -= refrozen;
        cover.SSNOW += refrozen;
      } else {
        cover.SSNOW += cover.SLIQ;
        cover.SLIQ = 0;
      }
    }
    return call;
  }
  if (!(cover.SSNOW > 0)) return call;
  float melt = 0;
  switch (q.method) {
    case kDegreeDay:
      melt = (f.T - q.T0) * q.C0 / s.spd;
      break;
    case kWindDegreeDay:
      melt = (q.C1 + q.C2 * f.u) * (f.T - q.T0) / s.spd;
      break;
    default:
      if (f.P > s.rainOnSnowLimit) {
        // Rain on snow: convective and condensation heat with the wind, the heat of
        // the rain itself.
        const float e = q.method == kRainOnSnow ? SaturationVapourPressure(f.T) : f.e;
        const float wind = q.C1 + q.C2 * f.u;
        melt = f.T * wind / s.spd + 1.2f * f.T / s.spd + (e - 6.11f) * wind / (s.spd * 0.662f) + f.T * (f.P * 0.0125f);
      } else {
        melt = s.RMF * ((f.k + 1) * 0.5f) * (f.T - q.T0) / s.spd;
      }
      break;
  }
  // Dry air over the snow or a melt limit below 0 degC can make the terms negative;
  // a negative melt would move water out of SLIQ below 0, so there is none.
  call.melt = std::max(0.0f, f.w * melt);
  return call;
}

Release MeltAndRelease(Cover& cover, float g, float CWH) {
  Release r;
  r.M = Whole(g);
  if (r.M > cover.SSNOW) r.M = Whole(cover.SSNOW);
  cover.SLIQ += r.M;
  cover.SSNOW -= r.M;
  const float R = Whole(cover.SSNOW * CWH);
  if (cover.SLIQ > R) {
    r.outflow = cover.SLIQ - R;
    if (r.M > 0) r.melt = r.outflow;
    cover.SLIQ = R;
  }
  return r;
}

CellResult SnowCell(Cover& cover, const Forcing& day, const Forcing* night, const Parameters& q,
                    const StepConstants& s) {
  float g = 0;
  Call last;
  if (night) {
    const Call n = ComputeSnowCell(cover, *night, q, s);
    last = ComputeSnowCell(cover, day, q, s);
    g = Whole(n.melt) + last.melt;
  } else {
    last = ComputeSnowCell(cover, day, q, s);
    g = last.melt;
  }
  const Release r = MeltAndRelease(cover, g, q.CWH);
  CellResult result;
  result.snow = day.P * last.p;
  result.rain = (1 - last.p) * day.P;
  result.outflow = r.outflow;
  result.melt = r.melt;
  return result;
}

GlacierResult GlacierCell(Cover& cover, float T, float P, float G, bool firn, const Parameters& q,
                          const GlacierParameters& g, const StepConstants& s) {
  GlacierResult result;
  const float p = SnowFraction(T, q.T0R, q.transzone);
  result.snow = P * p;
  result.rain = P * (1 - p);
  cover.SSNOW += P * p;
  cover.SLIQ += P * (1 - p);
  const bool warm = T > q.T0;
  float m = 0;
  if (warm && cover.SSNOW > 0) {
    m = g.method == kTemperatureIndex ? (T - q.T0) * g.DDFsnow / s.spd : (g.MF / s.spd + G * s.As) * (T - q.T0);
    m = std::max(0.0f, m);
  }
  // The liquid water above the retention capacity leaves in every step, with snow
  // melt or without (rain on bare ice).
  const Release r = MeltAndRelease(cover, m, q.CWH);
  result.outflow = r.outflow;
  result.melt = r.melt;
  if (firn) {
    // What leaves the snow on firn seeps into the firn and leaves with its melt.
    result.firn = r.outflow;
    result.outflow = result.melt = 0;
  }
  if (warm && cover.SSNOW <= 0 && r.M == 0) {
    // Bare ice or firn melts in steps without snow melt.
    float bare = 0;
    if (g.method == kTemperatureIndex)
      bare = (T - q.T0) * (firn ? g.DDFfirn : g.DDFice) / s.spd;
    else
      bare = (g.MF / s.spd + G * (firn ? s.As : s.Ai)) * (T - q.T0);
    result.glacier = std::max(0.0f, Whole(bare));
    if (firn)
      result.firn += result.glacier;
    else
      result.ice = result.glacier;
  }
  return result;
}

float SnowDays(const Cover& c, float spd) { return HasCover(c) ? 1 / spd : 0.0f; }

float SnowAge(float age, float T, float P, const Cover& c, const Parameters& q, float spd) {
  if (T <= q.T0R + q.transzone && P > 1 && HasCover(c)) return 0;
  return age + 1 / spd;
}

float SnowAlbedo(float age, float T, const Parameters& q) {
  const float k = T > 0 ? -0.05f : -0.12f;
  return q.ALBsnow_min + (q.ALBsnow_max - q.ALBsnow_min) * std::exp(k * age);
}

float LinearStore(float outflow, double inflow, double decay) {
  return static_cast<float>(inflow * (1 - decay) + decay * outflow);
}

}  // namespace snow
