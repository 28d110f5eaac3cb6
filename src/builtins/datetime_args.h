// datetime_args.h: how the date and time builtins read their datetime and unit arguments.
// A datetime argument is a datetime value or an RFC 3339 string; a unit is a name from the
// calling builtin's table, compared in lower case. Failures are runtime Error values that
// quote the text as passed.
#pragma once

#include <cstddef>
#include <string_view>

#include "builtins/builtins.h"
#include "error/result.h"
#include "value/datetime.h"

namespace korvel::builtins {

// The datetime at `index`: a datetime value unchanged, or a string read as RFC 3339
// (TypeError "Cannot parse '{text}' as datetime"); any other variant is a TypeError
// "Function '{name}' argument {n} must be a datetime", a missing one InvalidArgument.
Result<DateTime> require_datetime(const BuiltinCall& call, std::size_t index);

enum class TimeUnit { Year, Month, Day, Hour, Minute, Second, Millisecond };

// The units accepted by each group of builtins.
enum class UnitSet {
  Step,      // addTime, subTime: plural and singular names, and "ms"
  Duration,  // diffTime: as Step without years and months
  Calendar,  // startOf, endOf, isSame: singular names from year to second
};

// The unit that `name` (compared after ASCII lower-casing) names in `set`, or the
// InvalidArgument error "Unknown time unit: {name}" with the name as passed.
Result<TimeUnit> read_time_unit(std::string_view name, UnitSet set);

}  // namespace korvel::builtins
