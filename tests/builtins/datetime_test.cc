// Tests for the date and time builtins: rows evaluated through the real evaluator, in the
// default context (now 2024-03-01T10:00:00Z, zone UTC) or in a context with another zone.
#include <date/tz.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/builtins.h"
#include "builtins/datetime_parse.h"
#include "support/builtin_harness.h"

namespace korvel::builtins {
namespace {

using testing_support::BuiltinRow;
constexpr auto kType = RuntimeErrorKind::TypeError;
constexpr auto kArg = RuntimeErrorKind::InvalidArgument;

// The JSON of a datetime result.
#define DT(text) R"({"_type":"DateTime","value":")" text R"("})"

// Reading rows, with results shown in UTC. An offset is applied: 10:00+02:00 reads as 08:00Z.
// parseDate accepts a date alone, a missing offset, lowercase t and z, a colonless offset such as
// +0530, and a trailing UTC in any case. A fraction with no zone fails, as do 2023-02-29, a
// one-digit offset hour, a trailing space and the empty string. Datetime arguments take no bare
// date. The bound d, 23:00-02:00 on Dec 31, reads as year 2025 because it is 01:00Z on Jan 1.
const BuiltinRow kClockAndReading[] = {
    {"now()", DT("2024-03-01T10:00:00+00:00")},
    {"now() == now() && isSame(now(), now())", "true"},
    {"parseDate('2024-03-01')", DT("2024-03-01T00:00:00+00:00")},
    {"parseDate('2024-03-01T10:00:00')", DT("2024-03-01T10:00:00+00:00")},
    {"parseDate('2024-03-01T10:00:00+02:00')", DT("2024-03-01T08:00:00+00:00")},
    {"parseDate('2024-03-01t10:00:00.25z')", DT("2024-03-01T10:00:00.250+00:00")},
    {"parseDate('2024-03-01 10:00:00 UTC')", DT("2024-03-01T10:00:00+00:00")},
    {"parseDate('2024-03-01T10:00:00.5 uTc')", DT("2024-03-01T10:00:00.500+00:00")},
    {"parseDate('2024-03-01T10:00:00+0530')", DT("2024-03-01T04:30:00+00:00")},
    {"parseDate('2024-03-01T10:00:00 \t-03:00')", DT("2024-03-01T13:00:00+00:00")},
    {"parseDate('2024-3-1')", DT("2024-03-01T00:00:00+00:00")},
    {"parseDate('2024-02-29T23:59:59')", DT("2024-02-29T23:59:59+00:00")},
    {"parseDate('03/01/2024')", "", kArg, "Cannot parse date: 03/01/2024"},
    {"parseDate('2024-03-01T10:00:00.5')", "", kArg, "Cannot parse date: 2024-03-01T10:00:00.5"},
    {"parseDate('2023-02-29')", "", kArg, "Cannot parse date: 2023-02-29"},
    {"parseDate('2024-03-01T10:00:00+2:00')", "", kArg,
     "Cannot parse date: 2024-03-01T10:00:00+2:00"},
    {"parseDate('2024-03-01 ')", "", kArg, "Cannot parse date: 2024-03-01 "},
    {"parseDate('')", "", kArg, "Cannot parse date: "},
    {"parseDate(5)", "", kType, "Function 'parseDate' argument 1 must be a string"},
    {"parseDate()", "", kArg, "Function 'parseDate' requires at least 1 argument(s)"},
    // Datetime arguments: datetime values, RFC 3339 strings, nothing else.
    {"getYear('2024-03-01')", "", kType, "Cannot parse '2024-03-01' as datetime"},
    {"getYear(5)", "", kType, "Function 'getYear' argument 1 must be a datetime"},
    {"getYear(null)", "", kType, "Function 'getYear' argument 1 must be a datetime"},
    {"getYear()", "", kArg, "Function 'getYear' requires at least 1 argument(s)"},
    {"isBefore(now(), 'x')", "", kType, "Cannot parse 'x' as datetime"},
    {"isBefore(now())", "", kArg, "Function 'isBefore' requires at least 2 argument(s)"},
    {"getYear(d)",
     "2025",
     {},
     "",
     R"({"d": {"_type":"DateTime","value":"2024-12-31T23:00:00-02:00"}})"},
};
BUILTIN_ROWS_TEST(DatetimeReading, kClockAndReading);

// Parts are read in UTC: 01:30+02:00 on Mar 1 gives hour 23 of Feb 29. toTimestamp floors toward
// minus infinity, so half a millisecond before the epoch is -1. fromTimestamp cuts fractions
// toward zero (1000.9 gives 1000 and -1.9 gives -1), reads numeric strings, and takes true as 1.
// 8210266876799999 is the last millisecond that fits. One more gives Invalid timestamp. 2^63 no
// longer fits an integer, so its message differs from that of -2^63.
const BuiltinRow kPartsAndTimestamps[] = {
    {"getHour('2024-03-01T01:30:00+02:00')", "23"},
    {"getDay('2024-03-01T01:30:00+02:00')", "29"},
    {"[getYear(d), getMonth(d), getDay(d), getHour(d), getMinute(d), getSecond(d)]",
     "[1969, 12, 31, 23, 59, 59]",
     {},
     "",
     R"({"d": "1969-12-31T23:59:59.999Z"})"},
    {"toTimestamp('1970-01-01T00:00:01Z')", "1000"},
    {"toTimestamp('1969-12-31T23:59:59.9995Z')", "-1"},
    {"toTimestamp('2024-03-01T10:00:00.123456789Z')", "1709287200123"},
    {"fromTimestamp(1000.9)", DT("1970-01-01T00:00:01+00:00")},
    {"fromTimestamp(-1)", DT("1969-12-31T23:59:59.999+00:00")},
    {"fromTimestamp(-1.9)", DT("1969-12-31T23:59:59.999+00:00")},
    {"fromTimestamp('1709287200000')", DT("2024-03-01T10:00:00+00:00")},
    {"fromTimestamp(true)", DT("1970-01-01T00:00:00.001+00:00")},
    {"fromTimestamp(8210266876799999)", DT("+262142-12-31T23:59:59.999+00:00")},
    {"fromTimestamp(8210266876800000)", "", kArg, "Invalid timestamp"},
    {"fromTimestamp(-9223372036854775808)", "", kArg, "Invalid timestamp"},
    {"fromTimestamp(9223372036854775808)", "", kArg, "Timestamp must be an integer"},
    {"fromTimestamp(null)", "", kType, "Function 'fromTimestamp' argument 1 must be a number"},
    {"toTimestamp(fromTimestamp(-62135596800000))", "-62135596800000"},
};
BUILTIN_ROWS_TEST(DatetimeParts, kPartsAndTimestamps);

// With no pattern, or a non-string second argument such as 5, formatDate writes RFC 3339 with Z.
// Worked week case: 2020-12-31 is a Thursday, day 366 of a leap year, in ISO week 53. 2024-12-30
// is a Monday and already in ISO week 1 of 2025. %.f picks 3, 6 or 9 digits, the fewest that hold
// the fraction, and writes nothing when it is zero. withTimezone returns a string, not a datetime,
// and takes zone names only as spelled exactly.
const BuiltinRow kFormatting[] = {
    {"formatDate('2024-03-01T10:00:00Z')", R"("2024-03-01T10:00:00Z")"},
    {"formatDate('2024-03-01T10:00:00Z', 5)", R"("2024-03-01T10:00:00Z")"},
    {"formatDate('2024-03-01T10:00:00Z', '%d.%m.%Y %H:%M')", R"("01.03.2024 10:00")"},
    {"formatDate(d, '%a %A %b %h %B %C %y %e %I %l %k %p %P %D %x %F')",
     R"("Thu Thursday Dec Dec December 20 20 31 01  1 13 PM pm 12/31/20 12/31/20 2020-12-31")",
     {},
     "",
     R"({"d": "2020-12-31T13:05:09Z"})"},
    {"formatDate(d, '%c|%r|%R|%T|%X|%v|%s|%q|%Z|%z|%t|%n|%%')",
     "\"Thu Dec 31 13:05:09 2020|01:05:09 PM|13:05|13:05:09|13:05:09|31-Dec-2020|1609419909|4|"
     "UTC|+0000|\\t|\\n|%\"",
     {},
     "",
     R"({"d": "2020-12-31T13:05:09Z"})"},
    // Week-based fields around year ends: %G %g %V %U %W %j %u %w.
    {"formatDate('2020-12-31T00:00:00Z', '%G %g %V %U %W %j %u %w')",
     R"("2020 20 53 52 52 366 4 4")"},
    {"formatDate('2021-01-01T00:00:00Z', '%G %g %V %U %W %j %u %w')",
     R"("2020 20 53 00 00 001 5 5")"},
    {"formatDate('2024-12-30T00:00:00Z', '%G %g %V %U %W %j %u %w')",
     R"("2025 25 01 52 53 365 1 1")"},
    {"formatDate('2023-01-01T00:00:00Z', '%G %g %V %U %W %j %u %w')",
     R"("2022 22 52 01 00 001 7 0")"},
    {"formatDate('1969-12-31T00:00:00Z', '%G %V %j %a %s')", R"("1970 01 365 Wed -86400")"},
    // Fractions.
    {"formatDate('2024-03-01T10:00:00.5Z', '%f|%.f|%.3f|%.6f|%.9f|%3f|%6f|%9f')",
     R"("500000000|.500|.500|.500000|.500000000|500|500000|500000000")"},
    {"formatDate('2024-03-01T10:00:00.000123Z', '%.f|%.3f')", R"(".000123|.000")"},
    {"formatDate('2024-03-01T10:00:00.000000007Z', '%.f')", R"(".000000007")"},
    {"formatDate('2024-03-01T10:00:00Z', '[%.f]')", R"("[]")"},
    {"formatDate('2024-03-01T10:00:00.25Z', '%+')", R"("2024-03-01T10:00:00.250+00:00")"},
    {"formatDate('2024-03-01T10:00:00Z', '%:z %::z %:::z')", R"("+00:00 +00:00:00 +00")"},
    // Padding flags.
    {"formatDate('2024-03-05T07:08:09Z', '%-d %_d %0e %-m %_H %-j %0k %-I %_Y %-y')",
     R"("5  5 05 3  7 65 07 7 2024 24")"},
    {"formatDate('0005-01-01T00:00:00Z', '%Y %-Y %_Y %C %y')", R"("0005 5    5 00 05")"},
    // Unrecognised and incomplete directives are written as they stand.
    {"formatDate('2024-03-01T10:00:00Z', '%Q %.4f %:x %-% %')", R"("%Q %.4f %:x % %")"},
    {"formatDate('2024-03-01T10:00:00Z', '%-')", R"("%-")"},
    {"formatDate('2024-03-01T10:00:00Z', 'é %Y ü')", R"("é 2024 ü")"},
    {"formatDate('2024-03-01T10:00:00Z', '')", R"("")"},
    {"formatDate()", "", kArg, "Function 'formatDate' requires at least 1 argument(s)"},
    {"formatDate(1)", "", kType, "Function 'formatDate' argument 1 must be a datetime"},
    // withTimezone: exact names, offsets of the instant, the fraction rule.
    {"withTimezone('2024-07-01T12:00:00Z', 'Europe/Berlin')", R"("2024-07-01T14:00:00+02:00")"},
    {"withTimezone('2024-01-01T12:00:00Z', 'Europe/Berlin')", R"("2024-01-01T13:00:00+01:00")"},
    {"withTimezone('2024-01-01T12:00:00.12Z', 'Asia/Kolkata')",
     R"("2024-01-01T17:30:00.120+05:30")"},
    {"withTimezone('2024-01-01T12:00:00.000001Z', 'America/St_Johns')",
     R"("2024-01-01T08:30:00.000001-03:30")"},
    // Past the changes that zone files list one by one (2037), the zone's rule applies.
    {"withTimezone('2040-07-01T12:00:00Z', 'Europe/Berlin')", R"("2040-07-01T14:00:00+02:00")"},
    {"withTimezone('2040-07-01T12:00:00Z', 'Australia/Adelaide')",
     R"("2040-07-01T21:30:00+09:30")"},
    {"withTimezone('2040-01-01T12:00:00Z', 'Australia/Adelaide')",
     R"("2040-01-01T22:30:00+10:30")"},
    {"withTimezone('2024-01-01T00:00:00Z', 'UTC')", R"("2024-01-01T00:00:00+00:00")"},
    {"withTimezone('2024-01-01T00:00:00Z', 'europe/berlin')", "", kArg,
     "Invalid timezone: europe/berlin"},
    {"withTimezone('2024-01-01T00:00:00Z', 'localtime')", "", kArg, "Invalid timezone: localtime"},
    {"withTimezone('2024-01-01T00:00:00Z', '')", "", kArg, "Invalid timezone: "},
    {"withTimezone('2024-01-01T00:00:00Z', '../../etc/passwd')", "", kArg,
     "Invalid timezone: ../../etc/passwd"},
    {"withTimezone('2024-01-01T00:00:00Z', 1)", "", kType,
     "Function 'withTimezone' argument 2 must be a string"},
    // Reads back as the same instant, also with an offset of seconds in local mean time.
    {"isSame(withTimezone(d, 'Asia/Kolkata'), d) && isSame(withTimezone(e, 'Europe/Berlin'), e)",
     "true",
     {},
     "",
     R"({"d": "2024-05-17T13:45:12.5Z", "e": "1850-06-01T12:00:00Z"})"},
    {"withTimezone('1850-06-01T12:00:00Z', 'Europe/Berlin')", R"("1850-06-01T12:53:00+00:53")"},
};
BUILTIN_ROWS_TEST(DatetimeFormatting, kFormatting);

// Month and year steps never clamp the day: Jan 31 plus one month fails with Invalid month, while
// plus two months lands on Mar 31. Feb 29 plus 4 or 400 years works, but plus 1 or 76 does not.
// Unit names ignore case and take singular, plural or ms. A fractional amount is cut toward zero:
// 1.9 days is 1 day and -1.9 days is -1 day. An amount of 1e20 fails as not an integer before the
// unit is looked at. Amounts of about 2^63 end in range errors, not in wrapped values.
const BuiltinRow kArithmetic[] = {
    {"addTime('2024-01-31T00:00:00Z', 1, 'month')", "", kArg, "Invalid month"},
    {"addTime('2024-01-15T00:00:00Z', -1, 'months')", DT("2023-12-15T00:00:00+00:00")},
    {"addTime('2024-01-15T00:00:00Z', 14, 'months')", DT("2025-03-15T00:00:00+00:00")},
    {"addTime('2024-01-15T00:00:00Z', -13, 'Months')", DT("2022-12-15T00:00:00+00:00")},
    {"addTime('2024-01-15T00:00:00Z', -12, 'MONTH')", DT("2023-01-15T00:00:00+00:00")},
    {"addTime('2024-01-31T00:00:00Z', 2, 'months')", DT("2024-03-31T00:00:00+00:00")},
    {"addTime('2024-02-29T00:00:00Z', 1, 'year')", "", kArg, "Invalid year"},
    {"addTime('2024-02-29T00:00:00Z', 4, 'years')", DT("2028-02-29T00:00:00+00:00")},
    {"addTime('2024-02-29T00:00:00Z', 400, 'years')", DT("2424-02-29T00:00:00+00:00")},
    {"addTime('2024-02-29T00:00:00Z', 76, 'years')", "", kArg, "Invalid year"},
    // The year is set before the month: Feb 29 plus 13 months stops at 2025-02-29.
    {"addTime('2024-02-29T00:00:00Z', 13, 'months')", "", kArg, "Invalid month"},
    {"addTime('2024-03-01T10:00:00Z', 1.9, 'days')", DT("2024-03-02T10:00:00+00:00")},
    {"addTime('2024-03-01T10:00:00Z', -1.9, 'days')", DT("2024-02-29T10:00:00+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 90, 'minutes')", DT("2024-03-01T11:30:00+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 1, 'ms')", DT("2024-03-01T10:00:00.001+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 86401, 'SECONDS')", DT("2024-03-02T10:00:01+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 3, 'hour')", DT("2024-03-01T13:00:00+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 1, 'Weeks')", "", kArg, "Unknown time unit: Weeks"},
    {"addTime('2024-03-01T10:00:00Z', 1, 'day ')", "", kArg, "Unknown time unit: day "},
    {"addTime('2024-03-01T10:00:00Z', '1', 'days')", DT("2024-03-02T10:00:00+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 'x', 'days')", "", kType,
     "Function 'addTime' argument 2 must be a number"},
    {"addTime('2024-03-01T10:00:00Z', 1)", "", kArg,
     "Function 'addTime' requires at least 3 argument(s)"},
    {"addTime('2024-03-01T10:00:00Z', 1e20, 'nope')", "", kArg, "Amount must be an integer"},
    // Beyond the representable range: errors, never wrapped or aborted.
    {"addTime('2024-03-01T10:00:00Z', '9223372036854775807', 'days')", "", kArg,
     "Datetime out of range: the result is outside the years -262143 to 262142"},
    {"addTime('2024-03-01T10:00:00Z', '-9223372036854775808', 'ms')", "", kArg,
     "Datetime out of range: the result is outside the years -262143 to 262142"},
    {"addTime('2024-03-01T10:00:00Z', '9223372036854775807', 'years')", "", kArg, "Invalid year"},
    {"addTime('2024-03-01T10:00:00Z', 40000, 'years')", DT("+42024-03-01T10:00:00+00:00")},
    {"addTime('2024-03-01T10:00:00Z', 300000, 'years')", "", kArg, "Invalid year"},
    {"addTime('2024-03-01T10:00:00Z', '9223372036854775807', 'months')", "", kArg, "Invalid month"},
    {"addTime('2024-03-01T10:00:00Z', '-9223372036854775808', 'months')", "", kArg,
     "Invalid month"},
    // subTime: the amount under its own name, the rest reported as addTime.
    {"subTime('2024-03-01T10:00:00Z', 90, 'minutes')", DT("2024-03-01T08:30:00+00:00")},
    {"subTime('2024-03-31T00:00:00Z', 1, 'month')", "", kArg, "Invalid month"},
    {"subTime(5, 1, 'days')", "", kType, "Function 'addTime' argument 1 must be a datetime"},
    {"subTime(now(), 1)", "", kArg, "Function 'addTime' requires at least 3 argument(s)"},
    {"subTime(now(), 1, 'fortnight')", "", kArg, "Unknown time unit: fortnight"},
    {"subTime(now(), null, 'days')", "", kType, "Function 'subTime' argument 2 must be a number"},
    {"subTime(5, null, 'days')", "", kType, "Function 'subTime' argument 2 must be a number"},
    {"subTime()", "", kArg, "Function 'subTime' requires at least 1 argument(s)"},
    {"subTime(now())", "", kArg, "Function 'subTime' requires at least 2 argument(s)"},
    // diffTime: whole units from the second to the first, truncated toward zero.
    {"diffTime('2024-01-02T00:00:00Z', '2024-01-01T12:00:00Z', 'days')", "0"},
    {"diffTime('2024-01-02T00:00:00Z', '2024-01-01T12:00:00Z', 'hours')", "12"},
    {"diffTime('2024-01-01T10:00:00Z', '2024-01-01T08:30:00Z', 'hour')", "1"},
    {"diffTime('2024-01-01T08:30:00Z', '2024-01-01T10:00:00Z', 'hour')", "-1"},
    {"diffTime('2024-01-01T00:00:00.0019Z', '2024-01-01T00:00:00Z', 'ms')", "1"},
    {"diffTime('+262142-12-31T23:59:59Z', '-262143-01-01T00:00:00Z', 'ms')", "", kType,
     "Cannot parse '+262142-12-31T23:59:59Z' as datetime"},
    {"diffTime(fromTimestamp(8210266876799999), fromTimestamp(-8334601228800000), 'ms')",
     "16544868105599999"},
    {"diffTime(now(), now(), 'months')", "", kArg, "Unknown time unit: months"},
    {"diffTime(now(), now(), 'year')", "", kArg, "Unknown time unit: year"},
    {"diffTime(now(), now(), 'Minutes')", "0"},
    {"diffTime(now(), 'now', 'days')", "", kType, "Cannot parse 'now' as datetime"},
};
BUILTIN_ROWS_TEST(DatetimeArithmetic, kArithmetic);

// startOf knows year, month, day, hour, minute and second in the singular, in any case. endOf
// gives the last nanosecond of the unit, so Feb 2024 ends on the 29th and Feb 2023 on the 28th.
// isBefore and isAfter are strict even at one nanosecond apart. isBetween includes both ends, and
// its bounds must come in order: b lies between a and c, but not between c and a. Without a string
// unit, isSame compares exact instants. With a unit, it compares calendar fields down to that
// unit: Mar 1 and Mar 31 share year and month, not day.
const BuiltinRow kBoundsAndComparisons[] = {
    {"startOf('2024-05-17T13:45:12.5Z', 'month')", DT("2024-05-01T00:00:00+00:00")},
    {"startOf('2024-05-17T13:45:12.5Z', 'YEAR')", DT("2024-01-01T00:00:00+00:00")},
    {"startOf('2024-05-17T13:45:12.5Z', 'day')", DT("2024-05-17T00:00:00+00:00")},
    {"startOf('2024-05-17T13:45:12.5Z', 'hour')", DT("2024-05-17T13:00:00+00:00")},
    {"startOf('2024-05-17T13:45:12.5Z', 'minute')", DT("2024-05-17T13:45:00+00:00")},
    {"startOf('2024-05-17T13:45:12.5Z', 'second')", DT("2024-05-17T13:45:12+00:00")},
    {"startOf('1969-12-31T23:59:59.5Z', 'year')", DT("1969-01-01T00:00:00+00:00")},
    {"startOf(now(), 'days')", "", kArg, "Unknown time unit: days"},
    {"startOf(now(), 'ms')", "", kArg, "Unknown time unit: ms"},
    {"startOf(now())", "", kArg, "Function 'startOf' requires at least 2 argument(s)"},
    {"endOf('2024-01-31T10:00:00Z', 'month')", DT("2024-01-31T23:59:59.999999999+00:00")},
    {"endOf('2024-02-10T00:00:00Z', 'month')", DT("2024-02-29T23:59:59.999999999+00:00")},
    {"endOf('2023-02-10T00:00:00Z', 'month')", DT("2023-02-28T23:59:59.999999999+00:00")},
    {"endOf('2023-12-31T00:00:00Z', 'month')", DT("2023-12-31T23:59:59.999999999+00:00")},
    {"endOf('2023-04-30T00:00:00Z', 'Year')", DT("2023-12-31T23:59:59.999999999+00:00")},
    {"endOf('2023-04-30T08:15:00Z', 'day')", DT("2023-04-30T23:59:59.999999999+00:00")},
    {"endOf('2023-04-30T08:15:00Z', 'hour')", DT("2023-04-30T08:59:59.999999999+00:00")},
    {"endOf('2023-04-30T08:15:00Z', 'minute')", DT("2023-04-30T08:15:59.999999999+00:00")},
    {"endOf('2023-04-30T08:15:00Z', 'second')", DT("2023-04-30T08:15:00.999999999+00:00")},
    {"endOf(fromTimestamp(8210266876799999), 'year')",
     DT("+262142-12-31T23:59:59.999999999+00:00")},
    {"endOf(now(), 'week')", "", kArg, "Unknown time unit: week"},
    {"[isBefore(a, b), isBefore(b, a), isBefore(a, a)]",
     "[true, false, false]",
     {},
     "",
     R"({"a": "2024-01-01T00:00:00Z", "b": "2024-01-01T00:00:00.000000001Z"})"},
    {"[isAfter(a, b), isAfter(b, a), isAfter(a, a)]",
     "[false, true, false]",
     {},
     "",
     R"({"a": "2024-01-01T00:00:00Z", "b": "2024-01-01T00:00:00.000000001Z"})"},
    {"[isBetween(a, a, a), isBetween(b, a, c), isBetween(b, c, a), isBetween(c, a, b)]",
     "[true, true, false, false]",
     {},
     "",
     R"({"a": "2024-01-01T00:00:00Z", "b": "2024-01-01T01:00:00+01:00", "c": "2024-06-01T00:00:00Z"})"},
    {"isBetween(now(), now())", "", kArg, "Function 'isBetween' requires at least 3 argument(s)"},
    {"isSame('2024-01-01T10:00:00Z', '2024-01-01T10:00:00.5Z')", "false"},
    {"isSame('2024-01-01T10:00:00Z', '2024-01-01T10:00:00.5Z', 'second')", "true"},
    {"isSame('2024-01-01T10:00:00Z', '2024-01-01T12:00:00+02:00')", "true"},
    {"isSame('2024-01-01T10:00:00Z', '2024-01-01T10:00:00.5Z', 5)", "false"},
    {"isSame('2024-01-01T10:00:00Z', '2024-01-01T10:00:00.5Z', null)", "false"},
    {"[isSame(a, b, 'year'), isSame(a, b, 'month'), isSame(a, b, 'day')]",
     "[true, true, false]",
     {},
     "",
     R"({"a": "2024-03-01T00:00:00Z", "b": "2024-03-31T00:00:00Z"})"},
    {"[isSame(a, b, 'day'), isSame(a, b, 'hour'), isSame(a, b, 'minute')]",
     "[true, true, false]",
     {},
     "",
     R"({"a": "2024-03-01T10:00:00Z", "b": "2024-03-01T10:59:00Z"})"},
    {"[isSame(a, b, 'year'), isSame(a, b, 'month')]",
     "[false, false]",
     {},
     "",
     R"({"a": "2023-03-01T00:00:00Z", "b": "2024-03-01T00:00:00Z"})"},
    {"isSame(now(), now(), 'days')", "", kArg, "Unknown time unit: days"},
    {"isSame(now(), now(), 'millisecond')", "", kArg, "Unknown time unit: millisecond"},
};
BUILTIN_ROWS_TEST(DatetimeBounds, kBoundsAndComparisons);

// formatDate writes local time of the context's zone.
struct ZoneRow {
  // Name handed to the test context as its zone. It is copied into a std::string when the context
  // is built.
  std::string_view zone;
  // Checked by the same row harness as the tables above, only under this zone.
  BuiltinRow row;
};

// Lets gtest label each parameterised case by its zone and expression rather than by raw bytes.
void PrintTo(const ZoneRow& row, std::ostream* out) {
  *out << row.zone << ": " << row.row.expression;
}

// formatDate reads local time in the context's zone. A name that is unknown, miscased or empty
// leaves the output in UTC, so Not/AZone still gives 10 UTC +0000. The Berlin rows pin both sides
// of the spring gap: 00:59:59Z is 01:59:59 CET and 01:00Z is 03:00 CEST. In New York, 05:30Z and
// 06:30Z both show 01:30, told apart only by EDT -0400 and EST -0500.
const ZoneRow kZoneRows[] = {
    {"Europe/Berlin", {"formatDate('2024-03-01T10:00:00Z')", R"("2024-03-01T11:00:00Z")"}},
    {"Not/AZone", {"formatDate('2024-03-01T10:00:00Z', '%H %Z %z')", R"("10 UTC +0000")"}},
    {"europe/berlin", {"formatDate('2024-03-01T10:00:00Z')", R"("2024-03-01T10:00:00Z")"}},
    {"", {"formatDate('2024-03-01T10:00:00Z', '%+')", R"("2024-03-01T10:00:00+00:00")"}},
    // Spring forward in Berlin at 01:00 UTC on 2024-03-31.
    {"Europe/Berlin",
     {"[formatDate(a, '%F %T %Z %z'), formatDate(b, '%F %T %Z %:z')]",
      R"(["2024-03-31 01:59:59 CET +0100", "2024-03-31 03:00:00 CEST +02:00"])",
      {},
      "",
      R"({"a": "2024-03-31T00:59:59Z", "b": "2024-03-31T01:00:00Z"})"}},
    // Fall back in New York at 06:00 UTC on 2024-11-03: 01:30 happens twice.
    {"America/New_York",
     {"[formatDate(a, '%T %Z %z'), formatDate(b, '%T %Z %z')]",
      R"(["01:30:00 EDT -0400", "01:30:00 EST -0500"])",
      {},
      "",
      R"({"a": "2024-11-03T05:30:00Z", "b": "2024-11-03T06:30:00Z"})"}},
    // Local dates and weeks cross the UTC date: Dec 31 UTC is Jan 1 in Auckland.
    {"Pacific/Auckland",
     {"formatDate('2020-12-31T12:00:00Z', '%F %H %Z %G-W%V-%u %j %:::z')",
      R"("2021-01-01 01 NZDT 2020-W53-5 001 +13")"}},
    {"Asia/Kolkata",
     {"formatDate('2024-03-01T10:00:00.5Z', '%+ %::z %Z')",
      R"("2024-03-01T15:30:00.500+05:30 +05:30:00 IST")"}},
    {"America/Los_Angeles",
     {"formatDate('1969-12-31T00:00:00Z', '%F %T %Z %s')", R"("1969-12-30 16:00:00 PST -86400")"}},
    // Local mean time carries an offset with seconds.
    {"Europe/Berlin",
     {"formatDate('1850-06-01T12:00:00Z', '%T %z %::z %Z')", R"("12:53:28 +0053 +00:53:28 LMT")"}},
};

// Fixture with no members; each test reads its ZoneRow through GetParam.
class DatetimeZoneTest : public ::testing::TestWithParam<ZoneRow> {};
TEST_P(DatetimeZoneTest, Row) {
  // Each row gets a new context built for its own zone, so no zone carries over between rows.
  testing_support::check_row(GetParam().row,
                             testing_support::test_context("run-1", std::string(GetParam().zone)));
}
// One test instance per entry of kZoneRows, named by PrintTo.
INSTANTIATE_TEST_SUITE_P(Datetime, DatetimeZoneTest, ::testing::ValuesIn(kZoneRows));

// The fixed-position reader of the common layout gives what the full RFC 3339 reader gives,
// or leaves the text to the full readers.
TEST(DatetimeParseTest, CommonLayoutMatchesTheFullReader) {
  // Each text is run through three readers. The flag says what the fixed-position reader should do
  // with it.
  struct Row {
    std::string_view text;
    bool common;  // read by the fixed-position reader
  };
  // The fixed-position reader takes only YYYY-MM-DD, then T, t or a space, then HH:MM:SS. An
  // optional fraction of 1 to 9 digits may follow. The text must end in Z, z, or ±HH:MM with hour
  // up to 23 and minute up to 59. The last row is accepted although its UTC instant, 23:59 on Dec
  // 31, falls in the year before 0000.
  const Row rows[] = {
      {"2020-01-01T00:00:00Z", true},
      {"2024-02-29t23:59:59z", true},
      {"2024-02-29 23:59:59+23:59", true},
      {"1970-01-01T00:00:00-00:00", true},
      {"0000-03-01T12:00:00.1Z", true},
      {"9999-12-31T23:59:59.999999999-12:30", true},
      {"2024-07-01T12:34:56.789+02:00", true},
      {"2023-02-29T00:00:00Z", false},       // no such day
      {"2024-13-01T00:00:00Z", false},       // no such month
      {"2024-01-01T24:00:00Z", false},       // hour 24
      {"2024-01-01T23:59:60Z", false},       // leap second
      {"2024-01-01T00:00:00+24:00", false},  // offset hour
      {"2024-01-01T00:00:00+01:60", false},  // offset minute
      {"2024-01-01T00:00:00.1234567890Z", false},
      {"2024-01-01T00:00:00.Z", false},
      {"2024-01-01T00:00:00", false},
      {"2024-01-01T00:00:00ZZ", false},
      {"2024-01-01T00:00:00+0100", false},  // relaxed form only
      {"2024-01-01T00:00:00 UTC", false},
      {"2024-1-01T00:00:00Z", false},
      {"2024-01-01X00:00:00Z", false},
      {"+2024-01-01T00:00:00Z", false},
      {"2024-01-01T0a:00:00Z", false},
      {"0000-01-01T00:00:00+00:01", true},
  };
  // The checks chain for every row. The fixed-position reader must accept exactly as flagged, and
  // what it accepts the full reader must accept with an equal value. What the full reader accepts,
  // parse_date_text must accept with an equal value.
  for (const Row& row : rows) {
    // Puts the text in every failure message of this iteration, since all rows share the same
    // assertions.
    SCOPED_TRACE(std::string(row.text));
    const std::optional<DateTime> common = parse_common_rfc3339(row.text);
    // Checked for every row, so both wrong acceptance and wrong rejection show up.
    EXPECT_EQ(common.has_value(), row.common);
    const Result<DateTime> full = DateTime::parse_rfc3339(row.text);
    if (common) {
      // ASSERT ends the test here, because dereferencing a failed Result below would not be
      // meaningful.
      ASSERT_TRUE(full.ok());
      EXPECT_EQ(*common, *full);
    }
    // Runs for every row. Its result is checked only where the full reader succeeded, so relaxed
    // forms such as +0100 or UTC are not judged here.
    const std::optional<DateTime> parsed = parse_date_text(row.text);
    if (full.ok()) {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, *full);
    }
  }
}

// formatDate's offsets and abbreviations agree with a fresh lookup in the zone database
// when instants arrive out of order, around every hour of two years, so that the period
// remembered from one call is used whenever it still holds and never after.
TEST(DatetimeZoneTest, RememberedPeriodMatchesTheDatabase) {
  // The hourly instants below are counted from this starting point, in Unix seconds.
  const std::int64_t start = DateTime::parse_rfc3339("2024-01-01T00:00:00Z")->unix_seconds();
  // Two years of hours, 17568 in all, cover the whole of the 2024 and 2025 transitions.
  constexpr std::int64_t kSteps = 2 * 366 * 24;
  for (const std::string zone :
       {"Europe/Berlin", "America/Santiago", "Australia/Lord_Howe", "UTC"}) {
    SCOPED_TRACE(zone);
    // The same context serves every call in this zone, so state left by one formatDate call can
    // reach the next.
    const Context context = testing_support::test_context("run-1", zone);
    // Reference lookup from the date library. It would throw for an unknown name, so each listed
    // zone must exist in its database.
    const date::time_zone* reference = date::locate_zone(zone);
    for (std::int64_t i = 0; i < kSteps; ++i) {
      // 7919 shares no factor with 17568 (2^5·3^2·61). So as i runs from 0 to kSteps-1, step takes
      // every value once, in jumps forward and back rather than in time order.
      const std::int64_t step = (i * 7919) % kSteps;  // jumps back and forth
      // Instants one second before and exactly on each hour mark, so a period change at that hour
      // is seen from both sides.
      for (const std::int64_t seconds : {start + step * 3600 - 1, start + step * 3600}) {
        // get_info gives the UTC offset and abbreviation in force at that instant.
        const date::sys_info info =
            reference->get_info(date::sys_seconds{std::chrono::seconds{seconds}});
        const std::int64_t offset = info.offset.count();
        char expected[32];
        // Builds the expected %z %Z text: sign, two-digit hours, then minutes from the absolute
        // offset. For example, 3600 becomes +0100 and -10800 becomes -0300. Seconds of an offset
        // are dropped, as %z drops them.
        std::snprintf(expected, sizeof expected, "%c%02d%02d %s", offset < 0 ? '-' : '+',
                      static_cast<int>(std::abs(offset) / 3600),
                      static_cast<int>(std::abs(offset) / 60 % 60), info.abbrev.c_str());
        // The instant carries no fraction, matching the whole seconds handed to get_info.
        const Value args[] = {Value::datetime(DateTime::from_unix(seconds, 0).value()),
                              Value::string("%z %Z")};
        // Calls the builtin directly rather than through the evaluator, so only formatDate and the
        // shared context are exercised.
        const Result<Value> result = call_entry(*find_builtin("formatDate"), args, context);
        ASSERT_TRUE(result.ok());
        // ASSERT stops the test at the first mismatch, and the stream adds the offending instant
        // in seconds.
        ASSERT_EQ(*result->as_str(), expected) << seconds;
      }
    }
  }
}

TEST(DatetimeRegistry, AllNamesRegistered) {
  // Every date and time builtin that the rows above call, each looked up by exact name.
  for (std::string_view name :
       {"parseDate",   "formatDate",    "addTime",     "subTime",   "diffTime",  "getYear",
        "getMonth",    "getDay",        "getHour",     "getMinute", "getSecond", "now",
        "toTimestamp", "fromTimestamp", "startOf",     "endOf",     "isBefore",  "isAfter",
        "isSame",      "isBetween",     "withTimezone"}) {
    EXPECT_NE(find_builtin(name), nullptr) << name;
  }
  // With all 21 names found, a table size of 21 means it holds no entry beyond them.
  EXPECT_EQ(datetime_table().size(), 21U);
}

}  // namespace
}  // namespace korvel::builtins
