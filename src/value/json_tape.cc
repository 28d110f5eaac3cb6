// json_tape.cc: values built from simdjson's DOM tape. Reads exactly what the cursor reader
// (json_read.cc) reads: 64-bit integers exactly, other numbers through a double and the
// decimal float conversion, object keys sorted by bytes with the later of repeated keys
// kept, and the "_type"/"value" slots of tagged objects taken in text order. Whatever it
// cannot read it leaves to the cursor reader (false / nothing), never reporting an error.
#include "value/json_tape.h"

#include <simdjson.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "support/thread_handover.h"
#include "value/json.h"
#include "value/limits.h"
#include "value/parallel.h"

namespace korvel::json::detail {
namespace {

namespace dom = simdjson::dom;

constexpr std::string_view kTypeKey = "_type";
constexpr std::string_view kPayloadKey = "value";

// An object's key with its value on the tape, while the object is being read.
struct KeyedElement {
  std::string_view key;
  dom::element value;
};

// The per-thread parser (it keeps its buffers between documents) and the stack on which
// objects collect their keyed elements (nested objects above their parents').
struct TapeState {
  dom::parser parser;
  std::vector<KeyedElement> keyed;
};

TapeState& tape_state() {
  thread_local TapeState state;
  return state;
}

// Drops what one object pushed, however its read ends.
struct PopOnExit {
  std::vector<KeyedElement>& list;
  std::size_t start;
  ~PopOnExit() { list.resize(start); }
};

bool build(const dom::element& e, std::size_t depth, Value& out);

// Arrays of at least this many elements are built on the thread pool, in ranges of at
// least kParallelGrain elements; building values is most of a large text's reading time.
constexpr std::size_t kParallelElements = 4096;
constexpr std::size_t kParallelGrain = 512;

// Builds the `count` elements of a large array on the thread pool. Every worker reads the
// same tape (read-only) and collects object entries on its own stack; the caller's run
// state (run limits, transient-blocks mark) is installed on the workers.
bool build_array_parallel(const dom::array& array, std::size_t count, std::size_t level,
                          Value& out) {
  std::vector<dom::element> elements;
  elements.reserve(count);
  for (dom::element child : array)
    elements.push_back(child);
  ValueList items(count);
  std::atomic<bool> failed{false};
  const CallerState caller;
  const char hand_over_tokens[2] = {};  // the loop's start and finish, for HandOver
  support::HandOver::before(&hand_over_tokens[0]);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kParallelGrain),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      const support::HandOver hand_over(&hand_over_tokens[0], &hand_over_tokens[1]);
                      if (failed.load(std::memory_order_relaxed)) return;
                      const CallerState::Installed installed(caller);
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        if (!build(elements[i], level, items[i])) {
                          failed.store(true, std::memory_order_relaxed);
                          return;
                        }
                      }
                    });
  support::HandOver::after(&hand_over_tokens[1]);
  if (failed.load(std::memory_order_relaxed)) return false;
  out = Value::array(std::move(items));
  return true;
}

bool build_array(const dom::array& array, std::size_t level, Value& out) {
  constexpr std::size_t kSaturatedCount = 0xFFFFFF;  // the tape's count stops there
  const std::size_t count = array.size();
  if (count >= kParallelElements && count < kSaturatedCount) {
    return build_array_parallel(array, count, level, out);
  }
  ValueList items;
  items.reserve(count);
  for (dom::element child : array) {
    Value value;
    if (!build(child, level, value)) return false;
    items.push_back(std::move(value));
  }
  if (count == kSaturatedCount && items.capacity() != items.size()) {
    // Every list is held at exactly its size, as the run's memory budget counts it.
    items = ValueList(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  }
  out = Value::array(std::move(items));
  return true;
}

// The text of a tagged object's slot, which must be a JSON string.
bool slot_text(const dom::element& e, std::string_view& text) {
  return e.is_string() && e.get_string().get(text) == simdjson::SUCCESS;
}

// Takes the "_type"/"value" slots out of the entries [start, end of `keyed`) in text order.
// True with `out` set when they make a tagged decimal or datetime; true with `tagged` false
// when the object stays plain (the slots then go back at the end, so over earlier entries);
// false when a slot or the tagged text does not read.
bool take_tag(std::vector<KeyedElement>& keyed, std::size_t start, bool& tagged, Value& out) {
  std::optional<KeyedElement> type_slot;
  std::optional<KeyedElement> payload_slot;
  std::string_view type_text;
  std::string_view payload_text;
  std::size_t kept = start;
  for (std::size_t i = start; i < keyed.size(); ++i) {
    const KeyedElement entry = keyed[i];
    if (entry.key == kTypeKey) {
      if (!slot_text(entry.value, type_text)) return false;
      type_slot = entry;
    } else if (entry.key == kPayloadKey && type_slot) {
      if (!slot_text(entry.value, payload_text)) return false;
      payload_slot = entry;
    } else {
      keyed[kept++] = entry;
    }
  }
  keyed.resize(kept);
  tagged = false;
  if (type_slot && payload_slot) {
    if (type_text == "Decimal") {
      Result<Decimal> d = Decimal::parse(payload_text);
      if (!d.ok()) return false;
      out = Value::decimal(*d);
      tagged = true;
      return true;
    }
    if (type_text == "DateTime") {
      Result<DateTime> t = DateTime::parse_text_form(payload_text);
      if (!t.ok()) return false;
      out = Value::datetime(*t);
      tagged = true;
      return true;
    }
  }
  if (type_slot) keyed.push_back(*type_slot);
  if (type_slot && payload_slot) keyed.push_back(*payload_slot);
  return true;
}

// Builds `object` in one pass when its keys come in byte order, each once, and none is the
// tag key (records written by programs mostly do); `built` stays false, with nothing built,
// for any other object.
bool build_in_key_order(const dom::object& object, std::size_t level, Value& out, bool& built) {
  std::size_t count = 0;
  std::string_view previous;
  for (dom::key_value_pair field : object) {
    if (field.key == kTypeKey || (count > 0 && !support::text_before(previous, field.key)))
      return true;
    previous = field.key;
    ++count;
  }
  ObjectBuilder object_out(count);
  for (dom::key_value_pair field : object) {
    Value value;
    if (!build(field.value, level, value)) return false;
    object_out.add(field.key, std::move(value));
  }
  out = object_out.finish();
  built = true;
  return true;
}

bool build_object(const dom::object& object, std::size_t level, Value& out) {
  bool built = false;
  if (!build_in_key_order(object, level, out, built)) return false;
  if (built) return true;
  std::vector<KeyedElement>& keyed = tape_state().keyed;
  PopOnExit pop{keyed, keyed.size()};
  bool has_type_key = false;
  for (dom::key_value_pair field : object) {
    has_type_key = has_type_key || field.key == kTypeKey;
    keyed.push_back(KeyedElement{field.key, field.value});
  }
  if (has_type_key) {
    bool tagged = false;
    Value tag;
    if (!take_tag(keyed, pop.start, tagged, tag)) return false;
    if (tagged) {
      // The other entries of a tagged object are dropped, but they must still read.
      for (std::size_t i = pop.start; i < keyed.size(); ++i) {
        const dom::element element = keyed[i].value;  // building may move the stack
        Value dropped;
        if (!build(element, level, dropped)) return false;
      }
      out = std::move(tag);
      return true;
    }
  }
  // Children push above this object's entries and may move the stack: index, never point.
  const std::size_t end = keyed.size();
  sort_by_key(keyed.data() + pop.start, keyed.data() + end,
              [](const KeyedElement& entry) { return entry.key; });
  std::size_t unique = end - pop.start;
  for (std::size_t i = pop.start; i + 1 < end; ++i)
    unique -= keyed[i].key == keyed[i + 1].key ? 1 : 0;
  ObjectBuilder object_out(unique);
  for (std::size_t i = pop.start; i < end; ++i) {
    const KeyedElement entry = keyed[i];
    Value value;
    if (!build(entry.value, level, value)) return false;
    // Of repeated keys the later wins; the earlier values are still read, as they must read.
    if (i + 1 < end && entry.key == keyed[i + 1].key) continue;
    object_out.add(entry.key, std::move(value));
  }
  out = object_out.finish();
  return true;
}

// Builds the value `e`, which `depth` arrays and objects enclose.
bool build(const dom::element& e, std::size_t depth, Value& out) {
  switch (e.type()) {
    case dom::element_type::ARRAY: {
      if (depth + 1 > kMaxDepth) return false;
      const dom::array array = e.get_array().value_unsafe();
      return build_array(array, depth + 1, out);
    }
    case dom::element_type::OBJECT: {
      if (depth + 1 > kMaxDepth) return false;
      const dom::object object = e.get_object().value_unsafe();
      return build_object(object, depth + 1, out);
    }
    case dom::element_type::INT64:
      out = Value(std::int64_t{e.get_int64().value_unsafe()});
      return true;
    case dom::element_type::UINT64:
      out = Value::decimal(Decimal::from_uint(e.get_uint64().value_unsafe()));
      return true;
    case dom::element_type::DOUBLE: {
      Result<Decimal> d = Decimal::from_double(e.get_double().value_unsafe());
      if (!d.ok()) return false;
      out = Value::decimal(*d);
      return true;
    }
    case dom::element_type::STRING:
      out = Value::string(e.get_string().value_unsafe());
      return true;
    case dom::element_type::BOOL:
      out = Value::boolean(e.get_bool().value_unsafe());
      return true;
    case dom::element_type::NULL_VALUE:
      out = Value::null();
      return true;
  }
  return false;
}

// The root of `text`, or nothing when simdjson does not take it.
std::optional<dom::element> parse_root(std::string_view text) {
  dom::element root;
  if (tape_state().parser.parse(text.data(), text.size(), false).get(root)) return std::nullopt;
  return root;
}

}  // namespace

std::optional<Value> tape_read_value(std::string_view text) {
  std::optional<dom::element> root = parse_root(text);
  if (!root) return std::nullopt;
  Value value;
  if (!build(*root, 0, value)) return std::nullopt;
  return value;
}

std::optional<ObjectMap> tape_read_entries(std::string_view text) {
  std::optional<dom::element> root = parse_root(text);
  if (!root || !root->is_object()) return std::nullopt;
  const dom::object object = root->get_object().value_unsafe();
  ObjectMap entries;
  for (dom::key_value_pair field : object) {
    Value value;
    if (!build(field.value, 1, value)) return std::nullopt;
    entries.emplace_back(std::string(field.key), std::move(value));
  }
  normalize_entries(entries);
  return entries;
}

void trim_tape_reader() {
  constexpr std::size_t kKeep = std::size_t{1} << 24;
  TapeState& state = tape_state();
  if (state.parser.capacity() > kKeep) state.parser = dom::parser();
  constexpr std::size_t kKeepElements = std::size_t{1} << 16;
  if (state.keyed.capacity() > kKeepElements) std::vector<KeyedElement>().swap(state.keyed);
}

}  // namespace korvel::json::detail
