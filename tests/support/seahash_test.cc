// Tests for SeaHash: published vectors and agreement of the incremental hasher.
#include "support/seahash.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::support {
namespace {

TEST(SeaHashTest, PublishedVectors) {
  // The reference implementation's documented example and values pinned by two of its bindings.
  EXPECT_EQ(seahash("to be or not to be"), 1988685042348123509ULL);
  EXPECT_EQ(seahash("123"), 17880861427118377629ULL);
  EXPECT_EQ(seahash("foobar"), 5348458858952426560ULL);
}

TEST(SeaHashTest, EveryByteAndTheLengthCount) {
  // Zero bytes of different lengths differ only through the length.
  const std::string zeros(40, '\0');
  EXPECT_NE(seahash(std::string_view(zeros).substr(0, 7)),
            seahash(std::string_view(zeros).substr(0, 8)));
  std::string text(33, 'a');
  const std::uint64_t base = seahash(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    changed[i] = 'b';
    EXPECT_NE(seahash(changed), base) << i;
  }
  // High bytes are read unsigned.
  EXPECT_NE(seahash("\x80"), seahash("\x7f"));
}

TEST(SeaHashTest, IncrementalMatchesOneShotForAnyCut) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 31u, 32u, 33u, 100u}) {
    const std::string_view whole = std::string_view(text).substr(0, length);
    const std::uint64_t expected = seahash(whole);
    for (std::size_t cut = 0; cut <= length; ++cut) {
      SeaHasher hasher;
      hasher.update(whole.substr(0, cut));
      hasher.update(whole.substr(cut));
      ASSERT_EQ(hasher.finish(), expected) << length << " cut at " << cut;
    }
    SeaHasher bytewise;
    for (char c : whole)
      bytewise.update_byte(static_cast<std::uint8_t>(c));
    EXPECT_EQ(bytewise.finish(), expected) << length;
  }
  // finish() leaves the hasher usable: hashing more continues the same stream.
  SeaHasher hasher;
  hasher.update("to be or ");
  (void)hasher.finish();
  hasher.update("not to be");
  EXPECT_EQ(hasher.finish(), 1988685042348123509ULL);
}

TEST(SeaHashTest, TrailingByteChangesTheHash) {
  // A text followed by 0xFF, built piecewise, hashes as the joined bytes.
  SeaHasher hasher;
  hasher.update("exec-123");
  hasher.update_byte(0xFF);
  EXPECT_EQ(hasher.finish(), seahash("exec-123\xFF"));
  EXPECT_NE(hasher.finish(), seahash("exec-123"));
}

}  // namespace
}  // namespace korvel::support
