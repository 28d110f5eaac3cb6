// json.h: reading values from JSON text and writing them as compact JSON.
// Reading: numbers become decimals, "_type"/"value" objects become tagged decimals and
// datetimes, nesting is bounded by kMaxDepth. Every reading failure is an Error of kind
// InvalidJson carrying the reader's message; callers add their own prefix. Writing cannot fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/result.h"
#include "value/limits.h"
#include "value/value.h"

namespace korvel::json {

// The deepest nesting of arrays and objects that any JSON text we read may have. The
// outermost array or object is level 1; a text of exactly kMaxDepth nested arrays reads,
// one more level fails.
constexpr std::size_t kMaxDepth = 128;

// Reads exactly one JSON value; only white space may follow it.
Result<Value> parse_value(std::string_view text);

// Reads a JSON object of name -> value (the program inputs): the names are plain keys (no
// "_type" handling at this level), each value is read as by parse_value, and a later
// repeated name replaces an earlier one. Any other JSON text fails.
Result<ObjectMap> parse_object_entries(std::string_view text);

// Appends the compact JSON of `v`: decimals and datetimes as {"_type":...,"value":"<text>"},
// object keys in their (byte) order, no white space. Within a run the walk stops when the
// run's limits have passed (the text is then cut short and the run's next check fails);
// write_value_checked returns that Timeout or Memory error. The text is charged to the
// run's memory budget, through `charge` when given (one charge for a whole document).
void write_value(const Value& v, std::string& out);
Status write_value_checked(const Value& v, std::string& out, BufferCharge* charge = nullptr);
std::string to_json(const Value& v);

}  // namespace korvel::json
