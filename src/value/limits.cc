// limits.cc: the per-thread installation of a run's limits and the slow path of the check.
#include "value/limits.h"

namespace korvel {
namespace detail {

thread_local RunLimits* t_run_limits = nullptr;
thread_local std::uint32_t t_checks_until_clock = kClockStride;

Status check_run_limits_slow() {
  RunLimits& limits = *t_run_limits;
  t_checks_until_clock = kClockStride;
  if (limits.over_memory()) return limits.memory_error();
  if (limits.expired.load(std::memory_order_relaxed) ||
      limits.expired_at(RunLimits::Clock::now())) {
    limits.expired.store(true, std::memory_order_relaxed);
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

}  // namespace

bool RunLimits::expired_at(Clock::time_point now) const {
  const std::uint64_t nanos = whole_ns(now - start);
  const std::uint64_t millis = nanos / 1'000'000;
  return millis > limit_ms || (millis == limit_ms && nanos % 1'000'000 != 0);
}

std::uint64_t RunLimits::elapsed_ms() const {
  return whole_ns(Clock::now() - start) / 1'000'000;
}

Error RunLimits::timeout_error() const {
  return Error::timeout(limit_ms, elapsed_ms());
}

Error RunLimits::memory_error() const {
  const std::int64_t used = memory_used_bytes.load(std::memory_order_relaxed);
  return Error::memory(memory_limit_bytes, used > 0 ? static_cast<std::uint64_t>(used) : 0);
}

RunLimitsScope::RunLimitsScope(RunLimits* limits) noexcept : previous_(detail::t_run_limits) {
  detail::t_run_limits = limits;
  detail::t_checks_until_clock = kClockStride;
}

RunLimitsScope::~RunLimitsScope() {
  detail::t_run_limits = previous_;
}

RunLimits* current_run_limits() noexcept {
  return detail::t_run_limits;
}

}  // namespace korvel
