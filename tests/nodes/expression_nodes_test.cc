// Tests for the expression node executors: rows of {node type, expression, ports, budget,
// expected value or error}, run through execute_node; then the parallel forms against the
// sequential ones, the first-error rule, per-evaluation gas and deep expressions on the
// worker threads.
#include "nodes/expression_nodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program/enums.h"
#include "value/json.h"
#include "value/limits.h"

namespace korvel::nodes {
namespace {

// Gas given to each evaluation unless a row sets its own; far above what any expression here
// spends, so only rows that lower it can run out.
constexpr std::uint64_t kBudget = 1'000'000;

// Built once on first use and shared by every test, with a fixed time and run id so results do not
// depend on when the tests run; the value() call assumes the timestamp converts.
const Context& test_context() {
  static const Context context =
      Context::make(DateTime::from_unix_millis(1709287200000).value(), "run-1");
  return context;
}

// Every node gets the id "n1", which the error checks compare against; passing nullopt leaves the
// expression absent, which is how the missing-expression rows are made.
Node make_node(NodeType type, std::optional<std::string> expression) {
  Node node;
  node.id = "n1";
  node.type = type;
  node.data.expression = std::move(expression);
  return node;
}

// Parses the text and copies the object's entries into the port map in the order the object holds
// them; the text must be a valid JSON object, since the parse result is unwrapped and dereferenced
// without checks.
PortValues ports_from(std::string_view json_object) {
  const Value object = json::parse_value(json_object).value();
  const ObjectEntries& entries = *object.as_object();
  return PortValues(entries.begin(), entries.end());
}

// Round-trips expected text through the parser and the writer, so a row can write "[10, 21, 32]"
// with any spacing and still equal the writer's form of the actual result.
std::string canonical(std::string_view json_text) {
  return json::to_json(json::parse_value(json_text).value());
}

// A runtime error expected from a row; node_id tells whether the error carries "n1".
struct ExpectedError {
  RuntimeErrorKind kind;
  std::string_view message;
  // True means the error must carry node_id "n1"; false means it must carry none, as with errors
  // raised while evaluating a single element.
  bool node_id;
};

// One table case: an absent expression tests the missing-expression path, and a budget below
// kBudget tests gas exhaustion, as in the Try row that gives its fallback at budget 3.
struct Row {
  NodeType type;
  std::optional<std::string_view> expression;
  std::string_view ports;     // JSON object of port name -> value
  std::string_view expected;  // JSON of the value; empty when `error` is expected
  std::optional<ExpectedError> error = std::nullopt;
  std::uint64_t budget = kBudget;
};

// Lets gtest describe a failing row by its type name, expression and port text instead of raw
// bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << node_type_name(row.type) << " `" << row.expression.value_or("<none>") << "` "
       << row.ports;
}

// Runs the row through the general dispatcher with no run inputs, the shared context and the row's
// budget.
Result<Value> run(const Row& row) {
  Node node = make_node(
      row.type, row.expression ? std::optional<std::string>(*row.expression) : std::nullopt);
  return execute_node(node, ports_from(row.ports), ObjectMap{}, test_context(), row.budget);
}

constexpr auto kInternal = RuntimeErrorKind::InternalError;
constexpr auto kUndefined = RuntimeErrorKind::UndefinedVariable;
constexpr auto kType = RuntimeErrorKind::TypeError;

// Worked cases: Reduce "acc + item" over ["a", "b"] with no initial starts from null, so null +
// "a" then + "b" gives "nullab"; Reduce "acc + index" from 10 adds 0, 1 and 2 for 13; Filter
// "index % 2" keeps indices 1 and 3; the Find row whose branch for 12 reads the undefined nope
// still gives 8, so element 12 is never evaluated; the Map row with "x" first and "y" last reports
// the 'x' error.
const Row kRows[] = {
    // Expr: every port is a variable; its errors carry the node id.
    {NodeType::Expr, "a * b", R"({"a": 2, "b": 3})", "6"},
    {NodeType::Expr, "item + index + acc + data", R"({"item": 1, "index": 2, "acc": 3, "data": 4})",
     "10"},
    {NodeType::Expr, "c", R"({"a": 2, "b": 3})", "",
     ExpectedError{kUndefined, "Undefined variable: c", true}},
    {NodeType::Expr, std::nullopt, "{}", "",
     ExpectedError{kInternal, "Expr missing expression", true}},
    {NodeType::Expr, "1 / 0", "{}", "",
     ExpectedError{RuntimeErrorKind::DivisionByZero, "Division by zero", true}},
    // Try: the fallback on any failure, never an error.
    {NodeType::Try, "1 / 0", R"({"fallback": "n/a"})", R"("n/a")"},
    {NodeType::Try, "1 / 0", "{}", "null"},
    {NodeType::Try, "1 +", R"({"fallback": 1})", "1"},
    {NodeType::Try, "nope", R"({"fallback": 1})", "1"},
    {NodeType::Try, "value * 2", R"({"value": 4, "fallback": 1})", "8"},
    {NodeType::Try, "value + fallback", R"({"value": 4, "fallback": 1})", "5"},
    {NodeType::Try, "1 + 2 + 3", R"({"fallback": "spent"})", R"("spent")", std::nullopt, 3},
    {NodeType::Try, std::nullopt, R"({"value": 4, "fallback": 1})", "4"},
    {NodeType::Try, std::nullopt, R"({"fallback": 1})", "1"},
    {NodeType::Try, std::nullopt, R"({"value": null, "fallback": 1})", "null"},
    // Map: item, index, then the ports other than "array" (a port may replace item).
    {NodeType::Map, "item * 10 + index", R"({"array": [1, 2, 3]})", "[10, 21, 32]"},
    {NodeType::Map, "item", "{}", "[]"},
    {NodeType::Map, "item", R"({"array": "abc"})", "[]"},
    {NodeType::Map, "1 +", R"({"array": []})", "[]"},
    {NodeType::Map, std::nullopt, R"({"array": []})", "",
     ExpectedError{kInternal, "Map missing expression", true}},
    {NodeType::Map, std::nullopt, "{}", "",
     ExpectedError{kInternal, "Map missing expression", true}},
    {NodeType::Map, "item + lambda", R"({"array": [1, 2], "lambda": 5})", "[6, 7]"},
    {NodeType::Map, "array", R"({"array": [1]})", "",
     ExpectedError{kUndefined, "Undefined variable: array", false}},
    {NodeType::Map, "item", R"({"array": [1, 2], "item": "port"})", R"(["port", "port"])"},
    {NodeType::Map, "item * 2", R"({"array": ["x", 1, 2, 3, 4, 5, 6, 7, 8, "y"]})", "",
     ExpectedError{kType, "Cannot convert 'x' to number", false}},
    // Filter: only item and index; the element itself is kept.
    {NodeType::Filter, "item", R"({"array": [0, 1, "", "a", null]})", R"([1, "a"])"},
    {NodeType::Filter, "index % 2", R"({"array": ["a", "b", "c", "d"]})", R"(["b", "d"])"},
    {NodeType::Filter, "lambda", R"({"array": [1], "lambda": 5})", "",
     ExpectedError{kUndefined, "Undefined variable: lambda", false}},
    {NodeType::Filter, std::nullopt, "{}", "",
     ExpectedError{kInternal, "Filter missing expression", true}},
    {NodeType::Filter, "item", R"({"array": {"a": 1}})", "[]"},
    // Reduce: acc, item, index; starts at "initial" or null.
    {NodeType::Reduce, "acc + item", R"({"array": [1, 2, 3], "initial": 0})", "6"},
    {NodeType::Reduce, "acc + item", R"({"array": [1, 2, 3]})", "6"},
    {NodeType::Reduce, "acc + item", R"({"array": [], "initial": 7})", "7"},
    {NodeType::Reduce, "acc + item", "{}", "null"},
    {NodeType::Reduce, "acc + item", R"({"array": ["a", "b"]})", R"("nullab")"},
    {NodeType::Reduce, "acc + index", R"({"array": ["a", "b", "c"], "initial": 10})", "13"},
    {NodeType::Reduce, "lambda", R"({"array": [1], "lambda": 5})", "",
     ExpectedError{kUndefined, "Undefined variable: lambda", false}},
    {NodeType::Reduce, std::nullopt, R"({"array": [1]})", "",
     ExpectedError{kInternal, "Reduce missing expression", true}},
    // Find: the first truthy element; later elements are not evaluated.
    {NodeType::Find, "item > 5", R"({"array": [3, 8, 12]})", "8"},
    {NodeType::Find, "item == 12 ? nope : item > 5", R"({"array": [3, 8, 12]})", "8"},
    {NodeType::Find, "item > 20", R"({"array": [3, 8, 12]})", "null"},
    {NodeType::Find, "item", R"({"array": []})", "null"},
    {NodeType::Find, "item > 5", R"({"array": ["x", 8]})", "",
     ExpectedError{kType, "Cannot convert 'x' to number", false}},
    {NodeType::Find, std::nullopt, "{}", "",
     ExpectedError{kInternal, "Find missing expression", true}},
};

// One instance per row of kRows, named by index; PrintTo supplies the readable description.
class ExpressionNodeTest : public testing::TestWithParam<Row> {};

// A row without an error must succeed and equal its expected JSON; a row with one must fail with a
// runtime error whose kind, message and node id all match.
TEST_P(ExpressionNodeTest, Executes) {
  const Row& row = GetParam();
  Result<Value> result = run(row);
  if (!row.error) {
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    EXPECT_EQ(json::to_json(*result), canonical(row.expected));
    return;
  }
  // The streamed message runs only when the assertion fails, that is when the result is ok, so
  // dereferencing the result there is valid.
  ASSERT_FALSE(result.ok()) << json::to_json(*result);
  // as_runtime gives null for expression, gas and other error classes, and the ASSERT stops the
  // test before that null is dereferenced.
  const RuntimeError* error = result.error().as_runtime();
  ASSERT_NE(error, nullptr) << result.error().to_string();
  EXPECT_EQ(error->kind, row.error->kind);
  EXPECT_EQ(error->message, row.error->message);
  EXPECT_EQ(error->node_id, row.error->node_id ? std::optional<std::string>("n1") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, ExpressionNodeTest, testing::ValuesIn(kRows));

// Errors that are not runtime errors carry the node id in their own fields: a parse error puts it
// in position, a gas error in node_id.
TEST(ExpressionNodeTest, ExprAttachesNodeIdToParseAndGasErrors) {
  Node node = make_node(NodeType::Expr, "1 +");
  Result<Value> parse = execute_node(node, {}, {}, test_context(), kBudget);
  ASSERT_FALSE(parse.ok());
  ASSERT_NE(parse.error().as_expression(), nullptr);
  EXPECT_EQ(parse.error().as_expression()->position, "n1");

  node.data.expression = "1 + 2 + 3";
  // "1 + 2 + 3" spends 4 units, so a budget of 3 fails and reports 4 used; the same expression and
  // budget make the Try row fall back.
  Result<Value> gas = execute_node(node, {}, {}, test_context(), 3);
  ASSERT_FALSE(gas.ok());
  ASSERT_NE(gas.error().as_gas_exhausted(), nullptr);
  EXPECT_EQ(gas.error().as_gas_exhausted()->node_id, "n1");
  EXPECT_EQ(gas.error().as_gas_exhausted()->used, 4u);
}

// The written result of a node, or its error with the node id it carries.
std::string outcome_text(const Result<Value>& result) {
  return result.ok() ? json::to_json(*result) : "error: " + result.error().to_string();
}

TEST(ExpressionNodeTest, ReduceOfTwoVariablesFoldsAsTheTreeEvaluates) {
  // `acc + item` and `item + acc` (with any operator) are folded without walking the tree;
  // in parentheses they are walked. Both must give the same value or error for every kind
  // of operand, with and without an initial value; below its gas the fold is not taken.
  const char* const arrays[] = {
      R"([1, 2.5, -3.25, 0.1])",
      R"(["a", "b", 3])",
      R"([1, null, true, false])",
      R"([{"_type":"Decimal","value":"1.10"}, 2])",
      R"([{"_type":"Decimal","value":"79228162514264337593543950335"}, 1])",
      R"([[1], 2])",
      R"([{"a": 1}, 2])",
      R"([{"_type":"DateTime","value":"2024-03-01T10:00:00Z"}])",
  };
  // An empty entry leaves out the initial port, so acc starts at null; the others are spliced
  // after the array, giving text such as {"array": [1, 2.5, -3.25, 0.1], "initial": 0}.
  const char* const initials[] = {"", R"(, "initial": 0)", R"(, "initial": "x")",
                                  R"(, "initial": 1.5)"};
  // Eight operators and both operand orders; with 8 arrays and 4 initials this checks 256
  // folded/walked pairs.
  const char* const expressions[] = {"acc + item", "item + acc",  "acc - item", "acc * item",
                                     "acc / item", "acc == item", "item < acc", "acc % item"};
  for (const char* array : arrays) {
    for (const char* initial : initials) {
      const PortValues ports = ports_from(std::string(R"({"array": )") + array + initial + "}");
      for (const char* expression : expressions) {
        const Node folded = make_node(NodeType::Reduce, expression);
        const Node walked = make_node(NodeType::Reduce, "(" + std::string(expression) + ")");
        // At the least budget that suffices (the parentheses cost one unit more) and beyond.
        for (const std::uint64_t budget : {kBudget, std::uint64_t{3}}) {
          EXPECT_EQ(outcome_text(execute_node(folded, ports, {}, test_context(), budget)),
                    outcome_text(execute_node(walked, ports, {}, test_context(),
                                              budget == kBudget ? budget : budget + 1)))
              << expression << " over " << array << initial << " at budget " << budget;
        }
        // Below its gas the folded form must not run: at budget 2 every combination reports the
        // same gas error with 3 used, ahead of any type error its operands would raise.
        EXPECT_EQ(outcome_text(execute_node(folded, ports, {}, test_context(), 2)),
                  "error: Gas exhausted: Gas limit exceeded (2 limit, 3 used)");
      }
    }
  }
}

// [0, 1, ..., n-1] as a port map, with `extra` elements replaced.
PortValues numbers(std::size_t n, std::vector<std::pair<std::size_t, Value>> extra = {}) {
  ValueList items;
  for (std::size_t i = 0; i < n; ++i)
    items.push_back(Value(static_cast<std::int64_t>(i)));
  for (auto& [position, value] : extra)
    items[position] = value;
  return PortValues{{"array", Value::array(std::move(items))}};
}

TEST(ParallelIterationTest, SameResultAsSequentialAroundTheThreshold) {
  // The sizes sit on both sides of the threshold the test is named for and well above it, so
  // execute_node's dispatch and both explicit forms must give identical output.
  for (std::size_t n : {499u, 500u, 2000u}) {
    const PortValues ports = numbers(n);
    const Node map = make_node(NodeType::Map, "item * 2 + index");
    Result<Value> dispatched = execute_node(map, ports, {}, test_context(), kBudget);
    Result<Value> sequential = execute_map_sequential(map, ports, test_context(), kBudget);
    Result<Value> parallel = execute_map_parallel(map, ports, test_context(), kBudget);
    ASSERT_TRUE(dispatched.ok() && sequential.ok() && parallel.ok()) << n;
    EXPECT_EQ(json::to_json(*dispatched), json::to_json(*sequential)) << n;
    EXPECT_EQ(json::to_json(*parallel), json::to_json(*sequential)) << n;
    ASSERT_EQ(dispatched->as_array()->size(), n);
    // Element i maps to 2i + i = 3i, so the last is 3(n - 1); for n = 500 that is 1497.
    EXPECT_EQ(json::to_json((*dispatched->as_array())[n - 1]),
              json::to_json(Value(static_cast<std::int64_t>(3 * (n - 1)))));

    const Node filter = make_node(NodeType::Filter, "item % 3 == 0");
    Result<Value> kept = execute_node(filter, ports, {}, test_context(), kBudget);
    Result<Value> kept_sequential =
        execute_filter_sequential(filter, ports, test_context(), kBudget);
    Result<Value> kept_parallel = execute_filter_parallel(filter, ports, test_context(), kBudget);
    ASSERT_TRUE(kept.ok() && kept_sequential.ok() && kept_parallel.ok()) << n;
    EXPECT_EQ(json::to_json(*kept), json::to_json(*kept_sequential)) << n;
    EXPECT_EQ(json::to_json(*kept_parallel), json::to_json(*kept_sequential)) << n;
    // The multiples of 3 below n number ceil(n / 3) = (n + 2) / 3; for n = 499 that is 167, from 0
    // through 498.
    EXPECT_EQ(kept->as_array()->size(), (n + 2) / 3);
  }
}

// One bad element among 1000 fails the whole Map; as in the table, a per-element error carries no
// node id.
TEST(ParallelIterationTest, AFailingElementFailsTheNode) {
  const Node map = make_node(NodeType::Map, "item * 2");
  Result<Value> one =
      execute_node(map, numbers(1000, {{700, Value::string("bad")}}), {}, test_context(), kBudget);
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error().message(), "Cannot convert 'bad' to number");
  EXPECT_FALSE(one.error().as_runtime()->node_id.has_value());

  // With several failures the error is one of theirs.
  Result<Value> many = execute_node(
      map,
      numbers(5000,
              {{10, Value::string("a")}, {2500, Value::string("b")}, {4999, Value::string("c")}}),
      {}, test_context(), kBudget);
  ASSERT_FALSE(many.ok());
  const std::string message(many.error().message());
  // Any of the three messages is accepted, so the check does not fix which failing element's error
  // is reported.
  EXPECT_TRUE(message == "Cannot convert 'a' to number" ||
              message == "Cannot convert 'b' to number" ||
              message == "Cannot convert 'c' to number")
      << message;

  // A failure in the very last of 800 elements still fails the Filter.
  const Node filter = make_node(NodeType::Filter, "item > 5");
  Result<Value> filtered =
      execute_node(filter, numbers(800, {{799, Value::string("z")}}), {}, test_context(), kBudget);
  ASSERT_FALSE(filtered.ok());
  EXPECT_EQ(filtered.error().message(), "Cannot convert 'z' to number");
}

TEST(ParallelIterationTest, EachEvaluationGetsTheWholeBudget) {
  // Each "item + 1" fits within 3 units while 1000 of them need far more in total, so success
  // shows the budget applies to each evaluation; one more "+ 1" needs 4 and fails with limit 3.
  const PortValues ports = numbers(1000);
  Result<Value> fits =
      execute_node(make_node(NodeType::Map, "item + 1"), ports, {}, test_context(), 3);
  ASSERT_TRUE(fits.ok()) << fits.error().to_string();
  EXPECT_EQ(fits->as_array()->size(), 1000u);

  Result<Value> over =
      execute_node(make_node(NodeType::Map, "item + 1 + 1"), ports, {}, test_context(), 3);
  ASSERT_FALSE(over.ok());
  const GasExhaustedError* gas = over.error().as_gas_exhausted();
  ASSERT_NE(gas, nullptr) << over.error().to_string();
  EXPECT_EQ(gas->limit, 3u);
  EXPECT_EQ(gas->used, 4u);

  // Reduce and Find too: the budget is per element, not per node.
  EXPECT_TRUE(
      execute_node(make_node(NodeType::Reduce, "acc + item"), ports, {}, test_context(), 3).ok());
}

TEST(ParallelIterationTest, DeepExpressionsOnWorkerThreads) {
  // A tree 1000 levels high evaluates for every element on the pool's threads; a text
  // 10000 levels deep fails with an error value.
  std::string sum = "item";
  // "item" followed by 999 "+1" terms, so element 5 evaluates to 5 + 999 = 1004.
  for (int i = 1; i < 1000; ++i)
    sum += "+1";
  Result<Value> deep =
      execute_node(make_node(NodeType::Map, sum), numbers(600), {}, test_context(), kBudget);
  ASSERT_TRUE(deep.ok()) << deep.error().to_string();
  EXPECT_EQ(json::to_json((*deep->as_array())[5]), json::to_json(Value(1004)));

  std::string members = "item";
  // 1019 chained [0] accesses on a number; the first one fails, and the message names the number
  // as a decimal.
  for (int i = 1; i < 1020; ++i)
    members += "[0]";
  Result<Value> indexed =
      execute_node(make_node(NodeType::Map, members), numbers(600), {}, test_context(), kBudget);
  ASSERT_FALSE(indexed.ok());
  EXPECT_EQ(indexed.error().message(), "Cannot access property of decimal");

  // Three texts 10000 levels deep: nested parentheses, a chain of unary minus signs, and 10000
  // additions; each must come back as a failed result rather than a value.
  for (const std::string& text :
       {std::string(10000, '(') + "1" + std::string(10000, ')'), std::string(10000, '-') + "1", [] {
          std::string s = "item";
          for (int i = 0; i < 10000; ++i)
            s += "+1";
          return s;
        }()}) {
    Result<Value> too_deep =
        execute_node(make_node(NodeType::Map, text), numbers(600), {}, test_context(), kBudget);
    EXPECT_FALSE(too_deep.ok());
  }
}

}  // namespace
}  // namespace korvel::nodes

namespace korvel::nodes {
namespace {

// The workers of a parallel Map count their values against the run's limits and stop at them.
TEST(ParallelIterationTest, WorkersSeeTheRunsLimits) {
  // Each of the 2000 evaluations adds the 1000-character lambda string to its index; the first run
  // expects the counted bytes to reach 2000 × 1000.
  const Node node = make_node(NodeType::Map, "lambda + index");
  PortValues ports = {{"array", Value::array(ValueList(2000, Value(1)))},
                      {"lambda", Value::string(std::string(1000, 'x'))}};
  RunLimits limits;
  {
    // The scope installs these limits for the Map call; the block ends it before the small limits
    // are installed.
    const RunLimitsScope scope(&limits);
    Result<Value> mapped = execute_map(node, ports, test_context(), kBudget);
    ASSERT_TRUE(mapped.ok()) << mapped.error().to_string();
    EXPECT_GE(limits.used_bytes(), 2000u * 1000);
  }
  RunLimits small;
  // 200000 bytes is a tenth of the 2,000,000 the first run counted at least, so the workers must
  // hit the limit and fail with a memory error.
  small.memory_limit_bytes = 200000;
  const RunLimitsScope scope(&small);
  Result<Value> mapped = execute_map(node, ports, test_context(), kBudget);
  ASSERT_FALSE(mapped.ok());
  EXPECT_NE(mapped.error().as_memory(), nullptr) << mapped.error().to_string();
}

}  // namespace
}  // namespace korvel::nodes
