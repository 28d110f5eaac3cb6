// Statements, functions and classes: validated in full, kept only as far as the
// expression tree needs them (a function keeps its parameters, a class its name and base).
#include <algorithm>

#include "evaluator/parser_impl.h"

namespace korvel::evaluator::detail {

namespace {

// Lists the two words that, right after `let` or `using`, make that word part of a relational
// expression instead of a declaration, as in `let in obj` or `using instanceof C`.
bool is_keyword_relational(std::string_view word) {
  return word == "in" || word == "instanceof";
}

}  // namespace

// Scans raw source from `at` without producing a token. It reports through `newline` whether a
// line break was crossed, so the lookahead helpers below can peek past the current token without
// disturbing the token stream.
std::uint32_t Parser::skip_space_raw(std::uint32_t at, bool* newline) const {
  return lexer_.skip_space_from(at, newline);
}

// Decides whether the current `let` starts a lexical declaration by peeking at the raw source
// after it. A following `[` or backslash counts in any position. `{` or an identifier counts only
// outside single-statement positions. For an identifier, the words `in` and `instanceof` keep
// `let` as a plain identifier, e.g. `let in o`.
bool Parser::is_let(bool in_single_statement) const {
  if (!is_contextual("let")) return false;
  bool newline = false;
  std::uint32_t next = skip_space_raw(tok_.end, &newline);
  // Nothing after `let` means it is an ordinary identifier reference.
  if (next >= src_.size()) return false;
  const char ch = src_[next];
  // A backslash begins an escaped identifier; it is accepted without decoding the escape.
  if (ch == '[' || ch == '\\') return true;
  if (in_single_statement) return false;
  if (ch == '{') return true;
  std::uint32_t length;
  std::uint32_t cp = lexer_.code_point_at(next, &length);
  // Any other character, such as `=` or `(`, leaves `let` as an identifier.
  if (!is_identifier_start(cp)) return false;
  const std::uint32_t start = next;
  while (next < src_.size()) {
    cp = lexer_.code_point_at(next, &length);
    // An escape inside the following word settles the question as a declaration without comparing
    // the word against the relational keywords.
    if (cp == '\\') return true;
    if (!is_identifier_part(cp)) break;
    next += length;
  }
  return !is_keyword_relational(src_.substr(start, next - start));
}

// True only for `async` followed on the same line by the whole word `function`. A line break in
// between leaves `async` as an identifier expression. A longer word such as `functional` is
// rejected by checking the code point after the eight letters.
bool Parser::is_async_function() const {
  if (!is_contextual("async")) return false;
  bool newline = false;
  std::uint32_t next = skip_space_raw(tok_.end, &newline);
  if (newline || src_.substr(next, 8) != "function") return false;
  // When `function` ends exactly at the end of source, there is no following code point to
  // inspect.
  if (next + 8 == src_.size()) return true;
  std::uint32_t length;
  std::uint32_t after = lexer_.code_point_at(next + 8, &length);
  return !(is_identifier_part(after) || after == '\\');
}

// Recognises `using <id>`, or `await using <id>` when `is_await_using` is set, with each part on
// the same line. The identifier must not be `in` or `instanceof`. Inside a for head, `using of` is
// a declaration only when `=` follows, so `for (using of xs)` iterates over a variable named
// `using`.
bool Parser::is_using_keyword(bool is_await_using, bool is_for) const {
  if (!is_contextual(is_await_using ? "await" : "using")) return false;
  bool newline = false;
  std::uint32_t next = skip_space_raw(tok_.end, &newline);
  if (newline) return false;
  std::uint32_t length;
  if (is_await_using) {
    const std::uint32_t using_end = next + 5;
    // `using` must be followed by more input and must not run on into a longer word, e.g. `await
    // usingX` is rejected.
    if (src_.substr(next, 5) != "using" || using_end >= src_.size()) return false;
    std::uint32_t after = lexer_.code_point_at(using_end, &length);
    if (is_identifier_part(after) || after == '\\') return false;
    bool newline_after = false;
    next = skip_space_raw(using_end, &newline_after);
    if (newline_after) return false;
  }
  std::uint32_t ch = lexer_.code_point_at(next, &length);
  if (!is_identifier_start(ch) && ch != '\\') return false;
  const std::uint32_t id_start = next;
  while (next < src_.size()) {
    ch = lexer_.code_point_at(next, &length);
    if (ch == '\\') return true;
    if (!is_identifier_part(ch)) break;
    next += length;
  }
  const std::string_view id = src_.substr(id_start, next - id_start);
  if (is_keyword_relational(id)) return false;
  // Only the plain `using` form has this ambiguity; `await using of` is always read as a
  // declaration.
  if (is_for && !is_await_using && id == "of") {
    bool ignored = false;
    next = skip_space_raw(next, &ignored);
    if (next >= src_.size() || src_[next] != '=') return false;
    // `==`, `===` and `=>` after `of` continue an expression rather than start an initializer,
    // e.g. `using of => 1` is not a declaration.
    if (next + 1 < src_.size() && (src_[next + 1] == '=' || src_[next + 1] == '>')) return false;
  }
  return true;
}

// Whether the directive prologue starting at `at` holds "use strict".
bool Parser::strict_directive(std::uint32_t at) const {
  // Walks the string-literal statements at the start of a body one at a time and stops with false
  // at the first token that is not a quote. Literal content is compared raw, so an escaped
  // spelling of the directive does not match.
  for (;;) {
    bool ignored = false;
    at = skip_space_raw(at, &ignored);
    if (at >= src_.size() || (src_[at] != '\'' && src_[at] != '"')) return false;
    const char quote = src_[at];
    std::uint32_t end = at + 1;
    // A backslash skips two characters so that an escaped quote does not end the literal.
    while (end < src_.size() && src_[end] != quote)
      end += src_[end] == '\\' ? 2 : 1;
    // An unterminated literal is not a directive.
    if (end >= src_.size()) return false;
    const std::string_view content = src_.substr(at + 1, end - at - 1);
    const std::uint32_t after = end + 1;
    // The literal counts as a directive only if it ends its own expression statement. It does when
    // followed by `;`, `}`, or end of input. On the same line, anything else continues the
    // expression. On a later line, a character that can only continue an expression, e.g. `"use
    // strict"\n.length`, also disqualifies it.
    if (content == "use strict") {
      bool newline = false;
      const std::uint32_t stop = skip_space_raw(after, &newline);
      if (stop >= src_.size()) return true;
      const char next = src_[stop];
      const char next2 = stop + 1 < src_.size() ? src_[stop + 1] : '\0';
      if (next == ';' || next == '}') return true;
      if (!newline) return false;
      if (std::string_view("(`.[/*%<>=,?^&").find(next) != std::string_view::npos) return false;
      // `++` or `--` on the next line starts a new statement, while a single `+` or `-` would
      // continue the expression.
      if ((next == '+' || next == '-') && next2 != next) return false;
      // `!=` continues the expression, but a lone `!` starts a new statement.
      if (next == '!' && next2 == '=') return false;
      if (next == 'i') {
        std::uint32_t word_end = stop;
        // Reads at most 11 code points: enough for `instanceof` (10) plus one more, so that a
        // longer word such as `instanceofX` is not mistaken for the keyword.
        while (word_end < src_.size() && word_end < stop + 11) {
          std::uint32_t length;
          std::uint32_t cp = lexer_.code_point_at(word_end, &length);
          if (!is_identifier_part(cp)) break;
          word_end += length;
        }
        if (is_keyword_relational(src_.substr(stop, word_end - stop))) return false;
      }
      return true;
    }
    // A different directive is skipped together with one optional semicolon, and the scan moves on
    // to the next literal.
    at = skip_space_raw(after, &ignored);
    if (at < src_.size() && src_[at] == ';') ++at;
  }
}

// Parses one statement and returns false once an error has been raised. `in_single_statement`
// marks bodies of if, loops and labels, where lexical, function and class declarations are
// rejected. `DepthGuard` bounds recursion, and `statement_start_` records where this statement
// began.
bool Parser::parse_statement(bool in_single_statement) {
  DepthGuard guard(*this);
  if (!guard.ok()) return false;
  const std::uint32_t start = tok_.start;
  statement_start_ = start;

  // Checked before the keyword switch because `let` arrives as a plain name token.
  if (is_let(in_single_statement)) {
    if (in_single_statement) return unexpected();
    next();
    VarInfo info;
    return parse_var(false, "let", &info) && semicolon();
  }
  if (is(Tok::BraceL)) return parse_block(true);
  if (is(Tok::Semi)) {
    next();
    return !has_error_;
  }
  if (is(Tok::Name)) {
    switch (tok_.keyword) {
      case Kw::Break:
      case Kw::Continue:
        return parse_break_continue(tok_.keyword == Kw::Break);
      case Kw::Debugger:
        next();
        return semicolon();
      case Kw::Do: {
        next();
        // An unnamed label of kind 1 marks the body as a loop, so unlabeled break and continue
        // inside it are accepted. It is popped once the body is parsed.
        labels_.push_back(Label{{}, 1, 0});
        if (!parse_statement(true)) return false;
        labels_.pop_back();
        if (!is_kw(Kw::While)) return unexpected();
        next();
        if (!parse_paren_expression()) return false;
        // The semicolon after `do ... while (x)` is optional, so it is eaten if present rather
        // than required.
        eat(Tok::Semi);
        return !has_error_;
      }
      case Kw::For:
        return parse_for();
      case Kw::Function:
        if (in_single_statement) return unexpected();
        next();
        return parse_function(start, true, false, false, ForInit::No) != nullptr;
      case Kw::Class:
        if (in_single_statement) return unexpected();
        return parse_class(start, true) != nullptr;
      case Kw::If:
        next();
        if (!parse_paren_expression() || !parse_statement(true)) return false;
        if (eat_kw(Kw::Else)) return parse_statement(true);
        return !has_error_;
      case Kw::Return:
        if (!in_function()) return raise(tok_.start, "'return' outside of function");
        next();
        // A bare `return` ends at a semicolon or at any point where a semicolon may be inserted.
        if (eat(Tok::Semi) || can_insert_semicolon()) return !has_error_;
        return parse_expression(ForInit::No, nullptr) != nullptr && semicolon();
      case Kw::Switch:
        return parse_switch();
      case Kw::Throw:
        next();
        // The thrown expression must start on the same line as `throw`.
        if (tok_.newline_before) return raise(last_tok_end_, "Illegal newline after throw");
        return parse_expression(ForInit::No, nullptr) != nullptr && semicolon();
      case Kw::Try:
        return parse_try();
      case Kw::Const:
      case Kw::Var: {
        const bool is_var = tok_.keyword == Kw::Var;
        // `var` is still allowed in single-statement position, e.g. `if (a) var b;`, but `const`
        // is not.
        if (in_single_statement && !is_var) return unexpected();
        next();
        VarInfo info;
        return parse_var(false, is_var ? "var" : "const", &info) && semicolon();
      }
      case Kw::While:
        next();
        if (!parse_paren_expression()) return false;
        labels_.push_back(Label{{}, 1, 0});
        if (!parse_statement(true)) return false;
        labels_.pop_back();
        return !has_error_;
      case Kw::With:
        // `with` is rejected unconditionally because the code is parsed as strict.
        return raise(tok_.start, "'with' in strict mode");
      case Kw::Export:
        return raise(tok_.start, "'import' and 'export' may only appear at the top level");
      case Kw::Import: {
        bool ignored = false;
        const std::uint32_t after = skip_space_raw(tok_.end, &ignored);
        // `import(` and `import.` begin expressions, such as dynamic import or `import.meta`, and
        // are therefore allowed here; any other `import` is rejected.
        if (after < src_.size() && (src_[after] == '(' || src_[after] == '.')) {
          return parse_expression(ForInit::No, nullptr) != nullptr && semicolon();
        }
        return raise(tok_.start, "'import' and 'export' may only appear at the top level");
      }
      default:
        break;
    }
  }

  // Checked after the switch because `async` is a plain name with no keyword. The two `next()`
  // calls consume `async` and `function`.
  if (is_async_function()) {
    if (in_single_statement) return unexpected();
    next();
    next();
    return parse_function(start, true, false, true, ForInit::No) != nullptr;
  }
  // The `await using` form is tried first, and plain `using` only if it fails.
  const bool await_using = is_using_keyword(true, false);
  if (await_using || is_using_keyword(false, false)) {
    // `kScopeSwitch` is set only on the scope entered directly for a switch body. A using
    // declaration bare in a case clause is rejected, but one inside a nested block opens a fresh
    // scope and is allowed.
    if (scopes_.back().flags & kScopeSwitch) {
      return raise(tok_.start,
                   "Using declaration cannot appear in the top level when source type is `script` "
                   "or in the bare case statement");
    }
    if (in_single_statement) {
      return raise(tok_.start, "Using declaration is not allowed in single-statement positions");
    }
    if (await_using) {
      if (!can_await()) {
        return raise(tok_.start, "Await using cannot appear outside of async function");
      }
      next();
    }
    next();
    VarInfo info;
    return parse_var(false, await_using ? "await using" : "using", &info) && semicolon();
  }

  // The leading name is captured before the expression parse advances `tok_`. A label is
  // recognised only when the whole expression is that single identifier and a colon follows, e.g.
  // `a: x` but not `(a): x`.
  const bool starts_with_name = is_name();
  const std::string_view maybe_name = tok_.value;
  const Node* expr = parse_expression(ForInit::No, nullptr);
  if (expr == nullptr) return false;
  if (starts_with_name && expr->kind == NodeKind::Identifier && eat(Tok::Colon)) {
    return parse_labeled_statement(maybe_name, expr, start);
  }
  return semicolon();
}

bool Parser::parse_paren_expression() {
  return expect(Tok::ParenL) && parse_expression(ForInit::No, nullptr) != nullptr &&
         expect(Tok::ParenR);
}

// With `new_scope` false the block shares a scope the caller already entered, as the catch clause
// does so that its parameter and body share one scope.
bool Parser::parse_block(bool new_scope) {
  if (!expect(Tok::BraceL)) return false;
  if (new_scope) enter_scope(0);
  while (!is(Tok::BraceR)) {
    if (!parse_statement(false)) return false;
  }
  next();
  if (new_scope) exit_scope();
  return !has_error_;
}

// Resolves break or continue against `labels_`, starting at `labels_base_` so that a class static
// block cannot reach labels outside it. Unlabeled break needs an enclosing loop or switch, and
// unlabeled continue needs a loop. A labeled break may target any label, e.g. `a: { break a; }`,
// while labeled continue needs a loop label.
bool Parser::parse_break_continue(bool is_break) {
  const std::uint32_t start = tok_.start;
  next();
  std::string_view label;
  bool has_label = false;
  if (eat(Tok::Semi) || can_insert_semicolon()) {
    // no label
  } else if (!is_name()) {
    return unexpected();
  } else {
    const Node* ident = parse_ident(true);
    if (ident == nullptr) return false;
    label = ident->str;
    has_label = true;
    if (!semicolon()) return false;
  }
  for (std::size_t i = labels_base_; i < labels_.size(); ++i) {
    const Label& entry = labels_[i];
    if (!has_label || entry.name == label) {
      if (entry.kind != 0 && (is_break || entry.kind == 1)) return true;
      if (has_label && is_break) return true;
    }
  }
  return raise(start, is_break ? "Unsyntactic break" : "Unsyntactic continue");
}

// Pushes the loop label and a scope before the head so that declarations in the head belong to the
// loop; `parse_for_rest` or `parse_for_in` pops both. `await_at` keeps the position of `for await`
// so that it can be reported if the loop turns out not to be for-of.
bool Parser::parse_for() {
  next();
  std::int64_t await_at = -1;
  if (can_await() && eat_contextual("await")) await_at = last_tok_start_;
  labels_.push_back(Label{{}, 1, 0});
  enter_scope(0);
  if (!expect(Tok::ParenL)) return false;
  if (is(Tok::Semi)) {
    if (await_at > -1) return unexpected_at(static_cast<std::uint32_t>(await_at));
    return parse_for_rest();
  }
  // Passes false so that forms like `let {` are accepted as declarations in a head.
  const bool let_declaration = is_let(false);
  if (is_kw(Kw::Var) || is_kw(Kw::Const) || let_declaration) {
    const std::string_view kind = let_declaration ? "let" : is_kw(Kw::Var) ? "var" : "const";
    next();
    VarInfo info;
    if (!parse_var(true, kind, &info)) return false;
    return parse_for_after_init(info, await_at);
  }
  // Records a `let` that was not taken as a declaration, e.g. `for (let.x of y)`, so that a for-of
  // with such a left side can be rejected below.
  const bool starts_with_let = is_contextual("let");
  const bool using_declaration = is_using_keyword(false, true);
  const bool await_using = !using_declaration && is_using_keyword(true, true);
  if (using_declaration || await_using) {
    next();
    if (await_using) {
      if (!can_await()) {
        return raise(tok_.start, "Await using cannot appear outside of async function");
      }
      next();
    }
    VarInfo info;
    if (!parse_var(true, await_using ? "await using" : "using", &info)) return false;
    return parse_for_after_init(info, await_at);
  }
  const bool contains_escape = tok_.escaped;
  DestructuringErrors errors;
  const std::uint32_t init_pos = tok_.start;
  // After `for await` only a for-of may follow, so the left side is parsed as a subscript
  // expression rather than a full expression.
  const Node* init = await_at > -1 ? parse_expr_subscripts(&errors, ForInit::Await)
                                   : parse_expression(ForInit::Yes, &errors);
  if (init == nullptr) return false;
  const bool is_for_of = !is_kw(Kw::In) && is_contextual("of");
  if (is_kw(Kw::In) || is_for_of) {
    if (await_at > -1) {
      if (is_kw(Kw::In)) return unexpected_at(static_cast<std::uint32_t>(await_at));
    } else if (is_for_of && init->start == init_pos && !contains_escape &&
               init->kind == NodeKind::Identifier && init->str == "async") {
      return unexpected();
    }
    if (starts_with_let && is_for_of) {
      return raise(init->start, "The left-hand side of a for-of loop may not start with 'let'.");
    }
    // Converts the expression into an assignment target, e.g. an array literal `[a, b]` into a
    // destructuring pattern, before checking it.
    if (!to_assignable(init, false, &errors) || !check_lval_pattern(init)) return false;
    return parse_for_in(nullptr);
  }
  // For a classic loop, destructuring errors that only a pattern could have excused are reported
  // now.
  if (!check_expression_errors(&errors)) return false;
  if (await_at > -1) return unexpected_at(static_cast<std::uint32_t>(await_at));
  return parse_for_rest();
}

bool Parser::parse_for_after_init(const VarInfo& info, std::int64_t await_at) {
  // Only a single declarator may feed for-in or for-of. `for (var a, b of x)` falls through to the
  // classic path, which then fails expecting `;`.
  if ((is_kw(Kw::In) || is_contextual("of")) && info.count == 1) {
    if (is_kw(Kw::In)) {
      // A using declaration without an initializer is rejected in for-in; one with an initializer
      // reaches `parse_for_in`, which rejects any initializer.
      if ((info.kind == "using" || info.kind == "await using") && !info.first_has_init) {
        return raise(tok_.start, "Using declaration is not allowed in for-in loops");
      }
      if (await_at > -1) return unexpected_at(static_cast<std::uint32_t>(await_at));
    }
    return parse_for_in(&info);
  }
  if (await_at > -1) return unexpected_at(static_cast<std::uint32_t>(await_at));
  return parse_for_rest();
}

// Finishes a three-part loop after its initializer; the test and the update are each optional. It
// closes the scope and the loop label opened by `parse_for`.
bool Parser::parse_for_rest() {
  if (!expect(Tok::Semi)) return false;
  if (!is(Tok::Semi) && parse_expression(ForInit::No, nullptr) == nullptr) return false;
  if (!expect(Tok::Semi)) return false;
  if (!is(Tok::ParenR) && parse_expression(ForInit::No, nullptr) == nullptr) return false;
  if (!expect(Tok::ParenR) || !parse_statement(true)) return false;
  exit_scope();
  labels_.pop_back();
  return !has_error_;
}

// `declaration` is null when the left side is an expression rather than a declaration. The right
// side of for-in is a full expression, while for-of takes only an assignment expression, so `for
// (x of a, b)` fails at the comma.
bool Parser::parse_for_in(const VarInfo* declaration) {
  const bool is_for_in = is_kw(Kw::In);
  next();
  if (declaration != nullptr && declaration->first_has_init) {
    return raise(declaration->start,
                 is_for_in ? "for-in loop variable declaration may not have an initializer"
                           : "for-of loop variable declaration may not have an initializer");
  }
  const Node* right =
      is_for_in ? parse_expression(ForInit::No, nullptr) : parse_maybe_assign(ForInit::No, nullptr);
  if (right == nullptr || !expect(Tok::ParenR) || !parse_statement(true)) return false;
  exit_scope();
  labels_.pop_back();
  return !has_error_;
}

// Parses comma-separated declarators and fills `info`. `start` is the keyword just consumed by the
// caller, and `count` and `first_has_init` are what the for-head checks use. Using declarations
// allow only plain identifiers. Const, using and pattern declarators need an initializer except in
// a for-in/of head, e.g. `const x;` fails while `for (const x of xs)` passes.
bool Parser::parse_var(bool is_for, std::string_view kind, VarInfo* info) {
  info->start = last_tok_start_;
  info->kind = kind;
  const bool is_using = kind == "using" || kind == "await using";
  for (;;) {
    const Node* id = is_using ? parse_ident(false) : parse_binding_atom();
    if (id == nullptr) return false;
    if (!check_lval_pattern(id, kind == "var" ? Bind::Var : Bind::Lexical)) return false;
    bool has_init = false;
    if (eat(Tok::Eq)) {
      if (parse_maybe_assign(is_for ? ForInit::Yes : ForInit::No, nullptr) == nullptr) {
        return false;
      }
      has_init = true;
    } else if ((kind == "const" || is_using || id->kind != NodeKind::Identifier) &&
               !(is_for && (is_kw(Kw::In) || is_contextual("of")))) {
      return raise(last_tok_end_,
                   id->kind != NodeKind::Identifier
                       ? "Complex binding patterns require an initialization value"
                       : "Missing initializer in " + std::string(kind) + " declaration");
    }
    // Only the first declarator's initializer is recorded, since for-in/of accept a single
    // declarator anyway.
    if (info->count == 0) info->first_has_init = has_init;
    ++info->count;
    if (!eat(Tok::Comma)) break;
  }
  return !has_error_;
}

// The switch label has kind 2, so unlabeled break may target it but continue may not. Statements
// before the first case or default are rejected, and a second default is an error.
bool Parser::parse_switch() {
  next();
  if (!parse_paren_expression() || !expect(Tok::BraceL)) return false;
  labels_.push_back(Label{{}, 2, 0});
  enter_scope(kScopeSwitch);
  bool saw_default = false, in_case = false;
  while (!is(Tok::BraceR)) {
    if (is_kw(Kw::Case) || is_kw(Kw::Default)) {
      const bool is_case = is_kw(Kw::Case);
      next();
      if (is_case) {
        if (parse_expression(ForInit::No, nullptr) == nullptr) return false;
      } else {
        if (saw_default) return raise(last_tok_start_, "Multiple default clauses");
        saw_default = true;
      }
      if (!expect(Tok::Colon)) return false;
      in_case = true;
    } else {
      if (!in_case) return unexpected();
      if (!parse_statement(false)) return false;
    }
  }
  exit_scope();
  next();
  labels_.pop_back();
  return !has_error_;
}

// The catch scope is entered before its body and the body is parsed without a new scope, so
// parameter and body share one scope. A plain identifier parameter uses the simple-catch binding
// rules, and `catch {` without a parameter still gets a scope.
bool Parser::parse_try() {
  const std::uint32_t start = tok_.start;
  next();
  if (!parse_block(true)) return false;
  bool has_handler = false, has_finalizer = false;
  if (is_kw(Kw::Catch)) {
    next();
    if (eat(Tok::ParenL)) {
      const Node* param = parse_binding_atom();
      if (param == nullptr) return false;
      const bool simple = param->kind == NodeKind::Identifier;
      enter_scope(simple ? kScopeSimpleCatch : 0);
      if (!check_lval_pattern(param, simple ? Bind::SimpleCatch : Bind::Lexical)) return false;
      if (!expect(Tok::ParenR)) return false;
    } else {
      enter_scope(0);
    }
    if (!parse_block(false)) return false;
    exit_scope();
    has_handler = true;
  }
  if (eat_kw(Kw::Finally)) {
    if (!parse_block(true)) return false;
    has_finalizer = true;
  }
  if (!has_handler && !has_finalizer) return raise(start, "Missing catch or finally clause");
  return !has_error_;
}

// Rejects a label name already in use among the reachable enclosing labels. The label kind comes
// from the token after the colon: a loop gives 1, a switch 2, anything else 0.
bool Parser::parse_labeled_statement(std::string_view name, const Node* expr, std::uint32_t start) {
  for (std::size_t i = labels_base_; i < labels_.size(); ++i) {
    if (!labels_[i].name.empty() && labels_[i].name == name) {
      return raise(expr->start, "Label '" + std::string(name) + "' is already declared");
    }
  }
  const std::uint8_t kind = (is_kw(Kw::Do) || is_kw(Kw::For) || is_kw(Kw::While)) ? 1
                            : is_kw(Kw::Switch)                                   ? 2
                                                                                  : 0;
  // Walks back over labels stacked on the same statement and moves them onto the real target. In
  // `a: b: while (x) continue a;`, label `a` first records the start of `b` with kind 0, then is
  // updated here to the loop start with kind 1, so `continue a` is accepted.
  for (std::size_t i = labels_.size(); i-- > labels_base_;) {
    if (labels_[i].statement_start == start) {
      labels_[i].statement_start = tok_.start;
      labels_[i].kind = kind;
    } else {
      break;
    }
  }
  labels_.push_back(Label{name, kind, tok_.start});
  if (!parse_statement(true)) return false;
  labels_.pop_back();
  return !has_error_;
}

// Parses the function after its `function` keyword has been consumed, storing the name in `a` and
// the parameters as the node's list. A declaration's name is bound in the enclosing scope,
// var-like when that scope is a function scope and lexical otherwise; with `hanging` set, the name
// is not bound and `*` is rejected. Yield and await positions are saved and cleared so that the
// parameter check sees only this function's parameters, then restored.
const Node* Parser::parse_function(std::uint32_t start, bool statement, bool hanging, bool is_async,
                                   ForInit for_init) {
  DepthGuard guard(*this);
  if (!guard.ok()) return nullptr;
  Node* node = make(NodeKind::FunctionExpression, start);
  if (is(Tok::Star) && hanging) {
    unexpected();
    return nullptr;
  }
  const bool is_generator = eat(Tok::Star);
  if (is_generator) node->flags |= Node::kGenerator;
  if (is_async) node->flags |= Node::kAsync;
  if (statement) {
    const Node* id = parse_ident(false);
    if (id == nullptr) return nullptr;
    node->a = id;
    if (!hanging && !check_lval_simple(
                        id, (scopes_.back().flags & kScopeFunction) ? Bind::Var : Bind::Lexical)) {
      return nullptr;
    }
  }
  const std::uint32_t old_yield = yield_pos_, old_await = await_pos_,
                      old_await_ident = await_ident_pos_;
  yield_pos_ = await_pos_ = await_ident_pos_ = 0;
  enter_scope(function_flags(is_async, is_generator));
  // An expression's own name is read after entering the function scope, so it belongs to that
  // scope rather than to the enclosing one.
  if (!statement && is_name()) {
    const Node* id = parse_ident(false);
    if (id == nullptr) return nullptr;
    node->a = id;
  }
  if (!expect(Tok::ParenL)) return nullptr;
  NodeList params;
  if (!parse_binding_list(Tok::ParenR, false, true, &params)) return nullptr;
  set_list(node, params);
  if (!check_yield_await_in_default_params()) return nullptr;
  if (!parse_function_body(node, params, false, for_init)) return nullptr;
  yield_pos_ = old_yield;
  await_pos_ = old_await;
  await_ident_pos_ = old_await_ident;
  return finish(node);
}

// Parses a class after its `class` keyword. A declaration needs a name, bound lexically. An
// expression's optional name may not be `eval` or `arguments`. A private-name frame is pushed for
// the body, and `exit_class_body` pops it and checks it. Whether a superclass is present decides
// if the constructor may call super.
const Node* Parser::parse_class(std::uint32_t start, bool is_statement) {
  DepthGuard guard(*this);
  if (!guard.ok()) return nullptr;
  next();
  Node* node = make(NodeKind::ClassExpression, start);
  if (is_name()) {
    const Node* id = parse_ident(false);
    if (id == nullptr) return nullptr;
    node->a = id;
    if (is_statement) {
      if (!check_lval_simple(id, Bind::Lexical)) return nullptr;
    } else if (id->str == "eval" || id->str == "arguments") {
      raise(id->start, "Binding " + std::string(id->str) + " in strict mode");
      return nullptr;
    }
  } else if (is_statement) {
    unexpected();
    return nullptr;
  }
  if (eat_kw(Kw::Extends)) {
    // The superclass is a left-hand-side expression, so `extends a.b()` parses but `extends a + b`
    // stops at the `+`.
    const Node* super_class = parse_expr_subscripts(nullptr, ForInit::No);
    if (super_class == nullptr) return nullptr;
    node->b = super_class;
  }
  private_names_.emplace_back();
  if (!expect(Tok::BraceL)) return nullptr;
  bool had_constructor = false;
  while (!is(Tok::BraceR)) {
    if (!parse_class_element(node->b != nullptr, &had_constructor)) return nullptr;
  }
  next();
  exit_class_body();
  if (has_error_) return nullptr;
  return finish(node);
}

// Reads the `static`, `async`, `*` and `get`/`set` modifiers in order. A modifier word not
// followed by an element name becomes the key itself, e.g. `static() {}` is a method named
// `static`. `async` followed by a line break ends as a field named `async`.
bool Parser::parse_class_element(bool constructor_allows_super, bool* had_constructor) {
  if (eat(Tok::Semi)) return true;
  const std::uint32_t start = tok_.start;
  std::string_view key_name;
  bool is_generator = false, is_async = false, is_static = false;
  std::string_view kind = "method";
  auto is_element_name_start = [&] {
    return is(Tok::Name) || is(Tok::PrivateName) || is(Tok::Num) || is(Tok::BigInt) ||
           is(Tok::String) || is(Tok::BracketL);
  };
  if (eat_contextual("static")) {
    // `static {` opens a static initialization block instead of an element.
    if (eat(Tok::BraceL)) return parse_class_static_block();
    if (is_element_name_start() || is(Tok::Star)) {
      is_static = true;
    } else {
      key_name = "static";
    }
  }
  if (key_name.empty() && eat_contextual("async")) {
    if ((is_element_name_start() || is(Tok::Star)) && !can_insert_semicolon()) {
      is_async = true;
    } else {
      key_name = "async";
    }
  }
  if (key_name.empty() && eat(Tok::Star)) is_generator = true;
  if (key_name.empty() && !is_async && !is_generator) {
    const std::string_view last_value = tok_.value;
    if (eat_contextual("get") || eat_contextual("set")) {
      if (is_element_name_start()) {
        // `last_value` was captured before the word was eaten, so `kind` becomes `get` or `set`.
        kind = last_value;
      } else {
        key_name = last_value;
      }
    }
  }

  Node* element = make(NodeKind::Property, start);
  if (!key_name.empty()) {
    // The key is rebuilt from the modifier word already consumed, using the last token's
    // positions.
    Node* key = make(NodeKind::Identifier, last_tok_start_);
    key->str = key_name;
    key->end = last_tok_end_;
    element->a = key;
  } else if (is(Tok::PrivateName)) {
    if (tok_.value == "constructor") {
      return raise(tok_.start, "Classes can't have an element named '#constructor'");
    }
    const Node* key = parse_private_ident();
    if (key == nullptr) return false;
    element->a = key;
    element->key_kind = static_cast<std::uint8_t>(PropertyKeyKind::Private);
  } else if (!parse_property_name(element)) {
    return false;
  }
  const Node* key = element->a;
  const bool computed = element->has_flag(Node::kComputed);
  // Matches only non-computed identifier or string keys: `'constructor'() {}` is the constructor,
  // but `['constructor']() {}` is an ordinary method.
  auto key_is = [&](std::string_view name) {
    return !computed &&
           ((key->kind == NodeKind::Identifier || key->kind == NodeKind::StringLiteral) &&
            key->str == name);
  };

  bool is_constructor = false;
  bool is_accessor = kind != "method";
  // An element is a method if `(` follows its key or if any modifier was read; otherwise it is a
  // field.
  if (is(Tok::ParenL) || is_accessor || is_generator || is_async) {
    is_constructor = !is_static && key_is("constructor");
    if (is_constructor && is_accessor) {
      return raise(key->start, "Constructor can't have get/set modifier");
    }
    if (is_constructor) {
      if (is_generator) return raise(key->start, "Constructor can't be a generator");
      if (is_async) return raise(key->start, "Constructor can't be an async method");
    } else if (is_static && key_is("prototype")) {
      return raise(key->start, "Classes may not have a static property named prototype");
    }
    const Node* value =
        parse_method(is_generator, is_async, is_constructor && constructor_allows_super);
    if (value == nullptr) return false;
    // `count` is the method's parameter count.
    if (kind == "get" && value->count != 0) {
      return raise(value->start, "getter should have no params");
    }
    if (kind == "set" && value->count != 1) {
      return raise(value->start, "setter should have exactly one param");
    }
    if (kind == "set" && value->list[0]->kind == NodeKind::RestElement) {
      return raise(value->list[0]->start, "Setter cannot use rest params");
    }
  } else {
    if (key_is("constructor")) {
      return raise(key->start, "Classes can't have a field named 'constructor'");
    }
    if (is_static && key_is("prototype")) {
      return raise(key->start, "Classes can't have a static field named 'prototype'");
    }
    if (eat(Tok::Eq)) {
      enter_scope(kScopeClassFieldInit | kScopeSuper);
      if (parse_maybe_assign(ForInit::No, nullptr) == nullptr) return false;
      exit_scope();
    }
    if (!semicolon()) return false;
  }

  if (is_constructor) {
    if (*had_constructor) return raise(start, "Duplicate constructor in the same class");
    *had_constructor = true;
  } else if (key->kind == NodeKind::PrivateName) {
    // A getter and a setter of the same placement may share a name; nothing else may.
    std::string_view next_state = "true";
    if (kind == "get" || kind == "set") {
      next_state =
          is_static ? (kind == "get" ? "sget" : "sset") : (kind == "get" ? "iget" : "iset");
    }
    auto& declared = private_names_.back().declared;
    auto found = std::find_if(declared.begin(), declared.end(),
                              [&](const auto& entry) { return entry.first == key->str; });
    if (found == declared.end()) {
      declared.emplace_back(key->str, next_state);
    } else {
      const std::string_view current = found->second;
      const bool pair = (current == "iget" && next_state == "iset") ||
                        (current == "iset" && next_state == "iget") ||
                        (current == "sget" && next_state == "sset") ||
                        (current == "sset" && next_state == "sget");
      if (!pair) {
        return raise(key->start,
                     "Identifier '#" + std::string(key->str) + "' has already been declared");
      }
      found->second = "true";
    }
  }
  return !has_error_;
}

// Sets `labels_base_` to the current stack size so that labels outside the block are invisible
// inside it. It then truncates the stack back and restores the previous base.
bool Parser::parse_class_static_block() {
  const std::size_t old_labels_base = labels_base_;
  labels_base_ = labels_.size();
  enter_scope(kScopeClassStaticBlock | kScopeSuper);
  while (!is(Tok::BraceR)) {
    if (!parse_statement(false)) return false;
  }
  next();
  exit_scope();
  labels_.resize(labels_base_);
  labels_base_ = old_labels_base;
  return !has_error_;
}

// Pops the class's private-name frame. Each name used but not declared here is passed outward to
// the enclosing class's frame, because a nested class may use its outer class's private names. At
// the outermost class the first such name is reported at its use position and checking stops.
void Parser::exit_class_body() {
  PrivateNames names = std::move(private_names_.back());
  private_names_.pop_back();
  for (const auto& [name, pos] : names.used) {
    const bool declared =
        std::any_of(names.declared.begin(), names.declared.end(),
                    [&, n = name](const auto& entry) { return entry.first == n; });
    if (declared) continue;
    if (!private_names_.empty()) {
      private_names_.back().used.emplace_back(name, pos);
    } else {
      raise(pos,
            "Private field '#" + std::string(name) + "' must be declared in an enclosing class");
      return;
    }
  }
}

}  // namespace korvel::evaluator::detail
