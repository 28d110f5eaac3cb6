// Tests for the operators: each row evaluates an expression over a small scope and expects
// the exact result (scale included) or the runtime error. Conversion order, division
// rounding, joining and the decimal's range are covered by rows; the operator functions are
// also called directly where an operand cannot come from an expression.
#include "evaluator/operators.h"

#include <gtest/gtest.h>

#include <string>

#include "evaluator/evaluator.h"
#include "value/json.h"

namespace korvel::evaluator {
namespace {

// The context is built once on first use and shared by every row, so the clock reading and the run
// id "run-1" are the same in every evaluation and across runs; the chained .value() calls assume
// the conversion succeeds.
const Context& test_context() {
  static const Context context =
      Context::make(DateTime::from_unix_millis(1709287200000).value(), "run-1");
  return context;
}

// The scope is built once by an immediately invoked lambda. Each binding is JSON text, so a tagged
// Decimal keeps its written scale: d150 stays "1.50", whereas the literal 1.50 reaches the
// evaluator as a number, which is why "1.50 + 1" gives 2.5 but "d150 + 1" gives 2.50. t and t2
// name the same instant at different offsets, which the "t == t2" row relies on, and o is written
// with "b" before "a" so the joining row shows the printed key order.
const Scope& test_scope() {
  static const Scope scope = [] {
    Scope s;
    const std::pair<std::string_view, std::string_view> bindings[] = {
        {"d150", R"({"_type":"Decimal","value":"1.50"})"},
        {"t", R"({"_type":"DateTime","value":"2024-03-01T10:00:00Z"})"},
        {"t2", R"({"_type":"DateTime","value":"2024-03-01T12:00:00+02:00"})"},
        {"max", R"({"_type":"Decimal","value":"79228162514264337593543950335"})"},
        {"o", R"({"b": 1, "a": [1.5]})"},
    };
    // Each binding is parsed and stored under its name; .value() assumes every text here is valid
    // JSON.
    for (auto [name, json_text] : bindings)
      s.set(name, json::parse_value(json_text).value());
    return s;
  }();
  return scope;
}

// The expected value as a decimal text ("2.50"), or any other JSON.
std::string decimal(std::string_view text) {
  // Wraps the text in the same tagged form that json::to_json gives for a decimal, so
  // decimal("2.50") becomes {"_type":"Decimal","value":"2.50"} and the trailing zero is part of
  // what the row checks.
  return R"({"_type":"Decimal","value":")" + std::string(text) + R"("})";
}

// One table case. An empty expected selects the error branch of the test, and only then are kind
// and message read; the InternalError default on success rows is never compared.
struct Row {
  std::string_view expression;
  std::string expected;  // JSON; empty when an error is expected
  RuntimeErrorKind kind = RuntimeErrorKind::InternalError;
  std::string_view message = "";
};

// gtest finds this overload by argument-dependent lookup and uses it in failure output, so a
// failing case shows its expression instead of the struct's raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.expression;
}

// Leaves expected empty, which is what switches the row to the error checks.
Row error(std::string_view expression, RuntimeErrorKind kind, std::string_view message) {
  return {expression, "", kind, message};
}

// Short aliases for the two most frequent error kinds, so each error row fits on one line.
constexpr auto kType = RuntimeErrorKind::TypeError;
constexpr auto kZero = RuntimeErrorKind::DivisionByZero;

// Rows are grouped by topic. Some traced results: "0.1 + 0.2 === 0.3" is true because the operands
// are decimals, not binary doubles. A quotient that does not terminate is cut to a bounded number
// of digits and its last digit is rounded, so 2 / 3 ends in 7 while 1 / 3 ends in 3. A remainder
// takes the sign of the dividend: -7 % 3 is -1 and 7 % -3 is 1. -0 keeps its sign when printed but
// is equal to 0 and falsy.
const Row kRows[] = {
    // Decimal arithmetic and its scales.
    {"0.1 + 0.2 === 0.3", "true"},
    {"0.1 + 0.2", decimal("0.3")},
    {"0.1 * 3", decimal("0.3")},
    {"1.50 + 1", decimal("2.5")},
    {"d150 + 1", decimal("2.50")},
    {"0 + d150", decimal("1.50")},
    {"0 - d150", decimal("-1.50")},
    {"5 - 5.5 + 0.5", decimal("0.0")},
    {"d150 * 2", decimal("3.00")},
    {"0 * d150", decimal("0")},
    {"10 / 4", decimal("2.5")},
    {"1 / 8", decimal("0.125")},
    {"1 / 3", decimal("0.3333333333333333333333333333")},
    {"2 / 3", decimal("0.6666666666666666666666666667")},
    {"100 / 3", decimal("33.333333333333333333333333333")},
    {"d150 / 0.5", decimal("3.0")},
    {"10 / 0.5", decimal("20")},
    {"0 / 5", decimal("0")},
    {"-7 % 3", decimal("-1")},
    {"7.5 % 2", decimal("1.5")},
    {"7 % -3", decimal("1")},
    // Unary operators.
    {"-0", decimal("-0")},
    {"-0 == 0", "true"},
    {"-0 ? 1 : 2", "2"},
    {"-null", decimal("-0")},
    {"+null", decimal("0")},
    {"+true", decimal("1")},
    {"-'1.50'", decimal("-1.50")},
    {"+'12'", decimal("12")},
    {"- -1", decimal("1")},
    {"!0", "true"},
    {"!'0'", "false"},
    {"![]", "true"},
    {"!!{a: 1}", "true"},
    {"typeof 1", R"("decimal")"},
    {"typeof null", R"("null")"},
    {"typeof [1]", R"("array")"},
    {"typeof {}", R"("object")"},
    {"typeof t", R"("datetime")"},
    {"typeof 'x'", R"("string")"},
    {"typeof !1", R"("boolean")"},
    // String operands convert when numeric, join under +.
    {"'3' * '4'", decimal("12")},
    {"'3' + 4", R"("34")"},
    {"1 + '2'", R"("12")"},
    {"'a' + 1.5", R"("a1.5")"},
    {"'a' + d150", R"("a1.50")"},
    {"'x' + null", R"("xnull")"},
    {"'t' + true", R"("ttrue")"},
    {"'' + t", R"("2024-03-01T10:00:00+00:00")"},
    {"'v' + [1]", R"("v[{\"_type\":\"Decimal\",\"value\":\"1\"}]")"},
    {"o + ''",
     R"("{\"a\":[{\"_type\":\"Decimal\",\"value\":\"1.5\"}],\"b\":{\"_type\":\"Decimal\",\"value\":\"1\"}}")"},
    {"true + 1", decimal("2")},
    {"null + 1", decimal("1")},
    {"null + null", decimal("0")},
    // Comparisons are numeric.
    {"null < 1", "true"},
    {"true >= 1", "true"},
    {"'2' < '10'", "true"},
    {"'10' > '9'", "true"},
    {"1.0 <= 1", "true"},
    {"-0 < 0", "false"},
    // Equality: no coercion, decimals by value, containers deeply, datetimes by instant.
    {"1 == '1'", "false"},
    {"0 == null", "false"},
    {"1 == 1.00", "true"},
    {"d150 === 1.5", "true"},
    {"1 != true", "true"},
    {"[1, {a: 2}] == [1, {a: 2}]", "true"},
    {"{a: 1, b: 2} !== {b: 2, a: 1}", "false"},
    {"t == t2", "true"},
    {"null == null", "true"},
    // The largest coefficient fits; one more overflows.
    {"max - 1 + 1", decimal("79228162514264337593543950335")},
    error("max + 1", RuntimeErrorKind::InvalidArgument, "Decimal overflow in addition"),
    error("max * 2", RuntimeErrorKind::InvalidArgument, "Decimal overflow in multiplication"),
    error("-max - 1", RuntimeErrorKind::InvalidArgument, "Decimal overflow in subtraction"),
    error("max / 0.1", RuntimeErrorKind::InvalidArgument, "Decimal overflow in division"),
    // Division by zero: the divisor is converted and tested first.
    error("7 / 0.00", kZero, "Division by zero"),
    error("7 / -0", kZero, "Division by zero"),
    error("7 % false", kZero, "Modulo by zero"),
    error("7 / null", kZero, "Division by zero"),
    error("[1] / 0", kZero, "Division by zero"),
    error("'x' % 0", kZero, "Modulo by zero"),
    error("[1] / 2", kType, "Cannot convert array to number"),
    error("'a' / 'b'", kType, "Cannot convert 'b' to number"),
    error("'a' % 'b'", kType, "Cannot convert 'b' to number"),
    error("'a' - 'b'", kType, "Cannot convert 'a' to number"),
    error("'a' < 'b'", kType, "Cannot convert 'a' to number"),
    error("1 < 'b'", kType, "Cannot convert 'b' to number"),
    // Conversion failures.
    error("+'abc'", kType, "Cannot convert 'abc' to number"),
    error("-''", kType, "Cannot convert '' to number"),
    error("'1e3' * 1", kType, "Cannot convert '1e3' to number"),
    error("[1] + 1", kType, "Cannot convert array to number"),
    error("{} - 1", kType, "Cannot convert object to number"),
    error("t < t2", kType, "Cannot convert datetime to number"),
    error("-t", kType, "Cannot convert datetime to number"),
    // Unsupported operators, after their operands are evaluated.
    error("2 ** 3", kType, "Unsupported binary operator: Exponential"),
    error("5 & 1", kType, "Unsupported binary operator: BitwiseAnd"),
    error("5 | 1", kType, "Unsupported binary operator: BitwiseOR"),
    error("5 ^ 1", kType, "Unsupported binary operator: BitwiseXOR"),
    error("5 << 1", kType, "Unsupported binary operator: ShiftLeft"),
    error("5 >> 1", kType, "Unsupported binary operator: ShiftRight"),
    error("5 >>> 1", kType, "Unsupported binary operator: ShiftRightZeroFill"),
    error("'a' in o", kType, "Unsupported binary operator: In"),
    error("o instanceof o", kType, "Unsupported binary operator: Instanceof"),
    error("~1", kType, "Unsupported unary operator: BitwiseNot"),
    error("void 0", kType, "Unsupported unary operator: Void"),
    error("delete o.b", kType, "Unsupported unary operator: Delete"),
    error("2 ** nope", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"),
    error("~nope", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"),
    error("typeof nope", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"),
    // Both operands of a binary operator are evaluated, left first.
    error("nope1 == nope2", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope1"),
    error("1 / nope", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"),
};

// The fixture adds nothing; it exists only to parameterise the test over Row.
class OperatorTest : public testing::TestWithParam<Row> {};

TEST_P(OperatorTest, Evaluates) {
  const Row& row = GetParam();
  // Each row gets a new evaluator on the shared context and scope, so no state carries from one
  // row to the next.
  Evaluator evaluator = Evaluator::with_scope(test_context(), test_scope(), 1000);
  Result<Value> result = evaluate_str(evaluator, row.expression);
  if (!row.expected.empty()) {
    // The error text after << is only built when the assertion fails, that is, when an error came
    // back.
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    // Both sides are compared as printed JSON, so the type tag and the scale must match exactly:
    // "2.5" against "2.50" fails even though the two are equal under ==. Passing the expected text
    // through the same parser and printer removes any difference in spacing.
    EXPECT_EQ(json::to_json(*result), json::to_json(json::parse_value(row.expected).value()));
    return;
  }
  // The streamed JSON dereferences the result, but it is only evaluated when the assertion fails,
  // which is exactly when a value came back.
  ASSERT_FALSE(result.ok()) << json::to_json(*result);
  // as_runtime gives null for an error of another kind, so a row that fails to parse stops here
  // instead of being compared by kind and message.
  const RuntimeError* runtime = result.error().as_runtime();
  ASSERT_NE(runtime, nullptr) << result.error().to_string();
  EXPECT_EQ(runtime->kind, row.kind) << runtime->message;
  EXPECT_EQ(runtime->message, row.message);
}

// Creates one test case for each element of kRows; PrintTo supplies the readable expression in
// failure output.
INSTANTIATE_TEST_SUITE_P(Table, OperatorTest, testing::ValuesIn(kRows));

// Calls the conversion directly. Null and false become 0, and a numeric string keeps both its sign
// and its trailing zero ("-0.50"). An object fails with the same message text that the table rows
// expect at run time.
TEST(OperatorFunctionsTest, ToDecimalKeepsScaleAndSign) {
  EXPECT_EQ(Evaluator::to_decimal(Value())->to_string(), "0");
  EXPECT_EQ(Evaluator::to_decimal(Value::string("-0.50"))->to_string(), "-0.50");
  EXPECT_EQ(Evaluator::to_decimal(Value::boolean(false))->to_string(), "0");
  EXPECT_EQ(Evaluator::to_decimal(Value::empty_object()).error().message(),
            "Cannot convert object to number");
}

// Builds operands that no expression can produce directly: a Value made from the integer 3 and a
// string that goes straight into arithmetic. 3 / "0.5" converts the string to 0.5, and the
// quotient prints the same as Value(6).
TEST(OperatorFunctionsTest, ArithmeticAndComparisonDirectly) {
  const Value three = Value(3);
  const Value half = Value::string("0.5");
  EXPECT_EQ(json::to_json(*eval_arithmetic(ArithmeticOp::Divide, three, half)),
            json::to_json(Value(6)));
  // The right operand is null, which converts to zero and is checked before the left operand, so
  // the empty array never reaches its own conversion error, just as in the "[1] / 0" row.
  EXPECT_EQ(
      eval_arithmetic(ArithmeticOp::Remainder, Value::empty_array(), Value()).error().message(),
      "Modulo by zero");
  // Null converts to 0, so "0.5" >= null compares 0.5 with 0 and gives true.
  EXPECT_EQ(eval_comparison(ComparisonOp::GreaterEqual, half, Value())->as_bool(), true);
  // When one side is a string, addition joins instead of converting, and null prints as "null".
  EXPECT_EQ(*eval_add(Value(), Value::string("x"))->as_str(), "nullx");
  // The unsupported-operator error comes from the operator itself, even when the operand is a
  // valid number.
  EXPECT_EQ(eval_unary_op(UnaryOp::Void, three).error().message(),
            "Unsupported unary operator: Void");
  EXPECT_EQ(eval_binary_op(BinaryOp::In, three, three).error().message(),
            "Unsupported binary operator: In");
}

}  // namespace
}  // namespace korvel::evaluator
