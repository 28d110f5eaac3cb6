// math.cc: the math builtins: add, sub, mul, div, mod, abs, floor, ceil, round, min, max,
// toDecimal, toNumber, parseInt. Arithmetic shares the operators' decimal rules and scales
// (Decimal::checked_*), so a result beyond the decimal range fails as the operators do.
// Failures: the argument rules, a zero divisor (DivisionByZero) and a radix outside 2 to 36.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "support/white_space.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

using DecimalOp = Result<Decimal> (Decimal::*)(const Decimal&) const;

// The first argument converted for toDecimal: a decimal itself, a boolean 1 or 0, a string
// trimmed of white space and read as a decimal; null for anything else or unreadable text.
Result<Value> to_decimal(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  if (arg.is_decimal() || arg.is_bool()) return Value::decimal(*arg.to_decimal());
  if (auto text = arg.as_str()) {
    Result<Decimal> parsed = Decimal::parse(support::trim_white_space(*text));
    if (parsed.ok()) return Value::decimal(*parsed);
  }
  return Value();
}

// `x` without its sign, scale kept (a negative zero becomes zero).
Result<Value> abs(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Decimal x, require_decimal(call, 0));
  return Value::decimal(x.abs());
}

// The two numeric arguments, converted left to right, combined by `op`.
template <DecimalOp op>
Result<Value> arithmetic(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Decimal a, require_decimal(call, 0));
  ASSIGN_OR_RETURN(const Decimal b, require_decimal(call, 1));
  ASSIGN_OR_RETURN(const Decimal result, (a.*op)(b));
  return Value::decimal(result);
}

// As `arithmetic`, failing with `message` when the divisor is zero (of any scale or sign).
template <DecimalOp op, const char* message>
Result<Value> division(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Decimal a, require_decimal(call, 0));
  ASSIGN_OR_RETURN(const Decimal b, require_decimal(call, 1));
  if (b.is_zero()) return Error::runtime(RuntimeErrorKind::DivisionByZero, message);
  ASSIGN_OR_RETURN(const Decimal result, (a.*op)(b));
  return Value::decimal(result);
}

constexpr char kDivideByZero[] = "Cannot divide by zero";
constexpr char kModuloByZero[] = "Cannot modulo by zero";

// The numeric argument rounded to an integer by `op` (floor or ceil; scale 0 unchanged).
template <Decimal (Decimal::*op)() const>
Result<Value> to_integer(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Decimal x, require_decimal(call, 0));
  return Value::decimal((x.*op)());
}

// `x` rounded half to even to `places` fraction digits (0 unless the second argument is a
// decimal whose text reads as an unsigned 32-bit integer); never given more digits.
Result<Value> round(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Decimal x, require_decimal(call, 0));
  const std::uint64_t places = optional_unsigned(call, 1, UINT32_MAX).value_or(0);
  return Value::decimal(x.round_half_even(static_cast<std::uint32_t>(places)));
}

// The earliest convertible argument that no later one beats: `sign` -1 keeps the smallest,
// +1 the largest. Unconvertible arguments are skipped; null when nothing converts.
template <int sign>
Result<Value> extreme(const BuiltinCall& call) {
  std::optional<Decimal> kept;
  for (const Value& arg : call.args) {
    RETURN_IF_ERROR(check_run_limits());
    std::optional<Decimal> d = arg.to_decimal();
    if (d && (!kept || d->compare(*kept) == sign)) kept = d;
  }
  if (!kept) return Value();
  return Value::decimal(*kept);
}

// The value of digit `c` in radixes up to 36 (0-9, then a-z in either case), or 36.
constexpr std::uint32_t digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A') + 10;
  return 36;
}

// `text` read as a signed 64-bit integer in `radix`: an optional sign, then one or more
// digits below the radix and nothing else. Nothing when it does not read or does not fit.
Result<std::optional<std::int64_t>> read_integer(std::string_view text, std::uint32_t radix) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::optional<std::int64_t>();
  // The magnitude may reach 2^63 only for a negative number.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : INT64_MAX;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    RETURN_IF_ERROR(check_run_limits());
    const std::uint32_t digit = digit_value(c);
    if (digit >= radix || magnitude > (limit - digit) / radix) return std::optional<std::int64_t>();
    magnitude = magnitude * radix + digit;
  }
  return std::optional<std::int64_t>(negative ? static_cast<std::int64_t>(0 - magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

// The first argument's text (a decimal's text form, or a string trimmed of white space) read
// as a whole number in the radix (10 unless the second argument is a decimal whose text reads
// as an unsigned 32-bit integer); null when it does not read. The radix is checked first.
Result<Value> parse_int(const BuiltinCall& call) {
  const std::uint64_t radix = optional_unsigned(call, 1, UINT32_MAX).value_or(10);
  if (radix < 2 || radix > 36) {
    return Error::runtime(RuntimeErrorKind::InvalidArgument, "Radix must be between 2 and 36");
  }
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  std::string decimal_text;
  std::string_view text;
  if (const Decimal* d = arg.as_decimal()) {
    decimal_text = d->to_string();
    text = decimal_text;
  } else if (auto str = arg.as_str()) {
    text = support::trim_white_space(*str);
  } else {
    return Value();
  }
  ASSIGN_OR_RETURN(const std::optional<std::int64_t> n,
                   read_integer(text, static_cast<std::uint32_t>(radix)));
  if (!n) return Value();
  return Value::integer(*n);
}

constexpr BuiltinEntry kMathTable[] = {
    {"add", arithmetic<&Decimal::checked_add>},
    {"sub", arithmetic<&Decimal::checked_sub>},
    {"mul", arithmetic<&Decimal::checked_mul>},
    {"div", division<&Decimal::checked_div, kDivideByZero>},
    {"mod", division<&Decimal::checked_rem, kModuloByZero>},
    {"abs", abs},
    {"floor", to_integer<&Decimal::floor>},
    {"ceil", to_integer<&Decimal::ceil>},
    {"round", round},
    {"min", extreme<-1>},
    {"max", extreme<+1>},
    {"toDecimal", to_decimal},
    {"toNumber", to_decimal, "toDecimal"},
    {"parseInt", parse_int},
};

}  // namespace

std::span<const BuiltinEntry> math_table() {
  return kMathTable;
}

}  // namespace korvel::builtins
