/*
 * Computes the evaporation of a grid cell, either with Penman-Monteith over a stack of vegetation
 * layers or with the simpler Hamon, Wendling and Haude formulas, along with the radiation and
 * temperature values they need. For Penman-Monteith, PrepareLayers has to fill the layer terms
 * first; PenmanMonteithCell then builds the air terms of a day and a night part, sends the
 * radiation of each part down through the layers and adds up the two. A second form of that
 * function takes factors prepared by PartsOfStep and shares work between parts of equal
 * temperature. Nothing is kept between calls: results travel through arguments and return values.
 */
#include "waterbalance/evapotranspiration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "framework/arithmetic.h"
#include "framework/calendar.h"

namespace evapotranspiration {

namespace {

// Magnus formula, T in degrees Celsius and the result in hPa. At T = 20 the exponent is 345.38 /
// 257.3 = 1.342 and the pressure 23.38.
float SaturationVapourPressureLong(float T) {
  const long double t = T;
  return static_cast<float>(6.1078L * std::exp(17.269L * t / (237.3L + t)));
}

}  // namespace

// The result is the long-double expression rounded to float. The same expression in
// double differs from it by little away from the pole at T = -237.3: for T >= -100 or
// T <= -500, |237.3 + T| >= 137.3 and the sum's relative error stays below 2.8 * 2^-53,
// so with the constants, the product and the quotient the exponent x has a relative
// error of at most 6 * 2^-53, i.e. an absolute one of 32.9 * 6 * 2^-53 < 2.2e-14 since
// -12.6 <= x <= 32.9; exp adds about one ulp and the last product two roundings, so the
// double value lies within 2.3e-14 relative of the long-double one (whose own error is
// below 1e-17), and both are normal floats. When a band of 1e-13 relative around the
// double value rounds to a single float, the long-double value, inside that band, rounds
// to it as well; otherwise (near a rounding midpoint, near the pole, NaN, infinities)
// the long-double expression decides.
float SaturationVapourPressure(float T) {
  if (T >= -100.0f || T <= -500.0f) {
    const double t = T;
    const double v = 6.1078 * std::exp(17.269 * t / (237.3 + t));
    const float low = static_cast<float>(v * (1 - 1e-13));
    const float high = static_cast<float>(v * (1 + 1e-13));
    if (low == high) return low;
  }
  return SaturationVapourPressureLong(T);
}

// Solves x * x + p * x + q = 0 and returns the number of real roots, with x1 the smaller one. For
// p = -3 and q = 2, D is 0.25 and the roots are 1 and 2. Without a real root both are set to 0, so
// callers must look at the count before they use them.
int SolveQuadratic(float p, float q, float& x1, float& x2) {
  const float D = p * p / 4 - q;
  if (D > 0) {
    const float root = std::sqrt(D);
    x1 = -p / 2 - root;
    x2 = -p / 2 + root;
    return 2;
  }
  if (D == 0) {
    x1 = x2 = -p / 2;
    return 1;
  }
  x1 = x2 = 0;
  return 0;
}

// Finds the relative radiation e0 above which RadiationOfCell evaluates the polynomial for the
// sunshine duration. A linear relation gives its zero: CS0 = -0.25 and CS1 = 1.25 lead to e0 =
// 0.2. Values outside 0 to 1 count as no root, and without CS1, CS2 and CS3 there is no relation
// whatever CS0 is.
Threshold SunshineThreshold(float CS0, float CS1, float CS2, float CS3) {
  const auto admissible = [](float x) { return x >= 0 && x <= 1; };
  Threshold result;
  if (CS3 == 0 && CS2 == 0) {
    if (CS1 == 0) return {Threshold::kNoRelation, 0};
    result.e0 = -CS0 / CS1;
    if (!admissible(result.e0)) result.status = Threshold::kNoRoot;
    return result;
  }
  float x1 = 0;
  float x2 = 0;
  // With a cubic term these are the roots of the derivative CS1 + 2 * CS2 * e + 3 * CS3 * e * e,
  // so the threshold is a turning point of the curve; otherwise they are the zeros of the
  // quadratic itself.
  const int roots = CS3 != 0 ? SolveQuadratic(2 * CS2 / (3 * CS3), CS1 / (3 * CS3), x1, x2)
                             : SolveQuadratic(CS1 / CS2, CS0 / CS2, x1, x2);
  // The larger root has priority; the smaller one, or a double root, is tried afterwards.
  if (roots == 2 && admissible(x2)) return {Threshold::kFound, x2};
  if (roots >= 1 && admissible(x1)) return {Threshold::kFound, x1};
  return {Threshold::kNoRoot, 0};
}

// ---------------------------------------------------------------------------
// Radiation inputs

double ClearSkyRadiation(std::span<const float> sinElevation, float subStepHours, float tau) {
  // 970 hPa is the fixed reference pressure of the transmissivity.
  constexpr double kPressureRatio = 970.0 / kStandardPressure;
  double sum = 0;
  // Sums the solar constant of 1367 W/m2 over the sub-steps, weakened by tau to the power of the
  // relative air mass. A sine of 0.5 doubles the exponent compared with a sun at the zenith. The
  // test for s > 0 leaves out the night and also prevents a division by zero.
  for (const float s : sinElevation)
    if (s > 0) sum += 1367 * subStepHours * std::pow(static_cast<double>(tau), kPressureRatio / s) * s;
  return sum;
}

// Measured sunshine has priority and yields e through the polynomial; otherwise e comes from
// measured radiation and yields the sunshine. With neither sunshine nor a positive RGmax, both
// keep the defaults of CellRadiation.
CellRadiation RadiationOfCell(const RadiationInputs& in, const RadiationCoefficients& k, double RGmax, double cap) {
  CellRadiation out;
  if (in.hasSunshine) {
    out.SSD = in.sunshine;
    out.e = k.a + k.b * out.SSD + k.c * (out.SSD * out.SSD) + k.d * (out.SSD * out.SSD * out.SSD);
  } else if (RGmax > 0) {
    out.e = in.radiation / RGmax;
    // At or below the threshold SSD keeps its default; above it the polynomial may leave the range
    // of a fraction, hence the clamp.
    if (out.e > k.e0) {
      const double e = out.e;
      out.SSD = std::clamp(k.CS0 + k.CS1 * e + k.CS2 * (e * e) + k.CS3 * (e * e * e), 0.0, 1.0);
    }
  }
  const double SSD = out.SSD;
  if (in.hasRadiation) {
    // The correction acts on the sunshine-dependent part: SSD = 0.5, a = 0.2 and a correction of
    // 1.5 give the factor 1 + 0.5 * 0.8 * 0.5 = 1.2. An overcast sky or a correction of 1 leaves
    // the measurement unchanged.
    out.RGEX = in.hasCorrection ? in.radiation * (1 + SSD * (1 - k.a) * (in.correction - 1)) : in.radiation;
    out.corrected = out.RGEX;
  } else if (in.hasCorrection) {
    // The share k.a, which reaches the ground without sunshine, is not corrected; the terms that
    // depend on SSD are.
    out.RGEX = RGmax * (k.a + in.correction * (k.b * SSD + k.c * (SSD * SSD) + k.d * (SSD * SSD * SSD)));
  } else {
    out.RGEX = RGmax * out.e;
  }
  // The cap comes last, so out.corrected keeps the uncapped value.
  out.RGEX = std::min(out.RGEX, cap);
  return out;
}

// ---------------------------------------------------------------------------
// Penman-Monteith

namespace {

bool IsEmpty(float value, float nodata) { return value == nodata || value == kEmptyLayer; }

double Pow4(double x) {
  const double x2 = x * x;
  return x2 * x2;
}

}  // namespace

// Two passes: the first marks the present layers and finds the top and the lowest, the second
// derives radiation shares and resistances from the top down. terms needs at least as many entries
// as layers. If no layer is present, the terms stay at their defaults and the evaporation
// functions skip them.
void PrepareLayers(std::span<const LayerCell> layers, const CellAir& air, const Canopy& canopy, float nodata,
                   bool lakeCell, float z0OpenWater, std::span<LayerTerms> terms) {
  const std::size_t n = layers.size();
  // n stands for "none found yet".
  std::size_t top = n;
  std::size_t lowest = n;
  for (std::size_t k = 0; k < n; ++k) {
    const LayerCell& L = layers[k];
    terms[k] = LayerTerms{};
    terms[k].present = !IsEmpty(L.landuse, nodata) && !IsEmpty(L.LAI, nodata);
    if (!terms[k].present) continue;
    if (top == n) top = k;
    lowest = k;
  }
  if (top == n) return;
  terms[top].top = true;
  terms[lowest].lowest = true;
  // In a lake cell the lowest present layer becomes the water surface; with a single layer it is
  // top, lowest and open water at once.
  terms[lowest].openWater = lakeCell;

  const double wind = kWindOne + kWindFactor * air.wind;
  float LAIabove = 0;
  double raTop = 0;
  for (std::size_t k = top; k <= lowest; ++k) {
    LayerTerms& t = terms[k];
    if (!t.present) continue;
    const LayerCell& L = layers[k];
    float VCF = L.VCF;
    float LAI = L.LAI;
    float rsc = L.rsc;
    float z0 = L.z0;
    // rsc = 0 makes both resistance branches below fail, so rsDay and rsNight of open water keep
    // the defaults of LayerTerms.
    if (t.openWater) {
      VCF = LAI = rsc = 0;
      z0 = z0OpenWater;
    }
    t.VCF = VCF;
    t.LAI = LAI;
    t.rsi = L.rsi;
    // Share of the radiation held back by the leaves, by Beer's law: an extinction of 0.5 and LAI
    // = 4 give 1 - exp(-2) = 0.865.
    t.canopyShare = 1 - std::exp(-canopy.kExtinct * LAI);
    if (t.top) {
      // The logarithm goes to zero as z0 nears kLogHeight, so rough surfaces get a resistance that
      // depends on the wind alone. The lower bound on z0 prevents a division by zero.
      if (z0 > kRoughRoughness) {
        raTop = kBareResistance / wind;
      } else {
        const double lg = std::log(kLogHeight / std::max(z0, kMinRoughness));
        raTop = kLogFactor * (lg * lg) / wind;
      }
      t.ra = raTop;
    } else {
      // Lower layers are sheltered by the leaves above them: a scale of 25 and an LAI of 3 above
      // add 75 to the resistance of the top. LAIabove grows after this point, so a layer does not
      // shelter itself.
      t.ra = raTop + canopy.laiScale * LAIabove;
    }
    // Leaf area, cover and resistance must be positive here, since LAI * VCF = 0 would make both
    // denominators zero. A layer with rsc but without leaves or cover gets the fixed bare soil
    // value instead.
    if (LAI > 0 && VCF > 0 && rsc > 0) {
      t.rsDay = rsc / (1 - std::pow(kDayResistanceBase, static_cast<double>(LAI * VCF)));
      t.rsNight = 1 / (kNightConductance * LAI * VCF);
    } else if ((LAI <= 0 || VCF <= 0) && rsc > 0) {
      t.rsDay = t.rsNight = kBareSoilResistance;
    }
    LAIabove += L.LAI;
  }
}

// Gathers what the layers of one part, day or night, have in common: radiation as a water
// equivalent (divided by the latent heat L), the ratio G of slope to psychrometric constant, and
// the aerodynamic term still to be divided by ra. Measured pressure and vapour pressure win over
// values derived from elevation and humidity.
PartAir AirOfPart(const CellAir& air, const StepTerms& step, double T, double share, bool day) {
  PartAir out;
  const double p = air.hasPressure
                       ? air.pressure
                       : kStandardPressure * std::exp(-air.elevation / (kScaleHeight + kScaleHeightPerK * T));
  const float es = SaturationVapourPressure(static_cast<float>(T));
  const float ea = air.hasVapourPressure ? air.vapourPressure : es * air.relativeHumidity;
  const double L = kLatentHeat - kLatentHeatPerK * T;
  if (step.netRadiation) {
    // The step's net radiation is divided between the parts by their shares.
    out.Rn = air.radiation * share / L;
  } else {
    // Longwave loss, scaled by cloudiness: step.a under an overcast sky, 1 under full sunshine;
    // with a = 0.1 and SSD = 0.5 it is 0.55.
    const double Lnet = (kEmissivityBase - kEmissivityVapour * std::sqrt(static_cast<double>(ea))) *
                        (step.a + (1 - step.a) * air.SSD) * step.sigmaDt * share * Pow4(T + kKelvin);
    // The shortwave RSn belongs wholly to the day part and is not multiplied by share. The night
    // part has just the longwave term.
    out.Rn = day ? kDayNetFactor * (air.RSn - Lnet) / L : -Lnet / L;
  }
  const double slopeBase = kSlopeBase + T;
  const double delta = kSlopeFactor * std::exp(kSlopeExponent * T / slopeBase) / (slopeBase * slopeBase);
  const double gamma = kPsychrometricFactor * p / (kPsychrometricBase - kPsychrometricPerK * T);
  float VPD = es - ea;
  // Oversaturated air counts as saturated, so the aerodynamic term cannot turn negative through
  // the deficit.
  if (VPD < 0) VPD = 0;
  out.G = delta / gamma;
  out.aero = kAerodynamicFactor * kSecondsPerMinute * step.dtMinutes * share * VPD / (T + kKelvin);
  return out;
}

// Rpass carries the radiation from layer to layer: the top one sets it from Rn, the others take
// their share from it. Calls must therefore go from top to bottom with one variable per part. With
// Rn = 10, VCF = 0.8 and a share of 0.5, the top absorbs 4 and passes 6; an equal layer below
// absorbs 2.4 and passes 3.6.
LayerRates LayerPart(const PartAir& air, const LayerTerms& t, bool day, float& Rpass, float rse) {
  float Rabs;
  if (t.top) {
    Rabs = static_cast<float>(t.VCF * air.Rn * t.canopyShare);
    Rpass = static_cast<float>(air.Rn - Rabs);
  } else {
    Rabs = static_cast<float>(Rpass * t.VCF * t.canopyShare);
    Rpass = Rpass - Rabs;
  }
  // A negative balance, as at night, stops at the top layer; the layers and the soil below then
  // receive no radiation.
  if (Rpass < 0) Rpass = 0;
  const double G = air.G;
  const double A = air.aero / t.ra;
  const double rs = day ? t.rsDay : t.rsNight;
  LayerRates out;
  // With G = 2, A = 1, Rabs = 4 and rs / ra = 3 this is 9 / 6 = 1.5; wet leaves with rsi = 0 would
  // give 9 / 3 = 3.
  out.transpiration = static_cast<float>((A + Rabs * G) / (G + 1 + rs / t.ra));
  if (!t.openWater) {
    out.interception = static_cast<float>((Rabs * G + A) / (G + 1 + t.rsi / t.ra));
    if (t.lowest) out.soil = static_cast<float>((Rpass * G + A) / (G + 1 + rse / t.ra));
  }
  return out;
}

// out needs one entry more than terms: out[0] takes the sums and out[k + 1] belongs to layer k.
// The return value is the soil evaporation, which is also contained in out[0].ETP.
float PenmanMonteithCell(const CellAir& air, const StepTerms& step, const Parts& parts,
                         std::span<const LayerTerms> terms, std::span<LayerOutput> out) {
  // The two parts are independent: each has its own radiation passed down the stack.
  constexpr double kMinShare = 0.01;
  // A part with less than one percent of the step is left out, and its rates count as zero.
  const bool night = parts.nightShare >= kMinShare;
  const bool day = parts.dayShare >= kMinShare;
  PartAir nightAir;
  PartAir dayAir;
  if (night) nightAir = AirOfPart(air, step, parts.Tnight, parts.nightShare, false);
  if (day) dayAir = AirOfPart(air, step, parts.Tday, parts.dayShare, true);

  out[0] = LayerOutput{};
  float EVAP = 0;
  float RpassNight = 0;
  float RpassDay = 0;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    LayerOutput& o = out[k + 1];
    o = LayerOutput{};
    const LayerTerms& t = terms[k];
    if (!t.present) continue;
    LayerRates n;
    LayerRates d;
    if (night) n = LayerPart(nightAir, t, false, RpassNight, air.rse);
    if (day) d = LayerPart(dayAir, t, true, RpassDay, air.rse);
    o.ETP = d.transpiration + n.transpiration;
    o.EIP = d.interception + n.interception;
    EVAP += d.soil + n.soil;
    // The limit applies to the sum of both parts, so a night loss first reduces the day's value:
    // 2.0 and -0.3 give 1.7.
    if (o.ETP < 0) o.ETP = 0;
    if (o.EIP < 0) o.EIP = 0;
    out[0].ETP += o.ETP;
    out[0].EIP += o.EIP;
  }
  out[0].ETP += EVAP;
  return EVAP;
}

// ---------------------------------------------------------------------------
// Penman-Monteith for the cell loop

StepParts PartsOfStep(const StepTerms& step, double dayShare, double nightShare) {
  constexpr double kMinShare = 0.01;
  StepParts out;
  out.night = nightShare >= kMinShare;
  out.day = dayShare >= kMinShare;
  out.nightShare = nightShare;
  out.dayShare = dayShare;
  // Multiplied in the same order as in the first AirOfPart, so moving the product out of the cell
  // loop does not change its rounding. The same holds for the split of the longwave term below.
  out.nightAero = kAerodynamicFactor * kSecondsPerMinute * step.dtMinutes * nightShare;
  out.dayAero = kAerodynamicFactor * kSecondsPerMinute * step.dtMinutes * dayShare;
  out.diffuse = 1 - step.a;
  return out;
}

// Holds what depends on temperature and pressure but not on the share or on day and night, so that
// two parts of equal temperature can use it together.
TemperatureAir AirOfTemperature(const CellAir& air, double T) {
  TemperatureAir out;
  const double p = air.hasPressure
                       ? air.pressure
                       : kStandardPressure * std::exp(-air.elevation / (kScaleHeight + kScaleHeightPerK * T));
  out.es = SaturationVapourPressure(static_cast<float>(T));
  out.L = kLatentHeat - kLatentHeatPerK * T;
  out.kelvin = T + kKelvin;
  out.radiative = Pow4(out.kelvin);
  const double slopeBase = kSlopeBase + T;
  const double delta = kSlopeFactor * std::exp(kSlopeExponent * T / slopeBase) / (slopeBase * slopeBase);
  const double gamma = kPsychrometricFactor * p / (kPsychrometricBase - kPsychrometricPerK * T);
  out.G = delta / gamma;
  return out;
}

namespace {

// What a part takes from the vapour pressure of the air: the deficit and, without
// net radiation, the longwave emission of the part without its share and temperature.
struct VapourAir {
  float VPD = 0;
  double longwave = 0;
};

// With net radiation given, longwave stays 0 and cloud is not used.
VapourAir VapourOfAir(const CellAir& air, const StepTerms& step, const TemperatureAir& t, double cloud) {
  VapourAir out;
  const float ea = air.hasVapourPressure ? air.vapourPressure : t.es * air.relativeHumidity;
  if (!step.netRadiation)
    out.longwave = (kEmissivityBase - kEmissivityVapour * std::sqrt(static_cast<double>(ea))) * cloud * step.sigmaDt;
  float VPD = t.es - ea;
  if (VPD < 0) VPD = 0;
  out.VPD = VPD;
  return out;
}

PartAir PartOfAir(const CellAir& air, const StepTerms& step, const TemperatureAir& t, const VapourAir& v, double share,
                  double aeroFactor, bool day) {
  PartAir out;
  if (step.netRadiation) {
    out.Rn = air.radiation * share / t.L;
  } else {
    const double Lnet = v.longwave * share * t.radiative;
    out.Rn = day ? kDayNetFactor * (air.RSn - Lnet) / t.L : -Lnet / t.L;
  }
  out.G = t.G;
  out.aero = aeroFactor * v.VPD / t.kelvin;
  return out;
}

// The quotients of a layer that both parts divide by its aerodynamic resistance.
struct LayerQuotients {
  double rsi = 0;  // rsi / ra
  double rse = 0;  // rse / ra, of the lowest layer
};

// LayerPart with G + 1 of the part and the layer's quotients.
LayerRates RatesOfPart(const PartAir& air, double G1, const LayerTerms& t, const LayerQuotients& q, double rs,
                       float& Rpass) {
  float Rabs;
  if (t.top) {
    Rabs = static_cast<float>(t.VCF * air.Rn * t.canopyShare);
    Rpass = static_cast<float>(air.Rn - Rabs);
  } else {
    Rabs = static_cast<float>(Rpass * t.VCF * t.canopyShare);
    Rpass = Rpass - Rabs;
  }
  if (Rpass < 0) Rpass = 0;
  const double G = air.G;
  const double A = air.aero / t.ra;
  LayerRates out;
  // G + 1 + rs / ra is evaluated from the left, so G1 can stand in for the first sum without
  // changing the result. Changes to the formulas here and in LayerPart have to go together.
  out.transpiration = static_cast<float>((A + Rabs * G) / (G1 + rs / t.ra));
  if (!t.openWater) {
    out.interception = static_cast<float>((Rabs * G + A) / (G1 + q.rsi));
    if (t.lowest) out.soil = static_cast<float>((Rpass * G + A) / (G1 + q.rse));
  }
  return out;
}

// Compares bits, so 0.0 and -0.0 count as different. That merely costs a second computation,
// whereas values taken as equal are sure to give the same air terms.
bool SameTemperature(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

// Single-part entry to the split computation. aeroFactor must already contain the share and the
// length of the step, as nightAero and dayAero of PartsOfStep do.
PartAir AirOfPart(const CellAir& air, const StepTerms& step, const TemperatureAir& t, double cloud, double share,
                  double aeroFactor, bool day) {
  return PartOfAir(air, step, t, VapourOfAir(air, step, t, cloud), share, aeroFactor, day);
}

// Same layout of out and same return value as the form above, with the repeated quotients and
// factors taken out of the layer loop.
float PenmanMonteithCell(const CellAir& air, const StepTerms& step, const StepParts& parts, double Tday, double Tnight,
                         std::span<const LayerTerms> terms, std::span<LayerOutput> out) {
  const double cloud = step.netRadiation ? 0.0 : step.a + parts.diffuse * air.SSD;
  PartAir nightAir;
  PartAir dayAir;
  if (parts.night) {
    const TemperatureAir t = AirOfTemperature(air, Tnight);
    const VapourAir v = VapourOfAir(air, step, t, cloud);
    nightAir = PartOfAir(air, step, t, v, parts.nightShare, parts.nightAero, false);
    // The day part of the same temperature differs only by its share.
    if (parts.day && SameTemperature(Tday, Tnight))
      dayAir = PartOfAir(air, step, t, v, parts.dayShare, parts.dayAero, true);
  }
  // Skipped when the night branch has already filled dayAir from the shared values.
  if (parts.day && !(parts.night && SameTemperature(Tday, Tnight))) {
    const TemperatureAir t = AirOfTemperature(air, Tday);
    dayAir = PartOfAir(air, step, t, VapourOfAir(air, step, t, cloud), parts.dayShare, parts.dayAero, true);
  }
  const double nightG1 = nightAir.G + 1;
  const double dayG1 = dayAir.G + 1;

  out[0] = LayerOutput{};
  float EVAP = 0;
  float RpassNight = 0;
  float RpassDay = 0;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    LayerOutput& o = out[k + 1];
    o = LayerOutput{};
    const LayerTerms& t = terms[k];
    if (!t.present) continue;
    LayerQuotients q;
    if (!t.openWater) {
      q.rsi = t.rsi / t.ra;
      if (t.lowest) q.rse = air.rse / t.ra;
    }
    LayerRates n;
    LayerRates d;
    if (parts.night) n = RatesOfPart(nightAir, nightG1, t, q, t.rsNight, RpassNight);
    if (parts.day) d = RatesOfPart(dayAir, dayG1, t, q, t.rsDay, RpassDay);
    o.ETP = d.transpiration + n.transpiration;
    o.EIP = d.interception + n.interception;
    EVAP += d.soil + n.soil;
    if (o.ETP < 0) o.ETP = 0;
    if (o.EIP < 0) o.EIP = 0;
    out[0].ETP += o.ETP;
    out[0].EIP += o.EIP;
  }
  out[0].ETP += EVAP;
  return EVAP;
}

// Spreads the temperatures around the given ones by an amplitude that shrinks with elevation. With
// equal T and Tnight the results lie dT apart: s + ds = 0.6 and dT = 5 give T + 3 and Tnight - 2.
DayNight DayAndNightTemperature(float T, float Tnight, float elevation, float heightScale, float amplitude, double e,
                                float s, float ds) {
  const float f = std::exp(-elevation / heightScale);
  const double dT = f * amplitude * e;
  return {static_cast<float>(T + (s + ds) * dT), static_cast<float>(Tnight - (1 - s - ds) * dT)};
}

// Monthly values hold at mid-month: days up to 15 lie between the previous month and this one,
// later days between this one and the next. The table needs entries 0 to 13, so that January and
// December have neighbours.
double TemperatureAmplitude(const float* amplitudes, int D, int M) {
  if (D < 16) return arithmetic::LinearInterpolate(-15.5, amplitudes[M - 1], 15, amplitudes[M], D);
  return arithmetic::LinearInterpolate(16, amplitudes[M], calendar::kDaysPerMonth[M] + 15, amplitudes[M + 1], D);
}

// ---------------------------------------------------------------------------
// Simple methods

double MonthlyValue(const float* monthly, int D, int M) {
  const double days = calendar::kDaysPerMonth[M];
  // Shifts the day onto an axis from 1 to the month's length: in a month of 30 days, day 15
  // reaches monthly[M] and day 16 starts from it. Entries 0 and 13 are needed here too.
  if (D < 16) return arithmetic::LinearInterpolate(1, monthly[M - 1], days, monthly[M], D + 15);
  return arithmetic::LinearInterpolate(1, monthly[M], days, monthly[M + 1], D - 15);
}

// The vapour pressure times 216.7 over the absolute temperature is the saturation vapour density.
// With T = 20, PEC = 1 and dayShare = 0.5 the result is 2.85.
double Hamon(float T, double PEC, double dayShare) {
  return SaturationVapourPressure(T) * 216.7 * 2 * 0.1651 * PEC * dayShare / (T + 273.3);
}

// T = 20, RGEX = 4000, albedo 0.23 and fk = 1 give 1345.8 * 42 / 21450 = 2.64. The factor T + 22
// changes sign at -22 degrees, and no lower limit is applied here.
double Wendling(float T, double RGEX, float albedo, float fk) {
  return (0.36 * RGEX * (1.1 - albedo) + 93 * fk) * (T + 22) / (150 * (T + 123));
}

double Haude(float T14, bool hasHumidity, float humidity14, float vapour14, float fh) {
  // Coefficients over water from 0 degrees up, over ice below; both give 6.11 at 0, so the curve
  // has no jump.
  const double es =
      T14 >= 0 ? 6.11 * std::exp(17.62 * T14 / (243.12 + T14)) : 6.11 * std::exp(22.46 * T14 / (272.46 + T14));
  // Humidity enters as a fraction. The quotient from the vapour pressure is limited to 0 to 1; a
  // given humidity is used as it is.
  const double f = hasHumidity ? humidity14 : std::clamp(vapour14 / es, 0.0, 1.0);
  // At T14 = 20, f = 0.5 and fh = 0.3 this is 23.32 * 0.3 * 0.5 = 3.5; results above 7 are cut to
  // 7.
  return std::min(es * fh * (1 - f), 7.0);
}

}  // namespace evapotranspiration
