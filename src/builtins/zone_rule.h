// zone_rule.h: the rule string that closes a compiled zone file ("CET-1CEST,M3.5.0,M10.5.0/3"),
// which gives a zone's offsets after its last listed change. Reading it fails by giving
// nothing; applying it cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::builtins {

// The day of a change: Jn (1-365, February 29 never counted), n (0-365), or Mm.w.d (weekday
// d of week w of month m, week 5 being the last).
struct ZoneRuleDay {
  enum class Kind { Julian, ZeroBased, MonthWeek };
  Kind kind = Kind::MonthWeek;
  std::int32_t day = 0;  // Julian and ZeroBased
  std::int32_t month = 0, week = 0, weekday = 0;
  std::int32_t time = 7200;  // seconds after local midnight, may be negative or beyond a day
};

struct ZoneRule {
  std::string standard_abbreviation;
  std::int32_t standard_offset = 0;  // seconds east of UTC
  bool has_daylight = false;
  std::string daylight_abbreviation;
  std::int32_t daylight_offset = 0;
  ZoneRuleDay start, end;  // daylight time starts (in standard time) and ends (in daylight time)
};

// The rule that `text` writes, or nothing when it does not read.
std::optional<ZoneRule> parse_zone_rule(std::string_view text);

// Whether the rule puts `unix_seconds` in daylight time.
bool in_daylight_time(const ZoneRule& rule, std::int64_t unix_seconds);

}  // namespace korvel::builtins
