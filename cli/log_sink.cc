// log_sink.cc: JSON lines for log events.
#include "log_sink.h"

#include <array>
#include <cstdio>
#include <exception>
#include <utility>
#include <variant>

#include "support/json_text.h"

namespace korvel::cli {
namespace {

// One table serves both directions, level to name for output and name to level for parsing. Names
// must match exactly, so "WARN" is not recognized.
constexpr std::array<std::pair<std::string_view, log::Level>, 5> kLevels = {{
    {"error", log::Level::Error},
    {"warn", log::Level::Warn},
    {"info", log::Level::Info},
    {"debug", log::Level::Debug},
    {"trace", log::Level::Trace},
}};

// A level absent from the table is written as "unknown".
std::string_view lower_level_name(log::Level level) {
  for (const auto& [name, value] : kLevels) {
    if (value == level) return name;
  }
  return "unknown";
}

// Appends `"name":value` pairs (after a comma when `first` is false).
void append_fields(std::string& out, std::span<const log::Field> fields, bool first) {
  // `first` is a copy, so the caller's flag is untouched; only the first pair skips the comma,
  // giving "a":1,"b":"x".
  for (const log::Field& field : fields) {
    if (!first) out.push_back(',');
    first = false;
    support::append_json_string(out, field.name);
    out.push_back(':');
    // Text values become escaped JSON strings. Any other value is read as a uint64 and written as
    // a bare number.
    if (const auto* text = std::get_if<std::string_view>(&field.value)) {
      support::append_json_string(out, *text);
    } else {
      support::append_uint(out, std::get<std::uint64_t>(field.value));
    }
  }
}

// The user pointer given at installation is nullptr and is not read here.
void write_to_stderr(void* /*user*/, const log::Event& event) {
  try {
    std::string line = event_json_line(event);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (const std::exception&) {
    // Out of memory while building a log line: the line is dropped, the run goes on.
  }
}

}  // namespace

std::optional<log::Level> log_level_from_name(std::string_view name) {
  for (const auto& [level_name, level] : kLevels) {
    if (level_name == name) return level;
  }
  return std::nullopt;
}

std::string event_json_line(const log::Event& event) {
  std::string out = "{\"level\":";
  support::append_json_string(out, lower_level_name(event.level));
  out.append(",\"target\":");
  support::append_json_string(out, event.target);
  out.append(",\"message\":");
  support::append_json_string(out, event.message);
  out.append(",\"fields\":{");
  append_fields(out, event.fields, true);
  out.push_back('}');
  // The span key is left out entirely when the event has no enclosing span.
  if (event.span != nullptr) {
    out.append(",\"span\":{\"name\":");
    support::append_json_string(out, event.span->name);
    // Span fields go into the same object after its name, with first false so each gets a leading
    // comma: {"name":"run","id":3}.
    append_fields(out, event.span->fields, false);
    out.push_back('}');
  }
  out.push_back('}');
  return out;
}

// The address of this object's own sink_ is installed globally, so the object must outlive all
// logging that uses it; deleted copying keeps that address stable.
StderrLogSink::StderrLogSink(log::Level max_level) : sink_{write_to_stderr, nullptr, max_level} {
  log::install_sink(&sink_);
}

StderrLogSink::~StderrLogSink() {
  // Installing nullptr means the global no longer points at the sink_ being destroyed.
  log::install_sink(nullptr);
}

}  // namespace korvel::cli
