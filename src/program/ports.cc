// ports.cc: the valid and required input port tables of every node type.
#include "program/ports.h"

#include <algorithm>
#include <array>
#include <limits>

#include "support/digits.h"

namespace korvel {
namespace {

using Ports = std::span<const std::string_view>;

// The tables are constexpr arrays of string_view over literals, so the spans handed out refer to
// static storage.
constexpr std::array<std::string_view, 1> kValuePort = {port::kValue};
// Each array's declared size must equal its initializer count. A larger size would
// value-initialize the extra entries to empty string_views, which would then match an empty
// targetHandle as a valid port.
constexpr std::array<std::string_view, 19> kExprPorts = {
    "a", "b", "c", "d",          "e",    "f",     "g",   "h",     "i",   "j",
    "x", "y", "z", port::kValue, "item", "index", "acc", "input", "data"};
constexpr std::array<std::string_view, 3> kIfElsePorts = {port::kCondition, port::kThen,
                                                          port::kElse};
// Coalesce accepts the plain "value" port and the numbered value0 to value4.
constexpr std::array<std::string_view, 6> kCoalescePorts = {port::kValue, "value0", "value1",
                                                            "value2",     "value3", "value4"};
constexpr std::array<std::string_view, 23> kObjectBuilderPorts = {
    "a",      "b",  "c",    "d",    "e",      "f",          "g",    "h",
    "i",      "j",  "x",    "y",    "z",      port::kValue, "item", "data",
    "result", "id", "name", "type", "status", "amount",     "total"};
// Of these names, only "0" to "9" read as indexes through array_builder_index. "element", "item"
// and "value" are valid here but carry no index.
constexpr std::array<std::string_view, 13> kArrayBuilderPorts = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "element", "item", port::kValue};
constexpr std::array<std::string_view, 2> kArrayLambda = {port::kArray, port::kLambda};
constexpr std::array<std::string_view, 3> kReducePorts = {port::kArray, port::kLambda,
                                                          port::kInitial};
constexpr std::array<std::string_view, 1> kArrayPort = {port::kArray};
constexpr std::array<std::string_view, 2> kJoinPorts = {port::kLeft, port::kRight};
constexpr std::array<std::string_view, 14> kLambdaPorts = {
    "a", "b", "c", "d", "e", "x", "y", "z", "item", "index", "acc", port::kValue, "key", "element"};
constexpr std::array<std::string_view, 2> kTryPorts = {port::kValue, port::kFallback};
constexpr std::array<std::string_view, 1> kConditionPort = {port::kCondition};

// Indexed by NodeType, in declared order.
constexpr std::array<Ports, kNodeTypeCount> kValidPorts = {
    Ports{},              // InputRef
    Ports{},              // Const
    kValuePort,           // Output
    kExprPorts,           // Expr
    kIfElsePorts,         // IfElse
    kCoalescePorts,       // Coalesce
    kValuePort,           // Match
    kObjectBuilderPorts,  // ObjectBuilder
    kArrayBuilderPorts,   // ArrayBuilder
    kArrayLambda,         // Map
    kArrayLambda,         // Filter
    kReducePorts,         // Reduce
    kArrayLambda,         // Find
    kArrayPort,           // SortBy
    kArrayPort,           // GroupBy
    kJoinPorts,           // Join
    kArrayPort,           // Flatten
    kLambdaPorts,         // Lambda
    kTryPorts,            // Try
};

// This table is in the same NodeType order as kValidPorts. Each entry is drawn from the same
// constants as that type's valid entry; for example, Join requires both left and right. A row
// missing at the end of either table would silently become an empty span, because std::array
// value-initializes missing elements.
constexpr std::array<Ports, kNodeTypeCount> kRequiredPorts = {
    Ports{},         // InputRef
    Ports{},         // Const
    kValuePort,      // Output
    Ports{},         // Expr
    kConditionPort,  // IfElse
    Ports{},         // Coalesce
    kValuePort,      // Match
    Ports{},         // ObjectBuilder
    Ports{},         // ArrayBuilder
    kArrayPort,      // Map
    kArrayPort,      // Filter
    kArrayPort,      // Reduce
    kArrayPort,      // Find
    kArrayPort,      // SortBy
    kArrayPort,      // GroupBy
    kJoinPorts,      // Join
    kArrayPort,      // Flatten
    Ports{},         // Lambda
    kValuePort,      // Try
};

}  // namespace

// The node data is ignored; the result depends only on the type.
std::span<const std::string_view> valid_input_ports(NodeType type, const NodeData& /*data*/) {
  return valid_input_ports(type);
}

std::span<const std::string_view> valid_input_ports(NodeType type) {
  // The enumerator's value indexes the table directly, so `type` must be a declared NodeType below
  // kNodeTypeCount.
  return kValidPorts[static_cast<std::size_t>(type)];
}

std::span<const std::string_view> required_input_ports(NodeType type) {
  return kRequiredPorts[static_cast<std::size_t>(type)];
}

bool is_valid_input_port(NodeType type, std::string_view port) {
  const Ports ports = valid_input_ports(type);
  // A linear scan with exact comparison. The longest table has 23 names, so this stays short.
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

std::optional<std::size_t> array_builder_index(std::string_view port) {
  // The limit passed is the size type's maximum, so only numbers that do not fit are rejected by
  // the bound.
  return support::read_unsigned(port, std::numeric_limits<std::size_t>::max());
}

}  // namespace korvel
