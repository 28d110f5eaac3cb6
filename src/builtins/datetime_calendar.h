// datetime_calendar.h: calendar arithmetic on UTC instants for the date and time builtins:
// adding amounts of a unit, differences in whole units, the start and end of a unit, and
// comparing instants down to a unit. Results outside the representable range of datetimes
// are Error values, never wrapped or clamped.
#pragma once

#include <cstdint>

#include "builtins/datetime_args.h"
#include "error/result.h"
#include "value/datetime.h"

namespace korvel::builtins {

// `instant` plus `amount` units. Years and months keep the day and time and fail ("Invalid
// year", "Invalid month") when that date does not exist or leaves the range; the other
// units add a fixed length.
Result<DateTime> add_time(const DateTime& instant, std::int64_t amount, TimeUnit unit);

// Whole units (day or shorter) from `second` to `first`, truncated toward zero.
Result<std::int64_t> diff_time(const DateTime& first, const DateTime& second, TimeUnit unit);

// The first / last instant of the unit that holds `instant` ("Invalid datetime" outside
// the range).
Result<DateTime> start_of(const DateTime& instant, TimeUnit unit);
Result<DateTime> end_of(const DateTime& instant, TimeUnit unit);

// Whether the UTC fields of `a` and `b` agree from the year down to `unit`.
bool same_up_to(const DateTime& a, const DateTime& b, TimeUnit unit);

}  // namespace korvel::builtins
