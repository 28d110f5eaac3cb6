// ast_dump.h: a one-line S-expression form of a syntax tree, for tests and debugging.
// `a * b + c` dumps as (+ (* a b) c); see ast_dump.cc for every form. Reads only.
#pragma once

#include <string>

#include "evaluator/ast.h"

namespace korvel::evaluator {

std::string dump(const Node& node);

}  // namespace korvel::evaluator
