// operators.h: the unary and binary operators over already evaluated operand values.
// Numbers are decimals; `+` joins text when either side is a string; comparisons and
// arithmetic convert operands with Evaluator::to_decimal. Every failure is a runtime Error
// (TypeError, DivisionByZero, or the decimal's overflow error); operators charge no gas.
#pragma once

#include <cstdint>

#include "error/result.h"
#include "evaluator/ast.h"
#include "value/value.h"

namespace korvel::evaluator {

enum class ArithmeticOp : std::uint8_t {
  Add,        // numeric +
  Subtract,   // -
  Multiply,   // *
  Divide,     // /
  Remainder,  // %
};

enum class ComparisonOp : std::uint8_t {
  Less,          // <
  LessEqual,     // <=
  Greater,       // >
  GreaterEqual,  // >=
};

Result<Value> eval_unary_op(UnaryOp op, const Value& operand);
Result<Value> eval_binary_op(BinaryOp op, const Value& left, const Value& right);

// `+`: text joining when either operand is a string, otherwise numeric addition.
Result<Value> eval_add(const Value& left, const Value& right);

// Converts left then right and combines them. Divide and Remainder first convert the right
// operand alone and fail on a zero divisor ("Division by zero", "Modulo by zero").
Result<Value> eval_arithmetic(ArithmeticOp op, const Value& left, const Value& right);

// Converts left then right and compares the numbers.
Result<Value> eval_comparison(ComparisonOp op, const Value& left, const Value& right);

}  // namespace korvel::evaluator
