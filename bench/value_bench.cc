// Benchmarks of values: copying, and JSON reading and writing of a ~1 MB records document
// (strings, tagged decimals and datetimes, plain numbers, nested arrays and objects).
// Reading and writing also run with the argument 1: inside a run, whose limits count the
// bytes of every value made and freed and check the walks.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "value/json.h"
#include "value/limits.h"
#include "value/value.h"

namespace korvel {
namespace {

// 5000 records of about 230 bytes each.
const std::string& records_text() {
  static const std::string text = [] {
    std::string out = "[";
    for (int i = 0; i < 5000; ++i) {
      if (i > 0) out += ',';
      const std::string n = std::to_string(i);
      out += R"({"id":)" + n + R"(,"name":"customer number )" + n + R"(","email":"user)" + n +
             R"(@example.com","active":)" + (i % 3 == 0 ? "true" : "false") +
             R"(,"balance":{"_type":"Decimal","value":")" + n + R"(.)" +
             std::to_string(10 + i % 90) + R"("},"score":0.)" + std::to_string(i % 97 + 1) +
             R"(,"since":{"_type":"DateTime","value":"2024-03-01T10:00:00Z"},)"
             R"("tags":["retail","priority",")" +
             n + R"("],"address":{"city":"Springfield","zip":"12345","geo":[[1,2],[3,4]]}})";
    }
    out += "]";
    return out;
  }();
  return text;
}

// Reading alone: each result is freed outside the timed region (see BM_ValueFree).
void BM_JsonRead(benchmark::State& state) {
  const std::string& text = records_text();
  for (auto _ : state) {
    Result<Value> v = json::parse_value(text);
    if (!v.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(v);
    state.PauseTiming();
    if (v.ok()) *v = Value();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

// Reading and freeing, the whole life of an inputs document.
void BM_JsonReadAndFree(benchmark::State& state) {
  const std::string& text = records_text();
  RunLimits limits;
  std::optional<RunLimitsScope> in_run;
  if (state.range(0) != 0) in_run.emplace(&limits);
  for (auto _ : state) {
    Result<Value> v = json::parse_value(text);
    if (!v.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadAndFree)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Freeing the value of the records document (the last reference).
void BM_ValueFree(benchmark::State& state) {
  const std::string& text = records_text();
  for (auto _ : state) {
    state.PauseTiming();
    Value v = *json::parse_value(text);
    state.ResumeTiming();
    v = Value();
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValueFree)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state) {
  const Value v = *json::parse_value(records_text());
  std::string out;
  std::size_t written = 0;
  RunLimits limits;
  std::optional<RunLimitsScope> in_run;
  if (state.range(0) != 0) in_run.emplace(&limits);
  for (auto _ : state) {
    out.clear();
    json::write_value(v, out);
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Copying every record of the document into a new list: one reference count each.
void BM_ValueCopy(benchmark::State& state) {
  const Value v = *json::parse_value(records_text());
  const ValueList& records = *v.as_array();
  ValueList copies;
  copies.reserve(records.size());
  for (auto _ : state) {
    copies.clear();
    for (const Value& record : records)
      copies.push_back(record);
    benchmark::DoNotOptimize(copies.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_ValueCopy);

}  // namespace
}  // namespace korvel
