// log.h: a tiny structured event interface: level, target, message and named fields, inside
// an optional span. The host installs one process-wide sink; with none installed, emitting
// costs a single atomic load and builds nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

namespace korvel::log {

enum class Level : std::uint8_t {
  Error,  // a failure the host should see
  Warn,   // something unexpected that did not fail
  Info,   // the start and end of a run
  Debug,  // every node of a run
  Trace,  // finer detail
};

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

// A named field whose value is text or an unsigned integer. Fields borrow their texts: a
// sink that keeps an event must copy what it needs.
struct Field {
  std::string_view name;
  std::variant<std::string_view, std::uint64_t> value;
};

struct Span {
  Level level;
  std::string_view target;
  std::string_view name;
  std::span<const Field> fields;
};

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
  const Span* span;  // the span the event happened in, or null
};

// The host's receiver of events. `write` is called on the emitting thread, for events at
// `max_level` or more severe; it must not throw.
struct Sink {
  void (*write)(void* user, const Event& event);
  void* user;
  Level max_level;
};

namespace detail {
extern std::atomic<const Sink*> installed_sink;
}

// Installs `sink` process-wide (null removes it). The sink must outlive its installation.
void install_sink(const Sink* sink);

// The installed sink when it wants events of `level`, otherwise null. Emitters test this
// first and build their fields only when it is not null.
inline const Sink* sink_for(Level level) {
  const Sink* sink = detail::installed_sink.load(std::memory_order_acquire);
  return sink != nullptr && level <= sink->max_level ? sink : nullptr;
}

// Sends one event to `sink` (as returned by sink_for).
inline void emit(const Sink* sink, Level level, std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields, const Span* span) {
  sink->write(sink->user, Event{level, target, message, {fields.begin(), fields.size()}, span});
}

}  // namespace korvel::log
