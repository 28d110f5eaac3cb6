// evaluator.cc: the tree walker. eval_expr charges gas and switches over the node kind;
// each kind with children is evaluated by its own out-of-line function, so a level of
// nesting costs two small stack frames. The parser bounds the tree height (kMaxTreeHeight),
// which bounds the recursion; evaluate_parsed checks the bound once per evaluation.
#include "evaluator/evaluator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "evaluator/number_text.h"
#include "evaluator/operators.h"
#include "evaluator/parse_cache.h"
#include "support/digits.h"
#include "support/same_text.h"
#include "support/utf8.h"

namespace korvel::evaluator {
namespace {

// Builtin calls with up to this many arguments keep them on the stack.
constexpr std::size_t kInlineArgs = 6;

Error runtime_error(RuntimeErrorKind kind, std::string message) {
  return Error::runtime(kind, std::move(message));
}

// The error of `failed` as a result of another type. Out of line, so that the Error it
// moves through takes no room in the frames of the recursive functions that call it.
template <typename To, typename From>
[[gnu::noinline]] Result<To> pass_error(Result<From>& failed) {
  return std::move(failed).take_error();
}

[[gnu::noinline]] Result<Value> gas_exhausted(const Evaluator& ev) {
  return ev.exhausted_error();
}

[[gnu::noinline]] Result<Value> unsupported_expression() {
  return runtime_error(RuntimeErrorKind::InternalError, "Unsupported expression type");
}

Result<Value> numeric_literal(double number) {
  // Fast path: whole numbers below 2^53 are exact at scale 0.
  if (number >= 0 && number < 9007199254740992.0 && !std::signbit(number) &&
      number == std::floor(number)) {
    return Value::integer(static_cast<std::int64_t>(number));
  }
  Result<Decimal> d = Decimal::from_double(number);
  if (!d.ok()) {
    return runtime_error(RuntimeErrorKind::TypeError,
                         "Cannot convert " + plain_number_text(number) + " to Decimal");
  }
  return Value::decimal(*d);
}

// A decimal key as a position: not negative, scale 0, within 64 bits.
std::optional<std::uint64_t> decimal_index(const Decimal& d) {
  if (d.is_negative() || d.scale() != 0) return std::nullopt;
  const uint128 c = d.coefficient();
  if (c > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(c);
}

// A text key as a position: an optional '+', then one or more digits, within 64 bits.
std::optional<std::uint64_t> text_index(std::string_view text) {
  return support::read_unsigned(text);
}

// The Unicode scalar value at `position` (counted in scalar values) as a one-character
// string, or null past the end.
Value character_at(std::string_view text, std::uint64_t position) {
  if (position >= text.size()) return Value();  // a text has at most one character per byte
  const std::size_t start = support::scalar_offset(text, static_cast<std::size_t>(position));
  if (start >= text.size()) return Value();
  return Value::string(text.substr(start, support::next_char_boundary(text, start) - start));
}

Value element_or_null(const ValueList& items, std::uint64_t position) {
  return position < items.size() ? items[static_cast<std::size_t>(position)] : Value();
}

// Member access with a string key (`o.name`, `o["name"]`).
Result<Value> access_by_text(const Value& object, std::string_view key) {
  switch (object.kind()) {
    case Value::Kind::Object:
      if (const Value* entry = object.get(key)) return *entry;
      return Value();
    case Value::Kind::Array:
      if (auto position = text_index(key)) return element_or_null(*object.as_array(), *position);
      return runtime_error(RuntimeErrorKind::TypeError, "Array index must be a number");
    case Value::Kind::String:
      return runtime_error(RuntimeErrorKind::TypeError, "String index must be a number");
    case Value::Kind::Null:
      return runtime_error(RuntimeErrorKind::NullReference, "Cannot read property of null");
    case Value::Kind::Bool:
    case Value::Kind::Decimal:
    case Value::Kind::DateTime:
      break;
  }
  return runtime_error(RuntimeErrorKind::TypeError,
                       "Cannot access property of " + std::string(object.type_name()));
}

// Each function below is out of line and keeps few locals: a chain such as `1 + 1 + ...`
// recurses once per link, and its frames must stay small also under sanitizers.

[[gnu::noinline]] Result<Value> eval_boolean(const Node& node) {
  return Value::boolean(node.boolean_value());
}

[[gnu::noinline]] Result<Value> eval_null() {
  return Value();
}

[[gnu::noinline]] Result<Value> eval_numeric(const Node& node) {
  return numeric_literal(node.number);
}

[[gnu::noinline]] Result<Value> eval_string(const Node& node) {
  return Value::string(node.text());
}

Result<Value> undefined_variable(const Node& identifier);

[[gnu::noinline]] Result<Value> eval_identifier(Evaluator& ev, const Node& node) {
  if (const Value* value = ev.scope().get(node.name(), node.lookup_hint())) return *value;
  return undefined_variable(node);
}

[[gnu::noinline]] Result<Value> eval_array(Evaluator& ev, const Node& node) {
  ValueList items;
  items.reserve(node.items().size());
  for (const Node* element : node.items()) {
    switch (element->kind) {
      case NodeKind::Hole:
        items.emplace_back();
        break;
      case NodeKind::SpreadElement:
        break;  // skipped: contributes nothing, costs nothing
      default: {
        ASSIGN_OR_RETURN(Value value, eval_expr(ev, *element));
        items.push_back(std::move(value));
      }
    }
  }
  return Value::array(std::move(items));
}

// The key of one property: an identifier name, a string literal or a numeric literal (the
// two literals also inside computed brackets).
Result<std::string> property_key(const Node& property) {
  const Node& key = *property.key();
  if (key.kind == NodeKind::StringLiteral) return std::string(key.text());
  if (key.kind == NodeKind::NumericLiteral) return plain_number_text(key.number);
  if (key.kind == NodeKind::Identifier && !property.has_flag(Node::kComputed)) {
    return std::string(key.name());
  }
  return runtime_error(RuntimeErrorKind::TypeError, "Unsupported object key type");
}

// The entries of the object literals being evaluated on this thread, a nested literal's
// above its parent's, so that each literal's object is allocated once, at its size.
ObjectMap& literal_entries() {
  thread_local ObjectMap stack;
  return stack;
}

// Drops what one object literal pushed, however its evaluation ends; the outermost literal
// gives back the memory an unusually large one took.
struct PopEntriesOnExit {
  ObjectMap& stack;
  std::size_t start;
  ~PopEntriesOnExit() {
    constexpr std::size_t kKeepEntries = std::size_t{1} << 12;
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(start), stack.end());
    if (start == 0 && stack.capacity() > kKeepEntries) ObjectMap().swap(stack);
  }
};

// Object literals of up to this many properties, each keyed by a name or a string, are built
// from lists on the evaluating frame: no entry stack, no key copies before the object's own.
constexpr std::size_t kSmallLiteral = 8;

// The key of a property written as a name or a string, or nothing for any other key.
std::optional<std::string_view> written_key(const Node& property) {
  const Node& key = *property.key();
  if (key.kind == NodeKind::StringLiteral) return key.text();
  if (key.kind == NodeKind::Identifier && !property.has_flag(Node::kComputed)) return key.name();
  return std::nullopt;
}

// Whether eval_small_object builds `node`'s object.
bool is_small_literal(const Node& node) {
  std::size_t properties = 0;
  for (const Node* property : node.items()) {
    if (property->kind != NodeKind::Property) continue;
    if (++properties > kSmallLiteral || !written_key(*property)) return false;
  }
  return true;
}

// eval_object for a small literal: the values in source order, then the object in key byte
// order, of repeated keys the later kept (its value evaluated like every other).
[[gnu::noinline]] Result<Value> eval_small_object(Evaluator& ev, const Node& node) {
  std::array<std::string_view, kSmallLiteral> keys;
  std::array<Value, kSmallLiteral> values;
  std::array<std::uint8_t, kSmallLiteral> order;
  std::size_t n = 0;
  for (const Node* property : node.items()) {
    if (property->kind != NodeKind::Property) continue;  // a spread property is skipped
    keys[n] = *written_key(*property);
    ASSIGN_OR_RETURN(values[n], eval_expr(ev, *property->value()));
    order[n] = static_cast<std::uint8_t>(n);
    ++n;
  }
  for (std::size_t i = 1; i < n; ++i) {  // stable: the later of repeated keys stays later
    const std::uint8_t moving = order[i];
    std::size_t j = i;
    for (; j > 0 && support::text_before(keys[moving], keys[order[j - 1]]); --j)
      order[j] = order[j - 1];
    order[j] = moving;
  }
  auto repeats_next = [&](std::size_t i) {
    return i + 1 < n && support::same_text(keys[order[i]], keys[order[i + 1]]);
  };
  std::size_t unique = n;
  for (std::size_t i = 0; i < n; ++i)
    unique -= repeats_next(i) ? 1 : 0;
  ObjectBuilder object(unique);
  for (std::size_t i = 0; i < n; ++i) {
    if (!repeats_next(i)) object.add(keys[order[i]], std::move(values[order[i]]));
  }
  return object.finish();
}

[[gnu::noinline]] Result<Value> eval_object(Evaluator& ev, const Node& node) {
  if (is_small_literal(node)) return eval_small_object(ev, node);
  ObjectMap& stack = literal_entries();
  const PopEntriesOnExit pop{stack, stack.size()};
  for (const Node* property : node.items()) {
    if (property->kind != NodeKind::Property) continue;  // a spread property is skipped
    ASSIGN_OR_RETURN(std::string key, property_key(*property));
    ASSIGN_OR_RETURN(Value value, eval_expr(ev, *property->value()));
    stack.emplace_back(std::move(key), std::move(value));  // children may move the stack
  }
  return Value::object_moving_unsorted(std::span<ObjectEntry>(stack).subspan(pop.start));
}

[[gnu::noinline]] Result<Value> eval_unary(Evaluator& ev, const Node& node) {
  Result<Value> operand = eval_expr(ev, *node.argument());
  if (!operand.ok()) return std::move(operand).take_error();
  return eval_unary_op(node.unary_op(), *operand);
}

bool takes_left(LogicalOp op, const Value& left) {
  switch (op) {
    case LogicalOp::Or:
      return left.is_truthy();
    case LogicalOp::And:
      return !left.is_truthy();
    case LogicalOp::NullishCoalescing:
      return !left.is_null();
  }
  return false;
}

[[gnu::noinline]] Result<Value> eval_logical(Evaluator& ev, const Node& node) {
  Result<Value> left = eval_expr(ev, *node.left());
  if (!left.ok()) return std::move(left).take_error();
  if (takes_left(node.logical_op(), *left)) return std::move(left).value();
  return eval_expr(ev, *node.right());
}

[[gnu::noinline]] Result<Value> eval_conditional(Evaluator& ev, const Node& node) {
  Result<Value> test = eval_expr(ev, *node.test());
  if (!test.ok()) return std::move(test).take_error();
  return eval_expr(ev, test->is_truthy() ? *node.consequent() : *node.alternate());
}

// The null value that borrowed member reads point at for a missing entry.
const Value& null_value() {
  static const Value null;
  return null;
}

Result<Value> undefined_variable(const Node& identifier) {
  return runtime_error(RuntimeErrorKind::UndefinedVariable,
                       "Undefined variable: " + std::string(identifier.name()));
}

Result<const Value*> member_borrowed(Evaluator& ev, const Node& node, Value& storage);

[[gnu::noinline]] Result<const Value*> borrowed_gas_exhausted(const Evaluator& ev) {
  return ev.exhausted_error();
}

[[gnu::noinline]] Result<const Value*> borrowed_undefined(const Node& identifier) {
  return undefined_variable(identifier).error();
}

// A variable read in place; the failures are out of line so that this stays small enough
// to inline.
Result<const Value*> borrowed_identifier(Evaluator& ev, const Node& node) {
  if (!ev.charge(1)) return borrowed_gas_exhausted(ev);
  if (const Value* value = ev.scope().get(node.name(), node.lookup_hint())) return value;
  return borrowed_undefined(node);
}

// A string literal, built in `storage`.
[[gnu::noinline]] Result<const Value*> borrowed_string(Evaluator& ev, const Node& node,
                                                       Value& storage) {
  if (!ev.charge(1)) return ev.exhausted_error();
  storage = Value::string(node.text());
  return &storage;
}

// Any other kind: evaluated into `storage`.
[[gnu::noinline]] Result<const Value*> evaluate_into(Evaluator& ev, const Node& node,
                                                     Value& storage) {
  Result<Value> value = eval_expr(ev, node);
  if (!value.ok()) return std::move(value).take_error();
  storage = std::move(value).value();
  return &storage;
}

// Evaluates `node` as eval_expr does (same gas, same errors), but gives a pointer to the
// value where it already lives (a scope binding, or an entry or element inside one) instead
// of a copy; a computed value is placed in `storage`. Member reads such as `item.price`
// then copy no container, which saves two reference-count updates per read. No locals:
// member chains recurse through here once per link.
Result<const Value*> eval_borrowed(Evaluator& ev, const Node& node, Value& storage) {
  switch (node.kind) {
    case NodeKind::Identifier:
      return borrowed_identifier(ev, node);
    case NodeKind::MemberExpression:
      if (!ev.charge(1)) return borrowed_gas_exhausted(ev);
      return member_borrowed(ev, node, storage);
    case NodeKind::StringLiteral:
      return borrowed_string(ev, node, storage);
    default:
      return evaluate_into(ev, node, storage);
  }
}

// The entry of `entries` under `key`, or null; tries the position that `node` found last
// first (keys are unique, so a match there is the entry a search would find).
const Value* entry_of(const ObjectEntries& entries, std::string_view key, const Node& node) {
  const std::atomic_ref<std::uint32_t> hint = node.lookup_hint();
  const std::uint32_t at = hint.load(std::memory_order_relaxed);
  if (at < entries.size() && support::same_text(entries[at].first, key)) {
    return &entries[at].second;
  }
  auto it = std::lower_bound(
      entries.begin(), entries.end(), key,
      [](const ObjectEntry& entry, std::string_view k) { return entry.first < k; });
  if (it == entries.end() || it->first != key) return nullptr;
  hint.store(static_cast<std::uint32_t>(it - entries.begin()), std::memory_order_relaxed);
  return &it->second;
}

// `object[key]` for a string key read by member `node`, pointing into the object where the
// answer is stored.
Result<const Value*> read_by_text(const Value& object, std::string_view key, const Node& node,
                                  Value& storage) {
  if (const ObjectEntries* entries = object.as_object()) {
    const Value* entry = entry_of(*entries, key, node);
    return entry != nullptr ? entry : &null_value();
  }
  if (object.is_array()) {
    if (auto position = text_index(key)) {
      const ValueList& items = *object.as_array();
      return *position < items.size() ? &items[static_cast<std::size_t>(*position)] : &null_value();
    }
  }
  Result<Value> value = access_by_text(object, key);  // the failures, and string indexing
  if (!value.ok()) return std::move(value).take_error();
  storage = std::move(value).value();
  return &storage;
}

// The member of `object` named by the property of `node`: a name, or the key expression
// evaluated now.
Result<const Value*> read_member(Evaluator& ev, const Node& node, const Value& object,
                                 Value& storage) {
  const Node& property = *node.property();
  if (!node.has_flag(Node::kComputed)) {
    return read_by_text(object, property.name(), node, storage);
  }
  Result<Value> key = eval_expr(ev, property);
  if (!key.ok()) return std::move(key).take_error();
  if (const auto text = key->as_str()) return read_by_text(object, *text, node, storage);
  Result<Value> value = eval_member_access(ev, object, *key);
  if (!value.ok()) return std::move(value).take_error();
  storage = std::move(value).value();
  return &storage;
}

[[gnu::noinline]] Result<const Value*> unsupported_member() {
  return unsupported_expression().error();
}

[[gnu::noinline]] const Value* copy_into(const Value& value, Value& storage) {
  storage = value;
  return &storage;
}

// A member expression whose own gas is already charged: the object, then the key. The
// member of a variable (`item.price`) is read at once; any other object may be computed
// into a temporary.
[[gnu::noinline]] Result<const Value*> member_borrowed(Evaluator& ev, const Node& node,
                                                       Value& storage) {
  if (!node.has_flag(Node::kComputed) && node.property()->kind != NodeKind::Identifier) {
    return unsupported_member();  // o.#x
  }
  const Node& object_node = *node.object();
  if (object_node.kind == NodeKind::Identifier) {
    if (!ev.charge(1)) return borrowed_gas_exhausted(ev);
    const Value* value = ev.scope().get(object_node.name(), object_node.lookup_hint());
    if (value == nullptr) return borrowed_undefined(object_node);
    return read_member(ev, node, *value, storage);
  }
  Value object_storage;
  Result<const Value*> object = eval_borrowed(ev, object_node, object_storage);
  if (!object.ok()) return object;
  Result<const Value*> member = read_member(ev, node, **object, storage);
  if (!member.ok()) return member;
  // A member of a temporary object dies with it: keep a copy.
  if (*object == &object_storage && *member != &storage) return copy_into(**member, storage);
  return member;
}

// What an operator gives in an inline case.
enum class Fast : std::uint8_t {
  None,    // not an inline case: the operator's general path decides
  Number,  // the decimal result
  True,    // the boolean true
  False,   // the boolean false
};

Fast boolean(bool b) {
  return b ? Fast::True : Fast::False;
}

// `a op b` for two decimals, in the inline cases of arithmetic and for every comparison:
// the result eval_binary_op gives (a Number is left in `out`).
Fast decimal_fast(BinaryOp op, const Decimal& a, const Decimal& b, Decimal& out) {
  switch (op) {
    case BinaryOp::Add:
      return a.add_fast(b, false, out) ? Fast::Number : Fast::None;
    case BinaryOp::Subtract:
      return a.add_fast(b, true, out) ? Fast::Number : Fast::None;
    case BinaryOp::Multiply:
      return a.mul_fast(b, out) ? Fast::Number : Fast::None;
    case BinaryOp::Equal:
    case BinaryOp::StrictEqual:
      return boolean(a.compare(b) == 0);
    case BinaryOp::NotEqual:
    case BinaryOp::StrictNotEqual:
      return boolean(a.compare(b) != 0);
    case BinaryOp::Less:
      return boolean(a.compare(b) < 0);
    case BinaryOp::LessEqual:
      return boolean(a.compare(b) <= 0);
    case BinaryOp::Greater:
      return boolean(a.compare(b) > 0);
    case BinaryOp::GreaterEqual:
      return boolean(a.compare(b) >= 0);
    case BinaryOp::Divide:
    case BinaryOp::Remainder:
    case BinaryOp::Exponential:
    case BinaryOp::ShiftLeft:
    case BinaryOp::ShiftRight:
    case BinaryOp::ShiftRightZeroFill:
    case BinaryOp::BitwiseOR:
    case BinaryOp::BitwiseXOR:
    case BinaryOp::BitwiseAnd:
    case BinaryOp::In:
    case BinaryOp::Instanceof:
      break;
  }
  return Fast::None;
}

bool is_equality(BinaryOp op) {
  return op == BinaryOp::Equal || op == BinaryOp::StrictEqual || op == BinaryOp::NotEqual ||
         op == BinaryOp::StrictNotEqual;
}

// Equality (`==`, `!=` and the strict forms, which compare alike) of two strings or of two
// values of different kinds: the result eval_binary_op gives.
Fast equality_fast(BinaryOp op, const Value& left, const Value& right) {
  if (!is_equality(op)) return Fast::None;
  const bool equal_op = op == BinaryOp::Equal || op == BinaryOp::StrictEqual;
  if (left.kind() != right.kind()) return boolean(!equal_op);  // never equal
  if (!left.is_string()) return Fast::None;
  return boolean(support::same_text(*left.as_str(), *right.as_str()) == equal_op);
}

// `left op 'text'` for an equality: the literal's gas is charged and its text compared
// where it stands, as if it had been made a string value.
[[gnu::noinline]] Result<Value> equal_to_literal(Evaluator& ev, BinaryOp op, const Value& left,
                                                 std::string_view text) {
  if (!ev.charge(1)) return gas_exhausted(ev);
  const bool equal_op = op == BinaryOp::Equal || op == BinaryOp::StrictEqual;
  const std::optional<std::string_view> left_text = left.as_str();
  const bool equal = left_text && support::same_text(*left_text, text);
  return Value::boolean(equal == equal_op);
}

// A variable, member or string literal operand, read by eval_borrowed: null when it failed,
// with the error in `failure`.
[[gnu::noinline]] const Value* operand_in_place(Evaluator& ev, const Node& node, Value& storage,
                                                Status& failure) {
  Result<const Value*> at = eval_borrowed(ev, node, storage);
  if (at.ok()) return *at;
  failure = pass_error<void>(at);
  return nullptr;
}

[[gnu::noinline]] Status gas_failure(const Evaluator& ev) {
  return ev.exhausted_error();
}

[[gnu::noinline]] Status undefined_failure(const Node& identifier) {
  return undefined_variable(identifier).error();
}

// Whether `node` names a member of a variable, such as `item.price`.
bool is_variable_member(const Node& node) {
  return node.kind == NodeKind::MemberExpression && !node.has_flag(Node::kComputed) &&
         node.property()->kind == NodeKind::Identifier &&
         node.object()->kind == NodeKind::Identifier;
}

// The value bound to the variable `identifier` after its unit of gas; null when either
// failed, with the error in `failure`.
const Value* variable_value(Evaluator& ev, const Node& identifier, Status& failure) {
  if (!ev.charge(1)) {
    failure = gas_failure(ev);
    return nullptr;
  }
  if (const Value* value = ev.scope().get(identifier.name(), identifier.lookup_hint())) {
    return value;
  }
  failure = undefined_failure(identifier);
  return nullptr;
}

// A member of a variable (is_variable_member) whose own gas is charged: the variable, then
// the member read where it lives, as member_borrowed reads it, in one frame. Null when it
// failed, with the error in `failure`.
[[gnu::noinline]] const Value* variable_member(Evaluator& ev, const Node& node, Value& storage,
                                               Status& failure) {
  const Value* object = variable_value(ev, *node.object(), failure);
  if (object == nullptr) return nullptr;
  const std::string_view key = node.property()->name();
  if (const ObjectEntries* entries = object->as_object()) {
    const Value* entry = entry_of(*entries, key, node);
    return entry != nullptr ? entry : &null_value();
  }
  Result<const Value*> member = read_by_text(*object, key, node, storage);
  if (member.ok()) return *member;
  failure = pass_error<void>(member);
  return nullptr;
}

// An operand of a binary operator, read in place where it lives or evaluated into
// `storage`: null when it failed, with the error in `failure`. Nested operators recurse
// through here, eval_expr and eval_binary, so all three keep small frames.
[[gnu::noinline]] const Value* operand(Evaluator& ev, const Node& node, Value& storage,
                                       Status& failure) {
  switch (node.kind) {
    case NodeKind::Identifier:
      return variable_value(ev, node, failure);
    case NodeKind::MemberExpression:
      if (is_variable_member(node)) {
        if (!ev.charge(1)) {
          failure = gas_failure(ev);
          return nullptr;
        }
        return variable_member(ev, node, storage, failure);
      }
      return operand_in_place(ev, node, storage, failure);
    case NodeKind::StringLiteral:
      return operand_in_place(ev, node, storage, failure);
    default:
      break;
  }
  Result<Value> value = eval_expr(ev, node);
  if (!value.ok()) {
    failure = pass_error<void>(value);
    return nullptr;
  }
  storage = std::move(value).value();
  return &storage;
}

Result<Value> combine(BinaryOp op, const Value& a, const Value& b);

// Both operands are read in place (a variable or a member is not copied), then combined.
[[gnu::noinline]] Result<Value> eval_binary(Evaluator& ev, const Node& node) {
  Status failure;
  Value left_storage;
  const Value* left = operand(ev, *node.left(), left_storage, failure);
  if (left == nullptr) return pass_error<Value>(failure);
  if (node.right()->kind == NodeKind::StringLiteral && is_equality(node.binary_op())) {
    return equal_to_literal(ev, node.binary_op(), *left, node.right()->text());
  }
  Value right_storage;
  const Value* right = operand(ev, *node.right(), right_storage, failure);
  if (right == nullptr) return pass_error<Value>(failure);
  return combine(node.binary_op(), *left, *right);
}

// `a op b` for evaluated operands: the inline cases, then the operator's general path.
[[gnu::noinline]] Result<Value> combine(BinaryOp op, const Value& a, const Value& b) {
  Decimal number;
  const Fast fast = a.is_decimal() && b.is_decimal()
                        ? decimal_fast(op, *a.as_decimal(), *b.as_decimal(), number)
                        : equality_fast(op, a, b);
  switch (fast) {
    case Fast::Number:
      return Value::decimal(number);
    case Fast::True:
      return Value::boolean(true);
    case Fast::False:
      return Value::boolean(false);
    case Fast::None:
      break;
  }
  return eval_binary_op(op, a, b);
}

[[gnu::noinline]] Result<Value> eval_member(Evaluator& ev, const Node& node) {
  Value storage;
  if (is_variable_member(node)) {
    Status failure;
    const Value* member = variable_member(ev, node, storage, failure);
    if (member == nullptr) return std::move(failure).take_error();
    if (member == &storage) return storage;
    return *member;
  }
  Result<const Value*> member = member_borrowed(ev, node, storage);
  if (!member.ok()) return std::move(member).take_error();
  if (*member == &storage) return storage;
  return **member;
}

// Charges one unit of gas, then calls `builtin` (the one registered as `name`, or null
// when there is none: "Unknown builtin: {name}").
Result<Value> call_resolved(Evaluator& ev, const builtins::BuiltinEntry* builtin,
                            std::string_view name, std::span<const Value> args) {
  if (!ev.charge(1)) return ev.exhausted_error();
  if (builtin == nullptr) {
    return runtime_error(RuntimeErrorKind::InternalError, "Unknown builtin: " + std::string(name));
  }
  return builtins::call_entry(*builtin, args, ev.context());
}

// Evaluates the arguments into `out` (spread arguments skipped); `out` has room for every
// argument.
Status eval_arguments(Evaluator& ev, std::span<const Node* const> arguments, Value* out,
                      std::size_t& count) {
  count = 0;
  for (const Node* argument : arguments) {
    if (argument->kind == NodeKind::SpreadElement) continue;
    Result<Value> value = eval_expr(ev, *argument);
    if (!value.ok()) return std::move(value).take_error();
    out[count++] = std::move(value).value();
  }
  return {};
}

[[gnu::noinline]] Result<Value> eval_call(Evaluator& ev, const Node& node) {
  const Node& callee = *node.callee();
  if (callee.kind != NodeKind::Identifier) {
    return runtime_error(RuntimeErrorKind::TypeError, "Only builtin function calls are supported");
  }
  const std::span<const Node* const> arguments = node.items();
  std::size_t count = 0;
  if (arguments.size() <= kInlineArgs) {
    Value args[kInlineArgs];
    RETURN_IF_ERROR(eval_arguments(ev, arguments, args, count));
    return call_resolved(ev, node.builtin, callee.name(), std::span<const Value>(args, count));
  }
  std::vector<Value> args(arguments.size());
  RETURN_IF_ERROR(eval_arguments(ev, arguments, args.data(), count));
  return call_resolved(ev, node.builtin, callee.name(), std::span<const Value>(args.data(), count));
}

}  // namespace

void Evaluator::add_saturating(std::uint64_t amount) {
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - gas_used_;
  gas_used_ = amount <= room ? gas_used_ + amount : std::numeric_limits<std::uint64_t>::max();
}

// Charges the node, then hands it to its kind's function; every case returns that call's
// result directly, so this frame holds no locals of its own.
Result<Value> eval_expr(Evaluator& ev, const Node& node) {
  if (!ev.charge(1)) return gas_exhausted(ev);
  switch (node.kind) {
    case NodeKind::BooleanLiteral:
      return eval_boolean(node);
    case NodeKind::NullLiteral:
      return eval_null();
    case NodeKind::NumericLiteral:
      return eval_numeric(node);
    case NodeKind::StringLiteral:
      return eval_string(node);
    case NodeKind::Identifier:
      return eval_identifier(ev, node);
    case NodeKind::ArrayExpression:
      return eval_array(ev, node);
    case NodeKind::ObjectExpression:
      return eval_object(ev, node);
    case NodeKind::ParenthesizedExpression:
      return eval_expr(ev, *node.expression());
    case NodeKind::UnaryExpression:
      return eval_unary(ev, node);
    case NodeKind::BinaryExpression:
      return eval_binary(ev, node);
    case NodeKind::LogicalExpression:
      return eval_logical(ev, node);
    case NodeKind::ConditionalExpression:
      return eval_conditional(ev, node);
    case NodeKind::MemberExpression:
      return eval_member(ev, node);
    case NodeKind::CallExpression:
      return eval_call(ev, node);
    case NodeKind::BigIntLiteral:
    case NodeKind::RegExpLiteral:
    case NodeKind::TemplateLiteral:
    case NodeKind::TemplateElement:
    case NodeKind::TaggedTemplateExpression:
    case NodeKind::PrivateName:
    case NodeKind::Property:
    case NodeKind::SpreadElement:
    case NodeKind::Hole:
    case NodeKind::UpdateExpression:
    case NodeKind::AssignmentExpression:
    case NodeKind::SequenceExpression:
    case NodeKind::ChainExpression:
    case NodeKind::NewExpression:
    case NodeKind::ThisExpression:
    case NodeKind::Super:
    case NodeKind::MetaProperty:
    case NodeKind::ImportExpression:
    case NodeKind::AwaitExpression:
    case NodeKind::YieldExpression:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::FunctionExpression:
    case NodeKind::ClassExpression:
    case NodeKind::ArrayPattern:
    case NodeKind::ObjectPattern:
    case NodeKind::AssignmentPattern:
    case NodeKind::RestElement:
      break;
  }
  return unsupported_expression();
}

Result<Value> eval_member_access(Evaluator&, const Value& object, const Value& key) {
  if (const auto text = key.as_str()) return access_by_text(object, *text);
  const Decimal* number = key.as_decimal();
  switch (object.kind()) {
    case Value::Kind::String: {
      if (number == nullptr) {
        return runtime_error(RuntimeErrorKind::TypeError, "String index must be a number");
      }
      if (auto position = decimal_index(*number)) return character_at(*object.as_str(), *position);
      return runtime_error(RuntimeErrorKind::TypeError, "Index must be non-negative");
    }
    case Value::Kind::Array: {
      if (number != nullptr) {
        if (auto position = decimal_index(*number)) {
          return element_or_null(*object.as_array(), *position);
        }
      }
      return runtime_error(RuntimeErrorKind::TypeError, "Array index must be a number");
    }
    case Value::Kind::Object:
      return runtime_error(RuntimeErrorKind::TypeError, "Object key must be a string");
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Decimal:
    case Value::Kind::DateTime:
      break;
  }
  return access_by_text(object, std::string_view());  // the null and scalar failures
}

Result<Value> call_builtin(Evaluator& ev, std::string_view name, std::span<const Value> args) {
  return call_resolved(ev, builtins::find_builtin(name), name, args);
}

Result<Value> evaluate_parsed(Evaluator& ev, const ParsedExpression& parsed) {
  const Node& root = parsed.root();
  // The recursion is as deep as the tree is high; the parser never builds a higher tree.
  if (root.height > kMaxTreeHeight) {
    return runtime_error(RuntimeErrorKind::RecursionLimit, "Expression nesting too deep");
  }
  return eval_expr(ev, root);
}

std::optional<VariablePair> variable_pair(const ParsedExpression& parsed) {
  const Node& root = parsed.root();
  if (root.kind != NodeKind::BinaryExpression || root.left()->kind != NodeKind::Identifier ||
      root.right()->kind != NodeKind::Identifier) {
    return std::nullopt;
  }
  return VariablePair{root.binary_op(), root.left()->name(), root.right()->name()};
}

Result<Value> apply_binary(BinaryOp op, const Value& left, const Value& right) {
  return combine(op, left, right);
}

Result<Value> evaluate_str(Evaluator& ev, std::string_view text) {
  const std::shared_ptr<const ParseOutcome> parsed = parse_cached(text);
  if (!parsed->ok()) return parsed->error();
  return evaluate_parsed(ev, parsed->value());
}

}  // namespace korvel::evaluator
