// Benchmarks of the text builtins called through the registry: upper on 1 KB of mixed-script
// and of ASCII text, trim and upper on short names (ASCII and Latin-1 letters), substring in
// the middle of the mixed-script text, and template with five placeholders filled from an
// object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "builtins/builtins.h"

namespace korvel {
namespace {

const Context& bench_context() {
  static const Context context = Context::make(DateTime(), "bench");
  return context;
}

// About 1 KB of Latin, Greek, Cyrillic, CJK and emoji text.
std::string mixed_script_text() {
  const std::string piece = "Straße ΟΔΟΣ Москва 東京 😀 naïve café ";
  std::string text;
  while (text.size() < 1024)
    text += piece;
  return text;
}

void run(benchmark::State& state, std::string_view name, const std::vector<Value>& args) {
  const builtins::BuiltinEntry* entry = builtins::find_builtin(name);
  for (auto _ : state) {
    Result<Value> result = builtins::call_entry(*entry, args, bench_context());
    benchmark::DoNotOptimize(result);
  }
}

void BM_UpperMixedScript(benchmark::State& state) {
  run(state, "upper", {Value::string(mixed_script_text())});
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(mixed_script_text().size()));
}
BENCHMARK(BM_UpperMixedScript);

void BM_UpperAscii(benchmark::State& state) {
  const std::string text(1024, 'a');
  run(state, "upper", {Value::string(text)});
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_UpperAscii);

void BM_TrimShortName(benchmark::State& state) {
  run(state, "trim", {Value::string("  chloé smith-2 ")});
}
BENCHMARK(BM_TrimShortName);

void BM_UpperShortAsciiName(benchmark::State& state) {
  run(state, "upper", {Value::string("dmitri smith-3")});
}
BENCHMARK(BM_UpperShortAsciiName);

void BM_UpperShortLatinName(benchmark::State& state) {
  run(state, "upper", {Value::string("chloé smith-2")});
}
BENCHMARK(BM_UpperShortLatinName);

void BM_SubstringMixedScript(benchmark::State& state) {
  run(state, "substring", {Value::string(mixed_script_text()), Value(200), Value(600)});
}
BENCHMARK(BM_SubstringMixedScript);

void BM_TemplateFivePlaceholders(benchmark::State& state) {
  ObjectMap data;
  data.emplace_back("amount", Value::decimal(Decimal::parse("1250.50").value()));
  data.emplace_back("city", Value::string("Lisbon"));
  data.emplace_back("date", Value::string("2024-03-01"));
  data.emplace_back("name", Value::string("Ann Example"));
  data.emplace_back("order", Value(48213));
  run(state, "template",
      {Value::string("Dear ${name}, your order ${order} of ${amount} EUR ships from ${city} on "
                     "${date}. Thank you!"),
       Value::object(std::move(data))});
}
BENCHMARK(BM_TemplateFivePlaceholders);

}  // namespace
}  // namespace korvel
