#include "framework/ParallelRows.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace parallel {
namespace {

// A range shorter than this many rows per thread is not worth waking the workers.
constexpr int kMinRowsPerRange = 4;
// Ranges per thread: a few, so that rows of unequal cost even out.
constexpr int kRangesPerThread = 4;
// Turns a waiting thread spins before it sleeps: passes of a step follow each other
// closely, and a sleeping worker takes long to wake.
constexpr int kSpinTurns = 4000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// True in a worker and in a caller while its pass runs: a pass started there runs
// in that thread alone.
thread_local bool insidePass = false;

class Pool {
 public:
  Pool() = default;
  ~Pool() { StopWorkers(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int Threads() const { return threads_.load(std::memory_order_relaxed); }

  void Resize(int n) {
    if (n < 1 || n > kMaxThreads) throw std::invalid_argument("thread count outside 1..256");
    if (insidePass) throw std::logic_error("the thread count changes only outside a pass");
    const std::lock_guard<std::mutex> pass(dispatch_);
    StopWorkers();
    // The workers start with SIGINT blocked, so that the interrupt menu's handler
    // runs on the main thread only.
    sigset_t interrupt;
    sigset_t previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    try {
      workers_.reserve(static_cast<std::size_t>(n - 1));
      for (int i = 1; i < n; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      StopWorkers();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    threads_.store(n, std::memory_order_relaxed);
  }

  bool Share(detail::RowRange range, void* body, int begin, int end) {
    const int threads = Threads();
    if (threads <= 1 || insidePass) return false;
    const long rows = static_cast<long>(end) - begin;
    if (rows < 2L * kMinRowsPerRange) return false;
    std::unique_lock<std::mutex> sharing(dispatch_, std::try_to_lock);
    if (!sharing.owns_lock() || workers_.empty()) return false;

    // The pass: ranges of `grain` rows, taken in turn by whichever thread is free.
    const long wanted = static_cast<long>(threads) * kRangesPerThread;
    long grain = (rows + wanted - 1) / wanted;
    if (grain < kMinRowsPerRange) grain = kMinRowsPerRange;
    range_ = range;
    body_ = body;
    begin_ = begin;
    end_ = end;
    grain_ = static_cast<int>(grain);
    ranges_ = static_cast<int>((rows + grain - 1) / grain);
    next_.store(0, std::memory_order_relaxed);
    failedRange_ = ranges_;
    failure_ = nullptr;
    // Open the pass to the workers that come while it has ranges left; a worker that
    // sleeps through it is not waited for.
    unsigned pass = generation_.load(std::memory_order_relaxed) + 1;
    if (pass == 0) pass = 1;  // 0 stands for no pass
    open_.store(pass);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      generation_.store(pass, std::memory_order_release);
      if (sleeping_ > 0) wake_.notify_all();
    }

    insidePass = true;
    RunRanges();
    insidePass = false;

    // Close it, and wait for the workers that joined it.
    open_.store(0);
    for (int turn = 0; turn < kSpinTurns && joined_.load() != 0; ++turn) Pause();
    if (joined_.load() != 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return joined_.load() == 0; });
    }
    if (failure_) {
      std::exception_ptr failure = failure_;
      failure_ = nullptr;
      std::rethrow_exception(failure);
    }
    return true;
  }

 private:
  void Work() {
    insidePass = true;
    unsigned seen = generation_.load(std::memory_order_acquire);
    for (;;) {
      for (int turn = 0; turn < kSpinTurns && generation_.load(std::memory_order_acquire) == seen; ++turn) Pause();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleeping_;
        wake_.wait(lock, [&] { return stop_ || generation_.load(std::memory_order_acquire) != seen; });
        --sleeping_;
        if (stop_) return;
        seen = generation_.load(std::memory_order_acquire);
      }
      // Joined first, then the pass checked: either the caller sees the worker
      // joined and waits, or the worker sees the pass closed (or a later one).
      joined_.fetch_add(1);
      if (open_.load() == seen) RunRanges();
      if (joined_.fetch_sub(1) == 1) {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_one();
      }
    }
  }

  void RunRanges() {
    for (;;) {
      const int k = next_.fetch_add(1, std::memory_order_relaxed);
      if (k >= ranges_) return;
      const int first = begin_ + k * grain_;
      const int last = end_ - first > grain_ ? first + grain_ : end_;
      try {
        range_(body_, first, last);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (k < failedRange_) {
          failedRange_ = k;
          failure_ = std::current_exception();
        }
      }
    }
  }

  void StopWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    stop_ = false;
    threads_.store(1, std::memory_order_relaxed);
  }

  std::atomic<int> threads_{1};
  std::vector<std::thread> workers_;
  std::mutex dispatch_;  // one pass at a time, and no resize during one
  std::mutex mutex_;     // with wake_ and done_
  std::condition_variable wake_;
  std::condition_variable done_;
  std::atomic<unsigned> generation_{0};  // counts the passes
  bool stop_ = false;

  // The pass in hand, written before its generation is counted.
  detail::RowRange range_ = nullptr;
  void* body_ = nullptr;
  int begin_ = 0;
  int end_ = 0;
  int grain_ = 1;
  int ranges_ = 0;
  std::atomic<int> next_{0};
  std::atomic<unsigned> open_{0};  // the generation of the pass open to workers, 0 none
  std::atomic<int> joined_{0};     // workers inside the open pass
  int sleeping_ = 0;               // workers waiting on wake_, under mutex_
  std::mutex failureMutex_;
  int failedRange_ = 0;
  std::exception_ptr failure_;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

int ThreadCount() { return ThePool().Threads(); }

void SetThreadCount(int n) { ThePool().Resize(n); }

namespace detail {
bool Share(RowRange range, void* body, int begin, int end) { return ThePool().Share(range, body, begin, end); }
}  // namespace detail

}  // namespace parallel
