// chacha.h: the ChaCha block function with a chosen number of rounds, its two input layouts
// (64-bit counter and nonce; IETF 32-bit counter and 96-bit nonce) and a keystream reader.
// Deterministic on every platform; a ChaChaStream owns one block of buffered output.
// Nothing here allocates or fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvel::support {

using ChaChaKey = std::array<std::uint8_t, 32>;
using ChaChaWords = std::array<std::uint32_t, 16>;

// The input block: constants "expand 32-byte k", the key as eight little-endian words,
// the 64-bit block counter in words 12-13 and the 64-bit nonce (stream) in words 14-15,
// low word first.
ChaChaWords chacha_input(const ChaChaKey& key, std::uint64_t counter, std::uint64_t nonce);

// The IETF input block: a 32-bit counter in word 12 and a 96-bit nonce in words 13-15.
ChaChaWords chacha_ietf_input(const ChaChaKey& key, std::uint32_t counter,
                              const std::array<std::uint8_t, 12>& nonce);

// The keystream block for `input`: `rounds` rounds (an even number: 8, 12, 20) of column
// and diagonal quarter rounds, then the input added word by word.
ChaChaWords chacha_block(const ChaChaWords& input, int rounds);

// Little-endian bytes of a block, as the keystream is defined.
std::array<std::uint8_t, 64> chacha_block_bytes(const ChaChaWords& block);

// Reads the keystream of one key and stream as 32-bit words, block after block, starting at
// block counter 0. The counter is 64 bits wide and wraps after 2^64 blocks.
class ChaChaStream {
 public:
  ChaChaStream(const ChaChaKey& key, std::uint64_t stream, int rounds);

  // The next keystream word (the next four keystream bytes, little-endian).
  std::uint32_t next_u32();

 private:
  void refill();

  ChaChaWords input_;
  ChaChaWords block_{};
  std::size_t used_ = 16;  // words of block_ already returned
  int rounds_;
};

}  // namespace korvel::support
