// Checks the inline fast cases of Decimal addition, subtraction, multiplication and
// comparison against the general paths (decimal_general): every pair from a table of edge
// operands, then random operands of every coefficient size and scale. Results must agree
// bit for bit: coefficient, scale and sign (negative zeros included), or the same error.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "value/decimal.h"

namespace korvel {
namespace {

// Zeros of both signs and several scales, the 64-bit and 96-bit edges, scales 9 and 10
// apart, the largest scale, values that cancel and products that overflow or round.
const char* const kEdges[] = {
    "0",
    "-0",
    "0.00",
    "-0.000000000",
    "1",
    "-1",
    "1.50",
    "-1.5",
    "0.1",
    "-0.0000000001",
    "0.0000000000000000000000000001",
    "-0.0000000000000000000000000009",
    "4294967295",
    "4294967296",
    "9223372036854775808",
    "18446744073709551615",
    "-18446744073709551615",
    "18446744073709551616",
    "1844674407370955161.5",
    "184467440737.09551615",
    "-0.18446744073709551615",
    "999999999.999999999",
    "-999999999999999999.9",
    "1000000000",
    "12345678901234567890123456789",
    "79228162514264337593543950335",
    "-79228162514264337593543950335",
    "7922816251426433759354395033.5",
    "0.7922816251426433759354395033",
    "281474976710656",
    "0.281474976710656",
};

// Whether two outcomes are the same value in the same representation, or the same error.
testing::AssertionResult same(const Result<Decimal>& fast, const Result<Decimal>& general) {
  if (fast.ok() != general.ok()) return testing::AssertionFailure() << "only one failed";
  if (!fast.ok()) {
    if (fast.error().to_string() == general.error().to_string()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << fast.error().to_string() << " vs " << general.error().to_string();
  }
  if (fast->same_representation(*general)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << fast->to_string() << " (scale " << fast->scale() << ") vs " << general->to_string()
         << " (scale " << general->scale() << ")";
}

// Every operation of the pair through the public (fast first) and the general path.
void check_pair(const Decimal& a, const Decimal& b) {
  SCOPED_TRACE(a.to_string() + " and " + b.to_string());
  EXPECT_TRUE(same(a.checked_add(b), decimal_general::add(a, b, false)));
  EXPECT_TRUE(same(a.checked_sub(b), decimal_general::add(a, b, true)));
  EXPECT_TRUE(same(a.checked_mul(b), decimal_general::mul(a, b)));
  EXPECT_EQ(a.compare(b), decimal_general::compare(a, b));
}

TEST(DecimalFastTest, EdgeOperandsAgreeWithTheGeneralPath) {
  for (const char* x : kEdges) {
    for (const char* y : kEdges) {
      check_pair(Decimal::parse(x).value(), Decimal::parse(y).value());
    }
  }
}

// A random decimal: a coefficient of 0 to 96 bits (often small, sometimes an edge such as
// all ones), scale 0 to 28, either sign.
Decimal random_decimal(std::mt19937_64& rng) {
  const auto bits = static_cast<int>(rng() % 97);
  uint128 c = (uint128{rng()} << 64) | rng();
  c = bits == 0 ? 0 : c >> (128 - bits);
  if (rng() % 8 == 0) c = bits == 0 ? 0 : (uint128{1} << bits) - 1;
  const auto scale = static_cast<std::uint32_t>(rng() % 29);
  return Decimal::from_parts(c, scale, rng() % 2 == 0).value();
}

TEST(DecimalFastTest, RandomOperandsAgreeWithTheGeneralPath) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 200000; ++i) {
    const Decimal a = random_decimal(rng);
    // Half of the pairs share a scale or sit close to it, where the fast cases apply most.
    Decimal b = random_decimal(rng);
    if (i % 2 == 0) {
      const std::uint32_t scale = std::min<std::uint32_t>(a.scale() + rng() % 10, 28);
      b = Decimal::from_parts(b.coefficient() % (uint128{1} << 64), scale, b.is_negative()).value();
    }
    check_pair(a, b);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace korvel
