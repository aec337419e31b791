#pragma once
// The arithmetic of potential evapotranspiration: the saturation vapour pressure,
// Penman-Monteith for a stack of vegetation layers split into a day and a night part,
// the radiation inputs of a step (clear-sky radiation, relative sunshine duration,
// radiation corrected for exposure) and the simple methods HAMON, WENDLING and HAUDE.
// Plain values in, plain values or small structs out; the module
// (verdunstungsmodellklasse) fetches the cells and stores the results.
//
// Units: depths of water in mm per step, radiation in Wh/m2 per step, temperature in
// degrees C, vapour and air pressure in hPa, wind speed in m/s, resistances in s/m.

#include <span>

namespace evapotranspiration {

// Constants of the Penman-Monteith method.
inline constexpr double kStandardPressure = 1013.0;  // hPa
inline constexpr double kScaleHeight = 7991.0;       // m, of the barometric formula
inline constexpr double kScaleHeightPerK = 29.33;    // m/K
inline constexpr double kKelvin = 273.15;
inline constexpr double kEmissivityBase = 0.48;     // longwave emissivity terms
inline constexpr double kEmissivityVapour = 0.065;  // per sqrt(hPa)
inline constexpr double kLatentHeat = 694.67;       // Wh/m2 per mm of water at 0 degrees C
inline constexpr double kLatentHeatPerK = 0.6589;   // Wh/m2 per mm and K
inline constexpr double kDayNetFactor = 0.9;        // of the net radiation by day
inline constexpr double kSlopeBase = 237.3;         // slope of the saturation vapour pressure curve
inline constexpr double kSlopeFactor = 25029.0;
inline constexpr double kSlopeExponent = 17.26;
inline constexpr double kPsychrometricFactor = 1.6158;  // psychrometric constant
inline constexpr double kPsychrometricBase = 2500.8;
inline constexpr double kPsychrometricPerK = 2.372;
inline constexpr double kBareResistance = 25.0;  // s/m, aerodynamic resistance of rough surfaces (z0 > 2 m)
inline constexpr double kWindOne = 1.0;
inline constexpr double kWindFactor = 0.54;  // s/m per m/s
inline constexpr double kLogHeight = 20.0;   // m, of the logarithmic aerodynamic resistance
inline constexpr double kLogFactor = 4.72;
inline constexpr double kRoughRoughness = 2.0;       // m: above it the resistance is kBareResistance
inline constexpr double kNightConductance = 0.0004;  // m/s per unit leaf area
inline constexpr double kDayResistanceBase = 0.6;
inline constexpr double kAerodynamicFactor = 0.216876;  // 0.622 / R_dry air / 100 hPa, in kg K / (m J)
inline constexpr double kSecondsPerMinute = 60.0;
inline constexpr double kStefanBoltzmann = 5.67e-8;    // W/(m2 K4)
inline constexpr double kBareSoilResistance = 2500.0;  // s/m, rs of a layer without leaves
// The log law needs a positive roughness; a smaller one (an open-water z0 of 0, say)
// is taken at this, the roughness of a smooth water surface.
inline constexpr float kMinRoughness = 0.0001f;  // m
// Layer cells without a land use or leaf area hold this (or the model nodata).
inline constexpr float kEmptyLayer = -9999.0f;

// es(T) = 6.1078 exp(17.269 T / (237.3 + T)) hPa, in extended precision, rounded to float.
float SaturationVapourPressure(float T);

// Real roots of x^2 + p x + q = 0 in float: 2 (x1 < x2), 1 (double root) or 0 (both 0).
int SolveQuadratic(float p, float q, float& x1, float& x2);

// The threshold e0 of relative radiation below which the sunshine duration is 0.
struct Threshold {
  enum Status { kFound, kNoRoot, kNoRelation };
  Status status = kFound;
  float e0 = 0;
};
// For the cubic CS0 + CS1 e + CS2 e^2 + CS3 e^3: its turning point (CS3 != 0), its
// root (CS3 = 0, CS2 != 0) or -CS0/CS1 (linear), the larger admissible one in [0, 1].
Threshold SunshineThreshold(float CS0, float CS1, float CS2, float CS3);

// ---------------------------------------------------------------------------
// Radiation inputs

// Clear-sky radiation of the daylight of a step (Wh/m2): the sum over the sub-steps of
// 1367 L tau^(970/1013 / sin h) sin h, in the order of the sub-steps. A sub-step with
// the sun not above the horizon adds nothing.
double ClearSkyRadiation(std::span<const float> sinElevation, float subStepHours, float tau);

// Coefficients of the relative radiation e = a + b SSD + c SSD^2 + d SSD^3 and of the
// sunshine duration SSD = CS0 + CS1 e + CS2 e^2 + CS3 e^3 (above e0).
struct RadiationCoefficients {
  float a = 0, b = 0, c = 0, d = 0;
  float CS0 = 0, CS1 = 0, CS2 = 0, CS3 = 0;
  float e0 = 0;
};

// The radiation of one daylight cell.
struct CellRadiation {
  double SSD = 0;        // relative sunshine duration, 0..1
  double e = 0;          // relative radiation
  double RGEX = 0;       // radiation corrected for exposure, capped, Wh/m2
  double corrected = 0;  // the radiation grid's new value (before the cap), when there is one
};
struct RadiationInputs {
  bool hasSunshine = false;
  float sunshine = 0;  // "sunshine_duration"
  bool hasRadiation = false;
  float radiation = 0;  // "global_radiation" or "net_radiation", Wh/m2
  bool hasCorrection = false;
  float correction = 1;  // the exposure factor
};
// RGmax: the clear-sky radiation of the step; cap: 1260 dt/60 day share.
CellRadiation RadiationOfCell(const RadiationInputs& in, const RadiationCoefficients& k, double RGmax, double cap);

// ---------------------------------------------------------------------------
// Penman-Monteith

// What a step gives every cell.
struct StepTerms {
  float dtMinutes = 1440;     // time interval
  double sigmaDt = 0;         // sigma dt / 60
  float a = 0.25f;            // radiation coefficient a (diffuse share)
  bool netRadiation = false;  // the radiation is net radiation
};

// One cell's inputs that depend on neither the layer nor the part.
struct CellAir {
  double elevation = 0;  // m
  bool hasPressure = false;
  float pressure = 0;  // "air_pressure", hPa
  bool hasVapourPressure = false;
  float vapourPressure = 0;    // hPa
  float relativeHumidity = 0;  // 0..1, without vapour pressure
  float wind = 0;              // m/s
  float radiation = 0;         // the net radiation cell (netRadiation), Wh/m2
  double SSD = 0;              // relative sunshine duration
  double RSn = 0;              // net shortwave radiation, Wh/m2
  float rse = 0;               // "SurfaceEvaporationResistance"
};

// The values of one vegetation layer at a cell.
struct LayerCell {
  float landuse = kEmptyLayer;  // land-use position; absent when nodata
  float VCF = 0;                // vegetation cover, 0..1
  float LAI = 0;                // leaf area index; absent when nodata
  float rsc = 0;                // canopy resistance
  float z0 = 0;                 // roughness length, m
  float rsi = 0;                // resistance of intercepted water
};

// What a layer keeps for both parts of a cell.
struct LayerTerms {
  bool present = false;  // a land use and a leaf area index
  bool top = false;      // the highest present layer: it meets the radiation of the cell
  bool lowest = false;   // the lowest present layer: the soil below it evaporates
  bool openWater = false;
  float VCF = 0;
  float LAI = 0;
  double canopyShare = 0;  // 1 - exp(-k_ext LAI)
  double ra = 0;           // aerodynamic resistance
  double rsDay = 0;        // surface resistance by day and at night
  double rsNight = 0;
  float rsi = 0;
};

// Canopy parameters of the stack: from the multilayer entry, else 0.3 and 10.
struct Canopy {
  double kExtinct = 0.3;
  double laiScale = 10.0;  // s/m per unit leaf area above a layer
};

// The layer terms of a cell. Layers without a land use or leaf area are transparent:
// they add no leaf area above, pass the radiation on and give no soil part; the
// highest present layer takes its aerodynamic resistance from its own roughness,
// the lower ones add LAI_scale times the leaf area above. On a lake cell with water
// the lowest present layer is open water (no canopy, z0 of open water).
void PrepareLayers(std::span<const LayerCell> layers, const CellAir& air, const Canopy& canopy, float nodata,
                   bool lakeCell, float z0OpenWater, std::span<LayerTerms> terms);

// One part (day or night) of a cell: what no layer changes.
struct PartAir {
  double G = 0;     // slope of the saturation curve over the psychrometric constant
  double aero = 0;  // aerodynamic term times ra, mm
  double Rn = 0;    // net radiation at the top of the stack, mm
};
PartAir AirOfPart(const CellAir& air, const StepTerms& step, double T, double share, bool day);

// The rates of one layer in one part; Rpass (mm) is what reaches the layer and
// becomes what passes below it.
struct LayerRates {
  float transpiration = 0;
  float interception = 0;
  float soil = 0;
};
LayerRates LayerPart(const PartAir& air, const LayerTerms& t, bool day, float& Rpass, float rse);

// The temperatures and shares of the two parts of a step.
struct Parts {
  double Tday = 0, Tnight = 0;
  double dayShare = 0, nightShare = 0;
};
// Potential transpiration (ETP) and interception evaporation (EIP) of a layer.
struct LayerOutput {
  float ETP = 0;
  float EIP = 0;
};
// A whole cell: ETP and EIP of layers 1..n into out[1..n], their totals into out[0]
// (ETP of layer 0 with the soil evaporation); returns the soil evaporation EVAP.
float PenmanMonteithCell(const CellAir& air, const StepTerms& step, const Parts& parts,
                         std::span<const LayerTerms> terms, std::span<LayerOutput> out);

// The same cell arranged for the cell loop, with the same arithmetic in the same
// order: what depends only on the step is taken from StepParts, what depends only on
// the temperature of a part from TemperatureAir, and the night and the day part share
// it when their temperatures are the same (always in steps of up to 12 hours).

// What a step gives both parts of every cell.
struct StepParts {
  bool night = false;  // the part is computed: its share is at least 0.01
  bool day = false;
  double nightShare = 0;
  double dayShare = 0;
  double nightAero = 0;  // kAerodynamicFactor kSecondsPerMinute dt share of the part
  double dayAero = 0;
  float diffuse = 0.75f;  // 1 - a
};
StepParts PartsOfStep(const StepTerms& step, double dayShare, double nightShare);

// What the air of a part takes from its temperature T (and the cell's pressure or
// elevation), whatever the share of the part.
struct TemperatureAir {
  float es = 0;          // saturation vapour pressure, hPa
  double L = 0;          // latent heat, Wh/m2 per mm
  double G = 0;          // slope of the saturation curve over the psychrometric constant
  double kelvin = 0;     // T + kKelvin
  double radiative = 0;  // (T + kKelvin)^4
};
TemperatureAir AirOfTemperature(const CellAir& air, double T);

// AirOfPart from the temperature terms; cloud is a + (1 - a) SSD of the cell.
PartAir AirOfPart(const CellAir& air, const StepTerms& step, const TemperatureAir& t, double cloud, double share,
                  double aeroFactor, bool day);

// PenmanMonteithCell with the step's parts; gives what that gives for
// Parts{Tday, Tnight, parts.dayShare, parts.nightShare}.
float PenmanMonteithCell(const CellAir& air, const StepTerms& step, const StepParts& parts, double Tday, double Tnight,
                         std::span<const LayerTerms> terms, std::span<LayerOutput> out);

// Day and night temperatures of long steps: f = exp(-z/h), dT = f A e; the day
// temperature T + (s + ds) dT, the night temperature Tn - (1 - s - ds) dT.
struct DayNight {
  float day = 0;
  float night = 0;
};
DayNight DayAndNightTemperature(float T, float Tnight, float elevation, float heightScale, float amplitude, double e,
                                float s, float ds);
// The temperature amplitude on day D of month M from the monthly amplitudes (14
// elements, 0 = December, 13 = January).
double TemperatureAmplitude(const float* amplitudes, int D, int M);

// ---------------------------------------------------------------------------
// Simple methods (one layer, daily or longer steps)

// The monthly value of a 14-element array (0 = December, 13 = January) on day D of
// month M, interpolated between the middles of the months.
double MonthlyValue(const float* monthly, int D, int M);
// HAMON: es(T) 216.7 2 0.1651 PEC day share / (T + 273.3).
double Hamon(float T, double PEC, double dayShare);
// WENDLING: (0.36 RGEX (1.1 - albedo) + 93 fk) (T + 22) / (150 (T + 123)).
double Wendling(float T, double RGEX, float albedo, float fk);
// HAUDE: es14 fh (1 - f), at most 7 mm; f is the relative humidity at 14 h, or the
// vapour pressure at 14 h over es14 clipped to 0..1.
double Haude(float T14, bool hasHumidity, float humidity14, float vapour14, float fh);

}  // namespace evapotranspiration
