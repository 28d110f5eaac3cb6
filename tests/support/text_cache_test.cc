// Tests for TextCache: lookups by full text, least-recently-used eviction, byte bound.
#include "support/text_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace korvel::support {
namespace {

std::shared_ptr<const int> boxed(int n) {
  return std::make_shared<const int>(n);
}

TEST(TextCacheTest, FindsByFullTextAndEvictsLeastRecentlyUsed) {
  // Room for two entries under a byte bound too large to matter, so only the entry count forces
  // evictions here.
  TextCache<int> cache(2, 1 << 20);
  cache.insert("a", boxed(1), 0);
  cache.insert("b", boxed(2), 0);
  ASSERT_NE(cache.find("a"), nullptr);  // "a" is now the most recently used
  cache.insert("c", boxed(3), 0);       // evicts "b"
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_EQ(*cache.find("a"), 1);
  EXPECT_EQ(*cache.find("c"), 3);
  cache.insert("a", boxed(10), 0);  // replaces
  EXPECT_EQ(*cache.find("a"), 10);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(TextCacheTest, BoundsBytesAndSkipsOversizedEntries) {
  TextCache<int> cache(100, 10);
  // The eleven-byte key alone exceeds the ten-byte bound, so the insert stores nothing rather than
  // evicting.
  cache.insert(std::string(11, 'x'), boxed(1), 0);
  EXPECT_EQ(cache.size(), 0u);
  cache.insert("abcd", boxed(1), 2);  // 6 bytes
  cache.insert("efgh", boxed(2), 2);  // 12 bytes in all: "abcd" goes
  EXPECT_EQ(cache.find("abcd"), nullptr);
  EXPECT_EQ(*cache.find("efgh"), 2);
}

TEST(TextCacheTest, ConcurrentUseKeepsEntriesConsistent) {
  TextCache<int> cache(8, 1 << 20);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Keys cycle through sixteen texts, twice the eight-entry capacity, so threads keep missing,
    // inserting and evicting against each other.
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string((i + t) % 16);
        if (auto hit = cache.find(key)) {
          // Each key's value is its own number, so a hit whose value prints differently would mean
          // entries crossed between threads.
          EXPECT_EQ(std::to_string(*hit), key);
        } else {
          cache.insert(key, boxed((i + t) % 16), 4);
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  // Runs after every join, so the entry limit must hold once all threads are done.
  EXPECT_LE(cache.size(), 8u);
}

}  // namespace
}  // namespace korvel::support
