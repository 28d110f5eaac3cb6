/*
 * Backs the syntax tree with a bump allocator, and supplies the name tables and tree queries that
 * other code reads from it. Arena hands out aligned slices of malloc'd blocks that are chained
 * newest-first through a small header, so everything a parse puts there lives until the arena is
 * released or destroyed, and a move hands over the whole chain. The name functions index constant
 * tables by enumerator value. estree_type maps kinds to ESTree names after stripping parentheses,
 * and mentions_identifier searches a tree without recursion. ParsedExpression runs that search
 * once, at construction, to fix mentions_index.
 */
#include "evaluator/ast.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace korvel::evaluator {

// Header at the start of every malloc'd block; blocks form a singly linked list from the newest
// (head_) back to the oldest, which release follows to free them.
struct Arena::Block {
  Block* next;
  std::size_t size;  // usable bytes after the header
};

namespace {

// Smallest usable size of a block, and the size of the first block allocate opens.
constexpr std::size_t kMinBlock = 1024;
// Room kept for the Block header, rounded up to a multiple of alignof(std::max_align_t) so the
// first usable byte keeps malloc's alignment; with 8-byte pointers and 16-byte max alignment it is
// 16.
constexpr std::size_t kHeader = (sizeof(void*) * 2 + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

}  // namespace

// Takes the whole chain and leaves `other` empty, so its destructor frees nothing and no block is
// freed twice.
Arena::Arena(Arena&& other) noexcept
    : head_(std::exchange(other.head_, nullptr)),
      cursor_(std::exchange(other.cursor_, nullptr)),
      limit_(std::exchange(other.limit_, nullptr)) {}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    // Frees this arena's own blocks before taking the other's; the self-check above keeps a
    // self-move from freeing the chain it would then keep.
    release();
    head_ = std::exchange(other.head_, nullptr);
    cursor_ = std::exchange(other.cursor_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
  }
  return *this;
}

Arena::~Arena() {
  release();
}

// Frees every block from newest to oldest; head_ ends null through the loop itself, and clearing
// cursor_ and limit_ makes the next allocate open a fresh block.
void Arena::release() {
  while (head_ != nullptr) {
    Block* next = head_->next;
    std::free(head_);
    head_ = next;
  }
  cursor_ = limit_ = nullptr;
}

void Arena::reserve(std::size_t bytes) {
  // Returns at once when the current block still has `bytes` unused; with no block both pointers
  // are null and the room is 0, so only a request for 0 bytes returns here.
  if (static_cast<std::size_t>(limit_ - cursor_) >= bytes) return;
  // Any remainder of the current block is abandoned: the new block goes to the front of the chain
  // and allocation continues only in the newest.
  std::size_t size = std::max(bytes, kMinBlock);
  void* memory = std::malloc(kHeader + size);
  if (memory == nullptr) throw std::bad_alloc();
  Block* block = static_cast<Block*>(memory);
  block->next = head_;
  block->size = size;
  head_ = block;
  // The usable area starts right after the header, so it is aligned as malloc's result is; limit_
  // marks its end.
  cursor_ = static_cast<std::byte*>(memory) + kHeader;
  limit_ = cursor_ + size;
}

// Moves cursor_ up to the next multiple of `align` and then past `bytes`, opening a new block when
// none is open or the aligned request would cross limit_.
void* Arena::allocate(std::size_t bytes, std::size_t align) {
  auto aligned = [&] {
    auto address = reinterpret_cast<std::uintptr_t>(cursor_);
    // Rounds up by masking, which holds only for a power-of-two `align`: address 1003 with align 8
    // becomes 1008.
    return reinterpret_cast<std::byte*>((address + align - 1) & ~(std::uintptr_t{align} - 1));
  };
  // With no block yet there is nothing to align, and the null result forces the growth branch
  // below.
  std::byte* at = cursor_ == nullptr ? nullptr : aligned();
  if (at == nullptr || at + bytes > limit_) {
    // Each new block doubles the newest block's usable size, up to a cap of 1 MiB: 1024, 2048,
    // 4096 and so on up to 1048576.
    std::size_t grow = head_ == nullptr ? kMinBlock : head_->size * 2;
    // At least bytes + align is requested, so the request still fits after aligning in the new
    // block; for example, 3000 bytes at align 8 after a 1024-byte block reserves max(3008, 2048) =
    // 3008.
    reserve(std::max(bytes + align, std::min<std::size_t>(grow, 1 << 20)));
    at = aligned();
  }
  // A zero-byte request returns the aligned position without advancing.
  cursor_ = at + bytes;
  return at;
}

// Copies the bytes at alignment 1; the view is not NUL-terminated and lives as long as the arena's
// blocks.
std::string_view Arena::copy(std::string_view text) {
  // An empty text returns a default view without allocating.
  if (text.empty()) return {};
  char* out = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(out, text.data(), text.size());
  return {out, text.size()};
}

// The table is indexed by the enumerator's value, so the names must stay in the enum's order.
std::string_view kind_name(NodeKind kind) {
  static constexpr std::string_view kNames[] = {
      "BooleanLiteral",
      "NullLiteral",
      "NumericLiteral",
      "BigIntLiteral",
      "StringLiteral",
      "RegExpLiteral",
      "TemplateLiteral",
      "TemplateElement",
      "TaggedTemplateExpression",
      "Identifier",
      "PrivateName",
      "ArrayExpression",
      "ObjectExpression",
      "Property",
      "SpreadElement",
      "Hole",
      "ParenthesizedExpression",
      "UnaryExpression",
      "UpdateExpression",
      "BinaryExpression",
      "LogicalExpression",
      "ConditionalExpression",
      "AssignmentExpression",
      "SequenceExpression",
      "MemberExpression",
      "ChainExpression",
      "CallExpression",
      "NewExpression",
      "ThisExpression",
      "Super",
      "MetaProperty",
      "ImportExpression",
      "AwaitExpression",
      "YieldExpression",
      "ArrowFunctionExpression",
      "FunctionExpression",
      "ClassExpression",
      "ArrayPattern",
      "ObjectPattern",
      "AssignmentPattern",
      "RestElement",
  };
  // Fails to compile when the table and NodeKind differ in length; inserting or removing a kind
  // anywhere shifts RestElement's value and trips this.
  static_assert(std::size(kNames) == static_cast<std::size_t>(NodeKind::RestElement) + 1);
  return kNames[static_cast<std::size_t>(kind)];
}

// Indexed by enumerator value like the others; this table, op_text(UnaryOp) and op_text(LogicalOp)
// carry no length check, so they are kept in step with their enums by hand.
std::string_view op_name(UnaryOp op) {
  static constexpr std::string_view kNames[] = {"Minus",  "Plus", "Not",   "BitwiseNot",
                                                "Typeof", "Void", "Delete"};
  return kNames[static_cast<std::size_t>(op)];
}

std::string_view op_name(BinaryOp op) {
  static constexpr std::string_view kNames[] = {"Equal",
                                                "NotEqual",
                                                "StrictEqual",
                                                "StrictNotEqual",
                                                "Less",
                                                "LessEqual",
                                                "Greater",
                                                "GreaterEqual",
                                                "Add",
                                                "Subtract",
                                                "Multiply",
                                                "Divide",
                                                "Remainder",
                                                "Exponential",
                                                "ShiftLeft",
                                                "ShiftRight",
                                                "ShiftRightZeroFill",
                                                "BitwiseOR",
                                                "BitwiseXOR",
                                                "BitwiseAnd",
                                                "In",
                                                "Instanceof"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(BinaryOp::Instanceof) + 1);
  return kNames[static_cast<std::size_t>(op)];
}

std::string_view op_text(UnaryOp op) {
  static constexpr std::string_view kTexts[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return kTexts[static_cast<std::size_t>(op)];
}

std::string_view op_text(BinaryOp op) {
  static constexpr std::string_view kTexts[] = {
      "==", "!=", "===", "!==", "<",  "<=",  ">", ">=", "+", "-",  "*",
      "/",  "%",  "**",  "<<",  ">>", ">>>", "|", "^",  "&", "in", "instanceof"};
  static_assert(std::size(kTexts) == static_cast<std::size_t>(BinaryOp::Instanceof) + 1);
  return kTexts[static_cast<std::size_t>(op)];
}

std::string_view op_text(LogicalOp op) {
  static constexpr std::string_view kTexts[] = {"||", "&&", "??"};
  return kTexts[static_cast<std::size_t>(op)];
}

std::string_view op_text(AssignOp op) {
  static constexpr std::string_view kTexts[] = {
      "=",   "+=",   "-=", "*=", "/=", "%=",  "**=", "<<=",
      ">>=", ">>>=", "|=", "^=", "&=", "||=", "&&=", "?\?="};
  static_assert(std::size(kTexts) == static_cast<std::size_t>(AssignOp::NullishAssign) + 1);
  return kTexts[static_cast<std::size_t>(op)];
}

// Unwraps parentheses at any depth first, so `((1))` reports "Literal"; TemplateLiteral and the
// other non-literal kinds keep their enumerator names.
std::string_view estree_type(const Node& node) {
  const Node* at = &node;
  while (at->kind == NodeKind::ParenthesizedExpression)
    at = at->a;
  switch (at->kind) {
    case NodeKind::BooleanLiteral:
    case NodeKind::NullLiteral:
    case NodeKind::NumericLiteral:
    case NodeKind::BigIntLiteral:
    case NodeKind::StringLiteral:
    case NodeKind::RegExpLiteral:
      return "Literal";
    case NodeKind::PrivateName:
      return "PrivateIdentifier";
    default:
      return kind_name(at->kind);
  }
}

// Searches depth-first with an explicit stack and returns on the first matching Identifier; only
// Identifier nodes count, so a string literal or a PrivateName spelled the same does not.
bool mentions_identifier(const Node& root, std::string_view name) {
  // Iterative: flat chains build trees deeper than a recursion should go.
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (node->kind == NodeKind::Identifier && node->name() == name) return true;
    // The fixed slots a, b and c are pushed when set; the order of visits does not change the
    // answer.
    for (const Node* child : {node->a, node->b, node->c}) {
      if (child != nullptr) pending.push_back(child);
    }
    // A RegExpLiteral's count is its pattern length, without a list.
    for (std::uint32_t i = 0; node->list != nullptr && i < node->count; ++i) {
      // Null list entries are skipped.
      if (node->list[i] != nullptr) pending.push_back(node->list[i]);
    }
  }
  return false;
}

// The whole walk runs once here, so mentions_index() costs nothing later; `root` must be non-null,
// and members are set in declaration order, arena_ first.
ParsedExpression::ParsedExpression(Arena arena, std::string_view source, const Node* root)
    : arena_(std::move(arena)),
      source_(source),
      root_(root),
      mentions_index_(mentions_identifier(*root, "index")) {}

}  // namespace korvel::evaluator
