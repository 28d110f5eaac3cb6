// Rows for regexTest, regexMatch, regexMatchAll and regexReplace, run through the evaluator.
// Patterns are written in single-quoted expression strings, so a pattern's backslash is
// doubled here.
#include <gtest/gtest.h>

#include "support/builtin_harness.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

using testing_support::BuiltinRow;
// Short names for the error kinds the rows expect. An error row leaves the expected result empty
// and gives the kind and the exact message.
constexpr auto kInvalid = RuntimeErrorKind::InvalidArgument;
constexpr auto kType = RuntimeErrorKind::TypeError;

// Argument types are checked before the pattern is compiled. `regexTest('(', 5)` fails on argument
// 2 even though '(' is not a valid pattern. `regexMatch` leaves out "groups" when the pattern has
// no capture group. A `regexMatchAll` index is a byte offset: after 'é' (two bytes) it is 2. In a
// replacement, `$1a` names a group "1a" that does not exist and gives nothing, while `${1}a` gives
// "aa". A lone `$` that starts no name stays as written.
const BuiltinRow kRegexRows[] = {
    // regexTest
    {R"(regexTest('^\\d+$', '123'))", "true"},
    {R"(regexTest('^\\d+$', '12a'))", "false"},
    {R"(regexTest('^\\d+$', '١٢٣'))", "true"},  // Unicode digits
    {R"(regexTest('a', 5))", "", kType, "Function 'regexTest' argument 2 must be a string"},
    {R"(regexTest(1, 'a'))", "", kType, "Function 'regexTest' argument 1 must be a string"},
    {R"(regexTest('a'))", "", kInvalid, "Function 'regexTest' requires at least 2 argument(s)"},
    {R"(regexTest('(', 5))", "", kType, "Function 'regexTest' argument 2 must be a string"},
    {R"(regexTest('(a', 'a'))", "", kInvalid,
     "Invalid regex pattern: Parsing error at position 0: Opening parenthesis without closing "
     "parenthesis"},
    {R"(regexTest('(?<=a+)b', 'ab'))", "", kInvalid,
     "Invalid regex pattern: Error compiling regex: Look-behind assertion without constant size"},
    {R"(regexTest('(?-u)a', 'a'))", "", kInvalid,
     "Invalid regex pattern: Parsing error at position 3: Disabling Unicode not supported"},
    {R"(regexTest('(a)(?<n>b)\\1', 'aba'))", "", kInvalid,
     "Invalid regex pattern: Error compiling regex: Numbered backref/call not allowed because "
     "named group was used, use a named backref instead"},
    {R"(regexMatchAll('^(a|a?)+\\1$', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab'))", "", kInvalid,
     "Regex execution error: Error executing regex: Max limit for backtracking count exceeded"},
    // regexMatch
    {R"(regexMatch('(\\d+)-(x)?', 'ab12-c'))", R"({"groups": ["12", null], "match": "12-"})"},
    {R"(regexMatch('\\d+', 'abc'))", "null"},
    {R"(regexMatch('\\d+', 'a1'))", R"({"match": "1"})"},
    {R"(regexMatch('(?<year>\\d{4})-(?P<m>\\d\\d)', 'on 2024-03'))",
     R"({"groups": ["2024", "03"], "match": "2024-03"})"},
    {R"(regexMatch('a|ab', 'ab'))", R"({"match": "a"})"},  // leftmost-first, not longest
    {R"(regexMatch('(a)|b', 'b'))", R"({"groups": [null], "match": "b"})"},
    {R"(regexMatch('(a*)b', 'b'))", R"({"groups": [""], "match": "b"})"},
    {R"(regexMatch('(\\w+)\\s\\1', 'say bye bye'))", R"({"groups": ["bye"], "match": "bye bye"})"},
    {R"(regexMatch('ab\\Kc', 'xabc'))", R"({"match": "c"})"},
    // regexMatchAll
    {R"(regexMatchAll('\\d', 'é1'))", R"([{"index": 2, "match": "1"}])"},
    {R"(regexMatchAll('a*', 'baaa'))",
     R"([{"index": 0, "match": ""}, {"index": 1, "match": "aaa"}])"},
    {R"(regexMatchAll('', 'é'))", R"([{"index": 0, "match": ""}, {"index": 2, "match": ""}])"},
    {R"(regexMatchAll('x', 'abc'))", "[]"},
    {R"(regexMatchAll('(a)(b)?', 'aab'))",
     R"([{"groups": ["a", null], "index": 0, "match": "a"},
         {"groups": ["a", "b"], "index": 1, "match": "ab"}])"},
    {R"(regexMatchAll('\\Ga', 'aaba'))",
     R"([{"index": 0, "match": "a"}, {"index": 1, "match": "a"}])"},
    // regexReplace
    {R"(regexReplace('(\\w+):(\\w+)', 'me:home', '$2 at $1'))", R"("home at me")"},
    {R"(regexReplace('a', 'banana', '$$'))", R"("b$n$n$")"},
    {R"(regexReplace('(a)', 'ab', '[$9]'))", R"("[]b")"},
    {R"(regexReplace('(a)', 'ab', '$1a|${1}a'))", R"("|aab")"},
    {R"(regexReplace('(a)', 'a', '$1é|$1-'))", R"("|a-")"},  // Unicode letters extend a name
    {R"(regexReplace('(?<w>b)', 'ab', '<${w}$w>'))", R"("a<bb>")"},
    {R"(regexReplace('b', 'ab', '$0$ $'))", R"("ab$ $")"},
    {R"(regexReplace('x*', 'abc', '-'))", R"("-a-b-c-")"},
    {R"(regexReplace('(?i)É', 'éÉ', 'e'))", R"("ee")"},
    {R"(regexReplace('a', 'b', 1))", "", kType,
     "Function 'regexReplace' argument 3 must be a string"},
};

// Hands the rows to the shared harness, which evaluates each expression and compares its result or
// error with the row.
BUILTIN_ROWS_TEST(Regex, kRegexRows);

// Matching loops check the run's deadline between matches.
TEST(Regex, MatchLoopsStopAtTheRunDeadline) {
  RunLimits limits;
  // A zero-millisecond limit, with the start moved 5 ms into the past, makes the deadline already
  // past before the first match. The evaluation can then only end in a timeout.
  limits.limit_ms = 0;
  limits.start -= std::chrono::milliseconds(5);
  RunLimitsScope scope(&limits);
  // 5000 letters give 5000 matches of 'a', so both loops run long enough to reach their deadline
  // check between matches.
  const std::string variables = R"({"t": ")" + std::string(5000, 'a') + R"("})";
  for (std::string_view expression : {"regexMatchAll('a', t)", "regexReplace('a', t, 'b')"}) {
    Result<Value> result = testing_support::evaluate(expression, variables);
    ASSERT_FALSE(result.ok()) << expression;
    // The error must be a timeout and not some other error kind. Its text is printed when the
    // check fails.
    EXPECT_NE(result.error().as_timeout(), nullptr) << result.error().to_string();
  }
}

}  // namespace
}  // namespace korvel::builtins
