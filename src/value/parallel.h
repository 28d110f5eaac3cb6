// parallel.h: loops over index ranges on oneTBB's process-wide thread pool, each range run
// under the calling thread's run limits, so that the blocks a worker builds count against
// the run's memory budget and its checks see the run's deadline. The first error a range
// reports ends the loop: ranges not yet started are skipped, and a range may ask whether to
// stop early. An allocation failure becomes the run's Memory error.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "error/error.h"
#include "support/thread_handover.h"
#include "value/block_memory.h"
#include "value/limits.h"

namespace korvel {

// The first error of a parallel loop. Ranges read failed() before each element and store
// their error only while the slot is empty, so the first error stored wins.
class FirstError {
 public:
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  void store(const Error& error) {
    std::lock_guard lock(mutex_);
    if (error_) return;
    error_.emplace(error);
    failed_.store(true, std::memory_order_release);
  }
  std::optional<Error>& error() { return error_; }

 private:
  std::mutex mutex_;
  std::optional<Error> error_;
  std::atomic<bool> failed_{false};
};

// What the ranges of a parallel loop take over from the thread that starts it: the run's
// limits (so that the bytes they build count and they stop at the deadline) and the
// transient-blocks mark. Taken on the starting thread; each range installs it while it runs.
class CallerState {
 public:
  CallerState() noexcept : limits_(current_run_limits()), transient_(transient_blocks()) {}

  class Installed {
   public:
    explicit Installed(const CallerState& state) noexcept
        : limits_(state.limits_), transient_(state.transient_) {}

   private:
    RunLimitsScope limits_;
    TransientBlocks transient_;
  };

 private:
  RunLimits* limits_;
  bool transient_;
};

// Ranges per worker thread a loop is cut into: enough for threads that finish early to take
// over work, few enough that each range's setup does not count.
inline constexpr std::size_t kRangesPerThread = 16;

// Runs `body(begin, end, first_error)` for ranges that cover [0, count), of at least
// `min_grain` indexes, on the thread pool. A body returns a Status; it may read
// first_error.failed() to stop early. Returns the first error stored.
template <typename Body>
Status for_ranges_in_parallel(std::size_t count, std::size_t min_grain, const Body& body) {
  FirstError first;
  const CallerState caller;
  const char hand_over_tokens[2] = {};  // the loop's start and finish, for HandOver
  auto run_range = [&](const tbb::blocked_range<std::size_t>& range) {
    const support::HandOver hand_over(&hand_over_tokens[0], &hand_over_tokens[1]);
    if (first.failed()) return;
    const CallerState::Installed installed(caller);
    try {
      if (Status status = body(range.begin(), range.end(), first); !status.ok()) {
        first.store(status.error());
      }
    } catch (const std::bad_alloc&) {
      first.store(out_of_memory_error());
    }
  };
  const auto threads =
      static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::size_t grain = std::max(min_grain, count / (threads * kRangesPerThread));
  support::HandOver::before(&hand_over_tokens[0]);
  try {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain), run_range,
                      tbb::simple_partitioner());
  } catch (const std::bad_alloc&) {
    return out_of_memory_error();
  } catch (const std::exception& e) {
    return Error::runtime(RuntimeErrorKind::InternalError,
                          std::string("Parallel iteration failed: ") + e.what());
  }
  support::HandOver::after(&hand_over_tokens[1]);
  if (first.error()) return std::move(*first.error());
  return {};
}

}  // namespace korvel
