// Reading program documents: defaults, null, unknown and repeated keys, wrong types, exact
// spellings, config variant choice, one JSON value per text and the nesting bound.
#include <gtest/gtest.h>

#include <string>

#include "program/reader.h"
#include "value/json.h"

namespace korvel {
namespace {

// A document with one node of the given JSON and the given edges; `extra` adds root keys.
std::string doc(const std::string& node, const std::string& edges = "[]",
                const std::string& extra = "") {
  // `extra` is inserted just before "nodes", so it must end with a comma; the output node id is
  // always "a", the id the node helpers use.
  return R"({"specVersion":"1.0","id":"p","name":"n",)" + extra + R"("nodes":[)" + node +
         R"(],"edges":)" + edges + R"(,"outputNodeId":"a"})";
}
// Builds a Const node "a"; the reader keeps data keys whatever the node type, so any key can be
// tried on it.
std::string node_with_data(const std::string& data) {
  return R"({"id":"a","type":"Const","data":)" + data + "}";
}
std::string node_with_config(const std::string& config) {
  return node_with_data(R"({"config":)" + config + "}");
}

// On failure this records the document and error text as a test failure and returns an empty
// Program instead of taking the failed Result's value.
Program read_ok(const std::string& text) {
  Result<Program> program = read_program(text);
  EXPECT_TRUE(program.ok()) << text << "\n" << program.error().to_string();
  return program.ok() ? std::move(program).value() : Program{};
}

std::string json_of(const Value& value) {
  return json::to_json(value);
}

// One Expr node carries every NodeData key, so each key is read whatever the node type.
TEST(ReadProgramTest, ReadsEveryRecordAndKey) {
  const Program p = read_ok(R"({
    "specVersion": "1.1", "id": "calc", "name": "Calc", "description": "d",
    "inputs": [{"name": "x", "type": "Number", "required": false, "description": "the x"},
               {"name": "y", "type": "DateTime"}],
    "nodes": [
      {"id": "a", "type": "InputRef", "data": {"input_name": "x"},
       "metadata": {"label": "A", "description": "first"}},
      {"id": "b", "type": "Expr", "data": {
         "expression": "a + 1", "ast_cache": "c", "value": 1.50, "input_name": "i", "key": "k",
         "direction": "DOWN", "cases": [{"pattern": null, "value": "v"}],
         "template": {"t": 1}, "left_key": "l", "right_key": "r", "join_type": "inner",
         "expr": "e", "config": {"input_ports": ["a"]}}}],
    "edges": [{"id": "e1", "source": "a", "sourceHandle": "o", "target": "b",
               "targetHandle": "a"}],
    "outputNodeId": "b"
  })");
  EXPECT_EQ(p.spec_version, "1.1");
  EXPECT_EQ(p.id, "calc");
  EXPECT_EQ(p.name, "Calc");
  // description is optional and present here.
  EXPECT_EQ(p.description, "d");
  ASSERT_EQ(p.inputs.size(), 2u);
  EXPECT_EQ(p.inputs[0].type, ValueType::Number);
  EXPECT_FALSE(p.inputs[0].required);
  EXPECT_EQ(p.inputs[0].description, "the x");
  EXPECT_EQ(p.inputs[1].type, ValueType::DateTime);
  // "required" is absent for y, so it defaults to true; x set false explicitly.
  EXPECT_TRUE(p.inputs[1].required);
  EXPECT_FALSE(p.inputs[1].description);
  ASSERT_EQ(p.nodes.size(), 2u);
  EXPECT_EQ(p.nodes[0].type, NodeType::InputRef);
  // metadata is an optional record whose label and description read as given.
  EXPECT_EQ(p.nodes[0].metadata->label, "A");
  EXPECT_EQ(p.nodes[0].metadata->description, "first");
  const NodeData& d = p.nodes[1].data;
  EXPECT_EQ(d.expression, "a + 1");
  EXPECT_EQ(d.ast_cache, "c");
  // The plain number 1.50 becomes a Decimal printed as "1.5", losing its trailing zero, unlike the
  // tagged Decimal read further down.
  EXPECT_EQ(json_of(*d.value), R"({"_type":"Decimal","value":"1.5"})");
  EXPECT_EQ(d.input_name, "i");
  EXPECT_EQ(d.key, "k");
  EXPECT_EQ(d.direction, "DOWN");  // any string: not a SortDirection
  ASSERT_EQ(d.cases->size(), 1u);
  EXPECT_TRUE((*d.cases)[0].pattern.is_null());
  // Numbers nested inside a template are read as Decimals too.
  EXPECT_EQ(json_of(*d.template_value), R"({"t":{"_type":"Decimal","value":"1"}})");
  EXPECT_EQ(d.left_key, "l");
  EXPECT_EQ(d.right_key, "r");
  EXPECT_EQ(d.join_type, "inner");
  EXPECT_EQ(d.expr, "e");
  // A config holding input_ports reads as ExprConfig.
  EXPECT_EQ(std::get<ExprConfig>(*d.config).input_ports, std::vector<std::string>{"a"});
  ASSERT_EQ(p.edges.size(), 1u);
  EXPECT_EQ(p.edges[0].source_handle, "o");
  EXPECT_EQ(p.edges[0].target_handle, "a");
  EXPECT_EQ(p.output_node_id, "b");
}

TEST(ReadProgramTest, AbsentAndNullKeys) {
  // No inputs, no data, no sourceHandle, no description, no metadata.
  const Program p = read_ok(doc(R"({"id":"a","type":"Const"})",
                                R"([{"id":"e","source":"a","target":"a","targetHandle":"v"}])"));
  EXPECT_TRUE(p.inputs.empty());
  EXPECT_FALSE(p.description);
  // An absent sourceHandle defaults to "out".
  EXPECT_EQ(p.edges[0].source_handle, "out");
  const NodeData& d = p.nodes[0].data;
  // Every optional data field stays empty when the node has no data key.
  EXPECT_FALSE(d.expression || d.ast_cache || d.value || d.input_name || d.key || d.direction ||
               d.cases || d.template_value || d.left_key || d.right_key || d.join_type || d.expr ||
               d.config);
  // Without a metadata key there is no metadata record at all.
  EXPECT_FALSE(p.nodes[0].metadata);

  // null is absent for optional keys, values included.
  const Program q =
      read_ok(doc(R"({"id":"a","type":"Const","metadata":null,"data":{"value":null,"template":null,
             "expression":null,"cases":null,"config":null}})",
                  "[]", R"("description":null,)"));
  // Optional keys given null read as absent, just as if they were left out.
  EXPECT_FALSE(q.description);
  EXPECT_FALSE(q.nodes[0].metadata);
  EXPECT_FALSE(q.nodes[0].data.value);
  EXPECT_FALSE(q.nodes[0].data.template_value);
  EXPECT_FALSE(q.nodes[0].data.expression);
  EXPECT_FALSE(q.nodes[0].data.cases);
  // A null config gives no variant at all, not an empty Expr config.
  EXPECT_FALSE(q.nodes[0].data.config);

  // A value of 0 is the decimal zero; a tagged decimal keeps its scale.
  EXPECT_EQ(json_of(*read_ok(doc(node_with_data(R"({"value":0})"))).nodes[0].data.value),
            R"({"_type":"Decimal","value":"0"})");
  // A tagged Decimal keeps "1.50" as written, scale included.
  EXPECT_EQ(json_of(*read_ok(doc(node_with_data(R"({"value":{"_type":"Decimal","value":"1.50"}})")))
                         .nodes[0]
                         .data.value),
            R"({"_type":"Decimal","value":"1.50"})");
}

// Unknown keys are skipped in the root, in nodes and their data, config and metadata, in edges and
// in inputs, whatever the shape of their values.
TEST(ReadProgramTest, SkipsUnknownKeysAtEveryLevel) {
  const Program p = read_ok(R"({"version": 2, "specVersion":"1.0","id":"p","name":"n",
    "nodes":[{"id":"a","type":"Const","position":{"x":1,"y":[2,{"z":null}]},
              "data":{"config":{"path":"k","extra":[true,false]},"other":"x"},
              "metadata":{"label":"l","color":"red"}}],
    "edges":[{"id":"e","source":"a","target":"a","targetHandle":"v","style":{}}],
    "inputs":[{"name":"x","type":"Any","ui":1}],
    "outputNodeId":"a"})");
  // The unknown "extra" key does not stop the config reading as SortByConfig.
  EXPECT_EQ(std::get<SortByConfig>(*p.nodes[0].data.config).path, "k");
  // An escaped key reads as its unescaped name.
  EXPECT_EQ(read_ok(doc(R"({"i\u0064":"a","type":"Const"})")).nodes[0].id, "a");
}

// Keys inside a match case may come in any order.
TEST(ReadProgramTest, MatchCases) {
  const Program p = read_ok(doc(
      node_with_data(R"({"cases":[{"pattern":null,"value":null},{"value":2,"pattern":[1]}]})")));
  const std::vector<MatchCase>& cases = *p.nodes[0].data.cases;
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_TRUE(cases[0].pattern.is_null());  // required value keys: null is the null value
  EXPECT_TRUE(cases[0].value.is_null());
  // The pattern [1] keeps its array shape, with its number read as a Decimal.
  EXPECT_EQ(json_of(cases[1].pattern), R"([{"_type":"Decimal","value":"1"}])");
}

// Which variant a config object reads as, shown as a short text.
std::string config_form(const NodeConfig& config) {
  // One overload per NodeConfig alternative; std::visit does not compile unless every alternative
  // is handled, so a new variant needs an overload here.
  struct Show {
    std::string operator()(const InputRefConfig& c) { return "InputRef " + c.input_name; }
    std::string operator()(const MatchConfig& c) {
      // The default shows only when set; {"default":null} leaves it unset, as the "Match 0" row
      // expects.
      return "Match " + std::to_string(c.cases.size()) +
             (c.default_value ? " default " + json::to_json(*c.default_value) : "");
    }
    std::string operator()(const ObjectBuilderConfig& c) {
      return "ObjectBuilder " + std::to_string(c.properties.size());
    }
    std::string operator()(const ArrayBuilderConfig& c) {
      return "ArrayBuilder " + std::to_string(c.size);
    }
    std::string operator()(const LambdaConfig& c) {
      // A null expr prints nothing, so that row expects "Lambda 0".
      return "Lambda " + std::to_string(c.params.size()) + (c.expr ? " " + *c.expr : "");
    }
    std::string operator()(const SortByConfig& c) {
      return "SortBy " + c.path + " " + std::string(sort_direction_name(c.direction));
    }
    std::string operator()(const GroupByConfig& c) { return "GroupBy " + c.path; }
    std::string operator()(const JoinConfig& c) { return "Join " + c.left_key + " " + c.right_key; }
    std::string operator()(const ExprConfig& c) {
      std::string text = "Expr";
      for (const std::string& port : c.input_ports)
        text += " " + port;
      return text;
    }
    // Entries print in stored order, which the rows expect to be sorted by key with the last
    // repeat kept.
    std::string operator()(const GenericConfig& c) {
      std::string text = "Generic";
      for (const ObjectEntry& entry : c.entries)
        text += " " + entry.first + "=" + json::to_json(entry.second);
      return text;
    }
  };
  return std::visit(Show{}, config);
}

// One parameterized row: the config JSON and the config_form text it must produce.
struct ConfigCase {
  std::string config;
  std::string form;
};

class ConfigVariantTest : public testing::TestWithParam<ConfigCase> {};

// From the rows, InputRef is tried before Match and SortBy, and SortBy before GroupBy; Expr takes
// any object whose input_ports, if present, is a single well-formed array, and Generic takes what
// is left.
TEST_P(ConfigVariantTest, ChoosesTheFirstVariantThatFits) {
  const Program p = read_ok(doc(node_with_config(GetParam().config)));
  ASSERT_TRUE(p.nodes.size() == 1 && p.nodes[0].data.config);
  EXPECT_EQ(config_form(*p.nodes[0].data.config), GetParam().form) << GetParam().config;
}

// A variant fails on a key of the wrong type, a repeated key, or a missing partner key (left_key
// without right_key). size must be a whole number from 0 to 2^64 - 1. direction, when given, must
// spell a SortDirection exactly ("desc", not "DESC"); otherwise, or when it is null, GroupBy,
// which reads no direction, takes the object.
INSTANTIATE_TEST_SUITE_P(
    Configs, ConfigVariantTest,
    testing::ValuesIn(std::vector<ConfigCase>{
        {R"({"input_name":"x"})", "InputRef x"},
        {R"({"input_name":"x","cases":[]})", "InputRef x"},  // a string input_name wins
        {R"({"input_name":"x","path":1,"size":"no"})", "InputRef x"},
        {R"({"cases":[{"pattern":1,"value":"one"}],"default":"other"})",
         R"(Match 1 default "other")"},
        {R"({"cases":[],"default":null})", "Match 0"},
        {R"({"properties":["a","b"]})", "ObjectBuilder 2"},
        {R"({"size":18446744073709551615})", "ArrayBuilder 18446744073709551615"},
        {R"({"params":["a"],"expr":"a"})", "Lambda 1 a"},
        {R"({"params":[],"expr":null})", "Lambda 0"},
        {R"({"path":"a"})", "SortBy a asc"},  // never GroupBy when SortBy fits
        {R"({"path":"a","direction":"desc"})", "SortBy a desc"},
        {R"({"path":"a","direction":"DESC"})", "GroupBy a"},
        {R"({"path":"a","direction":null})", "GroupBy a"},  // a defaulted key takes no null
        {R"({"left_key":"l","right_key":"r"})", "Join l r"},
        {R"({})", "Expr"},
        {R"({"input_ports":["x","y"],"other":1})", "Expr x y"},
        // A variant with a malformed or repeated key does not fit; later ones are tried.
        {R"({"input_name":1})", "Expr"},
        {R"({"input_name":"a","input_name":"b"})", "Expr"},
        {R"({"cases":[{"pattern":1}]})", "Expr"},
        {R"({"cases":[{"pattern":{"_type":"Decimal","value":"x"},"value":1}]})", "Expr"},
        {R"({"cases":[],"cases":[]})", "Expr"},
        {R"({"properties":["a",1]})", "Expr"},
        {R"({"size":-1})", "Expr"},
        {R"({"size":1.5})", "Expr"},
        {R"({"size":18446744073709551616})", "Expr"},
        {R"({"params":"a"})", "Expr"},
        {R"({"left_key":"l"})", "Expr"},
        {R"({"path":"a","path":"b"})", "Expr"},
        // Generic only for a malformed input_ports; its keys ordered, the last repeat kept.
        {R"({"input_ports":5,"b":1,"a":[2],"b":"last"})",
         R"(Generic a=[{"_type":"Decimal","value":"2"}] b="last" input_ports={"_type":"Decimal","value":"5"})"},
        {R"({"input_ports":null})", "Generic input_ports=null"},
        {R"({"input_ports":["a"],"input_ports":["b"]})", R"(Generic input_ports=["b"])"},
    }));

// One document that must fail, with the error kind and message it must give; `name` becomes the
// instantiated test's name.
struct BadDocument {
  std::string name;
  std::string text;
  ValidationErrorKind kind;
  std::string message;  // the whole message, or a part of it for simdjson's own texts
  // When false, `message` need only occur somewhere in the error text, and an empty part then
  // checks the kind alone.
  bool exact = true;
};

class BadDocumentTest : public testing::TestWithParam<BadDocument> {};

// Every failure must be a ValidationError, JSON syntax errors included, which use the InvalidJson
// kind.
TEST_P(BadDocumentTest, FailsNamingTheProblem) {
  const BadDocument& c = GetParam();
  Result<Program> program = read_program(c.text);
  ASSERT_FALSE(program.ok()) << c.text;
  // as_validation gives null for any other error, and that fails here before the kind is read.
  const ValidationError* error = program.error().as_validation();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, c.kind) << error->message;
  // Exact rows compare the whole message.
  if (c.exact) {
    EXPECT_EQ(error->message, c.message);
  } else {
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  }
}

// Short names for the two kinds the rows use.
constexpr auto kSchema = ValidationErrorKind::InvalidSchema;
constexpr auto kJson = ValidationErrorKind::InvalidJson;

// `levels` nested empty arrays: nested(2) is "[[]]".
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// Schema errors give a path from $ with the expected and found types; JSON errors cover broken
// text, text after the root object and nesting past the bound. In TrailingObject, doc yields 107
// bytes, so after the space the stray '{' sits at zero-based byte 108. Depth: the root is level 1,
// nodes 2, the node 3, its data 4 and a config 5, so 128 levels allow 127 arrays under a root key,
// 124 as a value and 123 inside a config entry; each TooDeep row uses one more. The last lambda
// turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Documents, BadDocumentTest,
    testing::ValuesIn(std::vector<BadDocument>{
        {"InputsNull", doc(R"({"id":"a","type":"Const"})", "[]", R"("inputs":null,)"), kSchema,
         "wrong type at $.inputs: expected an array, found null"},
        {"MissingTargetHandle",
         doc(R"({"id":"a","type":"Const"})", R"([{"id":"e","source":"a","target":"a"}])"), kSchema,
         R"(missing required key "targetHandle" at $.edges[0])"},
        {"SourceHandleNull",
         doc(R"({"id":"a","type":"Const"})",
             R"([{"id":"e","source":"a","sourceHandle":null,"target":"a","targetHandle":"v"}])"),
         kSchema, "wrong type at $.edges[0].sourceHandle: expected a string, found null"},
        {"NodeTypeCase", doc(R"({"id":"a","type":"inputRef"})"), kSchema,
         R"(unknown node type "inputRef" at $.nodes[0].type; expected one of "InputRef", "Const", )"
         R"("Output", "Expr", "IfElse", "Coalesce", "Match", "ObjectBuilder", "ArrayBuilder", )"
         R"("Map", "Filter", "Reduce", "Find", "SortBy", "GroupBy", "Join", "Flatten", )"
         R"("Lambda", "Try")"},
        {"ValueTypeCase",
         doc(R"({"id":"a","type":"Const"})", "[]", R"("inputs":[{"name":"x","type":"number"}],)"),
         kSchema,
         R"(unknown value type "number" at $.inputs[0].type; expected one of "Any", "Null", )"
         R"("Boolean", "Number", "Decimal", "String", "DateTime", "Array", "Object")"},
        {"InputRequiredNotBool",
         doc(R"({"id":"a","type":"Const"})", "[]",
             R"("inputs":[{"name":"x","type":"Any","required":"yes"}],)"),
         kSchema, "wrong type at $.inputs[0].required: expected a boolean, found string"},
        {"InputRequiredNull",
         doc(R"({"id":"a","type":"Const"})", "[]",
             R"("inputs":[{"name":"x","type":"Any","required":null}],)"),
         kSchema, "wrong type at $.inputs[0].required: expected a boolean, found null"},
        {"MatchCaseWithoutValue", doc(node_with_data(R"({"cases":[{"pattern":1}]})")), kSchema,
         R"(missing required key "value" at $.nodes[0].data.cases[0])"},
        {"RepeatedNodeId", doc(R"({"id":"a","type":"Const","id":"b"})"), kSchema,
         R"(repeated key "id" at $.nodes[0])"},
        {"RepeatedRootKey", doc(R"({"id":"a","type":"Const"})", "[]", R"("name":"again",)"),
         kSchema, R"(repeated key "name" at $)"},
        {"RepeatedDataKey", doc(node_with_data(R"({"key":"a","key":"b"})")), kSchema,
         R"(repeated key "key" at $.nodes[0].data)"},
        {"MissingRootKey",
         R"({"specVersion":"1.0","id":"p","name":"n","edges":[],"outputNodeId":"a"})", kSchema,
         R"(missing required key "nodes" at $)"},
        {"MissingNodeType", doc(R"({"id":"a"})"), kSchema,
         R"(missing required key "type" at $.nodes[0])"},
        {"IdNotString", doc(R"({"id":1,"type":"Const"})"), kSchema,
         "wrong type at $.nodes[0].id: expected a string, found number"},
        {"DataNull", doc(R"({"id":"a","type":"Const","data":null})"), kSchema,
         "wrong type at $.nodes[0].data: expected an object, found null"},
        {"DataExpressionNumber", doc(node_with_data(R"({"expression":5})")), kSchema,
         "wrong type at $.nodes[0].data.expression: expected a string or null, found number"},
        {"NodesNotArray",
         R"({"specVersion":"1.0","id":"p","name":"n","nodes":{},"edges":[],"outputNodeId":"a"})",
         kSchema, "wrong type at $.nodes: expected an array, found object"},
        {"RecordAsArray", doc(R"(["a","Const"])"), kSchema,
         "wrong type at $.nodes[0]: expected an object, found array"},
        {"RootArray", "[]", kSchema, "wrong type at $: expected an object, found array"},
        {"ConfigString", doc(node_with_config(R"("a")")), kSchema,
         "no config variant fits $.nodes[0].data.config: expected an object, found string"},
        {"ConfigArray", doc(node_with_config("[1]")), kSchema,
         "no config variant fits $.nodes[0].data.config: expected an object, found array"},
        {"ConfigNumber", doc(node_with_config("1")), kSchema,
         "no config variant fits $.nodes[0].data.config: expected an object, found number"},
        {"ConfigGenericValueFails",
         doc(node_with_config(R"({"input_ports":1,"x":{"_type":"Decimal","value":"abc"}})")),
         kSchema, "no config variant fits $.nodes[0].data.config: ", false},
        {"BadTaggedValue", doc(node_with_data(R"({"value":{"_type":"Decimal","value":"x"}})")),
         kJson, " at $.nodes[0].data.value", false},
        {"TrailingObject", doc(R"({"id":"a","type":"Const"})") + " {}", kJson,
         "unexpected text after the program object at byte 108"},
        {"TrailingBrace", doc(R"({"id":"a","type":"Const"})") + "}", kJson,
         "unexpected text after the program object", false},
        {"TrailingWord", doc(R"({"id":"a","type":"Const"})") + "\n x", kJson,
         "unexpected text after the program object", false},
        {"Empty", "", kJson, "", false},
        {"OnlySpace", "  \n", kJson, "", false},
        {"Unclosed", R"({"specVersion":"1.0")", kJson, "", false},
        {"TrailingComma", R"({"specVersion":"1.0",})", kJson, "at byte", false},
        {"BadUtf8", doc(node_with_data("{\"expression\":\"\xC3\x28\"}")), kJson, "UTF-8", false},
        {"BadLiteralInUnknownKey", doc(R"({"id":"a","type":"Const","x":tru})"), kJson, "at byte",
         false},
        {"MissingCommaInUnknownKey", doc(R"({"id":"a","type":"Const","x":[1 2]})"), kJson,
         "at byte", false},
        {"BadNumberInUnknownKey", doc(R"({"id":"a","type":"Const","x":01})"), kJson, "at byte",
         false},
        // Broken text inside a config is a JSON failure, not a config that fits no variant.
        {"BadTextInConfig", doc(node_with_config(R"({"path":"a","x":[1 2]})")), kJson, "at byte",
         false},
        // The root object is level 1: 127 more levels read, 128 do not, wherever they are.
        {"TooDeepUnknownKey",
         doc(R"({"id":"a","type":"Const"})", "[]", R"("x":)" + nested(128) + ","), kJson, "",
         false},
        {"TooDeepValue", doc(node_with_data(R"({"value":)" + nested(125) + "}")), kJson, "", false},
        {"TooDeepConfig", doc(node_with_config(R"({"x":)" + nested(124) + "}")), kJson, "", false},
    }),
    [](const testing::TestParamInfo<BadDocument>& row) { return row.param.name; });

// The deepest documents that still read, each one level below its TooDeep row.
TEST(ReadProgramTest, NestingUpToTheBoundReads) {
  read_ok(doc(R"({"id":"a","type":"Const"})", "[]", R"("x":)" + nested(127) + ","));
  const Program p = read_ok(doc(node_with_data(R"({"value":)" + nested(124) + "}")));
  EXPECT_TRUE(p.nodes[0].data.value->is_array());
  // input_ports of 1 fits no typed variant, so this deep config is kept as GenericConfig.
  const Program q = read_ok(doc(node_with_config(R"({"input_ports":1,"x":)" + nested(123) + "}")));
  EXPECT_TRUE(std::holds_alternative<GenericConfig>(*q.nodes[0].data.config));
  read_ok(doc(node_with_config(R"({"x":)" + nested(123) + "}")));
}

TEST(ReadProgramTest, ReadingTwiceGivesTheSameProgram) {
  // The thread's parsers are reused; a failed read leaves nothing behind for the next one.
  const std::string text = doc(node_with_config(R"({"path":"a"})"));
  // A read that fails inside a config comes first, so any state it left in the reused parsers
  // would show up in the reads that follow.
  EXPECT_FALSE(read_program(doc(node_with_config(R"({"x":[1 2]})"))).ok());
  const Program first = read_ok(text);
  const Program second = read_ok(text);
  // Both reads must give the same config variant and contents, compared through their config_form
  // texts.
  EXPECT_EQ(config_form(*first.nodes[0].data.config), config_form(*second.nodes[0].data.config));
}

}  // namespace
}  // namespace korvel
