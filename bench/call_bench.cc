// Benchmarks of one whole engine call with JSON texts, as a host makes it: a small decision
// (8 nodes: two inputs, a Map and a Reduce over 5 lines, a Match, a Const, an object
// expression) on a prepared program, with the context text given and without it; and the
// same through `execute_json`, which finds the program in the read-program cache; and a Map of
// text builtins over 10,000 customer records (trim and upper-case a name, test an address
// against a pattern, write a timestamp's month). Each iteration reads the inputs, runs and
// writes the result text. And the least a call costs, a one-node program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json_call.h"

namespace korvel {
namespace {

constexpr std::string_view kProgram =
    R"({"specVersion":"1.0","id":"bench-decision","name":"Order discount",)"
    R"("inputs":[{"name":"tier","type":"String"},{"name":"items","type":"Array"}],"nodes":[)"
    R"({"id":"tier","type":"InputRef","data":{"input_name":"tier"}},)"
    R"({"id":"items","type":"InputRef","data":{"input_name":"items"}},)"
    R"({"id":"lines","type":"Map","data":{"expression":"item.price * item.qty"}},)"
    R"({"id":"subtotal","type":"Reduce","data":{"expression":"acc + item"}},)"
    R"({"id":"zero","type":"Const","data":{"value":0}},)"
    R"({"id":"rate","type":"Match","data":{"config":{"cases":[{"pattern":"gold","value":0.15},)"
    R"({"pattern":"silver","value":0.05}],"default":0}}},)"
    R"({"id":"quote","type":"Expr","data":{"expression":)"
    R"("{subtotal: a, discount: a * b, total: a - a * b}"}},)"
    R"({"id":"out","type":"Output"}],"edges":[)"
    R"({"id":"e1","source":"items","target":"lines","targetHandle":"array"},)"
    R"({"id":"e2","source":"lines","target":"subtotal","targetHandle":"array"},)"
    R"({"id":"e3","source":"zero","target":"subtotal","targetHandle":"initial"},)"
    R"({"id":"e4","source":"tier","target":"rate","targetHandle":"value"},)"
    R"({"id":"e5","source":"subtotal","target":"quote","targetHandle":"a"},)"
    R"({"id":"e6","source":"rate","target":"quote","targetHandle":"b"},)"
    R"({"id":"e7","source":"quote","target":"out","targetHandle":"value"}],"outputNodeId":"out"})";

constexpr std::string_view kInputs =
    R"({"tier":"gold","items":[{"price":19.99,"qty":2},{"price":5.5,"qty":10},)"
    R"({"price":120,"qty":1},{"price":0.99,"qty":25},{"price":42.42,"qty":3}]})";

constexpr std::string_view kContext = R"({"now":"2024-06-01T12:00:00Z","causationId":"bench"})";

void BM_DecisionPrepared(benchmark::State& state) {
  const Engine engine;
  auto prepared = read_prepared_program(kProgram).value();
  std::optional<std::string_view> context;
  if (state.range(0) == 1) context = kContext;
  for (auto _ : state) {
    CallOutcome outcome = execute_prepared_json(engine, *prepared, kInputs, context);
    if (outcome.failure) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_DecisionPrepared)->Arg(0)->Arg(1);

// The least a call costs: a one-node program with no inputs, so what is measured is the
// call's own work (reading the texts, the run's setup, the execution id, the result record).
void BM_TrivialPrepared(benchmark::State& state) {
  const Engine engine;
  auto prepared = read_prepared_program(
                      R"({"specVersion":"1.0","id":"t","name":"t","inputs":[],)"
                      R"("nodes":[{"id":"out","type":"Const","data":{"value":1}}],"edges":[],)"
                      R"("outputNodeId":"out"})")
                      .value();
  for (auto _ : state) {
    CallOutcome outcome = execute_prepared_json(engine, *prepared, "{}", kContext);
    if (outcome.failure) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_TrivialPrepared);

void BM_DecisionExecuteJson(benchmark::State& state) {
  const Engine engine;
  for (auto _ : state) {
    CallOutcome outcome = execute_json(engine, kProgram, kInputs, kContext);
    if (outcome.failure) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_DecisionExecuteJson);

constexpr std::string_view kTextProgram =
    R"({"specVersion":"1.0","id":"bench-text","name":"Customer cleanup",)"
    R"("inputs":[{"name":"records","type":"Array"}],"nodes":[)"
    R"({"id":"records","type":"InputRef","data":{"input_name":"records"}},)"
    R"({"id":"clean","type":"Map","data":{"expression":"{name: upper(trim(item.name)), )"
    R"(valid: regexTest('^[^@\\\\s]+@[^@\\\\s]+\\\\.[a-z]{2,}$', item.email), )"
    R"(month: formatDate(parseDate(item.signup), '%Y-%m')}"}},)"
    R"({"id":"out","type":"Output"}],"edges":[)"
    R"({"id":"e1","source":"records","target":"clean","targetHandle":"array"},)"
    R"({"id":"e2","source":"clean","target":"out","targetHandle":"value"}],"outputNodeId":"out"})";

// 10,000 records as a host writes them: a padded name (a third with letters beyond ASCII),
// an address (every fifth without a dot in its domain), a timestamp three hours apart.
std::string text_inputs() {
  const char* const names[] = {"alice", "Bob", "chlo\u00e9", "Dmitri", "eve", "Zo\u00eb"};
  std::string text = R"({"records":[)";
  for (int i = 0; i < 10000; ++i) {
    const int hours = i * 3;
    char record[192];
    std::snprintf(record, sizeof record,
                  R"(%s{"name":"  %s smith-%d ","email":"user%d@example%s",)"
                  R"("signup":"2020-%02d-%02dT%02d:00:00Z"})",
                  i == 0 ? "" : ",", names[i % 6], i, i, i % 5 == 0 ? "" : ".com",
                  1 + hours / 24 / 28 % 12, 1 + hours / 24 % 28, hours % 24);
    text += record;
  }
  return text + "]}";
}

void BM_TextPrepared(benchmark::State& state) {
  const Engine engine;
  auto prepared = read_prepared_program(kTextProgram).value();
  const std::string inputs = text_inputs();
  for (auto _ : state) {
    CallOutcome outcome = execute_prepared_json(engine, *prepared, inputs, kContext);
    if (outcome.failure) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_TextPrepared)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvel
