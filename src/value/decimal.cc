// decimal.cc: the 96-bit decimal: text reading and writing, comparison, rounding, the four
// operations and remainder with their scale rules, and the float conversion. Coefficients
// are handled as unsigned 128-bit integers; the few steps whose intermediates can exceed
// 128 bits (wide products, scaled sums, float expansions) use the small Nat below.
#include "value/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace korvel {

// Functions of decimal.cc that need the private fields.
struct DecimalOps {
  // A decimal from parts that are known to be in range.
  static Decimal make(uint128 coefficient, std::uint32_t scale, bool negative) {
    Decimal d;
    d.lo_ = static_cast<std::uint32_t>(coefficient);
    d.mid_ = static_cast<std::uint32_t>(coefficient >> 32);
    d.hi_ = static_cast<std::uint32_t>(coefficient >> 64);
    d.scale_ = static_cast<std::uint8_t>(scale);
    d.negative_ = negative;
    return d;
  }
  // Whether the coefficient is below 2^64.
  static bool fits64(const Decimal& d) { return d.hi_ == 0; }
  static std::uint64_t low64(const Decimal& d) {
    return (static_cast<std::uint64_t>(d.mid_) << 32) | d.lo_;
  }
};

namespace {

using Ops = DecimalOps;

constexpr std::uint32_t kMaxScale = Decimal::kMaxScale;
constexpr uint128 kMaxCoefficient = Decimal::kMaxCoefficient;

// 10^0 .. 10^38, all of the powers of ten below 2^128.
constexpr std::array<uint128, 39> kPow10 = [] {
  std::array<uint128, 39> table{};
  uint128 value = 1;
  for (auto& entry : table) {
    entry = value;
    value *= 10;
  }
  return table;
}();

// Text reading

// At most this many bytes of a rejected text are quoted in its message.
constexpr std::size_t kQuotedTextBytes = 40;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The text quoted for a message: cut to kQuotedTextBytes at a UTF-8 character boundary.
std::string quoted(std::string_view text) {
  std::string out = "'";
  if (text.size() <= kQuotedTextBytes) {
    out += text;
  } else {
    std::size_t end = kQuotedTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    out += text.substr(0, end);
    out += "...";
  }
  out += '\'';
  return out;
}

Error parse_error(std::string_view text, std::string_view problem) {
  std::string message = "invalid decimal text " + quoted(text) + ": ";
  message += problem;
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

// The problem with a character that cannot appear where it stands.
std::string unexpected_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("unexpected character '") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string problem = "unexpected byte 0x";
  problem += kHex[byte >> 4];
  problem += kHex[byte & 0xF];
  return problem;
}

Error out_of_range(std::string_view text) {
  return parse_error(text, "integer part beyond the 96-bit range");
}

// Text writing

// Writes the decimal digits of `value` backwards ending at `end`; returns the first digit.
char* write_digits(uint128 value, char* end) {
  constexpr std::uint64_t kChunk = 10'000'000'000'000'000'000ULL;  // 10^19
  while (value > UINT64_MAX) {
    const uint128 quotient = value / kChunk;
    auto chunk = static_cast<std::uint64_t>(value - quotient * kChunk);
    for (int i = 0; i < 19; ++i) {
      *--end = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
    value = quotient;
  }
  auto rest = static_cast<std::uint64_t>(value);
  do {
    *--end = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  return end;
}

}  // namespace

Decimal Decimal::from_int(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  return Ops::make(magnitude, 0, negative);
}

Decimal Decimal::from_uint(std::uint64_t value) {
  return Ops::make(value, 0, false);
}

Result<Decimal> Decimal::from_parts(uint128 coefficient, std::uint32_t scale, bool negative) {
  if (coefficient > kMaxCoefficient) {
    return Error::runtime(RuntimeErrorKind::InvalidArgument,
                          "Decimal coefficient beyond the 96-bit range");
  }
  if (scale > kMaxScale) {
    return Error::runtime(RuntimeErrorKind::InvalidArgument,
                          "Decimal scale " + std::to_string(scale) + " is above 28");
  }
  return Ops::make(coefficient, scale, negative);
}

Result<Decimal> Decimal::parse(std::string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return parse_error(text, "empty text");
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) i = 1;
  const std::size_t int_begin = i;
  while (i < n && is_digit(text[i]))
    ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  const bool has_point = i < n && text[i] == '.';
  if (has_point) {
    frac_begin = ++i;
    while (i < n && is_digit(text[i]))
      ++i;
    frac_end = i;
  }
  if (i < n) {
    if (text[i] == '.') return parse_error(text, "more than one '.'");
    return parse_error(text, unexpected_character(text[i]));
  }
  if (int_begin == int_end) {
    return parse_error(text, has_point ? "no digit before '.'" : "no digits");
  }
  if (has_point && frac_begin == frac_end) return parse_error(text, "no digit after '.'");

  const std::size_t frac_len = frac_end - frac_begin;
  // Fast path: up to 19 digits in all fit a 64-bit coefficient and a scale of at most 19.
  if ((int_end - int_begin) + frac_len <= 19) {
    std::uint64_t coefficient = 0;
    for (std::size_t k = int_begin; k < int_end; ++k)
      coefficient = coefficient * 10 + (text[k] - '0');
    for (std::size_t k = frac_begin; k < frac_end; ++k) {
      coefficient = coefficient * 10 + (text[k] - '0');
    }
    return Ops::make(coefficient, static_cast<std::uint32_t>(frac_len), negative);
  }

  std::size_t first = int_begin;
  while (first + 1 < int_end && text[first] == '0')
    ++first;
  if (int_end - first > 29) return out_of_range(text);
  uint128 coefficient = 0;
  for (std::size_t k = first; k < int_end; ++k)
    coefficient = coefficient * 10 + (text[k] - '0');
  if (coefficient > kMaxCoefficient) return out_of_range(text);

  std::uint32_t scale = 0;
  std::size_t k = frac_begin;
  for (; k < frac_end && scale < kMaxScale; ++k) {
    const uint128 next = coefficient * 10 + (text[k] - '0');
    if (next > kMaxCoefficient) break;
    coefficient = next;
    ++scale;
  }
  if (k < frac_end && text[k] >= '5') {
    // The first digit left out decides: round the magnitude up.
    if (coefficient == kMaxCoefficient) {
      if (scale == 0) return out_of_range(text);
      const bool up = coefficient % 10 >= 5;
      coefficient = coefficient / 10 + (up ? 1 : 0);
      --scale;
    } else {
      ++coefficient;
    }
  }
  return Ops::make(coefficient, scale, negative);
}

void Decimal::append_to(std::string& out) const {
  char buffer[72];
  char* const end = buffer + sizeof buffer;
  char* first = write_digits(coefficient(), end);
  const auto digits = static_cast<std::uint32_t>(end - first);
  if (negative_) out += '-';
  if (scale_ == 0) {
    out.append(first, end);
    return;
  }
  if (digits <= scale_) {
    out += "0.";
    out.append(scale_ - digits, '0');
    out.append(first, end);
    return;
  }
  char* const point = end - scale_;
  out.append(first, point);
  out += '.';
  out.append(point, end);
}

std::string Decimal::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

Decimal Decimal::negated() const {
  Decimal d = *this;
  d.negative_ = !negative_;
  return d;
}

Decimal Decimal::abs() const {
  Decimal d = *this;
  d.negative_ = false;
  return d;
}

namespace {

// Compares two magnitudes c1 x 10^-s1 and c2 x 10^-s2 (both coefficients below 2^96).
int compare_magnitudes(uint128 c1, std::uint32_t s1, uint128 c2, std::uint32_t s2) {
  if (s1 != s2) {
    // Bring the coefficient of smaller scale up when that stays below 2^128; otherwise take
    // the other one down and let its remainder break a tie.
    const bool first_smaller = s1 < s2;
    uint128& low = first_smaller ? c1 : c2;
    uint128& high = first_smaller ? c2 : c1;
    const std::uint32_t diff = first_smaller ? s2 - s1 : s1 - s2;
    if (diff <= 9) {
      low *= kPow10[diff];
    } else {
      const uint128 remainder = high % kPow10[diff];
      high /= kPow10[diff];
      if (high == low && remainder != 0) return first_smaller ? -1 : 1;
    }
  }
  return c1 < c2 ? -1 : (c1 > c2 ? 1 : 0);
}

}  // namespace

int Decimal::compare(const Decimal& other) const {
  const bool zero_a = is_zero();
  const bool zero_b = other.is_zero();
  if (zero_a || zero_b) {
    if (zero_a && zero_b) return 0;
    if (zero_a) return other.negative_ ? 1 : -1;
    return negative_ ? -1 : 1;
  }
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  // Fast path: same scale, coefficients compare directly.
  int order;
  if (scale_ == other.scale_) {
    const uint128 a = coefficient();
    const uint128 b = other.coefficient();
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    order = compare_magnitudes(coefficient(), scale_, other.coefficient(), other.scale_);
  }
  return negative_ ? -order : order;
}

Decimal Decimal::trunc() const {
  if (scale_ == 0) return *this;
  return Ops::make(coefficient() / kPow10[scale_], 0, negative_);
}

Decimal Decimal::floor() const {
  if (scale_ == 0) return *this;
  const uint128 c = coefficient();
  uint128 whole = c / kPow10[scale_];
  if (negative_ && c % kPow10[scale_] != 0) ++whole;
  return Ops::make(whole, 0, negative_);
}

Decimal Decimal::ceil() const {
  if (scale_ == 0) return *this;
  const uint128 c = coefficient();
  uint128 whole = c / kPow10[scale_];
  if (!negative_ && c % kPow10[scale_] != 0) ++whole;
  return Ops::make(whole, 0, negative_);
}

Decimal Decimal::round_half_even(std::uint32_t places) const {
  if (places >= scale_) return *this;
  const std::uint32_t dropped = scale_ - places;
  const uint128 c = coefficient();
  uint128 kept = c / kPow10[dropped];
  const uint128 rest = c % kPow10[dropped];
  const uint128 half = 5 * kPow10[dropped - 1];
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  // A value that rounds to zero loses its sign; a zero keeps it.
  const bool negative = negative_ && (kept != 0 || c == 0);
  return Ops::make(kept, places, negative);
}

Decimal Decimal::normalized() const {
  uint128 c = coefficient();
  std::uint32_t scale = scale_;
  if (c == 0) return Ops::make(0, 0, negative_);
  while (scale > 0 && c % 10 == 0) {
    c /= 10;
    --scale;
  }
  return Ops::make(c, scale, negative_);
}

std::optional<std::int64_t> Decimal::to_int64() const {
  const uint128 c = coefficient();
  if (c % kPow10[scale_] != 0) return std::nullopt;
  const uint128 whole = c / kPow10[scale_];
  constexpr uint128 kLimit = uint128{1} << 63;
  if (negative_) {
    if (whole > kLimit) return std::nullopt;
    return static_cast<std::int64_t>(~static_cast<std::uint64_t>(whole) + 1);
  }
  if (whole >= kLimit) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

double Decimal::to_double() const {
  const uint128 c = coefficient();
  // Fast path: a coefficient below 2^53 and a power of ten up to 10^22 are exact doubles,
  // so one division gives the correctly rounded quotient.
  static constexpr double kPow10Double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double result;
  if (c < (uint128{1} << 53) && scale_ <= 22) {
    result = static_cast<double>(static_cast<std::uint64_t>(c)) / kPow10Double[scale_];
  } else {
    const std::string text = abs().to_string();
    result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
  }
  return negative_ ? -result : result;
}

}  // namespace korvel
