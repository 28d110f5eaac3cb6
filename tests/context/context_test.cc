// Tests for Context: reading from JSON (object and array forms), defaults, failures.
#include "context/context.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

// The +02:00 offset is folded into UTC, so 12:00 becomes 10:00. Fields left out take the defaults
// checked below, and the unknown key "extra", with its nested array and object, is accepted.
TEST(ContextTest, ReadsWithDefaultsAndConvertsNowToUtc) {
  Result<Context> context = read_context(
      R"({"now":"2024-03-01T12:00:00+02:00","causationId":"c-1","extra":[1,{"a":2}]})");
  ASSERT_TRUE(context.ok()) << context.error().to_string();
  EXPECT_EQ(context->now_utc.to_string(), "2024-03-01T10:00:00+00:00");
  EXPECT_EQ(context->causation_id, "c-1");
  EXPECT_EQ(context->locale, "en-US");
  EXPECT_EQ(context->timezone, "UTC");
  EXPECT_EQ(context->currency, "USD");
  // The three optional ids test false when absent.
  EXPECT_FALSE(context->correlation_id || context->user_id || context->tenant_id);
}

// A JSON null for userId leaves it absent without error, while a null locale is rejected in
// RejectsBadContexts.
TEST(ContextTest, ReadsEveryField) {
  Result<Context> context = read_context(
      R"({"now":"2024-01-01T00:00:00Z","locale":"de-DE","timezone":"Europe/Berlin",)"
      R"("currency":"EUR","causationId":"c","correlationId":"r","userId":null,"tenantId":"t"})");
  ASSERT_TRUE(context.ok()) << context.error().to_string();
  EXPECT_EQ(context->locale, "de-DE");
  EXPECT_EQ(context->timezone, "Europe/Berlin");
  EXPECT_EQ(context->currency, "EUR");
  EXPECT_EQ(context->correlation_id, "r");
  EXPECT_FALSE(context->user_id);
  EXPECT_EQ(context->tenant_id, "t");
}

// The array form is positional: now, locale, timezone, currency, causationId, then the optional
// ids. A seven-element array leaves tenantId unset.
TEST(ContextTest, ReadsArrayForm) {
  Result<Context> context =
      read_context(R"(["2024-01-01T00:00:00Z","fr-FR","UTC","EUR","c",null,"u"])");
  ASSERT_TRUE(context.ok()) << context.error().to_string();
  EXPECT_EQ(context->locale, "fr-FR");
  EXPECT_EQ(context->causation_id, "c");
  EXPECT_EQ(context->user_id, "u");
  EXPECT_FALSE(context->tenant_id);
}

// Each text must fail, and its message must contain message_part. find("") returns 0, so the two
// cases with an empty part, trailing text and cut-off JSON, only check that reading fails.
TEST(ContextTest, RejectsBadContexts) {
  struct Case {
    const char* json;
    const char* message_part;
  };
  // The cases show that a now without an offset is rejected, explicit null and wrong types fail
  // for defaulted fields, a repeated key is an error rather than last-wins, and a one-element
  // array fails on length.
  const Case cases[] = {
      {R"({"causationId":"c"})", "missing field `now`"},
      {R"({"now":"2024-01-01T00:00:00Z"})", "missing field `causationId`"},
      {R"({"now":"2024-01-01T00:00:00","causationId":"c"})", "now"},
      {R"({"now":"2024-01-01T00:00:00Z","causationId":"c","locale":null})", "locale"},
      {R"({"now":"2024-01-01T00:00:00Z","causationId":"c","currency":5})", "currency"},
      {R"({"now":"2024-01-01T00:00:00Z","causationId":"c","causationId":"d"})",
       "duplicate field `causationId`"},
      {R"({"now":"2024-01-01T00:00:00Z","causationId":"c"} x)", ""},
      {R"("2024-01-01T00:00:00Z")", "expected a context object or array"},
      {R"(["2024-01-01T00:00:00Z"])", "invalid length"},
      {R"({"now":)", ""},
  };
  for (const Case& c : cases) {
    Result<Context> context = read_context(c.json);
    ASSERT_FALSE(context.ok()) << c.json;
    EXPECT_NE(context.error().message().find(c.message_part), std::string::npos)
        << c.json << " -> " << context.error().message();
  }
}

// The thread remembers its last context text: reading texts in turn, repeated, failing in
// between or differing by one byte, must always give each text's own context or error.
TEST(ContextTest, RepeatedTextsReadTheSameAsFreshOnes) {
  // gold and other differ only in the causationId byte, and bad differs from gold only in
  // currency. A stale remembered context would show up as the wrong id or a wrong success.
  const std::string gold = R"({"now":"2024-01-01T00:00:00Z","causationId":"a","currency":"EUR"})";
  const std::string other = R"({"now":"2024-01-01T00:00:00Z","causationId":"b","currency":"EUR"})";
  const std::string bad = R"({"now":"2024-01-01T00:00:00Z","causationId":"a","currency":5})";
  // The order covers a repeat of a success, a switch of one byte, a repeated failure and a success
  // right after a failure.
  const std::string sequence[] = {gold, gold, other, gold, bad, bad, gold, other, other};
  for (const std::string& text : sequence) {
    Result<Context> context = read_context(text);
    if (text == bad) {
      EXPECT_FALSE(context.ok());
      continue;
    }
    ASSERT_TRUE(context.ok()) << context.error().to_string();
    EXPECT_EQ(context->causation_id, text == gold ? "a" : "b");
    EXPECT_EQ(context->currency, "EUR");
  }
}

// A 36-character id is the hyphenated 8-4-4-4-12 layout, in which index 14 is the version digit.
// Two calls in a row must still give different ids.
TEST(ContextTest, NowMakesFreshVersion7CausationIds) {
  Context first = Context::now();
  Context second = Context::now();
  ASSERT_EQ(first.causation_id.size(), 36u);
  EXPECT_EQ(first.causation_id[14], '7');
  EXPECT_NE(first.causation_id, second.causation_id);
  EXPECT_EQ(first.locale, "en-US");
}

}  // namespace
}  // namespace korvel
