// Reading, validating and ordering a program of 1000 nodes and 2000 edges.
#include <benchmark/benchmark.h>

#include <string>

#include "program/program.h"

namespace korvel {
namespace {

// Ten Const sources, 989 Expr nodes each fed by two earlier nodes (some by three), and the
// Output node: 1000 nodes, 2000 edges, valid. With `configs`, every Expr node also carries a
// config (the Expr variant, the ninth one tried).
std::string make_document(bool configs) {
  constexpr int kNodes = 1000;
  std::string text = R"({"specVersion":"1.0","id":"bench","name":"Bench","inputs":[],"nodes":[)";
  for (int i = 0; i < kNodes; ++i) {
    if (i > 0) text += ',';
    std::string id = "n";  // appended: g++ 12 misreads `"literal" + std::string` (-Wrestrict)
    id += std::to_string(i);
    if (i < 10) {
      text += R"({"id":")" + id + R"(","type":"Const","data":{"value":)" + std::to_string(i) +
              R"(},"position":{"x":0,"y":)" + std::to_string(i) + "}}";
    } else if (i < kNodes - 1) {
      text += R"({"id":")" + id + R"(","type":"Expr","data":{"expression":"a + b")" +
              (configs ? R"(,"config":{"input_ports":["a","b"]})" : "") +
              R"(},"metadata":{"label":")" + id + R"("},"position":{"x":1,"y":2}})";
    } else {
      text += R"({"id":")" + id + R"(","type":"Output"})";
    }
  }
  text += R"(],"edges":[)";
  int edges = 0;
  const auto edge = [&](int source, int target, const char* port) {
    if (edges > 0) text += ',';
    text += R"({"id":"e)" + std::to_string(edges++) + R"(","source":"n)" + std::to_string(source) +
            R"(","sourceHandle":"out","target":"n)" + std::to_string(target) +
            R"(","targetHandle":")" + port + R"("})";
  };
  for (int i = 10; i < kNodes - 1; ++i) {
    edge(i - 1, i, "a");
    edge(i - 1 - (i * 7) % 10, i, "b");
    if (i < 31) edge(i - 10, i, "c");
  }
  edge(kNodes - 2, kNodes - 1, "value");
  text += R"(],"outputNodeId":"n999"})";
  return text;
}

const std::string& document() {
  static const std::string text = make_document(false);
  return text;
}

void BM_ReadProgram(benchmark::State& state) {
  for (auto _ : state) {
    Result<Program> program = read_program(document());
    benchmark::DoNotOptimize(program);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ReadProgram);

void BM_ReadProgramWithConfigs(benchmark::State& state) {
  static const std::string text = make_document(true);
  if (!read_program(text).ok()) {
    state.SkipWithError("the benchmark program does not read");
    return;
  }
  for (auto _ : state) {
    Result<Program> program = read_program(text);
    benchmark::DoNotOptimize(program);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadProgramWithConfigs);

void BM_Validate(benchmark::State& state) {
  const Program program = read_program(document()).value();
  if (program.nodes.size() != 1000 || program.edges.size() != 2000 || !program.validate().ok()) {
    state.SkipWithError("the benchmark program is not the valid 1000/2000 program");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(program.validate());
}
BENCHMARK(BM_Validate);

// What a run needs before its first node: read, index, validate, order.
void BM_ReadValidateOrder(benchmark::State& state) {
  for (auto _ : state) {
    Result<Program> program = read_program(document());
    const ProgramIndex index(*program);
    Status valid = validate_program(*program, index);
    Result<std::vector<std::size_t>> order = topological_order(*program, index);
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_ReadValidateOrder);

}  // namespace
}  // namespace korvel
