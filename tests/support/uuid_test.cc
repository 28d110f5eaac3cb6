// Tests for UUID version 7: layout, text form, ordering and the clock-and-OS generator.
#include "support/uuid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "support/chacha.h"
#include "support/pcg32.h"
#include "support/seahash.h"

namespace korvel::support {
namespace {

std::int64_t millis_of(const Uuid& uuid) {
  std::int64_t t = 0;
  for (int i = 0; i < 6; ++i)
    t = t << 8 | uuid.bytes[i];
  return t;
}

TEST(UuidTest, Rfc9562Example) {
  // The example UUIDv7: unix_ts_ms 0x017F22E279B0, rand_a 0xCC3, rand_b 0x18C4DC0C0C07398F.
  const std::array<std::uint8_t, 10> random = {0x0C, 0xC3, 0x18, 0xC4, 0xDC,
                                               0x0C, 0x0C, 0x07, 0x39, 0x8F};
  const Uuid uuid = uuid_v7(0x017F22E279B0, random);
  EXPECT_EQ(uuid.to_string(), "017f22e2-79b0-7cc3-98c4-dc0c0c07398f");
  EXPECT_EQ(millis_of(uuid), 0x017F22E279B0);
}

TEST(UuidTest, VersionAndVariantBitsOverwriteRandomBits) {
  const std::array<std::uint8_t, 10> ones = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::array<std::uint8_t, 10> zeros{};
  EXPECT_EQ(uuid_v7(0, ones).to_string(), "00000000-0000-7fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v7(0, zeros).to_string(), "00000000-0000-7000-8000-000000000000");
  // Only the low 48 bits of the time are kept, so negative times wrap.
  EXPECT_EQ(uuid_v7(-1, zeros).to_string(), "ffffffff-ffff-7000-8000-000000000000");
  EXPECT_EQ(uuid_v7(0x1234'0000'0000'0001, zeros).to_string(),
            "00000000-0001-7000-8000-000000000000");
}

TEST(UuidTest, LaterMillisecondsSortLater) {
  const std::array<std::uint8_t, 10> high = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::array<std::uint8_t, 10> low{};
  for (std::int64_t t : {0LL, 255LL, 256LL, 1709287200000LL, 0xFFFFFFFFFFFELL}) {
    const Uuid earlier = uuid_v7(t, high);
    const Uuid later = uuid_v7(t + 1, low);
    EXPECT_LT(earlier, later) << t;
    EXPECT_LT(earlier.to_string(), later.to_string()) << t;
  }
}

TEST(UuidTest, NowUsesTheClockAndFreshRandomBits) {
  const auto ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t before = ms();
  std::set<std::string> texts;
  for (int i = 0; i < 64; ++i) {
    const std::optional<Uuid> uuid = uuid_v7_now();
    ASSERT_TRUE(uuid.has_value());
    EXPECT_GE(millis_of(*uuid), before);
    EXPECT_LE(millis_of(*uuid), ms());
    const std::string text = uuid->to_string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '7');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 64u);  // 74 random bits: a repeat means the source is broken
}

TEST(UuidTest, ForkedChildDrawsOtherRandomBytesThanItsParent) {
  ASSERT_TRUE(uuid_v7_now());  // the parent's thread now holds a block of random bytes
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::optional<Uuid> uuid = uuid_v7_now();
    const std::string text = uuid ? uuid->to_string() : std::string(36, '?');
    _exit(write(pipe_ends[1], text.data(), text.size()) == 36 ? 0 : 1);
  }
  const std::string parent = uuid_v7_now()->to_string();
  char buffer[36];
  ASSERT_EQ(read(pipe_ends[0], buffer, sizeof buffer), 36);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // The same millisecond is likely; the random parts must still differ.
  EXPECT_NE(parent.substr(14), std::string(buffer, 36).substr(14));
}

TEST(UuidTest, ComposesWithHashAndStreamPrimitives) {
  // A run identity turned into a UUID: SeaHash of the id bytes and 0xFF seeds PCG32, whose
  // expansion keys ChaCha8 stream 0; the low bytes of its first ten words are the random
  // bytes. Expected text computed from the algorithm description by a separate script.
  SeaHasher hasher;
  hasher.update("exec-123");
  hasher.update_byte(0xFF);
  EXPECT_EQ(hasher.finish(), 0xcc00322c4e0253ceULL);
  ChaChaStream stream(pcg32_expand_seed(hasher.finish()), 0, 8);
  std::array<std::uint8_t, 10> random;
  for (std::uint8_t& r : random)
    r = static_cast<std::uint8_t>(stream.next_u32());
  EXPECT_EQ(uuid_v7(1709287200000, random).to_string(), "018df974-d500-737e-97c7-693878a05520");
}

}  // namespace
}  // namespace korvel::support
