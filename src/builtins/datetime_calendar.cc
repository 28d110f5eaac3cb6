// datetime_calendar.cc: unit arithmetic on the UTC calendar. Fixed-length units work on
// 128-bit nanosecond counts, so no amount of a 64-bit range can overflow before the range
// check; years and months use the calendar fields.
#include "builtins/datetime_calendar.h"

#include <optional>

namespace korvel::builtins {
namespace {

// A GCC and Clang extension type. Seconds times 10^9, and any 64-bit amount times a day's
// 8.64×10^13 nanoseconds, stay far below its range.
__extension__ typedef __int128 int128;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// The length of a unit that has one, in nanoseconds.
std::optional<std::int64_t> fixed_length_nanos(TimeUnit unit) {
  // Years and months have no fixed length. add_time sends them to the calendar code, and diff_time
  // turns them into an InternalError.
  switch (unit) {
    case TimeUnit::Year:
    case TimeUnit::Month:
      return std::nullopt;
    case TimeUnit::Day:
      return 86'400 * kNanosPerSecond;
    case TimeUnit::Hour:
      return 3'600 * kNanosPerSecond;
    case TimeUnit::Minute:
      return 60 * kNanosPerSecond;
    case TimeUnit::Second:
      return kNanosPerSecond;
    case TimeUnit::Millisecond:
      return 1'000'000;
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

int128 total_nanos(const DateTime& t) {
  // Seconds are widened before the multiply, and the nanosecond part is added as it is. For
  // example, -1 s with 500,000,000 ns gives -500,000,000.
  return int128{t.unix_seconds()} * kNanosPerSecond + t.nanos();
}

// Division rounded toward negative infinity. C++ truncates, so one is taken off when a remainder
// exists and the signs differ: -1,500,000,000 / 10^9 gives -2, not -1.
int128 floor_div(int128 a, int128 b) {
  const int128 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The instant `nanos` after the epoch, or `failure` outside the range.
Result<DateTime> from_total_nanos(int128 nanos, const Error& failure) {
  // Flooring keeps the nanosecond remainder in 0 to 999,999,999, so -1,500,000,000 ns splits into
  // -2 s and 500,000,000 ns.
  const int128 seconds = floor_div(nanos, kNanosPerSecond);
  // The 128-bit value is checked first, so the casts below cannot wrap.
  if (seconds < DateTime::kMinUnixSeconds || seconds > DateTime::kMaxUnixSeconds) return failure;
  Result<DateTime> result =
      DateTime::from_unix(static_cast<std::int64_t>(seconds),
                          static_cast<std::uint32_t>(nanos - seconds * kNanosPerSecond));
  // Any refusal by from_unix is reported as the caller's error.
  if (!result.ok()) return failure;
  return result;
}

Error invalid(const char* message) {
  return Error::runtime(RuntimeErrorKind::InvalidArgument, message);
}

bool year_in_range(std::int64_t year) {
  return year >= DateTime::kMinYear && year <= DateTime::kMaxYear;
}

// `civil` with the year `year` (days and times kept), or nothing when that date does not
// exist or leaves the range.
std::optional<CivilTime> with_year_month(CivilTime civil, std::int64_t year, std::uint32_t month) {
  // There is no clamping: January 31 moved to February 2023 fails because 31 exceeds 28. The year
  // is checked first, so civil_days_in_month only sees years in range.
  if (!year_in_range(year) || civil.day > civil_days_in_month(year, month)) return std::nullopt;
  civil.year = static_cast<std::int32_t>(year);
  civil.month = month;
  return civil;
}

Result<DateTime> add_years(const DateTime& instant, std::int64_t amount) {
  const CivilTime civil = instant.to_civil();
  std::int64_t year = 0;
  // The year is summed in 64 bits with an overflow check. February 29, 2024 plus one year fails,
  // because February 2025 has 28 days.
  if (__builtin_add_overflow(std::int64_t{civil.year}, amount, &year))
    return invalid("Invalid year");
  auto moved = with_year_month(civil, year, civil.month);
  if (!moved) return invalid("Invalid year");
  Result<DateTime> result = DateTime::from_civil(*moved);
  if (!result.ok()) return invalid("Invalid year");
  return result;
}

// Sets the year first and then the month, as two steps that each must give a real date.
Result<DateTime> add_months(const DateTime& instant, std::int64_t amount) {
  const CivilTime civil = instant.to_civil();
  std::int64_t total = 0;
  if (__builtin_add_overflow(std::int64_t{civil.month} - 1, amount, &total)) {
    return invalid("Invalid month");
  }
  // Floor division by 12 without negating `total`, which could overflow at the 64-bit minimum: -1
  // gives -1, -12 gives -1, and -13 gives -2.
  const std::int64_t years = total >= 0 ? total / 12 : -((-(total + 1)) / 12) - 1;
  const std::int64_t remainder = total % 12;  // years * 12 could overflow
  // The truncated remainder is shifted into 0 to 11 and made one-based. For example, -13 % 12 is
  // -1, giving month 12 of the year two back.
  const auto month = static_cast<std::uint32_t>((remainder < 0 ? remainder + 12 : remainder) + 1);
  std::int64_t year = 0;
  if (__builtin_add_overflow(std::int64_t{civil.year}, years, &year))
    return invalid("Invalid month");
  // The year is set while the old month is kept. So February 29, 2024 plus 13 months fails at
  // February 2025, even though March 29, 2025 exists.
  auto year_set = with_year_month(civil, year, civil.month);
  if (!year_set) return invalid("Invalid month");
  auto month_set = with_year_month(*year_set, year, month);
  if (!month_set) return invalid("Invalid month");
  Result<DateTime> result = DateTime::from_civil(*month_set);
  if (!result.ok()) return invalid("Invalid month");
  return result;
}

// The instant of `civil`, or "Invalid datetime".
Result<DateTime> civil_instant(const CivilTime& civil) {
  Result<DateTime> result = DateTime::from_civil(civil);
  if (!result.ok()) return invalid("Invalid datetime");
  return result;
}

}  // namespace

Result<DateTime> add_time(const DateTime& instant, std::int64_t amount, TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Year:
      return add_years(instant, amount);
    case TimeUnit::Month:
      return add_months(instant, amount);
    case TimeUnit::Day:
    case TimeUnit::Hour:
    case TimeUnit::Minute:
    case TimeUnit::Second:
    case TimeUnit::Millisecond:
      break;
  }
  // Every unit that reaches here has a fixed length; one day is 8.64×10^13 nanoseconds.
  const int128 nanos = total_nanos(instant) + int128{amount} * *fixed_length_nanos(unit);
  return from_total_nanos(nanos,
                          Error::runtime(RuntimeErrorKind::InvalidArgument,
                                         "Datetime out of range: the result is outside the years " +
                                             std::to_string(DateTime::kMinYear) + " to " +
                                             std::to_string(DateTime::kMaxYear)));
}

// Integer division truncates toward zero: instants 90 minutes apart give 1 hour, and -90 minutes
// gives -1.
Result<std::int64_t> diff_time(const DateTime& first, const DateTime& second, TimeUnit unit) {
  const std::optional<std::int64_t> length = fixed_length_nanos(unit);
  // The Duration table names neither years nor months, so diffTime's unit names do not lead here.
  if (!length) return Error::runtime(RuntimeErrorKind::InternalError, "no fixed unit length");
  // The whole range spans below 2^80 nanoseconds: the quotient fits in 64 bits.
  return static_cast<std::int64_t>((total_nanos(first) - total_nanos(second)) / *length);
}

Result<DateTime> start_of(const DateTime& instant, TimeUnit unit) {
  CivilTime c = instant.to_civil();
  // Each case clears its own field and falls through to clear all finer ones, so Year yields
  // January 1 at 00:00:00.000000000.
  switch (unit) {
    case TimeUnit::Year:
      c.month = 1;
      [[fallthrough]];
    case TimeUnit::Month:
      c.day = 1;
      [[fallthrough]];
    case TimeUnit::Day:
      c.hour = 0;
      [[fallthrough]];
    case TimeUnit::Hour:
      c.minute = 0;
      [[fallthrough]];
    case TimeUnit::Minute:
      c.second = 0;
      [[fallthrough]];
    case TimeUnit::Second:
      c.nanosecond = 0;
      break;
    case TimeUnit::Millisecond:
      // Keeps whole milliseconds, so 123,456,789 ns becomes 123,000,000.
      c.nanosecond -= c.nanosecond % 1'000'000;
      break;
  }
  return civil_instant(c);
}

Result<DateTime> end_of(const DateTime& instant, TimeUnit unit) {
  CivilTime c = instant.to_civil();
  // Each field is set to its largest value, down to the last nanosecond of the unit.
  switch (unit) {
    case TimeUnit::Year:
      c.month = 12;
      [[fallthrough]];
    case TimeUnit::Month:
      // Uses the month already in `c`, which the Year case has set to 12.
      c.day = civil_days_in_month(c.year, c.month);
      [[fallthrough]];
    case TimeUnit::Day:
      c.hour = 23;
      [[fallthrough]];
    case TimeUnit::Hour:
      c.minute = 59;
      [[fallthrough]];
    case TimeUnit::Minute:
      c.second = 59;
      [[fallthrough]];
    case TimeUnit::Second:
      c.nanosecond = 999'999'999;
      break;
    case TimeUnit::Millisecond:
      // Fills to the end of the millisecond, so 123,456,789 ns becomes 123,999,999.
      c.nanosecond += 999'999 - c.nanosecond % 1'000'000;
      break;
  }
  return civil_instant(c);
}

bool same_up_to(const DateTime& a, const DateTime& b, TimeUnit unit) {
  const CivilTime x = a.to_civil();
  const CivilTime y = b.to_civil();
  // Starting at the given unit, each case compares its field and falls through to every coarser
  // one, ending at the year. For example, Day compares day, month and year.
  switch (unit) {
    case TimeUnit::Millisecond:
      if (x.nanosecond / 1'000'000 != y.nanosecond / 1'000'000) return false;
      [[fallthrough]];
    case TimeUnit::Second:
      if (x.second != y.second) return false;
      [[fallthrough]];
    case TimeUnit::Minute:
      if (x.minute != y.minute) return false;
      [[fallthrough]];
    case TimeUnit::Hour:
      if (x.hour != y.hour) return false;
      [[fallthrough]];
    case TimeUnit::Day:
      if (x.day != y.day) return false;
      [[fallthrough]];
    case TimeUnit::Month:
      if (x.month != y.month) return false;
      [[fallthrough]];
    case TimeUnit::Year:
      return x.year == y.year;
  }
  return false;
}

}  // namespace korvel::builtins
