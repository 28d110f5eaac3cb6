// parser.h: reads a pattern text into its syntax tree (ast.h), applying the flags i, m, s,
// x, U and u where they occur. Fails with the "Invalid regex pattern: Parsing error at
// position {pos}: {reason}" runtime error for text that is not a pattern, and with
// "Invalid regex pattern: Error compiling regex: {reason}" for references to groups that do
// not exist and look-behinds without a constant size. Nesting is bounded (63 levels).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "regex/ast.h"

namespace korvel::regex {

// The deepest nesting of groups (and of classes inside classes) that a pattern may use.
inline constexpr int kMaxNesting = 63;

struct ParsedPattern {
  Node root;
  std::uint32_t group_count = 0;
  std::vector<std::string> group_names;  // by group number, [0] unused; empty when unnamed
};

// Parses `pattern` and checks its group references and look-behinds.
Result<ParsedPattern> parse_pattern(std::string_view pattern);

// The error of a pattern that fails after parsing: "Invalid regex pattern: Error compiling
// regex: {reason}".
Error compile_error(std::string_view reason);

}  // namespace korvel::regex
