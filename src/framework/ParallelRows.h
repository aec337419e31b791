#pragma once
// Per-cell passes over the rows of the grid on a small pool of worker threads.
//
// A pass whose cells each read their inputs and write only their own outputs gives
// the same grid whichever thread takes which rows, so its rows are shared out. A
// pass that sums (statistics, totals) stays in the calling thread and walks the rows
// in order, so every sum keeps its order and the results are those of one thread.
//
//   parallel::ForBasinRows(Basin(), [&](const BasinRow row) {
//     const float* in = input[row.row];
//     float* out = output[row.row];
//     for (int c = row.first; c <= row.last; ++c) out[c] = Kernel(in[c]);
//   });
//
// The pool is made once (SetThreadCount); a pass allocates nothing.

#include <memory>
#include <type_traits>

#include "framework/BasinRows.h"

namespace parallel {

// Most threads a pass may use.
inline constexpr int kMaxThreads = 256;

// Threads of a pass, the calling one included (1 until SetThreadCount says else).
int ThreadCount();
// 1 <= n <= kMaxThreads (else std::invalid_argument); replaces the workers. Not from
// inside a pass (std::logic_error).
void SetThreadCount(int n);

namespace detail {
using RowRange = void (*)(void* body, int rowBegin, int rowEnd);
// Shares [begin, end) out to the pool as contiguous ranges and returns true after
// every range has run (rethrowing the failure of the first failed range in row
// order); false, having run nothing, when the pass is left to the caller: one
// thread, too few rows, a call from inside a pass, or another thread's pass under way.
bool Share(RowRange range, void* body, int begin, int end);
}  // namespace detail

// Runs body(rowBegin, rowEnd) over disjoint contiguous row ranges that cover
// [begin, end); in the calling thread alone, as one range, when ThreadCount() is 1
// or the range is small. A call from inside a body runs in its thread as well. An
// exception thrown by a body reaches the caller once every range has ended.
template <class F>
void ForRows(int begin, int end, F&& body) {
  if (end <= begin) return;
  using Body = std::remove_reference_t<F>;
  const detail::RowRange range = [](void* b, int rowBegin, int rowEnd) { (*static_cast<Body*>(b))(rowBegin, rowEnd); };
  void* erased = const_cast<void*>(static_cast<const void*>(std::addressof(body)));
  if (!detail::Share(range, erased, begin, end)) body(begin, end);
}

// perRow(BasinRow) for every row 1..nrows of the basin, the rows shared out as by
// ForRows.
template <class F>
void ForBasinRows(const BasinRows& basin, F&& perRow) {
  ForRows(1, basin.RowCount() + 1, [&basin, &perRow](int first, int last) {
    for (int r = first; r < last; ++r) perRow(basin.At(r));
  });
}

}  // namespace parallel
