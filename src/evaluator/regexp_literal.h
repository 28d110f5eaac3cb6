// regexp_literal.h: early checks of an ECMAScript regular-expression literal (/.../flags)
// in an expression: its flags and the structure of its pattern (groups, quantifiers,
// classes, escapes). It does not compile the literal; it only says whether it is well
// formed and, if not, why. (The regex builtins' pattern language lives in src/regex.)
#pragma once

#include <string_view>

namespace korvel::evaluator {

struct RegExpLiteralProblem {
  std::string_view message;  // empty when the literal is well formed
  bool flags = false;        // the problem is in the flags, not the pattern
};

RegExpLiteralProblem check_regexp_literal(std::string_view pattern, std::string_view flags);

}  // namespace korvel::evaluator
