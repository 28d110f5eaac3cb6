// datetime_args.cc: require_datetime and the unit tables of the date and time builtins.
// Unit names are ASCII: no other character lower-cases to an ASCII letter that occurs in a
// unit name, so ASCII lower-casing matches exactly what full lower-casing would.
#include "builtins/datetime_args.h"

#include <array>
#include <string>

#include "builtins/args.h"

namespace korvel::builtins {
namespace {

// One accepted spelling. read_time_unit matches the lower-cased argument against `name`, so every
// name here must itself be lower case.
struct UnitName {
  std::string_view name;
  TimeUnit unit;
};

// addTime and subTime take these. "milliseconds" is the longest name at 12 characters, which is
// the size of the buffer in read_time_unit; a longer name added to any table would never match.
constexpr UnitName kStepUnits[] = {
    {"years", TimeUnit::Year},
    {"year", TimeUnit::Year},
    {"months", TimeUnit::Month},
    {"month", TimeUnit::Month},
    {"days", TimeUnit::Day},
    {"day", TimeUnit::Day},
    {"hours", TimeUnit::Hour},
    {"hour", TimeUnit::Hour},
    {"minutes", TimeUnit::Minute},
    {"minute", TimeUnit::Minute},
    {"seconds", TimeUnit::Second},
    {"second", TimeUnit::Second},
    {"milliseconds", TimeUnit::Millisecond},
    {"millisecond", TimeUnit::Millisecond},
    {"ms", TimeUnit::Millisecond},
};

// diffTime takes these. Years and months are left out because diff_time has no fixed length for
// them and answers them with an InternalError.
constexpr UnitName kDurationUnits[] = {
    {"days", TimeUnit::Day},
    {"day", TimeUnit::Day},
    {"hours", TimeUnit::Hour},
    {"hour", TimeUnit::Hour},
    {"minutes", TimeUnit::Minute},
    {"minute", TimeUnit::Minute},
    {"seconds", TimeUnit::Second},
    {"second", TimeUnit::Second},
    {"milliseconds", TimeUnit::Millisecond},
    {"millisecond", TimeUnit::Millisecond},
    {"ms", TimeUnit::Millisecond},
};

// Singular names only, from year to second, so startOf, endOf and isSame never receive Millisecond
// through this table.
constexpr UnitName kCalendarUnits[] = {
    {"year", TimeUnit::Year}, {"month", TimeUnit::Month},   {"day", TimeUnit::Day},
    {"hour", TimeUnit::Hour}, {"minute", TimeUnit::Minute}, {"second", TimeUnit::Second},
};

// The empty span is returned only for a value outside the enumerators, and then every name reads
// as unknown.
std::span<const UnitName> units_of(UnitSet set) {
  switch (set) {
    case UnitSet::Step:
      return kStepUnits;
    case UnitSet::Duration:
      return kDurationUnits;
    case UnitSet::Calendar:
      return kCalendarUnits;
  }
  return {};
}

}  // namespace

// A missing argument fails in require_arg before any type check. The error position is one-based,
// so index 1 reads as "argument 2".
Result<DateTime> require_datetime(const BuiltinCall& call, std::size_t index) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, index));
  if (const DateTime* instant = arg.as_datetime()) return *instant;
  if (std::optional<std::string_view> text = arg.as_str()) {
    Result<DateTime> parsed = DateTime::parse_rfc3339(*text);
    if (parsed.ok()) return parsed;
    std::string message = "Cannot parse '";
    message.append(*text);
    message += "' as datetime";
    return Error::runtime(RuntimeErrorKind::TypeError, std::move(message));
  }
  return Error::runtime(RuntimeErrorKind::TypeError, "Function '" + std::string(call.name) +
                                                         "' argument " + std::to_string(index + 1) +
                                                         " must be a datetime");
}

Result<TimeUnit> read_time_unit(std::string_view name, UnitSet set) {
  // The longest accepted name has 12 characters; longer names cannot match.
  std::array<char, 12> lower{};
  // Names longer than the buffer skip the search and fall through to the unknown-unit error.
  if (name.size() <= lower.size()) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      // Only A to Z are changed and every other byte is kept. So "Hours" reads as Hour in Step and
      // Duration, while Calendar rejects it because that table has no "hours".
      lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower.data(), name.size());
    for (const UnitName& entry : units_of(set)) {
      if (entry.name == key) return entry.unit;
    }
  }
  std::string message = "Unknown time unit: ";
  message.append(name);
  return Error::runtime(RuntimeErrorKind::InvalidArgument, std::move(message));
}

}  // namespace korvel::builtins
