// operators.cc: operator semantics and the numeric conversion of operands.
#include "evaluator/operators.h"

#include <string>

#include "evaluator/evaluator.h"
#include "value/limits.h"

namespace korvel::evaluator {
namespace {

// Wraps a message as a runtime TypeError. Every failure in this file except a zero divisor and the
// Decimal operations' own errors goes through here.
Error type_error(std::string message) {
  return Error::runtime(RuntimeErrorKind::TypeError, std::move(message));
}

Result<Value> unsupported_binary(BinaryOp op) {
  return type_error("Unsupported binary operator: " + std::string(op_name(op)));
}

// Maps each arithmetic operator onto Decimal's checked operation, so any error those operations
// return (such as overflow) reaches the caller unchanged. The call after the switch is reached
// only for a value outside the five enumerators.
Result<Decimal> apply(ArithmeticOp op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case ArithmeticOp::Add:
      return a.checked_add(b);
    case ArithmeticOp::Subtract:
      return a.checked_sub(b);
    case ArithmeticOp::Multiply:
      return a.checked_mul(b);
    case ArithmeticOp::Divide:
      return a.checked_div(b);
    case ArithmeticOp::Remainder:
      return a.checked_rem(b);
  }
  return a.checked_add(b);
}

// ASSIGN_OR_RETURN passes a failed Decimal result straight through; only a successful result is
// wrapped as a Value.
Result<Value> combine(ArithmeticOp op, const Decimal& a, const Decimal& b) {
  ASSIGN_OR_RETURN(Decimal result, apply(op, a, b));
  return Value::decimal(result);
}

}  // namespace

// Conversion rules for every numeric operator: a decimal stays as it is, null becomes a
// default-constructed Decimal, a boolean becomes 1 or 0, and a string must parse as a decimal.
// DateTime, Array and Object values have no numeric form and fall through to a TypeError that
// names their type. For example, "12.5" gives 12.5, and "abc" fails with "Cannot convert 'abc' to
// number".
Result<Decimal> Evaluator::to_decimal(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Decimal:
      return *value.as_decimal();
    case Value::Kind::Null:
      return Decimal();
    case Value::Kind::Bool:
      return Decimal::from_int(*value.as_bool() ? 1 : 0);
    case Value::Kind::String: {
      const std::string_view text = *value.as_str();
      Result<Decimal> parsed = Decimal::parse(text);
      // The parse error itself is dropped, so the message quotes the offending text instead of the
      // parser's wording.
      if (parsed.ok()) return *parsed;
      return type_error("Cannot convert '" + std::string(text) + "' to number");
    }
    case Value::Kind::DateTime:
    case Value::Kind::Array:
    case Value::Kind::Object:
      break;
  }
  return type_error("Cannot convert " + std::string(value.type_name()) + " to number");
}

// Plus and Minus go through to_decimal, so `+"3"` gives 3 and `+[1]` fails. Not uses truthiness
// and cannot fail. Typeof returns the value's type name as a string. Every other operator is
// rejected with a TypeError.
Result<Value> eval_unary_op(UnaryOp op, const Value& operand) {
  switch (op) {
    case UnaryOp::Plus: {
      ASSIGN_OR_RETURN(Decimal d, Evaluator::to_decimal(operand));
      return Value::decimal(d);
    }
    case UnaryOp::Minus: {
      // The sign of a zero flips too: -0 and -null are negative zeros.
      ASSIGN_OR_RETURN(Decimal d, Evaluator::to_decimal(operand));
      return Value::decimal(d.negated());
    }
    case UnaryOp::Not:
      return Value::boolean(!operand.is_truthy());
    case UnaryOp::Typeof:
      return Value::string(operand.type_name());
    case UnaryOp::BitwiseNot:
    case UnaryOp::Void:
    case UnaryOp::Delete:
      break;
  }
  return type_error("Unsupported unary operator: " + std::string(op_name(op)));
}

Result<Value> eval_add(const Value& left, const Value& right) {
  const std::optional<std::string_view> left_text = left.as_str();
  const std::optional<std::string_view> right_text = right.as_str();
  // The budget is checked on the combined length before any bytes are copied.
  if (left_text && right_text) {
    // Fast path: two strings are joined in place, once the budget allows their sum.
    RETURN_IF_ERROR(check_run_memory(left_text->size() + right_text->size()));
    return Value::string_concat(*left_text, *right_text);
  }
  // With only one string, both operands are written as text into a fresh buffer. The size check
  // comes after the buffer is built, because the non-string side's text length is not known
  // beforehand.
  if (left_text || right_text) {
    std::string text;
    RETURN_IF_ERROR(left.append_text_checked(text));
    RETURN_IF_ERROR(right.append_text_checked(text));
    RETURN_IF_ERROR(check_run_memory(text.size()));
    return Value::string(std::move(text));
  }
  // With no string on either side, `+` is numeric addition, with the same conversions as `-`.
  return eval_arithmetic(ArithmeticOp::Add, left, right);
}

Result<Value> eval_arithmetic(ArithmeticOp op, const Value& left, const Value& right) {
  // Fast path: two decimals, no conversion.
  const Decimal* a = left.as_decimal();
  const Decimal* b = right.as_decimal();
  if (a != nullptr && b != nullptr) {
    // The zero test comes before combining, so a zero divisor always reports DivisionByZero rather
    // than any error from the Decimal operation.
    if (op == ArithmeticOp::Divide || op == ArithmeticOp::Remainder) {
      if (b->is_zero()) {
        return Error::runtime(RuntimeErrorKind::DivisionByZero,
                              op == ArithmeticOp::Divide ? "Division by zero" : "Modulo by zero");
      }
    }
    return combine(op, *a, *b);
  }
  if (op == ArithmeticOp::Divide || op == ArithmeticOp::Remainder) {
    // The divisor is converted and tested first, so `[1] / 0` reports the zero.
    ASSIGN_OR_RETURN(Decimal divisor, Evaluator::to_decimal(right));
    if (divisor.is_zero()) {
      return Error::runtime(RuntimeErrorKind::DivisionByZero,
                            op == ArithmeticOp::Divide ? "Division by zero" : "Modulo by zero");
    }
    ASSIGN_OR_RETURN(Decimal dividend, Evaluator::to_decimal(left));
    return combine(op, dividend, divisor);
  }
  // Left is converted before right, so when both operands fail to convert, the left operand's
  // error is the one reported.
  ASSIGN_OR_RETURN(Decimal x, Evaluator::to_decimal(left));
  ASSIGN_OR_RETURN(Decimal y, Evaluator::to_decimal(right));
  return combine(op, x, y);
}

// Both sides are converted to numbers, so two strings compare by value, not by text: "10" < "9"
// becomes 10 < 9, which is false. compare returns a negative, zero or positive order.
Result<Value> eval_comparison(ComparisonOp op, const Value& left, const Value& right) {
  ASSIGN_OR_RETURN(Decimal x, Evaluator::to_decimal(left));
  ASSIGN_OR_RETURN(Decimal y, Evaluator::to_decimal(right));
  const int order = x.compare(y);
  switch (op) {
    case ComparisonOp::Less:
      return Value::boolean(order < 0);
    case ComparisonOp::LessEqual:
      return Value::boolean(order <= 0);
    case ComparisonOp::Greater:
      return Value::boolean(order > 0);
    case ComparisonOp::GreaterEqual:
      return Value::boolean(order >= 0);
  }
  return Value::boolean(false);
}

// Loose and strict equality share values_equal, so `==` and `===` give the same answer, and so do
// `!=` and `!==`.
Result<Value> eval_binary_op(BinaryOp op, const Value& left, const Value& right) {
  switch (op) {
    case BinaryOp::Equal:
    case BinaryOp::StrictEqual: {
      ASSIGN_OR_RETURN(const bool equal, values_equal(left, right));
      return Value::boolean(equal);
    }
    case BinaryOp::NotEqual:
    case BinaryOp::StrictNotEqual: {
      ASSIGN_OR_RETURN(const bool equal, values_equal(left, right));
      return Value::boolean(!equal);
    }
    case BinaryOp::Less:
      return eval_comparison(ComparisonOp::Less, left, right);
    case BinaryOp::LessEqual:
      return eval_comparison(ComparisonOp::LessEqual, left, right);
    case BinaryOp::Greater:
      return eval_comparison(ComparisonOp::Greater, left, right);
    case BinaryOp::GreaterEqual:
      return eval_comparison(ComparisonOp::GreaterEqual, left, right);
    case BinaryOp::Add:
      return eval_add(left, right);
    case BinaryOp::Subtract:
      return eval_arithmetic(ArithmeticOp::Subtract, left, right);
    case BinaryOp::Multiply:
      return eval_arithmetic(ArithmeticOp::Multiply, left, right);
    case BinaryOp::Divide:
      return eval_arithmetic(ArithmeticOp::Divide, left, right);
    case BinaryOp::Remainder:
      return eval_arithmetic(ArithmeticOp::Remainder, left, right);
    // The parser builds nodes for these operators, but evaluating them fails with a TypeError that
    // names the operator.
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
  return unsupported_binary(op);
}

}  // namespace korvel::evaluator
