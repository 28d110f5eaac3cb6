// charset.h: the character sets behind the pattern language's classes, from ICU's Unicode
// data: \d (Nd), \w (Alphabetic, marks, Nd, Pc, Join_Control), \s (White_Space), \h, the
// ASCII-only POSIX classes and the \p{...} properties (general categories, scripts, binary
// properties). Sets are built on first use and read-only afterwards; nothing here fails.
#pragma once

#include <unicode/uniset.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::regex {

enum class PosixClass : std::uint8_t {
  Alnum,
  Alpha,
  Ascii,
  Blank,
  Cntrl,
  Digit,
  Graph,
  Lower,
  Print,
  Punct,
  Space,
  Upper,
  Word,
  Xdigit,
};

enum class PropertyKind : std::uint8_t {
  Category,          // a general category or category group (value: an ICU category mask)
  Script,            // Script=value
  ScriptExtensions,  // a bare script name, or Script_Extensions=value
  Binary,            // a binary property such as Alphabetic (value: the ICU property)
  Any,               // every character
  Ascii,             // U+0000..U+007F
  Assigned,          // every character that is not unassigned (Cn)
};

// A \p{...} property, resolved by name.
struct Property {
  PropertyKind kind = PropertyKind::Any;
  std::int32_t value = 0;
  std::string pcre2_name;  // its name in \p{...} of the backtracking engine; empty for Ascii
};

// The property named `name` (as written between the braces of \p{...}, or the letter of
// \pL): a general category, a script, a binary property, Any, ASCII or Assigned, with
// "gc=", "sc=" and "scx=" (or ':') forms. ICU's loose matching applies to names.
std::optional<Property> resolve_property(std::string_view name);

// The POSIX class named `name` (alpha, digit, ...), or nothing.
std::optional<PosixClass> find_posix_class(std::string_view name);

const icu::UnicodeSet& digit_set();
const icu::UnicodeSet& word_set();
const icu::UnicodeSet& space_set();
const icu::UnicodeSet& hex_set();
const icu::UnicodeSet& posix_set(PosixClass posix);
icu::UnicodeSet property_set(const Property& property);

// The native set text of the backtracking engine for \w: its members inside brackets.
inline constexpr std::string_view kPcre2WordItems =
    "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}";

}  // namespace korvel::regex
