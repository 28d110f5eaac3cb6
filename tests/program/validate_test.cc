// Program::validate: each step with its kind and exact message, in the order the steps run.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "program/builder.h"
#include "program/index.h"
#include "program/validate.h"

namespace korvel {
namespace {

using testing_support::E;
using testing_support::make_program;
using testing_support::N;
using NT = NodeType;
using K = ValidationErrorKind;

// Const c feeding Output out: the smallest valid program.
const std::vector<N> kPair = {{"c", NT::Const}, {"out", NT::Output}};
// The edge into out's "value" port is what makes kPair valid; OutputNeedsValue shows that the same
// pair without it fails with MissingRequiredPort.
const std::vector<E> kPairEdge = {{"e0", "c", "out", "value"}};

// One table row. The final lambda of INSTANTIATE_TEST_SUITE_P turns name into the gtest parameter
// name, so each name must be unique and use only letters, digits or underscores.
struct Case {
  std::string name;
  Program program;
  // When kind is empty, the row must pass, and message and node_id are not checked.
  std::optional<K> kind;  // nothing: the program is valid
  std::string message;
  // Only node-scoped failures (duplicate node id, invalid or missing port) expect an id here.
  // Version, size, edge, output-node and cycle failures expect nullopt.
  std::optional<std::string> node_id;
};

// This fixture has no state; each row of the table below runs the single TEST_P once.
class ValidateTest : public testing::TestWithParam<Case> {};

TEST_P(ValidateTest, ReportsTheFirstFailure) {
  const Case& c = GetParam();
  // Both entry points are run: the member function, and the free function given a ProgramIndex
  // built from the same program. Every row must get the same outcome from both.
  const Status status = c.program.validate();
  // The index form gives the same answer.
  const Status indexed = validate_program(c.program, ProgramIndex(c.program));
  if (!c.kind) {
    // The streamed text is built only when the expectation fails, so error() is called only on a
    // status that is not ok.
    EXPECT_TRUE(status.ok()) << status.error().to_string();
    EXPECT_TRUE(indexed.ok());
    return;
  }
  // This is an ASSERT, so a passing status stops the row before error() is read.
  ASSERT_FALSE(status.ok());
  const ValidationError* error = status.error().as_validation();
  // as_validation gives null for an error that is not a validation error; stopping here keeps the
  // next lines from dereferencing it.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, *c.kind);
  EXPECT_EQ(error->message, c.message);
  EXPECT_EQ(error->node_id, c.node_id);
  ASSERT_FALSE(indexed.ok());
  // The whole error values are compared, not only kind and message, so the indexed form must match
  // in every field.
  EXPECT_EQ(indexed.error(), status.error());
}

// Returns count nodes in all: count - 1 Const nodes and out. For example, 1000 gives c0..c998 plus
// out. For count 0 or 1 the result is just out.
std::vector<N> many_nodes(std::size_t count) {
  // Const nodes c0..c{count-2} and the Output node, all ids distinct.
  std::vector<N> nodes;
  // Writing i + 1 < count instead of i < count - 1 keeps count 0 from wrapping the unsigned
  // subtraction into a huge loop.
  for (std::size_t i = 0; i + 1 < count; ++i)
    nodes.push_back({"c" + std::to_string(i), NT::Const});
  nodes.push_back({"out", NT::Output});
  return nodes;
}

// Takes the vector by value and appends, so a row can extend the shared kPair without changing it.
std::vector<N> with(std::vector<N> nodes, const std::vector<N>& more) {
  nodes.insert(nodes.end(), more.begin(), more.end());
  return nodes;
}
// The same helper for edges, used to add edges after kPairEdge's e0.
std::vector<E> with(std::vector<E> edges, const std::vector<E>& more) {
  edges.insert(edges.end(), more.begin(), more.end());
  return edges;
}

// This is the exact "Valid ports" list the Expr message prints, in the order printed ("z" comes
// before "value" and "item"). Messages are compared whole, so any change to the validator's port
// list or its order must be copied here.
const char kExprPorts[] =
    R"(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "x", "y", "z", "value", "item", )"
    R"("index", "acc", "input", "data"])";
// The Lambda counterpart of kExprPorts; it is also compared in print order.
const char kLambdaPorts[] =
    R"(["a", "b", "c", "d", "e", "x", "y", "z", "item", "index", "acc", "value", "key", )"
    R"("element"])";

// Rows are grouped by the step that fails, in the order validate runs. Each failing row also
// breaks a later step, which proves the earlier step reports first. For example, Nodes1001 has 999
// + 2 = 1001 nodes with c0 repeated and no edges, so out also lacks its "value" port, yet
// TooManyNodes is the reported error.
INSTANTIATE_TEST_SUITE_P(
    Steps, ValidateTest,
    testing::ValuesIn(std::vector<Case>{
        {"Valid10", make_program(kPair, kPairEdge, "out", "1.0"), std::nullopt, "", std::nullopt},
        {"Valid11", make_program(kPair, kPairEdge, "out", "1.1"), std::nullopt, "", std::nullopt},
        // 1. Version: whole-string comparison, reported as written.
        {"Version1", make_program(kPair, kPairEdge, "out", "1"), K::UnsupportedSpecVersion,
         "Unsupported spec version: 1", std::nullopt},
        {"Version100", make_program(kPair, kPairEdge, "out", "1.00"), K::UnsupportedSpecVersion,
         "Unsupported spec version: 1.00", std::nullopt},
        {"Version20", make_program(kPair, kPairEdge, "out", "2.0"), K::UnsupportedSpecVersion,
         "Unsupported spec version: 2.0", std::nullopt},
        {"VersionLeadingSpace", make_program(kPair, kPairEdge, "out", " 1.0"),
         K::UnsupportedSpecVersion, "Unsupported spec version:  1.0", std::nullopt},
        // 2. Size: 1000 nodes pass, 1001 fail before duplicate ids are looked for.
        {"Nodes1000", make_program(many_nodes(1000), {{"e0", "c0", "out", "value"}}, "out"),
         std::nullopt, "", std::nullopt},
        {"Nodes1001",
         make_program(with(many_nodes(999), {{"c0", NT::Const}, {"c0", NT::Const}}), {}, "out"),
         K::TooManyNodes, "Program has 1001 nodes, maximum is 1000", std::nullopt},
        // 3. Node ids: the first repeat in document order, before any edge check.
        {"DuplicateNode",
         make_program(with(kPair, {{"x", NT::Const}, {"out", NT::Const}, {"x", NT::Const}}),
                      {{"e0", "nowhere", "out", "value"}}, "out"),
         K::DuplicateNodeId, "Duplicate node ID: out", "out"},
        // 4. Edges, in document order; per edge: id, then source, then target.
        {"DuplicateEdgeBeforeUnknownSource",
         make_program(kPair, with(kPairEdge, {{"e0", "ghost", "out", "value"}}), "out"),
         K::DuplicateEdgeId, "Duplicate edge ID: e0", std::nullopt},
        {"UnknownSourceBeforeTarget",
         make_program(kPair, with(kPairEdge, {{"e1", "ghost", "phantom", "value"}}), "out"),
         K::InvalidEdgeReference, "Edge 'e1' references unknown source node: ghost", std::nullopt},
        {"UnknownTarget",
         make_program(kPair, with(kPairEdge, {{"e1", "c", "phantom", "value"}}), "out"),
         K::InvalidEdgeReference, "Edge 'e1' references unknown target node: phantom",
         std::nullopt},
        {"EdgesBeforeOutputNode", make_program(kPair, {{"e1", "c", "phantom", "value"}}, "missing"),
         K::InvalidEdgeReference, "Edge 'e1' references unknown target node: phantom",
         std::nullopt},
        // 5. Output node.
        {"Empty", make_program({}, {}, "out"), K::MissingOutputNode, "Output node not found: out",
         std::nullopt},
        {"OutputMissing", make_program(kPair, kPairEdge, "result"), K::MissingOutputNode,
         "Output node not found: result", std::nullopt},
        // 6. Cycles, before ports.
        {"SelfLoop",
         make_program(with(kPair, {{"x", NT::Expr}}), with(kPairEdge, {{"e1", "x", "x", "a"}}),
                      "out"),
         K::CycleDetected, "Program contains a cycle", std::nullopt},
        {"DetachedCycleOfThree",
         make_program(with(kPair, {{"x", NT::Expr}, {"y", NT::Expr}, {"z", NT::Expr}}),
                      with(kPairEdge,
                           {{"e1", "x", "y", "a"}, {"e2", "y", "z", "a"}, {"e3", "z", "x", "a"}}),
                      "out"),
         K::CycleDetected, "Program contains a cycle", std::nullopt},
        {"CycleBeforeBadPort",
         make_program(with(kPair, {{"x", NT::Expr}}),
                      with(kPairEdge, {{"e1", "c", "out", "bogus"}, {"e2", "x", "x", "a"}}), "out"),
         K::CycleDetected, "Program contains a cycle", std::nullopt},
        // 7. Ports.
        {"EdgeIntoConst",
         make_program(with(kPair, {{"k", NT::Const}}), with(kPairEdge, {{"e1", "c", "k", "value"}}),
                      "out"),
         K::InvalidPort, "Node 'k' (Const) does not accept input port 'value'. Valid ports: []",
         "k"},
        {"EdgeIntoInputRef",
         make_program(with(kPair, {{"in", NT::InputRef}}),
                      with(kPairEdge, {{"e1", "c", "in", "x"}}), "out"),
         K::InvalidPort, "Node 'in' (InputRef) does not accept input port 'x'. Valid ports: []",
         "in"},
        {"ExprPortK",
         make_program(with(kPair, {{"x", NT::Expr}}), with(kPairEdge, {{"e1", "c", "x", "k"}}),
                      "out"),
         K::InvalidPort,
         std::string("Node 'x' (Expr) does not accept input port 'k'. Valid ports: ") + kExprPorts,
         "x"},
        {"LambdaPortF",
         make_program(with(kPair, {{"l", NT::Lambda}}), with(kPairEdge, {{"e1", "c", "l", "f"}}),
                      "out"),
         K::InvalidPort,
         std::string("Node 'l' (Lambda) does not accept input port 'f'. Valid ports: ") +
             kLambdaPorts,
         "l"},
        {"ExprPortsAreCaseSensitive",
         make_program(with(kPair, {{"x", NT::Expr}}), with(kPairEdge, {{"e1", "c", "x", "A"}}),
                      "out"),
         K::InvalidPort,
         std::string("Node 'x' (Expr) does not accept input port 'A'. Valid ports: ") + kExprPorts,
         "x"},
        {"ArrayBuilderPort0",
         make_program(with(kPair, {{"arr", NT::ArrayBuilder}}),
                      with(kPairEdge, {{"e1", "c", "arr", "0"}}), "out"),
         std::nullopt, "", std::nullopt},
        {"ArrayBuilderPort10",
         make_program(with(kPair, {{"arr", NT::ArrayBuilder}}),
                      with(kPairEdge, {{"e1", "c", "arr", "10"}}), "out"),
         K::InvalidPort,
         R"(Node 'arr' (ArrayBuilder) does not accept input port '10'. Valid ports: ["0", "1", )"
         R"("2", "3", "4", "5", "6", "7", "8", "9", "element", "item", "value"])",
         "arr"},
        {"IfElseWithoutCondition",
         make_program({{"c", NT::Const}, {"if", NT::IfElse}},
                      {{"e1", "c", "if", "then"}, {"e2", "c", "if", "else"}}, "if"),
         K::MissingRequiredPort,
         "Node 'if' (IfElse) requires input port 'condition' but it is not connected", "if"},
        {"IfElseConditionOnly",
         make_program({{"c", NT::Const}, {"if", NT::IfElse}}, {{"e1", "c", "if", "condition"}},
                      "if"),
         std::nullopt, "", std::nullopt},
        {"JoinLeftOnly",
         make_program({{"c", NT::Const}, {"j", NT::Join}}, {{"e1", "c", "j", "left"}}, "j"),
         K::MissingRequiredPort,
         "Node 'j' (Join) requires input port 'right' but it is not connected", "j"},
        {"JoinNeither", make_program({{"c", NT::Const}, {"j", NT::Join}}, {}, "j"),
         K::MissingRequiredPort,
         "Node 'j' (Join) requires input port 'left' but it is not connected", "j"},
        {"InvalidPortBeforeRequiredPort",
         make_program({{"c", NT::Const}, {"j", NT::Join}}, {{"e1", "c", "j", "middle"}}, "j"),
         K::InvalidPort,
         R"(Node 'j' (Join) does not accept input port 'middle'. Valid ports: ["left", "right"])",
         "j"},
        {"EarlierNodeFirst",
         make_program({{"c", NT::Const}, {"m", NT::Map}, {"k", NT::Const}},
                      {{"e1", "c", "k", "value"}}, "c"),
         K::MissingRequiredPort,
         "Node 'm' (Map) requires input port 'array' but it is not connected", "m"},
        {"OutputNeedsValue", make_program(kPair, {}, "out"), K::MissingRequiredPort,
         "Node 'out' (Output) requires input port 'value' but it is not connected", "out"},
        {"TwoEdgesIntoOnePortPass",
         make_program(kPair, with(kPairEdge, {{"e1", "c", "out", "value"}}), "out"), std::nullopt,
         "", std::nullopt},
        {"UnreachableNodesPass",
         make_program(with(kPair, {{"x", NT::Expr}, {"k", NT::Const}}),
                      with(kPairEdge, {{"e1", "k", "x", "a"}, {"e2", "k", "x", "b"}}), "out"),
         std::nullopt, "", std::nullopt},
    }),
    [](const testing::TestParamInfo<Case>& row) { return row.param.name; });

}  // namespace
}  // namespace korvel
