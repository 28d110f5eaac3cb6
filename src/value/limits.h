// limits.h: RunLimits, the deadline and memory budget of one run, seen by every loop that
// works for it. The engine installs a run's limits on its thread with a RunLimitsScope, and
// the workers of parallel iteration install the same limits on theirs. Code that loops over
// data calls check_run_limits() between steps: a counter decrement, a relaxed atomic load
// and, every kClockStride calls, a clock read. A thread without installed limits (a test,
// a builtin called directly) is never stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "error/result.h"

namespace korvel {

struct RunLimits {
  using Clock = std::chrono::steady_clock;

  Clock::time_point start = Clock::now();
  std::uint64_t limit_ms = UINT64_MAX;            // the run's time limit
  std::uint64_t memory_limit_bytes = UINT64_MAX;  // the run's memory budget
  // Bytes of values the run holds now (allocations minus releases, on any thread).
  std::atomic<std::int64_t> memory_used_bytes{0};
  // Set once the deadline has been seen to pass, so every thread stops at its next check.
  std::atomic<bool> expired{false};

  bool over_memory() const {
    const std::int64_t used = memory_used_bytes.load(std::memory_order_relaxed);
    return used > 0 && static_cast<std::uint64_t>(used) > memory_limit_bytes;
  }
  // Whether the time elapsed at `now` is strictly greater than the limit.
  bool expired_at(Clock::time_point now) const;
  std::uint64_t elapsed_ms() const;
  // The Timeout error for now, or the Memory error for the bytes used now.
  Error timeout_error() const;
  Error memory_error() const;
};

// Installs `limits` (may be null: none) as the current thread's limits for the scope's life
// and restores the previous ones after. Not copyable.
class RunLimitsScope {
 public:
  explicit RunLimitsScope(RunLimits* limits) noexcept;
  ~RunLimitsScope();
  RunLimitsScope(const RunLimitsScope&) = delete;
  RunLimitsScope& operator=(const RunLimitsScope&) = delete;

 private:
  RunLimits* previous_;
};

// The limits installed on this thread, or null.
RunLimits* current_run_limits() noexcept;

// How many checks pass between two clock reads.
inline constexpr std::uint32_t kClockStride = 1024;

namespace detail {
extern thread_local RunLimits* t_run_limits;
extern thread_local std::uint32_t t_checks_until_clock;
Status check_run_limits_slow();
}  // namespace detail

// Ok while the current run is within its limits; its Timeout error once the deadline has
// passed, its Memory error once the bytes it holds exceed the budget.
inline Status check_run_limits() {
  RunLimits* limits = detail::t_run_limits;
  if (limits == nullptr) return {};
  if (--detail::t_checks_until_clock != 0 && !limits->over_memory() &&
      !limits->expired.load(std::memory_order_relaxed)) {
    return {};
  }
  return detail::check_run_limits_slow();
}

}  // namespace korvel
