// seahash.h: SeaHash, a fast 64-bit non-cryptographic hash with its standard seeds.
// The same bytes hash to the same value on every platform, run and process (hash values are
// written into results). Owns nothing, allocates nothing and cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel::support {

// The standard initial values of the four lanes.
inline constexpr std::uint64_t kSeaHashSeeds[4] = {0x16f11fe89b0d677cULL, 0xb480a793d8e6c86cULL,
                                                   0x6fe2e5aaf078ebc9ULL, 0x14f994a4c5259381ULL};

// The SeaHash of `bytes`.
std::uint64_t seahash(std::string_view bytes);

// Incremental SeaHash: update() with pieces in order, then finish(); the result equals
// seahash() of the pieces joined, however they are cut.
class SeaHasher {
 public:
  void update(std::string_view bytes);
  void update_byte(std::uint8_t byte);
  // The hash of everything given so far; the hasher stays usable.
  std::uint64_t finish() const;

 private:
  void push_word(std::uint64_t word);
  void push_byte(std::uint8_t byte);

  std::uint64_t lanes_[4] = {kSeaHashSeeds[0], kSeaHashSeeds[1], kSeaHashSeeds[2],
                             kSeaHashSeeds[3]};
  std::uint64_t pending_ = 0;    // bytes not yet forming a whole word, little-endian
  std::size_t pending_len_ = 0;  // 0 to 7
  std::size_t next_lane_ = 0;    // the lane that takes the next word
  std::uint64_t length_ = 0;     // bytes given so far
};

}  // namespace korvel::support
