// Tests for a run: checks in order, gas, time, result record, trace and log events.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "program/reader.h"
#include "support/log.h"
#include "value/json.h"

namespace korvel {
namespace {

// Wraps nodes and edges in a minimal program document whose output node defaults to "out" and
// whose input list defaults to empty. EXPECT is used because gtest's ASSERT only works in
// functions returning void.
Program program_of(const std::string& nodes, const std::string& edges,
                   const std::string& output = "out", const std::string& inputs = "[]") {
  std::string text = R"({"specVersion":"1.0","id":"p","name":"test","inputs":)" + inputs +
                     R"(,"nodes":)" + nodes + R"(,"edges":)" + edges + R"(,"outputNodeId":")" +
                     output + "\"}";
  Result<Program> program = read_program(text);
  EXPECT_TRUE(program.ok()) << program.error().to_string();
  return std::move(program).value();
}

// Parses a JSON object into the input map the engine takes.
ObjectMap inputs_of(const std::string& json) {
  Result<ObjectMap> inputs = json::parse_object_entries(json);
  EXPECT_TRUE(inputs.ok()) << inputs.error().to_string();
  return std::move(inputs).value();
}

// A fixed time and causation id keep runs independent of the clock.
Context test_context() {
  return Context::make(*DateTime::parse_rfc3339("2024-03-01T10:00:00Z"), "cause-1");
}

// Uses a fresh Engine for each run, with default options unless the caller passes some.
ExecutionResult run(const Program& program, const std::string& inputs = "{}",
                    ExecutionOptions options = {}) {
  return Engine().execute_with_options(program, inputs_of(inputs), test_context(), options);
}

// A chain of three nodes: InputRef x -> Lambda -> Output.
const std::string kChainNodes = R"([{"id":"in","type":"InputRef","data":{"input_name":"x"}},)"
                                R"({"id":"mid","type":"Lambda"},{"id":"out","type":"Output"}])";
const std::string kChainEdges =
    R"([{"id":"e1","source":"in","target":"mid","targetHandle":"value"},)"
    R"({"id":"e2","source":"mid","target":"out","targetHandle":"value"}])";

// Each node costs 10 gas, so three nodes cost 30. The input 1.50 comes back as the decimal "1.5".
// The record starts with success, output and executionId, has gasUsed last, and has no trace key
// while tracing is off.
TEST(EngineTest, ThreeNodesUseThirtyGasAndWriteTheResultRecord) {
  ExecutionResult result = run(program_of(kChainNodes, kChainEdges), R"({"x":1.50})");
  ASSERT_TRUE(result.success) << result.error->to_string();
  EXPECT_EQ(result.gas_used, 30u);
  EXPECT_EQ(json::to_json(*result.output), R"({"_type":"Decimal","value":"1.5"})");
  EXPECT_EQ(result.execution_id.size(), 36u);
  std::string text = result.to_json();
  EXPECT_EQ(text.rfind(
                R"({"success":true,"output":{"_type":"Decimal","value":"1.5"},"executionId":")", 0),
            0u)
      << text;
  EXPECT_NE(text.find(R"(,"gasUsed":30})"), std::string::npos) << text;
  EXPECT_EQ(text.find("trace"), std::string::npos);
}

// After two nodes 20 gas is used, and the third charge makes 30, which passes 25. The error
// reports 30, so the charge is made before the check. The trace holds only two nodes, so the third
// node is stopped before it runs or is traced.
TEST(EngineTest, GasLimitFailsAtTheNodeThatPassesIt) {
  ExecutionOptions options;
  options.gas_limit = 25;
  options.trace_enabled = true;
  ExecutionResult result = run(program_of(kChainNodes, kChainEdges), R"({"x":1})", options);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->to_json(), R"({"type":"GasExhausted","limit":25,"used":30})");
  EXPECT_EQ(result.gas_used, 30u);
  ASSERT_TRUE(result.trace);
  EXPECT_EQ(result.trace->nodes.size(), 2u);
  EXPECT_FALSE(result.output);
}

// A zero timeout fails before any node is charged. The error carries no node id, and no trace is
// returned even though tracing is on.
TEST(EngineTest, ZeroTimeoutEndsBeforeTheFirstNode) {
  ExecutionOptions options;
  options.timeout_secs = 0;
  options.trace_enabled = true;
  ExecutionResult result = run(program_of(kChainNodes, kChainEdges), R"({"x":1})", options);
  ASSERT_FALSE(result.success);
  ASSERT_TRUE(result.error->as_timeout());
  EXPECT_EQ(result.error->as_timeout()->limit_ms, 0u);
  EXPECT_FALSE(result.error->as_timeout()->node_id);
  EXPECT_EQ(result.gas_used, 0u);
  EXPECT_FALSE(result.trace);
}

// UINT64_MAX seconds and a gas limit near the maximum must not wrap into a small limit; the run
// ends normally with the usual 30 gas.
TEST(EngineTest, HugeLimitsDoNotOverflow) {
  ExecutionOptions options;
  options.timeout_secs = UINT64_MAX;
  options.gas_limit = UINT64_MAX - 10;
  ExecutionResult result = run(program_of(kChainNodes, kChainEdges), R"({"x":1})", options);
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.gas_used, 30u);
}

// Node a has no edges but still runs first and is charged, and the failing node b is charged too,
// giving 20. In the trace, b has empty inputs and no output key, and its error names it as
// node_id.
TEST(EngineTest, FailureAtSecondNodeTracesBothWithInputsAndNoOutput) {
  Program program =
      program_of(R"([{"id":"a","type":"Const","data":{"value":"v"}},{"id":"b","type":"InputRef",)"
                 R"("data":{"input_name":"missing"}},{"id":"out","type":"Output"}])",
                 R"([{"id":"e1","source":"b","target":"out","targetHandle":"value"}])");
  ExecutionOptions options;
  options.trace_enabled = true;
  ExecutionResult result = run(program, "{}", options);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(
      result.error->to_json(),
      R"({"type":"Runtime","kind":"UndefinedVariable","message":"Input 'missing' not found","node_id":"b"})");
  EXPECT_EQ(result.gas_used, 20u);
  ASSERT_TRUE(result.trace);
  ASSERT_EQ(result.trace->nodes.size(), 2u);
  EXPECT_TRUE(result.trace->nodes[0].output);
  EXPECT_FALSE(result.trace->nodes[1].output);
  std::string text = result.to_json();
  EXPECT_NE(text.find(R"({"nodeId":"b","nodeType":"InputRef","durationMs":0,"inputs":{}})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("trace":{"executionId":")"), std::string::npos);
  EXPECT_EQ(text.rfind(R"({"success":false,"error":{"type":"Runtime")", 0), 0u) << text;
}

// Two edges into out's "value" port: e2, listed later, replaces the value from e1.
TEST(EngineTest, LaterEdgeIntoTheSamePortWins) {
  Program program = program_of(
      R"([{"id":"a","type":"Const","data":{"value":"first"}},)"
      R"({"id":"b","type":"Const","data":{"value":"second"}},{"id":"out","type":"Output"}])",
      R"([{"id":"e1","source":"a","target":"out","targetHandle":"value"},)"
      R"({"id":"e2","source":"b","target":"out","targetHandle":"value"}])");
  ExecutionResult result = run(program);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(*result.output->as_str(), "second");
}

// Both branch inputs are evaluated although the condition is true, so the failing else-source ends
// the run and is named in the error.
TEST(EngineTest, UntakenBranchStillRunsAndItsFailureEndsTheRun) {
  Program program =
      program_of(R"([{"id":"cond","type":"Const","data":{"value":true}},)"
                 R"({"id":"yes","type":"Const","data":{"value":"y"}},)"
                 R"({"id":"no","type":"InputRef","data":{"input_name":"absent"}},)"
                 R"({"id":"pick","type":"IfElse"},{"id":"out","type":"Output"}])",
                 R"([{"id":"e1","source":"cond","target":"pick","targetHandle":"condition"},)"
                 R"({"id":"e2","source":"yes","target":"pick","targetHandle":"then"},)"
                 R"({"id":"e3","source":"no","target":"pick","targetHandle":"else"},)"
                 R"({"id":"e4","source":"pick","target":"out","targetHandle":"value"}])");
  ExecutionResult result = run(program);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->as_runtime()->node_id, "no");
}

// Input a is a required Number and b an optional String.
TEST(EngineTest, InputChecksFailPlainlyInDeclarationOrder) {
  const std::string inputs =
      R"([{"name":"a","type":"Number"},{"name":"b","type":"String","required":false}])";
  Program program =
      program_of(R"([{"id":"out","type":"Const","data":{"value":1}}])", "[]", "out", inputs);
  struct Case {
    std::string inputs;
    std::string error;  // empty: success
  } cases[] = {
      {R"({"a":1,"extra":true})", ""},
      {R"({"b":"x"})", "Missing required input: a"},
      {R"({"a":"1"})", "Input 'a' has wrong type: expected Number, got string"},
      {R"({"a":{"_type":"Decimal","value":"1.50"},"b":5})",
       "Input 'b' has wrong type: expected String, got decimal"},
  };
  for (const Case& c : cases) {
    ExecutionResult result = run(program, c.inputs);
    if (c.error.empty()) {
      EXPECT_TRUE(result.success) << c.inputs;
      continue;
    }
    ASSERT_FALSE(result.success) << c.inputs;
    EXPECT_EQ(result.error->as_validation()->kind, ValidationErrorKind::InvalidInputDefinition);
    EXPECT_EQ(result.error->message(), c.error);
    EXPECT_EQ(result.gas_used, 0u);
  }
}

// The output id points to no node and input a is missing. The error is MissingOutputNode, so the
// program is checked before its inputs.
TEST(EngineTest, InvalidProgramFailsBeforeInputs) {
  Program program = program_of(R"([{"id":"a","type":"Const","data":{"value":1}}])", "[]", "nowhere",
                               R"([{"name":"a","type":"Number"}])");
  ExecutionResult result = run(program);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(
      result.error->to_json(),
      R"({"type":"Validation","kind":"MissingOutputNode","message":"Output node not found: nowhere"})");
}

// A Lambda with no incoming edge yields null, and the record writes "output":null rather than
// leaving the key out.
TEST(EngineTest, NullOutputIsWrittenAsNull) {
  Program program =
      program_of(R"([{"id":"l","type":"Lambda"},{"id":"out","type":"Output"}])",
                 R"([{"id":"e","source":"l","target":"out","targetHandle":"value"}])");
  ExecutionResult result = run(program);
  ASSERT_TRUE(result.success);
  EXPECT_NE(result.to_json().find(R"("output":null,)"), std::string::npos);
}

// A program prepared once and run with execute_prepared must match a plain run in success, output
// and gas.
TEST(EngineTest, PreparedProgramsGiveTheSameResults) {
  Program program = program_of(kChainNodes, kChainEdges);
  PreparedProgram prepared = prepare_program(program);
  ExecutionResult direct = run(program, R"({"x":"s"})");
  ExecutionResult reused =
      Engine().execute_prepared(prepared, inputs_of(R"({"x":"s"})"), test_context());
  EXPECT_EQ(direct.success, reused.success);
  EXPECT_EQ(json::to_json(*direct.output), json::to_json(*reused.output));
  EXPECT_EQ(direct.gas_used, reused.gas_used);
}

// A prepared program parses its expressions once, beforehand: a text that does not parse
// fails only where a fresh run would evaluate it, with the same error, and the other
// evaluating nodes give what a fresh run gives.
TEST(EngineTest, PreparedProgramsEvaluateTheirExpressionsAsFreshRunsDo) {
  const std::string in = R"({"id":"in","type":"InputRef","data":{"input_name":"x"}},)";
  const std::string to_out = R"([{"id":"e1","source":"in","target":"n","targetHandle":"array"},)"
                             R"({"id":"e2","source":"n","target":"out","targetHandle":"value"}])";
  const std::string out = R"(,{"id":"out","type":"Output"}])";
  struct Case {
    std::string node;
    std::string inputs;
  };
  // The first cases do not parse: Expr and Try fail, and Map fails only when there is an item to
  // evaluate. Map over an empty array succeeds, because a fresh run never evaluates the text. The
  // rest parse and must give the same values.
  const Case cases[] = {
      {R"({"id":"n","type":"Expr","data":{"expression":"1 +"}})", R"({"x":[1]})"},
      {R"({"id":"n","type":"Map","data":{"expression":"item +"}})", R"({"x":[]})"},
      {R"({"id":"n","type":"Map","data":{"expression":"item +"}})", R"({"x":[1]})"},
      {R"({"id":"n","type":"Try","data":{"expression":"(("}})", R"({"x":[1]})"},
      {R"({"id":"n","type":"Filter","data":{"expression":"item > 1"}})", R"({"x":[1,2,3]})"},
      {R"({"id":"n","type":"Reduce","data":{"expression":"acc * 2 + item"}})", R"({"x":[1,2]})"},
      {R"({"id":"n","type":"Find","data":{"expression":"item == 2"}})", R"({"x":[1,2,3]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Program program =
        program_of("[" + in + c.node + out, to_out, "out", R"([{"name":"x","type":"Array"}])");
    PreparedProgram prepared = prepare_program(program);
    ExecutionResult direct = run(program, c.inputs);
    // Runs twice so that state left by the first call on the prepared program would show up in the
    // second.
    for (int call = 0; call < 2; ++call) {
      ExecutionResult reused =
          Engine().execute_prepared(prepared, inputs_of(c.inputs), test_context());
      ASSERT_EQ(direct.success, reused.success);
      if (direct.success) {
        EXPECT_EQ(json::to_json(*direct.output), json::to_json(*reused.output));
      } else {
        EXPECT_EQ(direct.error->to_string(), reused.error->to_string());
      }
      EXPECT_EQ(direct.gas_used, reused.gas_used);
    }
  }
}

// One output read by two ports of one node, then by a later node; the output node's value is
// read by a node after it as well. Each reader sees the whole value, with and without a
// prepared plan, and in the trace.
TEST(EngineTest, AnOutputReadSeveralTimesReachesEveryReader) {
  // Node both gives x+x, later gives x+x+x, and out passes that on. Node after, fed from the
  // output node, gives six copies, while the run's output stays out's three copies.
  Program program =
      program_of(R"([{"id":"in","type":"InputRef","data":{"input_name":"x"}},)"
                 R"j({"id":"both","type":"Expr","data":{"expression":"concat(a, b)"}},)j"
                 R"j({"id":"later","type":"Expr","data":{"expression":"concat(c, d)"}},)j"
                 R"({"id":"out","type":"Output"},)"
                 R"j({"id":"after","type":"Expr","data":{"expression":"concat(e, e)"}}])j",
                 R"([{"id":"e1","source":"in","target":"both","targetHandle":"a"},)"
                 R"({"id":"e2","source":"in","target":"both","targetHandle":"b"},)"
                 R"({"id":"e3","source":"both","target":"later","targetHandle":"c"},)"
                 R"({"id":"e4","source":"in","target":"later","targetHandle":"d"},)"
                 R"({"id":"e5","source":"later","target":"out","targetHandle":"value"},)"
                 R"({"id":"e6","source":"out","target":"after","targetHandle":"e"}])",
                 "out", R"([{"name":"x","type":"String"}])");
  ExecutionOptions options;
  options.trace_enabled = true;
  const std::string x = "a string held on the heap, not inline";
  const std::string inputs = R"({"x":")" + x + "\"}";
  const std::string expected = "\"" + x + x + x + "\"";
  ExecutionResult direct = run(program, inputs, options);
  ASSERT_TRUE(direct.success) << direct.error->to_string();
  EXPECT_EQ(json::to_json(*direct.output), expected);
  ASSERT_TRUE(direct.trace);
  ASSERT_EQ(direct.trace->nodes.size(), 5u);
  // Node after is fifth in both declaration and trace order. Its one traced input is the output
  // node's value.
  const NodeTrace& after = direct.trace->nodes[4];
  EXPECT_EQ(after.node_id, "after");
  ASSERT_EQ(after.inputs.size(), 1u);
  EXPECT_EQ(json::to_json(after.inputs[0].second), expected);
  EXPECT_EQ(json::to_json(*after.output), "\"" + x + x + x + x + x + x + "\"");

  PreparedProgram prepared = prepare_program(program);
  for (int call = 0; call < 2; ++call) {
    ExecutionResult reused = Engine().execute_prepared(prepared, inputs_of(inputs), test_context());
    ASSERT_TRUE(reused.success) << reused.error->to_string();
    EXPECT_EQ(json::to_json(*reused.output), expected);
  }
}

// Collects events for the test below.
struct Recorded {
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Writes each event as level, target and message, then the field names, then the span. Field
// values are left out so that ids and durations do not vary between runs.
void record(void* user, const log::Event& event) {
  auto* recorded = static_cast<Recorded*>(user);
  std::string line = std::string(log::level_name(event.level)) + " " + std::string(event.target) +
                     " " + std::string(event.message);
  for (const log::Field& field : event.fields)
    line += " " + std::string(field.name);
  if (event.span) line += " in " + std::string(event.span->name);
  std::lock_guard lock(recorded->mutex);
  recorded->lines.push_back(line);
}

TEST(EngineTest, EmitsEventsToTheInstalledSink) {
  Recorded recorded;
  log::Sink sink{record, &recorded, log::Level::Debug};
  // Installs a process-wide sink at Debug level. It is removed before the comparison so that later
  // tests do not log into this local object.
  log::install_sink(&sink);
  run(program_of(R"([{"id":"out","type":"Const","data":{"value":1}}])", "[]"));
  // This run fails at its only node, so its events stop at "Executing node" and end with the
  // program failure event, with no per-node success event.
  run(program_of(R"([{"id":"out","type":"InputRef","data":{"input_name":"nope"}}])", "[]"));
  log::install_sink(nullptr);
  const std::vector<std::string> expected = {
      "INFO korvel::engine Starting program execution execution_id in execute_with_options",
      "DEBUG korvel::engine Executing node node_id node_type in execute_with_options",
      "DEBUG korvel::engine Node executed successfully node_id duration_ms in "
      "execute_with_options",
      "INFO korvel::engine Program execution completed successfully execution_id duration_ms "
      "gas_used in execute_with_options",
      "INFO korvel::engine Starting program execution execution_id in execute_with_options",
      "DEBUG korvel::engine Executing node node_id node_type in execute_with_options",
      "ERROR korvel::engine Program execution failed execution_id duration_ms gas_used error in "
      "execute_with_options",
  };
  EXPECT_EQ(recorded.lines, expected);
}

}  // namespace
}  // namespace korvel
