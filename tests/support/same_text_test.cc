// Tests for same_text: every length up to past the word-compare range, with texts that
// differ in one byte at each position, and texts that are views into larger buffers.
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

}  // namespace
}  // namespace korvel::support
