// id_table.h: IdTable, an open-addressing hash table from an id to the position of the first
// record that carries it. It stores positions only; the ids stay in the caller's records and
// are reached through a key function, so the table holds no pointers into them.
#pragma once

#include <bit>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel::program_detail {

class IdTable {
 public:
  IdTable() = default;

  // Sizes the table for `count` ids (load factor at most one half) and empties it.
  void reset(std::size_t count) {
    const std::size_t capacity = std::bit_ceil(count < 4 ? std::size_t{8} : count * 2);
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
  }

  // Records `position` under `id` unless the id is already present; returns the position
  // already recorded, or nothing when this insert took place. `key_of(p)` gives the id at p.
  template <typename KeyOf>
  std::optional<std::size_t> insert(std::string_view id, std::size_t position, KeyOf key_of) {
    for (std::size_t slot = hash(id) & mask_;; slot = (slot + 1) & mask_) {
      const std::size_t stored = slots_[slot];
      if (stored == 0) {
        slots_[slot] = position + 1;
        return std::nullopt;
      }
      if (key_of(stored - 1) == id) return stored - 1;
    }
  }

  // The position recorded under `id`, or nothing.
  template <typename KeyOf>
  std::optional<std::size_t> find(std::string_view id, KeyOf key_of) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t slot = hash(id) & mask_;; slot = (slot + 1) & mask_) {
      const std::size_t stored = slots_[slot];
      if (stored == 0) return std::nullopt;
      if (key_of(stored - 1) == id) return stored - 1;
    }
  }

 private:
  static std::size_t hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

  std::vector<std::size_t> slots_;  // position + 1; 0 marks an empty slot
  std::size_t mask_ = 0;
};

}  // namespace korvel::program_detail
