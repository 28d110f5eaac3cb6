// regexp_literal.cc: the checker of ECMAScript regular-expression literals.
#include "evaluator/regexp_literal.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/utf8.h"

namespace korvel::evaluator {

namespace {

// The characters that unicode mode accepts after a backslash as an identity escape;
// character_escape tests them before it reports "Invalid escape".
bool is_syntax_character(char c) {
  return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Any byte of 0x80 or above passes, so each byte of a non-ASCII UTF-8 name is accepted; group
// names and \p{...} bodies are checked with this.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Why a \\p{...} body names no property ICU knows, or null when it does. ICU matches
// names loosely (case, spaces, underscores), which is more lenient than exact spelling.
const char* property_problem(std::string_view body) {
  // The text before '=' is the property name; with no '=' it is the whole body, as in \p{Lu}.
  std::string name(body.substr(0, body.find('=')));
  if (body.find('=') != std::string_view::npos) {
    std::string value(body.substr(body.find('=') + 1));
    UProperty property;
    // Only these three properties take the Name=Value form; any other name before '=' is rejected
    // without asking ICU.
    if (name == "General_Category" || name == "gc") {
      property = UCHAR_GENERAL_CATEGORY_MASK;
    } else if (name == "Script" || name == "sc") {
      property = UCHAR_SCRIPT;
    } else if (name == "Script_Extensions" || name == "scx") {
      property = UCHAR_SCRIPT_EXTENSIONS;
    } else {
      return "Invalid property name";
    }
    // An empty value, as in \p{sc=}, is rejected before ICU is asked to look it up.
    if (value.empty() || u_getPropertyValueEnum(property, value.c_str()) == UCHAR_INVALID_CODE) {
      return "Invalid property value";
    }
    return nullptr;
  }
  // These three lone names are accepted directly, before any lookup.
  if (name == "Any" || name == "ASCII" || name == "Assigned") return nullptr;
  // A lone general category value such as Lu or Letter is accepted.
  if (u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, name.c_str()) != UCHAR_INVALID_CODE) {
    return nullptr;
  }
  // Any other lone name must be a binary property. An unknown name gives UCHAR_INVALID_CODE, and a
  // non-binary property such as Script given alone also falls outside the binary range, so both
  // are rejected.
  UProperty property = u_getPropertyEnum(name.c_str());
  if (property >= UCHAR_BINARY_START && property < UCHAR_BINARY_LIMIT) return nullptr;
  return "Invalid property name";
}

// A recursive-descent reader of the pattern grammar. Nesting is bounded by the length of
// the pattern and by kMaxGroupDepth, so it cannot exhaust the stack.
class PatternChecker {
 public:
  // The v flag implies unicode mode, so whenever sets_ is true unicode_ is true as well.
  PatternChecker(std::string_view pattern, bool unicode, bool sets)
      : p_(pattern), unicode_(unicode || sets), sets_(sets) {}

  std::string_view run() {
    // Groups are counted before parsing because a back-reference may come before the group it
    // names: in /\2(a)(b)/u the \2 is checked against a count of 2.
    count_groups();
    disjunction();
    // When no error is set, disjunction returns only at the end of the pattern or at a ')' that no
    // open group is waiting for.
    if (problem_.empty() && pos_ < p_.size()) {
      problem_ = p_[pos_] == ')' ? "Unmatched ')'" : "Lone quantifier brackets";
    }
    return problem_;
  }

 private:
  static constexpr int kMaxGroupDepth = 256;

  // Only the first message is kept, so the earliest error is the one reported; returning false
  // lets callers write `return fail(...)`.
  bool fail(std::string_view message) {
    if (problem_.empty()) problem_ = message;
    return false;
  }
  bool at_end() const { return pos_ >= p_.size(); }
  // Past the end this yields '\0', so lookahead such as peek(2) needs no bounds check of its own.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }

  void disjunction() {
    // Each disjunction gets a new id, and path_ holds one (id, alternative index) pair per
    // enclosing disjunction, outermost first; declare_group_name compares these paths.
    const std::size_t id = next_disjunction_++;
    path_.push_back({id, 0});
    alternative();
    while (problem_.empty() && peek() == '|') {
      ++pos_;
      // Each '|' moves to the next alternative of the same disjunction, so names on either side of
      // it get different indexes.
      ++path_.back().second;
      alternative();
    }
    path_.pop_back();
  }

  // Two groups may share a name only when they sit in different alternatives.
  bool declare_group_name(std::string_view name) {
    // The stored path and the current one are walked from the outermost level while they are in
    // the same disjunction. If the alternative indexes differ at some level, the names can never
    // both match, so the name is allowed. For /(?<a>x)|(?<a>y)/ the paths are [(0,0)] and [(0,1)],
    // which differ. For /((?<a>x)|y)(?<a>z)/ the shorter path [(0,0)] ends with no difference, so
    // the name is a duplicate.
    for (const auto& [other, other_path] : group_names_) {
      if (other != name) continue;
      bool apart = false;
      for (std::size_t i = 0; i < other_path.size() && i < path_.size(); ++i) {
        if (other_path[i].first != path_[i].first) break;
        if (other_path[i].second != path_[i].second) {
          apart = true;
          break;
        }
      }
      if (!apart) return fail("Duplicate capture group name");
    }
    // Each declaration stores its own copy of path_, because path_ keeps changing as parsing goes
    // on.
    group_names_.emplace_back(name, path_);
    return true;
  }

  void alternative() {
    while (problem_.empty() && !at_end() && peek() != '|' && peek() != ')')
      term();
  }

  // Reads {n}, {n,} or {n,m} at pos_ when present; returns false (and keeps pos_) if the
  // text there is not a quantifier.
  bool braced_quantifier(bool consume) {
    // Callers call this only when peek() is '{', so pos_ is inside the pattern here.
    std::size_t at = pos_;
    if (p_[at] != '{') return false;
    ++at;
    std::uint64_t low = 0, high = 0;
    std::size_t digits = 0;
    while (at < p_.size() && is_digit(p_[at])) {
      // Growth stops once a count reaches 2^40, which keeps the value from overflowing while huge
      // counts still compare correctly, as in {5,3}.
      low = low < (1ull << 40) ? low * 10 + static_cast<std::uint64_t>(p_[at] - '0') : low;
      ++at, ++digits;
    }
    if (digits == 0) return false;
    // For {n} the upper bound equals the lower one, so the order check below always passes.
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
      // A comma with no digits after it, {n,}, has no upper bound and skips the order check.
      open = high_digits == 0;
    }
    // Without a closing '}' the text is not a quantifier: outside unicode mode "a{2" reads '{' as
    // a literal.
    if (at >= p_.size() || p_[at] != '}') return false;
    if (consume) {
      // An out-of-order count such as {3,1} records an error but still moves past the braces.
      if (!open && high < low) fail("numbers out of order in {} quantifier");
      pos_ = at + 1;
    }
    return true;
  }

  bool at_quantifier() const {
    char c = peek();
    if (c == '*' || c == '+' || c == '?') return true;
    // With consume false, braced_quantifier only reads, so calling it through the cast changes no
    // state.
    return c == '{' && const_cast<PatternChecker*>(this)->braced_quantifier(false);
  }

  void quantifier() {
    char c = peek();
    if (c == '{') {
      braced_quantifier(true);
    } else {
      ++pos_;
    }
    // A trailing '?' makes the quantifier lazy and belongs to it.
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
      // A complete {n,m} at the start of a term has no atom before it, as in /{2}/ or /a|{2}/.
      case '{':
        if (braced_quantifier(false)) {
          fail("Nothing to repeat");
          return;
        }
        if (unicode_) {
          fail("Lone quantifier brackets");
          return;
        }
        // Outside unicode mode a '{' that does not form a quantifier is a literal, as in /a{,5}/,
        // where {,5} has no leading digits.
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
        // A group reports whether it may take a quantifier; lookbehinds, for example, may not.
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
    // A quantifier after an atom that may not take one, such as ^* or \b+, is rejected here rather
    // than read.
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
    // The depth limit bounds recursion through group and disjunction, whatever the length of the
    // pattern.
    if (++depth_ > kMaxGroupDepth) return fail("Pattern nests too deeply");
    ++pos_;
    bool quantifiable = true;
    if (peek() == '?') {
      char kind = peek(1);
      if (kind == ':') {
        pos_ += 2;
      } else if (kind == '=' || kind == '!') {
        pos_ += 2;
        quantifiable = !unicode_;
      } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
        pos_ += 3;
        // A lookbehind never takes a quantifier in either mode.
        quantifiable = false;
      } else if (kind == '<') {
        pos_ += 2;
        std::size_t start = pos_;
        while (!at_end() && is_word_char(peek()))
          ++pos_;
        // A name needs at least one word character, must not start with a digit and must end with
        // '>': (?<1a>x) and (?<a-b>x) both fail.
        if (pos_ == start || peek() != '>' || is_digit(p_[start])) {
          return fail("Invalid capture group name");
        }
        // The name is declared before the group body is read, so the path it stores is the one
        // outside this group.
        if (!declare_group_name(p_.substr(start, pos_ - start))) return false;
        ++pos_;
      } else {
        // Modifiers such as (?i:...) or (?-s:...).
        const std::size_t letters_start = pos_ + 1;
        // letters_start is just past the '?', where the modifier letters begin.
        std::size_t at = letters_start;
        std::size_t dashes = 0, added = 0, removed = 0;
        while (at < p_.size() &&
               (p_[at] == 'i' || p_[at] == 'm' || p_[at] == 's' || p_[at] == '-')) {
          if (p_[at] == '-') {
            ++dashes;
          } else {
            // A letter already seen anywhere earlier in the run, on either side of the dash, is a
            // duplicate, so (?i-i:x) and (?ii:x) both fail.
            if (p_.substr(letters_start, at - letters_start).find(p_[at]) !=
                std::string_view::npos) {
              return fail("Duplicate regular expression modifiers");
            }
            // Letters before the dash are added flags and letters after it are removed ones.
            ++(dashes == 0 ? added : removed);
          }
          ++at;
        }
        // At least one letter or dash is needed, followed by ':'; (?x) and (?i) both fail here.
        if (at == letters_start || at >= p_.size() || p_[at] != ':') return fail("Invalid group");
        // More than one dash, as in (?i-m-s:x), or a dash with no letter on either side, as in
        // (?-:x), is rejected.
        if (dashes > 1 || (dashes == 1 && added + removed == 0)) {
          return fail("Invalid regular expression modifiers");
        }
        pos_ = at + 1;
      }
    }
    disjunction();
    if (!problem_.empty()) return false;
    // The inner disjunction stops at ')' or at the end; at the end the group was never closed.
    if (peek() != ')') return fail("Unterminated group");
    ++pos_;
    // The depth is restored only when the group closes; after an error no further group is read.
    --depth_;
    return quantifiable;
  }

  // Returns whether the escape may take a quantifier (assertions may not).
  bool atom_escape() {
    ++pos_;
    if (at_end()) return fail("\\ at end of pattern");
    char c = p_[pos_];
    // \b and \B are assertions and return false, so a quantifier after them is rejected in term.
    if (c == 'b' || c == 'B') {
      ++pos_;
      return false;
    }
    character_escape(false);
    return true;
  }

  // in_class is true when the escape is inside [...], where back-references and unknown \k names
  // are treated differently.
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
        // In unicode mode \0 must not be followed by a digit, so \01 fails there, while outside
        // unicode mode it passes.
        if (c == '0' && unicode_ && is_digit(peek())) fail("Invalid decimal escape");
        return;
      case 'c':
        // \c with an ASCII letter takes both characters; otherwise, outside unicode mode, only the
        // 'c' is taken and whatever follows is read as the next atom.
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
          // The body ends at the first '}' after the opening brace; an empty body such as \p{}
          // fails.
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
          // The body has passed the character check and is now looked up by property_problem,
          // which gives the message to report.
          if (const char* problem = property_problem(p_.substr(pos_ + 2, close - pos_ - 2))) {
            fail(problem);
            return;
          }
          pos_ = close + 1;
          return;
        }
        ++pos_;
        return;
      case 'k':
        // \k must take the form \k<name> in unicode mode, or in any pattern that contains "(?<";
        // otherwise it is an identity escape.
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
          // Inside a class the name is not looked up; outside, it must appear as a group name
          // somewhere in the pattern text.
          if (!in_class && !has_group_named(p_.substr(pos_ + 2, close - pos_ - 2))) {
            fail("Invalid named capture referenced");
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
    if (is_digit(c)) {
      // A back-reference; in unicode mode it must name an existing group.
      std::uint64_t number = 0;
      // The digits are read as a group number that stops growing at 2^40, so a long digit run
      // cannot overflow.
      while (is_digit(peek())) {
        if (number < (1ull << 40)) number = number * 10 + static_cast<std::uint64_t>(peek() - '0');
        ++pos_;
      }
      // In unicode mode a decimal escape inside a class fails, and outside one it must not exceed
      // the number of groups: /(a)\1/u passes and /(a)\2/u fails. Outside unicode mode any digits
      // pass.
      if (unicode_ && in_class) {
        fail("Invalid class escape");
      } else if (unicode_ && number > group_count_) {
        fail("Invalid escape");
      }
      return;
    }
    // In unicode mode only syntax characters may be escaped, plus '-' inside a class, so \a or \-
    // outside a class fails.
    if (unicode_ && !is_syntax_character(c) && !(c == '-' && in_class)) {
      fail("Invalid escape");
      return;
    }
    // A whole UTF-8 sequence is one escaped character.
    ++pos_;
    // The escaped character's UTF-8 continuation bytes are taken as well, so pos_ never stops in
    // the middle of a character.
    while (!at_end() && !support::is_char_boundary(p_, pos_))
      ++pos_;
  }

  // Counts the capturing groups: `(` not followed by `?`, and named groups `(?<name>`.
  void count_groups() {
    // Parentheses inside [...] are not groups, so the scan tracks whether it is inside a class.
    bool in_class = false;
    for (std::size_t i = 0; i < p_.size(); ++i) {
      char c = p_[i];
      // The character after a backslash is skipped, so \( and \[ neither count nor open a class.
      if (c == '\\') {
        ++i;
      } else if (in_class) {
        if (c == ']') in_class = false;
      } else if (c == '[') {
        in_class = true;
      } else if (c == '(') {
        // A '(' at the very end, or one not followed by '?', opens a plain capturing group.
        if (i + 1 >= p_.size() || p_[i + 1] != '?') {
          ++group_count_;
        } else if (i + 3 < p_.size() && p_[i + 2] == '<' && p_[i + 3] != '=' && p_[i + 3] != '!') {
          ++group_count_;
        }
      }
    }
  }

  bool has_group_named(std::string_view name) const {
    // This searches the raw text for "(?<" followed by the name and '>', so a group anywhere in
    // the pattern counts, before or after the reference.
    for (std::size_t at = p_.find("(?<"); at != std::string_view::npos;
         at = p_.find("(?<", at + 3)) {
      if (p_.substr(at + 3, name.size()) == name && p_.substr(at + 3 + name.size(), 1) == ">") {
        return true;
      }
    }
    return false;
  }

  bool has_named_groups() const { return p_.find("(?<") != std::string_view::npos; }

  // Once the value passes 0x10FFFF it returns 0x110000. This keeps long from overflowing on long
  // digit runs, and the result still compares above every valid code point.
  static long hex_value(std::string_view digits) {
    long value = 0;
    for (char h : digits) {
      value = value * 16 + (is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
      if (value > 0x10FFFF) return 0x110000;
    }
    return value;
  }

  // The code point of the character escape p_[from, to) (after its backslash). In unicode
  // mode a high surrogate escape followed by a low one reads as one code point.
  long escape_value(std::size_t from, std::size_t to) {
    // from and to mark the text character_escape consumed; an empty span gives -1, which is
    // treated like a class escape.
    std::string_view text = p_.substr(from, to - from);
    if (text.empty()) return -1;
    long value;
    switch (text[0]) {
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'v':
        return '\v';
      case 'f':
        return '\f';
      case '0':
        return text.size() == 1 ? 0 : -1;
      case 'c':
        // A control escape takes the low five bits of its letter: \cJ gives 0x4A & 31 = 10. A lone
        // c, read outside unicode mode, gives the backslash's code.
        return text.size() == 2 ? (text[1] & 31) : '\\';
      case 'x':
        return text.size() == 3 ? hex_value(text.substr(1)) : 'x';
      case 'u':
        if (text.size() > 3 && text[1] == '{') {
          return hex_value(text.substr(2, text.size() - 3));
        } else if (text.size() == 5) {
          value = hex_value(text.substr(1));
        } else {
          return 'u';
        }
        if (unicode_ && value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u' &&
            pos_ + 6 <= p_.size()) {
          std::string_view low_digits = p_.substr(pos_ + 2, 4);
          bool all_hex = true;
          for (char h : low_digits)
            all_hex = all_hex && is_hex(h);
          long low = all_hex ? hex_value(low_digits) : 0;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            pos_ += 6;
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          }
        }
        return value;
      default:
        // Decimal escapes give -1, so in a range they are handled like class escapes; any other
        // escape gives the first byte of its text.
        if (is_digit(text[0])) return -1;
        return static_cast<unsigned char>(text[0]);
    }
  }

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
      // Inside a class \b is the backspace character, code 8, not a word boundary.
      if (e == 'b') {
        ++pos_;
        return 8;
      }
      if (e == '-' && unicode_) {
        ++pos_;
        return '-';
      }
      std::size_t before = pos_;
      // character_escape checks the escape and moves pos_ past it; the consumed text is then
      // turned into a value, except for class escapes, which return -1.
      character_escape(true);
      if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W' || e == 'p' ||
          e == 'P') {
        return -1;
      }
      return escape_value(before, pos_);
    }
    // One UTF-8 character.
    const support::DecodedScalar decoded = support::decode_utf8(p_, pos_);
    // A byte sequence that is not valid UTF-8 counts as the value of its first byte, so range
    // checks still get a number.
    pos_ += decoded.length;
    return decoded.scalar == support::kInvalidScalar ? static_cast<unsigned char>(c)
                                                     : static_cast<long>(decoded.scalar);
  }

  void character_class() {
    ++pos_;
    if (sets_) {
      // Set notation: check only that the brackets balance.
      int nesting = 1;
      // In set notation a backslash skips the next character, and nested brackets raise and lower
      // the count until the outer class closes.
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
    // A leading '^' negates the class and is not an atom.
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
      // A '-' starts a range only when something other than ']' follows it, so [a-] and a '-' at
      // the end of the pattern are literal dashes.
      if (peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size()) {
        ++pos_;
        long right = class_atom();
        if (!problem_.empty()) return;
        // A range with a class escape at either end, as in [\d-z], is an error only in unicode
        // mode; outside it the dash is taken as literal.
        if (left == -1 || right == -1) {
          if (unicode_) fail("Invalid character class");
          continue;
        }
        // An ordered range needs left <= right, so [z-a] fails; the test uses code points, so
        // [\x41-\x5A] passes.
        if (left >= 0 && right >= 0 && left > right) fail("Range out of order in character class");
      }
    }
  }

  // A view into the caller's pattern, which must outlive the checker; group_names_ also holds
  // views into it.
  std::string_view p_;
  bool unicode_;
  bool sets_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::uint64_t group_count_ = 0;
  std::size_t next_disjunction_ = 0;
  // The current nesting of disjunctions, outermost first, as (id, alternative index) pairs.
  std::vector<std::pair<std::size_t, std::size_t>> path_;  // (disjunction, alternative)
  // One entry per declared group name, with a copy of path_ as it was when the group was read.
  std::vector<std::pair<std::string_view, std::vector<std::pair<std::size_t, std::size_t>>>>
      group_names_;
  // The first error message, or empty. Every message is a string literal, so the view stays valid
  // after the checker is destroyed.
  std::string_view problem_;
};

}  // namespace

// Flags are checked first, and a flag problem returns with the second field true before the
// pattern is read at all.
RegExpLiteralProblem check_regexp_literal(std::string_view pattern, std::string_view flags) {
  bool unicode = false, sets = false;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const char flag = flags[i];
    if (std::string_view("dgimsuyv").find(flag) == std::string_view::npos) {
      return {"Invalid regular expression flag", true};
    }
    // A later copy of the same flag is a duplicate, so "gig" fails when it reaches the first 'g'.
    if (flags.find(flag, i + 1) != std::string_view::npos) {
      return {"Duplicate regular expression flag", true};
    }
    unicode = unicode || flag == 'u';
    sets = sets || flag == 'v';
  }
  // u and v each turn on unicode mode but may not be given together.
  if (unicode && sets) return {"Invalid regular expression flag", true};
  // The checker is a temporary, and the message it returns points at a string literal that
  // outlives it.
  return {PatternChecker(pattern, unicode, sets).run(), false};
}

}  // namespace korvel::evaluator
