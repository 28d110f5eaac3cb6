// sort.cc: the radix sort of whole-number keys: byte counts for every byte of the keys in
// one pass, then a stable scatter for each byte that is not the same in every key (least
// significant first). Short lists take the merge sort instead.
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
  constexpr std::size_t kBytes = sizeof(std::uint64_t);
  using Counts = std::array<std::array<std::size_t, 256>, kBytes>;
  auto counts = std::make_unique<Counts>();
  for (const PositionKey& item : items) {
    RETURN_IF_ERROR(check_run_limits());
    for (std::size_t b = 0; b < kBytes; ++b)
      ++(*counts)[b][(item.key >> (8 * b)) & 0xff];
  }
  std::vector<PositionKey> scratch(n);
  for (std::size_t b = 0; b < kBytes; ++b) {
    std::array<std::size_t, 256>& places = (*counts)[b];
    const unsigned shift = static_cast<unsigned>(8 * b);
    if (places[(items[0].key >> shift) & 0xff] == n) continue;  // one byte value throughout
    std::size_t total = 0;
    for (std::size_t& place : places) {
      const std::size_t count = place;
      place = total;
      total += count;
    }
    for (const PositionKey& item : items) {
      RETURN_IF_ERROR(check_run_limits());
      scratch[places[(item.key >> shift) & 0xff]++] = item;
    }
    items.swap(scratch);
  }
  return {};
}

}  // namespace korvel
