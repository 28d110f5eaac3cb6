// limits.cc: the per-thread installation of a run's limits, the folding of counted bytes,
// the slow path of the check and the errors of passed limits.
#include "value/limits.h"

#include <time.h>

#include <optional>

namespace korvel {
namespace detail {

// Declared with their model and visibility in limits.h.
constinit thread_local RunLimits* t_run_limits = nullptr;
constinit thread_local std::uint32_t t_checks_until_clock = kClockStride;
constinit thread_local std::uint16_t t_run_tag = 0;
constinit thread_local std::int64_t t_pending_bytes = 0;

void fold_pending_bytes() noexcept {
  if (t_run_limits != nullptr && t_pending_bytes != 0) {
    t_run_limits->memory_used_bytes.fetch_add(t_pending_bytes, std::memory_order_relaxed);
  }
  t_pending_bytes = 0;
}

Status check_run_limits_slow() {
  RunLimits& limits = *t_run_limits;
  t_checks_until_clock = kClockStride;
  if (limits.failed()) return limits.failure_error();
  if (limits.over_memory()) return limits.memory_error(limits.used_bytes());
  if (!limits.surely_within_deadline() && limits.expired_at(RunLimits::Clock::now())) {
    return limits.timeout_error();
  }
  return {};
}

}  // namespace detail

namespace {

std::uint64_t whole_ns(RunLimits::Clock::duration duration) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  return nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
}

// The coarse monotonic clock: the time of the last timer tick, read without the hardware
// counter that a precise reading needs (several times cheaper). It has the precise clock's
// origin and trails it by at most its resolution. `margin_ns` is twice the resolution, or 0
// when the clock is missing, too coarse, or not found in step with the precise clock.
class CoarseClock {
 public:
  CoarseClock() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0 || resolution.tv_sec != 0 ||
        resolution.tv_nsec <= 0 || resolution.tv_nsec > kMaxResolutionNs) {
      return;
    }
    const std::uint64_t margin = 2 * static_cast<std::uint64_t>(resolution.tv_nsec);
    const std::optional<RunLimits::Clock::time_point> coarse = now();
    const RunLimits::Clock::time_point precise = RunLimits::Clock::now();
    if (!coarse) return;
    const auto lag = std::chrono::duration_cast<std::chrono::nanoseconds>(precise - *coarse);
    if (lag.count() < 0 || static_cast<std::uint64_t>(lag.count()) > margin) return;
    margin_ns_ = margin;
  }

  std::uint64_t margin_ns() const { return margin_ns_; }

  static std::optional<RunLimits::Clock::time_point> now() {
    timespec reading{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &reading) != 0) return std::nullopt;
    return RunLimits::Clock::time_point(std::chrono::duration_cast<RunLimits::Clock::duration>(
        std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec)));
  }

 private:
  static constexpr long kMaxResolutionNs = 20'000'000;
  std::uint64_t margin_ns_ = 0;
};

const CoarseClock& coarse_clock() {
  static const CoarseClock clock;
  return clock;
}

// A tag for a new run: never 0, which marks blocks made outside any run.
std::uint16_t next_run_tag() {
  static std::atomic<std::uint16_t> counter{0};
  std::uint16_t tag = 0;
  while (tag == 0)
    tag = static_cast<std::uint16_t>(counter.fetch_add(1, std::memory_order_relaxed) + 1);
  return tag;
}

}  // namespace

RunLimits::RunLimits() : tag(next_run_tag()) {}

RunLimits::RunLimits(Clock::time_point started) : start(started), tag(next_run_tag()) {}

bool RunLimits::expired_at(Clock::time_point now) const {
  const std::uint64_t nanos = whole_ns(now - start);
  const std::uint64_t millis = nanos / 1'000'000;
  return millis > limit_ms || (millis == limit_ms && nanos % 1'000'000 != 0);
}

bool RunLimits::surely_within_deadline() const {
  const std::uint64_t margin = coarse_clock().margin_ns();
  if (margin == 0) return false;
  const std::optional<Clock::time_point> now = CoarseClock::now();
  if (!now) return false;
  // The precise elapsed time is at most the coarse one plus the margin; a whole millisecond
  // below the limit is within it.
  return (whole_ns(*now - start) + margin) / 1'000'000 < limit_ms;
}

std::uint64_t RunLimits::elapsed_ms() const {
  return elapsed_ms_at(Clock::now());
}

std::uint64_t RunLimits::elapsed_ms_at(Clock::time_point now) const {
  return whole_ns(now - start) / 1'000'000;
}

Error RunLimits::timeout_error() {
  expired.store(true, std::memory_order_relaxed);
  return Error::timeout(limit_ms, elapsed_ms());
}

Error RunLimits::memory_error(std::uint64_t used) {
  std::uint64_t none = kNotFailed;
  memory_failed_bytes.compare_exchange_strong(none, used == kNotFailed ? used - 1 : used,
                                              std::memory_order_relaxed);
  return Error::memory(memory_limit_bytes, memory_failed_bytes.load(std::memory_order_relaxed));
}

Error RunLimits::failure_error() const {
  if (const std::uint64_t used = memory_failed_bytes.load(std::memory_order_relaxed);
      used != kNotFailed) {
    return Error::memory(memory_limit_bytes, used);
  }
  return Error::timeout(limit_ms, elapsed_ms());
}

RunLimitsScope::RunLimitsScope(RunLimits* limits) noexcept : previous_(detail::t_run_limits) {
  detail::fold_pending_bytes();
  detail::t_run_limits = limits;
  detail::t_run_tag = limits != nullptr ? limits->tag : 0;
}

RunLimitsScope::~RunLimitsScope() {
  detail::fold_pending_bytes();
  detail::t_run_limits = previous_;
  detail::t_run_tag = previous_ != nullptr ? previous_->tag : 0;
}

RunLimits* current_run_limits() noexcept {
  return detail::t_run_limits;
}

Status check_run_memory(std::size_t extra) {
  RETURN_IF_ERROR(check_run_limits());
  RunLimits* limits = detail::t_run_limits;
  if (limits == nullptr || !limits->over_memory(extra)) return {};
  const std::uint64_t used = limits->used_bytes();
  return limits->memory_error(extra > UINT64_MAX - used ? UINT64_MAX : used + extra);
}

Status check_run_limits_now() {
  if (detail::t_run_limits == nullptr) return {};
  return detail::check_run_limits_slow();
}

Error out_of_memory_error() {
  RunLimits* limits = detail::t_run_limits;
  if (limits == nullptr) return Error::memory(0, 0);
  return limits->memory_error(limits->used_bytes());
}

BufferCharge::~BufferCharge() {
  if (limits_ != nullptr && charged_ != 0) {
    limits_->memory_used_bytes.fetch_sub(static_cast<std::int64_t>(charged_),
                                         std::memory_order_relaxed);
  }
}

Status BufferCharge::charge(std::size_t bytes) {
  if (limits_ == nullptr) return {};
  if (bytes > charged_) {
    const std::size_t more = bytes - charged_;
    if (limits_->over_memory(more)) {
      const std::uint64_t used = limits_->used_bytes();
      return limits_->memory_error(more > UINT64_MAX - used ? UINT64_MAX : used + more);
    }
  }
  limits_->memory_used_bytes.fetch_add(
      static_cast<std::int64_t>(bytes) - static_cast<std::int64_t>(charged_),
      std::memory_order_relaxed);
  charged_ = bytes;
  return {};
}

}  // namespace korvel
