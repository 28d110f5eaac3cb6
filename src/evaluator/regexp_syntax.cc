/*
 * Checks the flags and pattern of an ECMAScript regular expression without compiling it, and
 * returns the first problem found or an empty message. check_regexp reads the flags, then
 * PatternChecker reads the pattern once by recursive descent: disjunction splits on '|',
 * alternative reads terms, and term hands off to group, character_class or atom_escape before it
 * looks for a quantifier. All methods share pos_, the read position, and problem_, where fail
 * keeps only the first message; every loop stops once problem_ is set, so the reader unwinds after
 * the first error. Back-references and \k names are checked only for their shape, not against the
 * groups in the pattern.
 */
#include "evaluator/regexp_syntax.h"

#include <cstdint>

namespace korvel::evaluator {

namespace {

// The characters that unicode mode accepts after a backslash as an identity escape.
bool is_syntax_character(char c) {
  return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Any byte of 0x80 or above passes, so non-ASCII UTF-8 names and \p{...} bodies are accepted byte
// by byte.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A recursive-descent reader of the pattern grammar. Nesting is bounded by the length of
// the pattern and by kMaxGroupDepth, so it cannot exhaust the stack.
class PatternChecker {
 public:
  // The v flag implies unicode mode, so sets_ true always has unicode_ true.
  PatternChecker(std::string_view pattern, bool unicode, bool sets)
      : p_(pattern), unicode_(unicode || sets), sets_(sets) {}

  std::string_view run() {
    disjunction();
    // When no error is set, disjunction returns only at the end or at a ')' that no open group is
    // waiting for.
    if (problem_.empty() && pos_ < p_.size()) {
      problem_ = p_[pos_] == ')' ? "Unmatched ')'" : "Lone quantifier brackets";
    }
    return problem_;
  }

 private:
  static constexpr int kMaxGroupDepth = 256;

  // Keeps only the first message and returns false, so callers can write `return fail(...)`.
  bool fail(std::string_view message) {
    if (problem_.empty()) problem_ = message;
    return false;
  }
  bool at_end() const { return pos_ >= p_.size(); }
  // Past the end this yields '\0', so lookahead needs no bounds check of its own.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }

  void disjunction() {
    alternative();
    while (problem_.empty() && peek() == '|') {
      ++pos_;
      alternative();
    }
  }

  void alternative() {
    while (problem_.empty() && !at_end() && peek() != '|' && peek() != ')')
      term();
  }

  // Reads {n}, {n,} or {n,m} at pos_ when present; returns false (and keeps pos_) if the
  // text there is not a quantifier.
  bool braced_quantifier(bool consume) {
    // Callers call this only when peek() is '{', so pos_ is inside the pattern.
    std::size_t at = pos_;
    if (p_[at] != '{') return false;
    ++at;
    std::uint64_t low = 0, high = 0;
    std::size_t digits = 0;
    while (at < p_.size() && is_digit(p_[at])) {
      // Growth stops once a count reaches 2^40, so long digit runs cannot overflow while large
      // counts still compare, as in {5,3}.
      low = low < (1ull << 40) ? low * 10 + static_cast<std::uint64_t>(p_[at] - '0') : low;
      ++at, ++digits;
    }
    if (digits == 0) return false;
    high = low;
    bool open = false;
    if (at < p_.size() && p_[at] == ',') {
      ++at;
      std::size_t high_digits = 0;
      high = 0;
      while (at < p_.size() && is_digit(p_[at])) {
        high = high < (1ull << 40) ? high * 10 + static_cast<std::uint64_t>(p_[at] - '0') : high;
        ++at, ++high_digits;
      }
      open = high_digits == 0;
    }
    // Without a closing '}' the text is not a quantifier, so outside unicode mode "a{2" is read as
    // literals.
    if (at >= p_.size() || p_[at] != '}') return false;
    if (consume) {
      if (!open && high < low) fail("numbers out of order in {} quantifier");
      pos_ = at + 1;
    }
    return true;
  }

  bool at_quantifier() const {
    char c = peek();
    if (c == '*' || c == '+' || c == '?') return true;
    return c == '{' && const_cast<PatternChecker*>(this)->braced_quantifier(false);
  }

  void quantifier() {
    char c = peek();
    if (c == '{') {
      braced_quantifier(true);
    } else {
      ++pos_;
    }
    if (peek() == '?') ++pos_;
    if (problem_.empty() && at_quantifier()) fail("Nothing to repeat");
  }

  void term() {
    char c = peek();
    bool quantifiable = true;
    switch (c) {
      case '^':
      case '$':
        ++pos_;
        quantifiable = false;
        break;
      case '*':
      case '+':
      case '?':
        fail("Nothing to repeat");
        return;
      case '{':
        if (braced_quantifier(false)) {
          fail("Nothing to repeat");
          return;
        }
        if (unicode_) {
          fail("Lone quantifier brackets");
          return;
        }
        // Outside unicode mode a '{' that is not a quantifier is a literal, as in /a{,5}/.
        ++pos_;
        break;
      case '}':
      case ']':
        if (unicode_) {
          fail("Lone quantifier brackets");
          return;
        }
        ++pos_;
        break;
      case '(':
        quantifiable = group();
        break;
      case '[':
        character_class();
        break;
      case '\\':
        quantifiable = atom_escape();
        break;
      default:
        ++pos_;
        break;
    }
    if (!problem_.empty()) return;
    if (at_quantifier()) {
      if (!quantifiable) {
        fail("Nothing to repeat");
        return;
      }
      quantifier();
    }
  }

  // Returns whether the group may take a quantifier.
  bool group() {
    // The depth limit bounds recursion through group and disjunction.
    if (++depth_ > kMaxGroupDepth) return fail("Pattern nests too deeply");
    ++pos_;
    bool quantifiable = true;
    if (peek() == '?') {
      char kind = peek(1);
      if (kind == ':') {
        pos_ += 2;
      } else if (kind == '=' || kind == '!') {
        pos_ += 2;
        // A lookahead takes a quantifier only outside unicode mode; a lookbehind, below, never
        // does.
        quantifiable = !unicode_;
      } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
        pos_ += 3;
        quantifiable = false;
      } else if (kind == '<') {
        pos_ += 2;
        std::size_t start = pos_;
        while (!at_end() && is_word_char(peek()))
          ++pos_;
        // A name needs one or more word characters, must not start with a digit and must end with
        // '>'; repeated names are not checked.
        if (pos_ == start || peek() != '>' || is_digit(p_[start])) {
          return fail("Invalid capture group name");
        }
        ++pos_;
      } else {
        // Modifiers such as (?i:...) or (?-s:...).
        std::size_t at = pos_ + 1;
        // Only a run of i, m, s and '-' is read; at least one is needed, followed by ':'.
        while (at < p_.size() &&
               (p_[at] == 'i' || p_[at] == 'm' || p_[at] == 's' || p_[at] == '-')) {
          ++at;
        }
        if (at == pos_ + 1 || at >= p_.size() || p_[at] != ':') return fail("Invalid group");
        pos_ = at + 1;
      }
    }
    disjunction();
    if (!problem_.empty()) return false;
    if (peek() != ')') return fail("Unterminated group");
    ++pos_;
    --depth_;
    return quantifiable;
  }

  // Returns whether the escape may take a quantifier (assertions may not).
  bool atom_escape() {
    ++pos_;
    if (at_end()) return fail("\\ at end of pattern");
    char c = p_[pos_];
    if (c == 'b' || c == 'B') {
      ++pos_;
      return false;
    }
    character_escape(false);
    return true;
  }

  void character_escape(bool in_class) {
    char c = p_[pos_];
    switch (c) {
      case 'd':
      case 'D':
      case 's':
      case 'S':
      case 'w':
      case 'W':
      case 'f':
      case 'n':
      case 'r':
      case 't':
      case 'v':
      case '0':
        ++pos_;
        // In unicode mode \0 followed by a digit fails; outside unicode mode it passes.
        if (c == '0' && unicode_ && is_digit(peek())) fail("Invalid decimal escape");
        return;
      case 'c':
        if ((peek(1) >= 'a' && peek(1) <= 'z') || (peek(1) >= 'A' && peek(1) <= 'Z')) {
          pos_ += 2;
        } else if (unicode_) {
          fail("Invalid unicode escape");
        } else {
          ++pos_;
        }
        return;
      case 'x':
        if (is_hex(peek(1)) && is_hex(peek(2))) {
          pos_ += 3;
        } else if (unicode_) {
          fail("Invalid escape");
        } else {
          ++pos_;
        }
        return;
      case 'u':
        if (is_hex(peek(1)) && is_hex(peek(2)) && is_hex(peek(3)) && is_hex(peek(4))) {
          pos_ += 5;
        } else if (unicode_ && peek(1) == '{') {
          std::size_t at = pos_ + 2;
          std::uint64_t value = 0;
          while (at < p_.size() && is_hex(p_[at])) {
            value = value * 16 + static_cast<std::uint64_t>(
                                     is_digit(p_[at]) ? p_[at] - '0' : (p_[at] | 0x20) - 'a' + 10);
            if (value > 0x10FFFF) break;
            ++at;
          }
          if (at == pos_ + 2 || at >= p_.size() || p_[at] != '}' || value > 0x10FFFF) {
            fail("Invalid unicode escape");
            return;
          }
          pos_ = at + 1;
        } else if (unicode_) {
          fail("Invalid unicode escape");
        } else {
          ++pos_;
        }
        return;
      case 'p':
      case 'P':
        if (unicode_) {
          if (peek(1) != '{') {
            fail("Invalid property name");
            return;
          }
          // The body runs to the first '}' and may hold only word characters and '='; property
          // names are not looked up.
          std::size_t close = p_.find('}', pos_ + 2);
          if (close == std::string_view::npos || close == pos_ + 2) {
            fail("Invalid property name");
            return;
          }
          for (std::size_t i = pos_ + 2; i < close; ++i) {
            if (!is_word_char(p_[i]) && p_[i] != '=') {
              fail("Invalid property name");
              return;
            }
          }
          pos_ = close + 1;
          return;
        }
        ++pos_;
        return;
      case 'k':
        // \k must take the form \k<name> in unicode mode, or when the pattern contains "(?<"; the
        // name is checked only for being non-empty.
        if (unicode_ || has_named_groups()) {
          if (peek(1) != '<') {
            fail("Invalid named reference");
            return;
          }
          std::size_t close = p_.find('>', pos_ + 2);
          if (close == std::string_view::npos || close == pos_ + 2) {
            fail("Invalid capture group name");
            return;
          }
          pos_ = close + 1;
          return;
        }
        ++pos_;
        return;
      default:
        break;
    }
    // A decimal escape takes all of its digits, whatever the number of groups.
    if (is_digit(c)) {
      while (is_digit(peek()))
        ++pos_;
      return;
    }
    // In unicode mode only syntax characters may be escaped, plus '-' inside a class.
    if (unicode_ && !is_syntax_character(c) && !(c == '-' && in_class)) {
      fail("Invalid escape");
      return;
    }
    // A whole UTF-8 sequence is one escaped character.
    ++pos_;
    // The escaped character's UTF-8 continuation bytes are taken as well, so pos_ never stops
    // inside a character.
    while (!at_end() && (static_cast<unsigned char>(p_[pos_]) & 0xC0) == 0x80)
      ++pos_;
  }

  bool has_named_groups() const { return p_.find("(?<") != std::string_view::npos; }

  // Reads one class atom; returns its code (or -1 for a class escape such as \d).
  long class_atom() {
    char c = peek();
    if (c == '\\') {
      ++pos_;
      if (at_end()) {
        fail("\\ at end of pattern");
        return -1;
      }
      char e = p_[pos_];
      // Inside a class \b is the backspace character, code 8.
      if (e == 'b') {
        ++pos_;
        return 8;
      }
      if (e == '-' && unicode_) {
        ++pos_;
        return '-';
      }
      std::size_t before = pos_;
      character_escape(true);
      if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W' || e == 'p' ||
          e == 'P') {
        return -1;
      }
      // One consumed character, as in \n or \., gives that character's byte. Longer escapes such
      // as \x41 give -2, which passes the class-escape test and the order test below.
      if (pos_ == before + 1) return static_cast<unsigned char>(e);
      return -2;  // a numeric escape: treat as a single, unordered value
    }
    // Decode one UTF-8 character.
    unsigned char b = static_cast<unsigned char>(c);
    long value = b;
    // The length comes from the lead byte. For é, C3 A9: length 2, value 0xC3 & 0x1F = 3, then (3
    // << 6) | 0x29 = 0xE9.
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (length > 1) {
      value = b & (0x3F >> (length - 1));
      // Decoding stops at the end of the pattern, while pos_ still moves the full length; at_end
      // uses >=, so a short final sequence just ends the pattern.
      for (std::size_t i = 1; i < length && pos_ + i < p_.size(); ++i) {
        value = (value << 6) | (p_[pos_ + i] & 0x3F);
      }
    }
    pos_ += length;
    return value;
  }

  void character_class() {
    ++pos_;
    if (sets_) {
      // Set notation: check only that the brackets balance.
      int nesting = 1;
      // In set notation a backslash skips the next character, and nested brackets are counted
      // until the outer class closes.
      while (!at_end() && nesting > 0) {
        char c = p_[pos_];
        if (c == '\\') {
          pos_ += 2;
          continue;
        }
        if (c == '[') ++nesting;
        if (c == ']') --nesting;
        ++pos_;
      }
      if (nesting > 0) fail("Unterminated character class");
      return;
    }
    if (peek() == '^') ++pos_;
    while (problem_.empty()) {
      if (at_end()) {
        fail("Unterminated character class");
        return;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      long left = class_atom();
      if (!problem_.empty()) return;
      // A '-' starts a range only when something other than ']' follows, so [a-] ends with a
      // literal dash.
      if (peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size()) {
        ++pos_;
        long right = class_atom();
        if (!problem_.empty()) return;
        // A range with a class escape at either end, as in [\d-z], fails only in unicode mode.
        if (left == -1 || right == -1) {
          if (unicode_) fail("Invalid character class");
          continue;
        }
        // Only plain values are ordered, so [z-a] fails, while a range with a -2 end is never
        // compared.
        if (left >= 0 && right >= 0 && left > right) fail("Range out of order in character class");
      }
    }
  }

  std::string_view p_;
  bool unicode_;
  bool sets_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string_view problem_;
};

}  // namespace

// A flag problem returns with the second field true before the pattern is read; u and v are each
// allowed but not together.
RegExpProblem check_regexp(std::string_view pattern, std::string_view flags) {
  bool unicode = false, sets = false;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const char flag = flags[i];
    if (std::string_view("dgimsuyv").find(flag) == std::string_view::npos) {
      return {"Invalid regular expression flag", true};
    }
    if (flags.find(flag, i + 1) != std::string_view::npos) {
      return {"Duplicate regular expression flag", true};
    }
    unicode = unicode || flag == 'u';
    sets = sets || flag == 'v';
  }
  if (unicode && sets) return {"Invalid regular expression flag", true};
  // The returned message is always a string literal, so it stays valid after the temporary checker
  // is gone.
  return {PatternChecker(pattern, unicode, sets).run(), false};
}

}  // namespace korvel::evaluator
