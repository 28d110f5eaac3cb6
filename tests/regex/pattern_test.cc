// Tests for the pattern language: constructs and flags (each row run on both engines, which
// must agree), engine choice, error texts with their positions, and patterns that would
// take exponential time on a plain backtracking engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/regex.h"

namespace korvel::regex {
namespace {

// "match" or "match|group1|group2" with "-" for a group that took no part; "none" when
// there is no match; the error message on failure.
std::string first_match(std::string_view pattern, std::string_view text, bool force) {
  // The cache is bypassed so each call really parses. Setting force to true puts the search on the
  // backtracking engine even where the automaton could run, which is how each shared row reaches
  // both engines.
  auto compiled = compile_pattern_uncached(pattern, CompileOptions{force});
  // Compile errors come back as text, so error cases compare as strings just like matches.
  if (!compiled.ok()) return compiled.error().as_runtime()->message;
  Subject subject(text);
  // Slot 0 is the whole match and each group gets one more slot. For example, "(a)|(b)" gets 3
  // spans, and on "b" the result is "b|-|b".
  std::vector<Span> spans((*compiled)->group_count() + 1);
  Result<bool> found = (*compiled)->search(subject, 0, spans);
  // Execution errors, such as reaching the backtracking limit, also become the returned text;
  // DenialOfService relies on this.
  if (!found.ok()) return found.error().as_runtime()->message;
  if (!*found) return "none";
  std::string out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) out += "|";
    // A group that took no part prints "-". An empty match prints nothing: "a||b" on "b" gives ""
    // because the empty alternative already matches at offset 0.
    out += spans[i].matched()
               ? std::string(text.substr(spans[i].begin, spans[i].end - spans[i].begin))
               : "-";
  }
  return out;
}

struct MatchRow {
  std::string_view pattern;
  std::string_view text;
  // In the format first_match returns: the whole match, then each group after "|", or "none".
  std::string_view expected;
};

// Patterns the automaton can run; each also runs on the backtracking engine.
const MatchRow kSharedRows[] = {
    // escapes
    {R"(\x41\x{42}\u0043\u{44}\U00000045)", "ABCDE", "ABCDE"},
    {R"(\e\a\f\v\t)", "\x1b\a\f\v\t", "\x1b\a\f\v\t"},
    {R"(a\ b)", "a b", "a b"},
    {R"(\.\*\+\?\(\)\[\]\{\}\|\^\$\\)", R"(.*+?()[]{}|^$\)", R"(.*+?()[]{}|^$\)"},
    {"é+", "aééb", "éé"},
    // dot and line breaks
    {"a.c", "a\nc", "none"},
    {"(?s)a.c", "a\nc", "a\nc"},
    {"a.c", "a\rc", "a\rc"},
    {"a.c", "aéc", "aéc"},
    // classes
    {"[a-c]+", "xbcay", "bca"},
    {"[^a-c]+", "abxyc", "xy"},
    {"[]a]+", "a]b", "a]"},
    {"[a-]+", "-a-", "-a-"},
    {"[[:alpha:]]+", "1abé", "ab"},
    {"[[:^digit:]]+", "12ab3", "ab"},
    {"[[:xdigit:][:space:]]+", "xaF 9g", "aF 9"},
    {R"([\d.]+)", "v1.25x", "1.25"},
    {R"([^\d\s]+)", "12 ab3", "ab"},
    {R"([\W\d]+)", "ab1-2cd", "1-2"},
    {"[a[xy]]+", "bxay", "xay"},
    {R"(\d+)", "x٣4", "٣4"},
    {R"(\D+)", "12é3", "é"},
    {R"(\w+)", "-héllo_1-", "héllo_1"},
    {R"(\W+)", "ab, cd", ", "},
    {R"(\s+)", "a\u00a0\u2003b", "\u00a0\u2003"},
    {R"(\S+)", "  ab ", "ab"},
    {R"(\h+)", "xx0aFgz", "0aF"},
    {R"(\H+)", "0aFgz9", "gz"},
    {R"(\p{Greek}+)", "abαβγd", "αβγ"},
    {R"(\p{Lu}+)", "abCDé", "CD"},
    {R"(\pL+)", "1ab2", "ab"},
    {R"(\P{L}+)", "ab12c", "12"},
    {R"(\p{gc=Nd}+)", "a12", "12"},
    {R"(\p{LC}+)", "ǅa1", "ǅa"},
    {R"(\p{sc=Hira}+)", "aひらb", "ひら"},
    {R"(\p{White_Space}+)", "a \tb", " \t"},
    {R"([\p{Lu}\d]+)", "aB1c", "B1"},
    // anchors
    {"^b", "ab", "none"},
    {"(?m)^b", "a\nb", "b"},
    {"a$", "a\n", "none"},
    {"(?m)a$", "a\nb", "a"},
    {"(?m)^$", "a\n", ""},
    {R"(\Aa)", "ba", "none"},
    {R"(a\z)", "ab", "none"},
    {R"(\bcat\b)", "concat cat", "cat"},
    {R"(\bcat)", "écat", "none"},
    {R"(\Bcat)", "écat", "cat"},  // é is a word character
    {R"(\Bcat)", "xcat", "cat"},
    {R"(\b\w+\b)", "…éte…", "éte"},
    // repeats
    {"a{2}", "aaa", "aa"},
    {"a{2,}", "aaaa", "aaaa"},
    {"a{1,2}", "aaa", "aa"},
    {"a{,2}", "a{,2}", "a{,2}"},
    {"a+?", "aaa", "a"},
    {"a{2,3}?", "aaa", "aa"},
    {"(?U)a+", "aaa", "a"},
    {"(?U)a+?", "aaa", "aaa"},
    // groups and flags
    {"(a)(?:b)(?<n>c)(?P<m>d)", "abcd", "abcd|a|c|d"},
    {"(a)|(b)", "b", "b|-|b"},
    {"(?i)straße", "STRAßE", "STRAßE"},
    {"(?i)[a-c]+", "xABCy", "ABC"},
    {"(?i)[^a]+", "AaB", "B"},
    {R"((?i)\p{Lu}+)", "-abC", "abC"},  // case folding applies to properties too
    {R"((?i)[^\p{Ll}]+)", "aB1", "1"},
    {"a(?i)b|c", "C", "C"},
    {"(?i:a)b", "Ab", "Ab"},
    {"(?i:a)b", "AB", "none"},
    {"(?i)a(?-i)b", "AB", "none"},
    {"(?x) a b # comment\n c", "abc", "abc"},
    {"(?x)a\\ b", "a b", "a b"},
    {"(?#note)ab", "ab", "ab"},
    {"(?u)é", "é", "é"},
    {"a||b", "b", ""},
    {"", "abc", ""},
};

// Patterns only the backtracking engine runs.
const MatchRow kBacktrackingRows[] = {
    {"a(?=b)", "acab", "a"},         {"a(?!b)", "abac", "a"},
    {"(?<=a)b", "cbab", "b"},        {"(?<!a)b", "abcb", "b"},
    {"(?<=ab|cd)x", "abx", "x"},     {R"((\w)\1)", "abccd", "cc|c"},
    {R"((?i)(a)\1)", "aA", "aA|a"},  {R"((?<q>['"]).*?\k<q>)", R"(x"a'b"c)", R"("a'b"|")"},
    {"(?<q>a)(?P=q)", "aa", "aa|a"}, {"(?>a+)b", "aaab", "aaab"},
    {"(?>a+)a", "aaa", "none"},      {"a++a", "aaa", "none"},
    {"a*+b", "aab", "aab"},          {"(a)?(?(1)b|c)", "c", "c|-"},
    {"(a)?(?(1)b|c)", "ab", "ab|a"}, {"(?<x>a)?(?(<x>)b|c)", "ab", "ab|a"},
    {"(?(a)b|c)", "ab", "ab"},       {"(?(a)b|c)", "c", "c"},
    {"(?(a)b|c)", "ad", "none"},     {"(?(?=a)ab|cd)", "cd", "cd"},
    {R"(ab\Kc)", "abc", "c"},        {R"(\<\w+)", "-ab cd", "ab"},
    {R"(\w+\>)", "ab-", "ab"},       {R"(\Gab)", "abab", "ab"},
    {R"(\Gb)", "ab", "none"},
};

// Each row runs twice, first on the automatic choice and then forced onto backtracking. Both must
// give the same string, so the engines must agree on group spans as well as on whether there is a
// match.
TEST(Pattern, SharedRowsAgreeOnBothEngines) {
  for (const MatchRow& row : kSharedRows) {
    // Tags any failure inside the loop with the pattern that caused it.
    SCOPED_TRACE(std::string(row.pattern));
    EXPECT_EQ(first_match(row.pattern, row.text, false), row.expected);
    EXPECT_EQ(first_match(row.pattern, row.text, true), row.expected);
  }
}

// Only the automatic choice runs here. These constructs (lookaround, back-references, atomic
// groups, conditions, \K, \G, \<) need backtracking, and EngineChoice shows they select it.
TEST(Pattern, BacktrackingRows) {
  for (const MatchRow& row : kBacktrackingRows) {
    SCOPED_TRACE(std::string(row.pattern));
    EXPECT_EQ(first_match(row.pattern, row.text, false), row.expected);
  }
}

// uses_backtracking takes the subject because the choice can depend on the text. \bword\b stays on
// the automaton for ASCII text and for "— word €", whose non-ASCII characters are not word
// characters, but switches for "éword".
TEST(Pattern, EngineChoice) {
  struct Row {
    std::string_view pattern;
    std::string_view text;
    bool backtracking;
  };
  const Row rows[] = {
      {R"(^\d+(a|b)*$)", "12", false},
      {R"(\bword\b)", "word", false},  // ASCII words: the automaton's \b is exact
      {R"(\bword\b)", "— word €", false},
      {R"(\bword\b)", "éword", true},  // a non-ASCII word character
      {"a(?=b)", "ab", true},
      {R"((a)\1)", "aa", true},
      {"(?>a)", "a", true},
      {"a++", "a", true},
      {"(a)?(?(1)b|c)", "a", true},
      {R"(\Ga)", "a", true},
      {R"(a\K)", "a", true},
      {R"(\<a)", "a", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern));
    // Goes through the shared cache, unlike first_match.
    auto compiled = compile_pattern(row.pattern);
    ASSERT_TRUE(compiled.ok()) << compiled.error().to_string();
    EXPECT_EQ((*compiled)->uses_backtracking(Subject(row.text)), row.backtracking);
  }
}

TEST(Pattern, CacheReturnsTheSameCompiledPattern) {
  // Two compiles of the same text must yield one object; get() exposes the pointer so identity,
  // not just equality, is checked.
  auto first = compile_pattern("cache-me-[0-9]+");
  auto second = compile_pattern("cache-me-[0-9]+");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->get(), second->get());
  // A pattern with no named groups has no number for "x".
  EXPECT_EQ((*first)->group_number("x"), std::nullopt);
}

// The per-thread front answers with the shared cache's pattern, and a pattern pushed out of
// the front by others comes back correct.
TEST(Pattern, ThreadFrontKeepsEachTextsOwnPattern) {
  auto shared = compile_pattern("front-(a)(b)?");
  ASSERT_TRUE(shared.ok());
  auto borrowed = compile_pattern_for_thread("front-(a)(b)?");
  ASSERT_TRUE(borrowed.ok());
  // The thread's front returns a raw pointer equal to the shared cache's object for the same text.
  EXPECT_EQ(*borrowed, shared->get());
  // Three rounds over seven texts, "front-" with 0 to 6 "(x)" groups. Later rounds look up texts
  // that other texts may have pushed out of the front, and each must still report its own group
  // count.
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t groups = 0; groups < 7; ++groups) {
      std::string text = "front-";
      for (std::uint32_t i = 0; i < groups; ++i)
        text += "(x)";
      auto pattern = compile_pattern_for_thread(text);
      ASSERT_TRUE(pattern.ok());
      EXPECT_EQ((*pattern)->group_count(), groups) << text;
    }
  }
  // An unclosed group is still reported as an error through the thread front.
  EXPECT_FALSE(compile_pattern_for_thread("front-(").ok());
}

// A pattern a thread keeps using gets a compiled form of its own, which searches alike.
TEST(Pattern, ThreadFrontCompilesAHotPatternForItself) {
  auto shared = compile_pattern("hot-(\\d+)");
  ASSERT_TRUE(shared.ok());
  std::vector<const Pattern*> seen;
  for (int use = 0; use < 200; ++use) {
    auto pattern = compile_pattern_for_thread("hot-(\\d+)");
    ASSERT_TRUE(pattern.ok());
    // A pointer is recorded only when it differs from the last one, so seen counts switches rather
    // than calls.
    if (seen.empty() || seen.back() != *pattern) seen.push_back(*pattern);
    Subject subject("x hot-42");
    std::vector<Span> spans(2);
    Result<bool> found = (*pattern)->search(subject, 0, spans);
    ASSERT_TRUE(found.ok() && *found);
    // In "x hot-42" the digits sit at offsets 6 and 7, and end is exclusive, so group 1 spans 6 to
    // 8.
    EXPECT_EQ(spans[1].begin, 6u);
    EXPECT_EQ(spans[1].end, 8u);
  }
  // Exactly one switch over 200 uses, first the shared object and then a thread-owned one, with no
  // switch back.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], shared->get());
  EXPECT_NE(seen[1], shared->get());
}

struct ErrorRow {
  std::string_view pattern;
  std::string_view message;  // after "Invalid regex pattern: "
};

// Parser errors carry a 0-based offset into the pattern and compile errors carry none. For
// example, "ab(c" reports 2, the "(", and "(?<a>x)(?<a>y)" reports 10, where the second name
// starts.
const ErrorRow kErrorRows[] = {
    {"ab(c", "Parsing error at position 2: Opening parenthesis without closing parenthesis"},
    {"a)", "Parsing error at position 1: General parsing error: unmatched closing parenthesis"},
    {"a{3,1}", "Parsing error at position 1: Invalid repeat syntax"},
    {"*a", "Parsing error at position 0: Target of repeat operator is invalid"},
    {"a**", "Parsing error at position 2: Target of repeat operator is invalid"},
    {"(|+)", "Parsing error at position 2: Target of repeat operator is invalid"},
    {"^*", "Parsing error at position 1: Target of repeat operator is invalid"},
    {"ab\\", "Parsing error at position 2: Backslash without following character"},
    {"a\\q", "Parsing error at position 1: Invalid escape: \\q"},
    {"\\é", "Parsing error at position 0: Invalid escape: \\é"},
    {"[\\b]", "Parsing error at position 1: Invalid escape: \\b"},
    {"\\x{41", "Parsing error at position 0: Unicode escape not closed"},
    {"\\xZ1", "Parsing error at position 0: Invalid hex escape"},
    {"\\u12", "Parsing error at position 0: Invalid hex escape"},
    {"\\x{}", "Parsing error at position 0: Invalid hex escape"},
    {"\\x{110000}", "Parsing error at position 0: Invalid codepoint for hex or unicode escape"},
    {"\\u{D800}", "Parsing error at position 0: Invalid codepoint for hex or unicode escape"},
    {"[abc", "Parsing error at position 0: Invalid character class"},
    {"x[z-a]", "Parsing error at position 2: Invalid character class"},
    {"[[:nope:]]", "Parsing error at position 1: Invalid character class"},
    {"[a-\\d]", "Parsing error at position 1: Invalid character class"},
    {"\\p{NoSuchProperty}", "Parsing error at position 0: Invalid character class"},
    {"(?q)", "Parsing error at position 2: Unknown group flag: q"},
    {"(?i-u)", "Parsing error at position 4: Disabling Unicode not supported"},
    {"(?<1a>x)", "Parsing error at position 3: Could not parse group name"},
    {"(?<a>x)(?<a>y)",
     "Parsing error at position 10: General parsing error: duplicate capture "
     "group name"},
    {"\\k<a", "Parsing error at position 3: Could not parse group name"},
    {"\\2(a)", "Error compiling regex: Invalid back reference"},
    {"(a)(?(2)b)", "Error compiling regex: Invalid back reference"},
    {"\\k<nope>(?<a>x)", "Error compiling regex: Invalid group name in back reference: nope"},
    {"(?<a>x)\\1",
     "Error compiling regex: Numbered backref/call not allowed because named "
     "group was used, use a named backref instead"},
    {"(?<=a|bc)x", "Error compiling regex: Look-behind assertion without constant size"},
    {R"(\w{1000})", "Error compiling regex: Regex error: pattern too large - compile failed"},
    {"(?<!a*)x", "Error compiling regex: Look-behind assertion without constant size"},
    {"(?<=(a)\\1)x", "Error compiling regex: Look-behind assertion without constant size"},
};

TEST(Pattern, ErrorTexts) {
  for (const ErrorRow& row : kErrorRows) {
    SCOPED_TRACE(std::string(row.pattern));
    auto compiled = compile_pattern(row.pattern);
    ASSERT_FALSE(compiled.ok());
    const RuntimeError* error = compiled.error().as_runtime();
    ASSERT_NE(error, nullptr);
    // Every invalid pattern is an InvalidArgument runtime error, whichever stage rejected it.
    EXPECT_EQ(error->kind, RuntimeErrorKind::InvalidArgument);
    EXPECT_EQ(error->message, "Invalid regex pattern: " + std::string(row.message));
  }
}

TEST(Pattern, NestingIsBoundedAt63Levels) {
  // nested(2) gives "((a))": depth opening parentheses, then "a", then depth closing ones.
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "a" +
           std::string(static_cast<std::size_t>(depth), ')');
  };
  EXPECT_TRUE(compile_pattern_uncached(nested(63)).ok());
  // Depth 63 must compile on both engines; CompileOptions{true} forces backtracking.
  EXPECT_TRUE(compile_pattern_uncached(nested(63), CompileOptions{true}).ok());
  auto deep = compile_pattern_uncached(nested(64));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().as_runtime()->message,
            "Invalid regex pattern: Parsing error at position 63: Pattern too deeply nested");
  // Open brackets count toward the same nesting bound: 100000 "[" fail at position 63 with the
  // same message as parentheses.
  auto classes = compile_pattern_uncached(std::string(100000, '['));
  ASSERT_FALSE(classes.ok());
  EXPECT_EQ(classes.error().as_runtime()->message,
            "Invalid regex pattern: Parsing error at position 63: Pattern too deeply nested");
}

// A condition is written twice for the backtracking engine; nested ones stop at a size
// bound instead of doubling the text at each level.
TEST(Pattern, NestedConditionsStayBounded) {
  std::string pattern = "a";
  // Each wrap adds 5 characters, so the pattern is only 156 long (1 + 31 × 5). Doubling each
  // condition's text at all 31 levels would multiply it about 2^31 times. At 62 levels the nesting
  // is under the bound of 63, so the error must come from the size bound.
  for (int i = 0; i < 31; ++i)  // two levels of nesting each: 62 in all
    pattern = "(?(" + pattern + ")b)";
  auto compiled = compile_pattern_uncached(pattern);
  ASSERT_FALSE(compiled.ok());
  EXPECT_EQ(compiled.error().as_runtime()->message,
            "Invalid regex pattern: Error compiling regex: Regex error: pattern too large");
}

// Patterns that are exponential for a naive backtracker finish quickly with the right
// answer; a catastrophic back-reference pattern stops at the backtracking limit.
TEST(Pattern, DenialOfService) {
  struct Row {
    std::string_view pattern;
    std::size_t length;
    char tail;  // appended after `length` letters a
    std::string_view expected;
  };
  const Row rows[] = {
      {"(a+)+$", 30, 'b', "none"},      {"(a+)+$", 10000, 'b', "none"},
      {"(a|aa)+$", 30, 'b', "none"},    {"(a|aa)+$", 10000, 'b', "none"},
      {"^(.*a){20}$", 30, 'b', "none"}, {"^(.*a){20}$", 10000, 'b', "none"},
      {"(a+)+b", 10000, 'b', "match"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " on " + std::to_string(row.length));
    // The text is length letters "a" followed by tail, for example 30 "a" then "b".
    std::string text(row.length, 'a');
    text.push_back(row.tail);
    // Runs on the automatic choice. Only match versus none is compared, since the point is
    // finishing with the right answer at length 10000.
    const std::string result = first_match(row.pattern, text, false);
    EXPECT_EQ(result == "none" ? "none" : "match", row.expected) << result;
  }
  const std::string text = std::string(40, 'a') + "b";
  // A back-reference requires backtracking; on 40 "a" and a "b" this pattern reaches the
  // backtracking limit, and first_match returns the execution error text.
  EXPECT_EQ(first_match(R"(^(a|a?)+\1$)", text, false),
            "Regex execution error: Error executing regex: Max limit for backtracking count "
            "exceeded");
  // Forcing backtracking on a pattern without a back-reference reaches the same limit.
  EXPECT_EQ(first_match("(a|a?)+$", text, true),
            "Regex execution error: Error executing regex: Max limit for backtracking count "
            "exceeded");
}

TEST(Pattern, SearchFromAnOffsetSeesTheTextBefore) {
  for (bool force : {false, true}) {
    // Checked on both the automatic choice and the forced backtracking engine.
    auto compiled = compile_pattern_uncached(R"(\bb|^c)", CompileOptions{force});
    ASSERT_TRUE(compiled.ok());
    Subject subject("abc c");
    std::vector<Span> spans(1);
    // Searching starts at offset 1, the "b" of "abc c". The "a" before it is a word character, so
    // \b does not hold there. The "c"s at offsets 2 and 4 are not at the start of the text, so ^c
    // fails too. A match here would mean the search treated the offset as the start of the text.
    Result<bool> found = (*compiled)->search(subject, 1, spans);
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(*found) << force;
  }
}

}  // namespace
}  // namespace korvel::regex
