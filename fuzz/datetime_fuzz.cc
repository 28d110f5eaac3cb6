// Fuzzes the date and time builtins: the input is cut at newlines into a format, a date text,
// a unit name and an amount, which go through formatDate (in one of a few zones), parseDate,
// addTime and startOf. Each call ends in a value or an Error, never a crash or a hang; a date
// that parseDate reads must write and read back as the same instant.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "builtins/builtins.h"
#include "value/value.h"

namespace {

using korvel::Value;

korvel::Result<Value> call(std::string_view name, std::vector<Value> args,
                           const korvel::Context& context) {
  return korvel::builtins::call_entry(*korvel::builtins::find_builtin(name), args, context);
}

// The next newline-separated piece of `text`, which moves past it.
std::string_view next_piece(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view piece = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<korvel::Context, 4> contexts = [] {
    std::array<korvel::Context, 4> all = {
        korvel::Context::make(korvel::DateTime(), "fuzz"),
        korvel::Context::make(korvel::DateTime(), "fuzz"),
        korvel::Context::make(korvel::DateTime(), "fuzz"),
        korvel::Context::make(korvel::DateTime(), "fuzz"),
    };
    all[1].timezone = "Europe/Berlin";
    all[2].timezone = "Australia/Adelaide";
    all[3].timezone = "No/Such_Zone";
    return all;
  }();
  if (size == 0) return 0;
  const korvel::Context& context = contexts[data[0] % contexts.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view format = next_piece(text);
  const std::string_view date_text = next_piece(text);
  const std::string_view unit = next_piece(text);
  const std::string_view amount = next_piece(text);

  // A date to work on: the parsed text when it reads, otherwise an instant from the bytes.
  Value date = Value::datetime(korvel::DateTime());
  korvel::Result<Value> parsed = call("parseDate", {Value::string(date_text)}, context);
  if (parsed.ok()) {
    date = *parsed;
    const korvel::DateTime instant = *date.as_datetime();
    korvel::Result<korvel::DateTime> back = korvel::DateTime::parse_text_form(instant.to_string());
    if (!back.ok() || *back != instant) std::abort();
  } else if (size >= 9) {
    std::int64_t millis = 0;
    for (int i = 1; i < 9; ++i)
      millis = static_cast<std::int64_t>(static_cast<std::uint64_t>(millis) << 8 | data[i]);
    korvel::Result<Value> from = call("fromTimestamp", {Value::integer(millis)}, context);
    if (from.ok()) date = *from;
  }

  (void)call("formatDate", {date, Value::string(format)}, context);
  (void)call("withTimezone", {date, Value::string(format)}, context);
  korvel::Result<Value> moved =
      call("addTime", {date, Value::string(amount), Value::string(unit)}, context);
  if (moved.ok()) (void)call("formatDate", {*moved}, context);
  (void)call("startOf", {date, Value::string(unit)}, context);
  (void)call("endOf", {date, Value::string(unit)}, context);
  (void)call("diffTime", {date, moved.ok() ? *moved : date, Value::string(unit)}, context);
  return 0;
}
