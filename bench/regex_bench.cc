// Benchmarks of the regex builtins: regexTest of a cached simple pattern on a 100-byte text
// (the automaton engine), regexTest of an anchored address pattern on a short text, and the
// first test forced onto the backtracking engine.
#include <benchmark/benchmark.h>

#include <string>

#include "builtins/builtins.h"
#include "regex/regex.h"

namespace korvel {
namespace {

constexpr std::string_view kPattern = "[a-z]+@[a-z]+\\.com";

std::string text_100() {
  std::string text = "Contact: please write to the support desk, or to ";
  text += "someone@example.com for the billing questions.";
  text.resize(100, '.');
  return text;
}

void BM_RegexTestCached(benchmark::State& state) {
  static const Context context = Context::make(DateTime(), "bench");
  const builtins::BuiltinEntry* entry = builtins::find_builtin("regexTest");
  const Value args[] = {Value::string(kPattern), Value::string(text_100())};
  for (auto _ : state) {
    Result<Value> found = builtins::call_entry(*entry, args, context);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_RegexTestCached);

void BM_RegexTestShortAnchored(benchmark::State& state) {
  static const Context context = Context::make(DateTime(), "bench");
  const builtins::BuiltinEntry* entry = builtins::find_builtin("regexTest");
  const Value args[] = {Value::string("^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"),
                        Value::string("user1234@example.com")};
  for (auto _ : state) {
    Result<Value> found = builtins::call_entry(*entry, args, context);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_RegexTestShortAnchored);

void BM_RegexSearchBacktracking(benchmark::State& state) {
  auto pattern = regex::compile_pattern_uncached(kPattern, regex::CompileOptions{true}).value();
  const std::string text = text_100();
  std::vector<regex::Span> spans;
  for (auto _ : state) {
    regex::Subject subject(text);
    Result<bool> found = pattern->search(subject, 0, spans);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_RegexSearchBacktracking);

}  // namespace
}  // namespace korvel
