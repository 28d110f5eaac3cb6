// Parser micro benchmarks: a short arithmetic expression, a typical rule expression, and a
// larger literal with a function body to check.
#include <benchmark/benchmark.h>

#include <string>

#include "evaluator/parser.h"

namespace {

using korvel::evaluator::parse_expression;

// Parses the same text on every iteration; the bytes processed are iterations times the text's
// length, so the report shows parse throughput in bytes per second.
void parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto parsed = parse_expression(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseShortArithmetic(benchmark::State& state) {
  parse(state, "a * b + c");
}
BENCHMARK(BM_ParseShortArithmetic);

void BM_ParseRule(benchmark::State& state) {
  parse(state,
        "contains(tags, \"vip\") && order.total >= 100 ? round(order.total * 0.9, 2) : "
        "order.total + shipping[region] ?? 0");
}
BENCHMARK(BM_ParseRule);

void BM_ParseObjectLiteral(benchmark::State& state) {
  parse(state,
        "{id: item.id, name: upper(item.name), price: item.price * (1 + taxRate), tags: [...item."
        "tags, 'new'], 'total-with-fee': item.price + 1.50, nested: {a: [1, 2, 3], b: {c: null}}}");
}
BENCHMARK(BM_ParseObjectLiteral);

// Covers statements rather than one expression: let, for-of with const, if/else, continue, += and
// a template literal with a substitution.
void BM_ParseFunctionBody(benchmark::State& state) {
  parse(state,
        "function (xs) { let total = 0; for (const x of xs) { if (x > 0) total += x; else "
        "continue; } return `sum: ${total}`; }");
}
BENCHMARK(BM_ParseFunctionBody);

}  // namespace
