// The expression half of the parser: tokens, node building and every expression form.
#include "evaluator/parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "builtins/builtins.h"
#include "evaluator/parser_impl.h"
#include "evaluator/regexp_literal.h"
#include "support/utf8.h"

// Declares `var` from `expr` and returns nullptr from the enclosing function when it is null, so
// the enclosing function must return a pointer. The error has already been recorded by whichever
// call failed.
#define TRY_NODE(var, expr) \
  const Node* var = (expr); \
  if (var == nullptr) return nullptr
// Turns a failed bool-returning check into a nullptr return. The check is expected to have called
// raise first.
#define TRY_N(expr) \
  if (!(expr)) return nullptr

namespace korvel::evaluator {

namespace detail {

namespace {

// Binding power of binary operators; 0 when the token is not one.
int binary_precedence(const Token& tok) {
  // Higher numbers bind tighter. `a + b * c` groups as `a + (b * c)` because Star (10) beats Plus
  // (9). `**` is absent and gets 0, because parse_maybe_unary handles it as a right-associative
  // operator.
  switch (tok.type) {
    case Tok::OrOr:
    case Tok::Coalesce:
      return 1;
    case Tok::AndAnd:
      return 2;
    case Tok::Pipe:
      return 3;
    case Tok::Caret:
      return 4;
    case Tok::Amp:
      return 5;
    case Tok::EqEq:
    case Tok::NotEq:
    case Tok::EqEqEq:
    case Tok::NotEqEq:
      return 6;
    case Tok::Lt:
    case Tok::Gt:
    case Tok::LtEq:
    case Tok::GtEq:
      return 7;
    case Tok::Shl:
    case Tok::Shr:
    case Tok::UShr:
      return 8;
    case Tok::Plus:
    case Tok::Minus:
      return 9;
    case Tok::Star:
    case Tok::Slash:
    case Tok::Percent:
      return 10;
    case Tok::Name:
      // `in` and `instanceof` arrive as Name tokens and share the relational level 7 with `<`.
      return tok.keyword == Kw::In || tok.keyword == Kw::Instanceof ? 7 : 0;
    default:
      return 0;
  }
}

// Any token not in the list maps to In when its keyword is In, and to Instanceof otherwise.
// Callers pass only operator tokens, and the logical operators never reach this function.
BinaryOp binary_op_of(Tok type, Kw keyword) {
  switch (type) {
    case Tok::EqEq:
      return BinaryOp::Equal;
    case Tok::NotEq:
      return BinaryOp::NotEqual;
    case Tok::EqEqEq:
      return BinaryOp::StrictEqual;
    case Tok::NotEqEq:
      return BinaryOp::StrictNotEqual;
    case Tok::Lt:
      return BinaryOp::Less;
    case Tok::LtEq:
      return BinaryOp::LessEqual;
    case Tok::Gt:
      return BinaryOp::Greater;
    case Tok::GtEq:
      return BinaryOp::GreaterEqual;
    case Tok::Plus:
      return BinaryOp::Add;
    case Tok::Minus:
      return BinaryOp::Subtract;
    case Tok::Star:
      return BinaryOp::Multiply;
    case Tok::Slash:
      return BinaryOp::Divide;
    case Tok::Percent:
      return BinaryOp::Remainder;
    case Tok::StarStar:
      return BinaryOp::Exponential;
    case Tok::Shl:
      return BinaryOp::ShiftLeft;
    case Tok::Shr:
      return BinaryOp::ShiftRight;
    case Tok::UShr:
      return BinaryOp::ShiftRightZeroFill;
    case Tok::Pipe:
      return BinaryOp::BitwiseOR;
    case Tok::Caret:
      return BinaryOp::BitwiseXOR;
    case Tok::Amp:
      return BinaryOp::BitwiseAnd;
    default:
      return keyword == Kw::In ? BinaryOp::In : BinaryOp::Instanceof;
  }
}

// Parentheses are stripped first, so `delete (x)` is caught the same way as `delete x`.
bool is_local_variable_access(const Node* node) {
  while (node->kind == NodeKind::ParenthesizedExpression)
    node = node->a;
  return node->kind == NodeKind::Identifier;
}

// Walks through optional chains and parentheses to the first member expression and looks only at
// its property. `delete this?.#x` and `delete (o.#x)` match, while `delete o.#x.y` does not,
// because the outermost property is `y`.
bool is_private_field_access(const Node* node) {
  for (;;) {
    switch (node->kind) {
      case NodeKind::MemberExpression:
        return node->b->kind == NodeKind::PrivateName;
      case NodeKind::ChainExpression:
      case NodeKind::ParenthesizedExpression:
        node = node->a;
        break;
      default:
        return false;
    }
  }
}

}  // namespace

// The parser and its lexer share one arena and one view of the source, so that text must outlive
// both. parse_expression supplies a copy held in the arena itself.
Parser::Parser(std::string_view source, Arena& arena)
    : arena_(arena), src_(source), lexer_(source, arena) {}

// ---------------------------------------------------------------- errors and tokens

bool Parser::raise(std::uint32_t pos, std::string message) {
  // Only the first error is kept; later calls leave it untouched. raise always returns false, so
  // bool callers can write `return raise(...)`.
  if (!has_error_) {
    has_error_ = true;
    error_message_ = std::move(message);
    error_pos_ = pos;
  }
  return false;
}

bool Parser::too_deep() {
  return raise(tok_.start, "Expression nests too deeply");
}

// Lines count from 1 and columns from 0, in characters rather than bytes. A lone CR, an LF, U+2028
// or U+2029 each starts a new line, while CRLF counts once. For example, "a\r\nb" with the error
// at byte 3 gives "(2:0)". A position past the end is clamped to the source length.
std::string Parser::error_text() const {
  // Line and column (counted in characters, from 0) of the error position.
  std::uint32_t line = 1, column = 0;
  const std::uint32_t end = std::min<std::uint32_t>(error_pos_, src_.size());
  for (std::uint32_t i = 0; i < end; ++i) {
    const char c = src_[i];
    // A CR counts as a line break only when no LF follows it, so for CRLF the LF does the
    // counting.
    if (c == '\n' || (c == '\r' && (i + 1 >= src_.size() || src_[i + 1] != '\n'))) {
      ++line;
      column = 0;
    } else if (c == '\r' || !support::is_char_boundary(src_, i)) {
      // The CR of a CRLF pair and continuation bytes start no column.
    } else if (const support::DecodedScalar decoded = support::decode_utf8(src_, i);
               decoded.scalar == 0x2028 || decoded.scalar == 0x2029) {
      ++line;
      column = 0;
      // Skips the remaining bytes of the three-byte separator so they are not examined again.
      i += decoded.length - 1;
    } else {
      ++column;
    }
  }
  return error_message_ + " (" + std::to_string(line) + ":" + std::to_string(column) + ")";
}

// The escaped-keyword check looks at the token being left, not the one being read. A liberal
// caller (a property name after `.` or an object key) may therefore spell a keyword with escapes.
// The current token's positions and type are saved first, so finish() and the error helpers can
// refer to the last consumed token.
void Parser::next(bool liberal) {
  if (!liberal && tok_.type == Tok::Name && tok_.keyword != Kw::None && tok_.escaped) {
    raise(tok_.start, "Escape sequence in keyword " + std::string(keyword_text(tok_.keyword)));
  }
  last_tok_start_ = tok_.start;
  last_tok_end_ = tok_.end;
  last_tok_type_ = tok_.type;
  // Once an error is recorded, the lexer is not called again. The lexer's own message is recorded
  // only when it caused the first error.
  if (has_error_ || !lexer_.next(tok_)) {
    if (!has_error_) raise(lexer_.error_pos(), lexer_.error_message());
    // Park on a token that nothing accepts, so every loop ends.
    tok_ = Token{};
    tok_.type = Tok::DollarBraceL;
    tok_.start = tok_.end = static_cast<std::uint32_t>(src_.size());
  }
}

// eat, eat_kw and eat_contextual consume the current token only when it matches, and report
// whether they did.
bool Parser::eat(Tok type) {
  if (tok_.type != type) return false;
  next();
  return true;
}

bool Parser::eat_kw(Kw kw) {
  if (!is_kw(kw)) return false;
  next();
  return true;
}

bool Parser::eat_contextual(std::string_view word) {
  if (!is_contextual(word)) return false;
  next();
  return true;
}

// On a mismatch, unexpected() records the error at the current token and supplies the false
// result.
bool Parser::expect(Tok type) {
  return eat(type) || unexpected();
}

// A missing `;` is accepted where automatic semicolon insertion allows it. The result still turns
// false if an error has been recorded meanwhile.
bool Parser::semicolon() {
  if (eat(Tok::Semi) || can_insert_semicolon()) return !has_error_;
  return unexpected();
}

// Re-lexes from the `/` that was first read as division. The token's value holds the whole
// literal, `/pattern/flags`. For `/ab/g`, pattern_length is 2, the pattern is "ab", and the flags
// start at index 4 ("g"). A flag problem is reported with the checker's message alone, while a
// pattern problem is wrapped with the pattern text. Both are reported one byte after the slash.
bool Parser::read_regex_token() {
  if (!lexer_.read_regex(tok_.start, tok_)) {
    return raise(lexer_.error_pos(), lexer_.error_message());
  }
  std::string_view pattern = tok_.value.substr(1, tok_.pattern_length);
  std::string_view flags = tok_.value.substr(tok_.pattern_length + 2);
  RegExpLiteralProblem problem = check_regexp_literal(pattern, flags);
  if (!problem.message.empty()) {
    return raise(tok_.start + 1, problem.flags
                                     ? std::string(problem.message)
                                     : "Invalid regular expression: /" + std::string(pattern) +
                                           "/: " + std::string(problem.message));
  }
  return true;
}

bool Parser::reread_slash_as_regex() {
  // `/=` counts as well, because the lexer reads it as a DivideAssign operator.
  if (is(Tok::Slash) || (is(Tok::AssignOp) && tok_.assign_op == AssignOp::DivideAssign)) {
    return read_regex_token();
  }
  return true;
}

// `at` is the end of the backquote or of the `}` that closes a substitution. The chunk is lexed as
// template text from there, not as ordinary tokens.
bool Parser::read_template_token(std::uint32_t at) {
  if (!lexer_.read_template_chunk(at, tok_)) {
    return raise(lexer_.error_pos(), lexer_.error_message());
  }
  return true;
}

// parse_yield uses this to decide whether `yield` has an argument. A `/` or `/=` counts because it
// may open a regular expression. A plain name (Kw::None) and the listed keywords can begin an
// expression; every other keyword cannot.
bool Parser::starts_expression() const {
  switch (tok_.type) {
    case Tok::BracketL:
    case Tok::BraceL:
    case Tok::ParenL:
    case Tok::BackQuote:
    case Tok::PrivateName:
    case Tok::Num:
    case Tok::BigInt:
    case Tok::String:
    case Tok::Regex:
    case Tok::Bang:
    case Tok::Tilde:
    case Tok::Inc:
    case Tok::Dec:
    case Tok::Plus:
    case Tok::Minus:
    case Tok::Slash:
      return true;
    case Tok::AssignOp:
      return tok_.assign_op == AssignOp::DivideAssign;
    case Tok::Name:
      switch (tok_.keyword) {
        case Kw::None:
        case Kw::Function:
        case Kw::Class:
        case Kw::New:
        case Kw::This:
        case Kw::Super:
        case Kw::Null:
        case Kw::True:
        case Kw::False:
        case Kw::Typeof:
        case Kw::Void:
        case Kw::Delete:
        case Kw::Import:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// ---------------------------------------------------------------- nodes

Node* Parser::make(NodeKind kind, std::uint32_t start) {
  // The node is allocated in the arena. Its end and height are filled in later by finish or
  // finish_at.
  Node* node = arena_.make<Node>();
  node->kind = kind;
  node->start = start;
  return node;
}

// Uses the end of the last consumed token, so call it only after the node's final token has been
// eaten.
Node* Parser::finish(Node* node) {
  return finish_at(node, last_tok_end_);
}

// A node's height is one more than its tallest child among a, b, c and the list: a leaf has height
// 1, and `a+b` has height 2. A result above kMaxTreeHeight records an error and yields nullptr,
// which caps the depth of every tree. The list loop also requires a non-null list, so a node that
// reuses count for other data (a regex literal) is treated as having no list.
Node* Parser::finish_at(Node* node, std::uint32_t end) {
  node->end = end;
  int height = 0;
  if (node->a != nullptr) height = std::max<int>(height, node->a->height);
  if (node->b != nullptr) height = std::max<int>(height, node->b->height);
  if (node->c != nullptr) height = std::max<int>(height, node->c->height);
  for (std::uint32_t i = 0; i < node->count && node->list != nullptr; ++i) {
    height = std::max<int>(height, node->list[i]->height);
  }
  if (height + 1 > kMaxTreeHeight) {
    raise(node->start, "Expression nests too deeply");
    return nullptr;
  }
  node->height = static_cast<std::uint16_t>(height + 1);
  return node;
}

// scratch_ is a stack shared by every list under construction. Nested lists push above their
// parent's items, and `base` marks where this list begins. Its items are copied into the arena and
// the stack is cut back to `base`. An empty list takes no arena memory. Error paths also resize to
// `base`, so outer lists stay intact.
NodeList Parser::take_list(std::size_t base) {
  NodeList list;
  list.count = static_cast<std::uint32_t>(scratch_.size() - base);
  if (list.count > 0) {
    list.items = static_cast<const Node**>(
        arena_.allocate(sizeof(const Node*) * list.count, alignof(const Node*)));
    std::copy(scratch_.begin() + static_cast<std::ptrdiff_t>(base), scratch_.end(), list.items);
  }
  scratch_.resize(base);
  return list;
}

// A shallow copy: the copy shares its children with the original. Shorthand properties use it to
// give the value its own node apart from the key.
const Node* Parser::copy_node(const Node* node) {
  Node* copy = arena_.make<Node>();
  *copy = *node;
  return copy;
}

// ---------------------------------------------------------------- entry

const Node* Parser::parse_top() {
  // The hashbang is skipped one code point at a time up to the first line terminator. The lexer is
  // then moved past it before the first token is read. Any recorded error discards the root, even
  // when a tree was built.
  enter_scope(kScopeTop);
  // A hashbang line at the very start is a comment.
  if (src_.substr(0, 2) == "#!") {
    std::uint32_t at = 2;
    while (at < src_.size()) {
      std::uint32_t length;
      if (is_line_terminator(lexer_.code_point_at(at, &length))) break;
      at += length;
    }
    lexer_.set_pos(at);
  }
  next();
  // Recorded so that a function or class at the very start can be told apart from one inside an
  // expression.
  first_token_start_ = tok_.start;
  const Node* root = parse_expression(ForInit::No, nullptr);
  if (has_error_) return nullptr;
  return root;
}

// ---------------------------------------------------------------- expressions

const Node* Parser::parse_expression(ForInit for_init, DestructuringErrors* errors) {
  // A single expression is returned as it is. With commas, the items gather on scratch_ into a
  // SequenceExpression that starts at the first item. Every item shares the caller's
  // destructuring-errors object.
  const std::uint32_t start = tok_.start;
  TRY_NODE(expr, parse_maybe_assign(for_init, errors));
  if (!is(Tok::Comma)) return expr;
  const std::size_t base = scratch_.size();
  scratch_.push_back(expr);
  while (eat(Tok::Comma)) {
    const Node* item = parse_maybe_assign(for_init, errors);
    if (item == nullptr) {
      scratch_.resize(base);
      return nullptr;
    }
    scratch_.push_back(item);
  }
  Node* node = make(NodeKind::SequenceExpression, start);
  set_list(node, take_list(base));
  return finish(node);
}

// DepthGuard bounds the recursion depth of nested expressions. When the caller gives no
// DestructuringErrors, a local one is used and checked at the end, since no enclosing pattern can
// take over its findings. When the caller gives one, its parenthesized_assign, trailing_comma and
// double_proto values are saved, and the first two are reset to -1 (meaning none), so that only
// this expression's findings are seen. The saved values are restored afterwards.
const Node* Parser::parse_maybe_assign(ForInit for_init, DestructuringErrors* errors) {
  DepthGuard guard(*this);
  if (!guard.ok()) return nullptr;
  if (is_contextual("yield") && in_generator()) return parse_yield(for_init);

  DestructuringErrors own;
  const bool owns_errors = errors == nullptr;
  std::int64_t old_paren_assign = -1, old_trailing_comma = -1, old_double_proto = -1;
  if (!owns_errors) {
    old_paren_assign = errors->parenthesized_assign;
    old_trailing_comma = errors->trailing_comma;
    old_double_proto = errors->double_proto;
    errors->parenthesized_assign = errors->trailing_comma = -1;
  } else {
    errors = &own;
  }

  const std::uint32_t start = tok_.start;
  // Marks where an arrow function could begin, either `(` or a name. parse_expr_atom compares this
  // position to decide whether `=>` may follow.
  if (is(Tok::ParenL) || is_name()) {
    potential_arrow_at_ = start;
    potential_arrow_in_for_await_ = for_init == ForInit::Await;
  }
  TRY_NODE(left, parse_maybe_conditional(for_init, errors));
  // With `=`, the left side is converted into a pattern, so `[a, b] = x` turns the array literal
  // into a destructuring target. A compound operator needs a simple target instead, so `[a] += 1`
  // fails in check_lval_simple.
  if (is(Tok::Eq) || is(Tok::AssignOp)) {
    const bool plain = is(Tok::Eq);
    const AssignOp op = plain ? AssignOp::Assign : tok_.assign_op;
    if (plain) TRY_N(to_assignable(left, false, errors));
    // Once the left side is known to be a target, errors recorded inside it are no longer errors.
    // For example, in `({a = 1} = o)` the shorthand default marked at or after left->start is
    // cleared here.
    if (!owns_errors) {
      errors->parenthesized_assign = errors->trailing_comma = -1;
      if (errors->shorthand_assign >= left->start) errors->shorthand_assign = -1;
      if (errors->double_proto >= left->start) errors->double_proto = -1;
    }
    if (plain) {
      TRY_N(check_lval_pattern(left));
    } else {
      TRY_N(check_lval_simple(left));
    }
    next();
    // The right side is parsed with fresh error tracking because it can never become a pattern.
    // Recursing here makes `a = b = c` group as `a = (b = c)`.
    TRY_NODE(right, parse_maybe_assign(for_init, nullptr));
    if (old_double_proto > -1) errors->double_proto = old_double_proto;
    if (old_trailing_comma > -1) errors->trailing_comma = old_trailing_comma;
    if (old_paren_assign > -1) errors->parenthesized_assign = old_paren_assign;
    Node* node = make(NodeKind::AssignmentExpression, start);
    node->op = static_cast<std::uint8_t>(op);
    node->a = left;
    node->b = right;
    return finish(node);
  }
  // Not an assignment, so this expression's own pending errors are final: a lone `({a = 1})` fails
  // here.
  if (owns_errors) TRY_N(check_expression_errors(errors));
  if (old_paren_assign > -1) errors->parenthesized_assign = old_paren_assign;
  if (old_trailing_comma > -1) errors->trailing_comma = old_trailing_comma;
  return left;
}

// While destructuring errors are pending, the expression may still become a pattern and is
// returned as it is. An arrow function that starts here has already taken any `?` into its
// expression body. The consequent is parsed with ForInit::No, so `in` is allowed between `?` and
// `:` even inside a for-initializer.
const Node* Parser::parse_maybe_conditional(ForInit for_init, DestructuringErrors* errors) {
  const std::uint32_t start = tok_.start;
  TRY_NODE(expr, parse_expr_ops(for_init, errors));
  if (has_expression_errors(errors)) return expr;
  if (expr->kind == NodeKind::ArrowFunctionExpression && expr->start == start) return expr;
  if (!eat(Tok::Question)) return expr;
  TRY_NODE(consequent, parse_maybe_assign(ForInit::No, nullptr));
  TRY_N(expect(Tok::Colon));
  TRY_NODE(alternate, parse_maybe_assign(for_init, nullptr));
  Node* node = make(NodeKind::ConditionalExpression, start);
  node->a = expr;
  node->b = consequent;
  node->c = alternate;
  return finish(node);
}

// An arrow function that starts here has already taken the following operators into its body, so
// it skips operator parsing. A min_prec of -1 lets any binary operator start the climb.
const Node* Parser::parse_expr_ops(ForInit for_init, DestructuringErrors* errors) {
  const std::uint32_t start = tok_.start;
  TRY_NODE(expr, parse_maybe_unary(errors, false, false, for_init));
  if (has_expression_errors(errors)) return expr;
  if (expr->start == start && expr->kind == NodeKind::ArrowFunctionExpression) return expr;
  return parse_expr_op(expr, start, -1, for_init);
}

// Precedence climbing. Each operator whose precedence is above min_prec is taken, and its right
// operand is extended recursively with that precedence as the new minimum. For `a - b - c`, the
// inner call for `b` sees `-` (9 <= 9) and stops, giving `(a - b) - c`. For `a + b * c`, the inner
// call sees `*` (10 > 9) and takes it, giving `a + (b * c)`.
const Node* Parser::parse_expr_op(const Node* left, std::uint32_t left_start, int min_prec,
                                  ForInit for_init) {
  for (;;) {
    int prec = binary_precedence(tok_);
    // Inside a for-initializer, `in` ends the expression so that `for (a in b)` parses as a for-in
    // loop.
    if (prec == 0 || (for_init != ForInit::No && is_kw(Kw::In)) || prec <= min_prec) {
      return left;
    }
    const Tok op = tok_.type;
    const Kw op_keyword = tok_.keyword;
    const bool logical = op == Tok::OrOr || op == Tok::AndAnd;
    const bool coalesce = op == Tok::Coalesce;
    if (coalesce) prec = 2;  // `??` binds like `&&` so that mixing is detected below
    next();
    const std::uint32_t right_start = tok_.start;
    // The right operand never becomes a pattern, so it gets no errors object.
    TRY_NODE(operand, parse_maybe_unary(nullptr, false, false, for_init));
    TRY_NODE(right, parse_expr_op(operand, right_start, prec, for_init));
    TRY_NODE(node, build_binary(left_start, left, right, op, op_keyword));
    if ((logical && is(Tok::Coalesce)) || (coalesce && (is(Tok::OrOr) || is(Tok::AndAnd)))) {
      raise(tok_.start,
            "Logical expressions and coalesce expressions cannot be mixed. Wrap either by "
            "parentheses");
      return nullptr;
    }
    left = node;
  }
}

const Node* Parser::build_binary(std::uint32_t start, const Node* left, const Node* right, Tok op,
                                 Kw keyword) {
  if (right->kind == NodeKind::PrivateName) {
    raise(right->start, "Private identifier can only be left side of binary expression");
    return nullptr;
  }
  Node* node;
  if (op == Tok::OrOr || op == Tok::AndAnd || op == Tok::Coalesce) {
    node = make(NodeKind::LogicalExpression, start);
    node->op = static_cast<std::uint8_t>(op == Tok::OrOr     ? LogicalOp::Or
                                         : op == Tok::AndAnd ? LogicalOp::And
                                                             : LogicalOp::NullishCoalescing);
  } else {
    node = make(NodeKind::BinaryExpression, start);
    node->op = static_cast<std::uint8_t>(binary_op_of(op, keyword));
  }
  node->a = left;
  node->b = right;
  return finish(node);
}

// `saw_unary` records that a unary operator precedes this operand, which makes a following `**` an
// error. `inc_dec` marks the operand of a prefix `++` or `--`, which must not take the `**`
// itself. So `++a ** 2` parses as `(++a) ** 2`, while `-a ** 2` fails: the inner call for `a` has
// saw_unary set when it meets `**`.
const Node* Parser::parse_maybe_unary(DestructuringErrors* errors, bool saw_unary, bool inc_dec,
                                      ForInit for_init) {
  const std::uint32_t start = tok_.start;
  const Node* expr = nullptr;
  const bool is_prefix = is(Tok::Bang) || is(Tok::Tilde) || is(Tok::Plus) || is(Tok::Minus) ||
                         is(Tok::Inc) || is(Tok::Dec) || is_kw(Kw::Typeof) || is_kw(Kw::Void) ||
                         is_kw(Kw::Delete);
  // `await` is parsed as a prefix operator only where can_await allows it. Setting saw_unary makes
  // `await x ** 2` an error just like `-x ** 2`.
  if (is_contextual("await") && can_await()) {
    DepthGuard guard(*this);
    if (!guard.ok()) return nullptr;
    expr = parse_await(for_init);
    if (expr == nullptr) return nullptr;
    saw_unary = true;
  } else if (is_prefix) {
    DepthGuard guard(*this);
    if (!guard.ok()) return nullptr;
    const bool update = is(Tok::Inc) || is(Tok::Dec);
    Node* node = make(update ? NodeKind::UpdateExpression : NodeKind::UnaryExpression, start);
    if (update) {
      node->op =
          static_cast<std::uint8_t>(is(Tok::Inc) ? UpdateOp::Increment : UpdateOp::Decrement);
      node->flags |= Node::kPrefix;
    } else {
      UnaryOp op = is(Tok::Bang)       ? UnaryOp::Not
                   : is(Tok::Tilde)    ? UnaryOp::BitwiseNot
                   : is(Tok::Plus)     ? UnaryOp::Plus
                   : is(Tok::Minus)    ? UnaryOp::Minus
                   : is_kw(Kw::Typeof) ? UnaryOp::Typeof
                   : is_kw(Kw::Void)   ? UnaryOp::Void
                                       : UnaryOp::Delete;
      node->op = static_cast<std::uint8_t>(op);
    }
    next();
    TRY_NODE(argument, parse_maybe_unary(nullptr, true, update, for_init));
    // A prefix expression can never become a pattern, so any destructuring errors pending in the
    // caller's object are reported now.
    TRY_N(check_expression_errors(errors));
    node->a = argument;
    const bool is_delete = !update && node->unary_op() == UnaryOp::Delete;
    if (update) {
      TRY_N(check_lval_simple(argument));
    } else if (is_delete && is_local_variable_access(argument)) {
      raise(start, "Deleting local variable in strict mode");
      return nullptr;
    } else if (is_delete && is_private_field_access(argument)) {
      raise(start, "Private fields can not be deleted");
      return nullptr;
    } else {
      // Only non-update operators set saw_unary. That leaves `++a ** 2` legal while `-a ** 2` is
      // not.
      saw_unary = true;
    }
    expr = finish(node);
    if (expr == nullptr) return nullptr;
  } else if (!saw_unary && is(Tok::PrivateName)) {
    // A leading private name is allowed only for `#x in obj`: outside a for-initializer, inside
    // some class, and followed by `in`.
    if (for_init != ForInit::No || private_names_.empty()) {
      unexpected();
      return nullptr;
    }
    expr = parse_private_ident();
    if (expr == nullptr) return nullptr;
    if (!is_kw(Kw::In)) {
      unexpected();
      return nullptr;
    }
  } else {
    expr = parse_expr_subscripts(errors, for_init);
    if (expr == nullptr) return nullptr;
    if (has_expression_errors(errors)) return expr;
    // Postfix `++` and `--` apply only when no line break precedes them. After a line break,
    // semicolon insertion ends the expression instead, and the operator starts the next statement.
    while ((is(Tok::Inc) || is(Tok::Dec)) && !can_insert_semicolon()) {
      TRY_N(check_lval_simple(expr));
      Node* node = make(NodeKind::UpdateExpression, start);
      node->op =
          static_cast<std::uint8_t>(is(Tok::Inc) ? UpdateOp::Increment : UpdateOp::Decrement);
      node->a = expr;
      next();
      expr = finish(node);
      if (expr == nullptr) return nullptr;
    }
  }

  // `**` is right-associative: its right operand is parsed by this same method, which takes any
  // further `**`, so `a ** b ** c` is `a ** (b ** c)`. An arrow function starting here has already
  // consumed the `**` into its body.
  if (!inc_dec && !(expr->kind == NodeKind::ArrowFunctionExpression && expr->start == start) &&
      is(Tok::StarStar)) {
    next();
    if (saw_unary) {
      // next() has moved past `**`, so last_tok_start_ points the error at the operator.
      unexpected_at(last_tok_start_);
      return nullptr;
    }
    DepthGuard guard(*this);
    if (!guard.ok()) return nullptr;
    TRY_NODE(right, parse_maybe_unary(nullptr, false, false, for_init));
    return build_binary(start, expr, right, Tok::StarStar);
  }
  return expr;
}

// The caller's double_proto and shorthand_assign values are saved and reset, so the atom's own
// findings can be told apart. If subscripts follow, the result is a member, call or tagged
// template and can no longer be a destructuring pattern. The atom's pending errors are then
// checked, and parenthesis and trailing-comma marks inside the result are dropped. The saved
// values are restored at the end.
const Node* Parser::parse_expr_subscripts(DestructuringErrors* errors, ForInit for_init) {
  const std::uint32_t start = tok_.start;
  std::int64_t old_double_proto = -1, old_shorthand_assign = -1;
  if (errors != nullptr) {
    old_double_proto = errors->double_proto;
    old_shorthand_assign = errors->shorthand_assign;
    errors->double_proto = errors->shorthand_assign = -1;
  }
  TRY_NODE(expr, parse_expr_atom(errors, for_init, false));
  // In `x => y.z`, the `.z` already belongs to the arrow's body, so an arrow normally takes no
  // subscripts here.
  if (expr->kind == NodeKind::ArrowFunctionExpression && last_tok_type_ != Tok::ParenR) {
    return expr;
  }
  TRY_NODE(result, parse_subscripts(expr, start, false, for_init));
  if (errors != nullptr) {
    if (result != expr) {
      TRY_N(check_expression_errors(errors));
      if (errors->parenthesized_assign >= result->start) errors->parenthesized_assign = -1;
      if (errors->parenthesized_bind >= result->start) errors->parenthesized_bind = -1;
      if (errors->trailing_comma >= result->start) errors->trailing_comma = -1;
    }
    if (old_double_proto > -1) errors->double_proto = old_double_proto;
    if (old_shorthand_assign > -1) errors->shorthand_assign = old_shorthand_assign;
  }
  return result;
}

// `maybe_async_arrow` holds only for the first subscript, when the base is an unescaped `async` on
// the same line at a possible arrow start, as in `async (a) => a`. The length test of 5 rejects an
// escaped spelling, which would be longer in the source. After any optional element, the whole
// chain is wrapped once: `a?.b.c` becomes ChainExpression(Member(Member(a, b, optional), c)).
const Node* Parser::parse_subscripts(const Node* base, std::uint32_t start, bool no_calls,
                                     ForInit for_init) {
  bool maybe_async_arrow = base->kind == NodeKind::Identifier && base->str == "async" &&
                           last_tok_end_ == base->end && !can_insert_semicolon() &&
                           base->end - base->start == 5 &&
                           potential_arrow_at_ == static_cast<std::int64_t>(base->start);
  bool optional_chained = false;
  for (;;) {
    TRY_NODE(element,
             parse_subscript(base, start, no_calls, maybe_async_arrow, optional_chained, for_init));
    if (element->has_flag(Node::kOptional)) optional_chained = true;
    // The loop ends when no subscript was added or when an async arrow was produced, since nothing
    // more can attach to either.
    if (element == base || element->kind == NodeKind::ArrowFunctionExpression) {
      if (optional_chained) {
        Node* chain = make(NodeKind::ChainExpression, start);
        chain->a = element;
        return finish_at(chain, element->end);
      }
      return element;
    }
    base = element;
    maybe_async_arrow = false;
  }
}

// `?.` followed by a name is a member access, `?.[` a computed one and `?.(` a call. `no_calls` is
// set for a `new` callee, where `?.` is rejected. Property names are read liberally, so `o.if` is
// valid. A private name is taken as a property unless the base is `super`.
const Node* Parser::parse_subscript(const Node* base, std::uint32_t start, bool no_calls,
                                    bool maybe_async_arrow, bool optional_chained,
                                    ForInit for_init) {
  const bool optional = eat(Tok::QuestionDot);
  if (no_calls && optional) {
    raise(last_tok_start_, "Optional chaining cannot appear in the callee of new expressions");
    return nullptr;
  }
  const bool computed = eat(Tok::BracketL);
  if (computed || (optional && !is(Tok::ParenL) && !is(Tok::BackQuote)) || eat(Tok::Dot)) {
    Node* node = make(NodeKind::MemberExpression, start);
    node->a = base;
    if (computed) {
      TRY_NODE(property, parse_expression(ForInit::No, nullptr));
      TRY_N(expect(Tok::BracketR));
      node->b = property;
      node->flags |= Node::kComputed;
    } else if (is(Tok::PrivateName) && base->kind != NodeKind::Super) {
      TRY_NODE(property, parse_private_ident());
      node->b = property;
    } else {
      TRY_NODE(property, parse_ident(true));
      node->b = property;
    }
    if (optional) node->flags |= Node::kOptional;
    return finish(node);
  }
  // The yield and await positions are zeroed so that any found in the arguments can be blamed if
  // they turn out to be async arrow parameters. For `async(a, b) => ...`, the arguments become
  // parameters: pattern errors are checked instead of expression errors, and `await` may not
  // appear as a parameter name. For a plain call, the outer positions are restored only where they
  // were set, so positions found inside the arguments propagate outward.
  if (!no_calls && is(Tok::ParenL)) {
    next();
    DestructuringErrors errors;
    const std::uint32_t old_yield = yield_pos_, old_await = await_pos_,
                        old_await_ident = await_ident_pos_;
    yield_pos_ = await_pos_ = await_ident_pos_ = 0;
    NodeList arguments;
    TRY_N(parse_expr_list(Tok::ParenR, true, false, &errors, &arguments));
    if (maybe_async_arrow && !optional && !can_insert_semicolon() && is(Tok::Arrow)) {
      next();
      TRY_N(check_pattern_errors(&errors, false));
      TRY_N(check_yield_await_in_default_params());
      if (await_ident_pos_ > 0) {
        raise(await_ident_pos_, "Cannot use 'await' as identifier inside an async function");
        return nullptr;
      }
      yield_pos_ = old_yield;
      await_pos_ = old_await;
      await_ident_pos_ = old_await_ident;
      return parse_arrow_expression(start, arguments, true, for_init);
    }
    TRY_N(check_expression_errors(&errors));
    if (old_yield != 0) yield_pos_ = old_yield;
    if (old_await != 0) await_pos_ = old_await;
    if (old_await_ident != 0) await_ident_pos_ = old_await_ident;
    Node* node = make(NodeKind::CallExpression, start);
    node->a = base;
    // A callee that is a plain name is matched with builtins::find_builtin at parse time, and the
    // result is kept on the call node.
    if (base->kind == NodeKind::Identifier) node->builtin = builtins::find_builtin(base->str);
    set_list(node, arguments);
    if (optional) node->flags |= Node::kOptional;
    return finish(node);
  }
  if (is(Tok::BackQuote)) {
    // A tag may not come from an optional chain, so `a?.b` followed by a template is rejected.
    if (optional || optional_chained) {
      raise(tok_.start,
            "Optional chaining cannot appear in the tag of tagged template expressions");
      return nullptr;
    }
    Node* node = make(NodeKind::TaggedTemplateExpression, start);
    node->a = base;
    TRY_NODE(quasi, parse_template(true));
    node->b = quasi;
    return finish(node);
  }
  return base;
}

// A numeric literal keeps both its double value and its source digits. A regex literal keeps the
// whole `/pattern/flags` text in str and the pattern length in count. finish_at ignores that count
// because the node's list stays null.
const Node* Parser::parse_literal(NodeKind kind) {
  Node* node = make(kind, tok_.start);
  switch (kind) {
    case NodeKind::NumericLiteral:
      node->number = tok_.number;
      node->str = tok_.value;
      break;
    case NodeKind::RegExpLiteral:
      node->str = tok_.value;
      node->count = tok_.pattern_length;
      break;
    default:
      node->str = tok_.value;
      break;
  }
  next();
  return finish(node);
}

// In atom position a `/` cannot be division, so it is re-read as the start of a regular expression
// first.
const Node* Parser::parse_expr_atom(DestructuringErrors* errors, ForInit for_init, bool for_new) {
  if (is(Tok::Slash) || (is(Tok::AssignOp) && tok_.assign_op == AssignOp::DivideAssign)) {
    TRY_N(read_regex_token());
  }
  const bool can_be_arrow = potential_arrow_at_ == static_cast<std::int64_t>(tok_.start);
  const std::uint32_t start = tok_.start;
  switch (tok_.type) {
    case Tok::Name:
      switch (tok_.keyword) {
        case Kw::Super: {
          // `super` is allowed only in a method scope, and `super(...)` only in a scope that
          // allows a direct super call. It must be followed by `.`, `[` or `(`.
          if (!allow_super()) {
            raise(start, "'super' keyword outside a method");
            return nullptr;
          }
          Node* node = make(NodeKind::Super, start);
          next();
          if (is(Tok::ParenL) && !allow_direct_super()) {
            raise(start, "super() call outside constructor of a subclass");
            return nullptr;
          }
          if (!is(Tok::Dot) && !is(Tok::BracketL) && !is(Tok::ParenL)) {
            unexpected();
            return nullptr;
          }
          return finish(node);
        }
        case Kw::This: {
          Node* node = make(NodeKind::ThisExpression, start);
          next();
          return finish(node);
        }
        case Kw::Null:
        case Kw::True:
        case Kw::False: {
          Node* node = make(
              tok_.keyword == Kw::Null ? NodeKind::NullLiteral : NodeKind::BooleanLiteral, start);
          if (tok_.keyword == Kw::True) node->flags |= Node::kBooleanTrue;
          next();
          return finish(node);
        }
        case Kw::Function:
        case Kw::Class: {
          const bool is_function = tok_.keyword == Kw::Function;
          // `function` is consumed here, while parse_class is called with the `class` token still
          // current.
          if (is_function) next();
          const Node* node = is_function ? parse_function(start, false, false, false, ForInit::No)
                                         : parse_class(start, false);
          // A function or class that opens the text ends like a declaration: a `/` after
          // it starts a regular expression, not a division.
          if (node != nullptr && start == first_token_start_) TRY_N(reread_slash_as_regex());
          return node;
        }
        case Kw::New:
          return parse_new();
        case Kw::Import:
          return parse_expr_import(for_new);
        case Kw::None:
          break;
        default:
          unexpected();
          return nullptr;
      }
      {
        // Escapes are noted before the name is consumed. An escaped `async` cannot begin an async
        // function or an async arrow, and `async function` must sit on one line.
        const bool contains_escape = tok_.escaped;
        TRY_NODE(id, parse_ident(false));
        if (!contains_escape && id->str == "async" && !can_insert_semicolon() &&
            is_kw(Kw::Function)) {
          next();
          return parse_function(start, false, false, true, for_init);
        }
        // A name at an arrow start followed by `=>` is the single parameter of `x => ...`. A
        // second name after an unescaped `async` makes `async x => ...`. In a `for await` head,
        // `async of` is left alone because `of` there belongs to the loop.
        if (can_be_arrow && !can_insert_semicolon()) {
          if (eat(Tok::Arrow)) {
            // A one-slot parameter array is allocated in the arena to hold the lone parameter.
            const Node** params =
                static_cast<const Node**>(arena_.allocate(sizeof(const Node*), alignof(Node*)));
            params[0] = id;
            return parse_arrow_expression(start, NodeList{params, 1}, false, for_init);
          }
          if (id->str == "async" && is_name() && !contains_escape &&
              (!potential_arrow_in_for_await_ || tok_.value != "of" || tok_.escaped)) {
            TRY_NODE(param, parse_ident(false));
            // After `async x`, an `=>` on the same line is required; anything else is an error.
            if (can_insert_semicolon() || !eat(Tok::Arrow)) {
              unexpected();
              return nullptr;
            }
            const Node** params =
                static_cast<const Node**>(arena_.allocate(sizeof(const Node*), alignof(Node*)));
            params[0] = param;
            return parse_arrow_expression(start, NodeList{params, 1}, true, for_init);
          }
        }
        return id;
      }
    case Tok::Regex:
      return parse_literal(NodeKind::RegExpLiteral);
    case Tok::Num:
      return parse_literal(NodeKind::NumericLiteral);
    case Tok::BigInt:
      return parse_literal(NodeKind::BigIntLiteral);
    case Tok::String:
      return parse_literal(NodeKind::StringLiteral);
    case Tok::ParenL: {
      // The position of `(` is recorded for later checks. parenthesized_assign is set when the
      // contents are not a simple target, so `([a]) = 1` fails while `(a) = 1` does not.
      // parenthesized_bind is always set, because a parenthesized pattern is never valid in a
      // binding.
      TRY_NODE(expr, parse_paren_and_distinguish(can_be_arrow, for_init));
      if (errors != nullptr) {
        if (errors->parenthesized_assign < 0 && !is_simple_assign_target(expr)) {
          errors->parenthesized_assign = start;
        }
        if (errors->parenthesized_bind < 0) errors->parenthesized_bind = start;
      }
      return expr;
    }
    case Tok::BracketL: {
      Node* node = make(NodeKind::ArrayExpression, start);
      next();
      NodeList elements;
      TRY_N(parse_expr_list(Tok::BracketR, true, true, errors, &elements));
      set_list(node, elements);
      return finish(node);
    }
    case Tok::BraceL:
      return parse_obj(false, errors);
    case Tok::BackQuote:
      return parse_template(false);
    default:
      unexpected();
      return nullptr;
  }
}

// Accepts `import(src)` and `import(src, options)`, each optionally followed by one trailing
// comma. A third argument is rejected. Under `new`, a call form of import is not accepted. The
// only dotted form is an unescaped `import.meta`.
const Node* Parser::parse_expr_import(bool for_new) {
  const std::uint32_t start = tok_.start;
  if (tok_.escaped) {
    raise(start, "Escape sequence in keyword import");
    return nullptr;
  }
  next();
  if (is(Tok::ParenL) && !for_new) {
    next();
    Node* node = make(NodeKind::ImportExpression, start);
    TRY_NODE(source, parse_maybe_assign(ForInit::No, nullptr));
    node->a = source;
    if (!eat(Tok::ParenR)) {
      TRY_N(expect(Tok::Comma));
      if (!eat(Tok::ParenR)) {
        TRY_NODE(options, parse_maybe_assign(ForInit::No, nullptr));
        node->b = options;
        if (!eat(Tok::ParenR)) {
          TRY_N(expect(Tok::Comma));
          if (!eat(Tok::ParenR)) {
            unexpected();
            return nullptr;
          }
        }
      }
    }
    return finish(node);
  }
  if (is(Tok::Dot)) {
    next();
    const bool contains_escape = tok_.escaped;
    TRY_NODE(property, parse_ident(true));
    if (property->str != "meta") {
      raise(property->start, "The only valid meta property for import is 'import.meta'");
      return nullptr;
    }
    if (contains_escape) {
      raise(start, "'import.meta' must not contain escaped characters");
      return nullptr;
    }
    Node* node = make(NodeKind::MetaProperty, start);
    node->str = "import.meta";
    return finish(node);
  }
  unexpected();
  return nullptr;
}

// The contents are parsed as ordinary expressions first. Whether `=>` follows then decides if they
// are arrow parameters or a parenthesized expression. An empty `()`, a trailing comma as in
// `(a,)`, and a rest element (which must come last) are valid only as arrow parameters. The yield
// and await positions are reset so that uses inside the parentheses can be checked against
// parameter rules.
const Node* Parser::parse_paren_and_distinguish(bool can_be_arrow, ForInit for_init) {
  const std::uint32_t start = tok_.start;
  next();
  const std::uint32_t inner_start = tok_.start;
  const std::size_t base = scratch_.size();
  bool first = true, last_is_comma = false;
  DestructuringErrors errors;
  const std::uint32_t old_yield = yield_pos_, old_await = await_pos_;
  std::uint32_t spread_start = 0;
  yield_pos_ = await_pos_ = 0;
  auto fail = [&]() -> const Node* {
    scratch_.resize(base);
    return nullptr;
  };
  while (!is(Tok::ParenR)) {
    if (first) {
      first = false;
    } else if (!expect(Tok::Comma)) {
      return fail();
    }
    if (is(Tok::ParenR)) {
      last_is_comma = true;
      break;
    }
    if (is(Tok::Ellipsis)) {
      spread_start = tok_.start;
      const Node* rest = parse_rest_binding();
      if (rest == nullptr) return fail();
      scratch_.push_back(rest);
      if (is(Tok::Comma)) {
        raise(tok_.start, "Comma is not permitted after the rest element");
        return fail();
      }
      break;
    }
    const Node* item = parse_maybe_assign(ForInit::No, &errors);
    if (item == nullptr) return fail();
    scratch_.push_back(item);
  }
  const std::uint32_t inner_end = last_tok_end_;
  if (!expect(Tok::ParenR)) return fail();
  NodeList items = take_list(base);

  // As arrow parameters, only pattern errors count. A shorthand default such as `({a = 1}) => a`
  // is therefore fine here.
  if (can_be_arrow && !can_insert_semicolon() && is(Tok::Arrow)) {
    next();
    TRY_N(check_pattern_errors(&errors, false));
    TRY_N(check_yield_await_in_default_params());
    yield_pos_ = old_yield;
    await_pos_ = old_await;
    return parse_arrow_expression(start, items, false, for_init);
  }
  // `expect` has consumed `)`, so last_tok_start_ points at it, which is where `()` or `(a,)`
  // without an arrow is reported.
  if (items.count == 0 || last_is_comma) {
    unexpected_at(last_tok_start_);
    return nullptr;
  }
  if (spread_start != 0) {
    unexpected_at(spread_start);
    return nullptr;
  }
  TRY_N(check_expression_errors(&errors));
  if (old_yield != 0) yield_pos_ = old_yield;
  if (old_await != 0) await_pos_ = old_await;

  // Several items become a SequenceExpression that spans only the inside of the parentheses. The
  // ParenthesizedExpression around it spans the parentheses too. For `(a, b)`, the sequence covers
  // `a, b`.
  const Node* value = items.items[0];
  if (items.count > 1) {
    Node* sequence = make(NodeKind::SequenceExpression, inner_start);
    set_list(sequence, items);
    value = finish_at(sequence, inner_end);
    if (value == nullptr) return nullptr;
  }
  Node* node = make(NodeKind::ParenthesizedExpression, start);
  node->a = value;
  return finish(node);
}

// Besides `new.target`, which is valid only in functions and class static blocks, the callee is an
// atom plus subscripts with calls excluded. `new a.b(c)` therefore has callee `a.b` and argument
// `c`. The argument list is optional, so `new X` has no list. Passing for_new makes `new
// import(...)` an error.
const Node* Parser::parse_new() {
  DepthGuard guard(*this);
  if (!guard.ok()) return nullptr;
  const std::uint32_t start = tok_.start;
  if (tok_.escaped) {
    raise(start, "Escape sequence in keyword new");
    return nullptr;
  }
  next();
  if (is(Tok::Dot)) {
    next();
    const bool contains_escape = tok_.escaped;
    TRY_NODE(property, parse_ident(true));
    if (property->str != "target") {
      raise(property->start, "The only valid meta property for new is 'new.target'");
      return nullptr;
    }
    if (contains_escape) {
      raise(start, "'new.target' must not contain escaped characters");
      return nullptr;
    }
    if (!allow_new_dot_target()) {
      raise(start, "'new.target' can only be used in functions and class static block");
      return nullptr;
    }
    Node* node = make(NodeKind::MetaProperty, start);
    node->str = "new.target";
    return finish(node);
  }
  const std::uint32_t callee_start = tok_.start;
  TRY_NODE(atom, parse_expr_atom(nullptr, ForInit::No, true));
  TRY_NODE(callee, parse_subscripts(atom, callee_start, true, ForInit::No));
  // `new super.x` is allowed because its callee is a member expression. Only a bare `super` callee
  // is rejected.
  if (callee->kind == NodeKind::Super) {
    raise(callee_start, "Invalid use of 'super'");
    return nullptr;
  }
  Node* node = make(NodeKind::NewExpression, start);
  node->a = callee;
  if (eat(Tok::ParenL)) {
    NodeList arguments;
    TRY_N(parse_expr_list(Tok::ParenR, true, false, nullptr, &arguments));
    set_list(node, arguments);
  }
  return finish(node);
}

// Template text chunks and substitution expressions alternate in one list, starting and ending
// with a chunk. So n chunks come with n - 1 expressions. A chunk's end excludes its closing
// backquote (1 byte) or `${` (2 bytes).
const Node* Parser::parse_template(bool tagged) {
  const std::uint32_t start = tok_.start;
  Node* node = make(NodeKind::TemplateLiteral, start);
  TRY_N(read_template_token(tok_.end));
  const std::size_t base = scratch_.size();
  auto fail = [&]() -> const Node* {
    scratch_.resize(base);
    return nullptr;
  };
  for (;;) {
    Node* element = make(NodeKind::TemplateElement, tok_.start);
    // A bad escape is allowed only in a tagged template. The chunk then keeps no cooked text and
    // carries kInvalidCooked.
    if (tok_.invalid_cooked) {
      if (!tagged) {
        raise(tok_.start, "Bad escape sequence in untagged template literal");
        return fail();
      }
      element->flags |= Node::kInvalidCooked;
    } else {
      element->str = tok_.value;
    }
    if (finish_at(element, tok_.end - (tok_.template_tail ? 1 : 2)) == nullptr) return fail();
    scratch_.push_back(element);
    if (tok_.template_tail) break;
    next();  // the first token of the substitution
    const Node* expr = parse_expression(ForInit::No, nullptr);
    if (expr == nullptr) return fail();
    scratch_.push_back(expr);
    // The substitution must stop on its `}`, and the next chunk is lexed from that token's end.
    // next() is not used there because it would lex template text as ordinary tokens.
    if (!is(Tok::BraceR)) {
      unexpected();
      return fail();
    }
    if (!read_template_token(tok_.end)) return fail();
  }
  set_list(node, take_list(base));
  // The closing chunk was the last token read, so next() moves to the token after the closing
  // backquote.
  next();  // past the closing backquote
  return finish(node);
}

// A trailing comma is allowed. Duplicate `__proto__` keys are checked only in an object
// expression, not in a pattern.
const Node* Parser::parse_obj(bool is_pattern, DestructuringErrors* errors) {
  Node* node = make(is_pattern ? NodeKind::ObjectPattern : NodeKind::ObjectExpression, tok_.start);
  next();
  const std::size_t base = scratch_.size();
  bool first = true, has_proto = false;
  while (!eat(Tok::BraceR)) {
    if (!first) {
      if (!expect(Tok::Comma)) {
        scratch_.resize(base);
        return nullptr;
      }
      if (eat(Tok::BraceR)) break;
    } else {
      first = false;
    }
    const Node* prop = parse_property(is_pattern, errors);
    if (prop == nullptr || (!is_pattern && !check_prop_clash(prop, &has_proto, errors))) {
      scratch_.resize(base);
      return nullptr;
    }
    scratch_.push_back(prop);
  }
  set_list(node, take_list(base));
  return finish(node);
}

// In a pattern, `...` must be followed by a plain name and must come last. In an expression, a
// spread takes any assignment expression. A comma after it is recorded as trailing_comma, because
// if the object later becomes a pattern, its rest element may not be followed by a comma.
const Node* Parser::parse_property(bool is_pattern, DestructuringErrors* errors) {
  const std::uint32_t start = tok_.start;
  if (eat(Tok::Ellipsis)) {
    if (is_pattern) {
      Node* rest = make(NodeKind::RestElement, start);
      TRY_NODE(argument, parse_ident(false));
      rest->a = argument;
      if (is(Tok::Comma)) {
        raise(tok_.start, "Comma is not permitted after the rest element");
        return nullptr;
      }
      return finish(rest);
    }
    Node* spread = make(NodeKind::SpreadElement, start);
    TRY_NODE(argument, parse_maybe_assign(ForInit::No, errors));
    spread->a = argument;
    if (is(Tok::Comma) && errors != nullptr && errors->trailing_comma < 0) {
      errors->trailing_comma = tok_.start;
    }
    return finish(spread);
  }
  Node* prop = make(NodeKind::Property, start);
  // `*` marks a generator. An unescaped key `async` followed on the same line by another key or
  // `*` marks an async method, and the real name is then read. So `{async foo() {}}` and `{async
  // *g() {}}` are async methods, while `{async: 1}` keeps `async` as its key.
  bool is_generator = false, is_async = false;
  if (!is_pattern) is_generator = eat(Tok::Star);
  const bool contains_escape = tok_.escaped;
  TRY_N(parse_property_name(prop));
  if (!is_pattern && !contains_escape && !is_generator && is_async_prop(prop)) {
    is_async = true;
    is_generator = eat(Tok::Star);
    TRY_N(parse_property_name(prop));
  }
  TRY_N(parse_property_value(prop, is_pattern, is_generator, is_async, start, errors,
                             contains_escape));
  return finish(prop);
}

bool Parser::parse_property_name(Node* prop) {
  if (eat(Tok::BracketL)) {
    prop->flags |= Node::kComputed;
    prop->key_kind = static_cast<std::uint8_t>(PropertyKeyKind::Computed);
    const Node* key = parse_maybe_assign(ForInit::No, nullptr);
    if (key == nullptr) return false;
    prop->a = key;
    return expect(Tok::BracketR);
  }
  prop->flags &= static_cast<std::uint16_t>(~Node::kComputed);
  const Node* key = nullptr;
  PropertyKeyKind key_kind = PropertyKeyKind::Identifier;
  switch (tok_.type) {
    case Tok::Num:
      key_kind = PropertyKeyKind::Numeric;
      key = parse_literal(NodeKind::NumericLiteral);
      break;
    case Tok::BigInt:
      key_kind = PropertyKeyKind::BigInt;
      key = parse_literal(NodeKind::BigIntLiteral);
      break;
    case Tok::String:
      key_kind = PropertyKeyKind::String;
      key = parse_literal(NodeKind::StringLiteral);
      break;
    default:
      key = parse_ident(true);
      break;
  }
  if (key == nullptr) return false;
  prop->a = key;
  prop->key_kind = static_cast<std::uint8_t>(key_kind);
  return true;
}

bool Parser::is_async_prop(const Node* prop) const {
  return !prop->has_flag(Node::kComputed) && prop->a->kind == NodeKind::Identifier &&
         prop->a->str == "async" &&
         (is(Tok::Name) || is(Tok::Num) || is(Tok::BigInt) || is(Tok::String) ||
          is(Tok::BracketL) || is(Tok::Star)) &&
         !tok_.newline_before;
}

// The accepted forms are `key: value`, `key(...) {}`, `get key() {}` or `set key(v) {}`, and the
// shorthand `key` or `key = default`. A generator or async marker before `:` is rejected.
bool Parser::parse_property_value(Node* prop, bool is_pattern, bool is_generator, bool is_async,
                                  std::uint32_t start, DestructuringErrors* errors,
                                  bool contains_escape) {
  if ((is_generator || is_async) && is(Tok::Colon)) return unexpected();
  const bool computed = prop->has_flag(Node::kComputed);
  const Node* key = prop->a;
  if (eat(Tok::Colon)) {
    // In a pattern, the value may carry a default, as in `{a: b = 1}`.
    prop->b = is_pattern ? parse_maybe_default(tok_.start, nullptr)
                         : parse_maybe_assign(ForInit::No, errors);
    prop->op = static_cast<std::uint8_t>(PropertyKind::Init);
    return prop->b != nullptr;
  }
  if (is(Tok::ParenL)) {
    if (is_pattern) return unexpected();
    prop->flags |= Node::kMethod;
    prop->b = parse_method(is_generator, is_async, false);
    prop->op = static_cast<std::uint8_t>(PropertyKind::Init);
    return prop->b != nullptr;
  }
  // `get` or `set` followed by `,`, `}` or `=` stays a shorthand, so `{get}` and `{get = 1}` are
  // ordinary properties. Otherwise the following name replaces the key, and the method's parameter
  // count is checked: 0 for a getter, exactly 1 non-rest parameter for a setter.
  if (!is_pattern && !contains_escape && !computed && key->kind == NodeKind::Identifier &&
      (key->str == "get" || key->str == "set") && !is(Tok::Comma) && !is(Tok::BraceR) &&
      !is(Tok::Eq)) {
    if (is_generator || is_async) return unexpected();
    const bool getter = key->str == "get";
    if (!parse_property_name(prop)) return false;
    const Node* value = parse_method(false, false, false);
    if (value == nullptr) return false;
    prop->b = value;
    prop->op = static_cast<std::uint8_t>(getter ? PropertyKind::Get : PropertyKind::Set);
    if (value->count != (getter ? 0u : 1u)) {
      return raise(value->start, getter ? "getter should have no params"
                                        : "setter should have exactly one param");
    }
    if (!getter && value->list[0]->kind == NodeKind::RestElement) {
      return raise(value->list[0]->start, "Setter cannot use rest params");
    }
    return true;
  }
  // A shorthand key must be a name that is not reserved. In an expression, `{a = 1}` is recorded
  // in shorthand_assign and is valid only if the object later becomes a pattern. With no errors
  // object, the `=` is left unconsumed, and parse_obj then rejects it as an unexpected token.
  if (!computed && key->kind == NodeKind::Identifier) {
    if (is_generator || is_async) return unexpected();
    if (!check_unreserved(key)) return false;
    if (key->str == "await" && await_ident_pos_ == 0) await_ident_pos_ = start;
    if (is_pattern) {
      prop->b = parse_maybe_default(start, copy_node(key));
    } else if (is(Tok::Eq) && errors != nullptr) {
      if (errors->shorthand_assign < 0) errors->shorthand_assign = tok_.start;
      prop->b = parse_maybe_default(start, copy_node(key));
    } else {
      prop->b = copy_node(key);
    }
    prop->op = static_cast<std::uint8_t>(PropertyKind::Init);
    prop->flags |= Node::kShorthand;
    return prop->b != nullptr;
  }
  return unexpected();
}

// Only a plain `key: value` property named `__proto__`, written as a name or a string, counts. So
// `{__proto__: 1, "__proto__": 2}` fails on the second key. With an errors object the error is
// deferred, since the object may still become a pattern, where duplicates are allowed.
bool Parser::check_prop_clash(const Node* prop, bool* has_proto, DestructuringErrors* errors) {
  if (prop->kind == NodeKind::SpreadElement) return true;
  if (prop->flags & (Node::kComputed | Node::kMethod | Node::kShorthand)) return true;
  const Node* key = prop->a;
  if (key->kind != NodeKind::Identifier && key->kind != NodeKind::StringLiteral) return true;
  if (key->str != "__proto__" || prop->property_kind() != PropertyKind::Init) return true;
  if (*has_proto) {
    if (errors != nullptr) {
      if (errors->double_proto < 0) errors->double_proto = key->start;
    } else {
      return raise(key->start, "Redefinition of __proto__ property");
    }
  }
  *has_proto = true;
  return true;
}

// Expects the current token to be `(`. The method gets its own function scope in which `super` is
// allowed, and `super(...)` too when allow_direct_super is set. The caller's yield and await
// positions are saved around the parameters and body. The node's list holds the parameters, which
// the getter and setter checks count.
const Node* Parser::parse_method(bool is_generator, bool is_async, bool allow_direct_super) {
  Node* node = make(NodeKind::FunctionExpression, tok_.start);
  if (is_generator) node->flags |= Node::kGenerator;
  if (is_async) node->flags |= Node::kAsync;
  const std::uint32_t old_yield = yield_pos_, old_await = await_pos_,
                      old_await_ident = await_ident_pos_;
  yield_pos_ = await_pos_ = await_ident_pos_ = 0;
  enter_scope(function_flags(is_async, is_generator) | kScopeSuper |
              (allow_direct_super ? kScopeDirectSuper : 0));
  TRY_N(expect(Tok::ParenL));
  NodeList params;
  TRY_N(parse_binding_list(Tok::ParenR, false, true, &params));
  set_list(node, params);
  TRY_N(check_yield_await_in_default_params());
  TRY_N(parse_function_body(node, params, false, ForInit::No));
  yield_pos_ = old_yield;
  await_pos_ = old_await;
  await_ident_pos_ = old_await_ident;
  return finish(node);
}

// The arrow's scope is entered before the parameters are converted. The parsed expressions become
// patterns, so `(a = 1, {b})` turns into a default and an object pattern. The caller's yield and
// await positions are restored after the body.
const Node* Parser::parse_arrow_expression(std::uint32_t start, NodeList params, bool is_async,
                                           ForInit for_init) {
  const std::uint32_t old_yield = yield_pos_, old_await = await_pos_,
                      old_await_ident = await_ident_pos_;
  enter_scope(function_flags(is_async, false) | kScopeArrow);
  Node* node = make(NodeKind::ArrowFunctionExpression, start);
  if (is_async) node->flags |= Node::kAsync;
  yield_pos_ = await_pos_ = await_ident_pos_ = 0;
  TRY_N(to_assignable_list(params, true));
  set_list(node, params);
  TRY_N(parse_function_body(node, params, true, for_init));
  yield_pos_ = old_yield;
  await_pos_ = old_await;
  await_ident_pos_ = old_await_ident;
  return finish(node);
}

// An expression body is one assignment expression, and the parameters are checked after it. For a
// block body, a "use strict" directive is rejected when the parameters are not simple. Labels from
// outside are hidden by moving labels_base_, and the function's own name, if any, is checked as an
// outer binding.
bool Parser::parse_function_body(Node* node, NodeList params, bool is_arrow, ForInit for_init) {
  if (is_arrow && !is(Tok::BraceL)) {
    const Node* body = parse_maybe_assign(for_init, nullptr);
    if (body == nullptr) return false;
    node->b = body;
    node->flags |= Node::kExpressionBody;
    if (!check_params(params)) return false;
  } else {
    if (!is_simple_param_list(params) && strict_directive(tok_.end)) {
      return raise(node->start,
                   "Illegal 'use strict' directive in function with non-simple parameter list");
    }
    const std::size_t old_labels_base = labels_base_;
    labels_base_ = labels_.size();
    if (!check_params(params)) return false;
    if (node->a != nullptr && !check_lval_simple(node->a, Bind::Outside)) return false;
    if (!parse_block(false)) return false;
    labels_.resize(labels_base_);
    labels_base_ = old_labels_base;
    // After the block body of an arrow function a `/` starts a regular expression.
    if (is_arrow && !reread_slash_as_regex()) return false;
  }
  exit_scope();
  return !has_error_;
}

// A comma with no element, allowed only when allow_empty is set, becomes a zero-width Hole at the
// comma. A trailing comma ends the list without adding a hole. So `[a,,]` holds `a` and one hole,
// and `[a,]` holds `a` alone. A comma after a spread is recorded for the case where the list later
// becomes a pattern.
bool Parser::parse_expr_list(Tok close, bool allow_trailing_comma, bool allow_empty,
                             DestructuringErrors* errors, NodeList* out) {
  const std::size_t base = scratch_.size();
  bool first = true;
  while (!eat(close)) {
    if (!first) {
      if (!expect(Tok::Comma)) {
        scratch_.resize(base);
        return false;
      }
      if (allow_trailing_comma && eat(close)) break;
    } else {
      first = false;
    }
    const Node* element;
    if (allow_empty && is(Tok::Comma)) {
      Node* hole = make(NodeKind::Hole, tok_.start);
      hole->end = tok_.start;
      element = hole;
    } else if (is(Tok::Ellipsis)) {
      element = parse_spread(errors);
      if (element != nullptr && errors != nullptr && is(Tok::Comma) && errors->trailing_comma < 0) {
        errors->trailing_comma = tok_.start;
      }
    } else {
      element = parse_maybe_assign(ForInit::No, errors);
    }
    if (element == nullptr) {
      scratch_.resize(base);
      return false;
    }
    scratch_.push_back(element);
  }
  *out = take_list(base);
  // Even a complete list reports failure if any error has been recorded along the way.
  return !has_error_;
}

const Node* Parser::parse_spread(DestructuringErrors* errors) {
  Node* node = make(NodeKind::SpreadElement, tok_.start);
  next();
  TRY_NODE(argument, parse_maybe_assign(ForInit::No, errors));
  node->a = argument;
  return finish(node);
}

// Liberal mode is used for property names: it allows keywords and escaped keywords and skips the
// reserved-word check. Otherwise the name must not be reserved, and the first `await` used as a
// name is recorded for the later async-parameter check. finish runs after next(), so the node ends
// at the name's last byte.
const Node* Parser::parse_ident(bool liberal) {
  if (!is(Tok::Name)) {
    unexpected();
    return nullptr;
  }
  Node* node = make(NodeKind::Identifier, tok_.start);
  node->str = tok_.value;
  next(liberal);
  TRY_N(finish(node));
  if (!liberal) {
    TRY_N(check_unreserved(node));
    if (node->str == "await" && await_ident_pos_ == 0) await_ident_pos_ = node->start;
  }
  return node;
}

const Node* Parser::parse_private_ident() {
  if (!is(Tok::PrivateName)) {
    unexpected();
    return nullptr;
  }
  Node* node = make(NodeKind::PrivateName, tok_.start);
  node->str = tok_.value;
  next();
  TRY_N(finish(node));
  // Use is recorded with its position on the innermost class's entry. Outside any class it is an
  // error at once.
  if (private_names_.empty()) {
    raise(node->start,
          "Private field '#" + std::string(node->str) + "' must be declared in an enclosing class");
    return nullptr;
  }
  private_names_.back().used.emplace_back(node->str, node->start);
  return node;
}

// The first `yield` position is recorded for the default-parameter check. `yield` has no argument
// before `;`, a line break, or a token that cannot start an expression (as in `yield)`). `yield*
// x` delegates.
const Node* Parser::parse_yield(ForInit for_init) {
  if (yield_pos_ == 0) yield_pos_ = tok_.start;
  Node* node = make(NodeKind::YieldExpression, tok_.start);
  next();
  if (is(Tok::Semi) || can_insert_semicolon() || (!is(Tok::Star) && !starts_expression())) {
    return finish(node);
  }
  if (eat(Tok::Star)) node->flags |= Node::kDelegate;
  TRY_NODE(argument, parse_maybe_assign(for_init, nullptr));
  node->a = argument;
  return finish(node);
}

// The first `await` position is recorded. The operand is parsed as a unary expression with
// saw_unary set, so `await a ** b` is rejected.
const Node* Parser::parse_await(ForInit for_init) {
  if (await_pos_ == 0) await_pos_ = tok_.start;
  Node* node = make(NodeKind::AwaitExpression, tok_.start);
  next();
  TRY_NODE(argument, parse_maybe_unary(nullptr, true, false, for_init));
  node->a = argument;
  return finish(node);
}

}  // namespace detail

Result<ParsedExpression> parse_expression(std::string_view text) {
  // Source positions are 32-bit, so texts longer than half their range are refused before parsing.
  if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
    return Error::expression(ExpressionErrorKind::ParseError,
                             "Parse error: Expression text is too long");
  }
  Arena arena;
  // Room for the copy of the text and a typical tree in one block.
  arena.reserve(text.size() * 2 + 512);
  // The tree's text views point into this copy, so the arena owns both the copy and the nodes.
  // ParsedExpression takes over all three together, keeping the views valid for as long as the
  // result lives.
  std::string_view source = arena.copy(text);
  detail::Parser parser(source, arena);
  const Node* root = parser.parse_top();
  if (root == nullptr) {
    // The message carries the first error's "(line:column)" from error_text.
    return Error::expression(ExpressionErrorKind::ParseError,
                             "Parse error: " + parser.error_text());
  }
  return ParsedExpression(std::move(arena), source, root);
}

}  // namespace korvel::evaluator
