// pretty_json.h: re-indents compact JSON text (as the engine writes it) for people to read:
// one member or element per line, two spaces per level, ": " after keys, empty containers
// kept as {} and []. Works on the text alone; it neither reads nor checks values.
#pragma once

#include <string>
#include <string_view>

namespace korvel::cli {

// The indented form of `compact`; white space outside strings in the input is dropped.
std::string pretty_json(std::string_view compact);

}  // namespace korvel::cli
