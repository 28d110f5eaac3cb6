// context.cc: Context defaults, Context::now, and reading a context from JSON.
#include "context/context.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "support/seahash.h"
#include "support/uuid.h"
#include "value/json_reader.h"

namespace korvel {
namespace {

using simdjson::ondemand::json_type;

// The context fields in their JSON order (also the order of the array form).
enum class Field : std::uint8_t {
  Now,
  Locale,
  Timezone,
  Currency,
  CausationId,
  CorrelationId,
  UserId,
  TenantId,
};
constexpr std::array<std::string_view, 8> kFieldNames = {
    "now", "locale", "timezone", "currency", "causationId", "correlationId", "userId", "tenantId"};

Error context_error(std::string message) {
  return Error::validation(ValidationErrorKind::InvalidJson, std::move(message));
}

Result<std::string> read_string(simdjson::ondemand::value& value, std::string_view field) {
  std::string_view text;
  if (auto code = value.get_string().get(text)) {
    return context_error("invalid type for field `" + std::string(field) +
                         "`: expected a string (" + simdjson::error_message(code) + ")");
  }
  return std::string(text);
}

// Reads one field's value into `context`; null is accepted only by the optional ids.
Status read_field(Field field, simdjson::ondemand::value& value, Context& context) {
  std::string_view name = kFieldNames[static_cast<std::size_t>(field)];
  auto optional_text = [&](std::optional<std::string>& slot) -> Status {
    bool is_null = false;
    if (!value.is_null().get(is_null) && is_null) {
      slot.reset();
      return {};
    }
    ASSIGN_OR_RETURN(slot, read_string(value, name));
    return {};
  };
  switch (field) {
    case Field::Now: {
      ASSIGN_OR_RETURN(std::string text, read_string(value, name));
      Result<DateTime> now = DateTime::parse_rfc3339(text);
      if (!now.ok()) {
        return context_error("invalid value for field `now`: " +
                             std::string(now.error().message()));
      }
      context.now_utc = *now;
      return {};
    }
    case Field::Locale: {
      ASSIGN_OR_RETURN(context.locale, read_string(value, name));
      return {};
    }
    case Field::Timezone: {
      ASSIGN_OR_RETURN(context.timezone, read_string(value, name));
      return {};
    }
    case Field::Currency: {
      ASSIGN_OR_RETURN(context.currency, read_string(value, name));
      return {};
    }
    case Field::CausationId: {
      ASSIGN_OR_RETURN(context.causation_id, read_string(value, name));
      return {};
    }
    case Field::CorrelationId:
      return optional_text(context.correlation_id);
    case Field::UserId:
      return optional_text(context.user_id);
    case Field::TenantId:
      return optional_text(context.tenant_id);
  }
  return {};
}

Status read_object_form(simdjson::ondemand::object object, Context& context) {
  std::array<bool, kFieldNames.size()> seen{};
  for (auto field_result : object) {
    simdjson::ondemand::field field;
    if (auto code = std::move(field_result).get(field)) return json::reader_error(code);
    std::string_view key;
    if (auto code = field.unescaped_key().get(key)) return json::reader_error(code);
    auto known = std::find(kFieldNames.begin(), kFieldNames.end(), key);
    if (known == kFieldNames.end()) continue;  // unknown keys are ignored (and skipped)
    auto index = static_cast<std::size_t>(known - kFieldNames.begin());
    if (seen[index]) return context_error("duplicate field `" + std::string(key) + "`");
    seen[index] = true;
    RETURN_IF_ERROR(read_field(static_cast<Field>(index), field.value(), context));
  }
  for (Field required : {Field::Now, Field::CausationId}) {
    if (!seen[static_cast<std::size_t>(required)]) {
      return context_error("missing field `" +
                           std::string(kFieldNames[static_cast<std::size_t>(required)]) + "`");
    }
  }
  return {};
}

// The array form: the eight values in field order; trailing optional ones may be left out.
Status read_array_form(simdjson::ondemand::array array, Context& context) {
  std::size_t count = 0;
  for (auto element_result : array) {
    simdjson::ondemand::value element;
    if (auto code = std::move(element_result).get(element)) return json::reader_error(code);
    if (count == kFieldNames.size()) {
      return context_error("invalid length: a context array has at most 8 elements");
    }
    RETURN_IF_ERROR(read_field(static_cast<Field>(count), element, context));
    ++count;
  }
  if (count <= static_cast<std::size_t>(Field::CausationId)) {
    return context_error("invalid length " + std::to_string(count) +
                         ": a context array needs at least now, locale, timezone, currency and "
                         "causationId");
  }
  return {};
}

}  // namespace

std::string_view default_locale() {
  return "en-US";
}
std::string_view default_timezone() {
  return "UTC";
}
std::string_view default_currency() {
  return "USD";
}

Context Context::make(const DateTime& now, std::string causation_id) {
  Context context;
  context.now_utc = now;
  context.causation_id = std::move(causation_id);
  return context;
}

Context Context::now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  Result<DateTime> now =
      DateTime::from_unix(nanos / 1'000'000'000, static_cast<std::uint32_t>(nanos % 1'000'000'000));
  return make(now.ok() ? *now : DateTime(), new_uuid_v7_text());
}

std::string new_uuid_v7_text() {
  if (std::optional<support::Uuid> id = support::uuid_v7_now()) return id->to_string();
  // The operating system gave no random bytes: stay unique within the process from a
  // counter mixed with the clock, which is all an identifier of a run needs.
  static std::atomic<std::uint64_t> counter{0};
  auto nanos = std::chrono::system_clock::now().time_since_epoch().count();
  std::string seed = std::to_string(nanos) + ":" + std::to_string(counter.fetch_add(1));
  std::uint64_t bits = support::seahash(seed);
  std::array<std::uint8_t, 10> random{};
  for (std::size_t i = 0; i < 8; ++i)
    random[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  random[8] = static_cast<std::uint8_t>(nanos);
  random[9] = static_cast<std::uint8_t>(nanos >> 8);
  return support::uuid_v7(nanos / 1'000'000, random).to_string();
}

namespace {

// The thread's context reader: the parser keeps its buffers between calls, and the text is
// copied into a buffer with the padding the parser reads past the end. A context is small;
// the buffers of an unusually large one are given back after the read.
struct ContextReader {
  simdjson::ondemand::parser parser;
  std::string buffer;
};

struct ReleaseLargeBuffers {
  ContextReader& reader;
  ~ReleaseLargeBuffers() {
    constexpr std::size_t kKeep = std::size_t{1} << 16;
    if (reader.buffer.capacity() > kKeep) std::string().swap(reader.buffer);
    if (reader.parser.capacity() > kKeep) reader.parser = simdjson::ondemand::parser();
  }
};

// The thread's last context read: hosts tend to pass the same context text on call after
// call, and a text read once before gives the same context again. Only texts of up to
// kRememberedBytes that read without error are kept.
struct LastContext {
  static constexpr std::size_t kRememberedBytes = 1024;
  std::string text;
  std::optional<Context> context;

  const Context* find(std::string_view json) const {
    return context && text == json ? &*context : nullptr;
  }
  void remember(std::string_view json, const Context& read) {
    if (json.size() > kRememberedBytes) return;
    context.reset();
    text.assign(json);
    context = read;
  }
};

Result<Context> read_context_text(std::string_view json) {
  thread_local ContextReader reader;
  const ReleaseLargeBuffers release{reader};
  reader.buffer.assign(json);
  reader.buffer.append(simdjson::SIMDJSON_PADDING, ' ');
  simdjson::ondemand::document document;
  if (auto code = reader.parser.iterate(reader.buffer.data(), json.size(), reader.buffer.size())
                      .get(document)) {
    return json::reader_error(code);
  }
  json_type type;
  if (auto code = document.type().get(type)) return json::reader_error(code);
  Context context;
  if (type == json_type::object) {
    simdjson::ondemand::object object;
    if (auto code = document.get_object().get(object)) return json::reader_error(code);
    RETURN_IF_ERROR(read_object_form(object, context));
  } else if (type == json_type::array) {
    simdjson::ondemand::array array;
    if (auto code = document.get_array().get(array)) return json::reader_error(code);
    RETURN_IF_ERROR(read_array_form(array, context));
  } else {
    return context_error("invalid type: expected a context object or array");
  }
  RETURN_IF_ERROR(json::check_document_end(document));
  return context;
}

// The thread's LastContext, looked up once per call.
[[gnu::noinline]] LastContext& last_context() {
  thread_local LastContext last;
  return last;
}

}  // namespace

Result<Context> read_context(std::string_view json) {
  LastContext& last = last_context();
  if (const Context* known = last.find(json)) return *known;
  Result<Context> context = read_context_text(json);
  if (context.ok()) last.remember(json, *context);
  return context;
}

}  // namespace korvel
