// log_sink.h: the CLI's receiver of engine log events: one JSON object per line on standard
// error, holding the level, target, message, the event's fields and the enclosing span.
// Installed for the length of one run; writing never throws (a line that cannot be built is
// dropped).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/log.h"

namespace korvel::cli {

// The level named `name` ("error", "warn", "info", "debug", "trace"), or nothing.
std::optional<log::Level> log_level_from_name(std::string_view name);

// The JSON line of one event, without the line break.
std::string event_json_line(const log::Event& event);

// Installs a sink writing events at `max_level` and more severe to standard error; removes it
// again when destroyed.
class StderrLogSink {
 public:
  explicit StderrLogSink(log::Level max_level);
  ~StderrLogSink();
  StderrLogSink(const StderrLogSink&) = delete;
  StderrLogSink& operator=(const StderrLogSink&) = delete;

 private:
  log::Sink sink_;
};

}  // namespace korvel::cli
