// pretty_json.h: re-indents compact JSON text (as the engine writes it) for people to read:
// one member or element per line, two spaces per level, ": " after keys, empty containers
// kept as {} and []. A container opened deeper than kMaxIndentDepth levels stays compact on
// its line, so the indented text is at most a fixed multiple of the compact text's size.
// Works on the text alone; it neither reads nor checks values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::cli {

// The deepest level that still gets lines of its own.
inline constexpr std::size_t kMaxIndentDepth = 64;

// The indented form of `compact`; white space outside strings in the input is dropped.
std::string pretty_json(std::string_view compact);

}  // namespace korvel::cli
