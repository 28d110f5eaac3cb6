// Tests for the text builtins: each row is an expression run through the evaluator, with its
// expected result or error. Unicode rows cover multi-byte and 4-byte characters, combining
// marks, case mappings that change length, final sigma and the absence of locale rules.
#include <gtest/gtest.h>
#include <unicode/casemap.h>

#include <set>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "support/builtin_harness.h"
#include "support/utf8.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

using testing_support::BuiltinRow;
constexpr auto kType = RuntimeErrorKind::TypeError;
constexpr auto kMissing = RuntimeErrorKind::InvalidArgument;

const BuiltinRow kConcatSplitRows[] = {
    {"concat()", R"("")"},
    {"concat('a', 1, null, true)", R"("a1nulltrue")"},
    {.expression = "concat(d, [1, 'x'], {b: false})",
     .expected = R"("1.50[{\"_type\":\"Decimal\",\"value\":\"1\"},\"x\"]{\"b\":false}")",
     .variables = R"({"d": {"_type": "Decimal", "value": "1.50"}})"},
    {.expression = "concat('at ', t)",
     .expected = R"("at 2024-03-01T10:00:00+00:00")",
     .variables = R"({"t": {"_type": "DateTime", "value": "2024-03-01T12:00:00+02:00"}})"},

    {"split('a,b,,c', ',')", R"(["a", "b", "", "c"])"},
    {"split('', ',')", R"([""])"},
    {"split(',a,', ',')", R"(["", "a", ""])"},
    {"split('abc', 'x')", R"(["abc"])"},
    {"split('a::b:::c', '::')", R"(["a", "b", ":c"])"},
    {"split('ab', '')", R"(["", "a", "b", ""])"},
    {"split('é😀x', '')", R"(["", "é", "😀", "x", ""])"},
    {"split('', '')", R"(["", ""])"},
    {"split('a')", "", kMissing, "Function 'split' requires at least 2 argument(s)"},
    {"split('a', 1)", "", kType, "Function 'split' argument 2 must be a string"},
    {"split(null, ',')", "", kType, "Function 'split' argument 1 must be a string"},
};
BUILTIN_ROWS_TEST(ConcatSplit, kConcatSplitRows);

const BuiltinRow kTrimCaseRows[] = {
    {"trim('  a b \\t\\n')", R"("a b")"},
    {"trim('\\u00A0\\u2003x y\\u3000\\u0085')", R"("x y")"},  // Unicode White_Space
    {"trim('\\u200Bx\\uFEFF')", R"("\u200bx\ufeff")"},        // not White_Space
    {"trim('   ')", R"("")"},
    {"trim('')", R"("")"},
    {"trim(5)", "", kType, "Function 'trim' argument 1 must be a string"},

    {"upper('straße')", R"("STRASSE")"},
    {"upper('ǆ and ŉ')", R"("Ǆ AND ʼN")"},
    {"upper('abc XYZ 09_!')", R"("ABC XYZ 09_!")"},
    {"lower('ABC xyz 09_!')", R"("abc xyz 09_!")"},
    // Final sigma: a capital sigma that ends a word lower-cases to ς, elsewhere to σ.
    {"lower('ΟΔΟΣ ΣΟΦΟΣ.')", R"("οδος σοφος.")"},
    {"lower('Σ')", R"("σ")"},
    // No Turkish rules: i upper-cases to I, dotted capital I lower-cases with a combining dot.
    {"upper('istanbul ı')", R"("ISTANBUL I")"},
    {"lower('İI')", R"("i̇i")"},
    // Combining marks and 4-byte characters pass through.
    {"upper('e\\u0301 😀 ß')", R"("E\u0301 😀 SS")"},
    {"upper()", "", kMissing, "Function 'upper' requires at least 1 argument(s)"},
    {"lower(null)", "", kType, "Function 'lower' argument 1 must be a string"},
};
BUILTIN_ROWS_TEST(TrimCase, kTrimCaseRows);

const BuiltinRow kReplaceSubstringRows[] = {
    {"replace('aaa', 'a', 'b')", R"("bbb")"},
    {"replace('a.b', '.', '-')", R"("a-b")"},
    {"replace('aaaa', 'aa', 'a')", R"("aa")"},  // no overlaps, no second pass
    {"replace('x$1y', '$1', '$$\\\\1')", R"("x$$\\1y")"},
    {"replace('abc', 'z', 'q')", R"("abc")"},
    {"replace('abc', '', '-')", R"("-a-b-c-")"},
    {"replace('', '', '-')", R"("-")"},
    {"replace('é😀', '', '|')", R"("|é|😀|")"},
    {"replace('abc', 'b', '')", R"("ac")"},
    {"replace('a', 'a')", "", kMissing, "Function 'replace' requires at least 3 argument(s)"},
    {"replace('a', 'a', 1)", "", kType, "Function 'replace' argument 3 must be a string"},

    {"substring('héllo', 1, 3)", R"("él")"},
    {"substring('hello', -2)", R"("hello")"},
    {"substring('hello', 2, 99)", R"("llo")"},
    {"substring('hello', 1, -1)", R"("ello")"},
    {.expression = "substring('hello', d)",  // 2.0 does not read as an integer: 0
     .expected = R"("hello")",
     .variables = R"({"d": {"_type": "Decimal", "value": "2.0"}})"},
    {"substring('hello', 1, 2.5)", R"("ello")"},
    {"substring('hello', '2')", R"("hello")"},  // only decimals are positions
    {"substring('hello', true, null)", R"("hello")"},
    {"substring('hello', 1, '3')", R"("ello")"},
    {"substring('hello', +1, 3)", R"("el")"},
    {"substring('hello', 5)", R"("")"},
    {"substring('hello', 99, 100)", R"("")"},
    {"substring('hello', 3, 1)", R"("")"},  // a start beyond the end gives the empty text
    {"substring('hello', 100000000000000000000)", R"("hello")"},  // beyond 64 bits: 0
    {"substring('a😀b😀c', 1, 4)", R"("😀b😀")"},
    {"substring('😀😀', 1)", R"("😀")"},
    {"substring('e\\u0301x', 1)", R"("\u0301x")"},  // a combining mark is a character
    {"substring('hello')", "", kMissing, "Function 'substring' requires at least 2 argument(s)"},
    {"substring(5, 1)", "", kType, "Function 'substring' argument 1 must be a string"},
};
BUILTIN_ROWS_TEST(ReplaceSubstring, kReplaceSubstringRows);

const BuiltinRow kLengthTemplateRows[] = {
    {"length('héllo')", "6"},
    {"length('😀')", "4"},
    {"length('')", "0"},
    {"length([1, [2, 3]])", "2"},
    {"length({a: 1, b: 2})", "2"},
    {"length(42)", "0"},
    {"length(null)", "0"},
    {"length(true)", "0"},
    {"length(t)", "0", kType, "",
     R"({"t": {"_type": "DateTime", "value": "2024-03-01T10:00:00Z"}})"},
    {"length()", "", kMissing, "Function 'length' requires at least 1 argument(s)"},

    {"template('Hi ${name}!', {name: 'Ann'})", R"("Hi Ann!")"},
    {"template('Hi ${name}!', {})", R"("Hi !")"},
    {"template('Hi ${name}!', {name: null})", R"("Hi null!")"},
    {"template('${0}-${1}-${2}', ['x', 'y'])", R"("x-y-")"},
    {.expression = "template('${n} ${d} ${a}', {n: n, d: t, a: [true]})",
     .expected = R"("1.50 2024-03-01T10:00:00+00:00 [true]")",
     .variables = R"({"n": {"_type": "Decimal", "value": "1.50"},
                      "t": {"_type": "DateTime", "value": "2024-03-01T10:00:00Z"}})"},
    {"template('${ name }', {name: 'Ann'})", R"("")"},
    {"template('${ name }', {' name ': 'Ann'})", R"("Ann")"},
    {"template('${a.b}', {a: {b: 1}, 'a.b': 'flat'})", R"("flat")"},
    {"template('a${}b ${x', {x: 1})", R"("a${}b ${x")"},
    {"template('${${a}}', {'${a': 'X'})", R"("X}")"},  // the key runs to the first brace
    {"template('${a}${a}', {a: 'x'})", R"("xx")"},
    {"template('${a}', 'text')", R"("")"},
    {"template('plain', null)", R"("plain")"},
    // Each placeholder is replaced in the running result, so a value that holds a later
    // placeholder's text is filled in too, and one that holds an earlier one stays.
    {"template('${a} ${b}', {a: '${b}', b: 'B'})", R"("B B")"},
    {"template('${b} ${a}', {a: '${b}', b: 'B'})", R"("B ${b}")"},
    {"template('x')", "", kMissing, "Function 'template' requires at least 2 argument(s)"},
    {"template(1, {})", "", kType, "Function 'template' argument 1 must be a string"},
};
BUILTIN_ROWS_TEST(LengthTemplate, kLengthTemplateRows);

TEST(StringsRegistryTest, EveryNameIsRegistered) {
  const std::set<std::string_view> names = {"concat",  "split",     "trim",   "lower",   "upper",
                                            "replace", "substring", "length", "template"};
  std::set<std::string_view> in_table;
  for (const BuiltinEntry& entry : strings_table()) {
    in_table.insert(entry.name);
    const BuiltinEntry* found = find_builtin(entry.name);
    ASSERT_NE(found, nullptr) << entry.name;
    EXPECT_EQ(found->fn, entry.fn) << entry.name;
  }
  EXPECT_EQ(in_table, names);
}

// Upper-casing that makes a text much longer than it was: each ΐ becomes three characters.
TEST(StringsCaseTest, ResultsLongerThanTheirText) {
  std::string text, expected;
  for (int i = 0; i < 40; ++i) {
    text += "\u0390";
    expected += "\u0399\u0308\u0301";
  }
  const Result<Value> result = testing_support::evaluate("upper(t)", R"({"t": ")" + text + "\"}");
  ASSERT_TRUE(result.ok()) << result.error().to_string();
  EXPECT_EQ(result->as_str(), expected);
}

// Every ASCII byte, at every alignment, maps as the letters-only rule says.
TEST(StringsCaseTest, AsciiBytesMapOnlyLetters) {
  std::string text;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 128; ++c)
      text += static_cast<char>(c);
    text += 'x';  // shifts the next round's alignment
  }
  std::string lower = text, upper = text;
  for (char& c : lower)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  for (char& c : upper)
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  const Context context = testing_support::test_context();
  const Value args[] = {Value::string(text)};
  const std::pair<std::string_view, const std::string&> cases[] = {{"lower", lower},
                                                                   {"upper", upper}};
  for (const auto& [name, expected] : cases) {
    const Result<Value> result = call_entry(*find_builtin(name), args, context);
    ASSERT_TRUE(result.ok()) << name;
    EXPECT_EQ(result->as_str(), expected) << name;
  }
}

// ICU's own root-locale mapping of `text`: the reference for the table mapping.
std::string icu_case(std::string_view name, const std::string& text) {
  std::string out(text.size() * 3 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const auto size = static_cast<int32_t>(text.size());
  const auto capacity = static_cast<int32_t>(out.size());
  const int32_t length = name == "upper"
                             ? icu::CaseMap::utf8ToUpper("", 0, text.data(), size, out.data(),
                                                         capacity, nullptr, status)
                             : icu::CaseMap::utf8ToLower("", 0, text.data(), size, out.data(),
                                                         capacity, nullptr, status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Every character up to U+07FF (the table covers U+0080 to U+00FF and hands the rest on)
// maps exactly as ICU maps it: alone, between ASCII letters, in a text longer than the stack
// buffer, and ahead of a character that needs the full mapping, which the table meets only
// after it has written part of the text.
TEST(StringsCaseTest, TableMappingMatchesIcu) {
  const Context context = testing_support::test_context();
  std::string latin1;
  for (std::uint32_t c = 0xA0; c <= 0xFF; ++c)
    support::append_utf8(latin1, c);
  std::string long_latin1;
  while (long_latin1.size() <= 300)
    long_latin1 += latin1;
  for (std::uint32_t c = 0; c < 0x800; ++c) {
    std::string one;
    support::append_utf8(one, c);
    const std::string texts[] = {one, "a" + one + "Z" + one, long_latin1 + one,
                                 one + latin1 + "\u00DF\u0149", "\u00E9" + one + "\u03A3"};
    for (const std::string& text : texts) {
      for (std::string_view name : {"upper", "lower"}) {
        const Value args[] = {Value::string(text)};
        const Result<Value> result = call_entry(*find_builtin(name), args, context);
        ASSERT_TRUE(result.ok()) << name;
        ASSERT_EQ(result->as_str(), icu_case(name, text)) << name << " U+" << std::hex << c;
      }
    }
  }
}

// Positions far into a long text, around the points where the scan changes its step,
// agree with a character-by-character cut.
TEST(StringsSubstringTest, LongMixedText) {
  std::vector<std::string> characters;
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    for (std::string_view c : {"a", "\u00e9", "\U0001F600", "\u20AC"}) {
      characters.emplace_back(c);
      text += c;
    }
  }
  const Context context = testing_support::test_context();
  const std::pair<int, int> cuts[] = {{0, 1},       {7, 9},       {1000, 1500}, {1637, 4100},
                                      {4095, 4097}, {7999, 8000}, {7000, 9000}};
  for (const auto& [start, end] : cuts) {
    std::string expected;
    for (int i = start; i < std::min<int>(end, static_cast<int>(characters.size())); ++i)
      expected += characters[static_cast<std::size_t>(i)];
    const Value args[] = {Value::string(text), Value(start), Value(end)};
    const Result<Value> result = call_entry(*find_builtin("substring"), args, context);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->as_str(), expected) << start << ".." << end;
  }
}

// Results that would outgrow the run's memory budget fail with its Memory error before they
// are built, and loops stop at the run's deadline.
TEST(StringsLimitsTest, GrowthStopsAtTheBudgetAndTheDeadline) {
  RunLimits limits;
  limits.memory_limit_bytes = 1 << 20;
  RunLimitsScope scope(&limits);
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "${a}";
  const std::string expressions[] = {
      "template('" + text + "', a)",  // each step doubles the running text
      "replace(x, '', x)",            // every character gets the whole text
      "split(x + x + x + x, '')",
  };
  const std::string variables =
      R"({"a": {"a": "${a}${a}"}, "x": ")" + std::string(100'000, 'x') + "\"}";
  for (const std::string& expression : expressions) {
    SCOPED_TRACE(expression);
    const Result<Value> result = testing_support::evaluate(expression, variables);
    ASSERT_FALSE(result.ok());
    ASSERT_NE(result.error().as_memory(), nullptr) << result.error().to_string();
    EXPECT_EQ(result.error().as_memory()->limit_bytes, 1u << 20);
  }

  limits.memory_limit_bytes = UINT64_MAX;
  limits.expired.store(true);
  const Result<Value> late = testing_support::evaluate("split('a,b', ',')");
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().as_timeout(), nullptr) << late.error().to_string();
}

}  // namespace
}  // namespace korvel::builtins
