// datetime.cc: the date and time builtins and their table. Every datetime argument goes
// through require_datetime and every unit through its function's unit table; parts,
// arithmetic and comparisons work on the UTC calendar, while formatDate (in the context's
// zone) and withTimezone look at other zones. Failures are runtime Error values.
#include <string>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "builtins/datetime_args.h"
#include "builtins/datetime_calendar.h"
#include "builtins/datetime_format.h"
#include "builtins/datetime_parse.h"
#include "builtins/zones.h"

namespace korvel::builtins {
namespace {

constexpr std::string_view kDefaultFormat = "%Y-%m-%dT%H:%M:%SZ";

Error invalid_argument(std::string message) {
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

// A numeric argument truncated toward zero to a 64-bit integer, or `failure`.
Result<std::int64_t> whole_number(const Decimal& value, const char* failure) {
  std::optional<std::int64_t> n = value.trunc().to_int64();
  if (!n) return invalid_argument(failure);
  return *n;
}

// The context's instant.
Result<Value> now(const BuiltinCall& call) {
  return Value::datetime(call.context.now_utc);
}

// The first of parseDate's forms that reads the text, in UTC.
Result<Value> parse_date(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(std::string_view text, require_string(call, 0));
  std::optional<DateTime> instant = parse_date_text(text);
  if (!instant) return invalid_argument("Cannot parse date: " + std::string(text));
  return Value::datetime(*instant);
}

// The datetime written by the format (a string, else the default) in the context's zone, or
// in UTC when the context names no zone of the database.
Result<Value> format_date(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  const std::string_view format = optional_string(call, 1, kDefaultFormat);
  // UTC, the default zone, needs no lookup: its offset and abbreviation are those written
  // when the context names no zone.
  std::optional<ZoneOffset> zone;
  if (call.context.timezone != "UTC") zone = zone_offset_at(call.context.timezone, instant);
  ZonedTime time{instant, 0, "UTC"};
  if (zone) {
    time.offset_seconds = zone->seconds;
    time.abbreviation = zone->abbreviation;
  }
  std::string out;
  // A short format mostly gives a text that fits the string's own buffer.
  if (format.size() >= out.capacity()) out.reserve(format.size() + 16);
  RETURN_IF_ERROR(format_datetime(time, format, out));
  return Value::string(std::move(out));
}

// Milliseconds since the epoch, rounded toward the earlier millisecond.
Result<Value> to_timestamp(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  return Value::integer(instant.unix_millis());
}

// The instant that many milliseconds (truncated toward zero) after the epoch.
Result<Value> from_timestamp(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(Decimal millis, require_decimal(call, 0));
  ASSIGN_OR_RETURN(std::int64_t whole, whole_number(millis, "Timestamp must be an integer"));
  Result<DateTime> instant = DateTime::from_unix_millis(whole);
  if (!instant.ok()) return invalid_argument("Invalid timestamp");
  return Value::datetime(*instant);
}

// RFC 3339 text of the instant as local time of the named zone with its offset.
Result<Value> with_timezone(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  ASSIGN_OR_RETURN(std::string_view zone_name, require_string(call, 1));
  std::optional<ZoneOffset> zone = zone_offset_at(zone_name, instant);
  if (!zone) return invalid_argument("Invalid timezone: " + std::string(zone_name));
  return Value::string(zoned_rfc3339(instant, zone->seconds));
}

// The getters: one UTC calendar field each.
template <auto Field>
Result<Value> get_field(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  return Value::integer(static_cast<std::int64_t>(instant.to_civil().*Field));
}

// addTime's work once the amount is known; subTime hands its negated amount here.
Result<Value> add_amount(const BuiltinCall& call, const DateTime& instant, const Decimal& amount) {
  ASSIGN_OR_RETURN(std::string_view unit_name, require_string(call, 2));
  ASSIGN_OR_RETURN(std::int64_t whole, whole_number(amount, "Amount must be an integer"));
  ASSIGN_OR_RETURN(TimeUnit unit, read_time_unit(unit_name, UnitSet::Step));
  ASSIGN_OR_RETURN(DateTime result, add_time(instant, whole, unit));
  return Value::datetime(result);
}

// The datetime moved by the amount (truncated toward zero) of the unit.
Result<Value> add_time_builtin(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  ASSIGN_OR_RETURN(Decimal amount, require_decimal(call, 1));
  return add_amount(call, instant, amount);
}

// addTime with the amount negated. The amount is read under this name; everything else is
// read, and reported, as addTime.
Result<Value> sub_time(const BuiltinCall& call) {
  RETURN_IF_ERROR(require_arg(call, 0));
  ASSIGN_OR_RETURN(Decimal amount, require_decimal(call, 1));
  const BuiltinCall as_add{call.args, call.context, "addTime"};
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(as_add, 0));
  return add_amount(as_add, instant, amount.negated());
}

// Whole units from the second datetime to the first, truncated toward zero.
Result<Value> diff_time_builtin(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime first, require_datetime(call, 0));
  ASSIGN_OR_RETURN(DateTime second, require_datetime(call, 1));
  ASSIGN_OR_RETURN(std::string_view unit_name, require_string(call, 2));
  ASSIGN_OR_RETURN(TimeUnit unit, read_time_unit(unit_name, UnitSet::Duration));
  ASSIGN_OR_RETURN(std::int64_t units, diff_time(first, second, unit));
  return Value::integer(units);
}

// startOf and endOf: the bound of the calendar unit that holds the datetime.
template <Result<DateTime> (*Bound)(const DateTime&, TimeUnit)>
Result<Value> unit_bound(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  ASSIGN_OR_RETURN(std::string_view unit_name, require_string(call, 1));
  ASSIGN_OR_RETURN(TimeUnit unit, read_time_unit(unit_name, UnitSet::Calendar));
  ASSIGN_OR_RETURN(DateTime result, Bound(instant, unit));
  return Value::datetime(result);
}

Result<Value> is_before(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime first, require_datetime(call, 0));
  ASSIGN_OR_RETURN(DateTime second, require_datetime(call, 1));
  return Value::boolean(first < second);
}

Result<Value> is_after(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime first, require_datetime(call, 0));
  ASSIGN_OR_RETURN(DateTime second, require_datetime(call, 1));
  return Value::boolean(first > second);
}

// Equal instants, or with a unit (a string; anything else counts as absent) equal UTC
// fields from the year down to that unit.
Result<Value> is_same(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime first, require_datetime(call, 0));
  ASSIGN_OR_RETURN(DateTime second, require_datetime(call, 1));
  const Value* unit_arg = optional_arg(call, 2);
  std::optional<std::string_view> unit_name = unit_arg ? unit_arg->as_str() : std::nullopt;
  if (!unit_name) return Value::boolean(first == second);
  ASSIGN_OR_RETURN(TimeUnit unit, read_time_unit(*unit_name, UnitSet::Calendar));
  return Value::boolean(same_up_to(first, second, unit));
}

// start <= datetime <= end, both ends included and never reordered.
Result<Value> is_between(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(DateTime instant, require_datetime(call, 0));
  ASSIGN_OR_RETURN(DateTime start, require_datetime(call, 1));
  ASSIGN_OR_RETURN(DateTime end, require_datetime(call, 2));
  return Value::boolean(start <= instant && instant <= end);
}

constexpr BuiltinEntry kDatetimeTable[] = {
    {"parseDate", parse_date},
    {"formatDate", format_date},
    {"addTime", add_time_builtin},
    {"subTime", sub_time},
    {"diffTime", diff_time_builtin},
    {"getYear", get_field<&CivilTime::year>},
    {"getMonth", get_field<&CivilTime::month>},
    {"getDay", get_field<&CivilTime::day>},
    {"getHour", get_field<&CivilTime::hour>},
    {"getMinute", get_field<&CivilTime::minute>},
    {"getSecond", get_field<&CivilTime::second>},
    {"now", now},
    {"toTimestamp", to_timestamp},
    {"fromTimestamp", from_timestamp},
    {"startOf", unit_bound<start_of>},
    {"endOf", unit_bound<end_of>},
    {"isBefore", is_before},
    {"isAfter", is_after},
    {"isSame", is_same},
    {"isBetween", is_between},
    {"withTimezone", with_timezone},
};

}  // namespace

std::span<const BuiltinEntry> datetime_table() {
  return kDatetimeTable;
}

}  // namespace korvel::builtins
