// datetime_format.cc: the strftime-style formatter. A format is read left to right; '%'
// starts a directive: an optional padding flag ('-' no fill, '_' spaces, '0' zeros),
// then a letter, or one of the forms ':z' '::z' ':::z', '.f' '.3f' '.6f' '.9f', '3f' '6f'
// '9f'. Calendar fields are computed once per call from the local time of the zone, those
// beyond the civil time only when a directive asks for them.
#include "builtins/datetime_format.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "value/limits.h"

namespace korvel::builtins {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr std::int64_t kSecondsPerDay = 86'400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  return a - floor_div(a, b) * b;
}

enum class Fill { Default, None, Space, Zero };

// The calendar fields of one local time beyond its civil time.
struct Fields {
  std::int64_t days = 0;      // local days since 1970-01-01
  std::int64_t weekday = 0;   // 0 Sunday to 6 Saturday
  std::int64_t yday = 0;      // 0 to 365
  std::int64_t iso_year = 0;  // year of the ISO week
  std::int64_t iso_week = 0;  // 1 to 53
};

Fields fields_of(const ZonedTime& time, const CivilTime& civil) {
  Fields f;
  f.days = floor_div(time.instant.unix_seconds() + time.offset_seconds, kSecondsPerDay);
  f.weekday = floor_mod(f.days + 4, 7);  // 1970-01-01 was a Thursday
  f.yday = f.days - civil_days_from_date(civil.year, 1, 1);
  // The ISO week belongs to the year of its Thursday.
  const std::int64_t iso_weekday = f.weekday == 0 ? 7 : f.weekday;
  const std::int64_t thursday = f.days - iso_weekday + 4;
  std::int64_t year = civil.year;
  if (thursday < civil_days_from_date(year, 1, 1)) {
    --year;
  } else if (thursday >= civil_days_from_date(year + 1, 1, 1)) {
    ++year;
  }
  f.iso_year = year;
  f.iso_week = (thursday - civil_days_from_date(year, 1, 1)) / 7 + 1;
  return f;
}

// Appends `value` with at least `width` digits under `fill` (`space_default` when the
// directive pads with spaces unless told otherwise).
void append_number(std::string& out, std::int64_t value, int width, Fill fill,
                   bool space_default = false) {
  char digits[24];
  int n = 0;
  std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (fill == Fill::Default) fill = space_default ? Fill::Space : Fill::Zero;
  const int sign = value < 0 ? 1 : 0;
  switch (fill) {
    case Fill::Space:
      for (int i = n + sign; i < width; ++i)
        out.push_back(' ');
      if (sign) out.push_back('-');
      break;
    case Fill::Zero:
      if (sign) out.push_back('-');
      for (int i = n; i < width; ++i)
        out.push_back('0');
      break;
    case Fill::None:
    case Fill::Default:
      if (sign) out.push_back('-');
      break;
  }
  while (n > 0)
    out.push_back(digits[--n]);
}

// Appends exactly `digits` leading digits of the nine-digit fraction `nanos`.
void append_fraction(std::string& out, std::uint32_t nanos, int digits) {
  char text[9];
  for (int i = 8; i >= 0; --i, nanos /= 10)
    text[i] = static_cast<char>('0' + nanos % 10);
  out.append(text, static_cast<std::size_t>(digits));
}

// 3, 6 or 9: the fewest of these digits that show the fraction exactly.
int fraction_digits(std::uint32_t nanos) {
  if (nanos % 1'000'000 == 0) return 3;
  if (nanos % 1'000 == 0) return 6;
  return 9;
}

// Appends the offset with a sign and `parts` fields (1 hours, 2 minutes, 3 seconds), joined
// by `colon` when set; lower fields are truncated.
void append_offset(std::string& out, std::int32_t offset, int parts, bool colon) {
  out.push_back(offset < 0 ? '-' : '+');
  const std::int64_t magnitude = std::llabs(offset);
  append_number(out, magnitude / 3600, 2, Fill::Zero);
  if (parts >= 2) {
    if (colon) out.push_back(':');
    append_number(out, magnitude / 60 % 60, 2, Fill::Zero);
  }
  if (parts >= 3) {
    if (colon) out.push_back(':');
    append_number(out, magnitude % 60, 2, Fill::Zero);
  }
}

// Appends the year with at least four digits, a '-' below zero and, when `plus_above`,
// a '+' above 9999.
void append_year(std::string& out, std::int64_t year, Fill fill, bool plus_above) {
  if (plus_above && year > 9999) out.push_back('+');
  append_number(out, year, 4, fill);
}

class Formatter {
 public:
  Formatter(const ZonedTime& time, std::string& out)
      : time_(time), civil_(time.instant.to_civil(time.offset_seconds)), out_(out) {}

  // Writes `format`; composite directives come back here with their own format.
  Status write(std::string_view format) {
    std::size_t i = 0;
    while (i < format.size()) {
      RETURN_IF_ERROR(check_run_limits());
      const std::size_t percent = format.find('%', i);
      if (percent == std::string_view::npos) {
        out_.append(format.substr(i));
        break;
      }
      out_.append(format.substr(i, percent - i));
      const std::size_t used = directive(format.substr(percent + 1));
      if (used == 0) {
        out_.push_back('%');  // not a directive: written as it stands
        i = percent + 1;
      } else {
        i = percent + 1 + used;
      }
    }
    return {};
  }

 private:
  // Writes the directive that starts `text` (the text after '%'); returns the number of
  // characters it took, or 0 when it is not one.
  std::size_t directive(std::string_view text) {
    if (text.empty()) return 0;
    Fill fill = Fill::Default;
    std::size_t flag = 0;
    if (text[0] == '-' || text[0] == '_' || text[0] == '0') {
      fill = text[0] == '-' ? Fill::None : text[0] == '_' ? Fill::Space : Fill::Zero;
      flag = 1;
    }
    const std::string_view rest = text.substr(flag);
    if (rest.empty()) return 0;
    if (rest.starts_with(":z")) return flag + offset_directive(2, 2);
    if (rest.starts_with("::z")) return flag + offset_directive(3, 3);
    if (rest.starts_with(":::z")) return flag + offset_directive(1, 4);
    if (rest.starts_with(".f")) {
      if (time_.instant.nanos() != 0) {
        out_.push_back('.');
        append_fraction(out_, time_.instant.nanos(), fraction_digits(time_.instant.nanos()));
      }
      return flag + 2;
    }
    if (rest.size() >= 3 && rest[0] == '.' && rest[2] == 'f' && is_369(rest[1])) {
      out_.push_back('.');
      append_fraction(out_, time_.instant.nanos(), rest[1] - '0');
      return flag + 3;
    }
    if (rest.size() >= 2 && rest[1] == 'f' && is_369(rest[0])) {
      append_fraction(out_, time_.instant.nanos(), rest[0] - '0');
      return flag + 2;
    }
    return letter(rest[0], fill) ? flag + 1 : 0;
  }

  static bool is_369(char c) { return c == '3' || c == '6' || c == '9'; }

  std::size_t offset_directive(int parts, std::size_t length) {
    append_offset(out_, time_.offset_seconds, parts, true);
    return length;
  }

  // The fields beyond the civil time, computed when a directive first needs them.
  const Fields& fields() {
    if (!fields_) fields_ = fields_of(time_, civil_);
    return *fields_;
  }

  // Writes the directive `%{c}`; false when `c` names none.
  bool letter(char c, Fill fill) {
    const CivilTime& t = civil_;
    const std::int64_t hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c) {
      case 'Y':
        append_year(out_, t.year, fill, false);
        break;
      case 'C':
        append_number(out_, floor_div(t.year, 100), 2, fill);
        break;
      case 'y':
        append_number(out_, floor_mod(t.year, 100), 2, fill);
        break;
      case 'G':
        append_year(out_, fields().iso_year, fill, false);
        break;
      case 'g':
        append_number(out_, floor_mod(fields().iso_year, 100), 2, fill);
        break;
      case 'V':
        append_number(out_, fields().iso_week, 2, fill);
        break;
      case 'm':
        append_number(out_, t.month, 2, fill);
        break;
      case 'b':
      case 'h':
        out_.append(kMonthNames[t.month - 1].substr(0, 3));
        break;
      case 'B':
        out_.append(kMonthNames[t.month - 1]);
        break;
      case 'd':
        append_number(out_, t.day, 2, fill);
        break;
      case 'e':
        append_number(out_, t.day, 2, fill, true);
        break;
      case 'a':
        out_.append(kWeekdayNames[static_cast<std::size_t>(fields().weekday)].substr(0, 3));
        break;
      case 'A':
        out_.append(kWeekdayNames[static_cast<std::size_t>(fields().weekday)]);
        break;
      case 'w':
        append_number(out_, fields().weekday, 1, fill);
        break;
      case 'u':
        append_number(out_, fields().weekday == 0 ? 7 : fields().weekday, 1, fill);
        break;
      case 'U':
        append_number(out_, (fields().yday + 7 - fields().weekday) / 7, 2, fill);
        break;
      case 'W':
        append_number(out_, (fields().yday + 7 - (fields().weekday + 6) % 7) / 7, 2, fill);
        break;
      case 'j':
        append_number(out_, fields().yday + 1, 3, fill);
        break;
      case 'q':
        append_number(out_, (t.month - 1) / 3 + 1, 1, fill);
        break;
      case 'H':
        append_number(out_, t.hour, 2, fill);
        break;
      case 'k':
        append_number(out_, t.hour, 2, fill, true);
        break;
      case 'I':
        append_number(out_, hour12, 2, fill);
        break;
      case 'l':
        append_number(out_, hour12, 2, fill, true);
        break;
      case 'M':
        append_number(out_, t.minute, 2, fill);
        break;
      case 'S':
        append_number(out_, t.second, 2, fill);
        break;
      case 'p':
        out_.append(t.hour < 12 ? "AM" : "PM");
        break;
      case 'P':
        out_.append(t.hour < 12 ? "am" : "pm");
        break;
      case 'f':
        append_fraction(out_, time_.instant.nanos(), 9);
        break;
      case 'z':
        append_offset(out_, time_.offset_seconds, 2, false);
        break;
      case 'Z':
        out_.append(time_.abbreviation);
        break;
      case 's':
        append_number(out_, time_.instant.unix_seconds(), 1, fill);
        break;
      case 't':
        out_.push_back('\t');
        break;
      case 'n':
        out_.push_back('\n');
        break;
      case '%':
        out_.push_back('%');
        break;
      case 'D':
      case 'x':
        composite("%m/%d/%y");
        break;
      case 'F':
        composite("%Y-%m-%d");
        break;
      case 'R':
        composite("%H:%M");
        break;
      case 'T':
      case 'X':
        composite("%H:%M:%S");
        break;
      case 'r':
        composite("%I:%M:%S %p");
        break;
      case 'c':
        composite("%a %b %e %H:%M:%S %Y");
        break;
      case 'v':
        composite("%e-%b-%Y");
        break;
      case '+':
        composite("%Y-%m-%dT%H:%M:%S%.f%:z");
        break;
      default:
        return false;  // any other character names no directive
    }
    return true;
  }

  // Composite formats hold no long loops, so the run limits are not consulted again.
  void composite(std::string_view format) { static_cast<void>(write(format)); }

  const ZonedTime& time_;
  const CivilTime civil_;
  std::optional<Fields> fields_;
  std::string& out_;
};

}  // namespace

Status format_datetime(const ZonedTime& time, std::string_view format, std::string& out) {
  Formatter formatter(time, out);
  return formatter.write(format);
}

std::string zoned_rfc3339(const DateTime& instant, std::int32_t offset_seconds) {
  const std::int32_t offset = offset_seconds / 60 * 60;
  const CivilTime t = instant.to_civil(offset);
  std::string out;
  out.reserve(40);
  append_year(out, t.year, Fill::Zero, true);
  out.push_back('-');
  append_number(out, t.month, 2, Fill::Zero);
  out.push_back('-');
  append_number(out, t.day, 2, Fill::Zero);
  out.push_back('T');
  append_number(out, t.hour, 2, Fill::Zero);
  out.push_back(':');
  append_number(out, t.minute, 2, Fill::Zero);
  out.push_back(':');
  append_number(out, t.second, 2, Fill::Zero);
  if (t.nanosecond != 0) {
    out.push_back('.');
    append_fraction(out, t.nanosecond, fraction_digits(t.nanosecond));
  }
  append_offset(out, offset, 2, true);
  return out;
}

}  // namespace korvel::builtins
