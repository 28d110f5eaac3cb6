// Tests for expression evaluation: each row is an expression over a fixed scope with the
// expected value (as JSON) and gas, or the expected runtime error. Further tests cover gas
// limits, parse errors, deep nesting and the parse cache.
#include "evaluator/evaluator.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "evaluator/parse_cache.h"
#include "value/json.h"

namespace korvel::evaluator {
namespace {

// The default gas limit, high enough that no table row reaches it.
constexpr std::uint64_t kBigBudget = 1'000'000;

// One context, built on first use from a fixed Unix time in milliseconds, is shared by every
// evaluation.
const Context& test_context() {
  static const Context context =
      Context::make(DateTime::from_unix_millis(1709287200000).value(), "run-1");
  return context;
}

// The variables every row sees.
const Scope& test_scope() {
  // Built once on first use by a lambda that runs immediately. Each binding is parsed from JSON,
  // so the "_type" objects become DateTime and Decimal values, and d150 keeps its trailing zero.
  static const Scope scope = [] {
    Scope s;
    const std::pair<std::string_view, std::string_view> bindings[] = {
        {"o", R"({"a": 1, "b": {"c": "deep"}, "": "empty"})"},
        {"xs", "[10, 20]"},
        {"s", R"("héllo")"},
        {"n", "null"},
        {"t", R"({"_type":"DateTime","value":"2024-03-01T10:00:00Z"})"},
        {"k", R"("a")"},
        {"yes", R"("yes")"},
        {"zero", "0"},
        {"f", "false"},
        {"e", R"("")"},
        {"d150", R"({"_type":"Decimal","value":"1.50"})"},
        {"x", "7"},
    };
    // value() assumes every binding text parses; each one here is fixed JSON.
    for (auto [name, json_text] : bindings)
      s.set(name, json::parse_value(json_text).value());
    return s;
  }();
  return scope;
}

// The expected JSON is parsed and written out again, so key order and spacing in the tables do not
// matter. A bad expected text gives a marker that matches no output.
std::string canonical(std::string_view json_text) {
  Result<Value> value = json::parse_value(json_text);
  return value.ok() ? json::to_json(*value) : "<bad expected JSON>";
}

// The result together with the gas the evaluator counted, which is kept on failure too.
struct Outcome {
  Result<Value> value;
  std::uint64_t gas_used;
};

// A new evaluator per call, so gas starts from zero. gas_used is read after evaluation, so a
// failed run still reports how far it got.
Outcome evaluate(std::string_view text, std::uint64_t gas_limit = kBigBudget) {
  Evaluator evaluator = Evaluator::with_scope(test_context(), test_scope(), gas_limit);
  Result<Value> value = evaluate_str(evaluator, text);
  // Copied, not moved: a moved-from Result that holds an error is not safe to destroy.
  return {value, evaluator.gas_used()};
}

struct ValueRow {
  std::string_view expression;
  std::string_view expected;  // JSON
  // Zero leaves gas unchecked, for rows where only the value matters.
  std::uint64_t gas = 0;      // expected gas used; 0 = not checked
};

struct ErrorRow {
  std::string_view expression;
  RuntimeErrorKind kind;
  std::string_view message;
};

// The gas column traces node counts. "(x)" costs 2 (parenthesis and variable). "x 1" costs 1,
// since only x is read. "[1, , 3]" costs 3: the array plus two elements, with the hole free. "{b:
// 1, a: 2, b: 3}" costs 4: the object plus three values. The number rows also show that 1e-30
// becomes Decimal 0 and that 0.6666666666666666 is rounded to 15 significant digits.
const ValueRow kValueRows[] = {
    // Literals and variables.
    {"true", "true", 1},
    {"null", "null", 1},
    {"0.1", "0.1", 1},
    {"1.50", R"({"_type":"Decimal","value":"1.5"})", 1},
    {"2.0", R"({"_type":"Decimal","value":"2"})", 1},
    {"1e3", "1000", 1},
    {"0x10", "16", 1},
    {"1e-30", R"({"_type":"Decimal","value":"0"})", 1},
    {"0.6666666666666666", R"({"_type":"Decimal","value":"0.666666666666667"})", 1},
    {"'it\\'s'", R"("it's")", 1},
    {"d150", R"({"_type":"Decimal","value":"1.50"})", 1},
    {"(x)", "7", 2},
    {"((x))", "7", 3},
    // Only the expression at the start is read.
    {"x 1", "7", 1},
    {"1 2", "1", 1},
    {"x; nope", "7", 1},
    {"  /* c */ x // d", "7", 1},
    // Arrays: holes give null and cost nothing; spreads are skipped without evaluation.
    {"[1, , 3]", "[1, null, 3]", 3},
    {"[1, , 2]", "[1, null, 2]", 3},
    {"[1, ...xs]", "[1]", 2},
    {"[...nope]", "[]", 1},
    {"[]", "[]", 1},
    // Objects: keys in key order, the later duplicate wins, keys cost nothing.
    {"{b: 1, a: 2, b: 3}", R"({"a": 2, "b": 3})", 4},
    {"{a: 1}", R"({"a": 1})", 2},
    {"{1.5: 'x'}", R"({"1.5": "x"})"},
    {"{1e3: 1, 0.1: 2, 1e21: 3}", R"({"0.1": 2, "1000": 1, "1000000000000000000000": 3})"},
    {"{['a']: 1, [2]: 2}", R"({"2": 2, "a": 1})"},
    {"{'x y': 1, if: 2}", R"({"if": 2, "x y": 1})"},
    {"{k}", R"({"k": "a"})", 2},
    {"{...o, z: 1}", R"({"z": 1})", 2},
    {"{...nope}", "{}", 1},
    // Up to 8 plain keys and beyond; repeats; keys beyond ASCII sort by their bytes.
    {"{h: 8, g: 7, f: 6, e: 5, d: 4, c: 3, b: 2, a: 1}",
     R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8})", 9},
    {"{i: 9, h: 8, g: 7, f: 6, e: 5, d: 4, c: 3, b: 2, a: 1}",
     R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9})", 10},
    {"{a: 1, 'é': 4, a: 2, z: 5, a: 3}", R"({"a": 3, "z": 5, "é": 4})", 6},
    {"{b: 1, 2: 2, ['a']: 3}", R"({"2": 2, "a": 3, "b": 1})"},
    // Nested literals: each object gets its own entries, whatever its parent holds.
    {"{b: {y: 1, x: 2, y: 3}, a: [{k: 1}, {k: 2, j: {i: 0}}], b: {z: 3}}",
     R"({"a": [{"k": 1}, {"j": {"i": 0}, "k": 2}], "b": {"z": 3}})"},
    {"[{a: 1}.a, {a: {a: 2}}.a.a, {b: 3, a: {b: 4}.b}]", R"([1, 2, {"a": 4, "b": 3}])"},
    // Member access.
    {"o.a", "1", 2},
    {"o['a']", "1", 3},
    {"o[k]", "1", 3},
    {"o.b.c", R"("deep")", 3},
    {"o['']", R"("empty")"},
    {"o.zz", "null"},
    {"({\"a\": 1}).b", "null"},
    {"s[1]", R"("é")"},
    {"'héllo'[4]", R"("o")"},
    {"'abc'[3]", "null"},
    {"xs[1]", "20"},
    {"xs['1']", "20"},
    {"xs['01']", "20"},
    {"xs['+1']", "20"},
    {"xs[5]", "null"},
    {"xs[0.5 * 2 - 1.0 + 1 - 1]", "10"},
    {"xs[o.a]", "20", 4},
    {"(o).b.c", R"("deep")", 4},
    {"o['b']['c']", R"("deep")", 5},
    // Members of values that exist only during the evaluation.
    {"[1, [2, 3]][1][0]", "2", 9},
    {"{a: {b: 'x'}}.a.b", R"("x")", 5},
    {"[xs][0][1]", "20"},
    {"[{a: [s]}][0].a[0][1]", R"("é")"},
    {"coalesce(o).b", R"({"c": "deep"})", 4},
    // Short-circuit: the operand that does not give the result is not evaluated.
    {"true || nope", "true", 2},
    {"false && nope", "false", 2},
    {"yes || 1", R"("yes")", 2},
    {"0 || 'b'", R"("b")", 3},
    {"1 && 'b'", R"("b")", 3},
    {"e && nope", R"("")"},
    {"n ?? 5", "5", 3},
    {"zero ?? 5", "0", 2},
    {"f ?? 5", "false", 2},
    {"e ?? 5", R"("")", 2},
    {"true ? 1 : nope", "1", 3},
    {"false ? nope : 2", "2", 3},
    {"[] ? 1 : 2", "2"},
    {"'0' ? 1 : 2", "1"},
    {"t ? 1 : 2", "1"},
    // Builtin calls: call node, arguments, and one unit for the call itself.
    {"typeOf(1)", R"("decimal")", 3},
    {"coalesce(...xs)", "null", 2},
    {"coalesce(...xs, 5)", "5", 3},
    {"coalesce(n, n, n, n, n, n, n, 'eighth')", R"("eighth")", 10},
    {"defaultTo(coalesce(n), isNull(n))", "true", 8},
    // Gas per node: operands, operators, members.
    {"x + 1", "8", 3},
    {"-x", "-7", 2},
    {"o.a + o['a'] * 2", "3", 8},
    // Equality with a string literal compares in place, at the gas of the literal's value.
    {"o.b.c == 'deep'", "true", 5},
    {"o.b.c != 'deep'", "false", 5},
    {"'deep' === o.b.c", "true", 5},
    {"s == 'héllo'", "true", 3},
    {"k !== 'b'", "true", 3},
    {"x == '7'", "false", 3},
    {"n == 'null'", "false", 3},
    {"o.zz == ''", "false", 4},
    {"e == ''", "true", 3},
    {"o == 'o'", "false", 3},
};

// Each row names the runtime error kind and the exact message. Among them, "{a: nope, [k]: nope}"
// shows that the first entry's value fails before the second entry's key is checked. "nope[nope2]"
// shows the object is evaluated before the key.
const ErrorRow kErrorRows[] = {
    // Variables.
    {"undefined", RuntimeErrorKind::UndefinedVariable, "Undefined variable: undefined"},
    {"{a: 1, b: {c: 2, d: nope}}", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    {"NaN", RuntimeErrorKind::UndefinedVariable, "Undefined variable: NaN"},
    {"Infinity", RuntimeErrorKind::UndefinedVariable, "Undefined variable: Infinity"},
    {"nope == 'a'", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    {"nope.a * 2", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    {"X", RuntimeErrorKind::UndefinedVariable, "Undefined variable: X"},
    {"true && nope", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    {"[1, nope, nope2]", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    // Numbers beyond the decimal range.
    {"1e30", RuntimeErrorKind::TypeError,
     "Cannot convert 1000000000000000000000000000000 to Decimal"},
    {"123456789012345678901234567890", RuntimeErrorKind::TypeError,
     "Cannot convert 123456789012345680000000000000 to Decimal"},
    {"1e400", RuntimeErrorKind::TypeError, "Cannot convert inf to Decimal"},
    // Object keys.
    {"{[k]: 1}", RuntimeErrorKind::TypeError, "Unsupported object key type"},
    {"{[k + 'b']: 1}", RuntimeErrorKind::TypeError, "Unsupported object key type"},
    {"{1n: 1}", RuntimeErrorKind::TypeError, "Unsupported object key type"},
    {"{[('a')]: 1}", RuntimeErrorKind::TypeError, "Unsupported object key type"},
    // The key is checked before the value is evaluated.
    {"{a: nope, [k]: nope}", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    {"{[k]: nope}", RuntimeErrorKind::TypeError, "Unsupported object key type"},
    // Member access.
    {"'abc'[-1]", RuntimeErrorKind::TypeError, "Index must be non-negative"},
    {"'abc'[1.5]", RuntimeErrorKind::TypeError, "Index must be non-negative"},
    {"'abc'[0.5 * 2]", RuntimeErrorKind::TypeError, "Index must be non-negative"},
    {"'abc'[-0]", RuntimeErrorKind::TypeError, "Index must be non-negative"},
    {"'abc'.length", RuntimeErrorKind::TypeError, "String index must be a number"},
    {"'abc'['1']", RuntimeErrorKind::TypeError, "String index must be a number"},
    {"'abc'[null]", RuntimeErrorKind::TypeError, "String index must be a number"},
    {"xs[-1]", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs[0.5 * 2]", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs[99999999999999999999]", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"'abc'[99999999999999999999]", RuntimeErrorKind::TypeError, "Index must be non-negative"},
    {"xs.length", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs['-1']", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs[' 1']", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs['']", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs['99999999999999999999']", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"xs[true]", RuntimeErrorKind::TypeError, "Array index must be a number"},
    {"o[1]", RuntimeErrorKind::TypeError, "Object key must be a string"},
    {"o[n]", RuntimeErrorKind::TypeError, "Object key must be a string"},
    {"null.a", RuntimeErrorKind::NullReference, "Cannot read property of null"},
    {"n[0]", RuntimeErrorKind::NullReference, "Cannot read property of null"},
    {"o.zz.a", RuntimeErrorKind::NullReference, "Cannot read property of null"},
    {"(5).a", RuntimeErrorKind::TypeError, "Cannot access property of decimal"},
    {"x[0]", RuntimeErrorKind::TypeError, "Cannot access property of decimal"},
    {"true.a", RuntimeErrorKind::TypeError, "Cannot access property of boolean"},
    {"t.year", RuntimeErrorKind::TypeError, "Cannot access property of datetime"},
    // The object is evaluated before the key.
    {"nope[nope2]", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    // Calls.
    {"Math.max(1, 2)", RuntimeErrorKind::TypeError, "Only builtin function calls are supported"},
    {"Math.max(nope)", RuntimeErrorKind::TypeError, "Only builtin function calls are supported"},
    {"(typeOf)(1)", RuntimeErrorKind::TypeError, "Only builtin function calls are supported"},
    {"typeOf(1)(2)", RuntimeErrorKind::TypeError, "Only builtin function calls are supported"},
    {"nosuch(1)", RuntimeErrorKind::InternalError, "Unknown builtin: nosuch"},
    {"nosuch(nope)", RuntimeErrorKind::UndefinedVariable, "Undefined variable: nope"},
    {"TypeOf(1)", RuntimeErrorKind::InternalError, "Unknown builtin: TypeOf"},
    {"typeOf()", RuntimeErrorKind::InvalidArgument,
     "Function 'typeOf' requires at least 1 argument(s)"},
    // A builtin name is not a variable, and a variable does not shadow a builtin.
    {"typeOf", RuntimeErrorKind::UndefinedVariable, "Undefined variable: typeOf"},
    {"x(1)", RuntimeErrorKind::InternalError, "Unknown builtin: x"},
    // Kinds outside the supported subset.
    {"x?.y", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"o?.a", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"typeOf?.(1)", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"`a${x}`", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"`plain`", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"typeOf`x`", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"x => x", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"function () { return 1; }", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"class {}", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"a = 1", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"i++", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"--i", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"new Date()", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"/a/", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"1n", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"(1, 2)", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"this", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"import.meta", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"import('x')", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"[x => x]", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"{m() {}}", RuntimeErrorKind::InternalError, "Unsupported expression type"},
    {"{get g() { return 1; }}", RuntimeErrorKind::InternalError, "Unsupported expression type"},
};

// gtest prints a row with these in failure output, showing just the expression.
void PrintTo(const ValueRow& row, std::ostream* out) {
  *out << row.expression;
}
// Same as for value rows: a failing error row is shown by its expression.
void PrintTo(const ErrorRow& row, std::ostream* out) {
  *out << row.expression;
}

class EvaluatorValueTest : public testing::TestWithParam<ValueRow> {};

// The output is compared in canonical JSON against the row's expected text.
TEST_P(EvaluatorValueTest, Evaluates) {
  const ValueRow& row = GetParam();
  Outcome outcome = evaluate(row.expression);
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().to_string();
  EXPECT_EQ(json::to_json(*outcome.value), canonical(row.expected));
  // Gas is checked only when the row gives it.
  if (row.gas != 0) {
    EXPECT_EQ(outcome.gas_used, row.gas);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluatorValueTest, testing::ValuesIn(kValueRows));

class EvaluatorErrorTest : public testing::TestWithParam<ErrorRow> {};

// Every row must fail with a runtime error, not a parse error. At this level the error carries no
// node id.
TEST_P(EvaluatorErrorTest, Fails) {
  const ErrorRow& row = GetParam();
  Outcome outcome = evaluate(row.expression);
  // If evaluation wrongly succeeds, the message shows the value it produced.
  ASSERT_FALSE(outcome.value.ok()) << json::to_json(*outcome.value);
  const RuntimeError* error = outcome.value.error().as_runtime();
  ASSERT_NE(error, nullptr) << outcome.value.error().to_string();
  EXPECT_EQ(error->kind, row.kind) << error->message;
  EXPECT_EQ(error->message, row.message);
  EXPECT_FALSE(error->node_id.has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluatorErrorTest, testing::ValuesIn(kErrorRows));

// The limit is inclusive: "1 + 2" costs 3 and succeeds with limit 3. On failure, used includes the
// charge that went over. In "1 + 2 + 3", the fourth charge makes 4 against a limit of 3.
TEST(EvaluatorGasTest, LimitIsInclusiveAndErrorCarriesTheNewCount) {
  struct Row {
    std::string_view expression;
    std::uint64_t limit;
    std::uint64_t used;  // on success the total, on failure the count that passed the limit
    bool ok;
  };
  // In "true || 1 + 2 + 3" the right side is never charged, so 2 units fit a limit of 2. In "x"
  // with limit 0, the very first charge fails at 1.
  const Row rows[] = {
      {"1 + 2", 3, 3, true},
      {"1 + 2 + 3", 3, 4, false},  // five nodes: the fourth charge fails
      {"typeOf(1)", 3, 3, true},
      {"typeOf(1)", 2, 3, false},  // call node, argument, then the call charge fails
      {"nosuch(1)", 2, 3, false},  // charged before the name is looked up
      {"x", 0, 1, false},
      {"true || 1 + 2 + 3", 2, 2, true},
      {"k == 'a'", 2, 3, false},  // the literal's charge fails
      {"o.a * x", 3, 4, false},
  };
  for (const Row& row : rows) {
    Outcome outcome = evaluate(row.expression, row.limit);
    EXPECT_EQ(outcome.gas_used, row.used) << row.expression;
    ASSERT_EQ(outcome.value.ok(), row.ok) << row.expression;
    // The gas error records the row's limit and the count that passed it, and it names no node.
    if (!row.ok) {
      const GasExhaustedError* gas = outcome.value.error().as_gas_exhausted();
      ASSERT_NE(gas, nullptr) << outcome.value.error().to_string();
      EXPECT_EQ(gas->limit, row.limit);
      EXPECT_EQ(gas->used, row.used);
      EXPECT_FALSE(gas->node_id.has_value());
    }
  }
}

// Adding max minus 1 and then 1 reaches the maximum exactly, which the inclusive limit still
// allows. The next charge of 5 would wrap, so used stays at the maximum instead.
TEST(EvaluatorGasTest, ConsumeGasNeverWrapsAround) {
  Evaluator evaluator = Evaluator::with_scope(test_context(), test_scope(),
                                              std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(evaluator.consume_gas(std::numeric_limits<std::uint64_t>::max() - 1).ok());
  EXPECT_TRUE(evaluator.consume_gas(1).ok());
  Status over = evaluator.consume_gas(5);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().as_gas_exhausted()->used, std::numeric_limits<std::uint64_t>::max());
}

// Texts that do not parse, including the empty one, give an ExpressionError of kind ParseError and
// charge no gas.
TEST(EvaluatorParseTest, ParseErrorsAreExpressionErrorsAndCostNothing) {
  for (std::string_view text : {"1 +", "", ")", "{a: 1", "'open"}) {
    // The second pass must report the same error from the cache.
    for (int repeat = 0; repeat < 2; ++repeat) {  // the second time from the cache
      Outcome outcome = evaluate(text);
      ASSERT_FALSE(outcome.value.ok()) << text;
      const ExpressionError* error = outcome.value.error().as_expression();
      ASSERT_NE(error, nullptr) << outcome.value.error().to_string();
      EXPECT_EQ(error->kind, ExpressionErrorKind::ParseError);
      EXPECT_EQ(error->message.rfind("Parse error: ", 0), 0u) << error->message;
      EXPECT_EQ(outcome.gas_used, 0u);
    }
  }
}

// The cache is keyed by text content. Two equal strings built differently get one shared tree, and
// a different text gets its own.
TEST(EvaluatorParseTest, CacheSharesOneTreePerText) {
  auto first = parse_cached("x * 2 + 1");
  auto second = parse_cached(std::string("x * 2 ") + "+ 1");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_NE(first.get(), parse_cached("x * 2 + 2").get());
  // Cached and uncached evaluations agree, gas included.
  Outcome a = evaluate("x * 2 + 1");
  Outcome b = evaluate("x * 2 + 1");
  EXPECT_EQ(json::to_json(*a.value), json::to_json(*b.value));
  EXPECT_EQ(a.gas_used, b.gas_used);
}

// Twenty names are set in descending order. Setting v3 again replaces its value, so the size stays
// at 20. Lookups are exact and case-sensitive: "V3", a prefix and the empty name find nothing.
TEST(ScopeTest, SetReplacesAndNamesAreExact) {
  Scope scope;
  for (int i = 20; i > 0; --i)
    scope.set("v" + std::to_string(i), Value(i));
  scope.set("v3", Value::string("three"));
  EXPECT_EQ(scope.size(), 20u);
  EXPECT_EQ(json::to_json(*scope.get("v3")), R"("three")");
  EXPECT_EQ(json::to_json(*scope.get("v20")), json::to_json(Value(20)));
  EXPECT_EQ(scope.get("V3"), nullptr);
  EXPECT_EQ(scope.get("v"), nullptr);
  EXPECT_EQ(scope.get(""), nullptr);
  *scope.slot("v1") = Value::boolean(true);
  EXPECT_TRUE(scope.get("v1")->is_bool());
  EXPECT_EQ(scope.slot("nope"), nullptr);

  // A borrowed binding reads the caller's value in place until it is bound again.
  const Value first = Value::string("first"), second = Value::string("second");
  // A borrowed binding stores the caller's address, so the caller's value must outlive its use.
  // get returns that very address.
  scope.set_borrowed("v2", first);
  EXPECT_EQ(scope.get("v2"), &first);
  *scope.borrowed_slot("v2") = &second;
  EXPECT_EQ(scope.get("v2"), &second);
  // A plain set turns the borrowed binding into an owned value again.
  scope.set("v2", Value(2));
  EXPECT_EQ(json::to_json(*scope.get("v2")), json::to_json(Value(2)));
  // Borrowing under a new name adds a binding, taking the size to 21.
  scope.set_borrowed("new", first);
  EXPECT_EQ(scope.size(), 21u);
  EXPECT_EQ(scope.get("new"), &first);
}

// Deeply nested texts either evaluate or fail with an error value; none may overflow the
// stack, here on a thread with a 1 MiB stack.
std::vector<std::string> deep_texts(int depth) {
  // Nine shapes, each nesting depth levels: parentheses, unary minus with and without spaces,
  // arrays, a left-leaning sum, member chains, index chains, nested calls and chained
  // conditionals.
  std::string parens = std::string(depth, '(') + "1" + std::string(depth, ')');
  std::string minus = std::string(depth, '-') + "1";
  std::string minus_spaced;
  for (int i = 0; i < depth; ++i)
    minus_spaced += "- ";
  minus_spaced += "1";
  std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  std::string sum = "1";
  for (int i = 1; i < depth; ++i)
    sum += "+1";
  std::string members = "o";
  for (int i = 1; i < depth; ++i)
    members += ".b";
  std::string indexes = "xs";
  for (int i = 1; i < depth; ++i)
    indexes += "[0]";
  std::string calls;
  for (int i = 0; i < depth; ++i)
    calls += "coalesce(";
  calls += "1" + std::string(depth, ')');
  std::string conditionals;
  for (int i = 0; i < depth; ++i)
    conditionals += "n ? 0 : ";
  conditionals += "1";
  return {parens, minus, minus_spaced, arrays, sum, members, indexes, calls, conditionals};
}

// With must_fail, any text that evaluates is a problem. Otherwise either outcome is accepted: the
// point is that no stack overflow occurs.
void check_deep(int depth, bool must_fail, std::vector<std::string>& problems) {
  for (const std::string& text : deep_texts(depth)) {
    Outcome outcome = evaluate(text);
    if (must_fail && outcome.value.ok()) problems.push_back(text.substr(0, 20) + " evaluated");
  }
}

// Runs on the small-stack thread: two depths near a thousand may pass or fail, and depth 10000
// must fail.
void* run_on_small_stack(void* arg) {
  // The thread's argument is the test's problems vector, which this thread fills.
  auto* problems = static_cast<std::vector<std::string>*>(arg);
  check_deep(1000, false, *problems);
  check_deep(1023, false, *problems);
  check_deep(10000, true, *problems);
  return nullptr;
}

// The same checks run first on the main thread, then on a thread whose stack is set to 1 MiB. The
// failure message reads problems.front() only when the list is not empty, since gtest evaluates it
// only on failure.
TEST(EvaluatorDepthTest, DeepExpressionsFailCleanly) {
  std::vector<std::string> problems;
  check_deep(1000, false, problems);
  check_deep(10000, true, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();

  problems.clear();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{1} << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, run_on_small_stack, &problems), 0);
  // Joining before the check ensures the thread has finished writing problems.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The sum parses as a left-leaning tree of 999 additions over 1000 literals.
TEST(EvaluatorDepthTest, LongFlatChainsEvaluate) {
  // A sum of 1000 ones is a tree 1000 high: it evaluates (2 units per term, less one).
  std::string sum = "1";
  for (int i = 1; i < 1000; ++i)
    sum += "+1";
  Outcome outcome = evaluate(sum);
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().to_string();
  EXPECT_EQ(json::to_json(*outcome.value), json::to_json(Value(1000)));
  // The 1000 literal nodes plus the 999 addition nodes make 1999 units.
  EXPECT_EQ(outcome.gas_used, 1999u);
}

}  // namespace
}  // namespace korvel::evaluator
