// Tests for the radix sort of whole-number keys: the same order as the stable merge sort on
// every size and spread of keys (ties in input order), and a run's passed limits stop it.
#include "value/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korvel {
namespace {

// Keys drawn by `draw`, positions 0..n-1.
template <typename Draw>
std::vector<PositionKey> keys(std::size_t n, Draw draw) {
  // Each item records its input index as its position, so that after sorting, items with equal
  // keys can be checked for input order.
  std::vector<PositionKey> items;
  for (std::size_t i = 0; i < n; ++i)
    items.push_back({draw(), i});
  return items;
}

// Each spread is sorted at every size, including the empty, one and two item cases and sizes just
// under, at and over 256; "few values" and "one value" force many ties, and "high bytes only"
// varies only the top byte.
TEST(SortKeysTest, SameOrderAsTheMergeSort) {
  // A fixed seed makes every run draw the same keys, so a failure repeats.
  std::mt19937_64 random(17);
  const struct {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, so all spreads fit one table
    // type.
    std::uint64_t (*draw)(std::mt19937_64&);
  } spreads[] = {
      {"few values", [](std::mt19937_64& r) -> std::uint64_t { return r() % 7; }},
      {"one value", [](std::mt19937_64&) -> std::uint64_t { return 42; }},
      {"three bytes", [](std::mt19937_64& r) -> std::uint64_t { return r() % 1'000'000; }},
      {"whole range", [](std::mt19937_64& r) -> std::uint64_t { return r(); }},
      {"near both ends",
       [](std::mt19937_64& r) -> std::uint64_t { return r() % 2 ? r() % 300 : ~(r() % 300); }},
      {"high bytes only", [](std::mt19937_64& r) -> std::uint64_t { return (r() % 5) << 56; }},
  };
  for (const auto& spread : spreads) {
    for (std::size_t n : {0, 1, 2, 255, 256, 257, 5000}) {
      std::vector<PositionKey> items = keys(n, [&] { return spread.draw(random); });
      std::vector<PositionKey> expected = items;
      // The stable merge sort keeps equal keys in input order, so matching its positions checks
      // the radix sort's stability too.
      sort_stable(expected, [](const PositionKey& a, const PositionKey& b) {
        return a.key < b.key ? -1 : (b.key < a.key ? 1 : 0);
      });
      ASSERT_TRUE(sort_keys_stable(items).ok());
      ASSERT_EQ(items.size(), expected.size());
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(items[i].key, expected[i].key) << spread.name << " n=" << n << " at " << i;
        // Keys alone would pass if tied items swapped places; the position check catches that.
        ASSERT_EQ(items[i].position, expected[i].position) << spread.name << " n=" << n;
      }
    }
  }
}

TEST(SortKeysTest, PassedLimitsStopTheSort) {
  RunLimits limits;
  limits.limit_ms = 0;
  // The limits are already expired before any work starts, so even the 10 item input must stop
  // with an error.
  limits.expired = true;
  const RunLimitsScope scope(&limits);
  for (std::size_t n : {10, 100'000}) {
    std::mt19937_64 random(3);
    std::vector<PositionKey> items = keys(n, [&] { return random(); });
    const Status status = sort_keys_stable(items);
    ASSERT_FALSE(status.ok());
    // The failure must be a timeout error, not some other error.
    EXPECT_NE(status.error().as_timeout(), nullptr);
    // Still every position once.
    std::vector<std::size_t> positions;
    // Though stopped partway, the vector must still be a permutation: sorted positions must read
    // exactly 0 to n-1.
    for (const PositionKey& item : items)
      positions.push_back(item.position);
    std::sort(positions.begin(), positions.end());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(positions[i], i);
  }
}

}  // namespace
}  // namespace korvel
