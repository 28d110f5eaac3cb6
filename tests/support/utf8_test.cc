// Tests for the UTF-8 helpers: decoding of valid and invalid forms, encoding, boundary
// cutting and scalar offsets, including texts that are not valid UTF-8.
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvel::support {
namespace {

struct DecodeRow {
  std::string_view bytes;
  std::uint32_t scalar;
  std::uint32_t length;
};

TEST(Utf8Test, DecodesValidFormsAndRejectsInvalidOnes) {
  const DecodeRow rows[] = {
      {"A", 'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC3\xA9", 0xE9, 2},                    // é
      {"\xDF\xBF", 0x7FF, 2},                   // largest 2-byte form
      {"\xE2\x82\xAC", 0x20AC, 3},              // €
      {"\xEF\xBF\xBF", 0xFFFF, 3},              // largest 3-byte form
      {"\xF0\x9F\x98\x80", 0x1F600, 4},         // an emoji
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},        // the last scalar value
      {"\xC0\xAF", kInvalidScalar, 1},          // overlong '/'
      {"\xE0\x80\xAF", kInvalidScalar, 1},      // overlong, 3 bytes
      {"\xF0\x80\x80\xAF", kInvalidScalar, 1},  // overlong, 4 bytes
      {"\xED\xA0\x80", kInvalidScalar, 1},      // surrogate U+D800
      {"\xED\xBF\xBF", kInvalidScalar, 1},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", kInvalidScalar, 1},  // U+110000
      {"\xF5\x80\x80\x80", kInvalidScalar, 1},  // lead byte beyond F4
      {"\xFF", kInvalidScalar, 1},
      {"\x80", kInvalidScalar, 1},      // lone continuation byte
      {"\xE2\x82", kInvalidScalar, 1},  // truncated at the end of the text
      {"\xE2\x82"
       "A",
       kInvalidScalar, 1},  // truncated by an ASCII byte
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.bytes)));
    const DecodedScalar decoded = decode_utf8(row.bytes, 0);
    EXPECT_EQ(decoded.scalar, row.scalar);
    EXPECT_EQ(decoded.length, row.length);
  }
  // Decoding in the middle of a text reads only from there.
  EXPECT_EQ(decode_utf8("a\xC3\xA9", 1).scalar, 0xE9u);
}

TEST(Utf8Test, EncodesEveryScalarValueAndReplacesTheRest) {
  for (std::uint32_t scalar :
       {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
    std::string text;
    append_utf8(text, scalar);
    const DecodedScalar decoded = decode_utf8(text, 0);
    EXPECT_EQ(decoded.scalar, scalar);
    EXPECT_EQ(decoded.length, text.size());
  }
  // Surrogates and values above U+10FFFF have no UTF-8 form.
  for (std::uint32_t scalar : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    std::string text;
    append_utf8(text, scalar);
    EXPECT_EQ(text, "\xEF\xBF\xBD") << scalar;
  }
}

TEST(Utf8Test, BoundariesNeverSplitACharacter) {
  const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z: bytes 0, 1, 3, 7
  EXPECT_TRUE(is_char_boundary(text, 0));
  EXPECT_FALSE(is_char_boundary(text, 2));
  EXPECT_TRUE(is_char_boundary(text, 3));
  EXPECT_TRUE(is_char_boundary(text, text.size()));
  const std::size_t floors[] = {0, 1, 1, 3, 3, 3, 3, 7, 8, 8, 8};  // for 0 .. 10
  for (std::size_t at = 0; at < std::size(floors); ++at)
    EXPECT_EQ(floor_char_boundary(text, at), floors[at]) << at;
  EXPECT_EQ(next_char_boundary(text, 0), 1u);
  EXPECT_EQ(next_char_boundary(text, 1), 3u);
  EXPECT_EQ(next_char_boundary(text, 3), 7u);
  EXPECT_EQ(next_char_boundary(text, 7), 8u);
  // A text that ends inside a character stops at its end.
  EXPECT_EQ(next_char_boundary("\xF0\x9F", 0), 2u);
}

TEST(Utf8Test, CountsAndFindsScalarValues) {
  const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(count_scalars(text), 4u);
  EXPECT_EQ(count_scalars(""), 0u);
  const std::size_t offsets[] = {0, 1, 3, 7, 8, 8};  // scalar 0 .. 5
  for (std::size_t index = 0; index < std::size(offsets); ++index)
    EXPECT_EQ(scalar_offset(text, index), offsets[index]) << index;
  // Longer texts, counted eight bytes at a time, agree with a count of lead bytes.
  std::string long_text;
  for (int i = 0; i < 13; ++i)
    long_text += "ab\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC";  // a b é 😀 €: 11 bytes
  for (std::size_t cut = 0; cut <= long_text.size(); cut += 7) {
    std::size_t leads = 0;
    for (std::size_t i = 0; i < cut; ++i)
      leads += (static_cast<unsigned char>(long_text[i]) & 0xC0) != 0x80;
    EXPECT_EQ(count_scalars(std::string_view(long_text).substr(0, cut)), leads) << cut;
  }
  // Stray continuation bytes start no character and are passed over.
  EXPECT_EQ(count_scalars("\x80\x80"
                          "a"),
            1u);
  EXPECT_EQ(scalar_offset("\x80\x80"
                          "ab",
                          0),
            2u);
  EXPECT_EQ(scalar_offset("\x80\x80"
                          "ab",
                          1),
            3u);
}

}  // namespace
}  // namespace korvel::support
