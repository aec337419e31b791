// The worker pool of the per-cell passes: every row once, in contiguous ranges,
// whatever the thread count; a failure inside a range reaches the caller; passes
// inside passes and passes one after another.
#include "framework/ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/ModelError.h"

namespace {

// The thread count of a test, back to 1 afterwards.
class Threads {
 public:
  explicit Threads(int n) { parallel::SetThreadCount(n); }
  ~Threads() { parallel::SetThreadCount(1); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// The ranges a pass hands out, sorted.
std::vector<std::pair<int, int>> RangesOf(int begin, int end) {
  std::mutex mutex;
  std::vector<std::pair<int, int>> ranges;
  parallel::ForRows(begin, end, [&](int first, int last) {
    const std::lock_guard<std::mutex> lock(mutex);
    ranges.emplace_back(first, last);
  });
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

TEST(ParallelRows, RangesCoverTheRowsOnceInContiguousPieces) {
  struct Case {
    int threads, begin, end;
  };
  const std::vector<Case> cases = {{1, 1, 174}, {2, 1, 174}, {4, 1, 174}, {7, 0, 1000}, {4, 5, 6},
                                   {4, 1, 8},   {4, 1, 9},   {3, 3, 3},   {8, 10, 2},   {16, -20, 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, rows " + std::to_string(c.begin) + ".." +
                 std::to_string(c.end));
    const Threads threads(c.threads);
    EXPECT_EQ(parallel::ThreadCount(), c.threads);
    const std::vector<std::pair<int, int>> ranges = RangesOf(c.begin, c.end);
    if (c.end <= c.begin) {
      EXPECT_TRUE(ranges.empty());
      continue;
    }
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().first, c.begin);
    EXPECT_EQ(ranges.back().second, c.end);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_LT(ranges[i].first, ranges[i].second);
      if (i > 0) {
        EXPECT_EQ(ranges[i].first, ranges[i - 1].second);
      }
    }
    // One thread, or a range too short to share, runs as a whole.
    if (c.threads == 1 || c.end - c.begin < 8) {
      EXPECT_EQ(ranges.size(), 1u);
    } else if (c.end - c.begin >= 100) {
      EXPECT_GT(ranges.size(), 1u);
    }
  }
}

TEST(ParallelRows, TheFailureOfTheFirstFailingRowsReachesTheCaller) {
  for (const int n : {1, 4}) {
    SCOPED_TRACE(std::to_string(n) + " threads");
    const Threads threads(n);
    std::vector<std::atomic<int>> visits(1001);
    const auto body = [&](int first, int last) {
      for (int r = first; r < last; ++r) {
        visits[static_cast<std::size_t>(r)].fetch_add(1);
        if (r == 900) throw std::runtime_error("row 900");
        if (r == 500) throw ModelError(17);
      }
    };
    try {
      parallel::ForRows(1, 1001, body);
      ADD_FAILURE() << "no exception";
    } catch (const ModelError& e) {
      EXPECT_EQ(e.code(), 17);
    }
    EXPECT_EQ(visits[500].load(), 1);
    // The pool takes the next pass as before.
    std::atomic<long> sum{0};
    parallel::ForRows(1, 1001, [&](int first, int last) {
      for (int r = first; r < last; ++r) sum.fetch_add(r);
    });
    EXPECT_EQ(sum.load(), 500500);
  }
}

TEST(ParallelRows, PassesInsidePassesAndOneAfterAnotherVisitEveryRow) {
  const Threads threads(4);
  // A pass inside a range runs in that range's thread.
  std::vector<std::atomic<int>> cells(64 * 64);
  parallel::ForRows(0, 64, [&](int first, int last) {
    for (int r = first; r < last; ++r)
      parallel::ForRows(0, 64, [&](int from, int to) {
        for (int c = from; c < to; ++c) cells[static_cast<std::size_t>(r * 64 + c)].fetch_add(1);
      });
  });
  for (const std::atomic<int>& cell : cells) ASSERT_EQ(cell.load(), 1);

  // Many short passes of a step, on the basin rows, each writing its own cells.
  std::vector<RowExtent> extents(51);
  for (int r = 1; r <= 50; ++r) extents[static_cast<std::size_t>(r)] = RowExtent{r % 7 + 1, 40 - r % 5};
  const BasinRows basin(&extents, 50, 40);
  std::vector<int> grid(51 * 41, 0);
  for (int pass = 0; pass < 2000; ++pass)
    parallel::ForBasinRows(basin, [&](const BasinRow row) {
      for (int c = row.first; c <= row.last; ++c) grid[static_cast<std::size_t>(row.row * 41 + c)] += 1;
    });
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 40; ++c) {
      const BasinRow row = basin.At(r);
      ASSERT_EQ(grid[static_cast<std::size_t>(r * 41 + c)], c >= row.first && c <= row.last ? 2000 : 0)
          << r << ", " << c;
    }
}

TEST(ParallelRows, ThreadCountsOutsideOneTo256AreRefused) {
  for (const int n : {0, -1, 257}) EXPECT_THROW(parallel::SetThreadCount(n), std::invalid_argument) << n;
  EXPECT_EQ(parallel::ThreadCount(), 1);
  const Threads threads(2);
  EXPECT_THROW(parallel::ForRows(0, 100, [](int, int) { parallel::SetThreadCount(3); }), std::logic_error);
  EXPECT_EQ(parallel::ThreadCount(), 2);
}

}  // namespace
