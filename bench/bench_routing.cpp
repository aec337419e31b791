// The routing core for one year of hourly steps: 1000 routing elements, each with two
// OL channels (subbasins 3i - 2 and 3i - 1 into the outlet 3i, 3000 subbasins), four
// time sub-intervals per step. Every step does what the routing module does with its
// elements: the runoff of every subbasin into the routing input, the inflows, the
// copy into the sub-interval input, RouteTimeStep of every element in order.
//
// The runoff is a hand-made series: a base flow with a daily wave and a storm every
// ten days that reaches well above the tables' highest discharge, so the rows (and
// with them delays and flood shares) change through the year. Channel shapes vary
// from element to element (2.5 to 7.5 km long, 4 to 13 m wide main channels).
//
//   BM_RouteYear   8760 steps of all 1000 elements; "steps/s" are model steps,
//                  "channel-steps/s" channel routings; "allocs/step" counts the
//                  operator-new calls of a step after a day of steps.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "framework/memory_handling.h"
#include "routing/routingclass.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kElements = 1000;
constexpr int kSubbasins = 3 * kElements;
constexpr int kSteps = 8760;
constexpr int kSubintervals = 4;
constexpr float kDt = 60;

// Runoff of a subbasin in a step [mm per hour].
float Runoff(int slot, int step) {
  const float base = 0.05f + 0.02f * static_cast<float>(slot % 7);
  const float daily = 0.5f + 0.5f * std::sin(static_cast<float>(step % 24) * 0.2618f);
  const int sinceStorm = (step + slot % 50) % 240;
  const float storm = sinceStorm < 12 ? 1.5f * static_cast<float>(sinceStorm)
                                      : 18.0f * std::exp(-0.15f * static_cast<float>(sinceStorm - 12));
  return base * daily + storm;
}

class Basin {
 public:
  Basin() : areatable(1, kSubbasins), zoneIndex(kSubbasins + 1) {
    areatable[0][0] = 0;
    for (int i = 1; i <= kSubbasins; ++i) {
      zoneIndex[static_cast<std::size_t>(i)] = i;
      areatable[1][i] = 1;
      areatable[0][0] += Area(i);
    }
    for (int i = 1; i <= kSubbasins; ++i) areatable[0][i] = Area(i) / areatable[0][0];
    input.assign(kSubbasins + 1, 0.0f);
    subInput = FloatGrid(kSubintervals, kSubbasins);
    cascades.assign(kSubbasins + 1, nullptr);
    observedColumn.assign(kSubbasins + 1, 0);

    routingclass::Counts counts;
    counts.ol = 2;
    for (int e = 1; e <= kElements; ++e) {
      const int tg = 3 * e;
      int status = 0;
      elements.push_back(std::make_unique<routingclass>(status, messages, "bench.cntrl", kDt, kSubbasins, counts, tg,
                                                        Area(tg - 2) + Area(tg - 1) + Area(tg), 1.0, areatable,
                                                        zoneIndex));
      if (status != 0) throw std::runtime_error("element");
      const float shape = static_cast<float>(e % 10);
      for (int c = 1; c <= 2; ++c) {
        const float length = 2000 + 500 * shape + 1000 * static_cast<float>(c);  // 2.5 to 7.5 km
        const std::array<float, 10> values = {1 + 0.2f * shape, 4 + shape, 4 + shape,       60, 1.2f, 30, 12,
                                              0.002f,           length,    Area(tg - 3 + c)};
        elements.back()->InitChannel(c, tg - 3 + c, {0}, values, 1, 5000, 20, kSubintervals, 0);
      }
    }
    for (auto& e : elements) e->CheckSubbasinAreas();

    RoutingLinks links;
    links.input = input.data();
    links.subIntervalInput = &subInput;
    links.cascades = &cascades;
    links.observedColumn = &observedColumn;
    links.subintervals = kSubintervals;
    for (int i = 1; i <= kSubbasins; ++i) input[static_cast<std::size_t>(i)] = Runoff(i, 0);
    for (auto& e : elements) e->SetFlowArrays(links);
    CopyToSubintervals();
    for (auto& e : elements) e->InitStorageCascades();
  }

  static float Area(int code) { return 20.0f + static_cast<float>(code % 13) * 15.0f; }

  void CopyToSubintervals() {
    for (int s = 1; s <= kSubintervals; ++s)
      for (int slot = 1; slot <= kSubbasins; ++slot) subInput[s][slot] = input[static_cast<std::size_t>(slot)];
  }

  void Step(int step) {
    const int day = 1 + (step / 24) % 28;
    const int hour = step % 24;
    for (int i = 1; i <= kSubbasins; ++i) input[static_cast<std::size_t>(i)] = Runoff(i, step);
    for (auto& e : elements) e->ReadExternalInflows(input.data(), 2001, 1, day, hour);
    CopyToSubintervals();
    for (auto& e : elements) e->RouteTimeStep(2001, 1, day, hour);
  }

  float Sum() const {
    float sum = 0;
    for (int e = 1; e <= kElements; ++e) sum += input[static_cast<std::size_t>(3 * e)];
    return sum;
  }

  std::ostringstream messages;
  FloatGrid areatable;
  std::vector<int> zoneIndex;
  std::vector<float> input;
  FloatGrid subInput;
  std::vector<float*> cascades;
  std::vector<int> observedColumn;
  std::vector<std::unique_ptr<routingclass>> elements;
};

void BM_RouteYear(benchmark::State& state) {
  Basin basin;
  for (int step = 0; step < 24; ++step) basin.Step(step);
  const long before = allocations.load();
  basin.Step(24);
  const long allocationsPerStep = allocations.load() - before;

  int nsub = 0;
  int elementsPerChannel = 0;
  for (const auto& e : basin.elements)
    for (int c = 1; c <= 2; ++c) {
      nsub += static_cast<int>(e->Table(c).nsub);
      elementsPerChannel += e->Table(c).nelem;
    }

  for (auto _ : state) {
    for (int step = 0; step < kSteps; ++step) basin.Step(step);
    benchmark::DoNotOptimize(basin.Sum());
  }
  const double steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["channel-steps/s"] = benchmark::Counter(steps * 2 * kElements, benchmark::Counter::kIsRate);
  state.counters["allocs/step"] = static_cast<double>(allocationsPerStep);
  state.counters["sub-channels/channel"] = nsub / (2.0 * kElements);
  state.counters["elements/channel"] = elementsPerChannel / (2.0 * kElements);
}
BENCHMARK(BM_RouteYear)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
