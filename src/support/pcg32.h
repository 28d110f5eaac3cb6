// pcg32.h: the minimal PCG32 generator (64-bit LCG state, XSH-RR output) with the reference
// seeding, and the expansion of a 64-bit seed into key bytes with the same step.
// Deterministic on every platform; owns only its 16 bytes of state; cannot fail.
#pragma once

#include <array>
#include <cstdint>

namespace korvel::support {

class Pcg32 {
 public:
  static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;

  // Seeds as the reference pcg32_srandom_r: `initseq` picks the stream (increment),
  // `initstate` the starting point within it.
  Pcg32(std::uint64_t initstate, std::uint64_t initseq);

  // The next output: XSH-RR of the current state, then one LCG step.
  std::uint32_t next_u32();

  // XSH-RR: the 32-bit output for a 64-bit state.
  static constexpr std::uint32_t output(std::uint64_t state) {
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    const auto rot = static_cast<std::uint32_t>(state >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
  }

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 0;  // always odd
};

// Expands `seed` into 32 bytes: eight times, state = state * kMultiplier +
// 11634580027462260723 (starting from the seed), then the XSH-RR output of the new state
// appended as 4 bytes, least significant first.
std::array<std::uint8_t, 32> pcg32_expand_seed(std::uint64_t seed);

}  // namespace korvel::support
