// datetime.cc: calendar arithmetic, RFC 3339 reading and the UTC text form of DateTime.
// The civil-date conversions are Howard Hinnant's days_from_civil / civil_from_days
// algorithms on 64-bit integers: date::year holds only 16 bits, too few for this year range.
#include "value/datetime.h"

#include <array>
#include <cstddef>

namespace korvel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// Days since 1970-01-01 of the proleptic Gregorian date y-m-d (m 1-12, d 1-31).
constexpr std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  // Moving January and February into the previous year makes each computed year run from March 1,
  // so the leap day falls at its end. For example, 2000-02-29 becomes day 365 of year 1999.
  y -= m <= 2 ? 1 : 0;
  // This floors the 400-year era for negative years. For y = -1 it gives (-1 - 399) / 400 = -1,
  // where plain truncation would give 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;                                    // [0, 399]
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  // Tracing 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 x 146097 +
  // 135080 = 719468. Subtracting that constant puts the epoch at day 0.
  return era * 146'097 + doe - 719'468;
}

// The year stays 64-bit here. It is narrowed to int32 only when copied into CivilTime.
struct CivilDate {
  std::int64_t year;
  std::uint32_t month;
  std::uint32_t day;
};

// The proleptic Gregorian date `days` after 1970-01-01.
constexpr CivilDate civil_from_days(std::int64_t days) {
  days += 719'468;
  // This floors the era in the same way as days_from_civil, using 146096 = 146097 - 1 as the
  // adjustment for negative day counts.
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const std::int64_t doe = days - era * 146'097;                                    // [0, 146096]
  // The three divisions remove the leap days counted so far, so the last day of an era stays in
  // year 399. For doe 146096: 146096 - 100 + 4 - 1 = 145999, and 145999 / 365 = 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146'096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                 // [0, 365]
  // mp counts months from March. doy 0 gives mp 0 (March), and doy 365 gives 1827 / 153 = 11
  // (February).
  const std::int64_t mp = (5 * doy + 2) / 153;                                      // [0, 11]
  const auto day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 add the year back, which undoes the shift made at the top of days_from_civil.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool is_leap(std::int64_t y) {
  // C++ remainders truncate toward zero, so negative years still test correctly. For example, -4 %
  // 4 and -400 % 400 are both 0.
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

constexpr std::uint32_t days_in_month(std::int64_t y, std::uint32_t m) {
  constexpr std::array<std::uint8_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1-12 because it indexes kDays[m - 1]. civil_problem checks the month before it calls
  // this.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // This turns truncating division into floor division. floor_div(-1, 86400) is -1, not 0, which
  // puts second -1 on 1969-12-31.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr std::int64_t kMinSeconds = days_from_civil(DateTime::kMinYear, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kMaxSeconds =
    days_from_civil(DateTime::kMaxYear, 12, 31) * kSecondsPerDay + kSecondsPerDay - 1;
// These asserts tie the hand-written header constants to the calendar arithmetic at compile time.
static_assert(kMinSeconds == DateTime::kMinUnixSeconds);
static_assert(kMaxSeconds == DateTime::kMaxUnixSeconds);
static_assert(civil_from_days(days_from_civil(0, 2, 29)).day == 29);
static_assert(civil_from_days(-1).year == 1969 && civil_from_days(-1).day == 31);

bool in_range(std::int64_t seconds) {
  return seconds >= kMinSeconds && seconds <= kMaxSeconds;
}

Error out_of_range(std::int64_t seconds) {
  return Error::runtime(RuntimeErrorKind::InvalidArgument,
                        "datetime out of range: " + std::to_string(seconds) +
                            " seconds since the epoch (years " +
                            std::to_string(DateTime::kMinYear) + " to " +
                            std::to_string(DateTime::kMaxYear) + " are supported)");
}

// Checks calendar fields; returns the problem, or an empty string when they are valid.
std::string civil_problem(std::int64_t year, std::uint32_t month, std::uint32_t day,
                          std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                          std::uint32_t nanosecond) {
  // The month is checked first because the day check indexes by month. Second 60 is rejected, so
  // leap seconds are not accepted.
  if (month < 1 || month > 12) return "month " + std::to_string(month) + " is not in 1-12";
  if (day < 1 || day > days_in_month(year, month)) {
    return "day " + std::to_string(day) + " does not exist in month " + std::to_string(month) +
           " of year " + std::to_string(year);
  }
  if (hour > 23) return "hour " + std::to_string(hour) + " is not in 0-23";
  if (minute > 59) return "minute " + std::to_string(minute) + " is not in 0-59";
  if (second > 59) return "second " + std::to_string(second) + " is not in 0-59";
  if (nanosecond >= kNanosPerSecond) {
    return "nanosecond " + std::to_string(nanosecond) + " is not in 0-999999999";
  }
  return {};
}

// A left-to-right reader of the fixed RFC 3339 layout; the first problem found is kept.
class Rfc3339Reader {
 public:
  // Only a view of the text is kept, so the text must outlive the reader.
  explicit Rfc3339Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  bool failed() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }
  // Later failures are ignored, so the reported problem is always the earliest one.
  void fail(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
  }

  // Reads exactly `count` decimal digits naming `what`.
  std::uint32_t digits(std::size_t count, const char* what) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // After a failure this returns 0 without consuming anything. That lets parse call each step
      // in order without checking in between.
      if (failed()) return 0;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) {
        fail(std::string("expected ") + std::to_string(count) + "-digit " + what + " at " +
             where());
        return 0;
      }
      value = value * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
    }
    return value;
  }

  // Reads one character that must be in `accepted`; returns it, or 0 after a failure.
  char one_of(std::string_view accepted, const char* what) {
    if (failed()) return 0;
    if (pos_ < text_.size() && accepted.find(text_[pos_]) != std::string_view::npos) {
      return text_[pos_++];
    }
    fail(std::string("expected ") + what + " at " + where());
    return 0;
  }

  // Reads a sign and 4 to 6 digits when `signed_years` and the text starts with a sign,
  // otherwise exactly 4 digits.
  std::int64_t year(bool signed_years) {
    // The sign test reads text_[0] but then consumes at pos_. The two agree only when this is the
    // first read, which is how parse calls it.
    if (!signed_years || text_.empty() || (text_[0] != '+' && text_[0] != '-')) {
      return digits(4, "year");
    }
    const bool negative = text_[pos_++] == '-';
    std::int64_t value = digits(4, "year");
    // At most two extra digits are read, for 4 to 6 in total. For example, "+262142" reads 262142.
    for (int extra = 0; extra < 2 && pos_ < text_.size() && is_digit(text_[pos_]); ++extra) {
      value = value * 10 + (text_[pos_++] - '0');
    }
    return negative ? -value : value;
  }

  // Reads '.' and 1 to 9 digits when present; returns the fraction in nanoseconds.
  std::uint32_t fraction() {
    if (failed() || pos_ >= text_.size() || text_[pos_] != '.') return 0;
    ++pos_;
    const std::size_t start = pos_;
    std::uint32_t nanos = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      // A tenth digit fails here rather than being rounded.
      if (pos_ - start == 9) {
        fail("fraction of a second has more than 9 digits");
        return 0;
      }
      nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
    }
    if (pos_ == start) {
      fail("expected a digit after the decimal point at " + where());
      return 0;
    }
    // This scales the fraction to nanoseconds. ".5" reads 5, and multiplying by 10^8 gives
    // 500000000.
    for (std::size_t n = pos_ - start; n < 9; ++n)
      nanos *= 10;
    return nanos;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  std::string where() const {
    return pos_ < text_.size() ? "offset " + std::to_string(pos_) : "the end of the text";
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string problem_;
};

Error invalid_text(std::string_view text, const std::string& problem) {
  std::string message = "invalid RFC 3339 date-time '";
  message.append(text);
  message += "': ";
  message += problem;
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

// Writes `value` with at least `width` digits into `out`.
void append_padded(std::string& out, std::uint64_t value, int width) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < width)
    buffer[n++] = '0';
  while (n > 0)
    out.push_back(buffer[--n]);
}

}  // namespace

std::int64_t civil_days_from_date(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  return days_from_civil(year, month, day);
}

bool civil_is_leap_year(std::int64_t year) {
  return is_leap(year);
}

std::uint32_t civil_days_in_month(std::int64_t year, std::uint32_t month) {
  return days_in_month(year, month);
}

Result<DateTime> DateTime::from_unix(std::int64_t seconds, std::uint32_t nanos) {
  // Nanoseconds are checked before the range, so a bad fraction is reported even for an
  // out-of-range second.
  if (nanos >= kNanosPerSecond) {
    return Error::runtime(RuntimeErrorKind::InvalidArgument,
                          "nanoseconds " + std::to_string(nanos) + " are not in 0-999999999");
  }
  if (!in_range(seconds)) return out_of_range(seconds);
  return DateTime(seconds, nanos);
}

Result<DateTime> DateTime::from_unix_millis(std::int64_t millis) {
  // For millis -1: seconds is -1, rest -1 becomes 999, and nanos is 999000000. That gives
  // 1969-12-31T23:59:59.999.
  const std::int64_t seconds = floor_div(millis, 1000);
  std::int64_t rest = millis % 1000;  // seconds * 1000 could overflow at the int64 ends
  if (rest < 0) rest += 1000;
  const auto nanos = static_cast<std::uint32_t>(rest) * 1'000'000U;
  return from_unix(seconds, nanos);
}

Result<DateTime> DateTime::from_civil(const CivilTime& civil, std::int32_t offset_seconds) {
  // Validation comes first so that days_from_civil only sees real dates and months.
  std::string problem = civil_problem(civil.year, civil.month, civil.day, civil.hour, civil.minute,
                                      civil.second, civil.nanosecond);
  if (!problem.empty()) {
    return Error::runtime(RuntimeErrorKind::InvalidArgument, "invalid date-time: " + problem);
  }
  // int32 years and offsets keep this far inside int64.
  const std::int64_t seconds =
      days_from_civil(civil.year, civil.month, civil.day) * kSecondsPerDay + civil.hour * 3600 +
      civil.minute * 60 + civil.second - offset_seconds;
  // The offset can push a valid civil time past either end. An example is the last second of the
  // maximum year with a negative offset.
  if (!in_range(seconds)) return out_of_range(seconds);
  return DateTime(seconds, civil.nanosecond);
}

namespace {

// Reads the RFC 3339 layout; `signed_years` also admits the text form's wider years.
Result<DateTime> parse(std::string_view text, bool signed_years) {
  Rfc3339Reader in(text);
  CivilTime civil;
  // At most 6 digits are read, so the year fits int32.
  civil.year = static_cast<std::int32_t>(in.year(signed_years));
  in.one_of("-", "'-' after the year");
  civil.month = in.digits(2, "month");
  in.one_of("-", "'-' after the month");
  civil.day = in.digits(2, "day");
  in.one_of("Tt ", "'T', 't' or ' ' between date and time");
  civil.hour = in.digits(2, "hour");
  in.one_of(":", "':' after the hour");
  civil.minute = in.digits(2, "minute");
  in.one_of(":", "':' after the minute");
  civil.second = in.digits(2, "second");
  civil.nanosecond = in.fraction();
  std::int32_t offset = 0;
  const char zone = in.one_of("Zz+-", "an offset ('Z' or +hh:mm or -hh:mm)");
  if (zone == '+' || zone == '-') {
    const std::uint32_t hours = in.digits(2, "offset hour");
    in.one_of(":", "':' in the offset");
    const std::uint32_t minutes = in.digits(2, "offset minute");
    // The offset fields are range-checked only when reading succeeded, so a layout error stays the
    // reported problem.
    if (!in.failed() && hours > 23) {
      in.fail("offset hour " + std::to_string(hours) + " is not in 0-23");
    }
    if (!in.failed() && minutes > 59) {
      in.fail("offset minute " + std::to_string(minutes) + " is not in 0-59");
    }
    // "+05:30" gives 19800 seconds. from_civil subtracts this, so 12:00+05:30 becomes 06:30 UTC.
    offset = static_cast<std::int32_t>(hours * 3600 + minutes * 60) * (zone == '-' ? -1 : 1);
  }
  if (!in.failed() && !in.at_end()) in.fail("unexpected text after the offset");
  if (in.failed()) return invalid_text(text, in.problem());
  // This check runs here so that a calendar error names the original text. Once it passes, only a
  // range failure can come back from from_civil.
  std::string problem = civil_problem(civil.year, civil.month, civil.day, civil.hour, civil.minute,
                                      civil.second, civil.nanosecond);
  if (!problem.empty()) return invalid_text(text, problem);
  Result<DateTime> result = DateTime::from_civil(civil, offset);
  if (!result.ok()) return invalid_text(text, std::string(result.error().message()));
  return result;
}

}  // namespace

Result<DateTime> DateTime::parse_rfc3339(std::string_view text) {
  return parse(text, false);
}

Result<DateTime> DateTime::parse_text_form(std::string_view text) {
  return parse(text, true);
}

// For half a second before the epoch, seconds_ is -1 and nanos_ is 500000000, which gives -1000 +
// 500 = -500.
std::int64_t DateTime::unix_millis() const {
  // nanos_ is never negative, so truncating it floors the whole instant.
  return seconds_ * 1000 + static_cast<std::int64_t>(nanos_ / 1'000'000);
}

CivilTime DateTime::to_civil(std::int32_t offset_seconds) const {
  const std::int64_t local = seconds_ + offset_seconds;
  // Floor division keeps second_of_day in 0-86399 for instants before the epoch. For local -1,
  // days is -1 and second_of_day is 86399.
  const std::int64_t days = floor_div(local, kSecondsPerDay);
  const auto second_of_day = static_cast<std::uint32_t>(local - days * kSecondsPerDay);
  const CivilDate date = civil_from_days(days);
  CivilTime civil;
  civil.year = static_cast<std::int32_t>(date.year);
  civil.month = date.month;
  civil.day = date.day;
  civil.hour = second_of_day / 3600;
  civil.minute = second_of_day / 60 % 60;
  civil.second = second_of_day % 60;
  // The offset shifts only whole seconds, so the fraction carries over unchanged.
  civil.nanosecond = nanos_;
  return civil;
}

std::string DateTime::to_string() const {
  std::string out;
  // 40 bytes covers the longest form: a sign, six year digits, nine fraction digits and the
  // offset.
  out.reserve(40);
  append_to(out);
  return out;
}

void DateTime::append_to(std::string& out) const {
  const CivilTime c = to_civil();
  // Year -1 is written as "-0001", year 10000 as "+10000", and year 0 as "0000".
  if (c.year < 0) {
    out.push_back('-');
  } else if (c.year > 9999) {
    out.push_back('+');
  }
  const std::int64_t year = c.year;
  append_padded(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
  out.push_back('-');
  append_padded(out, c.month, 2);
  out.push_back('-');
  append_padded(out, c.day, 2);
  out.push_back('T');
  append_padded(out, c.hour, 2);
  out.push_back(':');
  append_padded(out, c.minute, 2);
  out.push_back(':');
  append_padded(out, c.second, 2);
  if (nanos_ != 0) {
    out.push_back('.');
    // The fraction uses the shortest of 3, 6 or 9 digits that is exact. For example, 1500000 ns is
    // written as ".001500".
    if (nanos_ % 1'000'000 == 0) {
      append_padded(out, nanos_ / 1'000'000, 3);
    } else if (nanos_ % 1'000 == 0) {
      append_padded(out, nanos_ / 1'000, 6);
    } else {
      append_padded(out, nanos_, 9);
    }
  }
  // The instant holds no offset, so the text always ends in UTC's "+00:00". parse_text_form reads
  // that back.
  out.append("+00:00");
}

}  // namespace korvel
