// limits.h: RunLimits, the deadline and memory budget of one run, seen by every loop that
// works for it. The engine installs a run's limits on its thread with a RunLimitsScope, and
// the workers of parallel iteration install the same limits on theirs. Code that loops over
// data calls check_run_limits() between steps: a counter decrement, two relaxed atomic loads
// and, every kClockStride calls, a clock read. The value storage counts the bytes of the
// strings, arrays and objects a run makes (per-thread pending counts folded into the run's
// counter every kFoldBytes) and gives them back when they are freed. Once a limit has been
// found passed it stays passed, so a walk that cannot return an error may stop early and
// leave the error to the next check. A thread without installed limits is never stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "error/result.h"

namespace korvel {

struct RunLimits {
  using Clock = std::chrono::steady_clock;

  RunLimits();
  // Limits of a run that started at `started` (without reading the clock).
  explicit RunLimits(Clock::time_point started);
  RunLimits(const RunLimits&) = delete;
  RunLimits& operator=(const RunLimits&) = delete;

  Clock::time_point start = Clock::now();
  std::uint64_t limit_ms = UINT64_MAX;            // the run's time limit
  std::uint64_t memory_limit_bytes = UINT64_MAX;  // the run's memory budget
  // Marks the storage blocks this run made, so only their release counts against it.
  const std::uint16_t tag;
  // Bytes the run holds now (allocations minus releases, on any thread).
  std::atomic<std::int64_t> memory_used_bytes{0};
  // Set once the deadline has been seen to pass, so every thread stops at its next check.
  std::atomic<bool> expired{false};
  // The bytes used when the budget was found passed; kNotFailed while it has not been.
  static constexpr std::uint64_t kNotFailed = UINT64_MAX;
  std::atomic<std::uint64_t> memory_failed_bytes{kNotFailed};

  std::uint64_t used_bytes() const {
    const std::int64_t used = memory_used_bytes.load(std::memory_order_relaxed);
    return used > 0 ? static_cast<std::uint64_t>(used) : 0;
  }
  // Whether the bytes held now, plus `extra` about to be taken, pass the budget.
  bool over_memory(std::uint64_t extra = 0) const {
    const std::uint64_t used = used_bytes();
    return used > memory_limit_bytes || extra > memory_limit_bytes - used;
  }
  // Whether a limit has been found passed (a sticky state; no clock read).
  bool failed() const {
    return expired.load(std::memory_order_relaxed) ||
           memory_failed_bytes.load(std::memory_order_relaxed) != kNotFailed;
  }
  // Whether the time elapsed at `now` is strictly greater than the limit.
  bool expired_at(Clock::time_point now) const;
  // Whether a cheap coarse clock reading proves the limit not passed yet (false when it
  // cannot: near the deadline, or without a usable coarse clock; read the clock then).
  bool surely_within_deadline() const;
  std::uint64_t elapsed_ms() const;
  std::uint64_t elapsed_ms_at(Clock::time_point now) const;
  // The Timeout error for now. Marks the deadline passed.
  Error timeout_error();
  // The Memory error for `used` bytes. Marks the budget passed; the bytes of the first
  // failure are the ones reported from then on.
  Error memory_error(std::uint64_t used);
  // The error of the limit found passed first (Memory before Timeout); precondition failed().
  Error failure_error() const;
};

// Installs `limits` (may be null: none) as the current thread's limits for the scope's life
// and restores the previous ones after; bytes counted meanwhile are folded into `limits`.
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
// How many bytes a thread counts before it adds them to the run's counter.
inline constexpr std::int64_t kFoldBytes = 4096;

namespace detail {
// Read on every allocation and every check: constant-initialised, so no access goes through
// an initialisation function, and internal to the library, so a shared library (the Node
// addon) finds its thread-local block once per function and reaches all four from there.
#define KORVEL_THREAD_STATE \
  extern constinit thread_local __attribute__((visibility("hidden"), tls_model("local-dynamic")))
KORVEL_THREAD_STATE RunLimits* t_run_limits;
KORVEL_THREAD_STATE std::uint32_t t_checks_until_clock;
KORVEL_THREAD_STATE std::uint16_t t_run_tag;       // the installed limits' tag, or 0
KORVEL_THREAD_STATE std::int64_t t_pending_bytes;  // counted, not yet folded
#undef KORVEL_THREAD_STATE
Status check_run_limits_slow();
void fold_pending_bytes() noexcept;

// Counts `bytes` (negative: given back) for the installed run.
inline void count_bytes(std::int64_t bytes) noexcept {
  t_pending_bytes += bytes;
  if (t_pending_bytes >= kFoldBytes || t_pending_bytes <= -kFoldBytes) fold_pending_bytes();
}
}  // namespace detail

// Ok while the current run is within its limits; its Timeout error once the deadline has
// passed, its Memory error once the bytes it holds exceed the budget.
inline Status check_run_limits() {
  RunLimits* limits = detail::t_run_limits;
  if (limits == nullptr) return {};
  if (--detail::t_checks_until_clock != 0 && !limits->over_memory() && !limits->failed()) {
    return {};
  }
  return detail::check_run_limits_slow();
}

// A countdown for walks over nested values (equality, text and JSON writing): step() checks
// the run's limits every kWalkStride steps and is a decrement otherwise.
class WalkLimits {
 public:
  static constexpr std::uint32_t kWalkStride = 256;
  Status step() {
    if (--left_ != 0) return {};
    left_ = kWalkStride;
    return check_run_limits();
  }

 private:
  std::uint32_t left_ = kWalkStride;
};

// The error of the installed run when a limit has already been found passed (the sticky
// state alone: no clock read). Walks call it before they start.
inline Status check_run_failed() {
  RunLimits* limits = detail::t_run_limits;
  if (limits == nullptr || !limits->failed()) return {};
  return limits->failure_error();
}

// check_run_limits() with a clock read on every call.
Status check_run_limits_now();

// A countdown for loops whose steps are whole evaluations (the elements of Map, Filter,
// Reduce and Find): step() reads the clock every kElementStride steps and runs
// check_run_limits() on the others.
class ElementLimits {
 public:
  static constexpr std::uint32_t kElementStride = 16;
  Status step() {
    if (--left_ != 0) return check_run_limits();
    left_ = kElementStride;
    return check_run_limits_now();
  }

 private:
  std::uint32_t left_ = kElementStride;
};

// check_run_limits(), and also the Memory error when `extra` more bytes (about to be
// allocated) would pass the budget. Call it before one large allocation.
Status check_run_memory(std::size_t extra);

// The Memory error for an allocation that failed (std::bad_alloc): the installed run's
// budget and bytes used (marking the budget passed), or a budget of 0 without a run.
Error out_of_memory_error();

// Counts the bytes of a buffer under construction (a text being written) against the run's
// budget while it lives, so that the texts of all threads count together. Not copyable.
class BufferCharge {
 public:
  BufferCharge() noexcept : limits_(detail::t_run_limits) {}
  ~BufferCharge();
  BufferCharge(const BufferCharge&) = delete;
  BufferCharge& operator=(const BufferCharge&) = delete;

  // Charges `bytes` in place of the amount charged before; the Memory error when the run
  // would pass its budget (the charge then stays as it was).
  Status charge(std::size_t bytes);

 private:
  RunLimits* limits_;
  std::size_t charged_ = 0;
};

}  // namespace korvel
