// json_tape.h: the fast reader behind json::parse_value and json::parse_object_entries.
// simdjson's DOM parser checks the whole text and parses its numbers and strings in one
// pass; values are then built from its tape, each array and object allocated once at its
// size. It answers nothing for any text it does not read to a value (a JSON error, nesting
// beyond kMaxDepth, a tagged value that does not read, a number the decimals cannot hold):
// the cursor reader then reads the text again and reports the failure where it meets it.
// Internal to the value module.
#pragma once

#include <optional>
#include <string_view>

#include "value/value.h"

namespace korvel::json::detail {

// `text` must be followed in memory by simdjson::SIMDJSON_PADDING readable bytes.
// A value read exactly as the cursor reader reads it, or nothing.
std::optional<Value> tape_read_value(std::string_view text);

// The entries of a root object, as parse_object_entries reads them, or nothing.
std::optional<ObjectMap> tape_read_entries(std::string_view text);

// Gives back the parser's memory after an unusually large document.
void trim_tape_reader();

}  // namespace korvel::json::detail
