// Tests of JSON string escaping: every byte that needs an escape is found whether it stands
// in a whole 8-byte block or in the last bytes, at every position of strings up to 40 bytes.
#include "support/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::support {
namespace {

// The escaped form of one byte, written out by hand.
std::string escaped(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\x1f':
      return "\\u001f";
    case '\0':
      return "\\u0000";
    default:
      return std::string(1, c);
  }
}

TEST(JsonTextTest, EscapesAtEveryPosition) {
  for (char special : {'"', '\\', '\n', '\x1f', '\0', ' ', '\x7f', '\x80'}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'x');
        text[at] = special;
        const std::string expected =
            "\"" + text.substr(0, at) + escaped(special) + text.substr(at + 1) + "\"";
        std::string out = "prefix";
        append_json_string(out, text);
        ASSERT_EQ(out, "prefix" + expected) << "byte " << int(special) << " at " << at;
        std::string written = "prefix";
        JsonTextWriter(written).string(text);
        ASSERT_EQ(written, "prefix" + expected) << "byte " << int(special) << " at " << at;
      }
    }
  }
}

TEST(JsonTextTest, PlainAndEmptyStrings) {
  std::string out;
  append_json_string(out, "");
  append_json_string(out, "ALICE SMITH-1234");
  append_json_string(out, "chloé");
  EXPECT_EQ(out, "\"\"\"ALICE SMITH-1234\"\"chloé\"");
}

// The writer takes long strings in pieces and grows its text ahead of the writes; what it
// leaves is exactly what was written, each escape whole across the pieces' edges.
TEST(JsonTextTest, WriterTakesLongStringsAndGrows) {
  std::string text(1000, 'y');
  for (std::size_t at : {0, 255, 256, 511, 512, 999})
    text[at] = '\n';
  std::string expected = "\"";
  for (char c : text)
    expected += c == '\n' ? std::string("\\n") : std::string(1, c);
  expected += '"';
  std::string out = "[";
  {
    JsonTextWriter writer(out);
    for (int i = 0; i < 50; ++i) {
      if (i > 0) writer.put(',');
      writer.string(text);
    }
    writer.put(']');
    EXPECT_EQ(writer.size(), 1 + 50 * expected.size() + 49 + 1);
  }
  std::string all = "[";
  for (int i = 0; i < 50; ++i)
    all += (i > 0 ? "," : "") + expected;
  EXPECT_EQ(out, all + "]");
}

}  // namespace
}  // namespace korvel::support
