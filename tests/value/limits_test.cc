// Tests for a run's limits: the bytes of the values a run makes are counted and given back,
// the budget and the deadline stop checks and walks, and both stay passed once passed.
#include "value/limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "value/json.h"
#include "value/sort.h"
#include "value/value.h"

namespace korvel {
namespace {

TEST(RunLimitsTest, CountsTheBytesOfNewValuesAndGivesThemBack) {
  RunLimits limits;
  Value object;
  {
    const RunLimitsScope scope(&limits);
    const Value text = Value::string(std::string(100000, 'a'));
    const Value list = Value::array(ValueList(1000, text));  // copies share the text
    object = Value::object_from_entries({{std::string(100, 'k'), list}});
  }
  // Leaving the scope folds the thread's pending count into the run's.
  EXPECT_GE(limits.used_bytes(), 100000 + 1000 * sizeof(Value) + 100);
  EXPECT_LT(limits.used_bytes(), 100000 + 1000 * sizeof(Value) + 500);
  {
    const RunLimitsScope scope(&limits);
    object = Value();
  }
  EXPECT_EQ(limits.used_bytes(), 0u);
}

TEST(RunLimitsTest, OnlyTheRunThatMadeABlockCountsItsRelease) {
  Value outside = Value::string(std::string(50000, 'o'));
  RunLimits first;
  Value made_in_first;
  {
    const RunLimitsScope scope(&first);
    made_in_first = Value::string(std::string(50000, 'f'));
    outside = Value();  // made before any run: not counted here
  }
  EXPECT_GE(first.used_bytes(), 50000u);
  RunLimits second;
  {
    const RunLimitsScope scope(&second);
    made_in_first = Value();  // another run's block: not this run's bytes
  }
  EXPECT_EQ(second.used_bytes(), 0u);
}

TEST(RunLimitsTest, PassingTheBudgetIsAMemoryErrorThatStays) {
  RunLimits limits;
  limits.memory_limit_bytes = 10000;
  const RunLimitsScope scope(&limits);
  EXPECT_TRUE(check_run_limits().ok());
  Value big = Value::string(std::string(20000, 'b'));
  Status status = check_run_limits();
  ASSERT_FALSE(status.ok());
  const MemoryError* memory = status.error().as_memory();
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->limit_bytes, 10000u);
  EXPECT_GE(memory->used_bytes, 20000u);
  big = Value();
  EXPECT_FALSE(check_run_limits().ok());  // released, but the run has passed its budget
  EXPECT_TRUE(limits.failed());
}

TEST(RunLimitsTest, LargeAllocationsAndBuffersAreCheckedBeforeTheyAreMade) {
  RunLimits limits;
  limits.memory_limit_bytes = 10000;
  const RunLimitsScope scope(&limits);
  EXPECT_TRUE(check_run_memory(9000).ok());
  {
    BufferCharge charge;
    ASSERT_TRUE(charge.charge(6000).ok());
    EXPECT_EQ(limits.used_bytes(), 6000u);
    ASSERT_TRUE(charge.charge(2000).ok());
    EXPECT_EQ(limits.used_bytes(), 2000u);
  }
  EXPECT_EQ(limits.used_bytes(), 0u);
  Status status = check_run_memory(20000);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().as_memory()->used_bytes, 20000u);
}

TEST(RunLimitsTest, WalksStopAtThePassedDeadline) {
  // Two equal lists built apart, long enough for the walks to read the clock.
  const Value a = Value::array(ValueList(300000, Value(7)));
  const Value b = Value::array(ValueList(300000, Value(7)));
  EXPECT_TRUE(values_equal(a, b).value());  // no limits installed: never stopped

  RunLimits limits;
  limits.limit_ms = 0;
  limits.start -= std::chrono::milliseconds(5);
  const RunLimitsScope scope(&limits);
  Result<bool> equal = values_equal(a, b);
  ASSERT_FALSE(equal.ok());
  EXPECT_NE(equal.error().as_timeout(), nullptr);
  EXPECT_FALSE(a == b);  // stopped: the answer is false and the run's next check fails
  EXPECT_TRUE(a == a);   // the same storage is equal without a walk
  EXPECT_FALSE(values_equal(a, Value::array(*a.as_array())).ok());  // stays passed

  std::string text;
  EXPECT_NE(json::write_value_checked(a, text).error().as_timeout(), nullptr);
  EXPECT_LT(text.size(), 300000u * 30);
  EXPECT_NE(a.to_string_checked().error().as_timeout(), nullptr);
  EXPECT_NE(check_run_limits().error().as_timeout(), nullptr);
}

// The cheap check may only answer "within" when the deadline is surely ahead; at or near it
// the precise clock decides, so a run exactly at its limit goes on and one past it stops.
TEST(RunLimitsTest, TheCoarseDeadlineCheckNeverHidesAPassedLimit) {
  struct Case {
    std::uint64_t limit_ms;
    std::chrono::milliseconds started_ago;
    bool may_be_surely_within;
    bool expired;
  };
  const Case cases[] = {
      {5000, std::chrono::milliseconds(0), true, false},
      {1000, std::chrono::milliseconds(900), true, false},
      {1000, std::chrono::milliseconds(1001), false, true},
      {1000, std::chrono::milliseconds(5000), false, true},
      {0, std::chrono::milliseconds(0), false, true},
  };
  for (const Case& c : cases) {
    RunLimits limits;
    limits.limit_ms = c.limit_ms;
    limits.start -= c.started_ago;
    const bool surely_within = limits.surely_within_deadline();
    if (!c.may_be_surely_within) {
      EXPECT_FALSE(surely_within) << c.limit_ms;
    }
    const Status check = [&] {
      const RunLimitsScope scope(&limits);
      return check_run_limits_now();
    }();
    EXPECT_EQ(!check.ok(), c.expired) << c.limit_ms << " " << c.started_ago.count();
  }
#ifdef __linux__
  // Far from the deadline the cheap check answers on its own (the coarse clock is usable).
  RunLimits fresh;
  fresh.limit_ms = 60000;
  EXPECT_TRUE(fresh.surely_within_deadline());
#endif
}

TEST(RunLimitsTest, ASortStopsComparingAtThePassedDeadline) {
  ValueList items;
  for (std::int64_t i = 300000; i > 0; --i)
    items.push_back(Value(i));
  RunLimits limits;
  limits.limit_ms = 0;
  limits.start -= std::chrono::milliseconds(5);
  const RunLimitsScope scope(&limits);
  sort_values_stable(items);
  ASSERT_EQ(items.size(), 300000u);  // still a permutation, left unsorted
  EXPECT_FALSE(std::is_sorted(items.begin(), items.end(), [](const Value& a, const Value& b) {
    return compare_values(a, b) < 0;
  }));
  EXPECT_NE(check_run_limits().error().as_timeout(), nullptr);
}

TEST(RunLimitsTest, TextsAreChargedWhileTheyAreWritten) {
  const Value rows = Value::array(ValueList(100000, Value::string("a short text")));
  RunLimits limits;
  limits.memory_limit_bytes = 1 << 20;
  const RunLimitsScope scope(&limits);
  std::string text;
  Status status = rows.append_text_checked(text);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().as_memory()->limit_bytes, 1u << 20);
  EXPECT_LE(text.capacity(), 2u << 20);
}

}  // namespace
}  // namespace korvel
