/*
 * Turns UTF-8 source text into tokens one at a time for the expression parser, with strict-mode
 * rules for numbers and escapes. next skips whitespace and comments, records whether a line break
 * came before the token, and dispatches on the first character to the readers for words, numbers,
 * strings and punctuators. Template contents and regular expressions are lexed only when the
 * caller calls read_template_chunk or read_regex, because next only ever yields BackQuote and
 * Slash there. A token's value views the source when its text is used as written, or an arena_
 * copy when escapes or separators change it. scratch_ is one buffer reused by each reader, and
 * fail keeps only the first error.
 */
#include "evaluator/lexer.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/utf8.h"

namespace korvel::evaluator {

namespace {

// The scalar that code_point_at returns for an undecodable byte and for any position at or past
// the end of the source.
constexpr std::uint32_t kBad = support::kInvalidScalar;

// Built at compile time: true for ASCII letters, digits, `$` and `_`. This is the same set that
// is_identifier_part accepts below 0x80, so read_word_text can test plain bytes without decoding
// them.
constexpr auto kAsciiIdentifierPart = [] {
  std::array<bool, 128> table{};
  for (int c = 0; c < 128; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '$' || c == '_';
  }
  return table;
}();

// One keyword's spelling and its Kw; keyword_of searches these entries and keyword_text maps back
// from them.
struct KeywordEntry {
  std::string_view text;
  Kw kw;
};

// Sorted by text for the binary search in keyword_of.
constexpr KeywordEntry kKeywords[] = {
    {"break", Kw::Break},
    {"case", Kw::Case},
    {"catch", Kw::Catch},
    {"class", Kw::Class},
    {"const", Kw::Const},
    {"continue", Kw::Continue},
    {"debugger", Kw::Debugger},
    {"default", Kw::Default},
    {"delete", Kw::Delete},
    {"do", Kw::Do},
    {"else", Kw::Else},
    {"export", Kw::Export},
    {"extends", Kw::Extends},
    {"false", Kw::False},
    {"finally", Kw::Finally},
    {"for", Kw::For},
    {"function", Kw::Function},
    {"if", Kw::If},
    {"import", Kw::Import},
    {"in", Kw::In},
    {"instanceof", Kw::Instanceof},
    {"new", Kw::New},
    {"null", Kw::Null},
    {"return", Kw::Return},
    {"super", Kw::Super},
    {"switch", Kw::Switch},
    {"this", Kw::This},
    {"throw", Kw::Throw},
    {"true", Kw::True},
    {"try", Kw::Try},
    {"typeof", Kw::Typeof},
    {"var", Kw::Var},
    {"void", Kw::Void},
    {"while", Kw::While},
    {"with", Kw::With},
};

}  // namespace

// Returns the Kw for an exact, case-sensitive match in kKeywords, or Kw::None. The length and
// first-letter filters only skip the search for words that could never match.
Kw keyword_of(std::string_view word) {
  // The shortest entries ("do", "if", "in") have 2 bytes and the longest ("instanceof") has 10.
  if (word.size() < 2 || word.size() > 10) return Kw::None;
  // These are the first letters of the entries. A word such as "apple" returns here without
  // searching.
  switch (word[0]) {
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'i':
    case 'n':
    case 'r':
    case 's':
    case 't':
    case 'v':
    case 'w':
      break;
    default:
      return Kw::None;
  }
  // Binary search over [lo, hi). A negative compare means the entry sorts before `word`, so the
  // match can only lie above mid.
  std::size_t lo = 0, hi = std::size(kKeywords);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int cmp = kKeywords[mid].text.compare(word);
    if (cmp == 0) return kKeywords[mid].kw;
    if (cmp < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return Kw::None;
}

namespace {

// Letters count 10 to 35 in either case, so 'f' and 'F' are 15. Any other byte gives 99, which
// fails every `digit_value(c) >= radix` test for radixes up to 36.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Non-ASCII whitespace as skip_space_from uses it: the listed code points plus U+2000 through
// U+200A. Line terminators are not included; they are tested separately so that they can set the
// newline flag.
bool is_space_code_point(std::uint32_t c) {
  switch (c) {
    case 0x09:
    case 0x0B:
    case 0x0C:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Rounds a binary fraction to the nearest double, ties to even: `bits` holds the leading
// significant bits, `exponent` scales them, `sticky` says whether any lower bit was set.
double round_binary(std::uint64_t bits, int exponent, bool sticky) {
  if (bits == 0) return 0;
  // Counts the significant bits. For example, 2^53 + 1 has length 54, so one bit must be dropped.
  int length = 64 - __builtin_clzll(bits);
  if (length > 53) {
    int drop = length - 53;
    std::uint64_t rest = bits & ((std::uint64_t{1} << drop) - 1);
    std::uint64_t half = std::uint64_t{1} << (drop - 1);
    bits >>= drop;
    exponent += drop;
    // Rounds half to even. Tracing 2^53 + 1 with no sticky bit: drop = 1, rest = half = 1, and
    // bits becomes 2^52, which is even, so no increment is made and the result is exactly 2^53. If
    // the increment carries to 2^53, ldexp still scales it exactly.
    if (rest > half || (rest == half && (sticky || (bits & 1)))) ++bits;
  }
  return std::ldexp(static_cast<double>(bits), exponent);
}

}  // namespace

// Linear reverse lookup. A Kw with no entry, such as Kw::None, gives an empty view.
std::string_view keyword_text(Kw kw) {
  for (const KeywordEntry& entry : kKeywords) {
    if (entry.kw == kw) return entry.text;
  }
  return {};
}

// The ASCII branch excludes digits. Larger code points defer to ICU's ID_Start property after kBad
// and values beyond the Unicode range are rejected, since neither is a real scalar.
bool is_identifier_start(std::uint32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  }
  if (c == kBad || c > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}

bool is_identifier_part(std::uint32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
           c == '_';
  }
  if (c == kBad || c > 0x10FFFF) return false;
  // ZWNJ and ZWJ may continue an identifier even though ID_Continue does not include them.
  if (c == 0x200C || c == 0x200D) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// Reports the decoded byte length through `length`. Past the end it still reports 1, so a caller
// that advances by `length` always moves forward.
std::uint32_t Lexer::code_point_at(std::uint32_t at, std::uint32_t* length) const {
  if (at >= src_.size()) {
    *length = 1;
    return kBad;
  }
  const support::DecodedScalar decoded = support::decode_utf8(src_, at);
  *length = decoded.length;
  return decoded.scalar;
}

// Only the first failure is recorded, so later failures while unwinding cannot overwrite the
// position the user should see. It always returns false so readers can write `return fail(...)`.
bool Lexer::fail(std::uint32_t at, std::string message) {
  if (error_message_.empty()) {
    error_message_ = std::move(message);
    error_pos_ = at;
  }
  return false;
}

std::uint32_t Lexer::skip_space_from(std::uint32_t at, bool* newline,
                                     std::uint32_t* unterminated) const {
  const std::uint32_t size = static_cast<std::uint32_t>(src_.size());
  while (at < size) {
    unsigned char ch = static_cast<unsigned char>(src_[at]);
    // ASCII tab, space, vertical tab and form feed need no decoding.
    if (ch == ' ' || ch == '\t' || ch == 0x0B || ch == 0x0C) {
      ++at;
    } else if (ch == '\n' || ch == '\r') {
      *newline = true;
      ++at;
    } else if (ch == '/' && at + 1 < size && src_[at + 1] == '/') {
      // The line comment stops before its terminator without consuming it, so the next pass of the
      // loop sees the terminator and sets the newline flag.
      at += 2;
      while (at < size) {
        unsigned char c = static_cast<unsigned char>(src_[at]);
        if (c == '\n' || c == '\r') break;
        // These bytes, E2 80 followed by A8 or A9, are the UTF-8 encodings of U+2028 and U+2029,
        // which also end a line comment.
        if (c == 0xE2 && at + 2 < size && static_cast<unsigned char>(src_[at + 1]) == 0x80 &&
            (static_cast<unsigned char>(src_[at + 2]) & 0xFE) == 0xA8) {
          break;
        }
        ++at;
      }
    } else if (ch == '/' && at + 1 < size && src_[at + 1] == '*') {
      std::size_t close = src_.find("*/", at + 2);
      if (close == std::string_view::npos) {
        if (unterminated != nullptr) *unterminated = at;
        return size;
      }
      for (std::uint32_t i = at + 2; i < close; ++i) {
        unsigned char c = static_cast<unsigned char>(src_[i]);
        if (c == '\n' || c == '\r' ||
            (c == 0xE2 && static_cast<unsigned char>(src_[i + 1]) == 0x80 &&
             (static_cast<unsigned char>(src_[i + 2]) & 0xFE) == 0xA8)) {
          *newline = true;
          break;
        }
      }
      at = static_cast<std::uint32_t>(close + 2);
    } else if (ch >= 0x80) {
      std::uint32_t length;
      // For non-ASCII bytes, U+2028 and U+2029 count as newlines and the listed space code points
      // are skipped. Any other code point, including an undecodable one, begins a token.
      std::uint32_t c = code_point_at(at, &length);
      if (c == 0x2028 || c == 0x2029) {
        *newline = true;
      } else if (!is_space_code_point(c)) {
        break;
      }
      at += length;
    } else {
      break;
    }
  }
  return at;
}

bool Lexer::skip_space(bool* newline) {
  // kNoComment is the sentinel meaning no unclosed comment was found. The error points at the
  // comment's opener.
  std::uint32_t unterminated = kNoComment;
  pos_ = skip_space_from(pos_, newline, &unterminated);
  if (unterminated != kNoComment) return fail(unterminated, "Unterminated comment");
  return true;
}

bool Lexer::finish_op(Token& out, Tok type, std::uint32_t size) {
  out.type = type;
  pos_ += size;
  out.end = pos_;
  return true;
}

// Produces the next token in `out`, or returns false after fail. At the end of the source it
// yields Eof, and repeated calls keep yielding Eof. `start` is set after whitespace is skipped, so
// it points at the token's first byte.
bool Lexer::next(Token& out) {
  bool newline = false;
  if (!skip_space(&newline)) return false;
  // Resets every field, so a keyword, assign_op or number left over from the previous token cannot
  // leak into this one.
  out = Token{};
  out.newline_before = newline;
  out.start = pos_;
  const std::uint32_t size = static_cast<std::uint32_t>(src_.size());
  if (pos_ >= size) {
    out.type = Tok::Eof;
    out.end = pos_;
    return true;
  }
  // Lookahead that reads as '\0' past the end, so multi-character punctuators can be tested
  // without bounds checks.
  auto at = [&](std::uint32_t offset) -> char {
    return pos_ + offset < size ? src_[pos_ + offset] : '\0';
  };
  char c = src_[pos_];
  unsigned char uc = static_cast<unsigned char>(c);
  if (uc >= 0x80 || is_identifier_start(uc) || c == '\\') {
    std::uint32_t length;
    std::uint32_t cp = code_point_at(pos_, &length);
    if (c == '\\' || is_identifier_start(cp)) return read_word(out, pos_);
    // Reports the raw byte in two hex digits, for example a lone 0xFF byte gives "Invalid UTF-8
    // byte 0xFF".
    if (cp == kBad) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string message = "Invalid UTF-8 byte 0x";
      message.push_back(kHex[uc >> 4]);
      message.push_back(kHex[uc & 15]);
      return fail(pos_, message);
    }
    // A decodable non-ASCII character that cannot start a word is quoted whole, using its decoded
    // byte length.
    return fail(pos_, "Unexpected character '" + std::string(src_.substr(pos_, length)) + "'");
  }
  switch (c) {
    case '.':
      // `.5` is a number. `.` followed by anything other than a digit or `..` is a Dot.
      if (at(1) >= '0' && at(1) <= '9') return read_number(out, pos_, true);
      if (at(1) == '.' && at(2) == '.') return finish_op(out, Tok::Ellipsis, 3);
      return finish_op(out, Tok::Dot, 1);
    case '(':
      return finish_op(out, Tok::ParenL, 1);
    case ')':
      return finish_op(out, Tok::ParenR, 1);
    case ';':
      return finish_op(out, Tok::Semi, 1);
    case ',':
      return finish_op(out, Tok::Comma, 1);
    case '[':
      return finish_op(out, Tok::BracketL, 1);
    case ']':
      return finish_op(out, Tok::BracketR, 1);
    case '{':
      return finish_op(out, Tok::BraceL, 1);
    case '}':
      return finish_op(out, Tok::BraceR, 1);
    case ':':
      return finish_op(out, Tok::Colon, 1);
    case '`':
      return finish_op(out, Tok::BackQuote, 1);
    // `0x`, `0o` and `0b` in either case select a radix reader. Anything else starting with 0 goes
    // to read_number, which rejects forms such as `01`.
    case '0': {
      char n = at(1);
      if (n == 'x' || n == 'X') return read_radix_number(out, pos_, 16);
      if (n == 'o' || n == 'O') return read_radix_number(out, pos_, 8);
      if (n == 'b' || n == 'B') return read_radix_number(out, pos_, 2);
      return read_number(out, pos_, false);
    }
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return read_number(out, pos_, false);
    case '"':
    case '\'':
      return read_string(out, pos_, c);
    // A slash is always Slash or the `/=` operator here. A regular expression is only lexed
    // through read_regex.
    case '/':
      if (at(1) == '=') {
        out.assign_op = AssignOp::DivideAssign;
        return finish_op(out, Tok::AssignOp, 2);
      }
      return finish_op(out, Tok::Slash, 1);
    case '%':
      if (at(1) == '=') {
        out.assign_op = AssignOp::RemainderAssign;
        return finish_op(out, Tok::AssignOp, 2);
      }
      return finish_op(out, Tok::Percent, 1);
    case '*':
      if (at(1) == '*') {
        if (at(2) == '=') {
          out.assign_op = AssignOp::ExponentialAssign;
          return finish_op(out, Tok::AssignOp, 3);
        }
        return finish_op(out, Tok::StarStar, 2);
      }
      if (at(1) == '=') {
        out.assign_op = AssignOp::MultiplyAssign;
        return finish_op(out, Tok::AssignOp, 2);
      }
      return finish_op(out, Tok::Star, 1);
    case '|':
    case '&': {
      bool pipe = c == '|';
      if (at(1) == c) {
        if (at(2) == '=') {
          out.assign_op = pipe ? AssignOp::OrAssign : AssignOp::AndAssign;
          return finish_op(out, Tok::AssignOp, 3);
        }
        return finish_op(out, pipe ? Tok::OrOr : Tok::AndAnd, 2);
      }
      if (at(1) == '=') {
        out.assign_op = pipe ? AssignOp::BitwiseORAssign : AssignOp::BitwiseAndAssign;
        return finish_op(out, Tok::AssignOp, 2);
      }
      return finish_op(out, pipe ? Tok::Pipe : Tok::Amp, 1);
    }
    case '^':
      if (at(1) == '=') {
        out.assign_op = AssignOp::BitwiseXORAssign;
        return finish_op(out, Tok::AssignOp, 2);
      }
      return finish_op(out, Tok::Caret, 1);
    case '+':
    case '-': {
      bool plus = c == '+';
      if (at(1) == c) return finish_op(out, plus ? Tok::Inc : Tok::Dec, 2);
      if (at(1) == '=') {
        out.assign_op = plus ? AssignOp::AddAssign : AssignOp::SubtractAssign;
        return finish_op(out, Tok::AssignOp, 2);
      }
      return finish_op(out, plus ? Tok::Plus : Tok::Minus, 1);
    }
    case '<':
    case '>': {
      bool less = c == '<';
      if (at(1) == c) {
        // Only `>` can triple: `>>>` has length 3. So `<<=` is ShiftLeftAssign, `>>=` is
        // ShiftRightAssign and `>>>=` is ShiftRightZeroFillAssign.
        std::uint32_t length = (!less && at(2) == '>') ? 3 : 2;
        if (at(length) == '=') {
          out.assign_op = less ? AssignOp::ShiftLeftAssign
                               : (length == 3 ? AssignOp::ShiftRightZeroFillAssign
                                              : AssignOp::ShiftRightAssign);
          return finish_op(out, Tok::AssignOp, length + 1);
        }
        return finish_op(out, less ? Tok::Shl : (length == 3 ? Tok::UShr : Tok::Shr), length);
      }
      if (at(1) == '=') return finish_op(out, less ? Tok::LtEq : Tok::GtEq, 2);
      return finish_op(out, less ? Tok::Lt : Tok::Gt, 1);
    }
    case '=':
    case '!': {
      bool eq = c == '=';
      if (at(1) == '=') {
        if (at(2) == '=') return finish_op(out, eq ? Tok::EqEqEq : Tok::NotEqEq, 3);
        return finish_op(out, eq ? Tok::EqEq : Tok::NotEq, 2);
      }
      // `=>` is only recognised after the `==` check fails, so `==>` lexes as EqEq followed by Gt.
      if (eq && at(1) == '>') return finish_op(out, Tok::Arrow, 2);
      return finish_op(out, eq ? Tok::Eq : Tok::Bang, 1);
    }
    case '?':
      // `?.` followed by a digit is not optional chaining, so `a?.5:b` lexes as Question, then the
      // number `.5`, then Colon.
      if (at(1) == '.' && !(at(2) >= '0' && at(2) <= '9')) {
        return finish_op(out, Tok::QuestionDot, 2);
      }
      if (at(1) == '?') {
        if (at(2) == '=') {
          out.assign_op = AssignOp::NullishAssign;
          return finish_op(out, Tok::AssignOp, 3);
        }
        return finish_op(out, Tok::Coalesce, 2);
      }
      return finish_op(out, Tok::Question, 1);
    case '~':
      return finish_op(out, Tok::Tilde, 1);
    // `#name` becomes a PrivateName token whose value omits the `#`. An escape may start the name,
    // just as with ordinary words.
    case '#': {
      if (pos_ + 1 < size) {
        std::uint32_t length;
        std::uint32_t cp = code_point_at(pos_ + 1, &length);
        if (is_identifier_start(cp) || cp == '\\') {
          std::uint32_t word_at = pos_ + 1;
          std::string_view word;
          bool escaped = false;
          // read_word_text advances its own cursor, word_at, rather than pos_, so pos_ is set from
          // it only after success.
          if (!read_word_text(&word_at, &word, &escaped)) return false;
          out.type = Tok::PrivateName;
          out.value = word;
          out.escaped = escaped;
          pos_ = word_at;
          out.end = pos_;
          return true;
        }
        // A `#` followed by an undecodable byte or by a non-identifier character fails at the byte
        // after the `#`. A `#` at the very end fails at the `#` itself.
        if (cp == kBad) return fail(pos_ + 1, "Unexpected character");
        return fail(pos_ + 1,
                    "Unexpected character '" + std::string(src_.substr(pos_ + 1, length)) + "'");
      }
      return fail(pos_, "Unexpected character '#'");
    }
    default:
      break;
  }
  // Any ASCII byte not matched above, such as `@`, fails here.
  return fail(pos_, "Unexpected character '" + std::string(1, c) + "'");
}

bool Lexer::read_word_text(std::uint32_t* at, std::string_view* word, bool* escaped) {
  const std::uint32_t start = *at;
  std::uint32_t p = start;
  bool first = true;
  bool any_escape = false;
  // `chunk` marks the start of the run of unescaped source not yet appended to `cooked`. Each
  // escape flushes that run before appending its own value.
  std::uint32_t chunk = p;
  std::string& cooked = scratch_;
  cooked.clear();
  while (p < src_.size()) {
    // Fast path: plain ASCII identifier characters.
    unsigned char byte = static_cast<unsigned char>(src_[p]);
    // `first` must still be cleared here, so that an escape after plain ASCII characters is
    // checked as an identifier part rather than a start.
    if (byte < 0x80 && kAsciiIdentifierPart[byte]) {
      ++p;
      first = false;
      continue;
    }
    std::uint32_t length;
    std::uint32_t cp = code_point_at(p, &length);
    // A backslash is never an identifier part, but it is excluded explicitly so that it always
    // reaches the escape branch.
    if (cp != '\\' && is_identifier_part(cp)) {
      p += length;
    } else if (cp == '\\') {
      any_escape = true;
      cooked.append(src_.substr(chunk, p - chunk));
      std::uint32_t escape_start = p;
      if (p + 1 >= src_.size() || src_[p + 1] != 'u') {
        return fail(p + 1, "Expecting Unicode escape sequence \\uXXXX");
      }
      pos_ = p + 2;
      std::uint32_t value = 0;
      std::uint32_t bad_at = 0;
      std::string bad_message;
      if (!read_code_point_escape(&value, &bad_at, &bad_message)) {
        return fail(bad_at, bad_message);
      }
      if (!(first ? is_identifier_start(value) : is_identifier_part(value))) {
        return fail(escape_start, "Invalid Unicode escape");
      }
      support::append_utf8(cooked, value);
      p = pos_;
      chunk = p;
    } else {
      break;
    }
    first = false;
  }
  *escaped = any_escape;
  // Copying into arena_ keeps the cooked word alive after scratch_ is reused by the next token.
  if (!any_escape) {
    *word = src_.substr(start, p - start);
  } else {
    cooked.append(src_.substr(chunk, p - chunk));
    *word = arena_.copy(cooked);
  }
  *at = p;
  return true;
}

// Lexes a Name token and looks up its keyword. `escaped` tells a consumer that the keyword was
// spelled with escapes.
bool Lexer::read_word(Token& out, std::uint32_t start) {
  std::uint32_t at = start;
  std::string_view word;
  bool escaped = false;
  if (!read_word_text(&at, &word, &escaped)) return false;
  out.type = Tok::Name;
  out.value = word;
  out.escaped = escaped;
  out.keyword = keyword_of(word);
  if (escaped && (out.keyword == Kw::In || out.keyword == Kw::Instanceof)) {
    out.keyword = Kw::None;
  }
  pos_ = at;
  out.end = pos_;
  return true;
}

// Consumes digits of `radix` and single underscores between them from pos_. It fails on a leading
// underscore, a doubled underscore, a trailing underscore, or any underscore in a number that
// starts with 0 when `legacy_octal_start` is set. `*any_digits` reports whether anything was
// consumed.
bool Lexer::read_int(int radix, bool legacy_octal_start, bool* any_digits) {
  const std::uint32_t start = pos_;
  // Only the integer part of a decimal literal passes true, so `0_1` fails with the legacy-octal
  // message while `10_1` and `1.0_1` are allowed.
  const bool legacy = legacy_octal_start && pos_ < src_.size() && src_[pos_] == '0';
  char last = 0;
  // `i` counts positions from the start of this digit run, so an underscore at i == 0 is the first
  // character.
  for (std::uint32_t i = 0; pos_ < src_.size(); ++i, ++pos_) {
    char code = src_[pos_];
    if (code == '_') {
      if (legacy) {
        return fail(pos_, "Numeric separator is not allowed in legacy octal numeric literals");
      }
      // In `1__0`, the second underscore fails here, at its own position.
      if (last == '_') return fail(pos_, "Numeric separator must be exactly one underscore");
      if (i == 0) return fail(pos_, "Numeric separator is not allowed at the first of digits");
      last = code;
      continue;
    }
    // A letter beyond the radix, such as `9` in `0b19`, ends the digit run. after_number_check
    // then rejects an identifier start that follows.
    if (digit_value(code) >= radix) break;
    last = code;
  }
  // The trailing underscore in `1_` is reported at its own position, one before pos_.
  if (last == '_') return fail(pos_ - 1, "Numeric separator is not allowed at the last of digits");
  *any_digits = pos_ != start;
  return true;
}

// Rejects an identifier glued to a number, such as `3in` or `1px`. Digits are not identifier
// starts, so they never trigger this.
bool Lexer::after_number_check() {
  std::uint32_t length;
  if (is_identifier_start(code_point_at(pos_, &length))) {
    return fail(pos_, "Identifier directly after number");
  }
  return true;
}

// Lexes `0x`, `0o` or `0b` literals. pos_ skips the two-character prefix.
bool Lexer::read_radix_number(Token& out, std::uint32_t start, int radix) {
  pos_ = start + 2;
  bool any = false;
  if (!read_int(radix, false, &any)) return false;
  // A bare `0x` with no digits after it fails here.
  if (!any) return fail(start + 2, "Expected number in radix " + std::to_string(radix));
  std::string_view digits = src_.substr(start + 2, pos_ - start - 2);
  // The BigInt value keeps the prefix and drops separators, so `0x1_0n` yields "0x10".
  if (pos_ < src_.size() && src_[pos_] == 'n') {
    std::string_view raw = src_.substr(start, pos_ - start);
    ++pos_;
    out.type = Tok::BigInt;
    // The source view is used directly when there are no separators; otherwise the digits are
    // filtered into scratch_ and copied into arena_.
    if (raw.find('_') == std::string_view::npos) {
      out.value = raw;
    } else {
      scratch_.clear();
      for (char ch : raw) {
        if (ch != '_') scratch_.push_back(ch);
      }
      out.value = arena_.copy(scratch_);
    }
    out.end = pos_;
    return true;
  }
  if (!after_number_check()) return false;
  // Exact value of the digits, rounded once to the nearest double.
  const int bits_per_digit = radix == 16 ? 4 : radix == 8 ? 3 : 1;
  std::uint64_t bits = 0;
  int exponent = 0;
  bool sticky = false;
  for (char ch : digits) {
    if (ch == '_') continue;
    std::uint64_t d = static_cast<std::uint64_t>(digit_value(ch));
    for (int i = bits_per_digit - 1; i >= 0; --i) {
      std::uint64_t bit = (d >> i) & 1;
      // Once bit 63 is set, every further bit only raises the exponent and feeds the sticky flag.
      // For example, a 70-bit literal keeps its top 64 bits with an exponent of 6.
      if (bits >> 63) {
        ++exponent;
        sticky = sticky || bit != 0;
      } else {
        bits = (bits << 1) | bit;
      }
    }
  }
  out.type = Tok::Num;
  out.number = round_binary(bits, exponent, sticky);
  // Unlike the BigInt value, the Num token's value is the raw text including the prefix and any
  // separators.
  out.value = src_.substr(start, pos_ - start);
  out.end = pos_;
  return true;
}

// Lexes a decimal literal: optional integer digits, an optional fraction, and an optional
// exponent. When `starts_with_dot` is set, the literal begins at the `.` in front of the fraction.
// A trailing `n` makes it a BigInt. The value is parsed with from_chars after separators are
// removed.
bool Lexer::read_number(Token& out, std::uint32_t start, bool starts_with_dot) {
  pos_ = start;
  bool any = false;
  if (!starts_with_dot) {
    if (!read_int(10, true, &any)) return false;
    if (!any) return fail(start, "Invalid number");
  }
  // Any literal whose integer part has two or more characters and begins with 0, such as `00`,
  // `07` or `08`, fails. `0.5` passes because read_int stops at the `.` after one digit.
  bool octal = pos_ - start >= 2 && src_[start] == '0';
  if (octal) return fail(start, "Invalid number");  // legacy octal and 08-style: not in strict code
  char next = pos_ < src_.size() ? src_[pos_] : '\0';
  // `.5n` is not taken as a BigInt. Only integer text without a fraction or exponent reaches this
  // branch.
  if (!starts_with_dot && next == 'n') {
    std::string_view raw = src_.substr(start, pos_ - start);
    ++pos_;
    if (!after_number_check()) return false;
    out.type = Tok::BigInt;
    if (raw.find('_') == std::string_view::npos) {
      out.value = raw;
    } else {
      scratch_.clear();
      for (char ch : raw) {
        if (ch != '_') scratch_.push_back(ch);
      }
      out.value = arena_.copy(scratch_);
    }
    out.end = pos_;
    return true;
  }
  // The fraction may be empty, so `1.` is a Num, and it may contain separators.
  if (next == '.') {
    ++pos_;
    if (!read_int(10, false, &any)) return false;
    next = pos_ < src_.size() ? src_[pos_] : '\0';
  }
  // The exponent sign is optional, but at least one digit must follow: `1e` and `1e+` both fail at
  // the literal's start.
  if (next == 'e' || next == 'E') {
    ++pos_;
    if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
    if (!read_int(10, false, &any)) return false;
    if (!any) return fail(start, "Invalid number");
  }
  if (!after_number_check()) return false;
  std::string_view raw = src_.substr(start, pos_ - start);
  // Digits without separators, in a stack buffer when short.
  char small[64];
  // Separators are stripped into scratch_. A short literal without separators is copied into
  // `small`, and a longer one is parsed in place.
  std::string_view text = raw;
  if (raw.find('_') != std::string_view::npos) {
    scratch_.clear();
    for (char ch : raw) {
      if (ch != '_') scratch_.push_back(ch);
    }
    text = scratch_;
  } else if (raw.size() < sizeof(small)) {
    std::memcpy(small, raw.data(), raw.size());
    text = std::string_view(small, raw.size());
  }
  double value = 0;
  // from_chars parses with the default general format, so forms such as `.5` and `1e3` are
  // accepted.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range: estimate the decimal exponent to pick infinity or zero.
    long long magnitude = 0;
    // `magnitude` is the count of digits between the first nonzero digit and the decimal point,
    // plus the written exponent. For `1e400` that is 1 + 400 = 401, which gives infinity. For
    // `1e-400` it is 1 - 400, which gives 0. For `0.0001e-330` it is 1 - 5 - 330.
    std::size_t e = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, e);
    std::size_t first_nonzero = mantissa.find_first_not_of("0.");
    std::size_t dot = mantissa.find('.');
    if (dot == std::string_view::npos) dot = mantissa.size();
    if (first_nonzero == std::string_view::npos) {
      // With no nonzero mantissa digit, half the minimum keeps the sum negative even after adding
      // the clamped exponent, so the result is zero.
      magnitude = std::numeric_limits<long long>::min() / 2;
    } else {
      magnitude = static_cast<long long>(dot) - static_cast<long long>(first_nonzero);
    }
    if (e != std::string_view::npos) {
      std::string_view exp = text.substr(e + 1);
      bool negative = !exp.empty() && exp[0] == '-';
      if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.remove_prefix(1);
      long long exponent_value = 0;
      for (char ch : exp) {
        // Clamping at 2^40 keeps exponents with very many digits from overflowing while still
        // dominating any digit count.
        exponent_value = std::min<long long>(exponent_value * 10 + (ch - '0'), 1LL << 40);
      }
      magnitude += negative ? -exponent_value : exponent_value;
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != text.data() + text.size()) {
    // Any other from_chars failure, or any text left unparsed, is reported as an invalid number at
    // the literal's start.
    return fail(start, "Invalid number");
  }
  out.type = Tok::Num;
  out.number = value;
  out.value = raw;
  out.end = pos_;
  return true;
}

// Reads exactly `digits` hex digits from pos_, in either case. It returns false on the end of the
// source or a non-hex byte, leaving pos_ just past the digits already accepted.
bool Lexer::read_hex(int digits, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    if (pos_ >= src_.size()) return false;
    int d = digit_value(src_[pos_]);
    if (d >= 16) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
    ++pos_;
  }
  *value = v;
  return true;
}

bool Lexer::read_code_point_escape(std::uint32_t* value, std::uint32_t* bad_at,
                                   std::string* bad_message) {
  // pos_ is just after `\u`.
  if (pos_ < src_.size() && src_[pos_] == '{') {
    const std::uint32_t code_pos = ++pos_;
    std::size_t close = src_.find('}', pos_);
    std::uint64_t v = 0;
    bool ok = close != std::string_view::npos && close > pos_;
    if (ok) {
      for (std::uint32_t i = pos_; i < close; ++i) {
        int d = digit_value(src_[i]);
        if (d >= 16) {
          ok = false;
          break;
        }
        v = std::min<std::uint64_t>(v * 16 + static_cast<std::uint64_t>(d), 0x7FFFFFFF);
      }
    }
    if (!ok) {
      *bad_at = code_pos;
      *bad_message = "Bad character escape sequence";
      return false;
    }
    pos_ = static_cast<std::uint32_t>(close + 1);
    if (v > 0x10FFFF) {
      *bad_at = code_pos;
      *bad_message = "Code point out of bounds";
      return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
  }
  const std::uint32_t code_pos = pos_;
  if (!read_hex(4, value)) {
    *bad_at = code_pos;
    *bad_message = "Bad character escape sequence";
    return false;
  }
  return true;
}

// Reads one escape sequence (pos_ at the backslash) and appends its cooked value. On an
// escape that strict code forbids, returns false with the position and message.
bool Lexer::read_escape(std::string* out, bool in_template, std::uint32_t* bad_at,
                        std::string* bad_message) {
  // The `in_template` flag only selects which wording is used for the unterminated and octal
  // errors.
  const std::uint32_t size = static_cast<std::uint32_t>(src_.size());
  ++pos_;
  // A backslash as the last byte of the source is reported as unterminated. read_string and
  // read_template_chunk both re-point this error at the literal's start.
  if (pos_ >= size) {
    *bad_at = pos_;
    *bad_message = in_template ? "Unterminated template" : "Unterminated string constant";
    return false;
  }
  std::uint32_t length;
  // The escaped character is decoded whole, so an escaped multi-byte character such as `\é` falls
  // through to the end and is appended as itself.
  std::uint32_t ch = code_point_at(pos_, &length);
  pos_ += length;
  switch (ch) {
    case 'n':
      out->push_back('\n');
      return true;
    case 'r':
      out->push_back('\r');
      return true;
    case 't':
      out->push_back('\t');
      return true;
    case 'b':
      out->push_back('\b');
      return true;
    case 'v':
      out->push_back('\v');
      return true;
    case 'f':
      out->push_back('\f');
      return true;
    case 'x': {
      const std::uint32_t code_pos = pos_;
      std::uint32_t v;
      if (!read_hex(2, &v)) {
        *bad_at = code_pos;
        *bad_message = "Bad character escape sequence";
        return false;
      }
      // `\xFF` is appended as the UTF-8 encoding of U+00FF, which is two bytes.
      support::append_utf8(*out, v);
      return true;
    }
    case 'u': {
      std::uint32_t v;
      if (!read_code_point_escape(&v, bad_at, bad_message)) return false;
      if (v >= 0xD800 && v <= 0xDBFF && pos_ + 1 < size && src_[pos_] == '\\' &&
          src_[pos_ + 1] == 'u') {
        // A surrogate pair written as two escapes is one code point.
        std::uint32_t save = pos_;
        pos_ += 2;
        std::uint32_t low;
        std::uint32_t ignored_at;
        std::string ignored_message;
        if (read_code_point_escape(&low, &ignored_at, &ignored_message) && low >= 0xDC00 &&
            low <= 0xDFFF) {
          v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
        } else {
          // If the second escape is not a low surrogate, it is left unread and the high surrogate
          // is appended on its own.
          pos_ = save;
        }
      }
      support::append_utf8(*out, v);
      return true;
    }
    // A line continuation contributes nothing to the cooked text, and a CR LF pair counts as one
    // line break.
    case '\r':
      if (pos_ < size && src_[pos_] == '\n') ++pos_;
      return true;
    case '\n':
    case 0x2028:
    case 0x2029:
      return true;
    // `\8` and `\9` are rejected at the digit. Other digits fall into the octal check below.
    case '8':
    case '9':
      *bad_at = pos_ - 1;
      *bad_message = "Invalid escape sequence";
      return false;
    default:
      break;
  }
  // This reads the octal run, up to three digits with a value of at most 255, only to size the
  // error and to find the following character. The only form accepted is a single `\0` not
  // followed by `8` or `9`. So `\0` gives byte 0, while `\01` and `\08` both fail at the
  // backslash.
  if (ch >= '0' && ch <= '7') {
    std::uint32_t first = pos_ - 1;
    std::uint32_t end = first;
    std::uint32_t v = 0;
    // `\400` stops after `\40` because 256 would exceed 255.
    while (end < size && end < first + 3 && src_[end] >= '0' && src_[end] <= '7') {
      std::uint32_t next = v * 8 + static_cast<std::uint32_t>(src_[end] - '0');
      if (next > 255) break;
      v = next;
      ++end;
    }
    pos_ = end;
    char after = pos_ < size ? src_[pos_] : '\0';
    std::uint32_t digits = end - first;
    if (!(digits == 1 && src_[first] == '0') || after == '8' || after == '9') {
      *bad_at = first - 1;
      *bad_message =
          in_template ? "Octal literal in template string" : "Octal literal in strict mode";
      return false;
    }
    support::append_utf8(*out, v);
    return true;
  }
  // An undecodable byte after a backslash is a hard error at that byte.
  if (ch == kBad) {
    *bad_at = pos_ - 1;
    *bad_message = "Invalid UTF-8 sequence";
    return false;
  }
  // Any other escaped character stands for itself, so `\q` gives `q` and `\"` gives `"`.
  support::append_utf8(*out, ch);
  return true;
}

// Lexes a string quoted with `quote`, starting with pos_ at the opening quote. It ends with pos_
// after the closing quote. A raw CR or LF, or the end of the source, fails at the opening quote.
// Raw U+2028 and U+2029 pass through as ordinary characters.
bool Lexer::read_string(Token& out, std::uint32_t start, char quote) {
  const std::uint32_t size = static_cast<std::uint32_t>(src_.size());
  pos_ = start + 1;
  std::uint32_t chunk = pos_;
  bool escaped = false;
  std::string& cooked = scratch_;
  cooked.clear();
  for (;;) {
    if (pos_ >= size) return fail(start, "Unterminated string constant");
    char ch = src_[pos_];
    if (ch == quote) break;
    if (ch == '\\') {
      escaped = true;
      cooked.append(src_.substr(chunk, pos_ - chunk));
      std::uint32_t bad_at = 0;
      std::string bad_message;
      if (!read_escape(&cooked, false, &bad_at, &bad_message)) {
        // read_escape reports an unterminated string at the backslash, so the position is moved
        // back to the opening quote to match the other unterminated errors.
        if (bad_message == "Unterminated string constant") bad_at = start;
        return fail(bad_at, bad_message);
      }
      chunk = pos_;
    } else if (ch == '\n' || ch == '\r') {
      // A raw line break ends the string early and is reported at the opening quote. Line breaks
      // are only allowed after a backslash.
      return fail(start, "Unterminated string constant");
    } else if (static_cast<unsigned char>(ch) >= 0x80) {
      std::uint32_t length;
      // Valid multi-byte characters are skipped whole. An invalid byte fails at its own position
      // rather than at the quote.
      if (code_point_at(pos_, &length) == kBad) return fail(pos_, "Invalid UTF-8 sequence");
      pos_ += length;
    } else {
      ++pos_;
    }
  }
  // The value excludes the quotes. It views the source unless an escape changed the text.
  if (escaped) {
    cooked.append(src_.substr(chunk, pos_ - chunk));
    out.value = arena_.copy(cooked);
  } else {
    out.value = src_.substr(start + 1, pos_ - start - 1);
  }
  ++pos_;
  out.type = Tok::String;
  out.end = pos_;
  return true;
}

// Lexes template text from `at`, just after a backtick or a closing brace, up to the next backtick
// or `${`, which it consumes. `template_tail` is set when that delimiter is a backtick. `start`
// and `end` span the text and its closing delimiter. The cooked value normalises CR and CR LF to
// LF and applies escapes.
bool Lexer::read_template_chunk(std::uint32_t at, Token& out) {
  const std::uint32_t size = static_cast<std::uint32_t>(src_.size());
  out = Token{};
  out.type = Tok::Template;
  out.start = at;
  pos_ = at;
  std::uint32_t chunk = pos_;
  // Set when a CR or an escape means the cooked text differs from the source, which forces a copy
  // into arena_.
  bool cooked_differs = false;
  std::string& cooked = scratch_;
  cooked.clear();
  for (;;) {
    if (pos_ >= size) return fail(at, "Unterminated template");
    char ch = src_[pos_];
    // A lone `$` not followed by `{` is ordinary text.
    if (ch == '`' || (ch == '$' && pos_ + 1 < size && src_[pos_ + 1] == '{')) {
      // When an invalid escape was seen, value is left as Token{} set it; invalid_cooked and
      // invalid_at describe the problem instead.
      if (!out.invalid_cooked) {
        if (cooked_differs) {
          cooked.append(src_.substr(chunk, pos_ - chunk));
          out.value = arena_.copy(cooked);
        } else {
          out.value = src_.substr(at, pos_ - at);
        }
      }
      // A backtick closes the template and consumes one byte, while `${` consumes two and opens an
      // expression.
      out.template_tail = ch == '`';
      pos_ += ch == '`' ? 1 : 2;
      out.end = pos_;
      return true;
    }
    if (ch == '\\') {
      // After an invalid escape nothing more is cooked, but a backslash still skips the byte after
      // it, so an escaped backtick cannot close the template.
      if (out.invalid_cooked) {
        pos_ += 2;
        continue;
      }
      cooked_differs = true;
      cooked.append(src_.substr(chunk, pos_ - chunk));
      std::uint32_t bad_at = 0;
      std::string bad_message;
      std::uint32_t escape_at = pos_;
      if (!read_escape(&cooked, true, &bad_at, &bad_message)) {
        if (bad_message == "Unterminated template" || bad_message == "Invalid UTF-8 sequence") {
          return fail(bad_message == "Unterminated template" ? at : bad_at, bad_message);
        }
        // invalid_at keeps the first bad escape's position, because this branch cannot run again
        // once invalid_cooked is set.
        out.invalid_cooked = true;
        out.invalid_at = bad_at;
        // Scanning resumes just past the backslash and the character after it, so the rest of the
        // bad escape is scanned as ordinary text.
        pos_ = escape_at + 2;
        continue;
      }
      chunk = pos_;
    } else if (ch == '\r') {
      cooked_differs = true;
      cooked.append(src_.substr(chunk, pos_ - chunk));
      // A raw CR or CR LF in template text is cooked as a single LF.
      cooked.push_back('\n');
      ++pos_;
      if (pos_ < size && src_[pos_] == '\n') ++pos_;
      chunk = pos_;
    } else if (static_cast<unsigned char>(ch) >= 0x80) {
      std::uint32_t length;
      if (code_point_at(pos_, &length) == kBad) return fail(pos_, "Invalid UTF-8 sequence");
      pos_ += length;
    } else {
      ++pos_;
    }
  }
}

// Lexes a regular expression literal whose opening slash is at `slash`. It ends at the first
// unescaped `/` outside a character class and then reads any flags as a word. The value is the
// whole literal, from the slash through the flags, while pattern_length counts only the characters
// between the slashes.
bool Lexer::read_regex(std::uint32_t slash, Token& out) {
  const std::uint32_t size = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t start = slash + 1;
  pos_ = start;
  bool escaped = false;
  // Inside `[...]` a slash does not end the pattern, so `/[/]/g` has the pattern `[/]`.
  bool in_class = false;
  for (;;) {
    if (pos_ >= size) return fail(start, "Unterminated regular expression");
    unsigned char ch = static_cast<unsigned char>(src_[pos_]);
    std::uint32_t length = 1;
    std::uint32_t cp = ch;
    if (ch >= 0x80) {
      cp = code_point_at(pos_, &length);
      if (cp == kBad) return fail(pos_, "Invalid UTF-8 sequence");
    }
    // Any code point that is_line_terminator accepts, even an escaped one, means the literal is
    // unterminated, reported at the pattern start.
    if (is_line_terminator(cp)) return fail(start, "Unterminated regular expression");
    // Escape state is tested first, so `\[`, `\]` and `\/` never open a class, close one or end
    // the pattern.
    if (!escaped) {
      if (ch == '[') {
        in_class = true;
      } else if (ch == ']' && in_class) {
        in_class = false;
      } else if (ch == '/' && !in_class) {
        break;
      }
      // The backslash sets the flag for exactly one following code point. A second backslash
      // consumes it, so `\\/` ends the pattern.
      escaped = ch == '\\';
    } else {
      escaped = false;
    }
    pos_ += length;
  }
  // pattern_end is the offset of the closing slash, which is then skipped.
  const std::uint32_t pattern_end = pos_;
  ++pos_;
  const std::uint32_t flags_start = pos_;
  std::uint32_t at = pos_;
  std::string_view flags;
  bool flags_escaped = false;
  if (at < size) {
    std::uint32_t length;
    std::uint32_t cp = code_point_at(at, &length);
    // Flags are read only if an identifier part or a backslash follows. An empty flag list leaves
    // `flags` empty and the literal ends at the closing slash.
    if (is_identifier_part(cp) || cp == '\\') {
      if (!read_word_text(&at, &flags, &flags_escaped)) return false;
    }
  }
  if (flags_escaped) return fail(flags_start, "Unexpected token");
  pos_ = at;
  out = Token{};
  out.type = Tok::Regex;
  out.start = slash;
  out.end = pos_;
  // For `/ab/gi`, pattern_length is 2 and value is the full text "/ab/gi".
  out.pattern_length = pattern_end - start;
  out.value = src_.substr(slash, pos_ - slash);
  return true;
}

}  // namespace korvel::evaluator
