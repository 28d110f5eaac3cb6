// datetime_parse.cc: the four forms of parseDate. The relaxed form is RFC 3339 with white
// space allowed before the offset and the offsets "UTC" (any letter case) and +hhmm. The
// patterns "%Y-%m-%dT%H:%M:%S" and "%Y-%m-%d" read fields as strftime-style parsing does: a
// year of 1 to 6 digits with an optional sign, other fields of 1 or 2 digits.
#include "builtins/datetime_parse.h"

#include <cstdint>

namespace korvel::builtins {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A left-to-right cursor over the text; every read fails without moving on a mismatch.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  std::size_t pos() const { return pos_; }
  std::string_view rest() const { return text_.substr(pos_); }
  void advance(std::size_t n) { pos_ += n; }

  // Reads between `min` and `max` digits.
  std::optional<std::uint32_t> digits(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    std::uint32_t value = 0;
    while (n < max && pos_ + n < text_.size() && is_digit(text_[pos_ + n])) {
      value = value * 10 + static_cast<std::uint32_t>(text_[pos_ + n] - '0');
      ++n;
    }
    if (n < min) return std::nullopt;
    pos_ += n;
    return value;
  }

  bool one_of(std::string_view accepted) {
    if (pos_ < text_.size() && accepted.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads the time after the date in the RFC 3339 layout (hh:mm:ss with an optional
// fraction of 1 to 9 digits).
bool read_rfc3339_time(Cursor& in, CivilTime& civil) {
  auto hour = in.digits(2, 2);
  if (!hour || !in.one_of(":")) return false;
  auto minute = in.digits(2, 2);
  if (!minute || !in.one_of(":")) return false;
  auto second = in.digits(2, 2);
  if (!second) return false;
  civil.hour = *hour;
  civil.minute = *minute;
  civil.second = *second;
  if (in.one_of(".")) {
    const std::size_t start = in.pos();
    auto fraction = in.digits(1, 9);
    if (!fraction || is_digit(in.peek())) return false;
    std::uint32_t nanos = *fraction;
    for (std::size_t n = in.pos() - start; n < 9; ++n)
      nanos *= 10;
    civil.nanosecond = nanos;
  }
  return true;
}

// Reads the offset of the relaxed form: Z, z, UTC in any case, +hh:mm or +hhmm.
std::optional<std::int32_t> read_relaxed_offset(Cursor& in) {
  if (in.one_of("Zz")) return 0;
  const std::string_view rest = in.rest();
  if (rest.size() >= 3 && ascii_lower(rest[0]) == 'u' && ascii_lower(rest[1]) == 't' &&
      ascii_lower(rest[2]) == 'c') {
    in.advance(3);
    return 0;
  }
  const char sign = in.peek();
  if (!in.one_of("+-")) return std::nullopt;
  auto hours = in.digits(2, 2);
  if (!hours) return std::nullopt;
  in.one_of(":");
  auto minutes = in.digits(2, 2);
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const auto offset = static_cast<std::int32_t>(*hours * 3600 + *minutes * 60);
  return sign == '-' ? -offset : offset;
}

// Form 2: the relaxed RFC 3339 form.
std::optional<DateTime> parse_relaxed(std::string_view text) {
  Cursor in(text);
  CivilTime civil;
  auto year = in.digits(4, 4);
  if (!year || !in.one_of("-")) return std::nullopt;
  auto month = in.digits(2, 2);
  if (!month || !in.one_of("-")) return std::nullopt;
  auto day = in.digits(2, 2);
  if (!day || !in.one_of("Tt ")) return std::nullopt;
  civil.year = static_cast<std::int32_t>(*year);
  civil.month = *month;
  civil.day = *day;
  if (!read_rfc3339_time(in, civil)) return std::nullopt;
  while (is_space(in.peek()))
    in.advance(1);
  auto offset = read_relaxed_offset(in);
  if (!offset || !in.at_end()) return std::nullopt;
  Result<DateTime> result = DateTime::from_civil(civil, *offset);
  if (!result.ok()) return std::nullopt;
  return *result;
}

// Reads a strftime-style %Y: an optional sign and 1 to 6 digits.
std::optional<std::int32_t> read_pattern_year(Cursor& in) {
  const bool negative = in.peek() == '-';
  if (in.peek() == '+' || negative) in.advance(1);
  auto digits = in.digits(1, 6);
  if (!digits) return std::nullopt;
  const auto year = static_cast<std::int32_t>(*digits);
  return negative ? -year : year;
}

// Forms 3 and 4: "%Y-%m-%d", followed by "T%H:%M:%S" when `with_time`; taken as UTC.
std::optional<DateTime> parse_pattern(std::string_view text, bool with_time) {
  Cursor in(text);
  CivilTime civil;
  auto year = read_pattern_year(in);
  if (!year || !in.one_of("-")) return std::nullopt;
  auto month = in.digits(1, 2);
  if (!month || !in.one_of("-")) return std::nullopt;
  auto day = in.digits(1, 2);
  if (!day) return std::nullopt;
  civil.year = *year;
  civil.month = *month;
  civil.day = *day;
  if (with_time) {
    if (!in.one_of("T")) return std::nullopt;
    auto hour = in.digits(1, 2);
    if (!hour || !in.one_of(":")) return std::nullopt;
    auto minute = in.digits(1, 2);
    if (!minute || !in.one_of(":")) return std::nullopt;
    auto second = in.digits(1, 2);
    if (!second) return std::nullopt;
    civil.hour = *hour;
    civil.minute = *minute;
    civil.second = *second;
  }
  if (!in.at_end()) return std::nullopt;
  Result<DateTime> result = DateTime::from_civil(civil);
  if (!result.ok()) return std::nullopt;
  return *result;
}

// `count` digits from byte `at` of `text`, or nothing when one of them is not a digit.
std::optional<std::uint32_t> fixed_digits(std::string_view text, std::size_t at,
                                          std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<DateTime> parse_common_rfc3339(std::string_view text) {
  constexpr std::size_t kFractionAt = 19;  // after "YYYY-MM-DDTHH:MM:SS"
  if (text.size() < kFractionAt + 1 || text[4] != '-' || text[7] != '-' || text[13] != ':' ||
      text[16] != ':' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) {
    return std::nullopt;
  }
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2);
  const auto minute = fixed_digits(text, 14, 2);
  const auto second = fixed_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  CivilTime civil;
  civil.year = static_cast<std::int32_t>(*year);
  civil.month = *month;
  civil.day = *day;
  civil.hour = *hour;
  civil.minute = *minute;
  civil.second = *second;
  std::size_t at = kFractionAt;
  if (text[at] == '.') {
    const std::size_t start = ++at;
    std::uint32_t nanos = 0;
    while (at < text.size() && is_digit(text[at]) && at - start < 9)
      nanos = nanos * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    if (at == start || (at < text.size() && is_digit(text[at]))) return std::nullopt;
    for (std::size_t n = at - start; n < 9; ++n)
      nanos *= 10;
    civil.nanosecond = nanos;
  }
  const std::string_view zone = text.substr(at);
  std::int32_t offset = 0;
  if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto hours = fixed_digits(zone, 1, 2);
    const auto minutes = fixed_digits(zone, 4, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    offset = static_cast<std::int32_t>(*hours * 3600 + *minutes * 60) * (zone[0] == '-' ? -1 : 1);
  } else if (zone.size() != 1 || (zone[0] != 'Z' && zone[0] != 'z')) {
    return std::nullopt;
  }
  Result<DateTime> result = DateTime::from_civil(civil, offset);
  if (!result.ok()) return std::nullopt;
  return *result;
}

std::optional<DateTime> parse_date_text(std::string_view text) {
  // Fast path: the common RFC 3339 layout, read as the strict reader reads it.
  if (auto common = parse_common_rfc3339(text)) return common;
  if (Result<DateTime> strict = DateTime::parse_rfc3339(text); strict.ok()) return *strict;
  if (auto relaxed = parse_relaxed(text)) return relaxed;
  if (auto date_time = parse_pattern(text, true)) return date_time;
  return parse_pattern(text, false);
}

}  // namespace korvel::builtins
