// enums.cc: the name tables of the program enumerations and lookups in both directions.
#include "program/enums.h"

namespace korvel {

// Name tables for the program enumerations, each indexed by enumerator value. A name comes from
// indexing, and a lookup from a name scans for an exact match and casts the position back to the
// enum. Each table must therefore stay in declared order.
const std::array<std::string_view, kNodeTypeCount> kNodeTypeNames = {
    "InputRef",      "Const",        "Output",  "Expr",   "IfElse", "Coalesce", "Match",
    "ObjectBuilder", "ArrayBuilder", "Map",     "Filter", "Reduce", "Find",     "SortBy",
    "GroupBy",       "Join",         "Flatten", "Lambda", "Try"};

const std::array<std::string_view, kValueTypeCount> kValueTypeNames = {
    "Any", "Null", "Boolean", "Number", "Decimal", "String", "DateTime", "Array", "Object"};

const std::array<std::string_view, 2> kSortDirectionNames = {"asc", "desc"};

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    // The first equal entry's position is the enumerator; the comparison is byte-exact and
    // case-sensitive.
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view node_type_name(NodeType type) {
  // The index is not checked, so the argument must be a declared enumerator.
  return kNodeTypeNames[static_cast<std::size_t>(type)];
}
std::string_view value_type_name(ValueType type) {
  return kValueTypeNames[static_cast<std::size_t>(type)];
}
std::string_view sort_direction_name(SortDirection direction) {
  return kSortDirectionNames[static_cast<std::size_t>(direction)];
}

std::optional<NodeType> node_type_from_name(std::string_view name) {
  // For example, "SortBy" is at position 13 and gives NodeType::SortBy, while "sortby" gives
  // nothing.
  return find_name<NodeType>(kNodeTypeNames, name);
}
std::optional<ValueType> value_type_from_name(std::string_view name) {
  return find_name<ValueType>(kValueTypeNames, name);
}
std::optional<SortDirection> sort_direction_from_name(std::string_view name) {
  return find_name<SortDirection>(kSortDirectionNames, name);
}

}  // namespace korvel
