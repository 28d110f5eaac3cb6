// enums.h: the enumerations of a program document (NodeType, ValueType, SortDirection) with
// their names as written in JSON. Each enumeration has one name table; reading a name is an
// exact, case-sensitive match against it and gives nothing for any other spelling.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel {

// What a node does; the declared order is the order of the name table.
enum class NodeType : std::uint8_t {
  InputRef,       // fetches one program input
  Const,          // a constant from the node data
  Output,         // passes on its "value" port
  Expr,           // evaluates an expression over its ports
  IfElse,         // chooses "then" or "else" by "condition"
  Coalesce,       // the first non-null of its value ports
  Match,          // compares "value" against the cases of its config
  ObjectBuilder,  // an object from a template and its ports
  ArrayBuilder,   // an array from its indexed ports
  Map,            // evaluates an expression per element
  Filter,         // keeps the elements an expression accepts
  Reduce,         // folds an array with an expression
  Find,           // the first element an expression accepts
  SortBy,         // sorts an array by a key
  GroupBy,        // groups an array by a key
  Join,           // joins two arrays on keys
  Flatten,        // flattens nested arrays one level
  Lambda,         // passes on its "value" port
  Try,            // "value", or "fallback" when it failed
};
inline constexpr std::size_t kNodeTypeCount = 19;

// The declared type of a program input.
enum class ValueType : std::uint8_t {
  Any,       // every value
  Null,      // the null value
  Boolean,   // a boolean
  Number,    // a decimal
  Decimal,   // a decimal
  String,    // a string
  DateTime,  // a datetime
  Array,     // an array
  Object,    // an object
};
inline constexpr std::size_t kValueTypeCount = 9;

// The direction of the SortBy config variant.
enum class SortDirection : std::uint8_t {
  Asc,   // "asc", ascending
  Desc,  // "desc", descending
};

// The name tables, in declared order.
extern const std::array<std::string_view, kNodeTypeCount> kNodeTypeNames;
extern const std::array<std::string_view, kValueTypeCount> kValueTypeNames;
extern const std::array<std::string_view, 2> kSortDirectionNames;

// The name of an enumerator as written in JSON and in messages.
std::string_view node_type_name(NodeType type);
std::string_view value_type_name(ValueType type);
std::string_view sort_direction_name(SortDirection direction);

// The enumerator written exactly as `name`, or nothing.
std::optional<NodeType> node_type_from_name(std::string_view name);
std::optional<ValueType> value_type_from_name(std::string_view name);
std::optional<SortDirection> sort_direction_from_name(std::string_view name);

}  // namespace korvel
