// reshape.cc: sorting, grouping, joining and flattening of arrays.
// Passes over the elements ask for the storage of the elements a few places ahead, so that
// reading each element's field does not wait on memory; groups copy the elements during the
// pass that reads them. Sorts order positions by keys read once per element: decimal keys
// that fit as whole numbers at one scale take a radix sort, others the stable merge sort of
// value/sort.h. Groups and joins number the key texts in a KeyIndex, one pass over each side;
// a large join merges its records on the thread pool, each at the place counted for it.
// Every loop checks the run's limits between steps; a merge sort that is stopped finishes its
// remaining comparisons as "equal" and then reports the error.
#include "builtins/reshape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builtins/reshape_keys.h"
#include "value/limits.h"
#include "value/parallel.h"
#include "value/sort.h"

namespace korvel::builtins {
namespace {

// An element's position and the value it is ordered by.
struct Keyed {
  const Value* key;
  std::size_t position;
};

// The same for a decimal key: a plain record that the sort moves as bytes.
struct DecimalKeyed {
  Decimal key;
  std::size_t position;
};

// Asks early for the first lines of the entries of an object (none for null).
void prefetch_entries(const ObjectEntries* entries) {
  constexpr std::size_t kLineBytes = 64, kMostBytes = 320;
  if (entries == nullptr) return;
  const char* first = reinterpret_cast<const char*>(entries->data());
  const std::size_t bytes = std::min(entries->size() * sizeof(ObjectEntry), kMostBytes);
  for (std::size_t offset = 0; offset < bytes; offset += kLineBytes)
    __builtin_prefetch(first + offset);
}

// Asks early for the storage of the object that a pass over `items` at `i` reaches soon:
// the record of the element kRecordAhead places on, and the entries (their first lines) of
// the one kEntriesAhead places on, whose record was asked for before.
void prefetch_objects(const ValueList& items, std::size_t i) {
  constexpr std::size_t kRecordAhead = 16, kEntriesAhead = 8;
  if (i + kRecordAhead < items.size()) __builtin_prefetch(items[i + kRecordAhead].as_object());
  if (i + kEntriesAhead < items.size()) prefetch_entries(items[i + kEntriesAhead].as_object());
}

// Reads the entry under a key of each element of a list, in order, a few places before the
// element is taken: the element's record and entries are asked for earlier still, and the
// key index is asked for the table slot of the field's key, so that neither taking a field
// nor looking up its key waits on memory.
class FieldsAhead {
 public:
  FieldsAhead(const ValueList& items, std::string_view key, const KeyIndex& index)
      : items_(items), key_(key), index_(index) {
    for (std::size_t j = 0; j < kAhead && j < items.size(); ++j)
      read(j);
  }

  // The field of element `i` (null when it has none); `i` runs 0, 1, 2, ... in order.
  const Value* take(std::size_t i) {
    if (i + kAhead < items_.size()) read(i + kAhead);
    return ring_[i % kRing];
  }

 private:
  static constexpr std::size_t kAhead = 8, kRing = 16;

  void read(std::size_t j) {
    prefetch_objects(items_, j);
    const Value* field = items_[j].get(key_);
    index_.prefetch(field);
    ring_[j % kRing] = field;
  }

  const ValueList& items_;
  std::string_view key_;
  const KeyIndex& index_;
  std::array<const Value*, kRing> ring_{};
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

// Asks early for the shared block of a value, which copying it (a reference count) writes.
void prefetch_block(const Value& value) {
  if (const ObjectEntries* entries = value.as_object()) {
    __builtin_prefetch(entries, 1);
  } else if (const ValueList* items = value.as_array()) {
    __builtin_prefetch(items, 1);
  }
}

// The array of the elements of `items` in the order of `sorted` (positions), reversed as a
// whole when `descending`.
template <typename T>
Result<Value> take_in_order(const ValueList& items, const std::vector<T>& sorted, bool descending) {
  const std::size_t n = sorted.size();
  const auto position = [&](std::size_t i) { return sorted[descending ? n - 1 - i : i].position; };
  constexpr std::size_t kAhead = 8;
  ValueList out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    RETURN_IF_ERROR(check_run_limits());
    if (i + kAhead < n) prefetch_block(items[position(i + kAhead)]);
    out.push_back(items[position(i)]);
  }
  return Value::array(std::move(out));
}

// 10^n for n up to 18, the powers that fit in 64 bits signed.
constexpr std::array<std::uint64_t, 19> kPow10 = [] {
  std::array<std::uint64_t, 19> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The largest coefficient that times 10^n stays within 64 bits signed, for each n.
constexpr std::array<std::uint64_t, kPow10.size()> kLargestScaled = [] {
  std::array<std::uint64_t, kPow10.size()> largest{};
  for (std::size_t n = 0; n < largest.size(); ++n)
    largest[n] = static_cast<std::uint64_t>(INT64_MAX) / kPow10[n];
  return largest;
}();

// Writes into `out` the decimal keys as unsigned numbers in their order (each value times
// 10^(largest scale), moved to the unsigned range) when every one fits in 64 bits signed,
// and gives whether they did. Equal decimals of other scales or signs of zero get equal
// keys, as Decimal::compare finds them equal.
Result<bool> whole_keys(const std::vector<Decimal>& keys, std::vector<PositionKey>& out) {
  std::uint32_t scale = 0;
  for (const Decimal& key : keys) {
    RETURN_IF_ERROR(check_run_limits());
    scale = std::max(scale, key.scale());
  }
  out.clear();
  out.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    const Decimal& key = keys[i];
    const uint128 coefficient = key.coefficient();
    std::uint64_t magnitude = 0;
    if (coefficient != 0) {
      const std::uint32_t shift = scale - key.scale();
      if (shift >= kPow10.size()) return false;
      if (coefficient > kLargestScaled[shift]) return false;
      magnitude = static_cast<std::uint64_t>(coefficient) * kPow10[shift];
    }
    // Two's complement of the signed value, its top bit flipped: unsigned order.
    const std::uint64_t signed_bits = key.is_negative() ? 0 - magnitude : magnitude;
    out.push_back({signed_bits ^ (std::uint64_t{1} << 63), i});
  }
  return true;
}

// Sorts `items` by their keys (`key_of(item)`, null for a null key): stably, reversed as a
// whole when `descending`. The keys are read in one pass while they are all decimals (the
// common numeric field), and again only when one is not.
template <typename KeyOf>
Result<Value> sort_items(const ValueList& items, KeyOf key_of, bool descending) {
  std::vector<Decimal> decimals;
  decimals.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    prefetch_objects(items, i);
    const Value* key = key_of(items[i]);
    const Decimal* d = key != nullptr ? key->as_decimal() : nullptr;
    if (d == nullptr) break;
    decimals.push_back(*d);
  }
  if (decimals.size() < items.size()) {
    // Any variant: the value order.
    std::vector<Decimal>().swap(decimals);
    static const Value kNull;
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      RETURN_IF_ERROR(check_run_limits());
      prefetch_objects(items, i);
      const Value* key = key_of(items[i]);
      keyed.push_back({key != nullptr ? key : &kNull, i});
    }
    RETURN_IF_ERROR(sort_checked(
        keyed, [](const Keyed& a, const Keyed& b) { return compare_values(*a.key, *b.key); }));
    return take_in_order(items, keyed, descending);
  }
  // Decimal keys: as whole numbers when they fit, else compared numerically as the value
  // order compares two decimals.
  std::vector<PositionKey> wholes;
  ASSIGN_OR_RETURN(const bool fit, whole_keys(decimals, wholes));
  if (fit) {
    std::vector<Decimal>().swap(decimals);
    RETURN_IF_ERROR(sort_keys_stable(wholes));
    return take_in_order(items, wholes, descending);
  }
  std::vector<PositionKey>().swap(wholes);
  std::vector<DecimalKeyed> keyed;
  keyed.reserve(decimals.size());
  for (std::size_t i = 0; i < decimals.size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    keyed.push_back({decimals[i], i});
  }
  RETURN_IF_ERROR(sort_checked(
      keyed, [](const DecimalKeyed& a, const DecimalKeyed& b) { return a.key.compare(b.key); }));
  return take_in_order(items, keyed, descending);
}

// Joins that build at least this many records build them on the thread pool, in ranges of
// at least kParallelGrain left elements: merging records is most of a large join's time.
constexpr std::size_t kParallelRecords = 4096;
constexpr std::size_t kParallelGrain = 256;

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
  if (const Value* value = match(kEntries)) prefetch_entries(value->as_object());
}

// The byte order of two keys, decided by their first bytes when those differ (as they mostly
// do); an empty key reads '\0' there, which orders it first as well.
int compare_keys(const std::string& a, const std::string& b) {
  const auto x = static_cast<unsigned char>(a[0]);
  const auto y = static_cast<unsigned char>(b[0]);
  if (x != y) return x < y ? -1 : 1;
  return a.compare(b);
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
  return sort_items(
      *items, [](const Value& item) { return &item; }, descending);
}

Result<Value> sort_by(const Value& array, std::string_view key, bool descending) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_array();
  return sort_items(
      *items, [key](const Value& item) { return item.get(key); }, descending);
}

Result<Value> group_by(const Value& array, std::string_view key) {
  const ValueList* items = array.as_array();
  if (items == nullptr) return Value::empty_object();
  // Number the key texts, then fill each group's list at its final size.
  KeyIndex groups(items->size());
  std::vector<std::size_t> group_of(items->size());
  std::vector<std::size_t> counts;
  ValueList elements;
  elements.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    prefetch_objects(*items, i);
    const Value& item = (*items)[i];
    elements.push_back(item);
    auto [group, added] = groups.insert(item.get(key), "null");
    if (added) counts.push_back(0);
    ++counts[group];
    group_of[i] = group;
  }
  std::vector<ValueList> members(groups.size());
  std::vector<std::string> names(groups.size());
  for (std::size_t g = 0; g < members.size(); ++g) {
    RETURN_IF_ERROR(check_run_limits());
    members[g].reserve(counts[g]);
    names[g] = groups.text(g);
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    members[group_of[i]].push_back(std::move(elements[i]));
  }
  // The object's entries in key order (the texts are distinct).
  std::vector<std::size_t> order(groups.size());
  for (std::size_t g = 0; g < order.size(); ++g)
    order[g] = g;
  RETURN_IF_ERROR(sort_checked(
      order, [&names](std::size_t a, std::size_t b) { return names[a].compare(names[b]); }));
  ObjectBuilder entries(order.size());
  for (std::size_t g : order) {
    RETURN_IF_ERROR(check_run_limits());
    entries.add(std::move(names[g]), Value::array(std::move(members[g])));
  }
  return entries.finish();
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
  KeyIndex index(rights->size());
  FieldsAhead right_fields(*rights, right_key, index);
  std::vector<Group> groups;
  std::vector<std::size_t> group_of(rights->size());
  std::vector<std::size_t> next(rights->size(), kEnd);
  for (std::size_t i = 0; i < rights->size(); ++i) {
    RETURN_IF_ERROR(check_run_limits());
    auto [number, added] = index.insert(right_fields.take(i), "");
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
  FieldsAhead left_fields(*lefts, left_key, index);
  // First each match's group number (in `first`), then, a few places behind the group
  // asked for early, its list of right elements.
  std::vector<std::pair<std::size_t, std::size_t>> matches(lefts->size(), {kEnd, kEnd});
  for (std::size_t l = 0; l < lefts->size(); ++l) {
    RETURN_IF_ERROR(check_run_limits());
    matches[l].first = index.find(left_fields.take(l), "").value_or(kEnd);
  }
  // Where each left element's records start in the result.
  std::vector<std::size_t> starts(lefts->size());
  std::size_t count = 0;
  for (std::size_t l = 0; l < lefts->size(); ++l) {
    RETURN_IF_ERROR(check_run_limits());
    constexpr std::size_t kGroupAhead = 8;
    if (l + kGroupAhead < matches.size() && matches[l + kGroupAhead].first != kEnd) {
      __builtin_prefetch(&groups[matches[l + kGroupAhead].first]);
    }
    starts[l] = count;
    if (matches[l].first != kEnd) {
      Group& group = groups[matches[l].first];
      group.matched = true;
      matches[l] = {group.first, group.last};
      count = add_capped(count, group.size);
    } else if (keep_left) {
      count = add_capped(count, 1);
    }
  }
  const std::size_t from_lefts = count;
  if (keep_right) {
    for (std::size_t i = 0; i < rights->size(); ++i) {
      RETURN_IF_ERROR(check_run_limits());
      if (!groups[group_of[i]].matched) count = add_capped(count, 1);
    }
  }
  RETURN_IF_ERROR(check_list_fits(count));

  ValueList joined(count);
  // The records of the left elements [begin, end), each at its place.
  auto join_lefts = [&](std::size_t begin, std::size_t end, const FirstError* first) -> Status {
    for (std::size_t l = begin; l < end; ++l) {
      if (first != nullptr && first->failed()) return {};
      RETURN_IF_ERROR(check_run_limits());
      prefetch_objects(*lefts, l);
      prefetch_ahead(*rights, matches, l, kEnd);
      const Value& item = (*lefts)[l];
      const auto [from, to] = matches[l];
      std::size_t at = starts[l];
      if (from == kEnd) {
        if (keep_left) joined[at] = item;
        continue;
      }
      for (std::size_t i = from;; i = next[i]) {
        RETURN_IF_ERROR(check_run_limits());
        joined[at++] = merge_objects(item, (*rights)[i]);
        if (i == to) break;
      }
    }
    return {};
  };
  if (from_lefts >= kParallelRecords) {
    RETURN_IF_ERROR(
        for_ranges_in_parallel(lefts->size(), kParallelGrain,
                               [&](std::size_t begin, std::size_t end, const FirstError& first) {
                                 return join_lefts(begin, end, &first);
                               }));
  } else {
    RETURN_IF_ERROR(join_lefts(0, lefts->size(), nullptr));
  }
  if (keep_right) {
    std::size_t at = from_lefts;
    for (std::size_t i = 0; i < rights->size(); ++i) {
      RETURN_IF_ERROR(check_run_limits());
      if (!groups[group_of[i]].matched) joined[at++] = (*rights)[i];
    }
  }
  return Value::array(std::move(joined));
}

Value merge_objects(const Value& left, const Value& right) {
  const ObjectEntries* a = left.as_object();
  const ObjectEntries* b = right.as_object();
  if (a == nullptr || a->empty()) return b != nullptr ? right : Value::empty_object();
  if (b == nullptr || b->empty()) return left;
  // Both are sorted by key: merge them, a right entry replacing a left one. A first pass
  // counts the keys, so that the object is allocated once, at its size.
  std::size_t count = a->size() + b->size();
  for (auto x = a->begin(), y = b->begin(); x != a->end() && y != b->end();) {
    const int order = compare_keys(x->first, y->first);
    if (order == 0) --count;
    if (order <= 0) ++x;
    if (order >= 0) ++y;
  }
  ObjectBuilder merged(count);
  auto x = a->begin();
  auto y = b->begin();
  while (x != a->end() && y != b->end()) {
    const int order = compare_keys(x->first, y->first);
    if (order < 0) {
      merged.add(*x++);
    } else {
      if (order == 0) ++x;
      merged.add(*y++);
    }
  }
  for (; x != a->end(); ++x)
    merged.add(*x);
  for (; y != b->end(); ++y)
    merged.add(*y);
  return merged.finish();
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
