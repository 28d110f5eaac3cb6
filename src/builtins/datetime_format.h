// datetime_format.h: writes an instant as local time of a zone, by strftime-style formats
// (English names, no locale) and as RFC 3339 text with the zone's offset. Formatting never
// fails on a format: an unrecognised or incomplete directive is written as it stands;
// only the run's limits can stop a long format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/result.h"
#include "value/datetime.h"

namespace korvel::builtins {

// An instant with the offset (seconds east of UTC) and abbreviation of its zone.
struct ZonedTime {
  DateTime instant;
  std::int32_t offset_seconds = 0;
  std::string_view abbreviation = "UTC";
};

// Appends `time` written by `format` to `out`.
Status format_datetime(const ZonedTime& time, std::string_view format, std::string& out);

// RFC 3339 text of the instant as local time at `offset_seconds`, truncated toward zero to
// whole minutes so that the text reads back as the same instant: fraction of 3, 6 or 9
// digits only when non-zero, then the offset as +hh:mm.
std::string zoned_rfc3339(const DateTime& instant, std::int32_t offset_seconds);

}  // namespace korvel::builtins
