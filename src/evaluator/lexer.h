// lexer.h: the tokens of ECMAScript module code, read one at a time from a string_view.
// Names, strings and template chunks are cooked into the caller's Arena only when they hold
// escapes; otherwise a token's text points into the source. A malformed token records one
// message and position in the Lexer (the parser turns it into its error) and returns false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "evaluator/ast.h"

namespace korvel::evaluator {

enum class Tok : std::uint8_t {
  Eof,
  Name,          // identifier or keyword; Token::keyword tells which keyword
  PrivateName,   // #name
  Num,           // numeric literal
  BigInt,        // numeric literal ending in n
  String,        // string literal
  Regex,         // regular-expression literal (read on the parser's request)
  Template,      // a chunk of template text (read on the parser's request)
  BackQuote,     // `
  DollarBraceL,  // ${ (unused: chunks end at `${` and report it)
  ParenL,
  ParenR,
  BracketL,
  BracketR,
  BraceL,
  BraceR,
  Comma,
  Semi,
  Colon,
  Dot,
  QuestionDot,  // ?.
  Question,
  Arrow,     // =>
  Ellipsis,  // ...
  Eq,        // =
  AssignOp,  // compound assignment; Token::assign_op tells which
  Inc,       // ++
  Dec,       // --
  Bang,      // !
  Tilde,     // ~
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  StarStar,
  OrOr,
  AndAnd,
  Coalesce,  // ??
  Pipe,
  Caret,
  Amp,
  EqEq,
  NotEq,
  EqEqEq,
  NotEqEq,
  Lt,
  Gt,
  LtEq,
  GtEq,
  Shl,
  Shr,
  UShr,
};

// Keywords that are token kinds of their own in module code; other reserved words (let,
// static, yield, await, enum, ...) are names checked by the parser.
enum class Kw : std::uint8_t {
  None,
  Break,
  Case,
  Catch,
  Class,
  Const,
  Continue,
  Debugger,
  Default,
  Delete,
  Do,
  Else,
  Export,
  Extends,
  False,
  Finally,
  For,
  Function,
  If,
  Import,
  In,
  Instanceof,
  New,
  Null,
  Return,
  Super,
  Switch,
  This,
  Throw,
  True,
  Try,
  Typeof,
  Var,
  Void,
  While,
  With,
};

std::string_view keyword_text(Kw kw);
// The keyword a word spells, or Kw::None.
Kw keyword_of(std::string_view word);

struct Token {
  Tok type = Tok::Eof;
  Kw keyword = Kw::None;
  AssignOp assign_op = AssignOp::Assign;
  bool newline_before = false;  // a line terminator lies between this and the last token
  bool escaped = false;         // a name written with \u escapes
  bool template_tail = false;   // Template: ends with ` (else with ${)
  bool invalid_cooked = false;  // Template: a bad escape (allowed only in tagged templates)
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t invalid_at = 0;  // Template: where the bad escape starts
  std::string_view value;        // Name, PrivateName, String, Template: cooked; Num, BigInt: digits
  double number = 0;             // Num
  std::uint32_t pattern_length = 0;  // Regex
};

class Lexer {
 public:
  Lexer(std::string_view source, Arena& arena) : src_(source), arena_(arena) {}

  // Reads the token at the current position (after white space and comments).
  bool next(Token& out);
  // Reads a regular-expression literal whose opening `/` is at `slash`.
  bool read_regex(std::uint32_t slash, Token& out);
  // Reads template text from `at` up to the next `${` or closing backquote.
  bool read_template_chunk(std::uint32_t at, Token& out);

  std::uint32_t pos() const { return pos_; }
  void set_pos(std::uint32_t pos) { pos_ = pos; }
  std::string_view source() const { return src_; }

  const std::string& error_message() const { return error_message_; }
  std::uint32_t error_pos() const { return error_pos_; }

  // Skips white space and comments from `at`; returns the position after them, or the
  // length of the source on an unterminated comment. Sets *newline when a line
  // terminator was passed.
  // `*unterminated` (when given) receives the start of a block comment that never closes.
  static constexpr std::uint32_t kNoComment = 0xFFFFFFFF;
  std::uint32_t skip_space_from(std::uint32_t at, bool* newline,
                                std::uint32_t* unterminated = nullptr) const;
  // Decodes the code point at `at` (0xFFFFFFFF at the end or on bad UTF-8) and its length.
  std::uint32_t code_point_at(std::uint32_t at, std::uint32_t* length) const;

 private:
  bool fail(std::uint32_t at, std::string message);
  bool skip_space(bool* newline);
  bool read_word(Token& out, std::uint32_t start);
  bool read_word_text(std::uint32_t* at, std::string_view* word, bool* escaped);
  bool read_number(Token& out, std::uint32_t start, bool starts_with_dot);
  bool read_radix_number(Token& out, std::uint32_t start, int radix);
  bool read_int(int radix, bool legacy_octal_start, bool* any_digits);
  bool read_string(Token& out, std::uint32_t start, char quote);
  bool read_escape(std::string* out, bool in_template, std::uint32_t* bad_at,
                   std::string* bad_message);
  bool read_hex(int digits, std::uint32_t* value);
  bool read_code_point_escape(std::uint32_t* value, std::uint32_t* bad_at,
                              std::string* bad_message);
  bool after_number_check();
  bool finish_op(Token& out, Tok type, std::uint32_t size);

  std::string_view src_;
  Arena& arena_;
  std::uint32_t pos_ = 0;
  std::string error_message_;
  std::uint32_t error_pos_ = 0;
  std::string scratch_;  // reused buffer for cooked text
};

// Identifier character classes (ASCII fast path, Unicode ID_Start / ID_Continue above).
bool is_identifier_start(std::uint32_t c);
bool is_identifier_part(std::uint32_t c);
// ECMAScript line terminators: LF, CR, U+2028, U+2029.
inline bool is_line_terminator(std::uint32_t c) {
  return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

}  // namespace korvel::evaluator
