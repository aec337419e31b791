#pragma once
// The storage cascade of a routing sub-channel as plain functions of values: the
// translation register that delays each step's inflow by the delay of the current
// table row, and the pair of linear storages (main channel and flood plain) that
// share one outflow memory per time sub-interval position. Elements and sub-interval
// values are indexed from 1, as in the routing element (routingclass.h).
//
// A sub-channel owns the elements base + 1 .. base + stride of its channel's storage
// elements, followed by S elements of overflow room (the first S of the next
// sub-channel, or the S elements after the last one). Before a step the elements
// up to `last` hold water; elements beyond it are empty whatever they contain.

namespace cascade {

// Largest of values[1..S].
inline float MaxOf(const float* values, int S) {
  float largest = values[1];
  for (int s = 2; s <= S; ++s)
    if (values[s] > largest) largest = values[s];
  return largest;
}

// Stretches the S values inflow[1..S] over the n >= S elements target[0..n-1], so
// that their sum (the volume) stays and their order is kept.
void Spread(const float* inflow, int S, float* target, int n);

// One time step of a sub-channel's translation register. The inflow inflow[1..S]
// enters at element base + S + delay + 1: where earlier water still lies there it is
// added, and a gap behind the last water is closed by spreading the inflow over it.
// Then elements base + 1 .. base + stride take the elements S further on, so that
// elements base + 1 .. base + S hold the step's translated outflow, and `last` moves
// on with the water. While the delay stays, the inflow lands right behind the water
// of the step before.
void Translate(float* elements, int base, int stride, int S, int delay, const float* inflow, int& last);

// Outflow of one sub-interval position of the two linear storages, from the
// translated inflow x and the position's outflow of the last step `carried`, with
// recession factors km (main channel) and kf (flood plain), flood share f of this
// step and g of the carried outflow. With f equal to g this is
//   (1 - km)(1 - f) x + km (1 - g) carried + (1 - kf) f x + kf g carried.
// When the share changes, the carried outflow is taken for the volume it stood for,
// a/(1 - a) carried with a = km (1 - g) + kf g, so that the change keeps the water
// in store.
float StorageOutflow(float x, float carried, float f, float g, float km, float kf);

// The water that the storages hold behind an outflow under flood share f, in
// outflow per step times steps: a/(1 - a) outflow with a = km (1 - f) + kf f.
float StoredVolume(float outflow, float f, float km, float kf);

}  // namespace cascade
