// Parser tests: inputs beside a compact dump of the tree they give, texts that must be
// rejected, literal values, error messages and the nesting bounds.
#include "evaluator/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "evaluator/ast_dump.h"

namespace korvel::evaluator {
namespace {

// Pairs an input text with the expected output of ast_dump's dump(); both are plain literals from
// the table.
struct DumpCase {
  const char* text;
  const char* dump;
};

class ParserDumpTest : public ::testing::TestWithParam<DumpCase> {};

// The text must parse, and the dump must match character for character.
TEST_P(ParserDumpTest, Dumps) {
  Result<ParsedExpression> parsed = parse_expression(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
  EXPECT_EQ(dump(parsed->root()), GetParam().dump);
}

// Dump notation as used below: a binary node prints as (op left right), a prefix update prints as
// ++x and a postfix one as x--, and parentheses stay in the tree as paren nodes. Only the
// outermost node of an optional chain is wrapped in chain, and a parenthesised chain ends the
// chain, as "(a?.b).c" shows. Trailing text after the first complete expression is ignored, so "1
// 2" dumps as 1.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ParserDumpTest,
    ::testing::ValuesIn(std::vector<DumpCase>{
        // Precedence and associativity.
        {"a * b + c", "(+ (* a b) c)"},
        {"a + b * c", "(+ a (* b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a ** b ** c", "(** a (** b c))"},
        {"(-a) ** b", "(** (paren (- a)) b)"},
        {"a < b == c > d", "(== (< a b) (> c d))"},
        {"a | b ^ c & d", "(| a (^ b (& c d)))"},
        {"a << b >> c >>> d", "(>>> (>> (<< a b) c) d)"},
        {"a in b instanceof c", "(instanceof (in a b) c)"},
        {"a || b && c", "(|| a (&& b c))"},
        {"a ?? b ?? c", "(?? (?? a b) c)"},
        {"(a || b) ?? c", "(?? (paren (|| a b)) c)"},
        {"a ? b : c ? d : e", "(? a b (? c d e))"},
        {"a = b += c", "(= a (+= b c))"},
        {"a ||= b", "(||= a b)"},
        {"a, b, c", "(seq a b c)"},
        // Unary and update operators.
        {"-a", "(- a)"},
        {"+-!~a", "(+ (- (! (~ a))))"},
        {"typeof void delete a.b", "(typeof (void (delete (. a b))))"},
        {"++a", "(++x a)"},
        {"a--", "(x-- a)"},
        // Literals: numbers keep their double value, strings are cooked.
        {"0x10 + 0o10 + 0b10 + 1_000", "(+ (+ (+ 16 8) 2) 1000)"},
        {"1e3", "1000"},
        {".5", "0.5"},
        {"12n", "12n"},
        {"1_0n", "10n"},
        {"'a\\x41\\u0042\\u{43}\\n'", "\"aABC\\x0a\""},
        {"'\\uD83D\\uDE00'", "\"\xF0\x9F\x98\x80\""},
        {"'\\uD800'", "\"\xEF\xBF\xBD\""},
        {"'a\\\nb'", "\"ab\""},
        {"\"\\0\"", "\"\\x00\""},
        {"true", "true"},
        {"null", "null"},
        {"/a[/]b/gu", "/a[/]b/gu"},
        {"`a${b}c${d}e`", "(template \"a\" b \"c\" d \"e\")"},
        {"`a\r\nb`", "(template \"a\\x0ab\")"},
        {"t`\\unicode`", "(tagged t (template invalid))"},
        // Identifiers.
        {"\\u0061b", "ab"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"undefined", "undefined"},
        {"a.if", "(. a if)"},
        // Arrays and objects.
        {"[1, , 3]", "(array 1 hole 3)"},
        {"[, ...xs,]", "(array hole (... xs))"},
        {"{a: 1, 'b': 2, 3: 4, [k]: 5, c, ...o}",
         "(object (init a 1) (init \"b\" 2) (init 3 4) (init [k] 5) (short c) (... o))"},
        {"{get a() {}, set a(v) {}, m() {}, async *g() {}}",
         "(object (get a (function () {...})) (set a (function (v) {...})) (method m (function () "
         "{...})) (method g (async-function* () {...})))"},
        {"{if: 1, get: 2, async: 3}", "(object (init if 1) (init get 2) (init async 3))"},
        // Member access and calls.
        {"a.b[c](d)", "(call ([] (. a b) c) d)"},
        {"f(a, ...b)", "(call f a (... b))"},
        {"a?.b.c", "(chain (. (?. a b) c))"},
        {"a?.[b]?.(c)", "(chain (?.call (?.[] a b) c))"},
        {"(a?.b).c", "(. (paren (chain (?. a b))) c)"},
        {"new A.B(c)", "(new (. A B) c)"},
        {"new new A()()", "(new (new A))"},
        {"import('m', o)", "(import \"m\" o)"},
        {"import.meta.url", "(. import.meta url)"},
        {"await x", "(await x)"},
        // Parentheses are kept.
        {"(x)", "(paren x)"},
        {"((a, b))", "(paren (paren (seq a b)))"},
        // Functions, arrows, classes.
        {"x => x * 2", "(arrow (x) (* x 2))"},
        {"async (a, [b], {c = 1}, ...d) => {}",
         "(async-arrow (a (array-pattern b) (object-pattern (short c (default c 1))) (rest d)) "
         "{...})"},
        {"function* g(a = 1) { yield a }", "(function* g ((default a 1)) {...})"},
        {"class A extends B { #x = 1; static { } m() { return this.#x } }",
         "(class A extends B {...})"},
        // Destructuring assignment.
        {"[a, , ...b] = c", "(= (array-pattern a hole (rest b)) c)"},
        {"({a, b: [c] = d} = e)",
         "(paren (= (object-pattern (short a) (init b (default (array-pattern c) d))) e))"},
        // Only the first expression is read.
        {"1 2", "1"},
        {"a; b", "a"},
        {"x 1", "x"},
        {"a\n++b", "a"},
        {"/* c */ // d\n a /* e */", "a"},
        {"#!/usr/bin/env korvel\n1", "1"},
    }));

// Parameterised over the raw text that must be refused.
class ParserRejectTest : public ::testing::TestWithParam<const char*> {};

// Every rejected text must give an expression error of kind ParseError whose message starts with
// "Parse error: ".
TEST_P(ParserRejectTest, Rejects) {
  Result<ParsedExpression> parsed = parse_expression(GetParam());
  // The dump after << is only evaluated when the parse unexpectedly succeeded, so the tree it
  // reads exists.
  ASSERT_FALSE(parsed.ok()) << dump(parsed->root());
  // as_expression gives null for an error that is not an expression error, so a failure of another
  // kind stops here.
  const ExpressionError* error = parsed.error().as_expression();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, ExpressionErrorKind::ParseError);
  // rfind with start position 0 can only match at the beginning, so this is a starts-with test;
  // the result 0 means the prefix is present.
  EXPECT_EQ(error->message.rfind("Parse error: ", 0), 0u) << error->message;
}

INSTANTIATE_TEST_SUITE_P(
    BadTexts, ParserRejectTest,
    ::testing::Values(
        // Incomplete or stray tokens.
        "", "   ", "1 +", "(a", "[1, 2", "{a: 1", "a ?", "a ? b", "f(", "`a${b", "'abc", "/a", ")",
        "@", "a.", "a[]",
        // Numbers.
        "017", "08", "1__0", "1_", "0_1", "0x", "1a", "1e", "01n", "1.5n",
        // Strings and escapes forbidden in strict code.
        "'\\01'", "'\\8'", "'\\x4'", "'\\u{110000}'", "`\\u`", "'a\nb'",
        // Regular expressions.
        "/a/gg", "/a/x", "/a/uv", "/(/", "/a**/",
        // Reserved words and strict-mode rules.
        "let", "static", "implements", "yield", "enum", "\\u0069f", "eval = 1", "arguments++",
        "delete a", "function (a, a) {}", "(a, a) => 1",
        // Operators.
        "a ?? b || c", "a || b ?? c", "-a ** b", "a++ ++", "1 = 2", "a + b = c", "a?.b = c",
        "({a}) = b", "({a = 1})", "[...a, b] = c", "#x in o",
        // Context-dependent keywords.
        "super.a", "new.target", "(await)", "() => await x", "class { m() { this.#y } }",
        "function f() { return; break }", "function f() { let a; let a }",
        "function f() { with (a) {} }", "class { constructor() {} constructor() {} }",
        "function f() { 'use strict'; 010 }", "function f(a = 1) { 'use strict' }",
        // HTML-like comments are not comments in module code.
        "<!-- a", "--> a",
        // Unterminated comment.
        "a /* b"));

// number holds the value converted to a double, while text() returns the literal exactly as
// written in the source.
TEST(Parser, LiteralValuesAndText) {
  // 2^53 + 1 is not a double; the nearest (ties to even) is 2^53.
  Result<ParsedExpression> hex = parse_expression("0x20000000000001");
  ASSERT_TRUE(hex.ok());
  EXPECT_EQ(hex->root().number, 9007199254740992.0);
  EXPECT_EQ(hex->root().text(), "0x20000000000001");

  // The double drops the separator and the trailing zero (1000.5), but text() keeps "1_000.50"
  // unchanged.
  Result<ParsedExpression> decimal = parse_expression("1_000.50");
  ASSERT_TRUE(decimal.ok());
  EXPECT_EQ(decimal->root().number, 1000.5);
  EXPECT_EQ(decimal->root().text(), "1_000.50");

  // A literal too large for a double parses successfully and becomes infinity; it is not a parse
  // error.
  Result<ParsedExpression> huge = parse_expression("1e400");
  ASSERT_TRUE(huge.ok());
  EXPECT_TRUE(std::isinf(huge->root().number));

  // The pattern and flags are returned separately, without the slashes: "a+b" and "gi".
  Result<ParsedExpression> regex = parse_expression("/a+b/gi");
  ASSERT_TRUE(regex.ok());
  EXPECT_EQ(regex->root().regex_pattern(), "a+b");
  EXPECT_EQ(regex->root().regex_flags(), "gi");
}

// items() gives the properties in source order, and each one reports what kind of key it was
// written with, including a BigInt key (5n).
TEST(Parser, PropertyKeyKindsAndOperators) {
  Result<ParsedExpression> parsed = parse_expression("{a: 1, 'b': 2, 3: 3, [c]: 4, 5n: 5}");
  ASSERT_TRUE(parsed.ok());
  std::vector<PropertyKeyKind> kinds;
  for (const Node* prop : parsed->root().items())
    kinds.push_back(prop->key_kind_of());
  EXPECT_EQ(kinds,
            (std::vector<PropertyKeyKind>{PropertyKeyKind::Identifier, PropertyKeyKind::String,
                                          PropertyKeyKind::Numeric, PropertyKeyKind::Computed,
                                          PropertyKeyKind::BigInt}));

  // ** binds tighter than &, so the root is BitwiseAnd, its left child is Exponential, and its
  // right child is the unary ~. These names are the same ones that appear in the "Unsupported ...
  // operator" messages of the operator tests.
  Result<ParsedExpression> ops = parse_expression("2 ** 3 & ~x");
  ASSERT_TRUE(ops.ok());
  EXPECT_EQ(op_name(ops->root().binary_op()), "BitwiseAnd");
  EXPECT_EQ(op_name(ops->root().left()->binary_op()), "Exponential");
  EXPECT_EQ(op_name(ops->root().right()->unary_op()), "BitwiseNot");
}

// Unlike dump, estree_type does not count parentheses as a node: "(a)" is an Identifier and
// "((1))" is a Literal. Strings, regular expressions, BigInts and null are all reported as
// Literal.
TEST(Parser, RootTypeAsTheReferenceParserNamesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"(a)", "Identifier"},       {"((1))", "Literal"},
      {"'s'", "Literal"},          {"/r/", "Literal"},
      {"1n", "Literal"},           {"null", "Literal"},
      {"a?.b", "ChainExpression"}, {"(a, b)", "SequenceExpression"},
  };
  for (const auto& [text, type] : cases) {
    Result<ParsedExpression> parsed = parse_expression(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(estree_type(parsed->root()), type) << text;
  }
}

// Messages end with (line:column). Lines start at 1 and columns at 0: in "1 +" the input ends at
// column 3, and in "x => { let y; let y }" the second y is at index 18.
TEST(Parser, MessagesCarryLineAndColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 +", "Parse error: Unexpected token (1:3)"},
      {"[\n  a,\n  b c", "Parse error: Unexpected token (3:4)"},
      {"a ?? b || c",
       "Parse error: Logical expressions and coalesce expressions cannot be mixed. Wrap either "
       "by parentheses (1:7)"},
      {"'\\08'", "Parse error: Octal literal in strict mode (1:1)"},
      {"x => { let y; let y }", "Parse error: Identifier 'y' has already been declared (1:18)"},
      // Columns count characters; CR LF, a lone CR and U+2028 each end one line.
      {"'\u00e9\U0001F600' +", "Parse error: Unexpected token (1:6)"},
      {"a\r\n+", "Parse error: Unexpected token (2:1)"},
      {"a\r+", "Parse error: Unexpected token (2:1)"},
      {"a\u2028+", "Parse error: Unexpected token (2:1)"},
  };
  // Each text must fail with exactly this message, including its position.
  for (const auto& [text, message] : cases) {
    Result<ParsedExpression> parsed = parse_expression(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message(), message);
  }
}

// Deep nesting fails with an error value instead of exhausting the stack.
TEST(Parser, DeepNestingFailsCleanly) {
  // Builds a text by concatenating piece the given number of times.
  auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
      out.append(piece);
    return out;
  };
  // Each text nests 10000 levels deep through a different construct. The left-associative "1 + 1 +
  // ..." and the right-associative ** chain are included because a long sum also produces a tall
  // tree, not only deeply nested brackets.
  const std::string texts[] = {
      repeat("(", 10000) + "x" + repeat(")", 10000),
      repeat("- ", 10000) + "x",
      repeat("[", 10000) + repeat("]", 10000),
      repeat("a ? b : ", 10000) + "c",
      repeat("{a: ", 10000) + "1" + repeat("}", 10000),
      repeat("x => ", 10000) + "x",
      repeat("new ", 10000) + "A",
      repeat("`${", 10000) + "x" + repeat("}`", 10000),
      "function () {" + repeat("{", 10000) + repeat("}", 10000) + "}",
      repeat("([", 10000) + "a" + repeat("])", 10000) + " => 1",
      "a" + repeat(".b", 10000),
      "1" + repeat(" + 1", 10000),
      "2" + repeat(" ** 2", 10000),
  };
  // Every text must fail with an error value that mentions the nesting limit.
  for (const std::string& text : texts) {
    Result<ParsedExpression> parsed = parse_expression(text);
    // Only the first 40 characters are printed, so a failure message stays short.
    ASSERT_FALSE(parsed.ok()) << text.substr(0, 40);
    EXPECT_NE(parsed.error().message().find("Expression nests too deeply"), std::string::npos)
        << parsed.error().message();
  }
  // Within the bounds, nesting is fine.
  EXPECT_TRUE(parse_expression(repeat("(", 200) + "x" + repeat(")", 200)).ok());
  // A sum just under kMaxTreeHeight still parses, so the 10000-term sum above fails because of its
  // height and not because long sums are refused.
  EXPECT_TRUE(parse_expression("1" + repeat(" + 1", kMaxTreeHeight - 2)).ok());
}

// A parsed tree owns its text: it outlives the input and can be read from many threads.
TEST(Parser, TreeOwnsItsTextAndIsSharedReadOnly) {
  std::string text = "{key: 'value', [k]: `t${x}`}";
  Result<ParsedExpression> parsed = parse_expression(text);
  ASSERT_TRUE(parsed.ok());
  // Overwrites the caller's buffer with '#' characters of the same length, so any node that still
  // pointed into it would dump as '#' characters.
  text.assign(text.size(), '#');
  // The tree must stay valid after being moved out of the Result.
  ParsedExpression moved = std::move(parsed).value();
  const std::string expected = "(object (init key \"value\") (init [k] (template \"t\" x \"\")))";
  std::vector<std::thread> threads;
  std::vector<std::string> dumps(4);
  for (int i = 0; i < 4; ++i) {
    // Four threads dump the same tree at the same time. Each thread writes only its own slot of
    // dumps and only reads the tree, so no lock is used.
    threads.emplace_back([&, i] { dumps[i] = dump(moved.root()); });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (const std::string& d : dumps)
    EXPECT_EQ(d, expected);
  // source_of still returns the original text from the tree's own copy, even though the input
  // string was overwritten.
  EXPECT_EQ(moved.source_of(moved.root()), "{key: 'value', [k]: `t${x}`}");
}

}  // namespace
}  // namespace korvel::evaluator
