// Hostile programs: each tries to exhaust memory or time inside a node, and must end quickly
// with the Memory or Timeout error at that node (or its correct result), under small limits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "program/reader.h"

namespace korvel {
namespace {

constexpr std::uint64_t kMemoryLimit = 16 << 20;

// A program from its node and edge lists, with output node "out".
Program program_of(const std::string& nodes, const std::string& edges) {
  const std::string text = R"({"specVersion":"1.0","id":"p","name":"hostile","inputs":[],)"
                           R"("nodes":)" +
                           nodes + R"(,"edges":)" + edges + R"(,"outputNodeId":"out"})";
  Result<Program> program = read_program(text);
  EXPECT_TRUE(program.ok()) << program.error().to_string();
  return std::move(program).value();
}

std::string node(const std::string& id, const std::string& type, const std::string& data = "") {
  std::string text = R"({"id":")" + id + R"(","type":")" + type + '"';
  if (!data.empty()) text += R"(,"data":)" + data;
  return text + "}";
}

std::string expression(const std::string& text) {
  return R"({"expression":")" + text + R"("})";
}

std::string edge(const std::string& source, const std::string& target, const std::string& port) {
  return R"({"id":")" + source + "-" + target + "-" + port + R"(","source":")" + source +
         R"(","target":")" + target + R"(","targetHandle":")" + port + R"("})";
}

// Nodes and edges of a Reduce `id` over the input array "xs" from `initial` (JSON).
void add_reduce(std::vector<std::string>& nodes, std::vector<std::string>& edges,
                const std::string& id, const std::string& text,
                const std::string& initial = R"("x")") {
  nodes.push_back(node("xs_" + id, "InputRef", R"({"input_name":"xs"})"));
  nodes.push_back(node("init_" + id, "Const", R"({"value":)" + initial + "}"));
  nodes.push_back(node(id, "Reduce", expression(text)));
  edges.push_back(edge("xs_" + id, id, "array"));
  edges.push_back(edge("init_" + id, id, "initial"));
}

std::string list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i > 0 ? "," : "") + items[i];
  return text + "]";
}

// Reduce `text` over the input array from the string "x" (or `initial`), then a node of
// `check_type` evaluating `check` on it as `a` (`value` for Try; no such node when `check`
// is empty).
Program reduce_then(const std::string& text, const std::string& check,
                    const std::string& initial = R"("x")", const std::string& check_type = "Expr") {
  std::vector<std::string> nodes;
  std::vector<std::string> edges;
  add_reduce(nodes, edges, "r", text, initial);
  std::string last = "r";
  if (!check.empty()) {
    nodes.push_back(node("check", check_type, expression(check)));
    edges.push_back(edge("r", "check", check_type == "Try" ? "value" : "a"));
    last = "check";
  }
  nodes.push_back(node("out", "Output"));
  edges.push_back(edge(last, "out", "value"));
  return program_of(list(nodes), list(edges));
}

// Two Reduces of `[acc, acc]` built apart, then `check` with them as `a` and `b`.
Program two_towers_then(const std::string& check) {
  std::vector<std::string> nodes;
  std::vector<std::string> edges;
  add_reduce(nodes, edges, "r1", "[acc, acc]");
  add_reduce(nodes, edges, "r2", "[acc, acc]");
  nodes.push_back(node("check", "Expr", expression(check)));
  nodes.push_back(node("out", "Output"));
  edges.push_back(edge("r1", "check", "a"));
  edges.push_back(edge("r2", "check", "b"));
  edges.push_back(edge("check", "out", "value"));
  return program_of(list(nodes), list(edges));
}

// A Map `text` over the input array with the input "big" on its lambda port.
Program map_with_lambda(const std::string& text) {
  const std::vector<std::string> nodes = {node("xs", "InputRef", R"({"input_name":"xs"})"),
                                          node("big", "InputRef", R"({"input_name":"big"})"),
                                          node("m", "Map", expression(text)),
                                          node("out", "Output")};
  const std::vector<std::string> edges = {edge("xs", "m", "array"), edge("big", "m", "lambda"),
                                          edge("m", "out", "value")};
  return program_of(list(nodes), list(edges));
}

ObjectMap inputs_of(std::size_t elements, std::size_t big_bytes) {
  return {{"big", Value::string(std::string(big_bytes, 'x'))},
          {"xs", Value::array(ValueList(elements, Value(1)))}};
}

struct HostileCase {
  const char* name;
  Program program;
  std::size_t elements;   // of the input array "xs" (all 1)
  std::size_t big_bytes;  // of the input string "big"
  const char* error;      // "Memory" or "Timeout"; null for a run that succeeds
  const char* node_id;    // where the error happened
  const char* output;     // the written output of a successful run
};

TEST(HostileTest, EachAttackEndsQuicklyWithItsErrorOrItsResult) {
  const HostileCase cases[] = {
      {"doubling text", reduce_then("acc + acc", ""), 40, 0, "Memory", "r", nullptr},
      {"shared pairs against themselves",
       reduce_then("[acc, acc]", "equals(a, a) && a == [a[0], a[1]] && !(a != a)"), 40, 0, nullptr,
       nullptr, "true"},
      {"towers built apart", two_towers_then("equals(a, b) && a == b && a[1] == b[0]"), 40, 0,
       nullptr, nullptr, "true"},
      {"hash of a tower", reduce_then("[acc, acc]", "hash(a)"), 40, 0, "Memory", "check", nullptr},
      {"text of a tower", reduce_then("[acc, acc]", "'' + a"), 40, 0, "Memory", "check", nullptr},
      {"appending to a long text", reduce_then("acc + 'xxxxxxxxxx'", ""), 1000000, 0, "Timeout",
       "r", nullptr},
      {"indexing a long text in parallel", map_with_lambda("lambda[index]"), 1000000, 1 << 20,
       "Timeout", "m", nullptr},
      {"doubling a long text in parallel", map_with_lambda("lambda + lambda"), 1000, 1 << 20,
       "Memory", "m", nullptr},
      {"a sum within the limits", reduce_then("acc + item", "a + 1", "0"), 600, 0, nullptr, nullptr,
       R"({"_type":"Decimal","value":"601"})"},
  };
  ExecutionOptions options;
  options.memory_limit_bytes = kMemoryLimit;
  const Context context =
      Context::make(*DateTime::parse_rfc3339("2024-03-01T10:00:00Z"), "cause-1");
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The attacks meant to run out of time get one second. The others get three, so that
    // a slow build (sanitizers, a busy machine) still reaches the memory budget or the end
    // first, as a normal build does within a fraction of a second.
    options.timeout_secs = c.error != nullptr && std::string_view(c.error) == "Timeout" ? 1 : 3;
    const auto start = std::chrono::steady_clock::now();
    const ExecutionResult result = Engine().execute_with_options(
        c.program, inputs_of(c.elements, c.big_bytes), context, options);
    const std::string written = result.to_json();
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    if (c.error == nullptr) {
      ASSERT_TRUE(result.success) << result.error->to_string();
      EXPECT_NE(written.find(std::string(R"({"success":true,"output":)") + c.output + ","),
                std::string::npos)
          << written.substr(0, 200);
      continue;
    }
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->type_name(), c.error) << result.error->to_string();
    const std::string at_node = std::string(R"("node_id":")") + c.node_id + '"';
    EXPECT_NE(written.find(at_node), std::string::npos) << written;
    if (const MemoryError* memory = result.error->as_memory()) {
      EXPECT_EQ(memory->limit_bytes, kMemoryLimit);
      EXPECT_GT(memory->used_bytes, kMemoryLimit);
    }
  }
}

// The output of a successful run is written within the run's budget: a value whose text
// would pass it makes the written record the run's Memory failure, not a broken text.
TEST(HostileTest, AnOutputTooLargeToWriteIsWrittenAsTheMemoryFailure) {
  ExecutionOptions options;
  options.memory_limit_bytes = kMemoryLimit;
  const ExecutionResult result = Engine().execute_with_options(
      reduce_then("[acc, acc]", ""), inputs_of(30, 0),
      Context::make(*DateTime::parse_rfc3339("2024-03-01T10:00:00Z"), "cause-1"), options);
  ASSERT_TRUE(result.success);
  std::string written;
  EXPECT_FALSE(result.write_json(written));
  EXPECT_EQ(
      written.rfind(R"({"success":false,"error":{"type":"Memory","limit_bytes":16777216,)", 0), 0u)
      << written.substr(0, 200);
  EXPECT_NE(written.find(R"(,"gasUsed":40})"), std::string::npos) << written;
  EXPECT_EQ(written.find("output"), std::string::npos);
}

}  // namespace
}  // namespace korvel
