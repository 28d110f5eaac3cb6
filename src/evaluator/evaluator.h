// evaluator.h: evaluates one parsed expression over a Scope with gas accounting.
// An Evaluator borrows the run's Context and a Scope for one evaluation and owns only its
// gas count. Every tree node evaluated and every builtin call costs one unit of gas; every
// failure (gas, unbound name, operator, builtin) comes back as an Error value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "context/context.h"
#include "error/result.h"
#include "evaluator/ast.h"
#include "evaluator/scope.h"
#include "value/value.h"

namespace korvel::evaluator {

class Evaluator {
 public:
  // An evaluator over `scope` with that gas limit and a gas count of 0. Both the context
  // and the scope are borrowed and must outlive the evaluator.
  static Evaluator with_scope(const Context& context, const Scope& scope, std::uint64_t gas_limit) {
    return Evaluator(context, scope, gas_limit);
  }
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  const Context& context() const { return *context_; }
  const Scope& scope() const { return *scope_; }
  std::uint64_t gas_used() const { return gas_used_; }
  std::uint64_t gas_limit() const { return gas_limit_; }

  // Adds `amount` to the gas used; fails with a gas-exhausted error (limit, new count) when
  // the count passes the limit. A count equal to the limit is allowed.
  Status consume_gas(std::uint64_t amount) {
    if (charge(amount)) return {};
    return exhausted_error();
  }

  // consume_gas without building the error: false when the count passed the limit (the
  // count then holds the new total, as after a failed consume_gas).
  bool charge(std::uint64_t amount) {
    if (gas_used_ <= gas_limit_ && amount <= gas_limit_ - gas_used_) {
      gas_used_ += amount;
      return true;
    }
    add_saturating(amount);
    return false;
  }
  // The gas-exhausted error for the current count.
  Error exhausted_error() const { return Error::gas_exhausted(gas_limit_, gas_used_); }

  // An operand as a number: null 0, booleans 1 and 0, a decimal itself, a string read as a
  // decimal ("Cannot convert '{text}' to number"); datetimes, arrays and objects fail with
  // "Cannot convert {type} to number".
  static Result<Decimal> to_decimal(const Value& value);

 private:
  Evaluator(const Context& context, const Scope& scope, std::uint64_t gas_limit)
      : context_(&context), scope_(&scope), gas_limit_(gas_limit) {}
  void add_saturating(std::uint64_t amount);

  const Context* context_;
  const Scope* scope_;
  std::uint64_t gas_used_ = 0;
  std::uint64_t gas_limit_;
};

// Parses `text` (through the parse cache; parsing costs no gas) and evaluates it. A text
// that does not parse fails with its ParseError; nothing is evaluated then.
Result<Value> evaluate_str(Evaluator& evaluator, std::string_view text);

// Evaluates an already parsed expression (for callers that evaluate one text many times).
Result<Value> evaluate_parsed(Evaluator& evaluator, const ParsedExpression& parsed);

// Evaluates one tree node: charges one unit of gas, then evaluates by the node's kind.
Result<Value> eval_expr(Evaluator& evaluator, const Node& node);

// An expression that is two variables joined by one binary operator, such as `acc + item`.
// Evaluating it costs kVariablePairGas and gives apply_binary(op, left's value, right's
// value), or its error, when both names are bound; a loop that binds them may call that
// directly instead of walking the tree for every element.
struct VariablePair {
  BinaryOp op;
  std::string_view left;  // the names, viewed in the parsed expression
  std::string_view right;
};
inline constexpr std::uint64_t kVariablePairGas = 3;  // the operator and its two variables
std::optional<VariablePair> variable_pair(const ParsedExpression& parsed);

// `left op right` for two evaluated operands, as a binary expression gives it.
Result<Value> apply_binary(BinaryOp op, const Value& left, const Value& right);

// `object[key]`: the element of an array, the character of a string, the entry of an
// object (null when absent), or a NullReference / TypeError runtime error.
Result<Value> eval_member_access(Evaluator& evaluator, const Value& object, const Value& key);

// Charges one unit of gas, then calls the builtin registered as `name` with `args`; an
// unknown name fails with "Unknown builtin: {name}".
Result<Value> call_builtin(Evaluator& evaluator, std::string_view name,
                           std::span<const Value> args);

}  // namespace korvel::evaluator
