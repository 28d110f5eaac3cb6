// reshape.cc: sorting, grouping, joining and flattening of arrays.
// Sorts order pointers to the elements (and to their keys, read once per element) with the
// stable merge sort of value/sort.h; groups and joins index elements by key text in hash
// maps, one pass over each side. Every loop checks the run's limits between steps; a sort
// that is stopped finishes its remaining comparisons as "equal" and then reports the error.
#include "builtins/reshape.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "value/limits.h"
#include "value/sort.h"

namespace korvel::builtins {
namespace {

// One element to sort and the value it is ordered by.
struct Keyed {
  const Value* key;
  const Value* item;
};

const Value& null_value() {
  static const Value null;
  return null;
}

// Sorts `keyed` stably by key, checking the run's limits at each comparison, and gives the
// array of the items in that order (reversed as a whole when `descending`).
Result<Value> sort_keyed(std::vector<Keyed>& keyed, bool descending) {
  Status stopped;
  sort_stable(keyed, [&stopped](const Keyed& a, const Keyed& b) {
    if (!stopped.ok()) return 0;
    if (Status status = check_run_limits(); !status.ok()) {
      stopped = std::move(status);
      return 0;
    }
    return compare_values(*a.key, *b.key);
  });
  RETURN_IF_ERROR(std::move(stopped));
  if (descending) std::reverse(keyed.begin(), keyed.end());
  ValueList sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& entry : keyed) {
    RETURN_IF_ERROR(check_run_limits());
    sorted.push_back(*entry.item);
  }
  return Value::array(std::move(sorted));
}

// Writes into `out` (cleared first) the key text of `element` under `key`: the text form of
// its entry, or `missing` when it has none.
void key_text(const Value& element, std::string_view key, std::string_view missing,
              std::string& out) {
  out.clear();
  const Value* field = element.get(key);
  if (field == nullptr) {
    out += missing;
  } else {
    field->append_text(out);
  }
}

// The right elements that share one key text, in right order.
struct Bucket {
  std::vector<const Value*> items;
  bool matched = false;
};

}  // namespace

JoinType join_type_from(std::string_view text) {
  if (text == "left") return JoinType::Left;
  if (text == "right") return JoinType::Right;
  if (text == "full") return JoinType::Full;
  return JoinType::Inner;
}

Result<Value> sort_values(const Value& array, bool descending) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_array();
  std::vector<Keyed> keyed;
  keyed.reserve(items->size());
  for (const Value& item : *items) {
    RETURN_IF_ERROR(check_run_limits());
    keyed.push_back({&item, &item});
  }
  return sort_keyed(keyed, descending);
}

Result<Value> sort_by(const Value& array, std::string_view key, bool descending) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_array();
  std::vector<Keyed> keyed;
  keyed.reserve(items->size());
  for (const Value& item : *items) {
    RETURN_IF_ERROR(check_run_limits());
    const Value* field = item.get(key);
    keyed.push_back({field ? field : &null_value(), &item});
  }
  return sort_keyed(keyed, descending);
}

Result<Value> group_by(const Value& array, std::string_view key) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_object();
  std::unordered_map<std::string, std::size_t> group_of;  // key text -> position in groups
  ObjectMap groups;                                       // key text -> elements (as a list)
  std::vector<ValueList> members;
  std::string text;
  for (const Value& item : *items) {
    RETURN_IF_ERROR(check_run_limits());
    key_text(item, key, "null", text);
    auto [found, added] = group_of.try_emplace(text, members.size());
    if (added) {
      groups.emplace_back(text, Value());
      members.emplace_back();
    }
    members[found->second].push_back(item);
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    groups[i].second = Value::array(std::move(members[i]));
  }
  // Keys are distinct, so any sort gives the one key order.
  sort_stable(groups,
              [](const ObjectEntry& a, const ObjectEntry& b) { return a.first.compare(b.first); });
  return Value::object(std::move(groups));
}

Result<Value> join_arrays(const Value& left, const Value& right, std::string_view left_key,
                          std::string_view right_key, JoinType type) {
  const ValueList* lefts = left.as_array();
  const ValueList* rights = right.as_array();
  if (lefts == nullptr || rights == nullptr) return Value::empty_array();

  // Index the right side by key text; remember each right element's bucket for the
  // unmatched pass.
  std::unordered_map<std::string, Bucket> index;
  std::vector<Bucket*> bucket_of;
  bucket_of.reserve(rights->size());
  std::string text;
  for (const Value& item : *rights) {
    RETURN_IF_ERROR(check_run_limits());
    key_text(item, right_key, "", text);
    Bucket& bucket = index[text];
    bucket.items.push_back(&item);
    bucket_of.push_back(&bucket);
  }

  const bool keep_left = type == JoinType::Left || type == JoinType::Full;
  const bool keep_right = type == JoinType::Right || type == JoinType::Full;
  ValueList joined;
  for (const Value& item : *lefts) {
    RETURN_IF_ERROR(check_run_limits());
    key_text(item, left_key, "", text);
    auto found = index.find(text);
    if (found == index.end()) {
      if (keep_left) joined.push_back(item);
      continue;
    }
    found->second.matched = true;
    for (const Value* match : found->second.items) {
      RETURN_IF_ERROR(check_run_limits());
      joined.push_back(merge_objects(item, *match));
    }
  }
  if (keep_right) {
    for (std::size_t i = 0; i < rights->size(); ++i) {
      RETURN_IF_ERROR(check_run_limits());
      if (!bucket_of[i]->matched) joined.push_back((*rights)[i]);
    }
  }
  return Value::array(std::move(joined));
}

Value merge_objects(const Value& left, const Value& right) {
  const ObjectMap* a = left.as_object();
  const ObjectMap* b = right.as_object();
  if (a == nullptr || a->empty()) return b != nullptr ? right : Value::empty_object();
  if (b == nullptr || b->empty()) return left;
  // Both maps are sorted by key: merge them, a right entry replacing a left one.
  ObjectMap merged;
  merged.reserve(a->size() + b->size());
  auto x = a->begin();
  auto y = b->begin();
  while (x != a->end() || y != b->end()) {
    if (y == b->end() || (x != a->end() && x->first < y->first)) {
      merged.push_back(*x++);
    } else {
      if (x != a->end() && x->first == y->first) ++x;
      merged.push_back(*y++);
    }
  }
  return Value::object(std::move(merged));
}

Result<Value> flatten_once(const Value& array) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_array();
  ValueList flat;
  flat.reserve(items->size());
  for (const Value& item : *items) {
    RETURN_IF_ERROR(check_run_limits());
    const ValueList* inner = item.as_array();
    if (inner == nullptr) {
      flat.push_back(item);
      continue;
    }
    for (const Value& element : *inner) {
      RETURN_IF_ERROR(check_run_limits());
      flat.push_back(element);
    }
  }
  return Value::array(std::move(flat));
}

}  // namespace korvel::builtins
