// emit.cc: one walker over the syntax tree writes either engine's text. For the automaton
// engine every class becomes an explicit set of ranges (case closure applied before
// negation); for the backtracking engine classes use its native property items, which keep
// its compiled form small, and word boundaries become look-arounds on the same word set.
#include "regex/emit.h"

#include <unicode/uniset.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "regex/charset.h"

namespace korvel::regex {
namespace {

enum class Target { Re2, Pcre2 };

// Property sets of at most this many ranges are written as ranges for the backtracking
// engine; larger ones use its own property names, which keep its compiled form small.
constexpr std::int32_t kMaxExplicitRanges = 64;

void append_code(std::string& out, char32_t ch) {
  if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
    out.push_back(static_cast<char>(ch));
    return;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(ch));
  out += buffer;
}

// Appends the ranges of `set` (without surrogates, which UTF-8 text cannot hold).
void append_ranges(std::string& out, const icu::UnicodeSet& set) {
  for (std::int32_t i = 0; i < set.getRangeCount(); ++i) {
    const auto low = static_cast<char32_t>(set.getRangeStart(i));
    const auto high = static_cast<char32_t>(set.getRangeEnd(i));
    append_code(out, low);
    if (high != low) {
      out.push_back('-');
      append_code(out, high);
    }
  }
}

icu::UnicodeSet thawed(const icu::UnicodeSet& set) {
  icu::UnicodeSet copy;
  copy.addAll(set);
  return copy;
}

icu::UnicodeSet class_set(const CharClass& char_class);

// The set of one class item, negation applied.
icu::UnicodeSet item_set(const ClassItem& item) {
  icu::UnicodeSet set;
  switch (item.kind) {
    case ClassItemKind::Range:
      set.add(static_cast<UChar32>(item.low), static_cast<UChar32>(item.high));
      break;
    case ClassItemKind::Digit:
      set = thawed(digit_set());
      break;
    case ClassItemKind::Word:
      set = thawed(word_set());
      break;
    case ClassItemKind::Space:
      set = thawed(space_set());
      break;
    case ClassItemKind::Hex:
      set = thawed(hex_set());
      break;
    case ClassItemKind::Property:
      set = property_set(item.property);
      break;
    case ClassItemKind::Posix:
      set = thawed(posix_set(item.posix));
      break;
    case ClassItemKind::Nested:
      set = class_set(*item.nested);
      break;
  }
  if (item.negated) set.complement();
  return set;
}

icu::UnicodeSet class_set(const CharClass& char_class) {
  icu::UnicodeSet set;
  for (const ClassItem& item : char_class.items)
    set.addAll(item_set(item));
  if (char_class.negated) set.complement();
  return set;
}

// Whether a class has a \p{...} item, at any depth.
bool has_property(const CharClass& char_class) {
  for (const ClassItem& item : char_class.items) {
    if (item.kind == ClassItemKind::Property) return true;
    if (item.kind == ClassItemKind::Nested && has_property(*item.nested)) return true;
  }
  return false;
}

std::string word_class() {
  return "[" + std::string(kPcre2WordItems) + "]";
}

// The backtracking engine's form of a class: native items in one bracket where possible,
// other members (\W, nested classes) as alternatives beside it.
std::string pcre2_class(const CharClass& char_class) {
  std::string simple;
  std::vector<std::string> others;
  for (const ClassItem& item : char_class.items) {
    const char* p = item.negated ? "\\P{" : "\\p{";
    switch (item.kind) {
      case ClassItemKind::Range:
      case ClassItemKind::Hex:
      case ClassItemKind::Posix: {
        icu::UnicodeSet set = item_set(item);
        set.remove(0xD800, 0xDFFF);
        append_ranges(simple, set);
        break;
      }
      case ClassItemKind::Digit:
        simple += p + std::string("Nd}");
        break;
      case ClassItemKind::Space:
        simple += p + std::string("White_Space}");
        break;
      case ClassItemKind::Word:
        if (item.negated) {
          others.push_back("[^" + std::string(kPcre2WordItems) + "]");
        } else {
          simple += kPcre2WordItems;
        }
        break;
      case ClassItemKind::Property:
        if (item.property.kind == PropertyKind::Ascii) {
          icu::UnicodeSet set = item_set(item);
          set.remove(0xD800, 0xDFFF);
          append_ranges(simple, set);
        } else if (item.property.kind == PropertyKind::Assigned) {
          simple += item.negated ? "\\p{Cn}" : "\\P{Cn}";
        } else if (icu::UnicodeSet set = item_set(item);
                   set.getRangeCount() <= kMaxExplicitRanges) {
          // Small sets (most scripts) are written out, so both engines read the same data.
          set.remove(0xD800, 0xDFFF);
          append_ranges(simple, set);
        } else {
          simple += p + item.property.pcre2_name + "}";
        }
        break;
      case ClassItemKind::Nested:
        others.push_back(pcre2_class(*item.nested));
        break;
    }
  }
  if (others.empty()) {
    if (simple.empty()) return char_class.negated ? "(?s:.)" : "(?!)";
    return (char_class.negated ? "[^" : "[") + simple + "]";
  }
  std::string alternatives = "(?:";
  if (!simple.empty()) alternatives += "[" + simple + "]|";
  for (std::size_t i = 0; i < others.size(); ++i)
    alternatives += (i > 0 ? "|" : "") + others[i];
  alternatives += ")";
  return char_class.negated ? "(?:(?!" + alternatives + ")(?s:.))" : alternatives;
}

class Emitter {
 public:
  explicit Emitter(Target target) : target_(target) {}

  // The text, or nothing when it grew beyond kMaxText.
  std::optional<std::string> take() {
    if (too_large_) return std::nullopt;
    return std::move(out_);
  }

  void emit(const Node& node) {
    // Conditions are written twice, so nested ones could double the text at every level.
    if (too_large_ || out_.size() > kMaxText) {
      too_large_ = true;
      return;
    }
    switch (node.kind) {
      case NodeKind::Empty:
        out_ += "(?:)";
        break;
      case NodeKind::Literal:
        if (node.fold) out_ += "(?i:";
        append_code(out_, node.ch);
        if (node.fold) out_ += ")";
        break;
      case NodeKind::Class:
        emit_class(node);
        break;
      case NodeKind::Dot:
        out_ += node.dot_all ? "(?s:.)" : "[^\\n]";
        break;
      case NodeKind::Assert:
        emit_assert(node);
        break;
      case NodeKind::Concat:
        for (const Node& child : node.children)
          emit(child);
        break;
      case NodeKind::Alternate:
        out_ += "(?:";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
          if (i > 0) out_ += "|";
          emit(node.children[i]);
        }
        out_ += ")";
        break;
      case NodeKind::Repeat:
        emit_repeat(node);
        break;
      case NodeKind::Group:
        out_ += node.group > 0 && captures_ ? "(" : "(?:";
        emit(node.children.front());
        out_ += ")";
        break;
      case NodeKind::Atomic:
        out_ += "(?>";
        emit(node.children.front());
        out_ += ")";
        break;
      case NodeKind::LookAround:
        out_ += node.behind ? (node.negated ? "(?<!" : "(?<=") : (node.negated ? "(?!" : "(?=");
        emit(node.children.front());
        out_ += ")";
        break;
      case NodeKind::BackRef:
        out_ += node.fold ? "(?i:\\g{" : "(?-i:\\g{";
        out_ += std::to_string(node.group);
        out_ += "})";
        break;
      case NodeKind::Conditional:
        emit_conditional(node);
        break;
    }
  }

 private:
  void emit_class(const Node& node) {
    if (target_ == Target::Pcre2 && !(node.fold && has_property(*node.char_class))) {
      if (node.fold) out_ += "(?i:";
      out_ += pcre2_class(*node.char_class);
      if (node.fold) out_ += ")";
      return;
    }
    // The explicit set, closed over case before any negation. The backtracking engine gets
    // it too for a case-insensitive class with properties, whose items it would not fold.
    icu::UnicodeSet set;
    for (const ClassItem& item : node.char_class->items)
      set.addAll(item_set(item));
    if (node.fold) {
      set.closeOver(USET_CASE_INSENSITIVE);
      set.removeAllStrings();
    }
    if (node.char_class->negated) set.complement();
    set.remove(0xD800, 0xDFFF);
    if (set.isEmpty()) {
      out_ += target_ == Target::Re2 ? "[^\\x{0}-\\x{10ffff}]" : "(?!)";
      return;
    }
    out_ += "[";
    append_ranges(out_, set);
    out_ += "]";
  }

  void emit_assert(const Node& node) {
    const bool re2 = target_ == Target::Re2;
    const std::string w = re2 ? "" : word_class();
    switch (node.assertion) {
      case AssertKind::LineStart:
        out_ += node.multiline ? "(?m:^)" : "\\A";
        break;
      case AssertKind::LineEnd:
        out_ += node.multiline ? "(?m:$)" : "\\z";
        break;
      case AssertKind::TextStart:
        out_ += "\\A";
        break;
      case AssertKind::TextEnd:
        out_ += "\\z";
        break;
      case AssertKind::WordBoundary:
        out_ += re2 ? "\\b" : "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
        break;
      case AssertKind::NotWordBoundary:
        out_ += re2 ? "\\B" : "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
        break;
      case AssertKind::WordStart:
        out_ += "(?<!" + w + ")(?=" + w + ")";
        break;
      case AssertKind::WordEnd:
        out_ += "(?<=" + w + ")(?!" + w + ")";
        break;
      case AssertKind::SearchStart:
        out_ += "\\G";
        break;
      case AssertKind::Keep:
        out_ += "\\K";
        break;
    }
  }

  void emit_repeat(const Node& node) {
    out_ += "(?:";
    emit(node.children.front());
    out_ += ")";
    if (node.min == 0 && node.max == kUnbounded) {
      out_ += "*";
    } else if (node.min == 1 && node.max == kUnbounded) {
      out_ += "+";
    } else if (node.min == 0 && node.max == 1) {
      out_ += "?";
    } else {
      // Appended piece by piece: g++ 12 warns falsely on "{" + std::to_string(...) at -O3.
      out_ += '{';
      out_ += std::to_string(node.min);
      if (node.max == kUnbounded) {
        out_ += ",";
      } else if (node.max != node.min) {
        out_ += ',';
        out_ += std::to_string(node.max);
      }
      out_ += "}";
    }
    switch (node.mode) {
      case RepeatMode::Greedy:
        break;
      case RepeatMode::Lazy:
        out_ += "?";
        break;
      case RepeatMode::Possessive:
        out_ += "+";
        break;
    }
  }

  // (?(N)yes|no) natively; a pattern condition matches and consumes its text before yes,
  // and no runs only where the condition cannot match: (?:cond yes|(?!cond)no), the second
  // copy of cond without captures so that group numbers stay as written.
  void emit_conditional(const Node& node) {
    if (node.condition == ConditionKind::Group) {
      out_ += "(?(";
      out_ += std::to_string(node.group);
      out_ += ")";
      emit(node.children[0]);
      out_ += "|";
      emit(node.children[1]);
      out_ += ")";
      return;
    }
    out_ += "(?:";
    emit(node.children[0]);
    emit(node.children[1]);
    out_ += "|(?!";
    const bool captures = captures_;
    captures_ = false;
    emit(node.children[0]);
    captures_ = captures;
    out_ += ")";
    emit(node.children[2]);
    out_ += ")";
  }

  static constexpr std::size_t kMaxText = 4u << 20;

  Target target_;
  bool captures_ = true;
  bool too_large_ = false;
  std::string out_;
};

void collect_traits(const Node& node, PatternTraits& traits) {
  switch (node.kind) {
    case NodeKind::Assert:
      switch (node.assertion) {
        case AssertKind::WordBoundary:
        case AssertKind::NotWordBoundary:
          traits.word_boundary = true;
          break;
        case AssertKind::WordStart:
        case AssertKind::WordEnd:
        case AssertKind::SearchStart:
        case AssertKind::Keep:
          traits.backtracking = true;
          break;
        case AssertKind::LineStart:
        case AssertKind::LineEnd:
        case AssertKind::TextStart:
        case AssertKind::TextEnd:
          break;
      }
      break;
    case NodeKind::Repeat:
      traits.backtracking = traits.backtracking || node.mode == RepeatMode::Possessive;
      break;
    case NodeKind::Atomic:
    case NodeKind::LookAround:
    case NodeKind::BackRef:
    case NodeKind::Conditional:
      traits.backtracking = true;
      break;
    case NodeKind::Empty:
    case NodeKind::Literal:
    case NodeKind::Class:
    case NodeKind::Dot:
    case NodeKind::Concat:
    case NodeKind::Alternate:
    case NodeKind::Group:
      break;
  }
  for (const Node& child : node.children)
    collect_traits(child, traits);
}

}  // namespace

PatternTraits pattern_traits(const Node& root) {
  PatternTraits traits;
  collect_traits(root, traits);
  return traits;
}

std::optional<std::string> to_re2(const Node& root) {
  Emitter emitter(Target::Re2);
  emitter.emit(root);
  return emitter.take();
}

std::optional<std::string> to_pcre2(const Node& root) {
  Emitter emitter(Target::Pcre2);
  emitter.emit(root);
  return emitter.take();
}

}  // namespace korvel::regex
