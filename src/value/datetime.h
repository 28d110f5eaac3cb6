// datetime.h: DateTime, a UTC instant with nanosecond resolution on the proleptic Gregorian
// calendar, years -262143 to 262142. Reads RFC 3339 text (offset applied, then dropped) and
// writes it in UTC with the offset "+00:00". Failures are Error values.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/result.h"

namespace korvel {

// Calendar fields of an instant in some offset; month 1-12, day 1-31.
struct CivilTime {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  std::uint32_t nanosecond = 0;
};

// Proleptic Gregorian calendar helpers on 64-bit integers (month 1-12, day 1-31).
// Days since 1970-01-01 of the date y-m-d.
std::int64_t civil_days_from_date(std::int64_t year, std::uint32_t month, std::uint32_t day);
bool civil_is_leap_year(std::int64_t year);
std::uint32_t civil_days_in_month(std::int64_t year, std::uint32_t month);

class DateTime {
 public:
  static constexpr std::int32_t kMinYear = -262143;
  static constexpr std::int32_t kMaxYear = 262142;
  // The first and last whole seconds of that range, counted from the epoch.
  static constexpr std::int64_t kMinUnixSeconds = -8'334'601'228'800;  // -262143-01-01T00:00:00
  static constexpr std::int64_t kMaxUnixSeconds = 8'210'266'876'799;   // +262142-12-31T23:59:59

  // 1970-01-01T00:00:00Z.
  constexpr DateTime() = default;

  // The instant `seconds` + `nanos` after the epoch; fails outside the year range or when
  // nanos is 1e9 or more.
  static Result<DateTime> from_unix(std::int64_t seconds, std::uint32_t nanos);
  static Result<DateTime> from_unix_millis(std::int64_t millis);

  // The instant whose calendar fields at `offset_seconds` east of UTC are `civil`; fails for
  // an impossible date or time, or outside the year range.
  static Result<DateTime> from_civil(const CivilTime& civil, std::int32_t offset_seconds = 0);

  // RFC 3339: date, separator T, t or space, time with an optional fraction of up to 9
  // digits, then Z, z or a signed hh:mm offset (required). Converted to UTC.
  static Result<DateTime> parse_rfc3339(std::string_view text);
  // As parse_rfc3339, and also reads the wider years that to_string writes: a sign and 4 to
  // 6 digits (-0001, +10000), so every text form reads back to the same instant.
  static Result<DateTime> parse_text_form(std::string_view text);

  std::int64_t unix_seconds() const { return seconds_; }
  std::uint32_t nanos() const { return nanos_; }
  // Milliseconds since the epoch, rounded toward negative infinity.
  std::int64_t unix_millis() const;

  // Calendar fields in UTC, or at `offset_seconds` east of UTC.
  CivilTime to_civil(std::int32_t offset_seconds = 0) const;

  // Text form: YYYY-MM-DDTHH:MM:SS, a fraction of 3, 6 or 9 digits only when non-zero, then
  // "+00:00". Years outside 0 to 9999 carry a sign and at least four digits.
  std::string to_string() const;
  void append_to(std::string& out) const;

  friend bool operator==(const DateTime&, const DateTime&) = default;
  friend auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  DateTime(std::int64_t seconds, std::uint32_t nanos) : seconds_(seconds), nanos_(nanos) {}

  std::int64_t seconds_ = 0;  // since 1970-01-01T00:00:00Z
  std::uint32_t nanos_ = 0;   // 0 to 999'999'999
};

}  // namespace korvel
