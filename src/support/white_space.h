// white_space.h: the Unicode White_Space characters (all 25 of them: tab to carriage
// return, space, U+0085, no-break space, the ogham space mark, the en quad to hair space
// range, the line and paragraph separators, the narrow no-break and medium mathematical
// spaces and the ideographic space) and trimming them from both ends of a UTF-8 text.
// Nothing here fails; bytes that do not decode are never white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/utf8.h"

namespace korvel::support {

// Whether `scalar` has the Unicode White_Space property.
constexpr bool is_white_space(std::uint32_t scalar) {
  if (scalar <= 0x20) return scalar == 0x20 || (scalar >= 0x09 && scalar <= 0x0D);
  if (scalar < 0x85) return false;
  switch (scalar) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return scalar >= 0x2000 && scalar <= 0x200A;
  }
}

// The start of the last character of `text[0, end)` (end > 0, on a character boundary).
constexpr std::size_t last_char_start(std::string_view text, std::size_t end) {
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && !is_char_boundary(text, at))
    --at;
  return at;
}

// `text` without its leading and trailing White_Space characters; inner ones stay.
constexpr std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedScalar c = decode_utf8(text, begin);
    if (!is_white_space(c.scalar)) break;
    begin += c.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_char_start(text, end);
    const DecodedScalar c = decode_utf8(text, start);
    if (start + c.length != end || !is_white_space(c.scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace korvel::support
