// zones.h: offsets and abbreviations of IANA time zones at an instant, from the system's tz
// database through the date library. Zones are matched by exact name; lookups are cached
// per thread. Nothing here throws: an unknown zone, or a database that cannot be read,
// answers "no zone".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/datetime.h"

namespace korvel::builtins {

// The offset east of UTC (seconds) and the abbreviation that a zone uses at one instant.
struct ZoneOffset {
  std::int32_t seconds = 0;
  std::string abbreviation;
};

// The offset of the zone named exactly `zone_name` at `instant`, or nothing when the
// database has no such zone.
std::optional<ZoneOffset> zone_offset_at(std::string_view zone_name, const DateTime& instant);

}  // namespace korvel::builtins
