// json_small.h: the reader for small texts behind json::parse_value and
// json::parse_object_entries. A text of up to kSmallText bytes is read in one pass straight
// into values, without the padded copy and the tape the larger texts need. It reads exactly
// what the tape reader reads and answers nothing for anything it does not take on: a JSON
// error, nesting beyond kMaxDepth, a "_type" key inside a value, a key with an escape, an
// integer of more than 18 digits, "-0", or a number whose double it cannot compute exactly
// (more than 15 significant digits or a power of ten beyond 22); the tape reader then reads
// the text, and the cursor reader reports a failure. Internal to the value module.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "value/value.h"

namespace korvel::json::detail {

// Texts up to this size are offered to the small reader first.
constexpr std::size_t kSmallText = std::size_t{16} << 10;

// A value read exactly as the tape reader reads it, or nothing.
std::optional<Value> small_read_value(std::string_view text);

// The entries of a root object, as parse_object_entries reads them, or nothing.
std::optional<ObjectMap> small_read_entries(std::string_view text);

}  // namespace korvel::json::detail
