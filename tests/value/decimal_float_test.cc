// Checks the float conversion against the reference algorithm below (the conversion as it
// was first written: one batch of digits dropped at once, then one or more at a time) on
// millions of doubles: decimal fractions k / 10^s as text readers produce them, random bit
// patterns, and doubles next to the 2^52 coefficient bound. A table of cases at the edges
// comes first. Results must agree in coefficient, scale and sign, and in failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "value/decimal.h"

namespace korvel {
namespace {

constexpr std::array<uint128, 39> kPow10 = [] {
  std::array<uint128, 39> table{};
  uint128 value = 1;
  for (auto& entry : table) {
    entry = value;
    value *= 10;
  }
  return table;
}();

constexpr std::array<uint128, 29> kPow5 = [] {
  std::array<uint128, 29> table{};
  uint128 value = 1;
  for (auto& entry : table) {
    entry = value;
    value *= 5;
  }
  return table;
}();

bool stepwise_rounds_up(uint128 dropped, std::uint32_t count) {
  return 9 * dropped + 3 >= 4 * kPow10[count];
}

// The reference conversion; nothing for the values that fail.
std::optional<Decimal> reference_from_double(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return *Decimal::from_parts(0, 0, negative);
  if (magnitude >= 0x1p96) return std::nullopt;

  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto exponent_field = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (exponent_field != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = exponent_field - 1075;
  }
  if (exponent >= 0) return *Decimal::from_parts(uint128{mantissa} << exponent, 0, negative);
  auto scale = static_cast<std::uint32_t>(-exponent);
  const auto twos = std::min<std::uint32_t>(std::countr_zero(mantissa), scale);
  mantissa >>= twos;
  scale -= twos;

  std::uint32_t count = scale > Decimal::kMaxScale ? scale - Decimal::kMaxScale : 0;
  const int low_bits =
      (64 - std::countl_zero(mantissa)) + static_cast<int>(scale * 2321928 / 1000000);
  if (low_bits > 53) count = std::max<std::uint32_t>(count, (low_bits - 53) * 30102 / 100000);
  count = std::min(count, scale);
  const uint128 numerator = uint128{mantissa} * kPow5[scale - count];
  uint128 coefficient = count >= 128 ? 0 : numerator >> count;
  const uint128 low = count >= 128 ? numerator : numerator & ((uint128{1} << count) - 1);
  if (count + 2 < 128 && 9 * low >= (uint128{1} << (count + 2))) ++coefficient;
  scale -= count;

  constexpr uint128 kPrecisionLimit = uint128{1} << 52;
  while (scale > 0 && coefficient >= kPrecisionLimit) {
    const auto high = static_cast<std::uint64_t>(coefficient >> 64);
    const int length = high != 0 ? 128 - std::countl_zero(high)
                                 : 64 - std::countl_zero(static_cast<std::uint64_t>(coefficient));
    std::uint32_t drop = length > 53 ? (length - 53) * 30102 / 100000 : 0;
    drop = std::min(std::max<std::uint32_t>(drop, 1), scale);
    const uint128 dropped = coefficient % kPow10[drop];
    coefficient /= kPow10[drop];
    if (stepwise_rounds_up(dropped, drop)) ++coefficient;
    scale -= drop;
  }
  if (coefficient == 0) {
    scale = 0;
  } else {
    while (scale > 0 && coefficient % 10 == 0) {
      coefficient /= 10;
      --scale;
    }
  }
  return *Decimal::from_parts(coefficient, scale, negative);
}

// Whether the conversion agrees with the reference on `value` (failing alike, or giving the
// same coefficient, scale and sign); records a failure naming the double when not.
bool agrees(double value) {
  const Result<Decimal> actual = Decimal::from_double(value);
  const std::optional<Decimal> expected = reference_from_double(value);
  if (actual.ok() == expected.has_value() &&
      (!expected ||
       (actual->coefficient() == expected->coefficient() && actual->scale() == expected->scale() &&
        actual->is_negative() == expected->is_negative()))) {
    return true;
  }
  std::array<char, 64> text{};
  std::to_chars(text.data(), text.data() + text.size(), std::fabs(value), std::chars_format::hex);
  ADD_FAILURE() << (std::signbit(value) ? "-0x" : "0x") << text.data() << " (" << value << "): got "
                << (actual.ok() ? actual->to_string() : "error") << ", reference "
                << (expected ? expected->to_string() : "error");
  return false;
}

// Runs `count` doubles from `next` through agrees(), stopping after a few failures.
template <typename Next>
void check_many(int count, Next next) {
  int failures = 0;
  for (int i = 0; i < count && failures < 10; ++i) {
    if (!agrees(next())) ++failures;
  }
}

double read_double(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(DecimalFloatTest, EdgeCasesAgree) {
  const double cases[] = {
      0.1, 0.2, 0.3, 0.37, 0.7, 80.19, 1.1, 2.675, 1.005, 0.30000000000000004, 0.6666666666666666,
      1.0 / 3, 2.0 / 3, 123456.789, 1e-5, 1e-7, 9.999999999999999e-5,
      // Coefficients at the 2^52 bound: 2^52 - 1, 2^52 and 2^52 + 1 as fractions.
      4503599627370495.5, 450359962737049.55, 45035996273704.955, 0.4503599627370496,
      0.45035996273704955, 0.4503599627370495, 4.503599627370496e-10, 9.007199254740991e-3,
      // Runs of 9s and 4s that carry one digit at a time.
      0.9999999999999999, 0.09999999999999999, 9.999999999999998, 0.4444444444444445,
      0.44444444444444446, 4.4444444444444445e-20, 0.5, 0.25, 0.125, 0.0625,
      // Tiny values at the 28th digit, subnormals, the smallest normal.
      1e-28, 4.5e-29, 4.4e-29, 4.4444444444444445e-29, 5e-29, 1e-30, 5e-324,
      2.2250738585072014e-308,
      // Large values: integers, the last below 2^96, halves next to 2^52 and 2^53.
      1e15, 1e16, 1e28, 0x1p52 - 0.5, 0x1p51 + 0.5, 0x1p53 - 1, 0x1p96 - 0x1p43, 7.9e28,
      // Failures.
      0x1p96, 1e300, std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max()};
  for (double value : cases) {
    agrees(value);
    agrees(-value);
    agrees(std::nextafter(value, 0.0));
    agrees(std::nextafter(value, std::numeric_limits<double>::infinity()));
  }
}

TEST(DecimalFloatTest, DecimalFractionsAgree) {
  // k / 10^s read from text: the doubles of JSON numbers with up to 17 digits.
  std::mt19937_64 random(20240501);
  check_many(2'000'000, [&random] {
    const int digits = static_cast<int>(random() % 17) + 1;
    const std::uint64_t k = random() % static_cast<std::uint64_t>(kPow10[digits]);
    const int exponent = static_cast<int>(random() % 40) - 32;
    return read_double(std::to_string(k) + "e" + std::to_string(exponent));
  });
}

TEST(DecimalFloatTest, RandomBitPatternsAgree) {
  std::mt19937_64 random(987654321);
  // Any bits (mostly outside the decimal range or tiny), then magnitudes from 2^-120 to 2^97.
  check_many(1'000'000, [&random] { return std::bit_cast<double>(random()); });
  check_many(2'000'000, [&random] {
    const std::uint64_t exponent = 1023 - 120 + random() % 218;
    const std::uint64_t bits = (random() & 0x800F'FFFF'FFFF'FFFFULL) | (exponent << 52);
    return std::bit_cast<double>(bits);
  });
}

TEST(DecimalFloatTest, NeighboursOfTheCoefficientBoundAgree) {
  // Doubles whose digits reach 2^52 = 4503599627370496 at some scale, with a few ulps either
  // side, at every power of ten in the range.
  std::mt19937_64 random(42);
  check_many(1'000'000, [&random] {
    const int exponent = static_cast<int>(random() % 60) - 40;
    const double base = read_double("4503599627370496e" + std::to_string(exponent));
    double value = base;
    for (int steps = static_cast<int>(random() % 9) - 4; steps != 0; steps += steps > 0 ? -1 : 1)
      value = std::nextafter(value, steps > 0 ? 0x1p100 : 0.0);
    return value;
  });
}

}  // namespace
}  // namespace korvel
