// uuid.h: UUID version 7 (48-bit unix milliseconds, then random bits) laid out with the
// version and variant bits, its canonical text, and a generator from the system clock and
// the operating system's random source. The generator fails (no value) only when the OS
// gives no random bytes; nothing else here fails.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel::support {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // 32 lowercase hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by '-'.
  std::string to_string() const;
  void append_to(std::string& out) const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// The version-7 UUID for `unix_millis` (its low 48 bits, most significant byte first, in
// bytes 0-5) and the random bytes r0..r9: byte 6 is 0x70 | (r0 & 0x0F), byte 7 is r1, byte 8
// is 0x80 | (r2 & 0x3F), bytes 9-15 are r3..r9. So 74 of the 80 random bits are used.
Uuid uuid_v7(std::int64_t unix_millis, const std::array<std::uint8_t, 10>& random);

// A version-7 UUID for the current UTC time with random bits from getrandom(2) (or
// /dev/urandom where that call is missing), drawn in blocks per thread and never reused
// (also not across fork); empty when neither source answers.
std::optional<Uuid> uuid_v7_now();

}  // namespace korvel::support
