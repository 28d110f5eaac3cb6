// emit.h: translates a parsed pattern into the syntax of each engine, keeping its meaning:
// classes (\d \w \s \h, POSIX classes, \p{...}) become explicit Unicode sets, '^' and '$'
// anchor at the text's ends unless multi-line, '.' excludes only \n unless dot-all. Flags
// are resolved per node, so neither text depends on an engine's own flag defaults.
#pragma once

#include <optional>
#include <string>

#include "regex/ast.h"

namespace korvel::regex {

// What decides the engine of a pattern.
struct PatternTraits {
  bool backtracking = false;   // look-around, back-references, atomic groups, possessive
                               // repeats, conditionals, \G, \K, \< or \>
  bool word_boundary = false;  // \b or \B: the automaton's form holds on texts whose word
                               // characters are all ASCII
};

PatternTraits pattern_traits(const Node& root);

// The automaton engine's text of a pattern without backtracking constructs, or nothing when
// it would exceed 4 MB. Its \b and \B treat only ASCII letters, digits and '_' as word
// characters.
std::optional<std::string> to_re2(const Node& root);

// The backtracking engine's text (compiled with UTF, UCP, DOLLAR_ENDONLY and
// ALT_CIRCUMFLEX), or nothing when it would exceed 4 MB. Capture groups keep their numbers.
std::optional<std::string> to_pcre2(const Node& root);

}  // namespace korvel::regex
