// Benchmarks of the inputs documents programs are called with and the results they give:
// reading (and freeing) 100,000 {id, price, qty} records and 50,000 orders of four fields,
// and writing 10,000 small result objects. Numbers are written the shortest way, as a
// JavaScript caller's JSON text has them.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <string>

#include "value/json.h"
#include "value/limits.h"
#include "value/value.h"

namespace korvel {
namespace {

void append_number(std::string& out, double number) {
  std::array<char, 32> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  (void)ec;
  out.append(buffer.data(), end);
}

// {"records":[{"id":0,"price":0,"qty":1},...]}: 100,000 records, about 3.4 MB.
const std::string& records_text() {
  static const std::string text = [] {
    std::string out = R"({"records":[)";
    for (int i = 0; i < 100'000; ++i) {
      if (i > 0) out += ',';
      out += R"({"id":)" + std::to_string(i) + R"(,"price":)";
      append_number(out, static_cast<double>((i * 37) % 10'000) / 100);
      out += R"(,"qty":)" + std::to_string(i % 7 + 1) + "}";
    }
    out += "]}";
    return out;
  }();
  return text;
}

// {"regions":[...20...],"orders":[{"id":0,"regionId":0,"status":"paid","amount":1},...]}:
// 50,000 orders, about 2.9 MB.
const std::string& orders_text() {
  static const std::string text = [] {
    constexpr int kOrders = 50'000;
    constexpr std::array<const char*, 4> kStatus = {"paid", "open", "paid", "void"};
    std::string out = R"({"regions":[)";
    for (int i = 0; i < 20; ++i) {
      if (i > 0) out += ',';
      out += R"({"regionId":)" + std::to_string(i) + R"(,"name":"region-)" + (i < 10 ? "0" : "") +
             std::to_string(i) + "\"}";
    }
    out += R"(],"orders":[)";
    for (int i = 0; i < kOrders; ++i) {
      if (i > 0) out += ',';
      out += R"({"id":)" + std::to_string(i) + R"(,"regionId":)" + std::to_string(i * 13 % 20) +
             R"(,"status":")" + kStatus[i % 4] + R"(","amount":)";
      append_number(out, static_cast<double>(static_cast<long long>(i) * 7919 % kOrders) / 100 + 1);
      out += '}';
    }
    out += "]}";
    return out;
  }();
  return text;
}

const std::string& inputs_text(std::int64_t which) {
  return which == 0 ? records_text() : orders_text();
}

// Reading alone (arg 0: records, 1: orders); each result is freed outside the timed region.
void BM_InputsRead(benchmark::State& state) {
  const std::string& text = inputs_text(state.range(0));
  for (auto _ : state) {
    Result<ObjectMap> inputs = json::parse_object_entries(text);
    if (!inputs.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(inputs);
    state.PauseTiming();
    if (inputs.ok()) inputs->clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InputsRead)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Reading and freeing inside a run, whose limits count every block made and freed.
void BM_InputsReadAndFree(benchmark::State& state) {
  const std::string& text = inputs_text(state.range(0));
  RunLimits limits;
  const RunLimitsScope in_run(&limits);
  for (auto _ : state) {
    Result<ObjectMap> inputs = json::parse_object_entries(text);
    if (!inputs.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(inputs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InputsReadAndFree)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Freeing the inputs (the last references).
void BM_InputsFree(benchmark::State& state) {
  const std::string& text = inputs_text(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ObjectMap inputs = *json::parse_object_entries(text);
    state.ResumeTiming();
    inputs.clear();
    benchmark::DoNotOptimize(inputs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InputsFree)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// Writing 10,000 objects of {month, name, valid} inside a run.
void BM_ResultWrite(benchmark::State& state) {
  ValueList items;
  for (int i = 0; i < 10'000; ++i) {
    ObjectMap entries;
    entries.emplace_back("month", Value::string("2020-0" + std::to_string(1 + i % 9)));
    entries.emplace_back("name", Value::string("ALICE SMITH-" + std::to_string(i)));
    entries.emplace_back("valid", Value::boolean(i % 5 != 0));
    items.push_back(Value::object(std::move(entries)));
  }
  const Value v = Value::array(std::move(items));
  RunLimits limits;
  const RunLimitsScope in_run(&limits);
  std::string out;
  std::size_t written = 0;
  for (auto _ : state) {
    out = std::string();
    benchmark::DoNotOptimize(json::write_value_checked(v, out));
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_ResultWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel
