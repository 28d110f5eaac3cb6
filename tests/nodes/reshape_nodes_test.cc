// Tests for the reshaping node executors through execute_node: rows of {node type, node
// data, ports, expected value}, covering the data key defaults, absent and mistyped ports,
// stable ordering under "desc", grouping by text and the join defaults.
#include "nodes/reshape_nodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "value/json.h"

namespace korvel::nodes {
namespace {

// The node data keys that the reshaping nodes read.
struct Data {
  // Every key starts unset, so a row names only the keys it tests through designated initializers
  // and the node sees the rest as absent.
  std::optional<std::string> key = std::nullopt;
  std::optional<std::string> direction = std::nullopt;
  std::optional<std::string> left_key = std::nullopt;
  std::optional<std::string> right_key = std::nullopt;
  std::optional<std::string> join_type = std::nullopt;
};

struct Row {
  // Serves both as the printed description and as the test name, so it must be unique and use only
  // letters, digits and underscores.
  const char* name;
  NodeType type;
  Data data;
  std::string_view ports;     // JSON object of port name -> value
  std::string_view expected;  // JSON of the value
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Copies each data key onto a node with id "r" and runs it with a gas budget of 0; every row
// expects a value, so none of these nodes may need gas.
std::string run(const Row& row) {
  Node node;
  node.id = "r";
  node.type = row.type;
  node.data.key = row.data.key;
  node.data.direction = row.data.direction;
  node.data.left_key = row.data.left_key;
  node.data.right_key = row.data.right_key;
  node.data.join_type = row.data.join_type;
  const Value port_object = json::parse_value(row.ports).value();
  const PortValues ports(port_object.as_object()->begin(), port_object.as_object()->end());
  const Context context = Context::make(DateTime(), "c");
  Result<Value> value = execute_node(node, ports, ObjectMap{}, context, 0);
  // An error becomes its JSON text, so a failing row shows as a mismatched string instead of
  // stopping the test.
  return value.ok() ? json::to_json(*value) : value.error().to_json();
}

class ReshapeNodesTest : public testing::TestWithParam<Row> {};

TEST_P(ReshapeNodesTest, Produces) {
  // The expected text is parsed and rewritten, so its spacing need not match the writer's.
  EXPECT_EQ(run(GetParam()), json::to_json(json::parse_value(GetParam().expected).value()));
}

constexpr auto kSortBy = NodeType::SortBy;
constexpr auto kGroupBy = NodeType::GroupBy;
constexpr auto kJoin = NodeType::Join;
constexpr auto kFlatten = NodeType::Flatten;

// The third element lacks "age", so it exercises how a missing field sorts.
constexpr std::string_view kAges = R"({"array": [{"age": 30}, {"age": 25}, {"name": "x"}]})";
// Equal sort keys told apart by "n", to show that ties keep their input order.
constexpr std::string_view kTies = R"({"array": [{"k": 1, "n": "a"}, {"k": 1, "n": "b"}]})";
// Matching on "id" pairs only bob with the pro plan, matching on "uid" only ann; the expected rows
// show that where both sides share a field the right side's value is kept, e.g. uid 7 over bob's
// 8.
constexpr std::string_view kUsers =
    R"({"left": [{"id": 1, "uid": 7, "n": "ann"}, {"id": 2, "uid": 8, "n": "bob"}],
        "right": [{"id": 2, "uid": 7, "plan": "pro"}, {"id": 3, "uid": 9, "plan": "free"}]})";

// Rows to note: "DESC" in upper case sorts ascending; a number sorts before a string, so 10
// precedes "9"; "a.b" names a field, not a path; key "1" indexes into arrays and "z" lacks it, so
// it sorts first as null; GroupBy files 1 and "1" together under "1" but Decimal 1.0 under "1.0",
// and a missing key under "null"; a full join keeps unmatched rows from both sides; a left join
// with no right port returns the left array, non-objects included.
INSTANTIATE_TEST_SUITE_P(
    Table, ReshapeNodesTest,
    testing::Values(
        // SortBy: missing fields sort as null (first); "desc" reverses the stable result.
        Row{"sort_asc",
            kSortBy,
            {.key = "age"},
            kAges,
            R"([{"name": "x"}, {"age": 25}, {"age": 30}])"},
        Row{"sort_desc",
            kSortBy,
            {.key = "age", .direction = "desc"},
            kAges,
            R"([{"age": 30}, {"age": 25}, {"name": "x"}])"},
        Row{"sort_upper_desc_is_asc",
            kSortBy,
            {.key = "age", .direction = "DESC"},
            kAges,
            R"([{"name": "x"}, {"age": 25}, {"age": 30}])"},
        Row{"sort_ties_asc",
            kSortBy,
            {.key = "k"},
            kTies,
            R"([{"k": 1, "n": "a"}, {"k": 1, "n": "b"}])"},
        Row{"sort_ties_desc",
            kSortBy,
            {.key = "k", .direction = "desc"},
            kTies,
            R"([{"k": 1, "n": "b"}, {"k": 1, "n": "a"}])"},
        Row{"sort_no_key_desc_reverses",
            kSortBy,
            {.direction = "desc"},
            kAges,
            R"([{"name": "x"}, {"age": 25}, {"age": 30}])"},
        Row{"sort_mixed_variants",
            kSortBy,
            {.key = "k"},
            R"({"array": [{"k": "9"}, {"k": 10}]})",
            R"([{"k": 10}, {"k": "9"}])"},
        Row{"sort_dot_is_part_of_name",
            kSortBy,
            {.key = "a.b"},
            R"({"array": [{"a.b": 2, "a": {"b": 0}}, {"a.b": 1}]})",
            R"([{"a.b": 1}, {"a": {"b": 0}, "a.b": 2}])"},
        Row{"sort_arrays_by_position",
            kSortBy,
            {.key = "1"},
            R"({"array": [["x", 2], ["y", 1], "z"]})",
            R"(["z", ["y", 1], ["x", 2]])"},
        Row{"sort_object_port", kSortBy, {.key = "k"}, R"({"array": {"k": 1}})", "[]"},
        Row{"sort_absent_port", kSortBy, {.key = "k"}, "{}", "[]"},
        // GroupBy: groups in key order, elements in input order, grouped by text.
        Row{"group",
            kGroupBy,
            {.key = "t"},
            R"({"array": [{"t": "b"}, {"t": "a"}, {"t": "b"}, {}]})",
            R"({"a": [{"t": "a"}], "b": [{"t": "b"}, {"t": "b"}], "null": [{}]})"},
        Row{"group_by_text",
            kGroupBy,
            {.key = "t"},
            R"({"array": [{"t": 1}, {"t": "1"}, {"t": {"_type": "Decimal", "value": "1.0"}}]})",
            R"({"1": [{"t": 1}, {"t": "1"}],)"
            R"( "1.0": [{"t": {"_type": "Decimal", "value": "1.0"}}]})"},
        Row{"group_string_port", kGroupBy, {.key = "t"}, R"({"array": "abc"})", "{}"},
        Row{"group_absent_port", kGroupBy, {}, "{}", "{}"},
        // Join: keys default to "id" (the right key to the left key), the type to "inner".
        Row{"join_defaults",
            kJoin,
            {},
            kUsers,
            R"([{"id": 2, "n": "bob", "plan": "pro", "uid": 7}])"},
        Row{"join_left_key_for_both",
            kJoin,
            {.left_key = "uid"},
            kUsers,
            R"([{"id": 2, "n": "ann", "plan": "pro", "uid": 7}])"},
        Row{"join_full",
            kJoin,
            {.left_key = "uid", .join_type = "full"},
            kUsers,
            R"([{"id": 2, "n": "ann", "plan": "pro", "uid": 7}, {"id": 2, "n": "bob", "uid": 8},
                {"id": 3, "plan": "free", "uid": 9}])"},
        Row{"join_right_key",
            kJoin,
            {.left_key = "id", .right_key = "uid"},
            R"({"left": [{"id": 7, "a": 1}], "right": [{"uid": 7, "b": 2}]})",
            R"([{"a": 1, "b": 2, "id": 7, "uid": 7}])"},
        Row{"join_absent_right_left_type",
            kJoin,
            {.join_type = "left"},
            R"({"left": [{"id": 1}, 5]})",
            R"([{"id": 1}, 5])"},
        Row{"join_mistyped_side",
            kJoin,
            {.join_type = "full"},
            R"({"left": {"id": 1}, "right": [{"id": 1}]})",
            "[]"},
        // Flatten: one level only.
        Row{"flatten", kFlatten, {}, R"({"array": [1, [2, 3], [[4]], []]})", "[1, 2, 3, [4]]"},
        Row{"flatten_null", kFlatten, {}, R"({"array": null})", "[]"},
        Row{"flatten_absent_port", kFlatten, {}, "{}", "[]"}),
    [](const testing::TestParamInfo<Row>& param_info) {
      // Uses the row's name as the test's suffix.
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace korvel::nodes
