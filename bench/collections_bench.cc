// Benchmarks of the collection builtins on 100,000 records, called as expressions call them
// (through the registry, results freed inside the timed loop): sortBy by a decimal field,
// groupBy into 20 and into 5,000 groups, an inner join of two 100,000-record sides matched
// one to one, and sum and avg of 100,000 decimals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "context/context.h"
#include "value/value.h"

namespace korvel {
namespace {

constexpr int kRecords = 100'000;

// A decimal of scale 2 drawn from [0, 10000.00).
Value amount(std::mt19937& random) {
  return Value::decimal(Decimal::from_parts(random() % 1'000'000, 2, false).value());
}

// Orders {id, customer, region, amount} with random amounts, built in array order as a
// JSON reader builds them.
const Value& orders() {
  static const Value value = [] {
    std::mt19937 random(7);
    ValueList items;
    for (int i = 0; i < kRecords; ++i) {
      items.push_back(
          Value::object_from_entries({{"id", Value(i)},
                                      {"customer", Value(i % 5000)},
                                      {"region", Value::string("region-" + std::to_string(i % 20))},
                                      {"amount", amount(random)}}));
    }
    return Value::array(std::move(items));
  }();
  return value;
}

// Shipments {id, carrier, weight}, one per order id, the ids in shuffled order.
const Value& shipments() {
  static const Value value = [] {
    std::mt19937 random(11);
    std::vector<int> ids(kRecords);
    for (int i = 0; i < kRecords; ++i)
      ids[i] = i;
    std::shuffle(ids.begin(), ids.end(), random);
    ValueList items;
    for (int id : ids) {
      items.push_back(
          Value::object_from_entries({{"id", Value(id)},
                                      {"carrier", Value::string(id % 2 ? "dhl" : "ups")},
                                      {"weight", amount(random)}}));
    }
    return Value::array(std::move(items));
  }();
  return value;
}

const Value& amounts() {
  static const Value value = [] {
    std::mt19937 random(13);
    ValueList items;
    for (int i = 0; i < kRecords; ++i)
      items.push_back(amount(random));
    return Value::array(std::move(items));
  }();
  return value;
}

// Calls builtin `name` with `args` once per iteration.
void run_builtin(benchmark::State& state, std::string_view name, std::vector<Value> args) {
  const Context context = Context::make(DateTime(), "bench");
  const builtins::BuiltinEntry* entry = builtins::find_builtin(name);
  for (auto _ : state) {
    Result<Value> result = builtins::call_entry(*entry, args, context);
    if (!result.ok()) state.SkipWithError("builtin failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SortByDecimalField(benchmark::State& state) {
  run_builtin(state, "sortBy", {orders(), Value::string("amount")});
}
BENCHMARK(BM_SortByDecimalField)->Unit(benchmark::kMillisecond);

void BM_GroupBy20Groups(benchmark::State& state) {
  run_builtin(state, "groupBy", {orders(), Value::string("region")});
}
BENCHMARK(BM_GroupBy20Groups)->Unit(benchmark::kMillisecond);

void BM_GroupBy5000Groups(benchmark::State& state) {
  run_builtin(state, "groupBy", {orders(), Value::string("customer")});
}
BENCHMARK(BM_GroupBy5000Groups)->Unit(benchmark::kMillisecond);

void BM_JoinArraysOneToOne(benchmark::State& state) {
  run_builtin(state, "joinArrays", {orders(), shipments()});
}
BENCHMARK(BM_JoinArraysOneToOne)->Unit(benchmark::kMillisecond);

void BM_SumDecimals(benchmark::State& state) {
  run_builtin(state, "sum", {amounts()});
}
BENCHMARK(BM_SumDecimals)->Unit(benchmark::kMillisecond);

void BM_AvgDecimals(benchmark::State& state) {
  run_builtin(state, "avg", {amounts()});
}
BENCHMARK(BM_AvgDecimals)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel
