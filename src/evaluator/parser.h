// parser.h: reads one ECMAScript expression (module code, strict mode) from the start of a
// text into a syntax tree (see ast.h), and stops after it without looking at the rest.
// Function and class bodies are checked by a full statement parser but not kept.
// Fails with an Expression error of kind ParseError: "Parse error: " and the message.
#pragma once

#include <string_view>

#include "error/result.h"
#include "evaluator/ast.h"

namespace korvel::evaluator {

// Parses the expression at the start of `text` (after white space and comments). The
// result owns a copy of the text and every node; it can be moved and read from any thread.
Result<ParsedExpression> parse_expression(std::string_view text);

}  // namespace korvel::evaluator
