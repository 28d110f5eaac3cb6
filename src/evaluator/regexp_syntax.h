// regexp_syntax.h: early checks of a regular-expression literal: its flags and the
// structure of its pattern (groups, quantifiers, classes, escapes). It does not compile
// the pattern; it only says whether the literal is well formed and, if not, why.
#pragma once

#include <string_view>

namespace korvel::evaluator {

struct RegExpProblem {
  std::string_view message;  // empty when the literal is well formed
  bool flags = false;        // the problem is in the flags, not the pattern
};

RegExpProblem check_regexp(std::string_view pattern, std::string_view flags);

}  // namespace korvel::evaluator
