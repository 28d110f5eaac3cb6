// Tests for the value node executors through execute_node.
#include "nodes/value_nodes.h"

#include <gtest/gtest.h>

#include "value/json.h"

namespace korvel::nodes {
namespace {

// Records a non-fatal failure on bad text and returns a default Value, so a typo in one case fails
// that check without aborting the helper.
Value json_value(const std::string& text) {
  Result<Value> value = json::parse_value(text);
  EXPECT_TRUE(value.ok()) << text << ": " << value.error().to_string();
  return value.ok() ? *value : Value();
}

// Same pattern for port maps: bad text yields an empty map after recording the failure.
PortValues ports_of(const std::string& json) {
  Result<ObjectMap> ports = json::parse_object_entries(json);
  EXPECT_TRUE(ports.ok()) << json;
  return ports.ok() ? *ports : PortValues();
}

// Nodes get id "n", the id that runtime errors carry in the expected JSON.
Node node_of(NodeType type, NodeData data = {}) {
  return Node{"n", type, std::move(data), {}};
}

// Runs a node with the given ports (JSON object) and returns the output as JSON, or the
// error's JSON form.
std::string run(const Node& node, const std::string& ports, const std::string& inputs = "{}") {
  Context context = Context::make(DateTime(), "c");
  // The last map is the run's named inputs, read by InputRef; the ports feed the node's input
  // ports, and the budget is 1000 units of gas.
  Result<Value> value = execute_node(node, ports_of(ports), ports_of(inputs), context, 1000);
  return value.ok() ? json::to_json(*value) : value.error().to_json();
}

// Expected text is compared verbatim, so it must match the writer's form exactly, e.g. integers
// written as Decimal objects.
struct Case {
  const char* name;
  Node node;
  std::string ports;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ValueNodesTest : public testing::TestWithParam<Case> {};

TEST_P(ValueNodesTest, Produces) {
  EXPECT_EQ(run(GetParam().node, GetParam().ports), GetParam().expected);
}

// The template is parsed from JSON; as the ObjectBuilder rows show, ports are laid over it.
NodeData with_template(const std::string& json) {
  NodeData data;
  data.template_value = json_value(json);
  return data;
}

// Each case is a two-element [pattern, result] array, unwrapped without checks; a fallback, when
// given, becomes the default result.
NodeData with_match(const std::string& cases_json, std::optional<std::string> fallback) {
  MatchConfig config;
  Value cases = json_value(cases_json);
  for (const Value& entry : *cases.as_array()) {
    config.cases.push_back(MatchCase{*entry.get_index(0), *entry.get_index(1)});
  }
  if (fallback) config.default_value = json_value(*fallback);
  NodeData data;
  data.config = config;
  return data;
}

// The written form of the integer 1, used to build expected texts.
const std::string kOne = R"({"_type":"Decimal","value":"1"})";

// Rows to note: the text "false" is truthy while "", [] and Decimal 0.00 are falsy; Coalesce reads
// value0, value1 and onward and stops at the first gap, so value2 is never reached; Match takes
// the first equal pattern, treats 1.0 as equal to 1 but not "1", and an absent value matches a
// null pattern; ArrayBuilder orders numeric keys as numbers, keeps "+1", "01" and "1" in input
// order, and skips other keys; an array template adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueNodesTest,
    testing::Values(
        Case{"output", node_of(NodeType::Output), R"({"value":"x"})", R"("x")"},
        Case{
            "output_missing", node_of(NodeType::Output), "{}",
            R"({"type":"Runtime","kind":"InternalError","message":"Output missing 'value' input"})"},
        Case{"if_empty_string", node_of(NodeType::IfElse),
             R"({"condition":"","then":"t","else":"e"})", R"("e")"},
        Case{"if_zero_scale", node_of(NodeType::IfElse),
             R"({"condition":{"_type":"Decimal","value":"0.00"},"then":"t","else":"e"})", R"("e")"},
        Case{"if_empty_array", node_of(NodeType::IfElse),
             R"({"condition":[],"then":"t","else":"e"})", R"("e")"},
        Case{"if_false_text", node_of(NodeType::IfElse),
             R"({"condition":"false","then":"t","else":"e"})", R"("t")"},
        Case{"if_unconnected_branch", node_of(NodeType::IfElse), R"({"condition":true})", "null"},
        Case{"coalesce_zero", node_of(NodeType::Coalesce), R"({"value0":null,"value1":0})",
             R"({"_type":"Decimal","value":"0"})"},
        Case{"coalesce_gap", node_of(NodeType::Coalesce), R"({"value0":null,"value2":1})", "null"},
        Case{"coalesce_ignores_value", node_of(NodeType::Coalesce), R"({"value":1})", "null"},
        Case{"match_first",
             node_of(NodeType::Match, with_match(R"([[1,"one"],[2,"two"],[2,"deux"]])", {})),
             R"({"value":2})", R"("two")"},
        Case{"match_scale", node_of(NodeType::Match, with_match(R"([[1.0,"one"]])", {})),
             R"({"value":1})", R"("one")"},
        Case{"match_strict", node_of(NodeType::Match, with_match(R"([["1","one"]])", {})),
             R"({"value":1})", "null"},
        Case{"match_default", node_of(NodeType::Match, with_match(R"([[1,"one"]])", R"("other")")),
             R"({"value":3})", R"("other")"},
        Case{"match_null_pattern", node_of(NodeType::Match, with_match(R"([[null,"none"]])", {})),
             "{}", R"("none")"},
        Case{"match_without_config", node_of(NodeType::Match), R"({"value":1})", "null"},
        Case{"object_template", node_of(NodeType::ObjectBuilder, with_template(R"({"a":1,"b":2})")),
             R"({"b":3,"c":4})",
             R"({"a":)" + kOne +
                 R"(,"b":{"_type":"Decimal","value":"3"},"c":{"_type":"Decimal","value":"4"}})"},
        Case{"object_array_template", node_of(NodeType::ObjectBuilder, with_template("[1]")),
             R"({"x":1})", R"({"x":)" + kOne + "}"},
        Case{"object_empty", node_of(NodeType::ObjectBuilder), "{}", "{}"},
        Case{"array_numeric_order", node_of(NodeType::ArrayBuilder),
             R"({"10":"x","2":"y","9":"z","item":"skipped"})", R"(["y","z","x"])"},
        Case{"array_same_index", node_of(NodeType::ArrayBuilder), R"({"+1":"a","01":"b","1":"c"})",
             R"(["a","b","c"])"},
        Case{"array_empty", node_of(NodeType::ArrayBuilder), R"({"value":1})", "[]"},
        Case{"lambda", node_of(NodeType::Lambda), R"({"value":[1],"x":2})", "[" + kOne + "]"},
        Case{"lambda_unconnected", node_of(NodeType::Lambda), "{}", "null"}),
    [](const testing::TestParamInfo<Case>& param_info) {
      // The row's name becomes the test's suffix.
      return std::string(param_info.param.name);
    });

// InputRef reads the run inputs, not the ports, and its missing-input and missing-name errors
// carry the node id; Const writes integer 0 as a Decimal object.
TEST(ValueNodesTest, InputRefAndConst) {
  NodeData named;
  named.input_name = "x";
  EXPECT_EQ(run(node_of(NodeType::InputRef, named), "{}", R"({"x":"hi"})"), R"("hi")");
  EXPECT_EQ(
      run(node_of(NodeType::InputRef, named), "{}"),
      R"({"type":"Runtime","kind":"UndefinedVariable","message":"Input 'x' not found","node_id":"n"})");
  EXPECT_EQ(
      run(node_of(NodeType::InputRef), "{}"),
      R"({"type":"Runtime","kind":"InternalError","message":"InputRef missing input_name","node_id":"n"})");

  NodeData constant;
  constant.value = Value(0);
  EXPECT_EQ(run(node_of(NodeType::Const, constant), "{}"), R"({"_type":"Decimal","value":"0"})");
  EXPECT_EQ(
      run(node_of(NodeType::Const), "{}"),
      R"({"type":"Runtime","kind":"InternalError","message":"Const missing value","node_id":"n"})");
}

}  // namespace
}  // namespace korvel::nodes
