// id_table.h: IdTable, a table from an id to the position of the first record that carries
// it, built in one go. It stores positions only; the ids stay in the caller's records and
// are reached through a key function, so the table holds no pointers into them. Lookups are
// hashed; should the ids crowd the hash table (long probe runs, as crafted ids could cause),
// the table switches to a sorted list, so building stays O(n log n) for any ids.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel::program_detail {

class IdTable {
 public:
  IdTable() = default;

  // FNV-1a: ids are short, so a byte loop beats a block hash here. Public for tests that
  // crowd a table on purpose.
  static std::uint64_t hash(std::string_view id) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : id) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ULL;
    }
    return h ^ (h >> 29);
  }

  // Records the ids of positions 0 to count - 1, where `key_of(p)` gives the id at p. For each
  // position whose id an earlier position already carries, calls on_repeat(p, first) with
  // the first such position.
  template <typename KeyOf, typename OnRepeat>
  void build(std::size_t count, KeyOf key_of, OnRepeat on_repeat) {
    const std::size_t capacity = std::bit_ceil(count < 4 ? std::size_t{8} : count * 2);
    slots_.assign(capacity, 0);
    tags_.assign(capacity, 0);
    mask_ = capacity - 1;
    max_probe_ = 0;
    sorted_.clear();
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    for (std::size_t p = 0; p < count; ++p) {
      const std::string_view id = key_of(p);
      const std::uint64_t h = hash(id);
      std::size_t probe = 0;
      std::size_t slot = static_cast<std::size_t>(h) & mask_;
      for (;; slot = (slot + 1) & mask_, ++probe) {
        if (probe > kMaxProbe) return build_sorted(count, key_of, on_repeat);
        const std::size_t stored = slots_[slot];
        if (stored == 0) break;
        if (tags_[slot] == tag(h) && key_of(stored - 1) == id) break;
      }
      if (slots_[slot] != 0) {
        repeats.emplace_back(p, slots_[slot] - 1);
        continue;
      }
      slots_[slot] = p + 1;
      tags_[slot] = tag(h);
      max_probe_ = std::max(max_probe_, probe);
    }
    for (const auto& [p, first] : repeats)
      on_repeat(p, first);
  }

  // The first position whose id is `id`, or nothing.
  template <typename KeyOf>
  std::optional<std::size_t> find(std::string_view id, KeyOf key_of) const {
    if (!sorted_.empty()) {
      const auto it =
          std::lower_bound(sorted_.begin(), sorted_.end(), id,
                           [&](std::size_t p, std::string_view key) { return key_of(p) < key; });
      if (it != sorted_.end() && key_of(*it) == id) return *it;
      return std::nullopt;
    }
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t h = hash(id);
    std::size_t slot = static_cast<std::size_t>(h) & mask_;
    // A recorded id sits at most max_probe_ slots past its home slot.
    for (std::size_t probe = 0; probe <= max_probe_; ++probe, slot = (slot + 1) & mask_) {
      const std::size_t stored = slots_[slot];
      if (stored == 0) return std::nullopt;
      if (tags_[slot] == tag(h) && key_of(stored - 1) == id) return stored - 1;
    }
    return std::nullopt;
  }

  // The bytes of the table's lists (their capacities).
  std::size_t heap_bytes() const {
    return slots_.capacity() * sizeof(std::size_t) + tags_.capacity() * sizeof(std::uint32_t) +
           sorted_.capacity() * sizeof(std::size_t);
  }

 private:
  static constexpr std::size_t kMaxProbe = 64;

  // The fallback: positions sorted by id, then by position, so each run of one id starts
  // with its first position.
  template <typename KeyOf, typename OnRepeat>
  void build_sorted(std::size_t count, KeyOf key_of, OnRepeat on_repeat) {
    std::vector<std::size_t>().swap(slots_);
    std::vector<std::uint32_t>().swap(tags_);
    sorted_.resize(count);
    for (std::size_t p = 0; p < count; ++p)
      sorted_[p] = p;
    std::sort(sorted_.begin(), sorted_.end(), [&](std::size_t a, std::size_t b) {
      const std::string_view ka = key_of(a);
      const std::string_view kb = key_of(b);
      return ka < kb || (ka == kb && a < b);
    });
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    std::size_t first = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0 && key_of(sorted_[i]) == key_of(sorted_[i - 1])) {
        repeats.emplace_back(sorted_[i], first);
      } else {
        first = sorted_[i];
      }
    }
    std::sort(repeats.begin(), repeats.end());
    // Duplicates are dropped from the list so that lookups find each id once.
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end(),
                              [&](std::size_t a, std::size_t b) { return key_of(a) == key_of(b); }),
                  sorted_.end());
    for (const auto& [p, first_p] : repeats)
      on_repeat(p, first_p);
  }

  // The high bits of an id's hash, compared before the id itself.
  static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  std::vector<std::size_t> slots_;  // position + 1; 0 marks an empty slot
  std::vector<std::uint32_t> tags_;
  std::size_t mask_ = 0;
  std::size_t max_probe_ = 0;        // the longest run from a home slot to its id
  std::vector<std::size_t> sorted_;  // the fallback, when not empty
};

}  // namespace korvel::program_detail
