// Benchmark of a Map of text builtins per record: trimming and upper-casing a name (a third
// of them with letters beyond ASCII), testing an address against an anchored pattern, and
// reading a timestamp to write its year and month, over 10,000 records on one thread and on
// the thread pool.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "nodes/expression_nodes.h"
#include "value/limits.h"

namespace korvel {
namespace {

constexpr std::size_t kRecords = 10000;

nodes::PortValues records() {
  const char* const names[] = {"alice", "Bob", "chlo\u00e9", "Dmitri", "eve", "Zo\u00eb"};
  const std::int64_t start = DateTime::parse_rfc3339("2020-01-01T00:00:00Z")->unix_seconds();
  ValueList items;
  items.reserve(kRecords);
  for (std::size_t i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    ObjectMap entry;
    entry.emplace_back("email",
                       Value::string("user" + n + "@example" + (i % 5 == 0 ? "" : ".com")));
    entry.emplace_back("name",
                       Value::string("  " + std::string(names[i % 6]) + " smith-" + n + " "));
    const CivilTime t =
        DateTime::from_unix(start + static_cast<std::int64_t>(i) * 3 * 3600, 0)->to_civil();
    char signup[32];
    std::snprintf(signup, sizeof signup, "%04d-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    entry.emplace_back("signup", Value::string(signup));
    items.push_back(Value::object(std::move(entry)));
  }
  return nodes::PortValues{{"array", Value::array(std::move(items))}};
}

Node text_map_node() {
  Node node;
  node.id = "clean";
  node.type = NodeType::Map;
  node.data.expression =
      "{name: upper(trim(item.name)), valid: regexTest('^[^@\\\\s]+@[^@\\\\s]+\\\\.[a-z]{2,}$', "
      "item.email), month: formatDate(parseDate(item.signup), '%Y-%m')}";
  return node;
}

// Argument 0: one thread; 1: the thread pool.
void BM_TextMap(benchmark::State& state) {
  const nodes::PortValues ports = records();
  const Node node = text_map_node();
  const Context context = Context::make(DateTime(), "bench");
  RunLimits limits;
  RunLimitsScope in_run(&limits);
  for (auto _ : state) {
    Result<Value> value = state.range(0) == 0
                              ? nodes::execute_map_sequential(node, ports, context, 100000000)
                              : nodes::execute_map_parallel(node, ports, context, 100000000);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_TextMap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Arg(0)->Arg(1);

}  // namespace
}  // namespace korvel
