// datetime_parse.h: reading the texts that parseDate accepts, tried in order: RFC 3339;
// the relaxed RFC 3339 form; date and time without offset; a date alone. Texts without an
// offset are taken as UTC. A text that reads as none of them gives nothing.
#pragma once

#include <optional>
#include <string_view>

#include "value/datetime.h"

namespace korvel::builtins {

// The instant that `text` names in the first form it reads as, or nothing.
std::optional<DateTime> parse_date_text(std::string_view text);

// RFC 3339 text in its common layout, "YYYY-MM-DDTHH:MM:SS" with an optional fraction and
// "Z" or an offset, read by fixed positions: the instant that DateTime::parse_rfc3339 reads
// from it, or nothing, also for texts of other layouts that the full reader accepts.
std::optional<DateTime> parse_common_rfc3339(std::string_view text);

}  // namespace korvel::builtins
