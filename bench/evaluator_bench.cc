// Benchmarks of expression evaluation: one small expression with a warm parse cache; a Map
// over 100,000 objects, one thread and on the thread pool, outside a run (first argument 0)
// or inside one, with its limits installed (1), of `item.price * item.qty` (second argument
// 0) or of an expression with a division and builtin calls (1); a Reduce `acc + item` over
// 100,000 decimals; a Filter `item.status == 'paid'` over 50,000 objects, one thread and on
// the thread pool, inside a run. The parallel forms report the CPU time of all threads:
// beside the one-thread form it shows what the parallel loop costs on top of the work.
#include <benchmark/benchmark.h>

#include <optional>

#include "evaluator/evaluator.h"
#include "evaluator/parse_cache.h"
#include "nodes/expression_nodes.h"
#include "value/limits.h"

namespace korvel {
namespace {

const Context& bench_context() {
  static const Context context = Context::make(DateTime(), "bench");
  return context;
}

Decimal dec(std::string_view text) {
  return Decimal::parse(text).value();
}

void BM_EvaluateWarmCache(benchmark::State& state) {
  evaluator::Scope scope;
  scope.set("a", Value::decimal(dec("19.99")));
  scope.set("b", Value(3));
  scope.set("c", Value::decimal(dec("4.50")));
  for (auto _ : state) {
    evaluator::Evaluator ev = evaluator::Evaluator::with_scope(bench_context(), scope, 1000000);
    Result<Value> value = evaluator::evaluate_str(ev, "a * b + c");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_EvaluateWarmCache);

void BM_EvaluateParsed(benchmark::State& state) {
  evaluator::Scope scope;
  scope.set("a", Value::decimal(dec("19.99")));
  scope.set("b", Value(3));
  scope.set("c", Value::decimal(dec("4.50")));
  auto parsed = evaluator::parse_cached("a * b + c");
  for (auto _ : state) {
    evaluator::Evaluator ev = evaluator::Evaluator::with_scope(bench_context(), scope, 1000000);
    Result<Value> value = evaluator::evaluate_parsed(ev, parsed->value());
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_EvaluateParsed);

constexpr std::size_t kElements = 100000;

nodes::PortValues orders() {
  ValueList items;
  items.reserve(kElements);
  for (std::size_t i = 0; i < kElements; ++i) {
    ObjectMap entry;
    entry.emplace_back("price", Value::decimal(Decimal::from_int(static_cast<std::int64_t>(i % 977))
                                                   .checked_div(Decimal::from_int(100))
                                                   .value()));
    entry.emplace_back("qty", Value(static_cast<std::int64_t>(i % 13 + 1)));
    items.push_back(Value::object(std::move(entry)));
  }
  return nodes::PortValues{{"array", Value::array(std::move(items))}};
}

Node map_node(std::int64_t expression) {
  Node node;
  node.id = "map";
  node.type = NodeType::Map;
  node.data.expression = expression == 0 ? "item.price * item.qty"
                                         : "round(item.price * item.qty / 3, 2) + max(item.qty, 4)";
  return node;
}

void BM_MapSequential(benchmark::State& state) {
  const nodes::PortValues ports = orders();
  const Node node = map_node(state.range(1));
  RunLimits limits;
  std::optional<RunLimitsScope> in_run;
  if (state.range(0) != 0) in_run.emplace(&limits);
  for (auto _ : state) {
    Result<Value> value = nodes::execute_map_sequential(node, ports, bench_context(), 1000000);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kElements));
}
BENCHMARK(BM_MapSequential)
    ->Unit(benchmark::kMillisecond)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1});

void BM_MapParallel(benchmark::State& state) {
  const nodes::PortValues ports = orders();
  const Node node = map_node(state.range(1));
  RunLimits limits;
  std::optional<RunLimitsScope> in_run;
  if (state.range(0) != 0) in_run.emplace(&limits);
  for (auto _ : state) {
    Result<Value> value = nodes::execute_map_parallel(node, ports, bench_context(), 1000000);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kElements));
}
BENCHMARK(BM_MapParallel)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1});

Node node_of(NodeType type, std::string expression) {
  Node node;
  node.id = "node";
  node.type = type;
  node.data.expression = std::move(expression);
  return node;
}

void BM_Reduce(benchmark::State& state) {
  ValueList amounts;
  amounts.reserve(kElements);
  for (std::size_t i = 0; i < kElements; ++i) {
    amounts.push_back(Value::decimal(Decimal::from_int(static_cast<std::int64_t>(i % 9973))
                                         .checked_div(Decimal::from_int(100))
                                         .value()));
  }
  const nodes::PortValues ports{{"array", Value::array(std::move(amounts))}, {"initial", Value(0)}};
  const Node node = node_of(NodeType::Reduce, "acc + item");
  RunLimits limits;
  const RunLimitsScope in_run(&limits);
  for (auto _ : state) {
    Result<Value> value = nodes::execute_reduce(node, ports, bench_context(), 1000000);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kElements));
}
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);

constexpr std::size_t kOrders = 50000;

// Filter over orders whose status is one of four texts; argument 0 runs on one thread,
// argument 1 on the thread pool.
void BM_Filter(benchmark::State& state) {
  static constexpr const char* kStatus[] = {"paid", "open", "refunded", "paid"};
  ValueList items;
  items.reserve(kOrders);
  for (std::size_t i = 0; i < kOrders; ++i) {
    ObjectMap entry;
    entry.emplace_back("amount", Value(static_cast<std::int64_t>(i % 500)));
    entry.emplace_back("id", Value(static_cast<std::int64_t>(i)));
    entry.emplace_back("regionId", Value(static_cast<std::int64_t>(i % 20)));
    entry.emplace_back("status", Value::string(kStatus[i % 4]));
    items.push_back(Value::object(std::move(entry)));
  }
  const nodes::PortValues ports{{"array", Value::array(std::move(items))}};
  const Node node = node_of(NodeType::Filter, "item.status == 'paid'");
  RunLimits limits;
  const RunLimitsScope in_run(&limits);
  for (auto _ : state) {
    Result<Value> value =
        state.range(0) == 0
            ? nodes::execute_filter_sequential(node, ports, bench_context(), 1000000)
            : nodes::execute_filter_parallel(node, ports, bench_context(), 1000000);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOrders));
}
BENCHMARK(BM_Filter)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Arg(0)
    ->Arg(1);

}  // namespace
}  // namespace korvel
