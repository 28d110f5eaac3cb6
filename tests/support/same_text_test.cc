// Tests for same_text and text_before: every length up to past the word-compare range, with
// texts that differ in one byte at each position (views into larger buffers), and the byte
// order of short and long texts, bytes above 0x7F included.
#include "support/same_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvel::support {
namespace {

TEST(SameTextTest, AgreesWithByteComparisonAtEveryLengthAndPosition) {
  for (std::size_t length = 0; length <= 40; ++length) {
    // Texts inside larger buffers, so that a read past either end would change the answer.
    const std::string left = "<" + std::string(length, 'k') + ">";
    std::string right = "[" + std::string(length, 'k') + "]";
    const std::string_view a(left.data() + 1, length);
    EXPECT_TRUE(same_text(a, std::string_view(right.data() + 1, length))) << length;
    EXPECT_FALSE(same_text(a, std::string_view(right.data() + 1, length + 1))) << length;
    for (std::size_t at = 0; at < length; ++at) {
      right[1 + at] = 'x';
      EXPECT_FALSE(same_text(a, std::string_view(right.data() + 1, length)))
          << "length " << length << ", differing at " << at;
      right[1 + at] = 'k';
    }
  }
}

TEST(SameTextTest, OrdersTextsAsTheirBytes) {
  const std::string_view texts[] = {"",
                                    "a",
                                    "ab",
                                    "abc",
                                    "b",
                                    "\x7f",
                                    "\x80",
                                    "\xff",
                                    "item",
                                    "items",
                                    "index",
                                    "acc",
                                    "price",
                                    "qty",
                                    "price\x80",
                                    "total",
                                    "subtotal",
                                    "discount",
                                    std::string_view("a\0b", 3),
                                    "a long text of thirty bytes..",
                                    "a long text of thirty bytes.."};
  for (std::string_view a : texts) {
    for (std::string_view b : texts) {
      EXPECT_EQ(text_before(a, b), a < b) << "\"" << a << "\" and \"" << b << "\"";
    }
  }
}

}  // namespace
}  // namespace korvel::support
