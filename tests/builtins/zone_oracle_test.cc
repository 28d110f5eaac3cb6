// Checks withTimezone and formatDate against tests/data/zone_oracle.txt, a table of instants
// in IANA zones written by scripts/gen_zone_oracle.py from Python's zoneinfo: offsets,
// abbreviations, local RFC 3339 text and local calendar and ISO week fields.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "support/builtin_harness.h"

namespace korvel::builtins {
namespace {

// One whitespace-separated line of the oracle table, with fields in file order. The expected texts
// are kept as strings so they can be joined and compared verbatim.
struct OracleRow {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  std::string zone, offset, abbreviation, rfc3339, date, time, weekday, yday, iso_year, iso_week;
};

// Reads the table from the test data directory and skips blank lines and '#' lines. Each field is
// read with >>, so no field may contain a space. If the file cannot be opened the loop never runs
// and the result is empty, which the size assertion in the test then reports.
std::vector<OracleRow> read_oracle() {
  std::ifstream in(std::string(KORVEL_TEST_DATA) + "/zone_oracle.txt");
  std::vector<OracleRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    OracleRow r;
    fields >> r.seconds >> r.nanos >> r.zone >> r.offset >> r.abbreviation >> r.rfc3339 >> r.date >>
        r.time >> r.weekday >> r.yday >> r.iso_year >> r.iso_week;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Turns an error or a non-string result into text, so a builtin that fails shows up as a mismatch
// in EXPECT_EQ's message instead of stopping the loop.
std::string call_text(std::string_view name, std::vector<Value> args, const Context& context) {
  Result<Value> result = call_entry(*find_builtin(name), args, context);
  if (!result.ok()) return "error: " + result.error().to_string();
  return result->is_string() ? std::string(*result->as_str()) : "not a string";
}

TEST(ZoneOracle, WithTimezoneAndFormatDateMatch) {
  const std::vector<OracleRow> rows = read_oracle();
  // Stops the test on a missing or truncated data file; an empty table would otherwise pass with
  // no checks.
  ASSERT_GT(rows.size(), 2000U);
  // Each space-separated directive matches one column joined into expected below: offset,
  // abbreviation, date, time, weekday, day of year, ISO year and ISO week.
  const Value format = Value::string("%::z %Z %Y-%m-%d %H:%M:%S %u %j %G %V");
  int failures = 0;
  for (const OracleRow& r : rows) {
    const Value instant = Value::datetime(DateTime::from_unix(r.seconds, r.nanos).value());
    // The context carries the row's zone, so formatDate, which gets no zone argument, formats in
    // that zone.
    const Context context = testing_support::test_context("run-1", r.zone);
    const std::string zoned = call_text("withTimezone", {instant, Value::string(r.zone)}, context);
    const std::string formatted = call_text("formatDate", {instant, format}, context);
    const std::string expected = r.offset + " " + r.abbreviation + " " + r.date + " " + r.time +
                                 " " + r.weekday + " " + r.yday + " " + r.iso_year + " " +
                                 r.iso_week;
    EXPECT_EQ(zoned, r.rfc3339) << r.zone << " at " << r.seconds;
    EXPECT_EQ(formatted, expected) << r.zone << " at " << r.seconds;
    // The zoned text reads back as the same instant.
    const Result<Value> back =
        call_entry(*find_builtin("toTimestamp"), {{Value::string(zoned)}}, context);
    ASSERT_TRUE(back.ok());
    // toTimestamp is compared with unix_millis, so the round trip is checked in whole
    // milliseconds.
    EXPECT_EQ(*back, Value::integer(instant.as_datetime()->unix_millis()));
    // HasFailure stays true for the rest of the test once any row fails, so every later row adds
    // one. The loop stops when the count passes 10, giving at most eleven rows of output from the
    // first failure on.
    if (::testing::Test::HasFailure() && ++failures > 10) break;
  }
}

}  // namespace
}  // namespace korvel::builtins
