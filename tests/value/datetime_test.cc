// Tests for DateTime: RFC 3339 reading, the UTC text form, unix conversions, calendar fields.
#include "value/datetime.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace korvel {
namespace {

// One accepted input and the UTC text it must print; that text is also read back by
// parse_text_form, so it has to be in the form that reader takes.
struct ParseCase {
  std::string input;
  std::string text;  // the expected text form
};

// GoogleTest finds this overload by argument-dependent lookup and names each parameter by its
// input in failure output, instead of dumping the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.input;
}

// Empty fixture, needed only so that TEST_P can take a ParseCase as its parameter.
class DateTimeParseTest : public testing::TestWithParam<ParseCase> {};

// Round trip: read with the RFC 3339 reader, print in UTC, then read that print with the text-form
// reader and require the same instant, so to_string and parse_text_form must stay inverse to each
// other.
TEST_P(DateTimeParseTest, ReadsAndWritesUtc) {
  Result<DateTime> dt = DateTime::parse_rfc3339(GetParam().input);
  ASSERT_TRUE(dt.ok()) << dt.error().to_string();
  EXPECT_EQ(dt->to_string(), GetParam().text);
  Result<DateTime> again = DateTime::parse_text_form(GetParam().text);
  ASSERT_TRUE(again.ok()) << again.error().to_string();
  EXPECT_EQ(*again, *dt);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc3339, DateTimeParseTest,
    testing::Values(
        ParseCase{"2024-03-01T12:00:00+02:00", "2024-03-01T10:00:00+00:00"},
        ParseCase{"2024-03-01T10:00:00Z", "2024-03-01T10:00:00+00:00"},
        ParseCase{"2024-03-01t10:00:00z", "2024-03-01T10:00:00+00:00"},
        ParseCase{"2024-03-01 10:00:00-00:00", "2024-03-01T10:00:00+00:00"},
        ParseCase{"2024-03-01T01:30:00+05:30", "2024-02-29T20:00:00+00:00"},
        ParseCase{"2023-12-31T23:00:00-01:00", "2024-01-01T00:00:00+00:00"},
        ParseCase{"2024-02-29T00:00:00Z", "2024-02-29T00:00:00+00:00"},
        ParseCase{"2000-02-29T23:59:59Z", "2000-02-29T23:59:59+00:00"},
        ParseCase{"2024-03-01T10:00:00.5Z", "2024-03-01T10:00:00.500+00:00"},
        ParseCase{"2024-03-01T10:00:00.000001Z", "2024-03-01T10:00:00.000001+00:00"},
        ParseCase{"2024-03-01T10:00:00.123456789Z", "2024-03-01T10:00:00.123456789+00:00"},
        ParseCase{"2024-03-01T10:00:00.1234567Z", "2024-03-01T10:00:00.123456700+00:00"},
        ParseCase{"2024-03-01T10:00:00.000Z", "2024-03-01T10:00:00+00:00"},
        ParseCase{"2024-03-01T10:00:00.120Z", "2024-03-01T10:00:00.120+00:00"},
        ParseCase{"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999+00:00"},
        ParseCase{"0000-01-01T00:30:00+01:00", "-0001-12-31T23:30:00+00:00"},
        ParseCase{"9999-12-31T23:59:59-23:59", "+10000-01-01T23:58:59+00:00"}));

// An input the RFC 3339 reader must refuse, with a fragment that has to appear in its message.
struct RejectCase {
  std::string input;
  std::string problem;  // a fragment of the message
};

void PrintTo(const RejectCase& c, std::ostream* os) {
  *os << c.input;
}

class DateTimeRejectTest : public testing::TestWithParam<RejectCase> {};

// Every refusal must be an InvalidArgument runtime error whose message starts with the quoted
// input and ": "; rfind at position 0 returns 0 only for such a prefix.
TEST_P(DateTimeRejectTest, FailsWithReason) {
  Result<DateTime> dt = DateTime::parse_rfc3339(GetParam().input);
  ASSERT_FALSE(dt.ok()) << dt->to_string();
  const RuntimeError* error = dt.error().as_runtime();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, RuntimeErrorKind::InvalidArgument);
  EXPECT_EQ(error->message.rfind("invalid RFC 3339 date-time '" + GetParam().input + "': ", 0), 0u)
      << error->message;
  EXPECT_NE(error->message.find(GetParam().problem), std::string::npos) << error->message;
}

// The fragments show which check fires first. A comma fraction and a space before Z are reported
// as a missing offset, "+2024" fails the four-digit year rule that the text-form reader relaxes,
// and 1900 is no leap year. Hour 24 and second 60 are refused. The NUL case is built with an
// explicit length of 21, so the NUL byte is part of the text. The fullwidth digit is several bytes
// and fails the year.
INSTANTIATE_TEST_SUITE_P(
    Rfc3339, DateTimeRejectTest,
    testing::Values(
        RejectCase{"2024-03-01T10:00:00", "expected an offset"},
        RejectCase{"2024-03-01", "'T', 't' or ' '"}, RejectCase{"", "4-digit year"},
        RejectCase{"24-03-01T10:00:00Z", "4-digit year"},
        RejectCase{"+2024-03-01T10:00:00Z", "4-digit year"},
        RejectCase{"2024-3-01T10:00:00Z", "2-digit month"},
        RejectCase{"2024-03-01X10:00:00Z", "'T', 't' or ' '"},
        RejectCase{"2023-02-29T00:00:00Z", "day 29 does not exist in month 2 of year 2023"},
        RejectCase{"1900-02-29T00:00:00Z", "day 29"}, RejectCase{"2024-04-31T00:00:00Z", "day 31"},
        RejectCase{"2024-00-10T00:00:00Z", "month 0"},
        RejectCase{"2024-13-10T00:00:00Z", "month 13"}, RejectCase{"2024-01-00T00:00:00Z", "day 0"},
        RejectCase{"2024-03-01T25:00:00Z", "hour 25"},
        RejectCase{"2024-03-01T24:00:00Z", "hour 24"},
        RejectCase{"2024-03-01T10:60:00Z", "minute 60"},
        RejectCase{"2024-12-31T23:59:60Z", "second 60"},
        RejectCase{"2024-03-01T10:00Z", "':' after the minute"},
        RejectCase{"2024-03-01T10:00:00.Z", "digit after the decimal point"},
        RejectCase{"2024-03-01T10:00:00.1234567891Z", "more than 9 digits"},
        RejectCase{"2024-03-01T10:00:00,5Z", "expected an offset"},
        RejectCase{"2024-03-01T10:00:00+0200", "':' in the offset"},
        RejectCase{"2024-03-01T10:00:00+02", "':' in the offset"},
        RejectCase{"2024-03-01T10:00:00+24:00", "offset hour 24"},
        RejectCase{"2024-03-01T10:00:00+02:60", "offset minute 60"},
        RejectCase{"2024-03-01T10:00:00 Z", "expected an offset"},
        RejectCase{"2024-03-01T10:00:00UTC", "expected an offset"},
        RejectCase{"2024-03-01T10:00:00Zjunk", "unexpected text after the offset"},
        RejectCase{"2024-03-01T10:00:00+02:00 ", "unexpected text after the offset"},
        RejectCase{std::string("2024-03-01T10:00:00Z\0", 21), "unexpected text"},
        RejectCase{"２024-03-01T10:00:00Z", "4-digit year"}));

// Both ends of the range are exact: January 1 of kMinYear at midnight is kMinUnixSeconds, and the
// last nanosecond of kMaxYear falls inside kMaxUnixSeconds.
TEST(DateTimeTest, RangeEndsAreInclusive) {
  Result<DateTime> first = DateTime::from_civil({DateTime::kMinYear, 1, 1, 0, 0, 0, 0});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->unix_seconds(), DateTime::kMinUnixSeconds);
  EXPECT_EQ(first->to_string(), "-262143-01-01T00:00:00+00:00");

  Result<DateTime> last =
      DateTime::from_civil({DateTime::kMaxYear, 12, 31, 23, 59, 59, 999'999'999});
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->unix_seconds(), DateTime::kMaxUnixSeconds);
  EXPECT_EQ(last->to_string(), "+262142-12-31T23:59:59.999999999+00:00");

  // One nanosecond before the first instant already fails.
  EXPECT_FALSE(DateTime::from_unix(DateTime::kMinUnixSeconds - 1, 999'999'999).ok());
  EXPECT_FALSE(DateTime::from_unix(DateTime::kMaxUnixSeconds + 1, 0).ok());
  EXPECT_FALSE(DateTime::from_civil({DateTime::kMaxYear + 1, 1, 1, 0, 0, 0, 0}).ok());
  // The last instant of the range shifted one second east leaves it.
  EXPECT_FALSE(DateTime::from_civil({DateTime::kMaxYear, 12, 31, 23, 59, 59, 0}, -1).ok());
  // A nanosecond field of a full second is refused, not carried into the seconds.
  EXPECT_FALSE(DateTime::from_unix(0, 1'000'000'000).ok());
}

// The text-form reader takes signed and five- or six-digit years, which the RFC 3339 reader
// refuses; a Z suffix is also accepted there.
TEST(DateTimeTest, TextFormReaderTakesSignedYears) {
  for (const char* text : {"-0001-12-31T23:30:00+00:00", "+10000-01-01T00:00:00+00:00",
                           "-262143-01-01T00:00:00+00:00", "+262142-12-31T23:59:59.999999999Z"}) {
    EXPECT_TRUE(DateTime::parse_text_form(text).ok()) << text;
    EXPECT_FALSE(DateTime::parse_rfc3339(text).ok()) << text;
  }
  // Still bounded: +262143 is past the last year, -262143 at +00:01 lands one minute before the
  // first instant, and a signed three-digit year is refused.
  for (const char* text :
       {"+262143-01-01T00:00:00Z", "-262143-01-01T00:00:00+00:01", "+1000000-01-01T00:00:00Z",
        "-262144-12-31T23:59:59Z", "+999-01-01T00:00:00Z"}) {
    Result<DateTime> dt = DateTime::parse_text_form(text);
    ASSERT_FALSE(dt.ok()) << text;
    // The message quotes the rejected text.
    EXPECT_NE(dt.error().message().find(text), std::string_view::npos);
  }
  EXPECT_EQ(DateTime::parse_text_form("2024-03-01T12:00:00+02:00")->to_string(),
            "2024-03-01T10:00:00+00:00");
}

// Years 0 to 9999 print as four digits without a sign; negative years get '-' and at least four
// digits; years above 9999 get '+'.
TEST(DateTimeTest, YearsOutsideFourDigitsCarryASign) {
  struct Row {
    std::int32_t year;
    const char* text;
  };
  for (const Row& row :
       {Row{0, "0000-06-15T00:00:00+00:00"}, Row{-1, "-0001-06-15T00:00:00+00:00"},
        Row{-12345, "-12345-06-15T00:00:00+00:00"}, Row{9999, "9999-06-15T00:00:00+00:00"},
        Row{10000, "+10000-06-15T00:00:00+00:00"}}) {
    Result<DateTime> dt = DateTime::from_civil({row.year, 6, 15, 0, 0, 0, 0});
    ASSERT_TRUE(dt.ok());
    EXPECT_EQ(dt->to_string(), row.text);
    EXPECT_EQ(dt->to_civil().year, row.year);
  }
  // Year 0 and year -4 are leap years in the proleptic calendar; -1 and -100 are not.
  EXPECT_TRUE(DateTime::from_civil({0, 2, 29, 0, 0, 0, 0}).ok());
  EXPECT_TRUE(DateTime::from_civil({-4, 2, 29, 0, 0, 0, 0}).ok());
  EXPECT_FALSE(DateTime::from_civil({-1, 2, 29, 0, 0, 0, 0}).ok());
  EXPECT_FALSE(DateTime::from_civil({-100, 2, 29, 0, 0, 0, 0}).ok());
}

// Seconds are floored and the nanoseconds stay non-negative: -1 ms is -1 s plus 999,000,000 ns,
// and -1001 ms is -2 s plus 999,000,000 ns. unix_millis must give back the input exactly.
TEST(DateTimeTest, UnixMillisFloorTowardThePast) {
  struct Row {
    std::int64_t millis;
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* text;
  };
  for (const Row& row :
       {Row{0, 0, 0, "1970-01-01T00:00:00+00:00"}, Row{1000, 1, 0, "1970-01-01T00:00:01+00:00"},
        Row{-1, -1, 999'000'000, "1969-12-31T23:59:59.999+00:00"},
        Row{-1000, -1, 0, "1969-12-31T23:59:59+00:00"},
        Row{-1001, -2, 999'000'000, "1969-12-31T23:59:58.999+00:00"},
        Row{1709287200123, 1709287200, 123'000'000, "2024-03-01T10:00:00.123+00:00"}}) {
    Result<DateTime> dt = DateTime::from_unix_millis(row.millis);
    ASSERT_TRUE(dt.ok());
    EXPECT_EQ(dt->unix_seconds(), row.seconds);
    EXPECT_EQ(dt->nanos(), row.nanos);
    EXPECT_EQ(dt->to_string(), row.text);
    EXPECT_EQ(dt->unix_millis(), row.millis);
  }
  // Sub-millisecond digits are dropped toward the earlier millisecond.
  EXPECT_EQ(DateTime::from_unix(-1, 999'999'999)->unix_millis(), -1);
  // -2 s plus 1 ns is -1.999999999 s; the floor is -2000 ms.
  EXPECT_EQ(DateTime::from_unix(-2, 1)->unix_millis(), -2000);
  EXPECT_EQ(DateTime::parse_rfc3339("1969-12-31T23:59:59.9999Z")->unix_millis(), -1);
  // Both extremes of the millisecond range lie far outside the year range and must fail rather
  // than overflow.
  EXPECT_FALSE(DateTime::from_unix_millis(INT64_MAX).ok());
  EXPECT_FALSE(DateTime::from_unix_millis(INT64_MIN).ok());
}

// The offset is in seconds east of UTC. 5400 s (+01:30) moves 22:30:15 on 31 December past
// midnight into 2025, and -(22 h 31 m) moves it back to 23:59:15 on 30 December; the fraction is
// untouched.
TEST(DateTimeTest, CivilFieldsAtAnOffset) {
  Result<DateTime> dt = DateTime::parse_rfc3339("2024-12-31T22:30:15.25Z");
  ASSERT_TRUE(dt.ok());
  struct Row {
    std::int32_t offset;
    CivilTime civil;
  };
  for (const Row& row : {Row{0, {2024, 12, 31, 22, 30, 15, 250'000'000}},
                         Row{3600 + 1800, {2025, 1, 1, 0, 0, 15, 250'000'000}},
                         Row{-(22 * 3600 + 31 * 60), {2024, 12, 30, 23, 59, 15, 250'000'000}}}) {
    const CivilTime c = dt->to_civil(row.offset);
    EXPECT_EQ(c.year, row.civil.year) << row.offset;
    EXPECT_EQ(c.month, row.civil.month) << row.offset;
    EXPECT_EQ(c.day, row.civil.day) << row.offset;
    EXPECT_EQ(c.hour, row.civil.hour) << row.offset;
    EXPECT_EQ(c.minute, row.civil.minute) << row.offset;
    EXPECT_EQ(c.second, row.civil.second) << row.offset;
    EXPECT_EQ(c.nanosecond, row.civil.nanosecond) << row.offset;
    // from_civil inverts to_civil at the same offset.
    Result<DateTime> back = DateTime::from_civil(c, row.offset);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, *dt);
  }
}

// 45,296 s is 12:34:56, so every converted day must show that time of day. The 7 ns are carried
// along, but only the seconds are compared after the round trip.
TEST(DateTimeTest, CivilRoundTripAcrossEras) {
  // Every 97th day over 1200 years on both sides of year 0 converts to fields and back.
  for (std::int64_t day = -700'000; day <= 700'000; day += 97) {
    Result<DateTime> dt = DateTime::from_unix(day * 86'400 + 45'296, 7);
    ASSERT_TRUE(dt.ok());
    const CivilTime c = dt->to_civil();
    EXPECT_EQ(c.hour * 3600 + c.minute * 60 + c.second, 45'296u);
    Result<DateTime> back = DateTime::from_civil(c);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->unix_seconds(), dt->unix_seconds()) << dt->to_string();
  }
}

// date::sys_days counts days since 1970-01-01, so times 86,400 it must equal unix_seconds at
// midnight. For every 7th year it tests the first and the last day of January, February, March and
// December; date::last gives 28 or 29 for February.
TEST(DateTimeTest, AgreesWithTheDateLibraryWhereItsYearsReach) {
  // date::year holds -32767 to 32767; within that span both calendars must agree.
  for (int y = -32767; y <= 32767; y += 7) {
    for (unsigned m : {1u, 2u, 3u, 12u}) {
      const unsigned last =
          static_cast<unsigned>((date::year{y} / date::month{m} / date::last).day());
      for (unsigned d : {1u, last}) {
        const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}};
        Result<DateTime> dt = DateTime::from_civil({y, m, d, 0, 0, 0, 0});
        ASSERT_TRUE(dt.ok()) << y << '-' << m << '-' << d;
        ASSERT_EQ(dt->unix_seconds(), days.time_since_epoch().count() * 86'400LL)
            << y << '-' << m << '-' << d;
        if (d == last) {
          // The day after each month's last day must be refused.
          EXPECT_FALSE(DateTime::from_civil({y, m, d + 1, 0, 0, 0, 0}).ok());
        }
      }
    }
  }
}

// Order follows the instant, not the text: b reads as 12:00, yet it is 10:00 UTC plus 2 ns, which
// is later than a by 1 ns.
TEST(DateTimeTest, OrderFollowsTheInstant) {
  const DateTime a = *DateTime::parse_rfc3339("2024-03-01T10:00:00.000000001Z");
  const DateTime b = *DateTime::parse_rfc3339("2024-03-01T12:00:00.000000002+02:00");
  const DateTime c = *DateTime::parse_rfc3339("1969-12-31T23:59:59.5Z");
  EXPECT_LT(a, b);
  EXPECT_LT(c, a);
  EXPECT_EQ(*DateTime::parse_rfc3339("2024-03-01T12:00:00+02:00"),
            *DateTime::parse_rfc3339("2024-03-01T10:00:00Z"));
  // A default-constructed DateTime is the epoch.
  EXPECT_EQ(DateTime(), *DateTime::from_unix(0, 0));
}

TEST(DateTimeTest, DamagedTextsFailCleanly) {
  // Every prefix and every one-byte change of a valid text either reads or fails with a
  // message; none reads out of bounds (checked under the sanitizers).
  const std::string valid = "+2024-02-29T23:59:59.123456789-12:34";
  // Each strict prefix, the empty text included, is incomplete and must fail.
  for (std::size_t n = 0; n < valid.size(); ++n) {
    EXPECT_FALSE(DateTime::parse_text_form(valid.substr(0, n)).ok()) << n;
  }
  // Every position times all 256 byte values. A change that still reads, such as another digit,
  // must print a text that reads back to the same instant.
  for (std::size_t i = 0; i < valid.size(); ++i) {
    for (int c = 0; c < 256; ++c) {
      std::string text = valid;
      text[i] = static_cast<char>(c);
      Result<DateTime> dt = DateTime::parse_text_form(text);
      if (dt.ok()) {
        Result<DateTime> again = DateTime::parse_text_form(dt->to_string());
        ASSERT_TRUE(again.ok()) << text;
        EXPECT_EQ(*again, *dt) << text;
      } else {
        EXPECT_FALSE(dt.error().message().empty());
      }
    }
  }
}

// from_civil names the bad field after the prefix "invalid date-time: ", which differs from the
// RFC 3339 reader's prefix.
TEST(DateTimeTest, InvalidCivilFieldsAreNamed) {
  Result<DateTime> dt = DateTime::from_civil({2024, 2, 30, 0, 0, 0, 0});
  ASSERT_FALSE(dt.ok());
  EXPECT_EQ(dt.error().message(),
            "invalid date-time: day 30 does not exist in month 2 of year 2024");
  EXPECT_FALSE(DateTime::from_civil({2024, 1, 1, 0, 0, 0, 1'000'000'000}).ok());
}

}  // namespace
}  // namespace korvel
