// json_tape.h: the fast reader behind json::parse_value and json::parse_object_entries.
// simdjson's DOM parser checks the whole text and parses its numbers and strings in one
// pass; values are then built from its tape, each array and object allocated once at its
// size. It answers nothing for any text it does not read to a value (a JSON error, nesting
// beyond kMaxDepth, a tagged value that does not read, a number the decimals cannot hold):
// the cursor reader then reads the text again and reports the failure where it meets it.
// Internal to the value module.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "support/same_text.h"
#include "value/value.h"

namespace korvel::json::detail {

// Sorts [first, last) stably by key byte order (support::text_before) on key_of(element), so that
// of repeated keys the later stays later. The few keys of a record take an insertion sort (no
// buffer, and one comparison per key when they are already in order); more take std::stable_sort.
template <typename T, typename KeyOf>
void sort_by_key(T* first, T* last, KeyOf key_of) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n > 32) {
    std::stable_sort(first, last, [&](const T& x, const T& y) {
      return support::text_before(key_of(x), key_of(y));
    });
    return;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (!support::text_before(key_of(first[i]), key_of(first[i - 1]))) continue;
    const T moving = first[i];
    std::size_t j = i;
    for (; j > 0 && support::text_before(key_of(moving), key_of(first[j - 1])); --j)
      first[j] = first[j - 1];
    first[j] = moving;
  }
}

// Sorts the `n` entries that `order` points at by key bytes and keeps, of repeated keys, the
// later entry: the kept pointers move to the front of `order`, in key order; returns their
// count. `key_of(entry)` is an entry's key.
template <typename Entry, typename KeyOf>
std::size_t keep_last_of_keys(Entry** order, std::size_t n, KeyOf key_of) {
  sort_by_key(order, order + n, key_of);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 1 < n && key_of(order[i]) == key_of(order[i + 1])) continue;
    order[kept++] = order[i];
  }
  return kept;
}

// The object of the `n` entries that `order` points at, in any order: sorted by key bytes,
// and of repeated keys the later kept. `key_of(entry)` is an entry's key, `add(object, entry)`
// moves the entry into the builder. `order` is reordered in place.
template <typename Entry, typename KeyOf, typename Add>
Value object_of_entries(Entry** order, std::size_t n, KeyOf key_of, Add add) {
  const std::size_t kept = keep_last_of_keys(order, n, key_of);
  ObjectBuilder object(kept);
  for (std::size_t i = 0; i < kept; ++i)
    add(object, order[i]);
  return object.finish();
}

// `text` must be followed in memory by simdjson::SIMDJSON_PADDING readable bytes.
// A value read exactly as the cursor reader reads it, or nothing.
std::optional<Value> tape_read_value(std::string_view text);

// The entries of a root object, as parse_object_entries reads them, or nothing.
std::optional<ObjectMap> tape_read_entries(std::string_view text);

// Gives back the parser's memory after an unusually large document.
void trim_tape_reader();

}  // namespace korvel::json::detail
