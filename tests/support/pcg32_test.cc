// Tests for PCG32: the reference demo sequence and the seed expansion.
#include "support/pcg32.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvel::support {
namespace {

TEST(Pcg32Test, ReferenceDemoSequence) {
  // pcg32-demo of the minimal C implementation: pcg32_srandom_r(&rng, 42u, 54u).
  Pcg32 rng(42, 54);
  for (std::uint32_t expected :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu}) {
    EXPECT_EQ(rng.next_u32(), expected);
  }
}

TEST(Pcg32Test, StreamsDiffer) {
  Pcg32 a(42, 54);
  Pcg32 b(42, 55);
  EXPECT_NE(a.next_u32(), b.next_u32());
}

TEST(Pcg32Test, SeedExpansion) {
  // The first 8 bytes for seed 0, read little-endian, are the value that the common
  // seed-from-u64 expansion pins (5029875928683246316); the full key was computed from the
  // step definition independently of this code.
  const std::array<std::uint8_t, 32> key = pcg32_expand_seed(0);
  std::uint64_t first = 0;
  for (int i = 7; i >= 0; --i)
    first = first << 8 | key[i];
  EXPECT_EQ(first, 5029875928683246316ULL);
  const std::array<std::uint8_t, 32> expected = {0xec, 0xf2, 0x73, 0xf9, 0x81, 0xb5, 0xcd, 0x45,
                                                 0x87, 0xf0, 0x46, 0x73, 0x06, 0xad, 0x6c, 0xad,
                                                 0xd0, 0xd0, 0xa3, 0xe3, 0x33, 0x17, 0xe7, 0x67,
                                                 0xf2, 0x9b, 0xea, 0x72, 0xd7, 0x8a, 0x7d, 0xfe};
  EXPECT_EQ(key, expected);
  EXPECT_NE(pcg32_expand_seed(1), key);
}

}  // namespace
}  // namespace korvel::support
