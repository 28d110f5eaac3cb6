// ast.h: the syntax tree of a parsed pattern. The parser (parser.h) builds it with every
// flag already applied to the nodes it affects (case folding on literals, classes and
// back-references; multi-line on line anchors; dot-all on dots; U on repeat modes), so the
// emitters (emit.h) translate each node on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "regex/charset.h"

namespace korvel::regex {

struct CharClass;

enum class ClassItemKind : std::uint8_t {
  Range,     // low..high (a single character has low == high)
  Digit,     // \d: decimal digits (Nd)
  Word,      // \w: Alphabetic, marks, decimal digits, connector punctuation, join controls
  Space,     // \s: White_Space
  Hex,       // \h: 0-9, A-F, a-f
  Property,  // \p{...}
  Posix,     // [:name:], ASCII only
  Nested,    // [...] inside a class
};

// One member of a bracket class, or a class escape on its own.
struct ClassItem {
  ClassItemKind kind = ClassItemKind::Range;
  bool negated = false;  // \D \W \S \H \P{...} [:^name:]
  char32_t low = 0;
  char32_t high = 0;
  Property property;  // Property
  PosixClass posix = PosixClass::Alnum;
  std::shared_ptr<const CharClass> nested;  // Nested
};

struct CharClass {
  bool negated = false;
  std::vector<ClassItem> items;
};

enum class NodeKind : std::uint8_t {
  Empty,        // matches the empty text
  Literal,      // one character
  Class,        // one character of a class
  Dot,          // any character (but \n unless dot_all)
  Assert,       // an empty-width assertion
  Concat,       // children in sequence
  Alternate,    // the first child that leads to a match
  Repeat,       // children[0] repeated min..max times
  Group,        // children[0], captured when group > 0
  Atomic,       // children[0], never backtracked into
  LookAround,   // children[0] tested ahead or behind
  BackRef,      // the text of group `group`
  Conditional,  // children: [condition pattern,] yes, no
};

enum class AssertKind : std::uint8_t {
  LineStart,        // ^
  LineEnd,          // $
  TextStart,        // \A
  TextEnd,          // \z
  WordBoundary,     // \b
  NotWordBoundary,  // \B
  WordStart,        // \<
  WordEnd,          // \>
  SearchStart,      // \G
  Keep,             // \K
};

enum class RepeatMode : std::uint8_t { Greedy, Lazy, Possessive };

enum class ConditionKind : std::uint8_t {
  Group,    // (?(1)...) or (?(<name>)...): whether the group took part
  Pattern,  // (?(sub-pattern)...): whether the sub-pattern matches here (and consumes it)
};

inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

struct Node {
  NodeKind kind = NodeKind::Empty;
  bool fold = false;       // Literal, Class, BackRef: ignore case
  bool multiline = false;  // Assert LineStart and LineEnd: at line breaks too
  bool dot_all = false;    // Dot: \n included
  char32_t ch = 0;         // Literal
  AssertKind assertion = AssertKind::TextStart;
  std::shared_ptr<const CharClass> char_class;  // Class
  std::vector<Node> children;
  std::uint32_t min = 0;  // Repeat
  std::uint32_t max = 0;  // Repeat; kUnbounded for no upper bound
  RepeatMode mode = RepeatMode::Greedy;
  std::uint32_t group = 0;  // Group: capture number (0: not capturing); BackRef, Conditional
  std::string name;         // BackRef or Conditional by name, until names are resolved
  bool behind = false;      // LookAround
  bool negated = false;     // LookAround
  ConditionKind condition = ConditionKind::Group;
  std::size_t position = 0;  // byte offset in the pattern, for errors found after parsing
};

}  // namespace korvel::regex
