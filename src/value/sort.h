// sort.h: a stable merge sort that stays sound with an inconsistent comparator.
// The value order is not a strict weak order across variants, which makes std::sort and
// std::stable_sort undefined; this sort only ever compares elements inside the range and
// always yields a permutation of its input. Equal elements keep their input order. Within a
// run, once the run's limits have passed the sort stops comparing and finishes at once with
// some permutation; the run's next check reports the error.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "value/limits.h"
#include "value/value.h"

namespace korvel {

namespace detail {

// Sorts order[lo, hi) (indices into the caller's items) through `scratch`.
template <typename Less>
void merge_sort_indices(std::vector<std::size_t>& order, std::vector<std::size_t>& scratch,
                        Less& less) {
  const std::size_t n = order.size();
  constexpr std::size_t kRun = 16;
  // Insertion sort of short runs: an element moves left only past strictly greater ones.
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t end = start + kRun < n ? start + kRun : n;
    for (std::size_t i = start + 1; i < end; ++i) {
      std::size_t moving = order[i];
      std::size_t j = i;
      while (j > start && less(moving, order[j - 1])) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = moving;
    }
  }
  // Bottom-up merges; the right element goes first only when strictly less.
  scratch.resize(n);
  for (std::size_t width = kRun; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = lo + width < n ? lo + width : n;
      const std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        scratch[k++] = less(order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid)
        scratch[k++] = order[i++];
      while (j < hi)
        scratch[k++] = order[j++];
    }
    order.swap(scratch);
  }
}

}  // namespace detail

// Sorts `items` stably by `compare(a, b)`, which returns a negative, zero or positive int.
// Elements are moved, never copied.
template <typename T, typename Compare>
void sort_stable(std::vector<T>& items, Compare compare) {
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = i;
  std::vector<std::size_t> scratch;
  WalkLimits limits;
  bool stopped = false;
  auto less = [&](std::size_t a, std::size_t b) {
    if (stopped) return false;
    if (!limits.step().ok()) {
      stopped = true;
      return false;
    }
    return compare(items[a], items[b]) < 0;
  };
  detail::merge_sort_indices(order, scratch, less);
  std::vector<T> sorted;
  sorted.reserve(n);
  for (std::size_t index : order)
    sorted.push_back(std::move(items[index]));
  items.swap(sorted);
}

// Sorts values stably by compare_values.
inline void sort_values_stable(ValueList& items) {
  sort_stable(items, compare_values);
}

}  // namespace korvel
