// reshape.h: sorting, grouping, joining and flattening of arrays, shared by the collection
// builtins and the reshaping nodes (SortBy, GroupBy, Join, Flatten). Each function reads a
// value that should be an array and gives its neutral result when it is not; results share
// their elements with the argument. Work is bounded by the run's limits: a function fails
// only with the run's Timeout or Memory error, which check_run_limits() reports.
#pragma once

#include <string_view>

#include "error/result.h"
#include "value/value.h"

namespace korvel::builtins {

// The join types of joinArrays and the Join node.
enum class JoinType {
  Inner,  // matched pairs only
  Left,   // matched pairs and unmatched left elements
  Right,  // matched pairs and unmatched right elements
  Full,   // matched pairs and unmatched elements of both sides
};

// "left", "right" and "full" exactly; every other text is the inner join.
JoinType join_type_from(std::string_view text);

// Whether a direction text asks for descending order: exactly "desc".
inline bool is_descending(std::string_view direction) {
  return direction == "desc";
}

// A stably sorted copy of `array` by the value order, reversed as a whole when
// `descending`; the empty array when `array` is not an array.
Result<Value> sort_values(const Value& array, bool descending);

// Like sort_values, ordering the elements by their entries under `key` (Value::get); an
// element without the entry sorts as null.
Result<Value> sort_by(const Value& array, std::string_view key, bool descending);

// An object from key text to the elements with that text, in input order; an element's key
// text is the text form of its entry under `key`, or "null" without one. The empty object
// when `array` is not an array.
Result<Value> group_by(const Value& array, std::string_view key);

// The joined records of `left` and `right` matched by the text forms of their entries under
// `left_key` and `right_key` (an element without the entry has the empty text), followed for
// the outer types by the unmatched elements unchanged: left ones in place, right ones after
// every left-derived record. The empty array when either side is not an array.
Result<Value> join_arrays(const Value& left, const Value& right, std::string_view left_key,
                          std::string_view right_key, JoinType type);

// The entries of `left` then of `right` (a right entry replacing a left one of the same
// key); a side that is not an object contributes nothing. Always an object.
Value merge_objects(const Value& left, const Value& right);

// The elements of `array` with each array element spliced in (one level only); the empty
// array when `array` is not an array.
Result<Value> flatten_once(const Value& array);

}  // namespace korvel::builtins
