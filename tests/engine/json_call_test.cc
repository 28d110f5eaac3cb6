// Tests for the call with JSON texts: argument order, prefixes, the read-program cache.
#include "engine/json_call.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// A one-node program whose output node is a Const holding "hi". It has no "inputs" field, so an
// empty inputs object "{}" is enough to run it.
const std::string kProgram =
    R"({"specVersion":"1.0","id":"p","name":"n","nodes":[{"id":"out","type":"Const",)"
    R"("data":{"value":"hi"}}],"edges":[],"outputNodeId":"out"})";
// The context as JSON: an RFC 3339 "now" and a causation id. The run test also passes no context
// at all.
const std::string kContext = R"({"now":"2024-03-01T10:00:00Z","causationId":"c"})";

TEST(JsonCallTest, RunsAndWritesTheResult) {
  // No failure means all three texts were read. The run's record starts with the success flag and
  // the output, followed by a generated executionId.
  CallOutcome outcome = execute_json(Engine(), kProgram, "{}", kContext);
  ASSERT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.result_json.rfind(R"({"success":true,"output":"hi","executionId":")", 0), 0u)
      << outcome.result_json;
  // A missing context is not a failure: the call still runs.
  EXPECT_FALSE(execute_json(Engine(), kProgram, "{}", std::nullopt).failure);
}

// Arguments are read in the order program, inputs, context, and only the first one that fails is
// reported.
TEST(JsonCallTest, ReportsTheFirstUnreadableArgumentWithItsPrefix) {
  // In the first row all three texts are bad, yet only the program prefix appears. The second row
  // has an array where an object is needed, the third has trailing text after a valid object, and
  // the fourth has an unreadable "now".
  struct Case {
    std::string program, inputs, context, prefix;
  } cases[] = {
      {"{", "[", "x", "Invalid program: "},
      {kProgram, "[1]", "x", "Invalid inputs: "},
      {kProgram, R"({"a":1} 2)", kContext, "Invalid inputs: "},
      {kProgram, "{}", R"({"now":"yesterday","causationId":"c"})", "Invalid context: "},
  };
  for (const Case& c : cases) {
    CallOutcome outcome = execute_json(Engine(), c.program, c.inputs, c.context);
    ASSERT_TRUE(outcome.failure) << c.prefix;
    std::string message = outcome.failure->prefixed_message();
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
    // The prefix is followed by the reader's own message, so the message is longer than the
    // prefix.
    EXPECT_GT(message.size(), c.prefix.size());
  }
}

// A spec version the engine does not support still reads as a program and is cached. It fails only
// when run, as a Validation error inside result_json, not as a call failure.
TEST(JsonCallTest, CacheKeepsProgramsByTextAndStaysInvisible) {
  const std::string invalid =
      R"({"specVersion":"9","id":"p","name":"n","nodes":[],"edges":[],"outputNodeId":"o"})";
  auto first = read_prepared_program(invalid);
  auto second = read_prepared_program(invalid);
  ASSERT_TRUE(first.ok() && second.ok());
  // Both reads return the same pointer, so the second one came from the cache.
  EXPECT_EQ(first->get(), second->get());
  // The second pass runs from the cached entry and must give the same record as the first.
  for (int i = 0; i < 2; ++i) {
    CallOutcome outcome = execute_json(Engine(), invalid, "{}", kContext);
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(
        outcome.result_json.rfind(
            R"({"success":false,"error":{"type":"Validation","kind":"UnsupportedSpecVersion","message":"Unsupported spec version: 9"},)",
            0),
        0u)
        << outcome.result_json;
  }
  // The same document with other white space is another text, read on its own.
  auto spaced = read_prepared_program(" " + invalid);
  ASSERT_TRUE(spaced.ok());
  // The cache is keyed by the exact text, so a leading space gives a different entry.
  EXPECT_NE(spaced->get(), first->get());
}

}  // namespace
}  // namespace korvel
