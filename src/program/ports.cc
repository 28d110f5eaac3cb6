// ports.cc: the valid and required input port tables of every node type.
#include "program/ports.h"

#include <algorithm>
#include <array>
#include <limits>

#include "support/digits.h"

namespace korvel {
namespace {

using Ports = std::span<const std::string_view>;

constexpr std::array<std::string_view, 1> kValue = {"value"};
constexpr std::array<std::string_view, 19> kExprPorts = {
    "a", "b", "c", "d",     "e",    "f",     "g",   "h",     "i",   "j",
    "x", "y", "z", "value", "item", "index", "acc", "input", "data"};
constexpr std::array<std::string_view, 3> kIfElsePorts = {"condition", "then", "else"};
constexpr std::array<std::string_view, 6> kCoalescePorts = {"value",  "value0", "value1",
                                                            "value2", "value3", "value4"};
constexpr std::array<std::string_view, 23> kObjectBuilderPorts = {
    "a", "b",     "c",    "d",    "e",      "f",  "g",    "h",    "i",      "j",      "x",    "y",
    "z", "value", "item", "data", "result", "id", "name", "type", "status", "amount", "total"};
constexpr std::array<std::string_view, 13> kArrayBuilderPorts = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "element", "item", "value"};
constexpr std::array<std::string_view, 2> kArrayLambda = {"array", "lambda"};
constexpr std::array<std::string_view, 3> kReducePorts = {"array", "lambda", "initial"};
constexpr std::array<std::string_view, 1> kArray = {"array"};
constexpr std::array<std::string_view, 2> kJoinPorts = {"left", "right"};
constexpr std::array<std::string_view, 14> kLambdaPorts = {
    "a", "b", "c", "d", "e", "x", "y", "z", "item", "index", "acc", "value", "key", "element"};
constexpr std::array<std::string_view, 2> kTryPorts = {"value", "fallback"};
constexpr std::array<std::string_view, 1> kCondition = {"condition"};

// Indexed by NodeType, in declared order.
constexpr std::array<Ports, kNodeTypeCount> kValidPorts = {
    Ports{},              // InputRef
    Ports{},              // Const
    kValue,               // Output
    kExprPorts,           // Expr
    kIfElsePorts,         // IfElse
    kCoalescePorts,       // Coalesce
    kValue,               // Match
    kObjectBuilderPorts,  // ObjectBuilder
    kArrayBuilderPorts,   // ArrayBuilder
    kArrayLambda,         // Map
    kArrayLambda,         // Filter
    kReducePorts,         // Reduce
    kArrayLambda,         // Find
    kArray,               // SortBy
    kArray,               // GroupBy
    kJoinPorts,           // Join
    kArray,               // Flatten
    kLambdaPorts,         // Lambda
    kTryPorts,            // Try
};

constexpr std::array<Ports, kNodeTypeCount> kRequiredPorts = {
    Ports{},     // InputRef
    Ports{},     // Const
    kValue,      // Output
    Ports{},     // Expr
    kCondition,  // IfElse
    Ports{},     // Coalesce
    kValue,      // Match
    Ports{},     // ObjectBuilder
    Ports{},     // ArrayBuilder
    kArray,      // Map
    kArray,      // Filter
    kArray,      // Reduce
    kArray,      // Find
    kArray,      // SortBy
    kArray,      // GroupBy
    kJoinPorts,  // Join
    kArray,      // Flatten
    Ports{},     // Lambda
    kValue,      // Try
};

}  // namespace

std::span<const std::string_view> valid_input_ports(NodeType type, const NodeData& /*data*/) {
  return valid_input_ports(type);
}

std::span<const std::string_view> valid_input_ports(NodeType type) {
  return kValidPorts[static_cast<std::size_t>(type)];
}

std::span<const std::string_view> required_input_ports(NodeType type) {
  return kRequiredPorts[static_cast<std::size_t>(type)];
}

bool is_valid_input_port(NodeType type, std::string_view port) {
  const Ports ports = valid_input_ports(type);
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

std::optional<std::size_t> array_builder_index(std::string_view port) {
  return support::read_unsigned(port, std::numeric_limits<std::size_t>::max());
}

}  // namespace korvel
