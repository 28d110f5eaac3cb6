// context.h: Context, the read-only facts of a run: the current time, locale, time zone,
// currency and the ids of the request that caused it. Read from JSON (object or array form)
// or made from the clock. Reading failures are Error values with the reader's message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "value/datetime.h"

namespace korvel {

std::string_view default_locale();    // "en-US"
std::string_view default_timezone();  // "UTC"
std::string_view default_currency();  // "USD"

struct Context {
  DateTime now_utc;  // "now": the instant every time builtin of the run sees
  std::string locale{default_locale()};
  std::string timezone{default_timezone()};  // meant to be an IANA name; not checked here
  std::string currency{default_currency()};
  std::string causation_id;  // seeds the uuid builtin
  std::optional<std::string> correlation_id;
  std::optional<std::string> user_id;
  std::optional<std::string> tenant_id;

  // A context with that instant and causation id and every other field at its default.
  static Context make(const DateTime& now, std::string causation_id);
  // make() with the current UTC time and a fresh UUID version 7 as causation id.
  static Context now();
};

// A fresh UUID version 7 in its 36-character lowercase text, from the UTC clock and the
// operating system's random source.
std::string new_uuid_v7_text();

// Reads a context from JSON: an object with "now" and "causationId" required, "locale",
// "timezone", "currency" strings when present, the three optional ids string or null,
// unknown keys ignored, a repeated key failing; or an array of the eight values in that
// field order.
Result<Context> read_context(std::string_view json);

}  // namespace korvel
