// objects.cc: the object builtins: get, keys, values, hasKey, set, merge, pick, omit,
// entries, fromEntries. Each builds new values and leaves its arguments untouched; results
// come out in key order. Only the argument rules fail: a value of an unexpected kind gives
// an empty or null result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "support/digits.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

// The element that one path segment selects in `current`, or null. A segment is a key, or
// name[index]: the key `name` (when not empty), then the array element at `index`.
const Value* follow_segment(const Value& current, std::string_view segment) {
  const std::size_t open = segment.find('[');
  if (open == std::string_view::npos) return current.get(segment);
  if (segment.back() != ']') return nullptr;
  const Value* found = &current;
  const std::string_view name = segment.substr(0, open);
  if (!name.empty()) {
    found = current.get(name);
    if (found == nullptr) return nullptr;
  }
  const std::string_view index_text = segment.substr(open + 1, segment.size() - open - 2);
  const auto index = support::read_unsigned(index_text, SIZE_MAX);
  if (!index) return nullptr;
  return found->get_index(static_cast<std::size_t>(*index));
}

// The value at the dotted path in the first argument (segments taken as written, empty ones
// included), or null when a segment finds nothing.
Result<Value> get(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& root, require_arg(call, 0));
  ASSIGN_OR_RETURN(const std::string_view path, require_string(call, 1));
  const Value* current = &root;
  std::size_t start = 0;
  while (true) {
    RETURN_IF_ERROR(check_run_limits());
    const std::size_t dot = std::min(path.find('.', start), path.size());
    current = follow_segment(*current, path.substr(start, dot - start));
    if (current == nullptr) return Value();
    if (dot == path.size()) return *current;
    start = dot + 1;
  }
}

// One element per entry of an object argument, made by `element`; [] for anything else.
template <Value (*element)(const ObjectEntry&)>
Result<Value> list_entries(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  const ObjectEntries* map = arg.as_object();
  if (map == nullptr) return Value::empty_array();
  ValueList items;
  items.reserve(map->size());
  for (const ObjectEntry& entry : *map) {
    RETURN_IF_ERROR(check_run_limits());
    items.push_back(element(entry));
  }
  return Value::array(std::move(items));
}

Value entry_key(const ObjectEntry& entry) {
  return Value::string(entry.first);
}
Value entry_value(const ObjectEntry& entry) {
  return entry.second;
}
Value entry_pair(const ObjectEntry& entry) {
  return Value::array({Value::string(entry.first), entry.second});
}

// An object from the [key, value, ...] arrays of an array argument whose first element is a
// string; other elements are skipped, and a later key replaces an earlier one.
Result<Value> from_entries(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  const ValueList* elements = arg.as_array();
  if (elements == nullptr) return Value::empty_object();
  ObjectMap entries;
  for (const Value& element : *elements) {
    RETURN_IF_ERROR(check_run_limits());
    const ValueList* pair = element.as_array();
    if (pair == nullptr || pair->size() < 2) continue;
    if (auto key = (*pair)[0].as_str()) entries.emplace_back(std::string(*key), (*pair)[1]);
  }
  return Value::object_from_entries(std::move(entries));
}

// A copy of an object argument with the literal key set to the value; any other first
// argument gives an object of that one entry.
Result<Value> set(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& target, require_arg(call, 0));
  ASSIGN_OR_RETURN(const std::string_view key, require_string(call, 1));
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 2));
  const ObjectEntries* map = target.as_object();
  if (map == nullptr) return Value::object({{std::string(key), value}});
  ObjectMap entries;
  entries.reserve(map->size() + 1);
  auto at = std::lower_bound(map->begin(), map->end(), key,
                             [](const ObjectEntry& entry, std::string_view k) {
                               return std::string_view(entry.first) < k;
                             });
  entries.insert(entries.end(), map->begin(), at);
  entries.emplace_back(std::string(key), value);
  if (at != map->end() && at->first == key) ++at;
  entries.insert(entries.end(), at, map->end());
  return Value::object(std::move(entries));
}

// Whether an object argument has an entry under the key (whatever its value).
Result<Value> has_key(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& target, require_arg(call, 0));
  ASSIGN_OR_RETURN(const std::string_view key, require_string(call, 1));
  return Value::boolean(target.is_object() && target.get(key) != nullptr);
}

// The entries of every object argument, later arguments winning on a repeated key (shallow);
// arguments that are not objects are skipped.
Result<Value> merge(const BuiltinCall& call) {
  const Value* only = nullptr;
  std::size_t objects = 0;
  for (const Value& arg : call.args) {
    if (!arg.is_object()) continue;
    only = &arg;
    ++objects;
  }
  if (objects == 0) return Value::empty_object();
  if (objects == 1) return *only;  // already an object in key order
  ObjectMap entries;
  for (const Value& arg : call.args) {
    const ObjectEntries* map = arg.as_object();
    if (map == nullptr) continue;
    for (const ObjectEntry& entry : *map) {
      RETURN_IF_ERROR(check_run_limits());
      entries.push_back(entry);
    }
  }
  return Value::object_from_entries(std::move(entries));
}

// The string elements of an array, sorted and without repeats. The views live as long as
// the array.
Result<std::vector<std::string_view>> string_elements(const ValueList& list) {
  std::vector<std::string_view> keys;
  for (const Value& element : list) {
    RETURN_IF_ERROR(check_run_limits());
    if (auto key = element.as_str()) keys.push_back(*key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Whether the entry's key is in the sorted list `keys`.
bool listed(const std::vector<std::string_view>& keys, const ObjectEntry& entry) {
  return std::binary_search(keys.begin(), keys.end(), std::string_view(entry.first));
}

// The object without the entries whose keys are strings of the keys array. A keys argument
// that is not an array gives the first argument unchanged; a non-object gives {}.
Result<Value> omit(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& target, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& keys_arg, require_arg(call, 1));
  const ValueList* list = keys_arg.as_array();
  if (list == nullptr) return target;
  const ObjectEntries* map = target.as_object();
  if (map == nullptr) return Value::empty_object();
  ASSIGN_OR_RETURN(const std::vector<std::string_view> keys, string_elements(*list));
  ObjectMap kept;
  for (const ObjectEntry& entry : *map) {
    RETURN_IF_ERROR(check_run_limits());
    if (!listed(keys, entry)) kept.push_back(entry);
  }
  return Value::object(std::move(kept));
}

// A new object with the entries of the object whose keys are strings of the keys array;
// {} when the keys argument is not an array or the first argument is not an object.
Result<Value> pick(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& target, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& keys_arg, require_arg(call, 1));
  const ValueList* list = keys_arg.as_array();
  const ObjectEntries* map = target.as_object();
  if (list == nullptr || map == nullptr) return Value::empty_object();
  ASSIGN_OR_RETURN(const std::vector<std::string_view> keys, string_elements(*list));
  ObjectMap kept;
  for (std::string_view key : keys) {  // sorted, so the entries come in key order
    RETURN_IF_ERROR(check_run_limits());
    if (const Value* value = target.get(key)) kept.emplace_back(std::string(key), *value);
  }
  return Value::object(std::move(kept));
}

constexpr BuiltinEntry kObjectsTable[] = {
    {"get", get},
    {"keys", list_entries<entry_key>},
    {"values", list_entries<entry_value>},
    {"hasKey", has_key},
    {"set", set},
    {"merge", merge},
    {"pick", pick},
    {"omit", omit},
    {"entries", list_entries<entry_pair>},
    {"fromEntries", from_entries},
};

}  // namespace

std::span<const BuiltinEntry> objects_table() {
  return kObjectsTable;
}

}  // namespace korvel::builtins
