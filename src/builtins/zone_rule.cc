// zone_rule.cc: reading and applying the rule string of a compiled zone file. The grammar:
//   rule   = std offset [ dst [offset] [ "," day ["/" time] "," day ["/" time] ] ]
//   name   = 3 or more letters | "<" [+-A-Za-z0-9]+ ">"
//   offset = [+-] hh[:mm[:ss]]   (hours west of UTC, so the sign is the opposite of ours)
//   day    = "J" n | n | "M" m "." w "." d
// Changes are found among the three years around the instant: the latest change at or
// before it decides.
#include "builtins/zone_rule.h"

#include <array>

#include "value/datetime.h"

namespace korvel::builtins {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  bool accept(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  std::optional<std::string> name() {
    std::string out;
    if (accept('<')) {
      while (pos_ < text_.size() && text_[pos_] != '>')
        out.push_back(text_[pos_++]);
      if (!accept('>') || out.empty()) return std::nullopt;
      return out;
    }
    while (pos_ < text_.size() && is_alpha(text_[pos_]))
      out.push_back(text_[pos_++]);
    if (out.size() < 3) return std::nullopt;
    return out;
  }

  std::optional<std::int32_t> number(std::int32_t max) {
    std::int32_t value = 0;
    std::size_t n = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && n < 4) {
      value = value * 10 + (text_[pos_++] - '0');
      ++n;
    }
    if (n == 0 || value > max) return std::nullopt;
    return value;
  }

  // [+-] hh[:mm[:ss]] in seconds, positive when the sign is '+' or absent.
  std::optional<std::int32_t> duration(std::int32_t max_hours) {
    std::int32_t sign = 1;
    if (accept('-')) {
      sign = -1;
    } else {
      accept('+');
    }
    auto hours = number(max_hours);
    if (!hours) return std::nullopt;
    std::int32_t seconds = *hours * 3600;
    if (accept(':')) {
      auto minutes = number(59);
      if (!minutes) return std::nullopt;
      seconds += *minutes * 60;
      if (accept(':')) {
        auto secs = number(59);
        if (!secs) return std::nullopt;
        seconds += *secs;
      }
    }
    return sign * seconds;
  }

  std::optional<ZoneRuleDay> day() {
    ZoneRuleDay d;
    if (accept('M')) {
      auto month = number(12);
      if (!month || *month < 1 || !accept('.')) return std::nullopt;
      auto week = number(5);
      if (!week || *week < 1 || !accept('.')) return std::nullopt;
      auto weekday = number(6);
      if (!weekday) return std::nullopt;
      d.kind = ZoneRuleDay::Kind::MonthWeek;
      d.month = *month;
      d.week = *week;
      d.weekday = *weekday;
    } else if (accept('J')) {
      auto n = number(365);
      if (!n || *n < 1) return std::nullopt;
      d.kind = ZoneRuleDay::Kind::Julian;
      d.day = *n;
    } else {
      auto n = number(365);
      if (!n) return std::nullopt;
      d.kind = ZoneRuleDay::Kind::ZeroBased;
      d.day = *n;
    }
    if (accept('/')) {
      auto time = duration(167);
      if (!time) return std::nullopt;
      d.time = *time;
    }
    return d;
  }

 private:
  static bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of the rule's day in `year`.
std::int64_t rule_day(const ZoneRuleDay& d, std::int64_t year) {
  const std::int64_t jan1 = civil_days_from_date(year, 1, 1);
  switch (d.kind) {
    case ZoneRuleDay::Kind::Julian:
      return jan1 + d.day - 1 + (civil_is_leap_year(year) && d.day >= 60 ? 1 : 0);
    case ZoneRuleDay::Kind::ZeroBased:
      return jan1 + d.day;
    case ZoneRuleDay::Kind::MonthWeek:
      break;
  }
  const auto month = static_cast<std::uint32_t>(d.month);
  const std::int64_t first = civil_days_from_date(year, month, 1);
  const std::int64_t first_weekday = ((first + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  std::int64_t day = first + (d.weekday - first_weekday + 7) % 7 + (d.week - 1) * 7;
  const std::int64_t month_end = first + civil_days_in_month(year, month);
  while (day >= month_end)
    day -= 7;
  return day;
}

}  // namespace

std::optional<ZoneRule> parse_zone_rule(std::string_view text) {
  RuleReader in(text);
  ZoneRule rule;
  auto standard = in.name();
  if (!standard) return std::nullopt;
  auto standard_west = in.duration(24);
  if (!standard_west) return std::nullopt;
  rule.standard_abbreviation = std::move(*standard);
  rule.standard_offset = -*standard_west;
  if (in.at_end()) return rule;
  auto daylight = in.name();
  if (!daylight) return std::nullopt;
  rule.has_daylight = true;
  rule.daylight_abbreviation = std::move(*daylight);
  rule.daylight_offset = rule.standard_offset + 3600;
  if (in.peek() != ',') {
    auto daylight_west = in.duration(24);
    if (!daylight_west) return std::nullopt;
    rule.daylight_offset = -*daylight_west;
  }
  // Without days the zone files never occur; such a rule is not read.
  if (!in.accept(',')) return std::nullopt;
  auto start = in.day();
  if (!start || !in.accept(',')) return std::nullopt;
  auto end = in.day();
  if (!end || !in.at_end()) return std::nullopt;
  rule.start = *start;
  rule.end = *end;
  return rule;
}

bool in_daylight_time(const ZoneRule& rule, std::int64_t unix_seconds) {
  if (!rule.has_daylight) return false;
  // Within two days of the calendar year (a mean Gregorian year is 31,556,952 seconds), so
  // the three years around it hold the latest change.
  const std::int64_t year = 1970 + floor_div(unix_seconds, 31'556'952);
  bool daylight = false;
  std::int64_t latest = INT64_MIN;
  for (std::int64_t y = year - 1; y <= year + 1; ++y) {
    const std::int64_t start =
        rule_day(rule.start, y) * kSecondsPerDay + rule.start.time - rule.standard_offset;
    const std::int64_t end =
        rule_day(rule.end, y) * kSecondsPerDay + rule.end.time - rule.daylight_offset;
    if (start <= unix_seconds && start >= latest) {
      latest = start;
      daylight = true;
    }
    if (end <= unix_seconds && end >= latest) {
      latest = end;
      daylight = false;
    }
  }
  return daylight;
}

}  // namespace korvel::builtins
