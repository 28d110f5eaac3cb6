// zones.cc: zone lookups over date/tz.h. Every call into the library is wrapped, since it
// reports unknown names and unreadable data by exceptions. "localtime" is refused: it is a
// link to the host's configured zone, so a run's output would depend on the machine.
#include "builtins/zones.h"

#include <date/tz.h>

#include <chrono>
#include <utility>
#include <vector>

namespace korvel::builtins {
namespace {

// The most recently used lookups of this thread, newest first; names that name no zone are
// kept too (as null), so a repeated unknown name costs no exception.
struct ZoneCacheEntry {
  std::string name;
  const date::time_zone* zone;
};
constexpr std::size_t kZoneCacheSize = 16;

const date::time_zone* locate(std::string_view name) {
  if (name == "localtime") return nullptr;
  try {
    return date::locate_zone(name);
  } catch (...) {
    return nullptr;
  }
}

const date::time_zone* cached_zone(std::string_view name) {
  thread_local std::vector<ZoneCacheEntry> cache;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].name == name) {
      if (i != 0) std::swap(cache[i], cache[0]);
      return cache[0].zone;
    }
  }
  const date::time_zone* zone = locate(name);
  try {
    if (cache.size() == kZoneCacheSize) cache.pop_back();
    cache.insert(cache.begin(), ZoneCacheEntry{std::string(name), zone});
  } catch (...) {
    cache.clear();  // out of memory: answer without caching
  }
  return zone;
}

}  // namespace

std::optional<ZoneOffset> zone_offset_at(std::string_view zone_name, const DateTime& instant) {
  const date::time_zone* zone = cached_zone(zone_name);
  if (zone == nullptr) return std::nullopt;
  try {
    const date::sys_info info =
        zone->get_info(date::sys_seconds{std::chrono::seconds{instant.unix_seconds()}});
    return ZoneOffset{static_cast<std::int32_t>(info.offset.count()), info.abbrev};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace korvel::builtins
