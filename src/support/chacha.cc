// chacha.cc: the ChaCha quarter round, block function and keystream reader.
#include "support/chacha.h"

#include <cassert>

namespace korvel::support {
namespace {

constexpr std::uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// Callers here pass n of 16, 12, 8 or 7; n must stay within 1 to 31, since shifting a 32-bit value
// by 32 is undefined.
constexpr std::uint32_t rotl(std::uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Updates four words of s in place; each step uses a word the step before changed, so their order
// is part of the function.
constexpr void quarter_round(ChaChaWords& s, int a, int b, int c, int d) {
  s[a] += s[b];
  s[d] = rotl(s[d] ^ s[a], 16);
  s[c] += s[d];
  s[b] = rotl(s[b] ^ s[c], 12);
  s[a] += s[b];
  s[d] = rotl(s[d] ^ s[a], 8);
  s[c] += s[d];
  s[b] = rotl(s[b] ^ s[c], 7);
}

// Built from single bytes, so the word is the same on big- and little-endian hosts.
std::uint32_t load_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Constants and key: words 0 to 11 of both layouts.
ChaChaWords keyed(const ChaChaKey& key) {
  ChaChaWords s{};
  for (int i = 0; i < 4; ++i)
    s[i] = kSigma[i];
  for (int i = 0; i < 8; ++i)
    s[4 + i] = load_le(key.data() + 4 * i);
  return s;
}

}  // namespace

ChaChaWords chacha_input(const ChaChaKey& key, std::uint64_t counter, std::uint64_t nonce) {
  ChaChaWords s = keyed(key);
  // Low word first: counter 0x100000002 gives word 12 = 2 and word 13 = 1.
  s[12] = static_cast<std::uint32_t>(counter);
  s[13] = static_cast<std::uint32_t>(counter >> 32);
  s[14] = static_cast<std::uint32_t>(nonce);
  s[15] = static_cast<std::uint32_t>(nonce >> 32);
  return s;
}

ChaChaWords chacha_ietf_input(const ChaChaKey& key, std::uint32_t counter,
                              const std::array<std::uint8_t, 12>& nonce) {
  ChaChaWords s = keyed(key);
  s[12] = counter;
  for (int i = 0; i < 3; ++i)
    s[13 + i] = load_le(nonce.data() + 4 * i);
  return s;
}

ChaChaWords chacha_block(const ChaChaWords& input, int rounds) {
  assert(rounds > 0 && rounds % 2 == 0);
  ChaChaWords s = input;
  // Each pass is a column round and a diagonal round, so rounds = 20 makes 10 passes.
  for (int i = 0; i < rounds; i += 2) {
    quarter_round(s, 0, 4, 8, 12);  // columns
    quarter_round(s, 1, 5, 9, 13);
    quarter_round(s, 2, 6, 10, 14);
    quarter_round(s, 3, 7, 11, 15);
    quarter_round(s, 0, 5, 10, 15);  // diagonals
    quarter_round(s, 1, 6, 11, 12);
    quarter_round(s, 2, 7, 8, 13);
    quarter_round(s, 3, 4, 9, 14);
  }
  // The rounds alone are invertible; adding the input keeps the key from being recovered from a
  // block.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] += input[i];
  return s;
}

std::array<std::uint8_t, 64> chacha_block_bytes(const ChaChaWords& block) {
  std::array<std::uint8_t, 64> out{};
  for (std::size_t i = 0; i < 64; ++i) {
    // Byte i is byte i % 4 of word i / 4: byte 5 is bits 8 to 15 of word 1.
    out[i] = static_cast<std::uint8_t>(block[i / 4] >> (8 * (i % 4)));
  }
  return out;
}

ChaChaStream::ChaChaStream(const ChaChaKey& key, std::uint64_t stream, int rounds)
    : input_(chacha_input(key, 0, stream)), rounds_(rounds) {}

std::uint32_t ChaChaStream::next_u32() {
  // used_ starts at 16, so the first call computes block 0 before the counter advances.
  if (used_ == block_.size()) refill();
  return block_[used_++];
}

void ChaChaStream::refill() {
  block_ = chacha_block(input_, rounds_);
  used_ = 0;
  // Advance the 64-bit counter held in words 12 (low) and 13 (high).
  if (++input_[12] == 0) ++input_[13];
}

}  // namespace korvel::support
