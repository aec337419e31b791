#pragma once
// The hydraulics of a routing channel as plain functions of values: the flow of a
// rectangular channel with a Strickler-type coefficient, the split of a discharge
// onto the main channel and its flood plain, the ladder of specific discharges of
// the water-level/discharge table (w-q table) with travel times, the number of
// parallel sub-channels, the delays in time sub-intervals, and the row of the table
// for a discharge. All arithmetic is in float; the routing element (routingclass.h)
// owns the tables and reports what cannot be built.

#include <array>
#include <vector>

#include "framework/memory_handling.h"

namespace channel {

// Iteration limit and velocity tolerance [m/s] of every flow solution.
constexpr int kIterations = 50;
constexpr float kTolerance = 0.005f;

// The ten channel values of a routing description, in their order there. A value
// that is not greater than 0 takes the default given here.
struct Values {
  float kmain = 0.01f;        // storage constant of the main channel [h] (a recession factor once the table is built)
  float kflood = 0.01f;       // storage constant of the flood plain [h] (likewise)
  float bmain = 0.1f;         // width of the main channel [m]
  float bflood = 0.1f;        // width of the flood plain [m]
  float dmain = 0.1f;         // bank-full depth of the main channel [m]
  float nmain = 1.0f;         // Strickler-type coefficient of the main channel [m^(1/3)/s]
  float nflood = 1.0f;        // the same of the flood plain [m^(1/3)/s]
  float sqrtslope = 0.0316f;  // square root of the slope [1/1] (the default is stored as it is)
  float chlength = 1.0f;      // channel length [m]
  float charea = 0.000001f;   // catchment area of the channel [km2]
};

// The values as given, with the defaults in place of those that are not positive
// and the slope stored as its square root.
Values WithDefaults(const std::array<float, 10>& given);

// One rectangular-channel flow solution for discharge Q [m3/s], width B [m],
// coefficient M and root of slope s: depth d [m], hydraulic radius r [m] and
// velocity v [m/s], whose value passed in is the starting guess. Stops after
// `iterations` iterations or as soon as the velocity changes by at most `tolerance`.
void SolveManningFlow(float Q, float B, float& d, float& r, float& v, float M, float s, int iterations,
                      float tolerance);

// The flow of one table level: main channel and flood plain.
struct LevelFlow {
  float dm = 0;  // main-channel water depth [m]
  float rm = 0;  // hydraulic radius of the main channel [m]
  float vm = 0;  // main-channel velocity [m/s]
  float df = 0;  // water depth on the flood plain [m]
  float rf = 0;  // hydraulic radius of the flood plain [m]
  float vf = 0;  // flood-plain velocity [m/s], 0 while the main channel holds all water
  float Qm = 0;  // discharge in the main channel [m3/s]
  float Qf = 0;  // discharge on the flood plain [m3/s]
};

// Solves the main channel for Q from the velocity guess vm; above bank-full depth the
// discharge is moved between the main channel and the flood plain until the two
// water levels agree within 0.01 m (at most 50 rounds).
LevelFlow SolveLevel(float Q, const Values& c, float vmGuess);

// The w-q table of one channel. Level arrays run 1..L (L = trunc(intervals) + 1),
// sub-channel arrays 1..trunc(nsub).
struct wqtab {
  std::vector<float> qspec;       // specific discharge of the level [l/s/km2]
  std::vector<float> qmm;         // the same as runoff depth [mm per time step]
  std::vector<float> Q;           // discharge of the level [m3/s]
  std::vector<float> v;           // discharge-weighted mean velocity [m/s]
  std::vector<float> vm;          // main-channel velocity [m/s]
  std::vector<float> vf;          // flood-plain velocity [m/s]
  std::vector<float> t;           // travel time through the channel [h]
  float nsub = 0;                 // number of parallel sub-channels (a whole number)
  std::vector<float> rm;          // hydraulic radius of the main channel [m]
  std::vector<float> rf;          // hydraulic radius of the flood plain [m]
  std::vector<float> dm;          // main-channel water depth [m]
  std::vector<float> df;          // water depth on the flood plain [m]
  int nelem = 0;                  // storage elements of the channel's cascade (without the overflow area)
  std::vector<int> delta;         // delay of the level per sub-channel [time sub-intervals]
  std::vector<float> floodshare;  // flood-plain share of the discharge Qf / (Qm + Qf)
  std::vector<int> outoffset;     // per sub-channel: last storage element that holds water
  std::vector<float> qvzuq;       // per sub-channel: flood share of the outflow kept in Qaus
  FloatGrid Qaus;                 // [sub-channel 0..nsub+1][sub-interval 0..S+1]: outflow of the last step
  int deltamax = 0;               // largest delta of all levels: each sub-channel owns deltamax + S elements
};

// Number of levels of a table of `intervals` intervals.
inline int LevelCount(float intervals) { return static_cast<int>(intervals) + 1; }

// ln(qmax / qmin) / intervals: the step of the level ladder in log space.
float LogStep(float qmin, float qmax, float intervals);

// What stopped a table: the level and its values (level 0: nothing).
struct LevelFault {
  int level = 0;
  float qspec = 0;  // [l/s/km2]
  float Q = 0;      // [m3/s]
  float v = 0;      // [m/s]
  float t = 0;      // [h]
};

// Fills the level arrays (already of L + 1 entries) from level L (qmax) down to 1
// (qmin) for a routing time interval of dt minutes. Stops at the first level whose discharge or
// velocity is not positive or whose travel time is not finite, and returns it.
LevelFault FillLevels(const Values& c, float qmax, float logstep, float intervals, float dt, wqtab& table);

// Number of parallel sub-channels: the smallest count at which the travel time per
// sub-channel at level 1 exceeds that at level L by at most one time step. 0 when
// the count would grow beyond what a float can count.
float SubChannelCount(float t1, float tL, float dt);

// Delays of all levels in time sub-intervals, the largest of them, and the cascade
// size (deltamax + S) * nsub; false when a delay or the cascade size reaches 2^24,
// beyond which a float does not count whole elements.
bool SetDelays(wqtab& table, int subintervals, float dt);

// exp(-1/k) for a storage constant k in hours: the share of the outflow that a
// linear storage keeps from one time step to the next.
float RecessionFactor(float k);

// The storage constant back from a recession factor f: -1/ln(f); 0 when f is 1,
// -9999 when f is not positive.
float StorageConstant(float f);

// Row 1..L of the table for a discharge q [mm per time step]: a discharge above level
// r and up to level r + 1 selects row r, one at or below qmin row 1, one above qmax
// row L; row 1 when logstep is not positive.
int TableRow(float q, float dt, float qmin, float logstep, float intervals);

}  // namespace channel
