// utf8.h: UTF-8 decoding, encoding and boundary helpers shared by every module that walks
// text (the expression lexer and parser, the evaluator's string indexing, the text
// builtins, the pattern language, error text cutting). Texts in values are valid UTF-8, but
// every function here also stays in bounds on invalid bytes. Nothing here fails or throws.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvel::support {

// What decode_utf8 gives for a byte sequence that is not a valid scalar value.
inline constexpr std::uint32_t kInvalidScalar = 0xFFFFFFFF;

struct DecodedScalar {
  std::uint32_t scalar;  // the scalar value, or kInvalidScalar
  std::uint32_t length;  // bytes consumed: 1 to 4 (1 for an invalid lead or truncated form)
};

// Decodes the scalar value starting at byte `at` (< text.size()). Overlong forms, surrogates
// and values above U+10FFFF are invalid.
constexpr DecodedScalar decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // Fast path: ASCII.
  if (lead < 0x80) return {lead, 1};
  std::uint32_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return {kInvalidScalar, 1};
  std::uint32_t scalar = lead & (0x7F >> length);
  for (std::uint32_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {kInvalidScalar, 1};
    scalar = (scalar << 6) | (next & 0x3F);
  }
  constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (scalar < kMinimum[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
    return {kInvalidScalar, 1};
  return {scalar, length};
}

// Appends the UTF-8 form of `scalar`. A surrogate or a value above U+10FFFF has no UTF-8
// form and is written as U+FFFD, so the output is always valid UTF-8.
inline void append_utf8(std::string& out, std::uint32_t scalar) {
  if (scalar >= 0xD800 && scalar <= 0xDFFF) scalar = 0xFFFD;
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    append_utf8(out, 0xFFFD);
  }
}

// Whether byte `at` starts a character (is not a continuation byte); true at the end.
constexpr bool is_char_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The byte offset just after the character that starts at `at` (< text.size()): the next
// character boundary, or text.size().
constexpr std::size_t next_char_boundary(std::string_view text, std::size_t at) {
  ++at;
  while (!is_char_boundary(text, at))
    ++at;
  return at;
}

// The largest character boundary not above `at` (at most text.size()): where to cut a text
// to at most `at` bytes without splitting a character.
constexpr std::size_t floor_char_boundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  while (at > 0 && !is_char_boundary(text, at))
    --at;
  return at;
}

// The number of scalar values in `text` (lead bytes counted).
constexpr std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  std::size_t at = 0;
  if (!std::is_constant_evaluated()) {
    // Fast path: eight bytes at a time; a continuation byte has bit 7 set and bit 6 clear.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      count += 8 - static_cast<std::size_t>(std::popcount(word & ~(word << 1) & kHighBits));
    }
  }
  for (; at < text.size(); ++at)
    count += (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  return count;
}

// The byte offset at which scalar value number `index` (zero-based) starts, or text.size()
// when the text has no more than `index` scalar values.
constexpr std::size_t scalar_offset(std::string_view text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!is_char_boundary(text, at)) continue;
    if (seen == index) return at;
    ++seen;
  }
  return text.size();
}

}  // namespace korvel::support
