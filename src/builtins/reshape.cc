// reshape.cc: sorting, grouping, joining and flattening of arrays.
// Sorts move the elements with their keys (read once per element) through the stable merge
// sort of value/sort.h; groups and joins number the key texts in a TextIndex (a flat hash
// index), one pass over each side. Every loop checks the run's limits between steps; a sort
// that is stopped finishes its remaining comparisons as "equal" and then reports the error.
#include "builtins/reshape.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/text_index.h"
#include "value/limits.h"
#include "value/sort.h"

namespace korvel::builtins {
namespace {

// One element to sort and the value it is ordered by. The key is held by value (a
// reference copy), so comparisons read this array instead of chasing into each element.
struct Keyed {
  Value key;
  const Value* item;
};

// The same for a decimal key: a plain record that the sort moves as bytes.
struct DecimalKeyed {
  Decimal key;
  const Value* item;
};

// Sorts `items` stably by `compare`, checking the run's limits at each comparison. Once
// they fail, the remaining comparisons answer "equal" (a cheap finish) and the error is
// returned.
template <typename T, typename Compare>
Status sort_checked(std::vector<T>& items, Compare compare) {
  Status stopped;
  sort_stable(items, [&stopped, &compare](const T& a, const T& b) {
    if (!stopped.ok()) return 0;
    if (Status status = check_run_limits(); !status.ok()) {
      stopped = std::move(status);
      return 0;
    }
    return compare(a, b);
  });
  return stopped;
}

// Sorts `keyed` stably by key and gives the array of the items in that order (reversed as
// a whole when `descending`).
Result<Value> sort_keyed(std::vector<Keyed>& keyed, bool descending) {
  RETURN_IF_ERROR(sort_checked(
      keyed, [](const Keyed& a, const Keyed& b) { return compare_values(a.key, b.key); }));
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

// a + b, or the largest size when that does not fit.
std::size_t add_capped(std::size_t a, std::size_t b) {
  return b > SIZE_MAX - a ? SIZE_MAX : a + b;
}

// Fails with the run's Memory error when a list of `count` values would take the run past
// its memory budget (nothing is checked on a thread without installed limits).
Status check_list_fits(std::size_t count) {
  const RunLimits* limits = current_run_limits();
  if (limits == nullptr) return {};
  const std::int64_t used = limits->memory_used_bytes.load(std::memory_order_relaxed);
  const std::uint64_t held = used > 0 ? static_cast<std::uint64_t>(used) : 0;
  const std::uint64_t room =
      limits->memory_limit_bytes > held ? limits->memory_limit_bytes - held : 0;
  if (count <= room / sizeof(Value)) return {};
  const std::uint64_t wanted =
      count > (UINT64_MAX - held) / sizeof(Value) ? UINT64_MAX : held + count * sizeof(Value);
  return Error::memory(limits->memory_limit_bytes, wanted);
}

// Right elements are reached in left order, at random places. Ask early for the first
// match of a later left element, one step of the chain at a time: its value far ahead,
// its object record nearer, its entries nearer still, so that building the joined records
// does not wait on memory for each one.
void prefetch_ahead(const ValueList& rights,
                    const std::vector<std::pair<std::size_t, std::size_t>>& matches, std::size_t l,
                    std::size_t end) {
  constexpr std::size_t kValue = 24, kRecord = 16, kEntries = 8;
  const auto match = [&](std::size_t ahead) -> const Value* {
    if (l + ahead >= matches.size() || matches[l + ahead].first == end) return nullptr;
    return &rights[matches[l + ahead].first];
  };
  if (const Value* value = match(kValue)) __builtin_prefetch(value);
  if (const Value* value = match(kRecord)) __builtin_prefetch(value->as_object());
  if (const Value* value = match(kEntries)) {
    if (const ObjectMap* entries = value->as_object()) __builtin_prefetch(entries->data());
  }
}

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
    keyed.push_back({item, &item});
  }
  return sort_keyed(keyed, descending);
}

Result<Value> sort_by(const Value& array, std::string_view key, bool descending) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_array();
  std::vector<Keyed> keyed;
  keyed.reserve(items->size());
  bool all_decimals = true;
  for (const Value& item : *items) {
    RETURN_IF_ERROR(check_run_limits());
    const Value* field = item.get(key);
    keyed.push_back({field ? *field : Value(), &item});
    all_decimals = all_decimals && field != nullptr && field->is_decimal();
  }
  if (!all_decimals) return sort_keyed(keyed, descending);
  // Fast path: decimal keys (the common numeric field) sort as plain records, compared
  // numerically as the value order compares two decimals.
  std::vector<DecimalKeyed> decimals;
  decimals.reserve(keyed.size());
  for (const Keyed& entry : keyed) {
    RETURN_IF_ERROR(check_run_limits());
    decimals.push_back({*entry.key.as_decimal(), entry.item});
  }
  RETURN_IF_ERROR(sort_checked(
      decimals, [](const DecimalKeyed& a, const DecimalKeyed& b) { return a.key.compare(b.key); }));
  if (descending) std::reverse(decimals.begin(), decimals.end());
  ValueList sorted;
  sorted.reserve(decimals.size());
  for (const DecimalKeyed& entry : decimals) {
    RETURN_IF_ERROR(check_run_limits());
    sorted.push_back(*entry.item);
  }
  return Value::array(std::move(sorted));
}

Result<Value> group_by(const Value& array, std::string_view key) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_object();
  // Number the key texts, then fill each group's list at its final size.
  support::TextIndex groups;
  std::vector<std::size_t> group_of(items->size());
  std::vector<std::size_t> counts;
  std::string text;
  for (std::size_t i = 0; i < items->size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    key_text((*items)[i], key, "null", text);
    auto [group, added] = groups.insert(text);
    if (added) counts.push_back(0);
    ++counts[group];
    group_of[i] = group;
  }
  std::vector<ValueList> members(groups.size());
  for (std::size_t g = 0; g < members.size(); ++g)
    members[g].reserve(counts[g]);
  for (std::size_t i = 0; i < items->size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    members[group_of[i]].push_back((*items)[i]);
  }
  // The object's entries in key order (the texts are distinct).
  std::vector<std::size_t> order(groups.size());
  for (std::size_t g = 0; g < order.size(); ++g)
    order[g] = g;
  RETURN_IF_ERROR(sort_checked(order, [&groups](std::size_t a, std::size_t b) {
    return groups.text(a).compare(groups.text(b));
  }));
  ObjectMap entries;
  entries.reserve(order.size());
  for (std::size_t g : order) {
    RETURN_IF_ERROR(check_run_limits());
    entries.emplace_back(std::string(groups.text(g)), Value::array(std::move(members[g])));
  }
  return Value::object(std::move(entries));
}

Result<Value> join_arrays(const Value& left, const Value& right, std::string_view left_key,
                          std::string_view right_key, JoinType type) {
  const ValueList* lefts = left.as_array();
  const ValueList* rights = right.as_array();
  if (lefts == nullptr || rights == nullptr) return Value::empty_array();

  // Index the right side by key text: the elements of one text form a list in right order
  // from `first` to `last`, linked through `next` (positions in `rights`).
  constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
  struct Group {
    std::size_t first;
    std::size_t last;
    std::size_t size;
    bool matched;
  };
  support::TextIndex index;
  std::vector<Group> groups;
  std::vector<std::size_t> group_of(rights->size());
  std::vector<std::size_t> next(rights->size(), kEnd);
  std::string text;
  for (std::size_t i = 0; i < rights->size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    key_text((*rights)[i], right_key, "", text);
    auto [number, added] = index.insert(text);
    if (added) {
      groups.push_back({i, i, 1, false});
    } else {
      Group& group = groups[number];
      next[group.last] = i;
      group.last = i;
      ++group.size;
    }
    group_of[i] = number;
  }

  // Find each left element's matches and count the result first: it can be far larger than
  // both sides (every left element matching every right one), so it must fit the run's
  // memory budget before it is built.
  const bool keep_left = type == JoinType::Left || type == JoinType::Full;
  const bool keep_right = type == JoinType::Right || type == JoinType::Full;
  std::vector<std::pair<std::size_t, std::size_t>> matches(lefts->size(), {kEnd, kEnd});
  std::size_t count = 0;
  for (std::size_t l = 0; l < lefts->size(); ++l) {
    RETURN_IF_ERROR(check_run_limits());
    key_text((*lefts)[l], left_key, "", text);
    if (const std::optional<std::size_t> number = index.find(text)) {
      Group& group = groups[*number];
      group.matched = true;
      matches[l] = {group.first, group.last};
      count = add_capped(count, group.size);
    } else if (keep_left) {
      count = add_capped(count, 1);
    }
  }
  if (keep_right) {
    for (std::size_t i = 0; i < rights->size(); ++i) {
      RETURN_IF_ERROR(check_run_limits());
      if (!groups[group_of[i]].matched) count = add_capped(count, 1);
    }
  }
  RETURN_IF_ERROR(check_list_fits(count));

  ValueList joined;
  joined.reserve(count);
  for (std::size_t l = 0; l < lefts->size(); ++l) {
    RETURN_IF_ERROR(check_run_limits());
    prefetch_ahead(*rights, matches, l, kEnd);
    const Value& item = (*lefts)[l];
    const auto [from, to] = matches[l];
    if (from == kEnd) {
      if (keep_left) joined.push_back(item);
      continue;
    }
    for (std::size_t i = from;; i = next[i]) {
      RETURN_IF_ERROR(check_run_limits());
      joined.push_back(merge_objects(item, (*rights)[i]));
      if (i == to) break;
    }
  }
  if (keep_right) {
    for (std::size_t i = 0; i < rights->size(); ++i) {
      RETURN_IF_ERROR(check_run_limits());
      if (!groups[group_of[i]].matched) joined.push_back((*rights)[i]);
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
