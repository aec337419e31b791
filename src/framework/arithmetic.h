#pragma once
// Small arithmetic helpers of the modules, inline so that a per-cell call costs
// nothing.

namespace arithmetic {

// Linear interpolation between (x0, y0) and (x1, y1) at x, without clamping; y0
// when the two points share their x.
inline double LinearInterpolate(double x0, double y0, double x1, double y1, double x) {
  if (x1 != x0) return (x - x0) / (x1 - x0) * y1 + (x1 - x) / (x1 - x0) * y0;
  return y0;
}

inline double MultiplyValues(double a, double b) { return a * b; }

// The mean of a and b weighted by wa and wb; 0 when the weights sum to 0.
inline double WeightedMean(double a, double b, double wa, double wb) {
  return wa + wb == 0 ? 0.0 : (wa * a + wb * b) / (wa + wb);
}

// b * a / (b - c); 0 when b equals c.
inline double ScaledRatio(double a, double b, double c) { return b == c ? 0.0 : b * a / (b - c); }

}  // namespace arithmetic
