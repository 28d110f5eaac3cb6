// ast.h: the syntax tree of one parsed expression, shaped after the ESTree kinds.
// A ParsedExpression owns an arena holding every node, list and cooked text of one parse;
// nodes point at each other and never move. The tree is immutable once built, apart from
// lookup hints (relaxed atomics that only make a lookup's first guess), so any number of
// threads may read it at once. Nothing here can fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvel::builtins {
struct BuiltinEntry;
}  // namespace korvel::builtins

namespace korvel::evaluator {

// Deepest nesting of constructs the parser follows (parentheses, unary chains, literals,
// conditionals, arrow bodies, statements); deeper texts fail with a parse error.
inline constexpr int kMaxNestingDepth = 256;
// Greatest height of a finished tree (a root alone has height 1). Long flat chains such
// as `a.b.c...` or `1 + 2 + ...` build deep trees without deep parsing; tree walkers may
// rely on this bound for their own recursion.
inline constexpr int kMaxTreeHeight = 1024;

enum class NodeKind : std::uint8_t {
  BooleanLiteral,            // `true`, `false`: boolean_value()
  NullLiteral,               // `null`
  NumericLiteral,            // number() and its source text()
  BigIntLiteral,             // `12n`: text() holds the digits as written, without `n`
  StringLiteral,             // text() holds the cooked UTF-8 value
  RegExpLiteral,             // regex_pattern(), regex_flags()
  TemplateLiteral,           // items(): quasi, expression, quasi, ..., quasi
  TemplateElement,           // text(): cooked text; has_flag(kInvalidCooked) in tags
  TaggedTemplateExpression,  // tag(), quasi()
  Identifier,                // text(): the name with escapes resolved
  PrivateName,               // `#x`: text() is the name without `#`
  ArrayExpression,           // items(): expressions, SpreadElement or Hole
  ObjectExpression,          // items(): Property or SpreadElement
  Property,                  // key(), value(), property_kind(), key_kind(), flags
  SpreadElement,             // `...x`: argument()
  Hole,                      // an elided array element, as in `[1, , 2]`
  ParenthesizedExpression,   // `(x)`: expression()
  UnaryExpression,           // unary_op(), argument()
  UpdateExpression,          // update_op(), argument(), has_flag(kPrefix)
  BinaryExpression,          // binary_op(), left(), right()
  LogicalExpression,         // logical_op(), left(), right()
  ConditionalExpression,     // test(), consequent(), alternate()
  AssignmentExpression,      // assign_op(), left() (target or pattern), right()
  SequenceExpression,        // items()
  MemberExpression,          // object(), property(); kComputed, kOptional
  ChainExpression,           // expression(): the chain that holds an optional link
  CallExpression,            // callee(), items() (arguments); kOptional
  NewExpression,             // callee(), items() (arguments)
  ThisExpression,            // `this`
  Super,                     // `super` (only inside methods)
  MetaProperty,              // `import.meta`, `new.target`: text() is the whole name
  ImportExpression,          // `import(source[, options])`: argument(), options()
  AwaitExpression,           // argument()
  YieldExpression,           // argument() (may be null); kDelegate for `yield*`
  ArrowFunctionExpression,   // items() (params); body() when kExpressionBody
  FunctionExpression,        // id() (may be null), items() (params); body not kept
  ClassExpression,           // id() (may be null), super_class() (may be null)
  ArrayPattern,              // items(): patterns or Hole
  ObjectPattern,             // items(): Property (value is a pattern) or RestElement
  AssignmentPattern,         // left() = right() default
  RestElement,               // `...p`: argument()
};

enum class UnaryOp : std::uint8_t {
  Minus,       // -
  Plus,        // +
  Not,         // !
  BitwiseNot,  // ~
  Typeof,      // typeof
  Void,        // void
  Delete,      // delete
};

enum class BinaryOp : std::uint8_t {
  Equal,               // ==
  NotEqual,            // !=
  StrictEqual,         // ===
  StrictNotEqual,      // !==
  Less,                // <
  LessEqual,           // <=
  Greater,             // >
  GreaterEqual,        // >=
  Add,                 // +
  Subtract,            // -
  Multiply,            // *
  Divide,              // /
  Remainder,           // %
  Exponential,         // **
  ShiftLeft,           // <<
  ShiftRight,          // >>
  ShiftRightZeroFill,  // >>>
  BitwiseOR,           // |
  BitwiseXOR,          // ^
  BitwiseAnd,          // &
  In,                  // in (also `#x in o`)
  Instanceof,          // instanceof
};

enum class LogicalOp : std::uint8_t {
  Or,                 // ||
  And,                // &&
  NullishCoalescing,  // ??
};

enum class AssignOp : std::uint8_t {
  Assign,                    // =
  AddAssign,                 // +=
  SubtractAssign,            // -=
  MultiplyAssign,            // *=
  DivideAssign,              // /=
  RemainderAssign,           // %=
  ExponentialAssign,         // **=
  ShiftLeftAssign,           // <<=
  ShiftRightAssign,          // >>=
  ShiftRightZeroFillAssign,  // >>>=
  BitwiseORAssign,           // |=
  BitwiseXORAssign,          // ^=
  BitwiseAndAssign,          // &=
  OrAssign,                  // ||=
  AndAssign,                 // &&=
  NullishAssign,             // ??=
};

enum class UpdateOp : std::uint8_t {
  Increment,  // ++
  Decrement,  // --
};

// What a Property is in an object literal or pattern.
enum class PropertyKind : std::uint8_t {
  Init,  // `k: v`, shorthand `k`, method `k() {}`
  Get,   // `get k() {}`
  Set,   // `set k(v) {}`
};

// How a Property's key is written.
enum class PropertyKeyKind : std::uint8_t {
  Identifier,  // `a: 1` (also keywords such as `if: 1`): key() is an Identifier
  String,      // `"a": 1`: key() is a StringLiteral
  Numeric,     // `1.5: 1`: key() is a NumericLiteral
  BigInt,      // `1n: 1`: key() is a BigIntLiteral
  Computed,    // `[e]: 1`: key() is any expression
  Private,     // `#a` in classes: key() is a PrivateName
};

struct Node {
  // Bits of `flags`.
  static constexpr std::uint16_t kComputed = 1 << 0;        // o[k], [k]: v
  static constexpr std::uint16_t kOptional = 1 << 1;        // this link is written `?.`
  static constexpr std::uint16_t kShorthand = 1 << 2;       // `{a}`
  static constexpr std::uint16_t kMethod = 1 << 3;          // `{m() {}}`
  static constexpr std::uint16_t kPrefix = 1 << 4;          // `++x` rather than `x++`
  static constexpr std::uint16_t kAsync = 1 << 5;           // async function or arrow
  static constexpr std::uint16_t kGenerator = 1 << 6;       // function*
  static constexpr std::uint16_t kDelegate = 1 << 7;        // yield*
  static constexpr std::uint16_t kExpressionBody = 1 << 8;  // arrow with an expression body
  static constexpr std::uint16_t kInvalidCooked = 1 << 9;   // tagged template, bad escape
  static constexpr std::uint16_t kBooleanTrue = 1 << 10;    // BooleanLiteral `true`

  NodeKind kind;
  std::uint8_t op = 0;        // UnaryOp, BinaryOp, LogicalOp, AssignOp, UpdateOp, PropertyKind
  std::uint8_t key_kind = 0;  // PropertyKeyKind of a Property
  std::uint16_t flags = 0;
  std::uint16_t height = 1;  // 1 + the greatest height of the children
  std::uint32_t start = 0;   // byte offsets of the node in the source text
  std::uint32_t end = 0;
  std::uint32_t count = 0;  // entries of `list`; RegExpLiteral: length of the pattern
  // Where the last lookup for this node found its answer: an Identifier's binding in the
  // scope, a MemberExpression's entry in the object. Read and written only through
  // lookup_hint(); a stale guess is checked and costs only the full lookup.
  mutable std::uint32_t hint = 0;
  const Node* a = nullptr;
  const Node* b = nullptr;
  const Node* c = nullptr;
  const Node* const* list = nullptr;
  std::string_view str;  // name, cooked text or source text (see NodeKind)
  double number = 0;     // NumericLiteral value
  // CallExpression with an Identifier callee: the builtin of that name, or null when there
  // is none (looked up once, by the parser).
  const builtins::BuiltinEntry* builtin = nullptr;

  bool has_flag(std::uint16_t flag) const { return (flags & flag) != 0; }
  // The lookup hint as a relaxed atomic, so evaluations on several threads may share it.
  std::atomic_ref<std::uint32_t> lookup_hint() const {
    return std::atomic_ref<std::uint32_t>(hint);
  }

  // Accessors named by role; each is valid for the kinds listed on NodeKind.
  bool boolean_value() const { return has_flag(kBooleanTrue); }
  std::string_view text() const { return str; }
  std::string_view name() const { return str; }
  std::string_view regex_pattern() const { return str.substr(1, count); }
  std::string_view regex_flags() const { return str.substr(count + 2); }
  std::span<const Node* const> items() const { return {list, count}; }
  UnaryOp unary_op() const { return static_cast<UnaryOp>(op); }
  BinaryOp binary_op() const { return static_cast<BinaryOp>(op); }
  LogicalOp logical_op() const { return static_cast<LogicalOp>(op); }
  AssignOp assign_op() const { return static_cast<AssignOp>(op); }
  UpdateOp update_op() const { return static_cast<UpdateOp>(op); }
  PropertyKind property_kind() const { return static_cast<PropertyKind>(op); }
  PropertyKeyKind key_kind_of() const { return static_cast<PropertyKeyKind>(key_kind); }

  const Node* left() const { return a; }
  const Node* right() const { return b; }
  const Node* argument() const { return a; }
  const Node* options() const { return b; }
  const Node* expression() const { return a; }
  const Node* test() const { return a; }
  const Node* consequent() const { return b; }
  const Node* alternate() const { return c; }
  const Node* object() const { return a; }
  const Node* property() const { return b; }
  const Node* callee() const { return a; }
  const Node* tag() const { return a; }
  const Node* quasi() const { return b; }
  const Node* key() const { return a; }
  const Node* value() const { return b; }
  const Node* id() const { return a; }
  const Node* super_class() const { return b; }
  const Node* body() const { return b; }
};

// Bump allocator for one tree: blocks chained together, freed all at once.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  ~Arena();

  // Makes the first block big enough for about `bytes` without further blocks.
  void reserve(std::size_t bytes);
  void* allocate(std::size_t bytes, std::size_t align);
  template <typename T>
  T* make() {
    return new (allocate(sizeof(T), alignof(T))) T();
  }
  // A copy of `text` owned by the arena.
  std::string_view copy(std::string_view text);

 private:
  struct Block;
  void release();
  Block* head_ = nullptr;
  std::byte* cursor_ = nullptr;
  std::byte* limit_ = nullptr;
};

// One parsed expression: its own copy of the source, its arena and the root node.
// Move-only; nodes stay where they are when the object moves.
class ParsedExpression {
 public:
  ParsedExpression(Arena arena, std::string_view source, const Node* root);
  ParsedExpression(ParsedExpression&&) noexcept = default;
  ParsedExpression& operator=(ParsedExpression&&) noexcept = default;

  const Node& root() const { return *root_; }
  // The full text that was given to the parser (the expression may end before its end).
  std::string_view source() const { return source_; }
  // The source text of one node.
  std::string_view source_of(const Node& node) const {
    return source_.substr(node.start, node.end - node.start);
  }
  // Whether the tree names `index` anywhere (loops bind it only for expressions that do).
  bool mentions_index() const { return mentions_index_; }

 private:
  Arena arena_;
  std::string_view source_;  // owned by arena_
  const Node* root_;
  bool mentions_index_;
};

// The enumerator name of a kind, such as "BinaryExpression".
std::string_view kind_name(NodeKind kind);
// The operator names used in messages, such as "Exponential" or "BitwiseNot".
std::string_view op_name(UnaryOp op);
std::string_view op_name(BinaryOp op);
// The operator as written, such as "**" or "typeof".
std::string_view op_text(UnaryOp op);
std::string_view op_text(BinaryOp op);
std::string_view op_text(LogicalOp op);
std::string_view op_text(AssignOp op);

// Whether any Identifier node in the tree of `root` is spelled `name` (in any role: a
// variable, a property name, a callee).
bool mentions_identifier(const Node& root, std::string_view name);

// The ESTree type name of a node as a standard ESTree parser without parenthesis nodes
// reports it: "Literal" for every literal kind, the inner kind for `(x)`,
// "PrivateIdentifier" for PrivateName.
std::string_view estree_type(const Node& node);

}  // namespace korvel::evaluator
