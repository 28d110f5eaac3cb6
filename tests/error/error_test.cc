// Tests for Error: text form, JSON form, with_node_id.
#include "error/error.h"

#include <gtest/gtest.h>

#include "error/result.h"

namespace korvel {
namespace {

// One row per error: the error itself, its to_string form and its to_json form.
struct ErrorCase {
  Error error;
  std::string text;
  std::string json;
};

// gtest prints a parameter with this when a row fails, so each failure shows the row's expected
// text.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.text;
}

class ErrorFormsTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorFormsTest, TextAndJson) {
  EXPECT_EQ(GetParam().error.to_string(), GetParam().text);
  EXPECT_EQ(GetParam().error.to_json(), GetParam().json);
}

// The stack is set through as_runtime after construction. In text form it goes on an indented
// second line joined with " -> ". In JSON it becomes a "stack" array.
Error runtime_with_stack() {
  Error error = Error::runtime(RuntimeErrorKind::InvalidArgument, "bad");
  error.as_runtime()->stack = {"a", "b", "c"};
  return error;
}

// Builds a parse error whose expression field holds the given text, for the cut-length and
// with_node_id tests.
Error expression_of(std::string text) {
  Error error = Error::expression(ExpressionErrorKind::ParseError, "Parse error: x");
  error.as_expression()->expression = std::move(text);
  return error;
}

// The node suffix differs by type. Runtime and Validation errors write "(at node 'x')", while
// Timeout and Memory errors write " at node 'n'" with no parentheses. The JSON keys also differ by
// type: limit/used, limit_ms/elapsed_ms and limit_bytes/used_bytes.
INSTANTIATE_TEST_SUITE_P(
    Variants, ErrorFormsTest,
    testing::Values(
        ErrorCase{Error::runtime(RuntimeErrorKind::TypeError, "M"), "Runtime error: [TypeError] M",
                  R"({"type":"Runtime","kind":"TypeError","message":"M"})"},
        ErrorCase{Error::runtime_at_node(RuntimeErrorKind::TypeError, "M", "calc"),
                  "Runtime error: [TypeError] M (at node 'calc')",
                  R"({"type":"Runtime","kind":"TypeError","message":"M","node_id":"calc"})"},
        ErrorCase{
            runtime_with_stack(), "Runtime error: [InvalidArgument] bad\n  Stack: a -> b -> c",
            R"({"type":"Runtime","kind":"InvalidArgument","message":"bad","stack":["a","b","c"]})"},
        ErrorCase{Error::gas_exhausted(1000000, 1000010),
                  "Gas exhausted: Gas limit exceeded (1000000 limit, 1000010 used)",
                  R"({"type":"GasExhausted","limit":1000000,"used":1000010})"},
        ErrorCase{Error::timeout(5000, 5001),
                  "Timeout: Execution exceeded timeout (5000 ms limit, 5001 ms elapsed)",
                  R"({"type":"Timeout","limit_ms":5000,"elapsed_ms":5001})"},
        ErrorCase{Error::timeout(5, 6).with_node_id("n"),
                  "Timeout: Execution exceeded timeout (5 ms limit, 6 ms elapsed) at node 'n'",
                  R"({"type":"Timeout","limit_ms":5,"elapsed_ms":6,"node_id":"n"})"},
        ErrorCase{Error::memory(10, 11).with_node_id("m"),
                  "Memory limit: Memory limit exceeded (10 bytes limit, 11 bytes used) at node 'm'",
                  R"({"type":"Memory","limit_bytes":10,"used_bytes":11,"node_id":"m"})"},
        ErrorCase{
            Error::validation_at_node(ValidationErrorKind::DuplicateNodeId, "dup \"x\"", "x"),
            "Validation error: [DuplicateNodeId] dup \"x\" (at node 'x')",
            R"({"type":"Validation","kind":"DuplicateNodeId","message":"dup \"x\"","node_id":"x"})"},
        ErrorCase{Error::io("disk"), "I/O error: disk", R"({"type":"Io","message":"disk"})"}));

// An expression of exactly fifty bytes is printed whole. At fifty-one bytes it is cut to 47 bytes
// plus "...", so the shown part stays at fifty bytes.
TEST(ErrorTest, ExpressionCutAtFiftyBytes) {
  std::string fifty(50, 'a');
  EXPECT_EQ(expression_of(fifty).to_string(),
            "Expression error: [ParseError] Parse error: x in expression: " + fifty);
  EXPECT_EQ(expression_of(fifty + "b").to_string(),
            "Expression error: [ParseError] Parse error: x in expression: " + std::string(47, 'a') +
                "...");
  // A two-byte character straddling byte 47 moves the cut back to its start.
  std::string wide = std::string(46, 'a') + "\xC3\xA9" + std::string(10, 'b');
  // Here the two bytes of the accented character sit at bytes 46 and 47. A cut at 47 would split
  // it, so the cut falls at 46.
  EXPECT_EQ(expression_of(wide).to_string(),
            "Expression error: [ParseError] Parse error: x in expression: " + std::string(46, 'a') +
                "...");
}

// Calling with_node_id a second time replaces the first node id; it does not keep both.
TEST(ErrorTest, WithNodeIdReplacesAndFillsPosition) {
  Error twice =
      Error::runtime(RuntimeErrorKind::TypeError, "M").with_node_id("a").with_node_id("b");
  EXPECT_EQ(twice.as_runtime()->node_id, "b");

  // For an expression error the node id goes into the position field. The text form stays
  // unchanged, and only the JSON gains "position".
  Error expression = expression_of("1 +");
  std::string before = expression.to_string();
  Error placed = expression.with_node_id("calc");
  EXPECT_EQ(placed.as_expression()->position, "calc");
  EXPECT_EQ(placed.to_string(), before);
  EXPECT_EQ(
      placed.to_json(),
      R"({"type":"Expression","kind":"ParseError","message":"Parse error: x","expression":"1 +","position":"calc"})");

  // An I/O error has no place for a node id, so with_node_id returns it unchanged.
  Error io = Error::io("x");
  EXPECT_EQ(io.with_node_id("n"), io);
}

TEST(ErrorTest, JsonEscapesControlCharacters) {
  Error error = Error::runtime(RuntimeErrorKind::TypeError, "a\x01\n\t\\/\x7f\xC3\xA9");
  EXPECT_EQ(error.to_json(),
            "{\"type\":\"Runtime\",\"kind\":\"TypeError\",\"message\":\"a\\u0001\\n\\t\\\\/"
            "\x7f\xC3\xA9\"}");
}

// Fails on odd input, giving quarter a point where propagation stops.
Result<int> half(int n) {
  if (n % 2) return Error::runtime(RuntimeErrorKind::InvalidArgument, "odd");
  return n / 2;
}

// Each ASSIGN_OR_RETURN returns the error as soon as a step fails. For quarter(6), half(6) gives 3
// and half(3) fails with "odd", so the second step's error is the result.
Result<int> quarter(int n) {
  ASSIGN_OR_RETURN(int h, half(n));
  ASSIGN_OR_RETURN(int q, half(h));
  return q;
}

TEST(ResultTest, PropagatesFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  Result<int> failed = quarter(6);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "odd");
  // A copy of a failed Result holds an equal error.
  Result<int> copy = failed;
  EXPECT_EQ(copy.error(), failed.error());
}

// Counts live instances, to catch a Result that destroys a value it never built.
struct Probe {
  // Every constructor adds one and the destructor removes one. A count other than the expected
  // value shows a Probe built without being destroyed, or destroyed without being built.
  static inline int live = 0;
  Probe() { ++live; }
  Probe(const Probe&) { ++live; }
  Probe(Probe&&) noexcept { ++live; }
  ~Probe() { --live; }
};

// Inside the block, the assignment of an error must destroy the Probe it replaces. At the end only
// value and copy hold a Probe, so two are live. After the block every Probe is gone.
TEST(ResultTest, MovesAndAssignmentsKeepLifetimesBalanced) {
  {
    Result<Probe> error = Error::runtime(RuntimeErrorKind::InternalError, "x");
    Result<Probe> moved = std::move(error);
    Result<Probe> value = Probe();
    value = std::move(moved);  // an error replaces a value
    EXPECT_FALSE(value.ok());
    value = Result<Probe>(Probe());
    Result<Probe> copy = value;
    EXPECT_TRUE(copy.ok());
    EXPECT_EQ(Probe::live, 2);
  }
  EXPECT_EQ(Probe::live, 0);
}

}  // namespace
}  // namespace korvel
