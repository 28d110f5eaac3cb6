// Benchmarks of the date and time builtins called through the registry: formatDate with the
// default format in UTC and in a zone with daylight saving and with a short format in UTC,
// parseDate of RFC 3339 texts and addTime of months.
#include <benchmark/benchmark.h>

#include <vector>

#include "builtins/builtins.h"

namespace korvel {
namespace {

Context context_in(std::string zone) {
  Context context = Context::make(DateTime(), "bench");
  context.timezone = std::move(zone);
  return context;
}

Value instant() {
  return Value::datetime(DateTime::parse_rfc3339("2024-07-01T12:34:56.789Z").value());
}

void run(benchmark::State& state, std::string_view name, const std::vector<Value>& args,
         const Context& context) {
  const builtins::BuiltinEntry* entry = builtins::find_builtin(name);
  for (auto _ : state) {
    Result<Value> result = builtins::call_entry(*entry, args, context);
    benchmark::DoNotOptimize(result);
  }
}

void BM_FormatDateDefaultUtc(benchmark::State& state) {
  run(state, "formatDate", {instant()}, context_in("UTC"));
}
BENCHMARK(BM_FormatDateDefaultUtc);

void BM_FormatDateDefaultBerlin(benchmark::State& state) {
  run(state, "formatDate", {instant()}, context_in("Europe/Berlin"));
}
BENCHMARK(BM_FormatDateDefaultBerlin);

void BM_FormatDateLongFormatBerlin(benchmark::State& state) {
  run(state, "formatDate", {instant(), Value::string("%A %e %B %Y %H:%M:%S%.3f %Z (%:z) W%V")},
      context_in("Europe/Berlin"));
}
BENCHMARK(BM_FormatDateLongFormatBerlin);

void BM_FormatDateYearMonthUtc(benchmark::State& state) {
  run(state, "formatDate", {instant(), Value::string("%Y-%m")}, context_in("UTC"));
}
BENCHMARK(BM_FormatDateYearMonthUtc);

void BM_ParseDateUtcSeconds(benchmark::State& state) {
  run(state, "parseDate", {Value::string("2021-03-17T21:00:00Z")}, context_in("UTC"));
}
BENCHMARK(BM_ParseDateUtcSeconds);

void BM_ParseDateRfc3339(benchmark::State& state) {
  run(state, "parseDate", {Value::string("2024-07-01T12:34:56.789+02:00")}, context_in("UTC"));
}
BENCHMARK(BM_ParseDateRfc3339);

void BM_AddTimeMonths(benchmark::State& state) {
  run(state, "addTime", {instant(), Value(14), Value::string("months")}, context_in("UTC"));
}
BENCHMARK(BM_AddTimeMonths);

}  // namespace
}  // namespace korvel
