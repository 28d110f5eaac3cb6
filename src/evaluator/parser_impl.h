// parser_impl.h: the recursive-descent Parser behind parse_expression (internal header).
// It reads one expression of module code, builds nodes into the caller's Arena, validates
// function and class bodies with a statement parser, and records the first error only.
// Recursion is counted against kMaxNestingDepth; tree height against kMaxTreeHeight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/ast.h"
#include "evaluator/lexer.h"

namespace korvel::evaluator::detail {

// Where an expression is parsed: plain, as a for-loop head (no `in`), or after `for await`.
enum class ForInit : std::uint8_t { No, Yes, Await };

// How an identifier is bound, for redeclaration checks.
enum class Bind : std::uint8_t { None, Var, Lexical, Function, SimpleCatch, Outside };

// Positions of constructs that are valid in a pattern but not in an expression (or the
// other way round), remembered until the parser knows which one it is reading.
struct DestructuringErrors {
  // Each field is a source offset, or -1 while nothing was seen. shorthand_assign and double_proto
  // matter only if the text proves to be an expression (check_expression_errors). trailing_comma
  // and the two parenthesized fields matter only if it proves to be a pattern
  // (check_pattern_errors).
  std::int64_t shorthand_assign = -1;
  // Reported as a comma after a rest element, and checked before either parenthesized position.
  std::int64_t trailing_comma = -1;
  // Chosen by check_pattern_errors when the pattern is an assignment target, and reported as
  // assigning to an rvalue.
  std::int64_t parenthesized_assign = -1;
  // Chosen instead of parenthesized_assign when the pattern binds names, and reported as a
  // parenthesized pattern.
  std::int64_t parenthesized_bind = -1;
  // Offset of a repeated __proto__ property; only check_expression_errors reports it, so a pattern
  // may repeat the name.
  std::int64_t double_proto = -1;
};

// A borrowed run of node pointers with its length; set_list stores both into a node, and take_list
// builds one from the scratch_ stack.
struct NodeList {
  const Node** items = nullptr;
  std::uint32_t count = 0;
};

// What a for-loop head needs to know about the declaration it starts with.
struct VarInfo {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  bool first_has_init = false;
  std::string_view kind;
};

// One Parser serves one parse: tok_ is the current token, scopes_ and declared_ track names for
// redeclaration checks, and scratch_ holds list elements until take_list closes them. Member
// functions report failure by returning false or null after raise has stored an error.
class Parser {
 public:
  // Keeps a reference to arena and a view of source, so both must outlive the Parser.
  Parser(std::string_view source, Arena& arena);

  // Parses one expression from the start; null on failure (see error_text()).
  const Node* parse_top();
  // The first error with its position, such as "Unexpected token (1:3)".
  std::string error_text() const;

 private:
  // Scope flags.
  static constexpr std::uint32_t kScopeTop = 1;
  // Scope flags are distinct bits OR-ed into Scope::flags; the lookups scan scopes_ from the
  // innermost entry outward, testing them.
  static constexpr std::uint32_t kScopeFunction = 2;
  static constexpr std::uint32_t kScopeAsync = 4;
  static constexpr std::uint32_t kScopeGenerator = 8;
  static constexpr std::uint32_t kScopeArrow = 16;
  // Set on a catch scope whose parameter is a plain identifier; declare_name then lets var reuse
  // that parameter's name.
  static constexpr std::uint32_t kScopeSimpleCatch = 32;
  // Read through current_this_scope, so an arrow scope inherits super access from the enclosing
  // method.
  static constexpr std::uint32_t kScopeSuper = 64;
  static constexpr std::uint32_t kScopeDirectSuper = 128;
  static constexpr std::uint32_t kScopeClassStaticBlock = 256;
  // Stops current_var_scope and current_this_scope as a function does, and makes can_await false.
  static constexpr std::uint32_t kScopeClassFieldInit = 512;
  static constexpr std::uint32_t kScopeSwitch = 1024;
  // Scopes that own var declarations: declare_name records a var in every scope it passes and
  // stops at the first of these.
  static constexpr std::uint32_t kScopeVar = kScopeTop | kScopeFunction | kScopeClassStaticBlock;

  struct Scope {
    std::uint32_t flags;
    std::uint32_t names_begin;  // first entry of declared_ made while this scope was open
  };
  // scope indexes scopes_, so a var recorded from inside an inner scope puts entries for outer
  // scopes after the inner scope's names_begin.
  struct Declared {
    std::string_view name;
    std::uint32_t scope;
    std::uint8_t kind;  // 0 var, 1 lexical, 2 function
  };
  struct Label {
    std::string_view name;  // empty for the unnamed loop and switch entries
    std::uint8_t kind;      // 0 none, 1 loop, 2 switch
    std::uint32_t statement_start;
  };
  struct PrivateNames {
    std::vector<std::pair<std::string_view, std::string_view>> declared;  // name, state
    std::vector<std::pair<std::string_view, std::uint32_t>> used;
  };
  // Counts one level of recursion; the parse fails past kMaxNestingDepth.
  class DepthGuard {
   public:
    // The destructor undoes the increment, so every return path, early failures included, leaves
    // depth_ as it was.
    explicit DepthGuard(Parser& parser) : parser_(parser) { ++parser_.depth_; }
    ~DepthGuard() { --parser_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    // Within the limit this is true; past it the answer is too_deep()'s, and callers such as
    // parse_binding_atom return null when it is false.
    bool ok() const { return parser_.depth_ <= kMaxNestingDepth || parser_.too_deep(); }

   private:
    Parser& parser_;
  };

  // ---- errors and tokens (parser.cc)
  bool raise(std::uint32_t pos, std::string message);
  // Checks end with return raise(...), passing its result back as their own failure value.
  bool unexpected() { return raise(tok_.start, "Unexpected token"); }
  bool unexpected_at(std::uint32_t pos) { return raise(pos, "Unexpected token"); }
  bool too_deep();
  void next(bool liberal = false);
  bool eat(Tok type);
  bool expect(Tok type);
  bool is(Tok type) const { return tok_.type == type; }
  bool is_kw(Kw kw) const { return tok_.type == Tok::Name && tok_.keyword == kw; }
  bool eat_kw(Kw kw);
  bool is_name() const { return tok_.type == Tok::Name && tok_.keyword == Kw::None; }
  bool is_contextual(std::string_view word) const {
    // An escaped spelling never counts as a contextual word, even when its value matches.
    return is_name() && !tok_.escaped && tok_.value == word;
  }
  bool eat_contextual(std::string_view word);
  bool can_insert_semicolon() const {
    // Automatic semicolon insertion applies before end of input, before a closing brace, or after
    // a line break.
    return tok_.type == Tok::Eof || tok_.type == Tok::BraceR || tok_.newline_before;
  }
  bool semicolon();
  bool read_regex_token();
  bool read_template_token(std::uint32_t at);
  // Where a `/` can only start a regular expression, reads the current token as one.
  bool reread_slash_as_regex();
  bool starts_expression() const;

  // ---- nodes
  Node* make(NodeKind kind, std::uint32_t start);
  Node* finish(Node* node);
  Node* finish_at(Node* node, std::uint32_t end);
  // Nodes are passed around as const; to_assignable uses this to rewrite a node's kind in place
  // when an expression turns out to be a pattern.
  static Node* mut(const Node* node) { return const_cast<Node*>(node); }
  // Callers note scratch_.size() as base before pushing elements and, on failure, truncate
  // scratch_ back to base, so nested lists sharing the stack stay balanced.
  NodeList take_list(std::size_t base);
  void set_list(Node* node, NodeList list) {
    node->list = list.items;
    node->count = list.count;
  }

  // ---- expressions (parser.cc)
  const Node* parse_expression(ForInit for_init, DestructuringErrors* errors);
  // for_init and errors are passed down the chain; a non-null errors collects positions that a
  // later pattern or expression check will judge.
  const Node* parse_maybe_assign(ForInit for_init, DestructuringErrors* errors);
  const Node* parse_maybe_conditional(ForInit for_init, DestructuringErrors* errors);
  const Node* parse_expr_ops(ForInit for_init, DestructuringErrors* errors);
  const Node* parse_expr_op(const Node* left, std::uint32_t left_start, int min_prec,
                            ForInit for_init);
  const Node* build_binary(std::uint32_t start, const Node* left, const Node* right, Tok op,
                           Kw keyword = Kw::None);
  const Node* parse_maybe_unary(DestructuringErrors* errors, bool saw_unary, bool inc_dec,
                                ForInit for_init);
  const Node* parse_expr_subscripts(DestructuringErrors* errors, ForInit for_init);
  const Node* parse_subscripts(const Node* base, std::uint32_t start, bool no_calls,
                               ForInit for_init);
  const Node* parse_subscript(const Node* base, std::uint32_t start, bool no_calls,
                              bool maybe_async_arrow, bool optional_chained, ForInit for_init);
  const Node* parse_expr_atom(DestructuringErrors* errors, ForInit for_init, bool for_new);
  const Node* parse_literal(NodeKind kind);
  const Node* parse_expr_import(bool for_new);
  const Node* parse_paren_and_distinguish(bool can_be_arrow, ForInit for_init);
  const Node* parse_new();
  const Node* parse_template(bool tagged);
  const Node* parse_obj(bool is_pattern, DestructuringErrors* errors);
  const Node* parse_property(bool is_pattern, DestructuringErrors* errors);
  bool parse_property_name(Node* prop);
  bool parse_property_value(Node* prop, bool is_pattern, bool is_generator, bool is_async,
                            std::uint32_t start, DestructuringErrors* errors, bool contains_escape);
  bool is_async_prop(const Node* prop) const;
  bool check_prop_clash(const Node* prop, bool* has_proto, DestructuringErrors* errors);
  const Node* parse_method(bool is_generator, bool is_async, bool allow_direct_super);
  const Node* parse_arrow_expression(std::uint32_t start, NodeList params, bool is_async,
                                     ForInit for_init);
  bool parse_function_body(Node* node, NodeList params, bool is_arrow, ForInit for_init);
  bool parse_expr_list(Tok close, bool allow_trailing_comma, bool allow_empty,
                       DestructuringErrors* errors, NodeList* out);
  const Node* parse_spread(DestructuringErrors* errors);
  const Node* parse_ident(bool liberal);
  const Node* parse_private_ident();
  const Node* parse_yield(ForInit for_init);
  const Node* parse_await(ForInit for_init);
  const Node* copy_node(const Node* node);

  // ---- patterns, scopes and early errors (parser_patterns.cc)
  bool check_unreserved(const Node* ident);
  // Converts an expression tree into a pattern in place (object, array, spread and = nodes change
  // kind); is_binding also rejects member expressions.
  bool to_assignable(const Node* node, bool is_binding, DestructuringErrors* errors);
  bool to_assignable_list(NodeList list, bool is_binding);
  const Node* parse_rest_binding();
  const Node* parse_binding_atom();
  bool parse_binding_list(Tok close, bool allow_empty, bool allow_trailing_comma, NodeList* out);
  const Node* parse_maybe_default(std::uint32_t start, const Node* left);
  // bind None checks an assignment target; other values declare each name, except Outside, which
  // only checks it. A non-null clashes rejects names already in the list.
  bool check_lval_simple(const Node* expr, Bind bind = Bind::None,
                         std::vector<std::string_view>* clashes = nullptr);
  bool check_lval_pattern(const Node* expr, Bind bind = Bind::None,
                          std::vector<std::string_view>* clashes = nullptr);
  bool check_lval_inner_pattern(const Node* expr, Bind bind = Bind::None,
                                std::vector<std::string_view>* clashes = nullptr);
  bool check_params(NodeList params);
  bool check_pattern_errors(DestructuringErrors* errors, bool is_assign);
  // True only for the two fields that are errors in an expression; a null pointer counts as none.
  static bool has_expression_errors(const DestructuringErrors* errors) {
    return errors != nullptr && (errors->shorthand_assign >= 0 || errors->double_proto >= 0);
  }
  bool check_expression_errors(DestructuringErrors* errors);
  bool check_yield_await_in_default_params();
  static bool is_simple_assign_target(const Node* expr);
  static bool is_simple_param_list(NodeList params);

  void enter_scope(std::uint32_t flags);
  void exit_scope();
  bool declare_name(std::string_view name, Bind bind, std::uint32_t pos);
  bool scope_has(std::uint32_t scope, std::uint8_t kind, std::string_view name) const;
  // The nearest scope that holds var names or is a class field initializer or static block; falls
  // back to the first scope.
  const Scope& current_var_scope() const;
  // Like current_var_scope but skips arrow scopes, so this, super and arguments resolve to the
  // enclosing non-arrow function.
  const Scope& current_this_scope() const;
  bool in_generator() const { return (current_var_scope().flags & kScopeGenerator) != 0; }
  bool in_async() const { return (current_var_scope().flags & kScopeAsync) != 0; }
  bool in_function() const { return (current_var_scope().flags & kScopeFunction) != 0; }
  bool in_class_static_block() const {
    return (current_var_scope().flags & kScopeClassStaticBlock) != 0;
  }
  bool can_await() const;
  bool allow_super() const { return (current_this_scope().flags & kScopeSuper) != 0; }
  bool allow_direct_super() const { return (current_this_scope().flags & kScopeDirectSuper) != 0; }
  bool allow_new_dot_target() const;
  // For example, function_flags(true, false) is 2 | 4 = 6.
  static std::uint32_t function_flags(bool is_async, bool is_generator) {
    return kScopeFunction | (is_async ? kScopeAsync : 0) | (is_generator ? kScopeGenerator : 0);
  }

  // ---- statements, functions and classes (parser_statements.cc)
  bool parse_statement(bool in_single_statement);
  bool parse_block(bool new_scope);
  bool parse_break_continue(bool is_break);
  bool parse_for();
  bool parse_for_rest();
  bool parse_for_in(const VarInfo* declaration);
  bool parse_for_after_init(const VarInfo& info, std::int64_t await_at);
  bool parse_var(bool is_for, std::string_view kind, VarInfo* info);
  bool parse_switch();
  bool parse_try();
  bool parse_labeled_statement(std::string_view name, const Node* expr, std::uint32_t start);
  bool parse_paren_expression();
  const Node* parse_function(std::uint32_t start, bool statement, bool hanging, bool is_async,
                             ForInit for_init);
  const Node* parse_class(std::uint32_t start, bool is_statement);
  bool parse_class_element(bool constructor_allows_super, bool* had_constructor);
  bool parse_class_static_block();
  void exit_class_body();
  bool is_let(bool in_single_statement) const;
  bool is_async_function() const;
  bool is_using_keyword(bool is_await_using, bool is_for) const;
  bool strict_directive(std::uint32_t at) const;
  std::uint32_t skip_space_raw(std::uint32_t at, bool* newline) const;

  Arena& arena_;
  std::string_view src_;
  Lexer lexer_;
  Token tok_;
  std::uint32_t last_tok_start_ = 0;
  std::uint32_t last_tok_end_ = 0;
  Tok last_tok_type_ = Tok::Eof;
  std::uint32_t first_token_start_ = 0;

  bool has_error_ = false;
  std::string error_message_;
  std::uint32_t error_pos_ = 0;
  int depth_ = 0;

  // Shared by every list being parsed; an inner list's elements sit above the outer list's base.
  std::vector<const Node*> scratch_;  // open lists, used as a stack
  // Stack of open scopes, innermost last; Declared::scope and the lookups use positions in it.
  std::vector<Scope> scopes_;
  // Names of all open scopes in declaration order; exit_scope drops the closing scope's own
  // entries.
  std::vector<Declared> declared_;
  std::vector<Label> labels_;
  std::size_t labels_base_ = 0;
  std::vector<PrivateNames> private_names_;
  std::int64_t potential_arrow_at_ = -1;
  bool potential_arrow_in_for_await_ = false;
  // 0xFFFFFFFF marks no statement start; check_unreserved compares an identifier's start with it
  // so that arguments: can stand as a label.
  std::uint32_t statement_start_ = 0xFFFFFFFF;
  // 0 means none seen; check_yield_await_in_default_params reports whichever of yield_pos_ and
  // await_pos_ is set, or the earlier one if both are.
  std::uint32_t yield_pos_ = 0;
  std::uint32_t await_pos_ = 0;
  std::uint32_t await_ident_pos_ = 0;
};

}  // namespace korvel::evaluator::detail
