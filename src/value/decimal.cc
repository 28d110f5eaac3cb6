// decimal.cc: the 96-bit decimal: text reading and writing, comparison, rounding, the four
// operations and remainder with their scale rules, and the float conversion. Coefficients
// are handled as unsigned 128-bit integers; the few steps whose intermediates can exceed
// 128 bits (wide products, sums of rescaled operands) use the small Nat below.
#include "value/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "support/utf8.h"

namespace korvel {

// Three coefficient words, the scale and the sign: small enough to sit inside a Value.
static_assert(sizeof(Decimal) == 16);

// Functions of decimal.cc that need the private fields.
struct DecimalOps {
  // A decimal from parts that are known to be in range.
  static Decimal make(uint128 coefficient, std::uint32_t scale, bool negative) {
    return Decimal::make(coefficient, scale, negative);
  }
  // Whether the coefficient is below 2^64.
  static bool fits64(const Decimal& d) { return d.hi_ == 0; }
  static std::uint64_t low64(const Decimal& d) { return d.low64(); }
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
    out += text.substr(0, support::floor_char_boundary(text, kQuotedTextBytes));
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

// Each number below 100 as two digits, for writing digits in pairs.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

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
  while (rest >= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (rest % 100)], 2);
    rest /= 100;
  }
  if (rest >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * rest], 2);
  } else {
    *--end = static_cast<char>('0' + rest);
  }
  return end;
}

// Removes trailing zero digits from `c`, at most `limit` of them, lowering `scale` by as
// many. Tries 16, 8, 4, 2 and 1 digits in turn, so up to 31 go in five steps.
void strip_zeros(uint128& c, std::uint32_t& scale, std::uint32_t limit) {
  static constexpr std::uint32_t kSteps[] = {16, 8, 4, 2, 1};
  if (c <= UINT64_MAX) {
    auto v = static_cast<std::uint64_t>(c);
    for (std::uint32_t step : kSteps) {
      const auto power = static_cast<std::uint64_t>(kPow10[step]);
      if (step <= limit && v % power == 0) {
        v /= power;
        limit -= step;
        scale -= step;
      }
    }
    c = v;
    return;
  }
  for (std::uint32_t step : kSteps) {
    if (step <= limit && c % kPow10[step] == 0) {
      c /= kPow10[step];
      limit -= step;
      scale -= step;
    }
  }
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

namespace {

// Room for a decimal's text formed near the end of a buffer, with kMaxTextBytes readable
// after its start (write_to copies that many bytes at once).
constexpr std::size_t kDigitsEnd = 40;
constexpr std::size_t kTextBuffer = kDigitsEnd + 1 + Decimal::kMaxTextBytes;

struct FormedText {
  const char* first;
  const char* last;
};

// Forms the text of `coefficient` at `scale` with its sign in `buffer`.
FormedText form_text(uint128 coefficient, std::uint32_t scale, bool negative, char* buffer) {
  char* const end = buffer + kDigitsEnd;
  char* first = write_digits(coefficient, end);
  char* last = end;
  const auto digits = static_cast<std::uint32_t>(end - first);
  if (scale > 0) {
    if (digits <= scale) {
      for (std::uint32_t i = digits; i < scale; ++i)
        *--first = '0';
      *--first = '.';
      *--first = '0';
    } else {
      // The fraction digits (at most 28) move one place right to make room for the point;
      // a copy of a fixed size, so no library call.
      char* const point = end - scale;
      std::memmove(point + 1, point, Decimal::kMaxTextBytes);
      *point = '.';
      ++last;
    }
  }
  if (negative) *--first = '-';
  return {first, last};
}

}  // namespace

char* Decimal::write_to(char* to) const {
  char buffer[kTextBuffer] = {};
  const FormedText text = form_text(coefficient(), scale_, negative_, buffer);
  // One copy of a fixed size (the bytes past the text are never used).
  std::memcpy(to, text.first, kMaxTextBytes);
  return to + (text.last - text.first);
}

void Decimal::append_to(std::string& out) const {
  char buffer[kTextBuffer];
  const FormedText text = form_text(coefficient(), scale_, negative_, buffer);
  out.append(text.first, static_cast<std::size_t>(text.last - text.first));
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

int Decimal::compare_far_scales(const Decimal& other) const {
  return compare_magnitudes(coefficient(), scale_, other.coefficient(), other.scale_);
}

int decimal_general::compare(const Decimal& a, const Decimal& b) {
  const bool zero_a = a.is_zero();
  const bool zero_b = b.is_zero();
  if (zero_a || zero_b) {
    if (zero_a && zero_b) return 0;
    if (zero_a) return b.is_negative() ? 1 : -1;
    return a.is_negative() ? -1 : 1;
  }
  if (a.is_negative() != b.is_negative()) return a.is_negative() ? -1 : 1;
  const int order = compare_magnitudes(a.coefficient(), a.scale(), b.coefficient(), b.scale());
  return a.is_negative() ? -order : order;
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
  if (c == 0) return Ops::make(0, 0, negative_);
  std::uint32_t scale = scale_;
  strip_zeros(c, scale, scale);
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

namespace {

// A natural number of up to N 64-bit limbs, least significant first: the intermediates of
// the operations that can exceed 128 bits (below 2^192). Callers keep every value within
// N limbs.
template <int N>
struct Nat {
  static_assert(N >= 2);
  std::array<std::uint64_t, N> limb{};
  int size = 0;  // limbs in use; the top one is non-zero

  static Nat from(uint128 value) {
    Nat n;
    n.limb[0] = static_cast<std::uint64_t>(value);
    n.limb[1] = static_cast<std::uint64_t>(value >> 64);
    n.size = n.limb[1] != 0 ? 2 : (n.limb[0] != 0 ? 1 : 0);
    return n;
  }

  // a x b, for factors below 2^128 (N >= 4).
  static Nat product(uint128 a, uint128 b) {
    static_assert(N >= 4);
    const std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
    const std::uint64_t y[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
    Nat n;
    for (int i = 0; i < 2; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < 2; ++j) {
        const uint128 t = uint128{x[i]} * y[j] + n.limb[i + j] + carry;
        n.limb[i + j] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
      }
      n.limb[i + 2] = carry;
    }
    n.size = 4;
    n.trim();
    return n;
  }

  void trim() {
    while (size > 0 && limb[size - 1] == 0)
      --size;
  }
  bool fits128() const { return size <= 2; }
  uint128 low128() const { return (uint128{limb[1]} << 64) | limb[0]; }
  int bit_length() const { return size == 0 ? 0 : 64 * size - std::countl_zero(limb[size - 1]); }

  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const uint128 t = uint128{limb[i]} * factor + carry;
      limb[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    if (carry != 0) limb[size++] = carry;
  }

  // Divides by `divisor` (non-zero) and returns the remainder.
  std::uint64_t divide(std::uint64_t divisor) {
    uint128 remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      const uint128 current = (remainder << 64) | limb[i];
      limb[i] = static_cast<std::uint64_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return static_cast<std::uint64_t>(remainder);
  }

  void add(const Nat& other) {
    const int n = std::max(size, other.size);
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint128 t = uint128{limb[i]} + other.limb[i] + carry;
      limb[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    size = n;
    if (carry != 0) limb[size++] = carry;
  }

  // Subtracts a value that is not larger.
  void subtract(const Nat& other) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t o = other.limb[i];
      const std::uint64_t d = limb[i] - o - borrow;
      borrow = (limb[i] < o || (limb[i] == o && borrow != 0)) ? 1 : 0;
      limb[i] = d;
    }
    trim();
  }

  int compare(const Nat& other) const {
    if (size != other.size) return size < other.size ? -1 : 1;
    for (int i = size - 1; i >= 0; --i) {
      if (limb[i] != other.limb[i]) return limb[i] < other.limb[i] ? -1 : 1;
    }
    return 0;
  }
};

using Wide = Nat<4>;

constexpr std::uint64_t kTen19 = 10'000'000'000'000'000'000ULL;

Error overflow(std::string_view operation) {
  std::string message = "Decimal overflow in ";
  message += operation;
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

// Divides by 10^count; returns the most significant digit taken off (0 when count is 0).
template <int N>
std::uint64_t drop_digits(Nat<N>& value, std::uint32_t count) {
  if (count == 0) return 0;
  std::uint32_t rest = count - 1;
  for (; rest >= 19; rest -= 19)
    value.divide(kTen19);
  if (rest > 0) value.divide(static_cast<std::uint64_t>(kPow10[rest]));
  return value.divide(10);
}

// magnitude x 10^-scale rounded half up to the most fraction digits (at most 28) that keep
// the coefficient within 96 bits. Fails naming `operation` when even the integer part does
// not fit.
Result<Decimal> fit(Wide magnitude, std::uint32_t scale, bool negative,
                    std::string_view operation) {
  std::uint32_t dropped = scale > kMaxScale ? scale - kMaxScale : 0;
  // Digits that must go in any case: while at least 97 + 3.33 d bits remain, dropping d
  // digits still leaves a value of 2^96 or more.
  const int bits = magnitude.bit_length();
  if (bits > 97) dropped = std::max<std::uint32_t>(dropped, (bits - 97) * 30102 / 100000);
  dropped = std::min(dropped, scale);
  std::uint64_t first_dropped = drop_digits(magnitude, dropped);
  for (;;) {
    if (magnitude.fits128() && magnitude.low128() <= kMaxCoefficient) {
      const uint128 rounded = magnitude.low128() + (first_dropped >= 5 ? 1 : 0);
      if (rounded <= kMaxCoefficient) return Ops::make(rounded, scale - dropped, negative);
    }
    if (dropped == scale) return overflow(operation);
    first_dropped = magnitude.divide(10);
    ++dropped;
  }
}

// a + b, where b's sign is flipped when `negate_b`; neither operand is zero. Exact in up to
// 256 bits, then fitted (the general path; add_fast covers the common cases).
Result<Decimal> add_nonzero(const Decimal& a, const Decimal& b, bool negate_b,
                            std::string_view operation) {
  const bool neg_a = a.is_negative();
  const bool neg_b = b.is_negative() != negate_b;
  const std::uint32_t sa = a.scale();
  const std::uint32_t sb = b.scale();
  const std::uint32_t scale = std::max(sa, sb);
  Wide x = Wide::product(a.coefficient(), kPow10[scale - sa]);
  Wide y = Wide::product(b.coefficient(), kPow10[scale - sb]);
  if (neg_a == neg_b) {
    x.add(y);
    return fit(x, scale, neg_a, operation);
  }
  const int order = x.compare(y);
  if (order == 0) return Ops::make(0, scale, false);
  if (order > 0) {
    x.subtract(y);
    return fit(x, scale, neg_a, operation);
  }
  y.subtract(x);
  return fit(y, scale, neg_b, operation);
}

// The largest q with q x 10^k <= 2^96, for k = 0..19: how far a quotient may still grow.
constexpr std::array<uint128, 20> kGrowthLimit = [] {
  std::array<uint128, 20> table{};
  for (std::size_t k = 0; k < table.size(); ++k)
    table[k] = (uint128{1} << 96) / kPow10[k];
  return table;
}();

}  // namespace

Result<Decimal> Decimal::checked_add(const Decimal& other) const {
  Decimal out;
  if (add_fast(other, false, out)) return out;
  return add_nonzero(*this, other, false, "addition");
}

Result<Decimal> Decimal::checked_sub(const Decimal& other) const {
  Decimal out;
  if (add_fast(other, true, out)) return out;
  return add_nonzero(*this, other, true, "subtraction");
}

Result<Decimal> Decimal::checked_mul(const Decimal& other) const {
  Decimal out;
  if (mul_fast(other, out)) return out;
  return decimal_general::mul(*this, other);
}

Result<Decimal> decimal_general::add(const Decimal& a, const Decimal& b, bool negate_b) {
  if (b.is_zero()) return a;
  if (a.is_zero()) return negate_b ? b.negated() : b;
  return add_nonzero(a, b, negate_b, negate_b ? "subtraction" : "addition");
}

Result<Decimal> decimal_general::mul(const Decimal& a, const Decimal& b) {
  if (a.is_zero() || b.is_zero()) return Decimal();
  return fit(Wide::product(a.coefficient(), b.coefficient()), a.scale() + b.scale(),
             a.is_negative() != b.is_negative(), "multiplication");
}

Result<Decimal> Decimal::checked_div(const Decimal& other) const {
  if (other.is_zero()) return Error::runtime(RuntimeErrorKind::DivisionByZero, "Division by zero");
  if (is_zero()) return Decimal();
  const bool negative = negative_ != other.negative_;
  const uint128 divisor = other.coefficient();
  const uint128 dividend = coefficient();
  // Fast path: 64-bit operands that divide exactly at the smallest scale.
  if (Ops::fits64(*this) && Ops::fits64(other) && scale_ >= other.scale_) {
    const std::uint64_t x = Ops::low64(*this);
    const std::uint64_t y = Ops::low64(other);
    if (x % y == 0) return Ops::make(x / y, scale_ - other.scale_, negative);
  }
  // Long division: the quotient q at scale s with remainder r, growing digit chunks while
  // the remainder is not zero. With r < divisor, r x 10^chunk stays below 2^128.
  const std::uint32_t chunk = divisor <= UINT64_MAX ? 19 : 9;
  uint128 q = dividend / divisor;
  uint128 r = dividend % divisor;
  int s = static_cast<int>(scale_) - static_cast<int>(other.scale_);
  // Digits up to scale 0 belong to the integer part: they must fit.
  while (s < 0) {
    const std::uint32_t k = std::min<std::uint32_t>(static_cast<std::uint32_t>(-s), 9);
    const uint128 t = r * kPow10[k];
    q = q * kPow10[k] + t / divisor;
    r = t % divisor;
    s += static_cast<int>(k);
    if (q > kMaxCoefficient) return overflow("division");
  }
  if (q > kMaxCoefficient) return overflow("division");
  auto scale = static_cast<std::uint32_t>(s);
  while (r != 0 && scale < kMaxScale) {
    std::uint32_t k = std::min(kMaxScale - scale, chunk);
    while (k > 0 && q + 1 > kGrowthLimit[k])
      --k;
    if (k == 0) {
      // One more digit may still fit, depending on its value.
      const uint128 t = r * 10;
      const uint128 grown = q * 10 + t / divisor;
      if (grown > kMaxCoefficient) break;
      q = grown;
      r = t % divisor;
      ++scale;
      continue;
    }
    const uint128 t = r * kPow10[k];
    q = q * kPow10[k] + t / divisor;
    r = t % divisor;
    scale += k;
    if (r == 0) {
      // Exact within this chunk: its trailing zeros are not part of the smallest scale.
      strip_zeros(q, scale, k - 1);
    }
  }
  if (r != 0 && (r * 10) / divisor >= 5) {
    if (q < kMaxCoefficient) {
      ++q;
    } else {
      // Rounding up would leave the range: round at one digit less.
      if (scale == 0) return overflow("division");
      const bool up = q % 10 >= 5;
      q = q / 10 + (up ? 1 : 0);
      --scale;
    }
  }
  return Ops::make(q, scale, negative);
}

Result<Decimal> Decimal::checked_rem(const Decimal& other) const {
  if (other.is_zero()) return Error::runtime(RuntimeErrorKind::DivisionByZero, "Modulo by zero");
  const std::uint32_t sa = scale_;
  const std::uint32_t sb = other.scale_;
  // Fast path: 64-bit coefficients at the same scale.
  if (sa == sb && Ops::fits64(*this) && Ops::fits64(other)) {
    return Ops::make(Ops::low64(*this) % Ops::low64(other), sa, negative_);
  }
  const uint128 a = coefficient();
  const uint128 b = other.coefficient();
  if (sa <= sb) {
    // (a x 10^d) mod b, taking the power of ten in steps that keep r x 10^k below 2^128.
    uint128 r = a % b;
    for (std::uint32_t d = sb - sa; d > 0 && r != 0;) {
      const std::uint32_t k = std::min<std::uint32_t>(d, 9);
      r = r * kPow10[k] % b;
      d -= k;
    }
    return Ops::make(r, sb, negative_);
  }
  // a mod (b x 10^d); a divisor beyond 128 bits is larger than a.
  const std::uint32_t d = sa - sb;
  const uint128 limit = ~uint128{0} / kPow10[d];
  if (b > limit) return Ops::make(a, sa, negative_);
  return Ops::make(a % (b * kPow10[d]), sa, negative_);
}

namespace {

Error float_error() {
  return Error::runtime(RuntimeErrorKind::InvalidArgument, "cannot convert f64 to Decimal");
}

// 5^0 .. 5^28.
constexpr std::array<uint128, 29> kPow5 = [] {
  std::array<uint128, 29> table{};
  uint128 value = 1;
  for (auto& entry : table) {
    entry = value;
    value *= 5;
  }
  return table;
}();

// The float m x 2^-s (m below 2^53, s >= 1) at scale t <= min(s, 28): its exact digits at
// scale s with those past t dropped one at a time, each drop rounding half up the
// coefficient the one before left. The L = s - t dropped digits are rem x 5^L for the low L
// bits rem of m x 5^t (below 2^119); dropping them one by one rounds up exactly when they
// read as a run of 4s and then a digit of 5 or more, i.e. when 9 x rem >= 4 x 2^L.
uint128 float_coefficient_at(std::uint64_t m, std::uint32_t s, std::uint32_t t) {
  // 5^27 is the last power below 2^64: a 64 x 64-bit product up to there.
  const uint128 n =
      t < 28 ? uint128{m} * static_cast<std::uint64_t>(kPow5[t]) : uint128{m} * kPow5[t];
  const std::uint32_t dropped = s - t;
  if (dropped == 0) return n;
  if (dropped >= 120) return 0;  // n < 2^119: nothing left, and 9n < 2^122 never rounds up
  const uint128 rem = n & ((uint128{1} << dropped) - 1);
  return (n >> dropped) + (9 * rem >= (uint128{1} << (dropped + 2)) ? 1 : 0);
}

// Removes trailing zero digits from a coefficient below 10^16, at most `scale` of them,
// lowering `scale` by as many (8, 4, 2 and 1 digits in turn, by constant divisors).
void strip_float_zeros(std::uint64_t& c, std::uint32_t& scale) {
  if (scale >= 8 && c % 100'000'000 == 0) {
    c /= 100'000'000;
    scale -= 8;
  }
  if (scale >= 4 && c % 10'000 == 0) {
    c /= 10'000;
    scale -= 4;
  }
  if (scale >= 2 && c % 100 == 0) {
    c /= 100;
    scale -= 2;
  }
  if (scale >= 1 && c % 10 == 0) {
    c /= 10;
    scale -= 1;
  }
}

}  // namespace

Result<Decimal> Decimal::from_double(double value) {
  if (!std::isfinite(value)) return float_error();
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return Ops::make(0, 0, negative);
  if (magnitude >= 0x1p96) return float_error();

  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto exponent_field = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (exponent_field != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = exponent_field - 1075;
  }
  // magnitude = mantissa x 2^exponent
  if (exponent >= 0) return Ops::make(uint128{mantissa} << exponent, 0, negative);
  auto exact_scale = static_cast<std::uint32_t>(-exponent);
  const auto twos = std::min<std::uint32_t>(std::countr_zero(mantissa), exact_scale);
  mantissa >>= twos;
  exact_scale -= twos;
  if (exact_scale == 0) return Ops::make(mantissa, 0, negative);

  // Digits are dropped one at a time, each rounding half up: first down to 28 fraction
  // digits, then while the coefficient is 2^52 or more. Fewer fraction digits never give a
  // larger coefficient, so the result is the coefficient at the largest scale t <= top that
  // is below 2^52 (or at scale 0). The magnitude is below 2^(length - s), which puts t near
  // (52 - length + s) x log10(2); the steps below settle it.
  constexpr uint128 kPrecisionLimit = uint128{1} << 52;
  const std::uint32_t top = std::min(exact_scale, kMaxScale);
  const auto length = static_cast<std::uint32_t>(64 - std::countl_zero(mantissa));
  std::uint32_t scale = std::min<std::uint32_t>(top, (52 - length + exact_scale) * 30103 / 100000);
  uint128 coefficient = float_coefficient_at(mantissa, exact_scale, scale);
  while (coefficient >= kPrecisionLimit && scale > 0) {
    --scale;
    coefficient = float_coefficient_at(mantissa, exact_scale, scale);
  }
  // One more digit rounds half up to `coefficient`, so it is at least 10 x coefficient - 5.
  while (scale < top && 10 * coefficient < kPrecisionLimit + 5) {
    const uint128 finer = float_coefficient_at(mantissa, exact_scale, scale + 1);
    if (finer >= kPrecisionLimit) break;
    coefficient = finer;
    ++scale;
  }
  if (coefficient == 0) return Ops::make(0, 0, negative);
  // Below 2^53 here: the magnitude is below 2^53 (it has a fraction) and scale 0 rounds it
  // at most up to 2^53.
  auto digits = static_cast<std::uint64_t>(coefficient);
  strip_float_zeros(digits, scale);
  return Ops::make(digits, scale, negative);
}

}  // namespace korvel
