// digits.h: the one reader of "a text of decimal digits as an unsigned integer", used for
// array positions, port indexes and the integer arguments of builtins. Fails by giving
// nothing; never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::support {

// `text` read as an unsigned decimal integer: an optional leading '+', then one or more
// ASCII digits, nothing else (no '-', no spaces, no point). Nothing when the text does not
// read or the number is above `max`.
constexpr std::optional<std::uint64_t> read_unsigned(std::string_view text,
                                                     std::uint64_t max = UINT64_MAX) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (max - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace korvel::support
