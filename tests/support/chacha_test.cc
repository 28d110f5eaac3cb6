// Tests for ChaCha: the IETF block vector, reduced-round keystream vectors, the 64-bit
// counter layout and the keystream reader.
#include "support/chacha.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pcg32.h"

namespace korvel::support {
namespace {

std::string hex(const std::array<std::uint8_t, 64>& bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// The keystream bytes of the next block read from `stream` as words.
std::array<std::uint8_t, 64> next_block_bytes(ChaChaStream& stream) {
  ChaChaWords words;
  for (std::uint32_t& w : words)
    w = stream.next_u32();
  return chacha_block_bytes(words);
}

TEST(ChaChaTest, Rfc8439BlockFunction) {
  // The ChaCha20 block test vector: key 00..1f, nonce 00:00:00:09:00:00:00:4a:00:00:00:00,
  // block counter 1.
  ChaChaKey key;
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(i);
  const std::array<std::uint8_t, 12> nonce = {0, 0, 0, 9, 0, 0, 0, 0x4a, 0, 0, 0, 0};
  const ChaChaWords block = chacha_block(chacha_ietf_input(key, 1, nonce), 20);
  EXPECT_EQ(block[0], 0xe4e7f110u);
  EXPECT_EQ(hex(chacha_block_bytes(block)),
            "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

TEST(ChaChaTest, ZeroKeyKeystreamAtEachRoundCount) {
  // TC1 of the ChaCha test-vector draft (256-bit zero key, zero 64-bit IV): two blocks of
  // ChaCha8, and the first block at 12 and 20 rounds.
  const ChaChaKey zero{};
  ChaChaStream chacha8(zero, 0, 8);
  EXPECT_EQ(hex(next_block_bytes(chacha8)),
            "3e00ef2f895f40d67f5bb8e81f09a5a12c840ec3ce9a7f3b181be188ef711a1e"
            "984ce172b9216f419f445367456d5619314a42a3da86b001387bfdb80e0cfe42");
  EXPECT_EQ(hex(next_block_bytes(chacha8)),
            "d2aefa0deaa5c151bf0adb6c01f2a5adc0fd581259f9a2aadcf20f8fd566a26b"
            "5032ec38bbc5da98ee0c6f568b872a65a08abf251deb21bb4b56e5d8821e68aa");
  ChaChaStream chacha12(zero, 0, 12);
  EXPECT_EQ(hex(next_block_bytes(chacha12)).substr(0, 64),
            "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f");
  ChaChaStream chacha20(zero, 0, 20);
  EXPECT_EQ(hex(next_block_bytes(chacha20)).substr(0, 64),
            "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7");
}

TEST(ChaChaTest, SixtyFourBitCounterAndNonceLayout) {
  const ChaChaKey zero{};
  const ChaChaWords input = chacha_input(zero, 0x0123456789abcdefULL, 0xfedcba9876543210ULL);
  EXPECT_EQ(input[0], 0x61707865u);
  EXPECT_EQ(input[12], 0x89abcdefu);
  EXPECT_EQ(input[13], 0x01234567u);
  EXPECT_EQ(input[14], 0x76543210u);
  EXPECT_EQ(input[15], 0xfedcba98u);
  // The ChaCha8 zero-key block at counter 2^64 - 1, which precedes the wrap to block 0.
  EXPECT_EQ(hex(chacha_block_bytes(chacha_block(chacha_input(zero, ~0ULL, 0), 8))).substr(0, 32),
            "df8a0bceca2fbb111f29978fa9a64407");
  // Another stream number gives another keystream.
  ChaChaStream stream0(zero, 0, 8);
  ChaChaStream stream1(zero, 1, 8);
  EXPECT_NE(stream0.next_u32(), stream1.next_u32());
}

TEST(ChaChaTest, KeyedFromAnExpandedSeed) {
  // A 64-bit seed expanded by PCG32 into the key of a 12-round stream 0: the first words
  // that the widely used seed-from-u64 generator gives for seed 0.
  ChaChaStream stream(pcg32_expand_seed(0), 0, 12);
  EXPECT_EQ(stream.next_u32(), 0xcd2c6f7fu);
  EXPECT_EQ(stream.next_u32(), 0xbb2a3fb2u);
}

}  // namespace
}  // namespace korvel::support
