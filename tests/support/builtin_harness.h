// builtin_harness.h: the table harness shared by the builtin families' tests. A row is an
// expression (with variables given as a JSON object) and either the expected result as JSON
// or the expected runtime error kind and exact message. Rows run through the real evaluator,
// so argument evaluation and the registry's naming are part of what is tested.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "context/context.h"
#include "evaluator/evaluator.h"
#include "value/json.h"

namespace korvel::testing_support {

struct BuiltinRow {
  std::string_view expression;
  std::string_view expected;  // JSON of the result; empty when an error is expected
  RuntimeErrorKind kind = RuntimeErrorKind::InternalError;
  std::string_view message = "";
  std::string_view variables = "{}";  // a JSON object of variable bindings
};

// The context of every row: now 2024-03-01T10:00:00Z, causation id "run-1", zone `timezone`.
inline Context test_context(std::string causation_id = "run-1", std::string timezone = "UTC") {
  Context context =
      Context::make(DateTime::from_unix_millis(1709287200000).value(), std::move(causation_id));
  context.timezone = std::move(timezone);
  return context;
}

// JSON text as the writer writes it (keys in byte order, tagged decimals).
inline std::string canonical(std::string_view json_text) {
  return json::to_json(json::parse_value(json_text).value());
}

// Evaluates `expression` with the bindings of `variables_json` under a large gas limit.
inline Result<Value> evaluate(std::string_view expression, std::string_view variables_json = "{}",
                              const Context& context = test_context()) {
  evaluator::Scope scope;
  const Value variables = json::parse_value(variables_json).value();
  for (const auto& [name, value] : *variables.as_object())
    scope.set(name, value);
  auto ev = evaluator::Evaluator::with_scope(context, scope, 1'000'000);
  return evaluator::evaluate_str(ev, expression);
}

// Checks a builtin's result: its JSON equals `expected`, or, when `expected` is empty, it is
// a runtime error of `kind` with exactly `message` and no node id.
inline void check_result(const Result<Value>& result, std::string_view expected,
                         RuntimeErrorKind kind, std::string_view message) {
  if (expected.empty()) {
    ASSERT_FALSE(result.ok()) << json::to_json(*result);
    const RuntimeError* error = result.error().as_runtime();
    ASSERT_NE(error, nullptr) << result.error().to_string();
    EXPECT_EQ(error->kind, kind);
    EXPECT_EQ(error->message, message);
    EXPECT_FALSE(error->node_id.has_value());
  } else {
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    EXPECT_EQ(json::to_json(*result), canonical(expected));
  }
}

// Checks one row, evaluated with its variables.
inline void check_row(const BuiltinRow& row, const Context& context = test_context()) {
  SCOPED_TRACE(std::string(row.expression));
  check_result(evaluate(row.expression, row.variables, context), row.expected, row.kind,
               row.message);
}

// Rows print as their expression in test names' failure output.
inline void PrintTo(const BuiltinRow& row, std::ostream* out) {
  *out << row.expression;
}

}  // namespace korvel::testing_support

// A parameterised suite over a table of rows: `BUILTIN_ROWS_TEST(Math, kMathRows);`.
#define BUILTIN_ROWS_TEST(Suite, rows)                                                             \
  class Suite##RowsTest : public ::testing::TestWithParam<::korvel::testing_support::BuiltinRow> { \
  };                                                                                               \
  TEST_P(Suite##RowsTest, Row) {                                                                   \
    ::korvel::testing_support::check_row(GetParam());                                              \
  }                                                                                                \
  INSTANTIATE_TEST_SUITE_P(Suite, Suite##RowsTest, ::testing::ValuesIn(rows))
