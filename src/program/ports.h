// ports.h: the input port tables of the node types, the single source of the names under
// which edges may feed a node and under which executors read their inputs. The tables are
// static; the returned spans never dangle and nothing here allocates or fails.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "program/enums.h"

namespace korvel {

struct NodeData;

// The input port names that executors read by name. The port tables below are written with
// the same constants, so a table and its executor cannot disagree on a spelling.
namespace port {
inline constexpr std::string_view kValue = "value";  // also the prefix of Coalesce's value0...
inline constexpr std::string_view kCondition = "condition";
inline constexpr std::string_view kThen = "then";
inline constexpr std::string_view kElse = "else";
inline constexpr std::string_view kArray = "array";
inline constexpr std::string_view kLambda = "lambda";
inline constexpr std::string_view kInitial = "initial";
inline constexpr std::string_view kLeft = "left";
inline constexpr std::string_view kRight = "right";
inline constexpr std::string_view kFallback = "fallback";
}  // namespace port

// The names an edge's targetHandle may take for a target of this type, in table order (the
// order of the "Valid ports" list in messages). The node data does not change the result.
std::span<const std::string_view> valid_input_ports(NodeType type, const NodeData& data);
std::span<const std::string_view> valid_input_ports(NodeType type);

// The names that must each be the targetHandle of at least one edge into a node of this
// type, in the order they are checked. Every required port is also a valid port.
std::span<const std::string_view> required_input_ports(NodeType type);

// Whether `port` is a valid input port of the type (exact, case-sensitive).
bool is_valid_input_port(NodeType type, std::string_view port);

// The index that an ArrayBuilder port name carries: the name read as an unsigned decimal
// integer (digits with an optional leading '+', no sign, no spaces); nothing for any other
// name and for numbers beyond the size type. Of the valid ports, "0" to "9" are indexed.
std::optional<std::size_t> array_builder_index(std::string_view port);

}  // namespace korvel
