// log.cc: the process-wide sink slot and level names.
#include "support/log.h"

#include <array>

namespace korvel::log {

namespace detail {
// Null until install_sink stores a sink; sink_for loads it with acquire, pairing with that release
// store.
std::atomic<const Sink*> installed_sink{nullptr};
}

std::string_view level_name(Level level) {
  static constexpr std::array<std::string_view, 5> kNames = {"ERROR", "WARN", "INFO", "DEBUG",
                                                             "TRACE"};
  // Indexed by the enumerator's value, Error 0 to Trace 4.
  return kNames[static_cast<std::size_t>(level)];
}

void install_sink(const Sink* sink) {
  detail::installed_sink.store(sink, std::memory_order_release);
}

}  // namespace korvel::log
