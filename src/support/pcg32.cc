// pcg32.cc: PCG32 stepping, reference seeding and seed expansion.
#include "support/pcg32.h"

#include <cstddef>

namespace korvel::support {

// The set low bit makes the increment odd: initseq 1 gives 3; initseq's top bit is lost.
Pcg32::Pcg32(std::uint64_t initstate, std::uint64_t initseq) : increment_((initseq << 1) | 1) {
  // From state 0 this step leaves the state equal to the increment.
  next_u32();
  state_ += initstate;
  next_u32();
}

std::uint32_t Pcg32::next_u32() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + increment_;
  return output(old);
}

std::array<std::uint8_t, 32> pcg32_expand_seed(std::uint64_t seed) {
  constexpr std::uint64_t kIncrement = 11634580027462260723ULL;
  std::array<std::uint8_t, 32> out{};
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // Steps before the output, unlike next_u32, which outputs the state it started from.
    state = state * Pcg32::kMultiplier + kIncrement;
    const std::uint32_t x = Pcg32::output(state);
    for (std::size_t b = 0; b < 4; ++b)
      out[i + b] = static_cast<std::uint8_t>(x >> (8 * b));
  }
  return out;
}

}  // namespace korvel::support
