/*
 * Turns the geometry of a channel into a ladder of discharge levels with depths, velocities and
 * travel times, and finds the ladder row for a given discharge. FillLevels walks the ladder and
 * calls SolveLevel, which in turn repeats SolveManningFlow for the main channel and the flood
 * plain. The travel times feed SubChannelCount, whose result must stand in the table's nsub before
 * SetDelays divides by it. No state is kept between calls.
 */
#include "routing/channel_hydraulics.h"

#include <algorithm>
#include <cmath>

namespace channel {

namespace {

// Logarithm, power and exponential are taken in double and stored as floats at once.
float Log(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
// The exponent of the hydraulic radius is the decimal 0.66667, not 2/3.
float RadiusPower(float r) { return static_cast<float>(std::pow(static_cast<double>(r), 0.66667)); }

// Delays and cascade sizes are counted in float; beyond 2^24 a float no longer
// counts whole elements, and such sizes come from travel times of years anyway.
constexpr float kMaxCount = 16777216.0f;

}  // namespace

Values WithDefaults(const std::array<float, 10>& given) {
  Values c;
  auto take = [](float value, float fallback) { return value > 0 ? value : fallback; };
  c.kmain = take(given[0], c.kmain);
  c.kflood = take(given[1], c.kflood);
  c.bmain = take(given[2], c.bmain);
  c.bflood = take(given[3], c.bflood);
  c.dmain = take(given[4], c.dmain);
  c.nmain = take(given[5], c.nmain);
  c.nflood = take(given[6], c.nflood);
  // The default is already a square root and is not rooted again; a given slope of 0.0004 becomes
  // 0.02.
  c.sqrtslope = given[7] > 0 ? std::sqrt(given[7]) : c.sqrtslope;
  c.chlength = take(given[8], c.chlength);
  c.charea = take(given[9], c.charea);
  return c;
}

void SolveManningFlow(float Q, float B, float& d, float& r, float& v, float M, float s, int iterations,
                      float tolerance) {
  for (int i = 0; i < iterations; ++i) {
    // For Q = 10, B = 5 and v = 1 the area is 10, the depth 2 and the radius 10 / 9. A starting
    // velocity of 0 yields 0 again and ends the loop, so callers need a positive guess.
    const float A = v > 0 ? Q / v : 0.0f;  // wetted cross-section [m2]
    d = A / B;
    const float P = 2 * d + B;  // wetted perimeter [m]
    r = P > 0 ? A / P : 0.0f;
    const float next = r > 0 ? M * RadiusPower(r) * s : 0.0f;
    const float previous = v;
    v = next;
    if (std::fabs(previous - next) <= tolerance) break;
  }
}

LevelFlow SolveLevel(float Q, const Values& c, float vmGuess) {
  LevelFlow f;
  f.Qm = Q;
  f.vm = vmGuess;
  SolveManningFlow(f.Qm, c.bmain, f.dm, f.rm, f.vm, c.nmain, c.sqrtslope, kIterations, kTolerance);
  if (!(f.dm > c.dmain)) return f;

  // Above bank-full: lower the main-channel level halfway towards the common level,
  // move the water of the slice between the two levels across, and solve both again.
  f.vf = f.vm;
  int rounds = 0;
  do {
    const float d0 = f.dm;
    const float Q0 = f.Qm;
    // With dm = 3, df = 0 and dmain = 2 the new main level is 2.5 and the flood plain gets 0.5.
    f.dm = (f.dm + f.df + c.dmain) * 0.5f;
    f.df = f.dm - c.dmain;
    const float h = std::fabs(d0 - f.dm);
    // The smaller of the two slice flows limits the move. The flood velocity starts at vm because
    // 0 would make every transfer 0.
    const float transfer = std::min(c.bmain * h * f.vm, c.bflood * h * f.vf);
    if (f.dm < d0) {
      f.Qm -= transfer;
    } else {
      f.Qm += transfer;
    }
    // The flood plain takes exactly what the main channel gave up, so Qm + Qf stays at Q.
    f.Qf = f.Qf + Q0 - f.Qm;
    SolveManningFlow(f.Qm, c.bmain, f.dm, f.rm, f.vm, c.nmain, c.sqrtslope, kIterations, kTolerance);
    SolveManningFlow(f.Qf, c.bflood, f.df, f.rf, f.vf, c.nflood, c.sqrtslope, kIterations, kTolerance);
    ++rounds;
  } while (rounds < 50 && std::fabs(f.dm - f.df - c.dmain) > 0.01f);
  return f;
}

float LogStep(float qmin, float qmax, float intervals) { return Log(qmax / qmin) / intervals; }

LevelFault FillLevels(const Values& c, float qmax, float logstep, float intervals, float dt, wqtab& table) {
  const int levels = LevelCount(intervals);
  // Starts one step above qmax because the loop subtracts before it uses the value.
  float running = Log(qmax) + logstep;
  float vmGuess = 1.0f;
  for (int k = levels; k >= 1; --k) {
    running -= logstep;
    const float q = Exp(running);
    table.qspec[k] = q;
    // For q = 100 and dt = 60 this gives 0.36 mm, which TableRow converts back to 100.
    table.qmm[k] = q * 0.0036f * dt / 60.0f;
    table.Q[k] = c.charea * (q / 1000.0f);
    LevelFault fault{k, q, table.Q[k], 0, 0};
    if (!(table.Q[k] > 0)) return fault;

    const LevelFlow f = SolveLevel(table.Q[k], c, vmGuess);
    // The next lower level starts from this velocity, which is closer to its solution than a fixed
    // guess.
    vmGuess = f.vm;
    const float sum = f.Qm + f.Qf;
    const float v = sum > 0 ? f.Qm / sum * f.vm + f.Qf / sum * f.vf : 0.0f;
    table.vm[k] = f.vm;
    table.vf[k] = f.vf;
    table.v[k] = v;
    table.rm[k] = f.rm;
    table.rf[k] = f.rf;
    table.dm[k] = f.dm;
    table.df[k] = f.df;
    table.floodshare[k] = sum > 0 ? f.Qf / sum : 0.0f;
    fault.v = v;
    if (!(v > 0)) return fault;
    table.t[k] = c.chlength / v / 3600.0f;
    fault.t = table.t[k];
    if (!std::isfinite(table.t[k])) return fault;
  }
  return LevelFault{};
}

float SubChannelCount(float t1, float tL, float dt) {
  const float step = dt / 60.0f;  // one time step [h]
  float nsub = 1;
  while (t1 / nsub > tL / nsub + step) {
    const float next = nsub + 1;
    // Once adding 1 no longer changes the float, the loop could not end.
    if (next == nsub) return 0;
    nsub = next;
  }
  return nsub;
}

bool SetDelays(wqtab& table, int subintervals, float dt) {
  const int levels = static_cast<int>(table.t.size()) - 1;
  table.deltamax = 0;
  for (int k = 1; k <= levels; ++k) {
    // A travel time of 5 h with nsub = 2, dt = 60 and 4 sub-intervals gives a delay of 10;
    // fractions are cut off.
    const float delay = table.t[k] / table.nsub / dt * 60.0f * static_cast<float>(subintervals);
    // Written as a negation so that NaN is refused too, before the cast to int.
    if (!(delay < kMaxCount)) return false;
    table.delta[k] = static_cast<int>(delay);
    table.deltamax = std::max(table.deltamax, table.delta[k]);
  }
  const float elements = static_cast<float>(table.deltamax + subintervals) * table.nsub;
  if (!(elements < kMaxCount)) return false;
  table.nelem = static_cast<int>(elements);
  return true;
}

float RecessionFactor(float k) { return Exp(-1.0f / k); }

float StorageConstant(float f) {
  if (f == 1.0f) return 0;
  if (!(f > 0)) return -9999;
  return -1.0f / Log(f);
}

int TableRow(float q, float dt, float qmin, float logstep, float intervals) {
  float x = q * 16666.668f / dt;  // specific discharge [l/s/km2]
  // The floor keeps the logarithm finite when the discharge is 0.
  if (x < 0.0000001f) x = 0.0000001f;
  const int last = static_cast<int>(intervals + 1.0);
  if (!(logstep > 0)) return std::min(1, last);
  const float ratio = x / qmin;
  const float quotient = Log(ratio) / logstep;
  // Level r lies at quotient r - 1, so 2.3 falls between levels 3 and 4 and gives row 3.
  const float row = std::ceil(quotient);
  if (!(row >= 1)) return std::min(1, last);
  // Compared as float before the cast, since converting a value beyond the int range is undefined.
  if (row >= static_cast<float>(last)) return last;
  return static_cast<int>(row);
}

}  // namespace channel
