// Port tables, ArrayBuilder port indices, enumeration names and ValueType::matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "program/ports.h"
#include "program/records.h"
#include "value/json.h"

namespace korvel {
namespace {

// The sizes pin each port table; the Coalesce, Reduce and Join lists are compared in full, so
// their order is checked as well as their count.
TEST(PortsTest, TableSizesAndOrder) {
  const NodeData data;
  // With a default NodeData, InputRef has no ports, through the overload that also takes the
  // node's data.
  EXPECT_TRUE(valid_input_ports(NodeType::InputRef, data).empty());
  EXPECT_TRUE(valid_input_ports(NodeType::Const).empty());
  EXPECT_EQ(valid_input_ports(NodeType::Expr).size(), 19u);
  EXPECT_EQ(valid_input_ports(NodeType::ObjectBuilder).size(), 23u);
  EXPECT_EQ(valid_input_ports(NodeType::ArrayBuilder).size(), 13u);
  EXPECT_EQ(valid_input_ports(NodeType::Lambda).size(), 14u);
  const auto coalesce = valid_input_ports(NodeType::Coalesce);
  EXPECT_EQ(
      std::vector<std::string_view>(coalesce.begin(), coalesce.end()),
      (std::vector<std::string_view>{"value", "value0", "value1", "value2", "value3", "value4"}));
  const auto reduce = valid_input_ports(NodeType::Reduce);
  EXPECT_EQ(std::vector<std::string_view>(reduce.begin(), reduce.end()),
            (std::vector<std::string_view>{"array", "lambda", "initial"}));
  const auto join = required_input_ports(NodeType::Join);
  EXPECT_EQ(std::vector<std::string_view>(join.begin(), join.end()),
            (std::vector<std::string_view>{"left", "right"}));
  // "f" is among Expr's 19 ports but not among Lambda's 14.
  EXPECT_TRUE(is_valid_input_port(NodeType::Expr, "f"));
  EXPECT_FALSE(is_valid_input_port(NodeType::Lambda, "f"));
}

// A type missing from this table must have no required ports, so giving any type a required port
// means adding a row here.
TEST(PortsTest, EveryRequiredPortIsValid) {
  const std::vector<std::pair<NodeType, std::vector<std::string_view>>> required = {
      {NodeType::Output, {"value"}},       {NodeType::IfElse, {"condition"}},
      {NodeType::Match, {"value"}},        {NodeType::Map, {"array"}},
      {NodeType::Filter, {"array"}},       {NodeType::Reduce, {"array"}},
      {NodeType::Find, {"array"}},         {NodeType::SortBy, {"array"}},
      {NodeType::GroupBy, {"array"}},      {NodeType::Flatten, {"array"}},
      {NodeType::Join, {"left", "right"}}, {NodeType::Try, {"value"}}};
  // Walks every NodeType by casting 0 to kNodeTypeCount - 1, which needs the enumerators to run
  // from zero without gaps; the ValueType loops below do the same.
  for (std::size_t t = 0; t < kNodeTypeCount; ++t) {
    const auto type = static_cast<NodeType>(t);
    const auto ports = required_input_ports(type);
    const auto row = std::find_if(required.begin(), required.end(),
                                  [&](const auto& r) { return r.first == type; });
    const std::vector<std::string_view> expected =
        row == required.end() ? std::vector<std::string_view>{} : row->second;
    EXPECT_EQ(std::vector<std::string_view>(ports.begin(), ports.end()), expected)
        << node_type_name(type);
    // For every type the required ports are a subset of the valid ones.
    for (const std::string_view port : ports)
      EXPECT_TRUE(is_valid_input_port(type, port));
  }
}

TEST(PortsTest, ArrayBuilderIndices) {
  // Digits only, with at most one leading '+' and leading zeros allowed ("01" is 1); a lone sign,
  // a minus, spaces, fractions and names give no index. The largest row, 2^64 - 1, is accepted and
  // one more overflows to no index, so these rows assume a 64-bit std::size_t.
  const std::vector<std::pair<std::string_view, std::optional<std::size_t>>> rows = {
      {"0", 0},
      {"9", 9},
      {"10", 10},
      {"+1", 1},
      {"01", 1},
      {"", {}},
      {"+", {}},
      {"-1", {}},
      {" 1", {}},
      {"1 ", {}},
      {"item0", {}},
      {"element", {}},
      {"1.0", {}},
      {"++1", {}},
      {"18446744073709551615", std::size_t{18446744073709551615ULL}},
      {"18446744073709551616", {}}};
  for (const auto& [port, index] : rows)
    EXPECT_EQ(array_builder_index(port), index) << port;
  // Of the valid ports, exactly "0" to "9" carry indices, in table order.
  std::vector<std::size_t> indexed;
  // ArrayBuilder has 13 valid ports; the 3 that are not "0" to "9" must not parse as indices.
  for (const std::string_view port : valid_input_ports(NodeType::ArrayBuilder)) {
    if (auto index = array_builder_index(port)) indexed.push_back(*index);
  }
  EXPECT_EQ(indexed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Round-tripping every enumerator catches a name table out of step with the enum; names compare
// exactly, so a change of case, spacing or underscore, and the empty name, are rejected.
TEST(EnumTest, NamesRoundTripExactly) {
  for (std::size_t i = 0; i < kNodeTypeCount; ++i) {
    const auto type = static_cast<NodeType>(i);
    EXPECT_EQ(node_type_from_name(node_type_name(type)), type);
  }
  for (std::size_t i = 0; i < kValueTypeCount; ++i) {
    const auto type = static_cast<ValueType>(i);
    EXPECT_EQ(value_type_from_name(value_type_name(type)), type);
  }
  EXPECT_EQ(node_type_name(NodeType::IfElse), "IfElse");
  EXPECT_EQ(value_type_name(ValueType::DateTime), "DateTime");
  EXPECT_EQ(sort_direction_from_name("desc"), SortDirection::Desc);
  for (const std::string_view bad : {"inputRef", "INPUTREF", "InputRef ", "Input_Ref", ""}) {
    EXPECT_FALSE(node_type_from_name(bad)) << bad;
  }
  EXPECT_FALSE(value_type_from_name("number"));
  EXPECT_FALSE(sort_direction_from_name("DESC"));
  EXPECT_FALSE(sort_direction_from_name("ascending"));
}

// Each JSON text is tried against every ValueType, so a type accepting one value too many fails as
// surely as one accepting too few.
TEST(ValueTypeTest, Matches) {
  const auto read = [](std::string_view text) { return json::parse_value(text).value(); };
  struct Row {
    std::string json;
    std::vector<ValueType> types;  // the declared types besides Any that accept it
  };
  // Plain numbers and a tagged Decimal match both Number and Decimal; a date-time text stays a
  // String, and only the tagged form is a DateTime.
  const std::vector<Row> rows = {
      {"null", {ValueType::Null}},
      {"true", {ValueType::Boolean}},
      {"1", {ValueType::Number, ValueType::Decimal}},
      {"1.50", {ValueType::Number, ValueType::Decimal}},
      {R"({"_type":"Decimal","value":"5"})", {ValueType::Number, ValueType::Decimal}},
      {R"("5")", {ValueType::String}},
      {R"({"_type":"DateTime","value":"2024-03-01T10:00:00+00:00"})", {ValueType::DateTime}},
      {R"("2024-03-01T10:00:00+00:00")", {ValueType::String}},
      {"[]", {ValueType::Array}},
      {"{}", {ValueType::Object}},
  };
  for (const Row& row : rows) {
    const Value value = read(row.json);
    for (std::size_t t = 0; t < kValueTypeCount; ++t) {
      const auto type = static_cast<ValueType>(t);
      // Any accepts every value, so the rows never list it.
      const bool expected = type == ValueType::Any ||
                            std::find(row.types.begin(), row.types.end(), type) != row.types.end();
      EXPECT_EQ(value_type_matches(type, value), expected)
          << row.json << " " << value_type_name(type);
    }
  }
}

}  // namespace
}  // namespace korvel
