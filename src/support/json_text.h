// json_text.h: the pieces of compact JSON text that every writer shares.
// Strings are escaped the common way: quote and backslash with a backslash, \b \f \n \r \t,
// other control characters below U+0020 as \u00XX (lowercase hex), everything else as is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::support {

// Appends `text` as a quoted, escaped JSON string.
void append_json_string(std::string& out, std::string_view text);

// Appends an unsigned integer in plain decimal.
void append_uint(std::string& out, std::uint64_t number);

}  // namespace korvel::support
