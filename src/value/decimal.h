// decimal.h: Decimal, an exact decimal number: a 96-bit unsigned coefficient, a sign and a
// scale from 0 to 28 (value = coefficient x 10^-scale). The scale is part of the value
// (1.5 and 1.50 print differently but compare equal); a zero may be negative.
// Operations that can leave the representable range return an Error, never wrap around.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace korvel {

// __extension__ keeps -Wpedantic quiet about the GCC/clang 128-bit integer.
__extension__ typedef unsigned __int128 uint128;

class Decimal {
 public:
  static constexpr std::uint32_t kMaxScale = 28;
  // The largest coefficient, 2^96 - 1 = 79228162514264337593543950335.
  static constexpr uint128 kMaxCoefficient = (uint128{1} << 96) - 1;

  // Zero with scale 0.
  constexpr Decimal() = default;

  // A decimal of scale 0 with exactly the integer's value.
  static Decimal from_int(std::int64_t value);
  static Decimal from_uint(std::uint64_t value);

  // coefficient x 10^-scale with the given sign; fails when coefficient > kMaxCoefficient or
  // scale > kMaxScale.
  static Result<Decimal> from_parts(uint128 coefficient, std::uint32_t scale, bool negative);

  // The float conversion: exact binary value, fraction digits beyond the 28th dropped rounding
  // half up, then digits dropped while the coefficient is 2^52 or more, then trailing zeros
  // removed. Each digit is dropped on its own, rounding the already rounded coefficient. The
  // sign is kept, also when the value rounds to zero (-1e-30 gives -0). Fails with "cannot
  // convert f64 to Decimal" for NaN, infinities and magnitudes of 2^96 and above.
  static Result<Decimal> from_double(double value);

  // The decimal text reader: an optional '-', then one or more digits, then optionally '.'
  // and one or more digits; the scale is the number of digits after the point ("1.50" reads
  // with scale 2, "-0" as a negative zero, leading zeros are allowed). Nothing else reads:
  // no '+', no exponent, no spaces, no '_' separators, no bare point (".5" and "5." fail).
  // Digits that do not fit (more than 28 after the point, or a coefficient beyond 96 bits)
  // are rounded half up to the most fraction digits that fit; an integer part beyond 96
  // bits fails. Failures are InvalidArgument runtime errors that quote the text and name
  // the problem, e.g. "invalid decimal text '1.2.3': more than one '.'".
  static Result<Decimal> parse(std::string_view text);

  uint128 coefficient() const { return (uint128{hi_} << 64) | (uint128{mid_} << 32) | lo_; }
  std::uint32_t scale() const { return scale_; }
  bool is_negative() const { return negative_; }
  bool is_zero() const { return lo_ == 0 && mid_ == 0 && hi_ == 0; }

  // The text form: '-' when negative (also "-0"), integer digits (at least one), then '.' and
  // exactly scale() digits when scale() > 0. No exponent.
  std::string to_string() const;
  void append_to(std::string& out) const;

  // The most bytes to_string() gives: 29 digits, a sign and a point ("0." and 27 zeros
  // before one digit at scale 28 is shorter).
  static constexpr std::size_t kMaxTextBytes = 32;
  // Writes to_string() at `to`, which has kMaxTextBytes of room; returns the end.
  char* write_to(char* to) const;

  Decimal negated() const;  // sign flipped, zeros included
  Decimal abs() const;      // sign cleared, scale kept

  // Arithmetic with the scale rules of the operators. Each fails with a runtime error of kind
  // InvalidArgument naming the operation ("Decimal overflow in addition", "... subtraction",
  // "... multiplication", "... division") when the result's integer part needs more than 96
  // bits; checked_div ("Division by zero") and checked_rem ("Modulo by zero") also fail with
  // DivisionByZero on a zero divisor, though callers test the divisor first to choose their
  // own message. A result that is exact but needs more than 28 fraction digits or a
  // coefficient beyond 96 bits is rounded half up (ties away from zero) to the most fraction
  // digits that fit.
  //   add/sub: one operand zero gives the other unchanged (negated for 0 - x), else the
  //            exact result at the larger scale.
  //   mul:     either operand zero gives 0 of scale 0, else the exact product at the sum of
  //            the scales (rounded half up when that exceeds 28 or 96 bits).
  //   div:     dividend zero gives 0 of scale 0, else the exact quotient at the smallest scale
  //            that is at least max(0, dividend scale - divisor scale); a quotient without an
  //            exact form is rounded half up to the most digits that fit (1/3 has 28 fraction
  //            digits, 100/3 only 27 because its coefficient must stay below 2^96).
  //   rem:     the remainder of the quotient truncated toward zero, sign of the dividend, at
  //            the larger scale.
  Result<Decimal> checked_add(const Decimal& other) const;
  Result<Decimal> checked_sub(const Decimal& other) const;
  Result<Decimal> checked_mul(const Decimal& other) const;
  Result<Decimal> checked_div(const Decimal& other) const;
  Result<Decimal> checked_rem(const Decimal& other) const;

  // The common cases of checked_add (negate_other false) and checked_sub (true), inline: a
  // zero operand, or two coefficients below 2^64 whose scales are at most 9 apart. Sets
  // `out` to the checked result and answers true; answers false, leaving `out` alone, when
  // only the general path can tell (it may overflow or need rounding).
  bool add_fast(const Decimal& other, bool negate_other, Decimal& out) const;
  // The common cases of checked_mul, inline: a zero operand, or two coefficients below 2^64
  // whose product fits 96 bits at a scale of at most 28. As add_fast otherwise.
  bool mul_fast(const Decimal& other, Decimal& out) const;

  // Numeric order: -1, 0 or 1. Scale and the sign of a zero do not matter.
  int compare(const Decimal& other) const;
  friend bool operator==(const Decimal& a, const Decimal& b) { return a.compare(b) == 0; }
  friend bool operator<(const Decimal& a, const Decimal& b) { return a.compare(b) < 0; }

  // Whether coefficient, scale and sign are all the same (1.5 and 1.50 are not).
  bool same_representation(const Decimal& other) const {
    return lo_ == other.lo_ && mid_ == other.mid_ && hi_ == other.hi_ && scale_ == other.scale_ &&
           negative_ == other.negative_;
  }

  // Truncated toward zero to scale 0, keeping the sign even when the result is zero.
  Decimal trunc() const;
  // The greatest / least integer not above / not below the value (scale 0 values unchanged).
  // ceil(-0.5) is a negative zero. Cannot leave the range.
  Decimal floor() const;
  Decimal ceil() const;
  // Rounded half to even to `places` fraction digits; unchanged when places >= scale. A
  // result whose magnitude rounds to zero is a positive zero unless the value was zero.
  Decimal round_half_even(std::uint32_t places) const;

  // The same number with trailing fraction zeros removed (1.500 -> 1.5, 2.0 -> 2).
  Decimal normalized() const;

  // The value as an integer when it is one (any scale) and fits; nothing otherwise.
  std::optional<std::int64_t> to_int64() const;
  // The nearest double (for the few builtins that need a float, such as square roots).
  double to_double() const;

 private:
  friend struct DecimalOps;  // the arithmetic helpers in decimal.cc

  // 10^0 .. 10^9: the scale steps of the inline fast cases.
  static constexpr std::uint64_t kSmallPow10[10] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

  struct Words {
    std::uint64_t low;   // lo_ and mid_
    std::uint64_t high;  // hi_, scale_, negative_ and padding
  };
  static Decimal make(uint128 coefficient, std::uint32_t scale, bool negative) {
    if constexpr (std::endian::native == std::endian::little) {
      // Built as two words, so that the whole decimal is stored at once: a later 16-byte
      // copy then reads it back from the store buffer instead of waiting for narrow stores.
      return std::bit_cast<Decimal>(Words{static_cast<std::uint64_t>(coefficient),
                                          static_cast<std::uint32_t>(coefficient >> 64) |
                                              (std::uint64_t{scale} << 32) |
                                              (std::uint64_t{negative} << 40)});
    }
    Decimal d;
    d.lo_ = static_cast<std::uint32_t>(coefficient);
    d.mid_ = static_cast<std::uint32_t>(coefficient >> 32);
    d.hi_ = static_cast<std::uint32_t>(coefficient >> 64);
    d.scale_ = static_cast<std::uint8_t>(scale);
    d.negative_ = negative;
    return d;
  }
  std::uint64_t low64() const { return (static_cast<std::uint64_t>(mid_) << 32) | lo_; }
  // The order of the magnitudes when the scales differ by more than 9.
  int compare_far_scales(const Decimal& other) const;

  std::uint32_t lo_ = 0;
  std::uint32_t mid_ = 0;
  std::uint32_t hi_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;

  static void check_layout();
};

// make() writes the fields as two little-endian words.
inline void Decimal::check_layout() {
  static_assert(sizeof(Decimal) == sizeof(Words));
  static_assert(offsetof(Decimal, mid_) == 4 && offsetof(Decimal, hi_) == 8 &&
                offsetof(Decimal, scale_) == 12 && offsetof(Decimal, negative_) == 13);
}

[[gnu::always_inline]] inline bool Decimal::add_fast(const Decimal& other, bool negate_other,
                                                     Decimal& out) const {
  if (other.is_zero()) {
    out = *this;
    return true;
  }
  if (is_zero()) {
    out = negate_other ? other.negated() : other;
    return true;
  }
  const std::uint32_t sa = scale_;
  const std::uint32_t sb = other.scale_;
  if ((hi_ | other.hi_) != 0 || (sa > sb ? sa - sb : sb - sa) > 9) return false;
  // Aligned, both stay below 2^94, so the sum is exact and in range.
  const std::uint32_t scale = sa > sb ? sa : sb;
  const uint128 x = uint128{low64()} * kSmallPow10[scale - sa];
  const uint128 y = uint128{other.low64()} * kSmallPow10[scale - sb];
  const bool neg_a = negative_;
  const bool neg_b = other.negative_ != negate_other;
  if (neg_a == neg_b) {
    out = make(x + y, scale, neg_a);
  } else if (x >= y) {
    out = make(x - y, scale, x != y && neg_a);  // an exact cancellation is a positive zero
  } else {
    out = make(y - x, scale, neg_b);
  }
  return true;
}

[[gnu::always_inline]] inline bool Decimal::mul_fast(const Decimal& other, Decimal& out) const {
  if (is_zero() || other.is_zero()) {
    out = Decimal();
    return true;
  }
  if ((hi_ | other.hi_) != 0) return false;
  const std::uint32_t scale = scale_ + other.scale_;
  const uint128 product = uint128{low64()} * other.low64();
  if (scale > kMaxScale || product > kMaxCoefficient) return false;
  out = make(product, scale, negative_ != other.negative_);
  return true;
}

inline int Decimal::compare(const Decimal& other) const {
  const bool zero_a = is_zero();
  const bool zero_b = other.is_zero();
  if (zero_a || zero_b) {
    if (zero_a && zero_b) return 0;
    if (zero_a) return other.negative_ ? 1 : -1;
    return negative_ ? -1 : 1;
  }
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  uint128 a = coefficient();
  uint128 b = other.coefficient();
  int order;
  if (scale_ == other.scale_) {
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else if (scale_ + 9 >= other.scale_ && other.scale_ + 9 >= scale_) {
    // Below 2^96 x 10^9 < 2^126: the coefficient of smaller scale comes up exactly.
    if (scale_ < other.scale_) {
      a *= kSmallPow10[other.scale_ - scale_];
    } else {
      b *= kSmallPow10[scale_ - other.scale_];
    }
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    order = compare_far_scales(other);
  }
  return negative_ ? -order : order;
}

// The general paths of addition (with `negate_b`, subtraction), multiplication and
// comparison, without the inline fast cases above; those must agree with these bit for bit
// (tests compare the two on random and edge operands).
namespace decimal_general {
Result<Decimal> add(const Decimal& a, const Decimal& b, bool negate_b);
Result<Decimal> mul(const Decimal& a, const Decimal& b);
int compare(const Decimal& a, const Decimal& b);
}  // namespace decimal_general

}  // namespace korvel
