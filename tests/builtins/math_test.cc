// Tests for the math builtins, called from expressions. Expression literals read without
// trailing zeros (1.50 is 1.5), so scales come from tagged decimals in the variables.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "builtins/builtins.h"
#include "support/builtin_harness.h"
#include "support/white_space.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

using testing_support::BuiltinRow;
constexpr auto kInvalid = RuntimeErrorKind::InvalidArgument;
constexpr auto kType = RuntimeErrorKind::TypeError;
constexpr auto kZero = RuntimeErrorKind::DivisionByZero;

// Decimals of chosen scales and signs: x = 1.50, nx = -1.50, z = 0.00, nz = -0, big = the
// largest magnitude, half = 2.50, nhalf = -0.50.
constexpr std::string_view kScaled = R"({
  "x": {"_type": "Decimal", "value": "1.50"}, "nx": {"_type": "Decimal", "value": "-1.50"},
  "z": {"_type": "Decimal", "value": "0.00"}, "nz": {"_type": "Decimal", "value": "-0"},
  "big": {"_type": "Decimal", "value": "79228162514264337593543950335"},
  "half": {"_type": "Decimal", "value": "2.50"}, "nhalf": {"_type": "Decimal", "value": "-0.50"},
  "t": {"_type": "DateTime", "value": "2024-03-01T10:00:00Z"}})";

// Expected decimals are written tagged so that their text (and so their scale) is compared.
#define D(text) R"({"_type":"Decimal","value":")" text R"("})"

const BuiltinRow kArithmeticRows[] = {
    {"add('2', 3)", D("5")},
    {"add(true, 1)", D("2")},
    {"add(x, 1)", D("2.50"), {}, "", kScaled},
    {"add(z, 1)", D("1"), {}, "", kScaled},  // a zero operand gives the other unchanged
    {"sub(5, '5.00')", D("0.00")},
    {"sub(0, x)", D("-1.50"), {}, "", kScaled},
    {"mul(x, 2)", D("3.00"), {}, "", kScaled},
    {"mul(z, 5)", D("0"), {}, "", kScaled},
    {"div(10, 4)", D("2.5")},
    {"div(1, 3)", D("0.3333333333333333333333333333")},
    {"div(2, 3)", D("0.6666666666666666666666666667")},
    {"div(0, 5)", D("0")},
    {"div(x, '0.5')", D("3.0"), {}, "", kScaled},
    {"mod(7.5, 2)", D("1.5")},
    {"mod(-7, 3)", D("-1")},
    {"mod(7, '2.0')", D("1.0")},
    // Argument failures name the builtin and position; the first argument is checked first.
    {"add(' 2', 3)", "", kType, "Function 'add' argument 1 must be a number"},
    {"add(1)", "", kInvalid, "Function 'add' requires at least 2 argument(s)"},
    {"sub(1, null)", "", kType, "Function 'sub' argument 2 must be a number"},
    {"mul([1], 'x')", "", kType, "Function 'mul' argument 1 must be a number"},
    {"abs(t)", "", kType, "Function 'abs' argument 1 must be a number", kScaled},
    {"div('x', 0)", "", kType, "Function 'div' argument 1 must be a number"},
    {"mod({}, 0)", "", kType, "Function 'mod' argument 1 must be a number"},
    {"div(1)", "", kInvalid, "Function 'div' requires at least 2 argument(s)"},
    // A zero divisor of any scale or sign.
    {"div(1, 0)", "", kZero, "Cannot divide by zero"},
    {"div(1, z)", "", kZero, "Cannot divide by zero", kScaled},
    {"div(1, nz)", "", kZero, "Cannot divide by zero", kScaled},
    {"div(1, false)", "", kZero, "Cannot divide by zero"},
    {"mod(1, 0)", "", kZero, "Cannot modulo by zero"},
    {"mod(1, z)", "", kZero, "Cannot modulo by zero", kScaled},
    // Results beyond the decimal range fail as the operators do.
    {"add(big, 1)", "", kInvalid, "Decimal overflow in addition", kScaled},
    {"sub(0 - big, 1)", "", kInvalid, "Decimal overflow in subtraction", kScaled},
    {"mul(big, 2)", "", kInvalid, "Decimal overflow in multiplication", kScaled},
    {"div(big, 0.5)", "", kInvalid, "Decimal overflow in division", kScaled},
};
BUILTIN_ROWS_TEST(MathArithmetic, kArithmeticRows);

const BuiltinRow kRoundingRows[] = {
    {"abs(nx)", D("1.50"), {}, "", kScaled},
    {"abs(nz)", D("0"), {}, "", kScaled},
    {"abs('-3')", D("3")},
    {"abs()", "", kInvalid, "Function 'abs' requires at least 1 argument(s)"},
    {"floor(7)", D("7")},
    {"floor(half)", D("2"), {}, "", kScaled},
    {"floor(-0.5)", D("-1")},
    {"floor(-2)", D("-2")},
    {"floor(nhalf)", D("-1"), {}, "", kScaled},
    {"ceil(0.2)", D("1")},
    {"ceil(-1.5)", D("-1")},
    {"ceil(-0.5)", D("-0")},
    {"ceil(z)", D("0"), {}, "", kScaled},
    {"floor(null)", "", kType, "Function 'floor' argument 1 must be a number"},
    {"ceil()", "", kInvalid, "Function 'ceil' requires at least 1 argument(s)"},
    // Half to even, on the magnitude.
    {"round(2.5)", D("2")},
    {"round(3.5)", D("4")},
    {"round(-2.5)", D("-2")},
    {"round(-2.6)", D("-3")},
    {"round(1.25, 1)", D("1.2")},
    {"round(1.35, 1)", D("1.4")},
    {"round(2.45, 1)", D("2.4")},
    {"round(2.55, 1)", D("2.6")},
    {"round(1.005, 2)", D("1.00")},
    {"round(1.0051, 2)", D("1.01")},
    {"round(half)", D("2"), {}, "", kScaled},
    // Never more digits than the value has.
    {"round(1.5, 3)", D("1.5")},
    {"round(7, 2)", D("7")},
    {"round(x, 1)", D("1.5"), {}, "", kScaled},
    // A magnitude rounded to zero is a positive zero; a zero keeps its sign.
    {"round(-0.4)", D("0")},
    {"round(nhalf)", D("0"), {}, "", kScaled},
    {"round(nz)", D("-0"), {}, "", kScaled},
    // places: an unsigned 32-bit integer text, else 0.
    {"round(1.25, p)", D("1"), {}, "", R"({"p": {"_type": "Decimal", "value": "2.0"}})"},
    {"round(1.25, 2.5)", D("1")},
    {"round(1.25, -1)", D("1")},
    {"round(1.25, '1')", D("1")},
    {"round(1.25, true)", D("1")},
    {"round(1.25, null)", D("1")},
    {"round(1.25, 4294967295)", D("1.25")},
    {"round(1.25, 4294967296)", D("1")},
    {"round(1.25, '+1')", D("1")},
    {"round('1.25', 1)", D("1.2")},
    {"round(null, 1)", "", kType, "Function 'round' argument 1 must be a number"},
};
BUILTIN_ROWS_TEST(MathRounding, kRoundingRows);

const BuiltinRow kConversionRows[] = {
    {"toDecimal(s)", D("12.50"), {}, "", R"({"s": " 12.50 "})"},
    {"toDecimal(s)", D("-3"), {}, "", R"({"s": "\t\n-3\r\u00a0\u3000"})"},
    {"toDecimal('abc')", "null"},
    {"toDecimal('1 2')", "null"},
    {"toDecimal('')", "null"},
    {"toDecimal('  ')", "null"},
    {"toDecimal(true)", D("1")},
    {"toDecimal(false)", D("0")},
    {"toDecimal(x)", D("1.50"), {}, "", kScaled},
    {"toDecimal(nz)", D("-0"), {}, "", kScaled},
    {"toDecimal(null)", "null"},
    {"toDecimal(t)", "null", {}, "", kScaled},
    {"toDecimal([1])", "null"},
    {"toDecimal({})", "null"},
    {"toDecimal()", "", kInvalid, "Function 'toDecimal' requires at least 1 argument(s)"},
    {"toNumber(s)", D("12.50"), {}, "", R"({"s": " 12.50 "})"},
    {"toNumber('abc')", "null"},
    {"toNumber(true)", D("1")},
    {"toNumber()", "", kInvalid, "Function 'toDecimal' requires at least 1 argument(s)"},
    // min and max: to_decimal without trimming; unconvertible arguments skipped.
    {"min()", "null"},
    {"max()", "null"},
    {"min('x', null)", "null"},
    {"max([5])", "null"},
    {"max(3, '10', false)", D("10")},
    {"min(3, '10', false)", D("0")},
    {"min(' 1', 2)", D("2")},
    {"max(t, 1)", D("1"), {}, "", kScaled},
    {"max(a, b)",
     D("1.0"),
     {},
     "",
     R"({"a": {"_type": "Decimal", "value": "1.0"}, "b": {"_type": "Decimal", "value": "1.00"}})"},
    {"min(b, a)",
     D("1.00"),
     {},
     "",
     R"({"a": {"_type": "Decimal", "value": "1.0"}, "b": {"_type": "Decimal", "value": "1.00"}})"},
    {"min(z, nz)", D("0.00"), {}, "", kScaled},
    {"max(-5, -2, -9)", D("-2")},
};
BUILTIN_ROWS_TEST(MathConversion, kConversionRows);

const BuiltinRow kParseIntRows[] = {
    {"parseInt('ff', 16)", D("255")},
    {"parseInt('FF', 16)", D("255")},
    {"parseInt('z', 36)", D("35")},
    {"parseInt('Zz', 36)", D("1295")},
    {"parseInt('101', 2)", D("5")},
    {"parseInt('2', 2)", "null"},
    {"parseInt('0x1f', 16)", "null"},
    {"parseInt(s)", D("42"), {}, "", R"({"s": " 42\u2003"})"},
    {"parseInt('42abc')", "null"},
    {"parseInt('4 2')", "null"},
    {"parseInt('1.0')", "null"},
    {"parseInt('1_000')", "null"},
    {"parseInt('-17')", D("-17")},
    {"parseInt('+5')", D("5")},
    {"parseInt('-0')", D("0")},
    {"parseInt('007')", D("7")},
    {"parseInt('')", "null"},
    {"parseInt('-')", "null"},
    {"parseInt('+-1')", "null"},
    {"parseInt('--1')", "null"},
    {"parseInt(12)", D("12")},
    {"parseInt(-12)", D("-12")},
    {"parseInt(12.0)", D("12")},  // the literal 12.0 reads as 12
    {"parseInt(v)", "null", {}, "", R"({"v": {"_type": "Decimal", "value": "12.0"}})"},
    {"parseInt(12.5)", "null"},
    {"parseInt(true)", "null"},
    {"parseInt(null)", "null"},
    {"parseInt([1])", "null"},
    // The signed 64-bit range, in any radix.
    {"parseInt('9223372036854775807')", D("9223372036854775807")},
    {"parseInt('9223372036854775808')", "null"},
    {"parseInt('-9223372036854775808')", D("-9223372036854775808")},
    {"parseInt('-9223372036854775809')", "null"},
    {"parseInt('7fffffffffffffff', 16)", D("9223372036854775807")},
    {"parseInt('8000000000000000', 16)", "null"},
    {"parseInt('99999999999999999999999')", "null"},
    // The radix: an unsigned 32-bit integer text (else 10), then checked before the value.
    {"parseInt('10', 2.0)", D("2")},  // the literal 2.0 reads as 2
    {"parseInt('10', r)", D("10"), {}, "", R"({"r": {"_type": "Decimal", "value": "2.0"}})"},
    {"parseInt('10', '2')", D("10")},
    {"parseInt('10', 16.5)", D("10")},
    {"parseInt('10', -2)", D("10")},
    {"parseInt('10', null)", D("10")},
    {"parseInt('10', 4294967296)", D("10")},
    {"parseInt('10', 1)", "", kInvalid, "Radix must be between 2 and 36"},
    {"parseInt('10', 0)", "", kInvalid, "Radix must be between 2 and 36"},
    {"parseInt('10', 37)", "", kInvalid, "Radix must be between 2 and 36"},
    {"parseInt('10', 4294967295)", "", kInvalid, "Radix must be between 2 and 36"},
    {"parseInt(null, 40)", "", kInvalid, "Radix must be between 2 and 36"},
    {"parseInt()", "", kInvalid, "Function 'parseInt' requires at least 1 argument(s)"},
};
BUILTIN_ROWS_TEST(MathParseInt, kParseIntRows);

TEST(MathRegistryTest, EveryNameIsRegisteredAndToNumberReportsAsToDecimal) {
  for (std::string_view name : {"add", "sub", "mul", "div", "mod", "abs", "floor", "ceil", "round",
                                "min", "max", "toDecimal", "toNumber", "parseInt"}) {
    const BuiltinEntry* entry = find_builtin(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->reported_name(), name == "toNumber" ? "toDecimal" : name);
  }
  EXPECT_EQ(find_builtin("toNumber")->fn, find_builtin("toDecimal")->fn);
}

// The walks over arguments and digits stop once the run's deadline passed.
TEST(MathLimitsTest, WalksStopAtTheDeadline) {
  const std::vector<Value> numbers = {Value(1), Value(2)};
  const std::vector<Value> digits = {Value::string("123")};
  RunLimits limits;
  limits.expired = true;
  const RunLimitsScope scope(&limits);
  for (const auto& [name, args] :
       {std::pair{"min", numbers}, std::pair{"max", numbers}, std::pair{"parseInt", digits}}) {
    Result<Value> result = call_entry(*find_builtin(name), args, testing_support::test_context());
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_NE(result.error().as_timeout(), nullptr) << name;
  }
}

TEST(WhiteSpaceTest, TrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
  using support::trim_white_space;
  EXPECT_EQ(trim_white_space(" \t\n\v\f\r a b \r"), "a b");
  // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
  EXPECT_EQ(trim_white_space("\u0085\u00a0\u1680\u2000x\u200a\u2028\u2029\u202f\u205f\u3000"), "x");
  // Not white space: zero width space, BOM, U+200B, U+180E, letters that share lead bytes.
  EXPECT_EQ(trim_white_space("\u200bx\ufeff"), "\u200bx\ufeff");
  EXPECT_EQ(trim_white_space("\u180ex\u2010"), "\u180ex\u2010");
  EXPECT_EQ(trim_white_space(" \u00e9 "), "\u00e9");
  EXPECT_EQ(trim_white_space("\u3000\u3000"), "");
  EXPECT_EQ(trim_white_space(""), "");
  // Bytes that do not decode are kept, and trimming stays in bounds.
  EXPECT_EQ(trim_white_space(" \xe3\x80"), "\xe3\x80");
  EXPECT_EQ(trim_white_space("\x80 "), "\x80");
  EXPECT_EQ(trim_white_space("\xa0 "), "\xa0");
}

}  // namespace
}  // namespace korvel::builtins
