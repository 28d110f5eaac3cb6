// zones.cc: zone lookups over date/tz.h. Every call into the library is wrapped, since it
// reports unknown names and unreadable data by exceptions. "localtime" is refused: it is a
// link to the host's configured zone, so a run's output would depend on the machine.
// The library reads only the changes that a zone file lists (up to 2037 in the system's
// files); after the last one, the rule string at the end of the file gives the offsets.
#include "builtins/zones.h"

#include <date/tz.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "builtins/zone_rule.h"

namespace korvel::builtins {
namespace {

constexpr const char* kZoneDirectory = "/usr/share/zoneinfo/";

// What is known of one zone of the database.
struct ZoneData {
  const date::time_zone* zone = nullptr;
  std::optional<ZoneRule> tail_rule;  // the offsets after the last listed change
};

// The rule string of the compiled zone file `name`: the last line of a version 2 or later
// file. Nothing when the file does not read.
std::optional<ZoneRule> read_tail_rule(const std::string& name) {
  try {
    std::ifstream in(kZoneDirectory + name, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 6 || bytes.compare(0, 4, "TZif") != 0 || bytes[4] < '2' ||
        bytes.back() != '\n') {
      return std::nullopt;
    }
    const std::size_t start = bytes.rfind('\n', bytes.size() - 2);
    if (start == std::string::npos) return std::nullopt;
    return parse_zone_rule(std::string_view(bytes).substr(start + 1, bytes.size() - start - 2));
  } catch (...) {
    return std::nullopt;
  }
}

// The zone named exactly `name`, or null. Zones found are kept for the process (there are
// only as many as the database has names); names not found are not.
std::shared_ptr<const ZoneData> locate(std::string_view name) {
  if (name == "localtime") return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const ZoneData>, std::less<>> zones;
  try {
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto found = zones.find(name);
      if (found != zones.end()) return found->second;
    }
    auto data = std::make_shared<ZoneData>();
    data->zone = date::locate_zone(name);
    data->tail_rule = read_tail_rule(data->zone->name());
    std::lock_guard<std::mutex> lock(mutex);
    return zones.emplace(std::string(name), std::move(data)).first->second;
  } catch (...) {
    return nullptr;
  }
}

// The span of time over which a zone keeps one offset and abbreviation, [begin, end), as
// its listed changes give it.
struct Period {
  date::sys_seconds begin{std::chrono::seconds{1}};  // empty until set
  date::sys_seconds end{std::chrono::seconds{0}};
  std::int32_t offset = 0;
  std::string abbreviation;
};

// The most recently used lookups of this thread, newest first; names that name no zone are
// kept too (as null), so a repeated unknown name costs no exception. Each keeps the period
// of its last answer from the listed changes, which answers the next instant within it.
struct ZoneCacheEntry {
  std::string name;
  std::shared_ptr<const ZoneData> data;
  Period last;
};
constexpr std::size_t kZoneCacheSize = 16;
// Longer than any name of the database (the longest have about 32 characters): such names
// are answered at once and never cached.
constexpr std::size_t kMaxZoneName = 64;

// This thread's entry for `name` (valid until its next call), or null when the cache could
// not grow; the entry's data is null for a name of no zone.
ZoneCacheEntry* cached_zone(std::string_view name) {
  thread_local std::vector<ZoneCacheEntry> cache;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].name == name) {
      if (i != 0) std::swap(cache[i], cache[0]);
      return &cache[0];
    }
  }
  std::shared_ptr<const ZoneData> data = locate(name);
  try {
    if (cache.size() == kZoneCacheSize) cache.pop_back();
    cache.insert(cache.begin(), ZoneCacheEntry{std::string(name), std::move(data), {}});
  } catch (...) {
    cache.clear();  // out of memory: the global table still holds the zone
    return nullptr;
  }
  return &cache[0];
}

}  // namespace

std::optional<ZoneOffset> zone_offset_at(std::string_view zone_name, const DateTime& instant) {
  if (zone_name.size() > kMaxZoneName) return std::nullopt;
  ZoneCacheEntry* entry = cached_zone(zone_name);
  const std::shared_ptr<const ZoneData> data = entry != nullptr ? entry->data : locate(zone_name);
  if (data == nullptr) return std::nullopt;
  try {
    const date::sys_seconds at{std::chrono::seconds{instant.unix_seconds()}};
    // Fast path: the instant falls in the period of the previous answer.
    if (entry != nullptr && entry->last.begin <= at && at < entry->last.end) {
      return ZoneOffset{entry->last.offset, entry->last.abbreviation};
    }
    const date::sys_info info = data->zone->get_info(at);
    // The last listed change holds "forever" in the library; the rule string knows better.
    constexpr date::sys_seconds kForever{std::chrono::seconds{900'000'000'000}};  // year 30489
    if (data->tail_rule && data->tail_rule->has_daylight && info.end > kForever) {
      const ZoneRule& rule = *data->tail_rule;
      if (in_daylight_time(rule, instant.unix_seconds())) {
        return ZoneOffset{rule.daylight_offset, rule.daylight_abbreviation};
      }
      return ZoneOffset{rule.standard_offset, rule.standard_abbreviation};
    }
    const auto offset = static_cast<std::int32_t>(info.offset.count());
    if (entry != nullptr) entry->last = Period{info.begin, info.end, offset, info.abbrev};
    return ZoneOffset{offset, info.abbrev};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace korvel::builtins
