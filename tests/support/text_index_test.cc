// Tests for TextIndex: numbering in first-insertion order across many table growths, the
// empty text, and texts that share prefixes.
#include "support/text_index.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::support {
namespace {

TEST(TextIndexTest, NumbersTextsInFirstInsertionOrder) {
  TextIndex index;
  EXPECT_EQ(index.find(""), std::nullopt);
  EXPECT_EQ(index.insert("b"), std::make_pair(std::size_t{0}, true));
  EXPECT_EQ(index.insert(""), std::make_pair(std::size_t{1}, true));
  EXPECT_EQ(index.insert("b"), std::make_pair(std::size_t{0}, false));
  EXPECT_EQ(index.find(""), 1u);
  EXPECT_EQ(index.find("bb"), std::nullopt);
  EXPECT_EQ(index.text(1), "");

  // Enough texts to grow the table many times; every one keeps its number and text.
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i)
    EXPECT_TRUE(index.insert("key-" + std::to_string(i)).second);
  EXPECT_EQ(index.size(), kCount + 2u);
  for (int i = 0; i < kCount; ++i) {
    const std::string text = "key-" + std::to_string(i);
    ASSERT_EQ(index.find(text), i + 2u) << text;
    ASSERT_EQ(index.text(i + 2), text);
    ASSERT_FALSE(index.insert(text).second);
  }
  EXPECT_EQ(index.find("key-"), std::nullopt);
  EXPECT_EQ(index.find("key-20000"), std::nullopt);
}

}  // namespace
}  // namespace korvel::support
