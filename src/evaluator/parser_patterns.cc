// Patterns, scopes and the early errors of identifiers and assignment targets.
#include <algorithm>

#include "evaluator/parser_impl.h"

namespace korvel::evaluator::detail {

namespace {

// Reserved in strict code without being keywords.
bool is_strict_reserved(std::string_view name) {
  // Cheap rejection before the table search: the words run from 3 letters (let) to 10
  // (implements), and each starts with one of the letters in the switch.
  if (name.size() < 3 || name.size() > 10) return false;
  switch (name[0]) {
    case 'e':
    case 'a':
    case 'i':
    case 'l':
    case 'p':
    case 's':
    case 'y':
      break;
    default:
      return false;
  }
  static constexpr std::string_view kWords[] = {"enum",   "await",   "implements", "interface",
                                                "let",    "package", "private",    "protected",
                                                "public", "static",  "yield"};
  return std::find(std::begin(kWords), std::end(kWords), name) != std::end(kWords);
}

// Adds eval and arguments, which strict code forbids as binding or assignment targets; used by
// check_lval_simple.
bool is_strict_reserved_bind(std::string_view name) {
  if (name.size() < 3) return false;
  return is_strict_reserved(name) || name == "eval" || name == "arguments";
}

}  // namespace

// Rejects an identifier that the current context reserves, raising at its start. The checks run in
// order, so yield in a generator or await in an async function gets its own message before the
// generic keyword and reserved-word ones.
bool Parser::check_unreserved(const Node* ident) {
  const std::string_view name = ident->str;
  const std::uint32_t start = ident->start;
  if (in_generator() && name == "yield") {
    return raise(start, "Cannot use 'yield' as identifier inside a generator");
  }
  if (in_async() && name == "await") {
    return raise(start, "Cannot use 'await' as identifier inside an async function");
  }
  // An identifier that starts the statement and is followed by a colon is a label, so arguments:
  // is not treated as a use of arguments.
  const bool is_arguments = name == "arguments" && !(start == statement_start_ && is(Tok::Colon));
  // kScopeVar covers top, function and static-block scopes, so this rejects arguments when the
  // nearest non-arrow this-scope is a class field initializer, including from an arrow inside one.
  if (!(current_this_scope().flags & kScopeVar) && is_arguments) {
    return raise(start, "Cannot use 'arguments' in class field initializer");
  }
  if (in_class_static_block() && (is_arguments || name == "await")) {
    return raise(start,
                 "Cannot use " + std::string(name) + " in class static initialization block");
  }
  if (keyword_of(name) != Kw::None) {
    return raise(start, "Unexpected keyword '" + std::string(name) + "'");
  }
  if (is_strict_reserved(name)) {
    // await is in the strict-reserved table; outside an async function it gets this message
    // instead of the generic one.
    if (!in_async() && name == "await") {
      return raise(start, "Cannot use keyword 'await' outside an async function");
    }
    return raise(start, "The keyword '" + std::string(name) + "' is reserved");
  }
  return true;
}

// Rewrites an expression node into its pattern form in place once it is known to be an assignment
// or binding target, raising when it cannot be one. Only the top call receives errors; nested
// calls pass null, so pending destructuring errors are checked once.
bool Parser::to_assignable(const Node* node, bool is_binding, DestructuringErrors* errors) {
  switch (node->kind) {
    case NodeKind::Identifier:
      if (in_async() && node->str == "await") {
        return raise(node->start, "Cannot use 'await' as identifier inside an async function");
      }
      return true;
    case NodeKind::ObjectPattern:
    case NodeKind::ArrayPattern:
    case NodeKind::AssignmentPattern:
    case NodeKind::RestElement:
      return true;
    case NodeKind::ObjectExpression:
      mut(node)->kind = NodeKind::ObjectPattern;
      if (errors != nullptr && !check_pattern_errors(errors, true)) return false;
      // Each property is converted first, so a spread has become a RestElement before the check
      // below; ({...[a]} = x) then fails at the bracket, since an object rest must be a plain
      // target.
      for (const Node* prop : node->items()) {
        if (!to_assignable(prop, is_binding, nullptr)) return false;
        if (prop->kind == NodeKind::RestElement &&
            (prop->a->kind == NodeKind::ArrayPattern || prop->a->kind == NodeKind::ObjectPattern)) {
          return unexpected_at(prop->a->start);
        }
      }
      return true;
    case NodeKind::Property:
      if (node->property_kind() != PropertyKind::Init) {
        return raise(node->a->start, "Object pattern can't contain getter or setter");
      }
      return to_assignable(node->b, is_binding, nullptr);
    case NodeKind::ArrayExpression:
      mut(node)->kind = NodeKind::ArrayPattern;
      if (errors != nullptr && !check_pattern_errors(errors, true)) return false;
      // An array's elements go through to_assignable_list, which leaves holes as they are.
      return to_assignable_list(NodeList{const_cast<const Node**>(node->list), node->count},
                                is_binding);
    case NodeKind::SpreadElement:
      mut(node)->kind = NodeKind::RestElement;
      if (!to_assignable(node->a, is_binding, nullptr)) return false;
      // Checked after conversion, so [...a = 1] = x fails: the inner AssignmentExpression has just
      // become an AssignmentPattern.
      if (node->a->kind == NodeKind::AssignmentPattern) {
        return raise(node->a->start, "Rest elements cannot have a default value");
      }
      return true;
    case NodeKind::AssignmentExpression:
      // A compound operator cannot give a default, so [a += 1] = x is rejected at the end of a.
      if (node->assign_op() != AssignOp::Assign) {
        return raise(node->a->end, "Only '=' operator can be used for specifying default value.");
      }
      mut(node)->kind = NodeKind::AssignmentPattern;
      // op is cleared because a pattern has no operator; only the target side is converted, and
      // the default stays an expression.
      mut(node)->op = 0;
      return to_assignable(node->a, is_binding, nullptr);
    case NodeKind::ParenthesizedExpression:
      // Parentheses are looked through here; whether a parenthesized pattern is allowed is decided
      // by check_pattern_errors from the recorded positions.
      return to_assignable(node->a, is_binding, errors);
    case NodeKind::ChainExpression:
      return raise(node->start, "Optional chaining cannot appear in left-hand side");
    case NodeKind::MemberExpression:
      // A member expression can be assigned to, as in [o.x] = y, but never bound by a declaration.
      if (!is_binding) return true;
      [[fallthrough]];
    default:
      return raise(node->start, "Assigning to rvalue");
  }
}

bool Parser::to_assignable_list(NodeList list, bool is_binding) {
  for (std::uint32_t i = 0; i < list.count; ++i) {
    // Holes come from elisions such as the middle of [a, , b] and bind nothing.
    if (list.items[i]->kind == NodeKind::Hole) continue;
    if (!to_assignable(list.items[i], is_binding, nullptr)) return false;
  }
  return true;
}

// Expects the current token to be the ellipsis; next() consumes it before the target is read.
const Node* Parser::parse_rest_binding() {
  Node* node = make(NodeKind::RestElement, tok_.start);
  next();
  const Node* argument = parse_binding_atom();
  if (argument == nullptr) return nullptr;
  node->a = argument;
  return finish(node);
}

const Node* Parser::parse_binding_atom() {
  // Patterns can nest to any depth in the source, so each level counts against the depth limit.
  DepthGuard guard(*this);
  if (!guard.ok()) return nullptr;
  if (is(Tok::BracketL)) {
    Node* node = make(NodeKind::ArrayPattern, tok_.start);
    next();
    NodeList elements;
    if (!parse_binding_list(Tok::BracketR, true, true, &elements)) return nullptr;
    set_list(node, elements);
    return finish(node);
  }
  if (is(Tok::BraceL)) return parse_obj(true, nullptr);
  return parse_ident(false);
}

// Reads elements until close, which the loop consumes. For [a, , b] the second pass eats the first
// comma, sees another and pushes a Hole without consuming it, and the third pass eats that comma
// and reads b, giving three entries.
bool Parser::parse_binding_list(Tok close, bool allow_empty, bool allow_trailing_comma,
                                NodeList* out) {
  const std::size_t base = scratch_.size();
  // Every failure path truncates scratch_ to base, dropping this list's partial elements so an
  // enclosing list finds its own entries on top.
  auto fail = [&] {
    scratch_.resize(base);
    return false;
  };
  bool first = true;
  while (!eat(close)) {
    if (first) {
      first = false;
    } else if (!expect(Tok::Comma)) {
      return fail();
    }
    if (allow_empty && is(Tok::Comma)) {
      Node* hole = make(NodeKind::Hole, tok_.start);
      hole->end = tok_.start;
      scratch_.push_back(hole);
    } else if (allow_trailing_comma && is(close)) {
      next();
      break;
    } else if (is(Tok::Ellipsis)) {
      const Node* rest = parse_rest_binding();
      if (rest == nullptr) return fail();
      scratch_.push_back(rest);
      // A rest element must be last: only the closing token may follow it.
      if (is(Tok::Comma)) {
        raise(tok_.start, "Comma is not permitted after the rest element");
        return fail();
      }
      if (!expect(close)) return fail();
      break;
    } else {
      const Node* element = parse_maybe_default(tok_.start, nullptr);
      if (element == nullptr) return fail();
      scratch_.push_back(element);
    }
  }
  *out = take_list(base);
  // A false result also covers errors raised inside an element that still returned a node.
  return !has_error_;
}

// With left given, only the optional default is read; otherwise the target is parsed first. The
// default is one assignment expression, so in a = b = c it is b = c, and a comma ends it.
const Node* Parser::parse_maybe_default(std::uint32_t start, const Node* left) {
  if (left == nullptr) {
    left = parse_binding_atom();
    if (left == nullptr) return nullptr;
  }
  if (!eat(Tok::Eq)) return left;
  Node* node = make(NodeKind::AssignmentPattern, start);
  node->a = left;
  const Node* right = parse_maybe_assign(ForInit::No, nullptr);
  if (right == nullptr) return nullptr;
  node->b = right;
  return finish(node);
}

bool Parser::check_lval_simple(const Node* expr, Bind bind,
                               std::vector<std::string_view>* clashes) {
  const bool is_bind = bind != Bind::None;
  switch (expr->kind) {
    case NodeKind::Identifier:
      if (is_strict_reserved_bind(expr->str)) {
        return raise(expr->start, std::string(is_bind ? "Binding " : "Assigning to ") +
                                      std::string(expr->str) + " in strict mode");
      }
      if (is_bind) {
        if (bind == Bind::Lexical && expr->str == "let") {
          return raise(expr->start, "let is disallowed as a lexically bound name");
        }
        // clashes collects names across one parameter list, so function f(a, a) fails at the
        // second a.
        if (clashes != nullptr) {
          if (std::find(clashes->begin(), clashes->end(), expr->str) != clashes->end()) {
            return raise(expr->start, "Argument name clash");
          }
          clashes->push_back(expr->str);
        }
        // Outside names are checked but not recorded in any scope.
        if (bind != Bind::Outside) return declare_name(expr->str, bind, expr->start);
      }
      return true;
    case NodeKind::ChainExpression:
      return raise(expr->start, "Optional chaining cannot appear in left-hand side");
    case NodeKind::MemberExpression:
      if (is_bind) return raise(expr->start, "Binding member expression");
      return true;
    case NodeKind::ParenthesizedExpression:
      if (is_bind) return raise(expr->start, "Binding parenthesized expression");
      // In assignment, parentheses around a simple target are allowed, as in (a) = 1.
      return check_lval_simple(expr->a, bind, clashes);
    default:
      return raise(expr->start, is_bind ? "Binding rvalue" : "Assigning to rvalue");
  }
}

bool Parser::check_lval_pattern(const Node* expr, Bind bind,
                                std::vector<std::string_view>* clashes) {
  switch (expr->kind) {
    case NodeKind::ObjectPattern:
      for (const Node* prop : expr->items()) {
        if (!check_lval_inner_pattern(prop, bind, clashes)) return false;
      }
      return true;
    case NodeKind::ArrayPattern:
      for (const Node* element : expr->items()) {
        if (element->kind == NodeKind::Hole) continue;
        if (!check_lval_inner_pattern(element, bind, clashes)) return false;
      }
      return true;
    default:
      return check_lval_simple(expr, bind, clashes);
  }
}

// Unwraps the per-element wrappers: a property checks its value, a default or rest checks its
// target, and anything else is checked as a pattern.
bool Parser::check_lval_inner_pattern(const Node* expr, Bind bind,
                                      std::vector<std::string_view>* clashes) {
  switch (expr->kind) {
    case NodeKind::Property:
      return check_lval_inner_pattern(expr->b, bind, clashes);
    case NodeKind::AssignmentPattern:
      return check_lval_pattern(expr->a, bind, clashes);
    case NodeKind::RestElement:
      return check_lval_pattern(expr->a, bind, clashes);
    default:
      return check_lval_pattern(expr, bind, clashes);
  }
}

// Parameters are declared as var in the current scope, and one shared names list rejects
// duplicates across the whole list.
bool Parser::check_params(NodeList params) {
  std::vector<std::string_view> names;
  for (std::uint32_t i = 0; i < params.count; ++i) {
    if (!check_lval_inner_pattern(params.items[i], Bind::Var, &names)) return false;
  }
  return true;
}

bool Parser::check_pattern_errors(DestructuringErrors* errors, bool is_assign) {
  if (errors == nullptr) return true;
  if (errors->trailing_comma > -1) {
    return raise(static_cast<std::uint32_t>(errors->trailing_comma),
                 "Comma is not permitted after the rest element");
  }
  // Assignment targets and bindings keep separate parenthesized positions, and each gets its own
  // message.
  const std::int64_t parens = is_assign ? errors->parenthesized_assign : errors->parenthesized_bind;
  if (parens > -1) {
    return raise(static_cast<std::uint32_t>(parens),
                 is_assign ? "Assigning to rvalue" : "Parenthesized pattern");
  }
  return true;
}

bool Parser::check_expression_errors(DestructuringErrors* errors) {
  if (errors == nullptr) return true;
  if (errors->shorthand_assign >= 0) {
    return raise(static_cast<std::uint32_t>(errors->shorthand_assign),
                 "Shorthand property assignments are valid only in destructuring patterns");
  }
  if (errors->double_proto >= 0) {
    return raise(static_cast<std::uint32_t>(errors->double_proto),
                 "Redefinition of __proto__ property");
  }
  return true;
}

bool Parser::check_yield_await_in_default_params() {
  // When both are set, the earlier one is reported: yield_pos_ 10 and await_pos_ 4 skip this
  // branch and report the await at 4.
  if (yield_pos_ != 0 && (await_pos_ == 0 || yield_pos_ < await_pos_)) {
    return raise(yield_pos_, "Yield expression cannot be a default value");
  }
  if (await_pos_ != 0) return raise(await_pos_, "Await expression cannot be a default value");
  return true;
}

bool Parser::is_simple_assign_target(const Node* expr) {
  // Parentheses are stripped, so ((a)) counts as a simple target just like a.
  while (expr->kind == NodeKind::ParenthesizedExpression)
    expr = expr->a;
  return expr->kind == NodeKind::Identifier || expr->kind == NodeKind::MemberExpression;
}

bool Parser::is_simple_param_list(NodeList params) {
  for (std::uint32_t i = 0; i < params.count; ++i) {
    // Any default, pattern or rest element makes the list non-simple.
    if (params.items[i]->kind != NodeKind::Identifier) return false;
  }
  return true;
}

// ---------------------------------------------------------------- scopes

void Parser::enter_scope(std::uint32_t flags) {
  // names_begin records where this scope's declarations start in declared_, so lookups and
  // exit_scope skip older entries.
  scopes_.push_back(Scope{flags, static_cast<std::uint32_t>(declared_.size())});
}

void Parser::exit_scope() {
  const std::uint32_t index = static_cast<std::uint32_t>(scopes_.size() - 1);
  // Var names declared from inside this scope also sit after names_begin but carry outer scope
  // indices; remove_if drops only this scope's own entries and keeps the rest in order.
  auto begin = declared_.begin() + scopes_.back().names_begin;
  declared_.erase(
      std::remove_if(begin, declared_.end(), [&](const Declared& d) { return d.scope == index; }),
      declared_.end());
  scopes_.pop_back();
}

bool Parser::scope_has(std::uint32_t scope, std::uint8_t kind, std::string_view name) const {
  for (std::size_t i = scopes_[scope].names_begin; i < declared_.size(); ++i) {
    const Declared& d = declared_[i];
    if (d.scope == scope && d.kind == kind && d.name == name) return true;
  }
  return false;
}

// Records name in the current scope, or, for var, in each scope up to the nearest var scope, and
// raises on a clash. Lexical names clash with anything in the same scope, catch parameters are not
// checked, and function names clash with lexical ones and, outside a function body, also with
// vars.
bool Parser::declare_name(std::string_view name, Bind bind, std::uint32_t pos) {
  constexpr std::uint8_t kVar = 0, kLexical = 1, kFunction = 2;
  const std::uint32_t current = static_cast<std::uint32_t>(scopes_.size() - 1);
  bool redeclared = false;
  if (bind == Bind::Lexical) {
    redeclared = scope_has(current, kLexical, name) || scope_has(current, kFunction, name) ||
                 scope_has(current, kVar, name);
    declared_.push_back(Declared{name, current, kLexical});
  } else if (bind == Bind::SimpleCatch) {
    declared_.push_back(Declared{name, current, kLexical});
  } else if (bind == Bind::Function) {
    const bool as_var = (scopes_[current].flags & kScopeFunction) != 0;
    redeclared = as_var ? scope_has(current, kLexical, name)
                        : scope_has(current, kLexical, name) || scope_has(current, kVar, name);
    declared_.push_back(Declared{name, current, kFunction});
  } else {
    // Walks from the current scope down to index 0, stopping after the first scope that owns vars.
    // For { let x; { var x; } } the inner block records the var, then the outer block finds
    // lexical x and fails.
    for (std::uint32_t i = current + 1; i-- > 0;) {
      const Scope& scope = scopes_[i];
      bool lexical_clash = scope_has(i, kLexical, name);
      if (lexical_clash && (scope.flags & kScopeSimpleCatch)) {
        // The catch parameter itself may be redeclared with var.
        for (std::size_t j = scope.names_begin; j < declared_.size(); ++j) {
          if (declared_[j].scope == i && declared_[j].kind == kLexical) {
            lexical_clash = declared_[j].name != name;
            break;
          }
        }
      }
      // A function declared in a block clashes with a var of the same name; in a function body it
      // does not.
      if (lexical_clash || (!(scope.flags & kScopeFunction) && scope_has(i, kFunction, name))) {
        redeclared = true;
        break;
      }
      declared_.push_back(Declared{name, i, kVar});
      if (scope.flags & kScopeVar) break;
    }
  }
  if (redeclared) {
    return raise(pos, "Identifier '" + std::string(name) + "' has already been declared");
  }
  return true;
}

// Scans from the innermost scope outward; scopes_ must not be empty, since the fallback reads its
// first entry.
const Parser::Scope& Parser::current_var_scope() const {
  for (std::size_t i = scopes_.size(); i-- > 0;) {
    if (scopes_[i].flags & (kScopeVar | kScopeClassFieldInit | kScopeClassStaticBlock)) {
      return scopes_[i];
    }
  }
  return scopes_.front();
}

const Parser::Scope& Parser::current_this_scope() const {
  for (std::size_t i = scopes_.size(); i-- > 0;) {
    const std::uint32_t flags = scopes_[i].flags;
    // Arrow scopes are skipped even when they carry var flags, so an arrow sees the enclosing
    // function's this and super.
    if ((flags & (kScopeVar | kScopeClassFieldInit | kScopeClassStaticBlock)) &&
        !(flags & kScopeArrow)) {
      return scopes_[i];
    }
  }
  return scopes_.front();
}

bool Parser::can_await() const {
  for (std::size_t i = scopes_.size(); i-- > 0;) {
    const std::uint32_t flags = scopes_[i].flags;
    // A class static block or field initializer reached before any function forbids await;
    // otherwise the nearest function decides.
    if (flags & (kScopeClassStaticBlock | kScopeClassFieldInit)) return false;
    if (flags & kScopeFunction) return (flags & kScopeAsync) != 0;
  }
  return true;  // module code allows top-level await
}

bool Parser::allow_new_dot_target() const {
  for (std::size_t i = scopes_.size(); i-- > 0;) {
    const std::uint32_t flags = scopes_[i].flags;
    // Arrow functions are looked through; an ordinary function, a field initializer or a static
    // block allows new.target, and with none of these it is false.
    if ((flags & (kScopeClassStaticBlock | kScopeClassFieldInit)) ||
        ((flags & kScopeFunction) && !(flags & kScopeArrow))) {
      return true;
    }
  }
  return false;
}

}  // namespace korvel::evaluator::detail
