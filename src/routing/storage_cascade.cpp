#include "routing/storage_cascade.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace cascade {

void Spread(const float* inflow, int S, float* target, int n) {
  // On a common scale of S * n units, inflow value s covers [(s - 1) n, s n) and
  // target element j covers [j S, (j + 1) S); each value goes to the elements it
  // overlaps in proportion to the overlap.
  const long long units = n;
  int s = 1;
  for (int j = 0; j < n; ++j) {
    const long long from = static_cast<long long>(j) * S;
    const long long to = from + S;
    float sum = 0;
    while (s <= S) {
      const long long start = std::max(from, (s - 1) * units);
      const long long end = std::min(to, s * units);
      if (end > start) sum += inflow[s] * static_cast<float>(end - start) / static_cast<float>(n);
      if (s * units > to) break;
      ++s;
    }
    target[j] = sum;
  }
}

void Translate(float* elements, int base, int stride, int S, int delay, const float* inflow, int& last) {
  const int entry = base + S + delay + 1;
  if (last + 1 < entry) {
    Spread(inflow, S, elements + last + 1, entry + S - 1 - last);
  } else {
    for (int s = 1; s <= S; ++s) {
      const int m = entry + s - 1;
      if (m <= last) {
        elements[m] += inflow[s];
      } else {
        elements[m] = inflow[s];
      }
    }
  }
  const int end = std::max(last, entry + S - 1);
  std::memmove(elements + base + 1, elements + base + 1 + S, static_cast<std::size_t>(stride) * sizeof(float));
  last = end - S;
}

float StorageOutflow(float x, float carried, float f, float g, float km, float kf) {
  const float held = km * (1 - g) + kf * g;  // recession of the carried outflow
  if (f == g || !(held < 1))
    return (1 - km) * (1 - f) * x + km * (1 - g) * carried + (1 - kf) * f * x + kf * g * carried;
  const float kept = km * (1 - f) + kf * f;
  const float stored = carried * held / (1 - held);
  return (1 - kept) * (x + stored);
}

float StoredVolume(float outflow, float f, float km, float kf) {
  const float kept = km * (1 - f) + kf * f;
  if (!(kept < 1)) return std::numeric_limits<float>::infinity();
  return outflow * kept / (1 - kept);
}

}  // namespace cascade
