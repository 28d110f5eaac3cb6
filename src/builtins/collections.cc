// collections.cc: the collection builtins: access (arrayLength, first, last, at, slice),
// building (concatArrays, append, prepend, reverse, flatten, unique, range, zip), searching
// (contains, indexOf, some, every), ordering and reshaping (sort, sortBy, groupBy,
// joinArrays) and aggregates (sum, avg). A value that is not an array where one is expected
// gives a fixed neutral result, never an error; only missing arguments, non-numeric values
// where a number is needed, a zero range step, decimal overflow in sum and avg, and the
// run's limits fail.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "builtins/reshape.h"
#include "support/text_index.h"
#include "value/json.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

// The most elements that range builds; it stops there without an error.
constexpr std::size_t kMaxRangeElements = 100'000;

// A count or position as a decimal of scale 0.
Value count_value(std::size_t n) {
  return Value::from_unsigned(n);
}

// A numeric bound truncated toward zero, or nothing when it does not fit in 64 bits.
std::optional<std::int64_t> whole_number(const Decimal& d) {
  return d.trunc().to_int64();
}

// A slice bound normalised against `length`: negative counts from the end (raised to 0),
// non-negative is lowered to the length.
std::size_t clamp_bound(std::int64_t bound, std::size_t length) {
  const auto n = static_cast<std::int64_t>(length);
  if (bound < 0) return bound + n < 0 ? 0 : static_cast<std::size_t>(bound + n);
  return bound > n ? length : static_cast<std::size_t>(bound);
}

// The number of elements of the argument when it is an array, 0 otherwise.
Result<Value> array_length(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  return count_value(items ? items->size() : 0);
}

// The first element, or null for an empty array or a non-array.
Result<Value> first(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  return items && !items->empty() ? items->front() : Value();
}

// The last element, or null for an empty array or a non-array.
Result<Value> last(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  return items && !items->empty() ? items->back() : Value();
}

// The element at a truncated index, negative counting from the end; null outside the array.
Result<Value> at(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Decimal index, require_decimal(call, 1));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value();
  std::int64_t position = whole_number(index).value_or(-1);
  const auto length = static_cast<std::int64_t>(items->size());
  if (position < 0) position += length;
  if (position < 0 || position >= length) return Value();
  return (*items)[static_cast<std::size_t>(position)];
}

// The elements from start up to (not including) end, both normalised; [] for a non-array.
Result<Value> slice(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Decimal start_arg, require_decimal(call, 1));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::empty_array();
  const std::size_t length = items->size();
  std::size_t end = length;
  if (call.args.size() > 2) {
    ASSIGN_OR_RETURN(const Decimal end_arg, require_decimal(call, 2));
    const std::optional<std::int64_t> bound = whole_number(end_arg);
    end = bound ? clamp_bound(*bound, length) : length;
  }
  const std::size_t start = clamp_bound(whole_number(start_arg).value_or(0), length);
  if (start >= end) return Value::empty_array();
  ValueList part;
  part.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    RETURN_IF_ERROR(check_run_limits());
    part.push_back((*items)[i]);
  }
  return Value::array(std::move(part));
}

// The elements of every array argument in order; other arguments are skipped.
Result<Value> concat_arrays(const BuiltinCall& call) {
  ValueList all;
  for (const Value& arg : call.args) {
    const ValueList* items = arg.as_array();
    if (items == nullptr) continue;
    for (const Value& item : *items) {
      RETURN_IF_ERROR(check_run_limits());
      all.push_back(item);
    }
  }
  return Value::array(std::move(all));
}

// A copy of the array with the item added as one element at the end (`at_start`: at the
// start); [item] for a non-array.
Result<Value> add_item(const BuiltinCall& call, bool at_start) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& item, require_arg(call, 1));
  const ValueList* items = value.as_array();
  ValueList result;
  result.reserve((items ? items->size() : 0) + 1);
  if (at_start) result.push_back(item);
  if (items != nullptr) {
    for (const Value& element : *items) {
      RETURN_IF_ERROR(check_run_limits());
      result.push_back(element);
    }
  }
  if (!at_start) result.push_back(item);
  return Value::array(std::move(result));
}

Result<Value> append(const BuiltinCall& call) {
  return add_item(call, /*at_start=*/false);
}

Result<Value> prepend(const BuiltinCall& call) {
  return add_item(call, /*at_start=*/true);
}

// The elements in reverse order; [] for a non-array.
Result<Value> reverse(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::empty_array();
  ValueList reversed;
  reversed.reserve(items->size());
  for (auto it = items->rbegin(); it != items->rend(); ++it) {
    RETURN_IF_ERROR(check_run_limits());
    reversed.push_back(*it);
  }
  return Value::array(std::move(reversed));
}

// Array elements spliced in, one level.
Result<Value> flatten(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  return flatten_once(value);
}

// The first occurrence of each element, told apart by JSON text (1.5 and 1.50 differ).
Result<Value> unique(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::empty_array();
  support::TextIndex seen;
  ValueList kept;
  std::string text;
  for (const Value& item : *items) {
    RETURN_IF_ERROR(check_run_limits());
    text.clear();
    json::write_value(item, text);
    if (seen.insert(text).second) kept.push_back(item);
  }
  return Value::array(std::move(kept));
}

// The position of the first element equal to `wanted`, if any.
Result<std::optional<std::size_t>> find_equal(const ValueList& items, const Value& wanted) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    if (items[i] == wanted) return std::optional<std::size_t>(i);
  }
  return std::optional<std::size_t>();
}

// Whether an element equals the value; false for a non-array.
Result<Value> contains(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& wanted, require_arg(call, 1));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::boolean(false);
  ASSIGN_OR_RETURN(const std::optional<std::size_t> found, find_equal(*items, wanted));
  return Value::boolean(found.has_value());
}

// The position of the first equal element, or -1 (also for a non-array).
Result<Value> index_of(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& wanted, require_arg(call, 1));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::integer(-1);
  ASSIGN_OR_RETURN(const std::optional<std::size_t> found, find_equal(*items, wanted));
  return found ? count_value(*found) : Value::integer(-1);
}

// A stably sorted copy by the value order; "desc" reverses it.
Result<Value> sort(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  return sort_values(value, is_descending(optional_string(call, 1, "asc")));
}

// A stably sorted copy by the entries under key; "desc" reverses it.
Result<Value> sort_by_key(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  return sort_by(value, optional_string(call, 1, ""),
                 is_descending(optional_string(call, 2, "asc")));
}

// An object from key text to the elements with that text.
Result<Value> group_by_key(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  return group_by(value, optional_string(call, 1, ""));
}

// Joined records of left and right by key text, with the unmatched elements of the outer
// join types.
Result<Value> join(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& left, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& right, require_arg(call, 1));
  const std::string_view left_key = optional_string(call, 2, "id");
  const std::string_view right_key = optional_string(call, 3, left_key);
  const JoinType type = join_type_from(optional_string(call, 4, "inner"));
  return join_arrays(left, right, left_key, right_key, type);
}

// The sum of the elements that convert to decimals, and how many did.
struct Total {
  Decimal sum;
  std::size_t count = 0;
};

Result<Total> total_of(const ValueList& items) {
  Total total;
  for (const Value& item : items) {
    RETURN_IF_ERROR(check_run_limits());
    std::optional<Decimal> d = item.to_decimal();
    if (!d) continue;
    ASSIGN_OR_RETURN(total.sum, total.sum.checked_add(*d));
    ++total.count;
  }
  return total;
}

// The decimal sum of the numeric elements; 0 for a non-array.
Result<Value> sum(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::integer(0);
  ASSIGN_OR_RETURN(const Total total, total_of(*items));
  return Value::decimal(total.sum);
}

// The mean of the numeric elements, or null when there is none (or no array).
Result<Value> avg(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  if (items == nullptr || items->empty()) return Value();
  ASSIGN_OR_RETURN(const Total total, total_of(*items));
  if (total.count == 0) return Value();
  ASSIGN_OR_RETURN(const Decimal mean, total.sum.checked_div(Decimal::from_uint(total.count)));
  return Value::decimal(mean);
}

// Decimals from start towards end (exclusive) by step, at most kMaxRangeElements of them.
Result<Value> range(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Decimal start, require_decimal(call, 0));
  ASSIGN_OR_RETURN(const Decimal end, require_decimal(call, 1));
  Decimal step = Decimal::from_int(1);
  if (call.args.size() > 2) {
    ASSIGN_OR_RETURN(step, require_decimal(call, 2));
  }
  if (step.is_zero())
    return Error::runtime(RuntimeErrorKind::InvalidArgument, "Step cannot be zero");
  const int direction = step.is_negative() ? 1 : -1;  // the sign of (current - end) that goes on
  ValueList values;
  Decimal current = start;
  while (values.size() < kMaxRangeElements && current.compare(end) == direction) {
    RETURN_IF_ERROR(check_run_limits());
    values.push_back(Value::decimal(current));
    // A next value beyond the decimal range lies past any end: the range is complete.
    Result<Decimal> next = current.checked_add(step);
    if (!next.ok()) break;
    current = *next;
  }
  return Value::array(std::move(values));
}

// Rows of the i-th elements of the array arguments, as many as the shortest has.
Result<Value> zip(const BuiltinCall& call) {
  std::vector<const ValueList*> columns;
  std::size_t rows = std::numeric_limits<std::size_t>::max();
  for (const Value& arg : call.args) {
    if (const ValueList* items = arg.as_array()) {
      columns.push_back(items);
      rows = std::min(rows, items->size());
    }
  }
  if (columns.empty()) return Value::empty_array();
  ValueList zipped;
  zipped.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    RETURN_IF_ERROR(check_run_limits());
    ValueList row;
    row.reserve(columns.size());
    for (const ValueList* column : columns)
      row.push_back((*column)[i]);
    zipped.push_back(Value::array(std::move(row)));
  }
  return Value::array(std::move(zipped));
}

// The test that some and every apply to each element, chosen by the number of arguments:
// truthiness; equality with a value; or an entry under a key equal to a value.
struct ElementTest {
  std::size_t form;  // the number of arguments, at most 3
  std::string_view key;
  const Value* wanted = nullptr;

  bool passes(const Value& element) const {
    if (form == 1) return element.is_truthy();
    if (form == 2) return element == *wanted;
    const Value* field = element.get(key);
    return field != nullptr && *field == *wanted;
  }
};

// `any`: whether some element passes; otherwise whether every element does. False for a
// non-array in both cases.
Result<Value> quantify(const BuiltinCall& call, bool any) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  const ValueList* items = value.as_array();
  if (items == nullptr) return Value::boolean(false);
  ElementTest test{std::min<std::size_t>(call.args.size(), 3), "", nullptr};
  if (test.form == 2) test.wanted = &call.args[1];
  if (test.form == 3) {
    test.key = optional_string(call, 1, "");
    test.wanted = &call.args[2];
  }
  for (const Value& element : *items) {
    RETURN_IF_ERROR(check_run_limits());
    if (test.passes(element) == any) return Value::boolean(any);
  }
  return Value::boolean(!any);
}

Result<Value> some(const BuiltinCall& call) {
  return quantify(call, /*any=*/true);
}

Result<Value> every(const BuiltinCall& call) {
  return quantify(call, /*any=*/false);
}

constexpr BuiltinEntry kCollectionsTable[] = {
    {"arrayLength", array_length},
    {"first", first},
    {"last", last},
    {"at", at},
    {"slice", slice},
    {"concatArrays", concat_arrays},
    {"append", append},
    {"prepend", prepend},
    {"reverse", reverse},
    {"flatten", flatten},
    {"unique", unique},
    {"contains", contains},
    {"indexOf", index_of},
    {"sort", sort},
    {"sortBy", sort_by_key},
    {"groupBy", group_by_key},
    {"joinArrays", join},
    {"sum", sum},
    {"avg", avg},
    {"range", range},
    {"zip", zip},
    {"some", some},
    {"every", every},
};

}  // namespace

std::span<const BuiltinEntry> collections_table() {
  return kCollectionsTable;
}

}  // namespace korvel::builtins
