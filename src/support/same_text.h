// same_text.h: byte equality of two texts, written out for the short names and keys that
// lookups compare (a few bytes each), where a library call costs more than the comparison.
// Nothing here fails.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace korvel::support {

// Whether `a` and `b` hold the same bytes.
inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace korvel::support
