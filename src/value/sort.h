// sort.h: a stable merge sort that stays sound with an inconsistent comparator.
// The value order is not a strict weak order across variants, which makes std::sort and
// std::stable_sort undefined; this sort only ever compares elements inside the range and
// always yields a permutation of its input. Equal elements keep their input order. Within a
// run, once the run's limits have passed the sort stops comparing and finishes at once with
// some permutation; the run's next check reports the error. Whole-number keys have a radix
// sort of their own (sort_keys_stable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "error/result.h"

#include "value/limits.h"
#include "value/value.h"

namespace korvel {

namespace detail {

// Sorts `items` by `less` (strict "a before b"): insertion sort of short runs, then
// bottom-up merges through `scratch`. Elements move between the two buffers in sequence,
// so the comparisons read memory in order; positions are bounded by construction, whatever
// the comparator answers.
template <typename T, typename Less>
void merge_sort_items(std::vector<T>& items, std::vector<T>& scratch, Less& less) {
  const std::size_t n = items.size();
  constexpr std::size_t kRun = 16;
  // Insertion sort of short runs: an element moves left only past strictly greater ones.
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t end = start + kRun < n ? start + kRun : n;
    for (std::size_t i = start + 1; i < end; ++i) {
      if (!less(items[i], items[i - 1])) continue;
      T moving = std::move(items[i]);
      std::size_t j = i;
      do {
        items[j] = std::move(items[j - 1]);
        --j;
      } while (j > start && less(moving, items[j - 1]));
      items[j] = std::move(moving);
    }
  }
  // Bottom-up merges; the right element goes first only when strictly less.
  for (std::size_t width = kRun; width < n; width *= 2) {
    scratch.clear();
    scratch.reserve(n);
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = lo + width < n ? lo + width : n;
      const std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      std::size_t i = lo, j = mid;
      while (i < mid && j < hi)
        scratch.push_back(std::move(less(items[j], items[i]) ? items[j++] : items[i++]));
      while (i < mid)
        scratch.push_back(std::move(items[i++]));
      while (j < hi)
        scratch.push_back(std::move(items[j++]));
    }
    items.swap(scratch);
  }
}

}  // namespace detail

// Sorts `items` stably by `compare(a, b)`, which returns a negative, zero or positive int.
// Elements are moved, never copied.
template <typename T, typename Compare>
void sort_stable(std::vector<T>& items, Compare compare) {
  if (items.size() < 2) return;
  WalkLimits limits;
  bool stopped = false;
  auto less = [&](const T& a, const T& b) {
    if (stopped) return false;
    if (!limits.step().ok()) {
      stopped = true;
      return false;
    }
    return compare(a, b) < 0;
  };
  std::vector<T> scratch;
  detail::merge_sort_items(items, scratch, less);
}

// A position in a list and the key it is ordered by, as an unsigned number.
struct PositionKey {
  std::uint64_t key;
  std::size_t position;
};

// Sorts `items` stably by key: a radix sort, one pass over the items for each byte in which
// the keys differ, no comparisons. Checks the run's limits as it goes (WalkLimits); once they
// stop it, `items` is left as a permutation of itself (keys possibly taken relative to the
// smallest) and the run's error is returned.
Status sort_keys_stable(std::vector<PositionKey>& items);

// Sorts values stably by compare_values.
inline void sort_values_stable(ValueList& items) {
  sort_stable(items, compare_values);
}

}  // namespace korvel
