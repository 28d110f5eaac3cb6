// Benchmarks of the reshaping steps of a record pipeline, run as a program runs them (inside
// a run's limits, so the memory accounting counts): 25,000 orders {id, regionId, status,
// amount} kept from 50,000 built in reading order, joined with 20 regions {regionId, name},
// sorted by amount descending, grouped by name; and a one-to-one join of 100,000 x 100,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builtins/reshape.h"
#include "value/limits.h"
#include "value/value.h"

namespace korvel {
namespace {

// A decimal of scale 2 drawn from [0, 10000.00).
Value amount(std::mt19937& random) {
  return Value::decimal(Decimal::from_parts(random() % 1'000'000, 2, false).value());
}

// Every other order of 50,000 built one after another (the paid ones), as a filter leaves
// them: records spread over memory twice as wide as their number.
const Value& paid_orders() {
  static const Value value = [] {
    std::mt19937 random(7);
    ValueList all;
    for (int i = 0; i < 50'000; ++i) {
      const bool paid = random() % 2 == 0;
      all.push_back(Value::object_from_entries({{"id", Value(i)},
                                                {"regionId", Value(i * 7919 % 20)},
                                                {"status", Value::string(paid ? "paid" : "open")},
                                                {"amount", amount(random)}}));
    }
    ValueList kept;
    for (const Value& order : all) {
      if (*order.get("status")->as_str() == "paid") kept.push_back(order);
    }
    return Value::array(std::move(kept));
  }();
  return value;
}

const Value& regions() {
  static const Value value = [] {
    ValueList items;
    for (int i = 0; i < 20; ++i) {
      items.push_back(Value::object_from_entries(
          {{"regionId", Value(i)}, {"name", Value::string("region-" + std::to_string(i))}}));
    }
    return Value::array(std::move(items));
  }();
  return value;
}

const Value& joined() {
  static const Value value = builtins::join_arrays(paid_orders(), regions(), "regionId", "regionId",
                                                   builtins::JoinType::Inner)
                                 .value();
  return value;
}

const Value& sorted() {
  static const Value value = builtins::sort_by(joined(), "amount", true).value();
  return value;
}

// `count` records {id, <field>: random decimal}, the ids 0..count-1 in shuffled order when
// `shuffled`.
Value keyed_records(int count, bool shuffled, const char* field, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> ids(count);
  for (int i = 0; i < count; ++i)
    ids[i] = i;
  if (shuffled) std::shuffle(ids.begin(), ids.end(), random);
  ValueList items;
  for (int id : ids)
    items.push_back(Value::object_from_entries({{"id", Value(id)}, {field, amount(random)}}));
  return Value::array(std::move(items));
}

// Runs `step` once per iteration inside a run's limits (nothing limited, bytes counted).
// Results are freed outside the timed part, as a run frees its node outputs at its end.
template <typename Step>
void run_step(benchmark::State& state, std::int64_t records, Step step) {
  RunLimits limits;
  RunLimitsScope scope(&limits);
  for (auto _ : state) {
    Result<Value> result = step();
    if (!result.ok()) state.SkipWithError("step failed");
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result = Value();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_PipelineJoin(benchmark::State& state) {
  run_step(state, 25'000, [] {
    return builtins::join_arrays(paid_orders(), regions(), "regionId", "regionId",
                                 builtins::JoinType::Inner);
  });
}
BENCHMARK(BM_PipelineJoin)->Unit(benchmark::kMillisecond);

void BM_PipelineSortBy(benchmark::State& state) {
  joined();
  run_step(state, 25'000, [] { return builtins::sort_by(joined(), "amount", true); });
}
BENCHMARK(BM_PipelineSortBy)->Unit(benchmark::kMillisecond);

void BM_PipelineGroupBy(benchmark::State& state) {
  sorted();
  run_step(state, 25'000, [] { return builtins::group_by(sorted(), "name"); });
}
BENCHMARK(BM_PipelineGroupBy)->Unit(benchmark::kMillisecond);

void BM_JoinOneToOne100k(benchmark::State& state) {
  static const Value left = keyed_records(100'000, false, "amount", 3);
  static const Value right = keyed_records(100'000, true, "weight", 5);
  run_step(state, 100'000, [] {
    return builtins::join_arrays(left, right, "id", "id", builtins::JoinType::Inner);
  });
}
BENCHMARK(BM_JoinOneToOne100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel
