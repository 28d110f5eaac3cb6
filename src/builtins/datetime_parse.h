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

}  // namespace korvel::builtins
