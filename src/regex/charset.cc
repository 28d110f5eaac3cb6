// charset.cc: character sets from ICU's Unicode data, each built once (thread-safe static
// initialisation) and frozen, plus the resolution of property and POSIX class names.
#include "regex/charset.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>

namespace korvel::regex {
namespace {

// Strips any multi-character strings from the set and makes it immutable. A frozen set cannot be
// changed, so anyone who needs to modify it must work on a copy.
icu::UnicodeSet frozen(icu::UnicodeSet set) {
  set.removeAllStrings();
  set.freeze();
  return set;
}

// On an ICU failure this returns an empty set rather than an error, so the class then matches
// nothing.
icu::UnicodeSet category_set(std::int32_t mask) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set;
  set.applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, mask, status);
  return U_SUCCESS(status) ? set : icu::UnicodeSet();
}

icu::UnicodeSet binary_set(UProperty property) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set;
  // The value 1 selects the code points for which the binary property is true.
  set.applyIntPropertyValue(property, 1, status);
  return U_SUCCESS(status) ? set : icu::UnicodeSet();
}

// Both ends of each pair are inclusive.
icu::UnicodeSet ranges(std::initializer_list<std::pair<char32_t, char32_t>> list) {
  icu::UnicodeSet set;
  for (auto [low, high] : list)
    set.add(static_cast<UChar32>(low), static_cast<UChar32>(high));
  return set;
}

struct PosixEntry {
  std::string_view name;
  PosixClass posix;
};

constexpr PosixEntry kPosixNames[] = {
    {"alnum", PosixClass::Alnum}, {"alpha", PosixClass::Alpha},   {"ascii", PosixClass::Ascii},
    {"blank", PosixClass::Blank}, {"cntrl", PosixClass::Cntrl},   {"digit", PosixClass::Digit},
    {"graph", PosixClass::Graph}, {"lower", PosixClass::Lower},   {"print", PosixClass::Print},
    {"punct", PosixClass::Punct}, {"space", PosixClass::Space},   {"upper", PosixClass::Upper},
    {"word", PosixClass::Word},   {"xdigit", PosixClass::Xdigit},
};

icu::UnicodeSet build_posix(PosixClass posix) {
  switch (posix) {
    case PosixClass::Alnum:
      return ranges({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
    case PosixClass::Alpha:
      return ranges({{'A', 'Z'}, {'a', 'z'}});
    case PosixClass::Ascii:
      return ranges({{0, 0x7F}});
    case PosixClass::Blank:
      // Blank is exactly tab and space.
      return ranges({{'\t', '\t'}, {' ', ' '}});
    case PosixClass::Cntrl:
      return ranges({{0, 0x1F}, {0x7F, 0x7F}});
    case PosixClass::Digit:
      return ranges({{'0', '9'}});
    case PosixClass::Graph:
      return ranges({{'!', '~'}});
    case PosixClass::Lower:
      return ranges({{'a', 'z'}});
    case PosixClass::Print:
      return ranges({{' ', '~'}});
    case PosixClass::Punct:
      return ranges({{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
    case PosixClass::Space:
      // '\t'..'\r' covers tab, line feed, vertical tab, form feed and carriage return.
      return ranges({{'\t', '\r'}, {' ', ' '}});
    case PosixClass::Upper:
      return ranges({{'A', 'Z'}});
    case PosixClass::Word:
      return ranges({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
    case PosixClass::Xdigit:
      return ranges({{'0', '9'}, {'A', 'F'}, {'a', 'f'}});
  }
  // Reached only for a value outside the enum, and yields an empty set.
  return {};
}

// Names are compared loosely by ICU; these are the keys of the name=value forms.
bool key_is(std::string_view key, std::initializer_list<std::string_view> names) {
  std::string lowered;
  for (char c : key) {
    // Spaces, underscores and hyphens are dropped and ASCII capitals lowered. "General_Category",
    // "general-category" and "GC" therefore match "generalcategory" or "gc".
    if (c == ' ' || c == '_' || c == '-') continue;
    lowered.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  for (std::string_view name : names)
    if (lowered == name) return true;
  return false;
}

std::optional<Property> category(const std::string& name) {
  // ICU's loose matching accepts long or short names, so "Letter" and "L" give the same mask.
  const std::int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, name.c_str());
  if (mask == UCHAR_INVALID_CODE) return std::nullopt;
  const char* short_name =
      u_getPropertyValueName(UCHAR_GENERAL_CATEGORY_MASK, mask, U_SHORT_PROPERTY_NAME);
  if (short_name == nullptr) return std::nullopt;
  std::string pcre2 = short_name;
  // ICU's short name for cased letters is LC, which is written as L& in the backtracking engine's
  // name.
  if (pcre2 == "LC") pcre2 = "L&";
  return Property{PropertyKind::Category, mask, pcre2};
}

std::optional<Property> script(const std::string& name, PropertyKind kind) {
  const std::int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str());
  if (code == UCHAR_INVALID_CODE) return std::nullopt;
  const char* long_name = u_getPropertyValueName(UCHAR_SCRIPT, code, U_LONG_PROPERTY_NAME);
  if (long_name == nullptr) return std::nullopt;
  // The stored name is a prefix plus ICU's long script name. For example, "grek" as a bare name
  // becomes "scx:Greek".
  const char* prefix = kind == PropertyKind::Script ? "sc:" : "scx:";
  return Property{kind, code, prefix + std::string(long_name)};
}

}  // namespace

// Keyed forms split at the first '=' or ':', and an unknown key gives nothing. Bare names are
// tried in a fixed order: Any, ASCII, Assigned, then general category, then script (as
// ScriptExtensions), then binary property. So "L" is a category, "Latin" a script and "Alphabetic"
// a binary property.
std::optional<Property> resolve_property(std::string_view name) {
  // ICU takes C strings, so an embedded NUL would silently cut the name short.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::size_t split = name.find_first_of("=:");
  if (split != std::string_view::npos) {
    const std::string_view key = name.substr(0, split);
    const std::string value(name.substr(split + 1));
    if (key_is(key, {"gc", "generalcategory"})) return category(value);
    if (key_is(key, {"sc", "script"})) return script(value, PropertyKind::Script);
    if (key_is(key, {"scx", "scriptextensions"})) {
      return script(value, PropertyKind::ScriptExtensions);
    }
    return std::nullopt;
  }
  if (key_is(name, {"any"})) return Property{PropertyKind::Any, 0, "Any"};
  // Ascii and Assigned carry an empty name.
  if (key_is(name, {"ascii"})) return Property{PropertyKind::Ascii, 0, ""};
  if (key_is(name, {"assigned"})) return Property{PropertyKind::Assigned, 0, ""};
  const std::string text(name);
  if (auto found = category(text)) return found;
  if (auto found = script(text, PropertyKind::ScriptExtensions)) return found;
  const UProperty property = u_getPropertyEnum(text.c_str());
  // Only binary properties are accepted; enumerated or numeric property names fall through to
  // nothing.
  if (property >= UCHAR_BINARY_START && property < UCHAR_BINARY_LIMIT) {
    const char* long_name = u_getPropertyName(property, U_LONG_PROPERTY_NAME);
    if (long_name == nullptr) return std::nullopt;
    return Property{PropertyKind::Binary, property, long_name};
  }
  return std::nullopt;
}

// The match is exact and case-sensitive, so "Alpha" is not found.
std::optional<PosixClass> find_posix_class(std::string_view name) {
  for (const PosixEntry& entry : kPosixNames)
    if (entry.name == name) return entry.posix;
  return std::nullopt;
}

const icu::UnicodeSet& digit_set() {
  // A function-local static, built once on the first call, with initialisation made thread-safe by
  // the language.
  static const icu::UnicodeSet set = frozen(category_set(U_GC_ND_MASK));
  return set;
}

const icu::UnicodeSet& word_set() {
  static const icu::UnicodeSet set = [] {
    icu::UnicodeSet word = binary_set(UCHAR_ALPHABETIC);
    word.addAll(category_set(U_GC_M_MASK));
    word.addAll(category_set(U_GC_ND_MASK));
    word.addAll(category_set(U_GC_PC_MASK));
    word.addAll(binary_set(UCHAR_JOIN_CONTROL));
    return frozen(word);
  }();
  return set;
}

const icu::UnicodeSet& space_set() {
  static const icu::UnicodeSet set = frozen(binary_set(UCHAR_WHITE_SPACE));
  return set;
}

// \h shares the xdigit set: 0-9, A-F and a-f.
const icu::UnicodeSet& hex_set() {
  return posix_set(PosixClass::Xdigit);
}

const icu::UnicodeSet& posix_set(PosixClass posix) {
  static const auto sets = [] {
    // Each set is stored at its enum value's index. This relies on the enum values running from 0
    // to 13 and each one appearing once in kPosixNames; otherwise a slot would stay an empty
    // default set.
    std::array<icu::UnicodeSet, std::size(kPosixNames)> all;
    for (const PosixEntry& entry : kPosixNames)
      all[static_cast<std::size_t>(entry.posix)] = frozen(build_posix(entry.posix));
    return all;
  }();
  return sets[static_cast<std::size_t>(posix)];
}

// Builds a new unfrozen set on every call, with no caching. An ICU failure gives an empty set.
icu::UnicodeSet property_set(const Property& property) {
  switch (property.kind) {
    case PropertyKind::Category:
      return category_set(property.value);
    case PropertyKind::Script: {
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeSet set;
      set.applyIntPropertyValue(UCHAR_SCRIPT, property.value, status);
      return U_SUCCESS(status) ? set : icu::UnicodeSet();
    }
    case PropertyKind::ScriptExtensions: {
      UErrorCode status = U_ZERO_ERROR;
      icu::UnicodeSet set;
      set.applyIntPropertyValue(UCHAR_SCRIPT_EXTENSIONS, property.value, status);
      return U_SUCCESS(status) ? set : icu::UnicodeSet();
    }
    case PropertyKind::Binary:
      return binary_set(static_cast<UProperty>(property.value));
    case PropertyKind::Any:
      // Includes the surrogate range.
      return ranges({{0, 0x10FFFF}});
    case PropertyKind::Ascii:
      return ranges({{0, 0x7F}});
    case PropertyKind::Assigned: {
      // If the Cn lookup fails, its empty set complements to every code point.
      icu::UnicodeSet set = category_set(U_GC_CN_MASK);
      set.complement();
      return set;
    }
  }
  return {};
}

}  // namespace korvel::regex
