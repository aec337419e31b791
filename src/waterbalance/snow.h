#pragma once
// The arithmetic of the snow and glacier model, cell by cell: the rain/snow split,
// the accumulation of the solid and liquid storages, the four melt forms and
// refreezing, the melt and release of the liquid water the snow cannot hold, snow,
// firn and ice melt on glacier cells, the snow days, age and albedo, the seasonal
// factors and the linear glacier stores. Plain values in, small results out; the
// storages in mm, temperatures in degC, rates per model step.
//
// Melt amounts and retention capacities are whole millimetres: the fraction of a
// millimetre is dropped, never carried over (Whole).

namespace snow {

// Melt methods of line 3 of "[snow_model]".
enum Method : int {
  kDegreeDay = 1,         // (T - T0) C0
  kWindDegreeDay = 2,     // (C1 + C2 u) (T - T0)
  kRainOnSnow = 3,        // energy balance with rain on snow, else a seasonal degree-day factor; refreezing
  kRainOnSnowVapour = 4,  // as 3 with the vapour pressure of the air in place of that over ice
};
constexpr bool IsMethod(int method) { return method >= kDegreeDay && method <= kRainOnSnowVapour; }

// Glacier methods of line 1 of "[ice_firn]".
enum GlacierMethod : int {
  kTemperatureIndex = 1,           // degree-day factors of snow, firn and ice
  kTemperatureIndexRadiation = 2,  // (MF + radiation factor x G) (T - T0)
};

// A snow cover is more than this depth of SSNOW + SLIQ (mm): the snow days, the
// reset of the snow age and the snow albedo need one.
constexpr float kCoverDepth = 5;

struct Parameters {
  int method = kDegreeDay;
  float transzone = 1;  // K: half width of the rain/snow transition band around T0R
  float T0R = 0;        // degC: middle of the rain/snow transition
  float T0 = 0;         // degC: snow melts above it
  float CWH = 0.1f;     // liquid water the snow holds, share of SSNOW
  float CRFR = 1;       // refreezing, share of the seasonal melt factor RMF
  float C0 = 2;         // mm/(K d): degree-day factor of method 1
  float C1 = 2;         // mm/(K d): wind-independent factor of methods 2..4
  float C2 = 1;         // mm/(K d m/s): its increase with the wind speed
  float ALBsnow_min = 0.4f;
  float ALBsnow_max = 0.9f;
};

struct GlacierParameters {
  int method = kTemperatureIndex;
  float DDFice = 7;   // mm/(K d): degree-day factor of bare ice
  float DDFfirn = 5;  // mm/(K d): of bare firn
  float DDFsnow = 3;  // mm/(K d): of snow on the glacier
  float MF = 2;       // mm/(K d): temperature part of method 2
};

// What every cell of a step shares.
struct StepConstants {
  float spd = 1;                 // steps per day
  float RMF = 0;                 // mm/(K d): seasonal melt factor of methods 3 and 4
  float As = 0;                  // snow and firn radiation factor of glacier method 2
  float Ai = 0;                  // ice radiation factor of glacier method 2
  float rainOnSnowLimit = 2.4f;  // mm per step, 2.4 / spd: above it methods 3 and 4 take the energy balance
};
StepConstants ForStep(float spd, float RMF, float As, float Ai);

// The storages of a cell, mm.
struct Cover {
  float SSNOW = 0;  // solid (water equivalent)
  float SLIQ = 0;   // liquid water held in the snow
};

// The inputs of one melt computation (the whole step, or its day or night part).
struct Forcing {
  float T = 0;        // degC
  float w = 1;        // share of the step
  float P = 0;        // mm in the step
  float u = 0;        // m/s, methods 2..4
  float e = 0;        // hPa, vapour pressure of the air, method 4
  float k = 1;        // radiation correction factor of the cell; 1 without the grid
  bool lake = false;  // a lake cell holding water: everything falls as rain
};

// The day number of the seasonal factors: day + (month - 1) x the days of that month
// (February 28). It is not the day of the year: 15 March gives 77, 31 December 372.
int DayNumber(int day, int month);
// mean + amplitude x sin((day number - 80) x 2 pi / 365), each part a float.
float SeasonalFactor(float mean, float amplitude, int day, int month);
// Saturation vapour pressure over ice, hPa.
float SaturationVapourPressure(float T);
// The snow share of the precipitation at T: 1 below T0R - transzone, 0 above
// T0R + transzone, linear between.
float SnowFraction(float T, float T0R, float transzone);
// The whole millimetres of x, toward zero.
float Whole(float x);

// One melt computation of a cell (ComputeSnowCell): the precipitation share w
// enters SSNOW and SLIQ as snow and rain; at or below T0 methods 3 and 4 refreeze
// liquid water; above T0 with snow the potential melt of the method. The melt is
// never negative.
struct Call {
  float melt = 0;  // mm, potential (before the whole millimetres)
  float p = 0;     // snow share of this part
};
Call ComputeSnowCell(Cover& cover, const Forcing& f, const Parameters& q, const StepConstants& s);

// The melt g turned into whole millimetres (at most the whole millimetres of SSNOW)
// moves from SSNOW to SLIQ; the liquid water above the retention capacity
// Whole(SSNOW x CWH) leaves the cover.
struct Release {
  float M = 0;        // melt, mm
  float outflow = 0;  // released water (melt and rain), mm
  float melt = 0;     // the released water of a step with melt, mm
};
Release MeltAndRelease(Cover& cover, float g, float CWH);

// A cell without glacier. With a night part (steps above 12 hours) the night
// computation runs first, its melt in whole millimetres, then the day's.
struct CellResult {
  float snow = 0;  // snowfall, mm: P x p of the last computation
  float rain = 0;  // rainfall, mm
  float outflow = 0;
  float melt = 0;
};
CellResult SnowCell(Cover& cover, const Forcing& day, const Forcing* night, const Parameters& q,
                    const StepConstants& s);

// A glacier cell (ice, or firn when firn is set) at T with precipitation P and, for
// glacier method 2, radiation G: the snow on it melts by the glacier's factors; bare
// ice and firn melt in steps without snow melt. Liquid water above the retention
// capacity leaves every step; on firn it joins the firn melt.
struct GlacierResult {
  float snow = 0;
  float rain = 0;
  float outflow = 0;  // "snowcover_outflow" (0 on firn)
  float melt = 0;     // "melt_from_snowcover" (0 on firn)
  float firn = 0;     // "melt_from_firn": the firn's melt and, on firn, the released water
  float ice = 0;      // "melt_from_ice"
  float glacier = 0;  // melt of the glacier body itself (bare ice or firn), mm
};
GlacierResult GlacierCell(Cover& cover, float T, float P, float G, bool firn, const Parameters& q,
                          const GlacierParameters& g, const StepConstants& s);

// After either branch: a snow cover lies when SSNOW + SLIQ exceeds kCoverDepth.
constexpr bool HasCover(const Cover& c) { return c.SLIQ + c.SSNOW > kCoverDepth; }
// Days with snow cover in the step.
float SnowDays(const Cover& c, float spd);
// The age of the snow cover, days: 0 after fresh snow (T <= T0R + transzone, P > 1
// and a cover), else one step older.
float SnowAge(float age, float T, float P, const Cover& c, const Parameters& q, float spd);
// The albedo of a snow cover of the age: it falls from ALBsnow_max towards
// ALBsnow_min, faster at or below 0 degC.
float SnowAlbedo(float age, float T, const Parameters& q);

// One step of a linear store: inflow x (1 - decay) + decay x outflow before, with
// decay = exp(-1 / k) for k in steps.
float LinearStore(float outflow, double inflow, double decay);

}  // namespace snow
