// same_text.h: byte equality and byte order of two texts, written out for the short names and
// keys that lookups compare (a few bytes each), where a library call costs more than the
// comparison.
// Nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvel::support {

// The unsigned word at `at` (any alignment).
template <typename Word>
Word load_word(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether `a` and `b` hold the same bytes. Texts of up to 16 bytes compare as two words
// each (overlapping when shorter than two words), without a loop.
inline bool same_text(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* const p = a.data();
  const char* const q = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(p, q, n) == 0;
    return load_word<std::uint64_t>(p) == load_word<std::uint64_t>(q) &&
           load_word<std::uint64_t>(p + n - 8) == load_word<std::uint64_t>(q + n - 8);
  }
  if (n >= 4) {
    return load_word<std::uint32_t>(p) == load_word<std::uint32_t>(q) &&
           load_word<std::uint32_t>(p + n - 4) == load_word<std::uint32_t>(q + n - 4);
  }
  if (n == 0) return true;
  return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
}

// Whether `a` comes before `b` in byte order. Short texts (names, keys) compare in a loop
// that most often ends at the first byte, without a library call.
inline bool text_before(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n > 16) return a < b;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

}  // namespace korvel::support
