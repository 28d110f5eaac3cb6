// seahash.cc: SeaHash over little-endian 64-bit words fed to four lanes in rotation.
#include "support/seahash.h"

#include <cstring>

namespace korvel::support {
namespace {

constexpr std::uint64_t kPrime = 0x6eed0e9da4d94a4fULL;

// The bijective mixing step applied to every lane update and to the final value.
constexpr std::uint64_t diffuse(std::uint64_t x) {
  x *= kPrime;
  x ^= (x >> 32) >> (x >> 60);
  x *= kPrime;
  return x;
}

// Reads up to 8 bytes as a little-endian integer, missing high bytes zero.
std::uint64_t read_le(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) {
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  return word;
}

}  // namespace

std::uint64_t seahash(std::string_view bytes) {
  std::uint64_t a = kSeaHashSeeds[0], b = kSeaHashSeeds[1];
  std::uint64_t c = kSeaHashSeeds[2], d = kSeaHashSeeds[3];
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // Fast path: whole 32-byte rows, one word for each lane.
  while (left >= 32) {
    a = diffuse(a ^ read_le(p, 8));
    b = diffuse(b ^ read_le(p + 8, 8));
    c = diffuse(c ^ read_le(p + 16, 8));
    d = diffuse(d ^ read_le(p + 24, 8));
    p += 32;
    left -= 32;
  }
  std::uint64_t* lanes[4] = {&a, &b, &c, &d};
  for (std::size_t lane = 0; left > 0; ++lane) {
    const std::size_t n = left < 8 ? left : 8;
    *lanes[lane] = diffuse(*lanes[lane] ^ read_le(p, n));
    p += n;
    left -= n;
  }
  return diffuse(a ^ b ^ c ^ d ^ static_cast<std::uint64_t>(bytes.size()));
}

void SeaHasher::push_word(std::uint64_t word) {
  lanes_[next_lane_] = diffuse(lanes_[next_lane_] ^ word);
  next_lane_ = (next_lane_ + 1) & 3;
}

void SeaHasher::update(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  length_ += left;
  // Complete a word begun by an earlier piece.
  while (pending_len_ != 0 && left > 0) {
    push_byte(static_cast<std::uint8_t>(*p++));
    --left;
  }
  if (pending_len_ != 0) return;  // the piece ended inside that word
  while (left >= 8) {
    push_word(read_le(p, 8));
    p += 8;
    left -= 8;
  }
  pending_ = read_le(p, left);
  pending_len_ = left;
}

void SeaHasher::update_byte(std::uint8_t byte) {
  ++length_;
  push_byte(byte);
}

void SeaHasher::push_byte(std::uint8_t byte) {
  pending_ |= static_cast<std::uint64_t>(byte) << (8 * pending_len_);
  if (++pending_len_ == 8) {
    push_word(pending_);
    pending_ = 0;
    pending_len_ = 0;
  }
}

std::uint64_t SeaHasher::finish() const {
  std::uint64_t lanes[4];
  std::memcpy(lanes, lanes_, sizeof lanes);
  if (pending_len_ != 0) lanes[next_lane_] = diffuse(lanes[next_lane_] ^ pending_);
  return diffuse(lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3] ^ length_);
}

}  // namespace korvel::support
