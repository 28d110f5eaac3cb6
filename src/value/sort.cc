// sort.cc: the radix sort of whole-number keys: the keys are taken relative to the smallest,
// the bytes that the largest difference spans are counted in one pass, then each byte in
// which the keys differ is a stable scatter (least significant first). Short lists take the
// merge sort instead.
#include <array>
#include <memory>

#include "value/sort.h"

namespace korvel {

Status sort_keys_stable(std::vector<PositionKey>& items) {
  const std::size_t n = items.size();
  constexpr std::size_t kShort = 256;  // below this, clearing the counts costs more
  if (n < kShort) {
    sort_stable(items, [](const PositionKey& a, const PositionKey& b) {
      return a.key < b.key ? -1 : (b.key < a.key ? 1 : 0);
    });
    return check_run_limits();
  }
  WalkLimits limits;
  std::uint64_t low = items[0].key, high = items[0].key;
  for (const PositionKey& item : items) {
    RETURN_IF_ERROR(limits.step());
    low = item.key < low ? item.key : low;
    high = item.key > high ? item.key : high;
  }
  std::size_t bytes = 0;
  for (std::uint64_t span = high - low; span != 0; span >>= 8)
    ++bytes;
  constexpr std::size_t kMostBytes = sizeof(std::uint64_t);
  using Counts = std::array<std::array<std::size_t, 256>, kMostBytes>;
  auto counts = std::make_unique<Counts>();
  for (PositionKey& item : items) {
    RETURN_IF_ERROR(limits.step());
    item.key -= low;  // the same order, in fewer bytes
    for (std::size_t b = 0; b < bytes; ++b)
      ++(*counts)[b][(item.key >> (8 * b)) & 0xff];
  }
  std::vector<PositionKey> scratch(n);
  for (std::size_t b = 0; b < bytes; ++b) {
    std::array<std::size_t, 256>& places = (*counts)[b];
    const auto shift = static_cast<unsigned>(8 * b);
    if (places[(items[0].key >> shift) & 0xff] == n) continue;  // one byte value throughout
    std::size_t total = 0;
    for (std::size_t& place : places) {
      const std::size_t count = place;
      place = total;
      total += count;
    }
    for (const PositionKey& item : items) {
      RETURN_IF_ERROR(limits.step());
      scratch[places[(item.key >> shift) & 0xff]++] = item;
    }
    items.swap(scratch);
  }
  for (PositionKey& item : items) {
    RETURN_IF_ERROR(limits.step());
    item.key += low;
  }
  return check_run_limits();
}

}  // namespace korvel
