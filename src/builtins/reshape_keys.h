// reshape_keys.h: KeyIndex, which numbers the distinct key texts of elements 0, 1, 2, ... in
// the order they are first inserted, for grouping and joining elements by the text form of a
// field. A key whose text is a whole number in the 64-bit range (a decimal of scale 0, or a
// string of the same canonical digits) is held as that number, so numeric ids match without
// writing or hashing text; every other key is held as its text. Two keys get the same number
// exactly when their texts are equal. Not thread-safe; nothing here fails beyond allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/text_index.h"
#include "value/value.h"

namespace korvel::builtins {

// The whole number that `text` spells canonically ('-' only before a non-zero value, no
// leading zeros, "0" for zero), when it fits in 64 bits signed; nothing otherwise.
std::optional<std::int64_t> whole_number_text(std::string_view text);

class KeyIndex {
 public:
  // Makes room for `expected` distinct whole-number keys once the first one comes.
  explicit KeyIndex(std::size_t expected = 0);

  // The number of the key of `field` (its text form; `missing` when `field` is null) and
  // whether this call added it.
  std::pair<std::size_t, bool> insert(const Value* field, std::string_view missing);

  // The number of the key of `field`, or nothing when it was never inserted.
  std::optional<std::size_t> find(const Value* field, std::string_view missing);

  // Asks early for the table slot of the key of `field` when that key is a whole number
  // (one of the common numeric ids), for an insert or find a few steps later.
  void prefetch(const Value* field) const;

  // How many distinct keys the index holds.
  std::size_t size() const { return origins_.size(); }

  // The text of the key numbered `n` (< size()).
  std::string text(std::size_t n) const;

 private:
  // A key: a whole number, or else its text (valid until the next key is read).
  struct Key {
    std::optional<std::int64_t> whole;
    std::string_view text;
  };
  // Where a key number's key is held: its whole number, or its number in `texts_`.
  struct Origin {
    bool whole;
    std::int64_t value;
  };
  // A slot of the whole-number table: its key and its key number + 1, 0 when empty.
  struct Slot {
    std::int64_t key = 0;
    std::size_t number = 0;
  };

  Key key_of(const Value* field, std::string_view missing);
  // The slot of `key` or the empty slot where it belongs.
  std::size_t probe(std::int64_t key) const;
  void grow_wholes(std::size_t capacity);

  std::size_t expected_;
  std::vector<Slot> slots_;  // linear probing, at most half full
  std::size_t wholes_ = 0;   // filled slots
  support::TextIndex texts_;
  std::vector<std::size_t> text_numbers_;  // key number of each text in `texts_`
  std::vector<Origin> origins_;            // by key number
  std::string scratch_;                    // the text form of the last key read
};

}  // namespace korvel::builtins
