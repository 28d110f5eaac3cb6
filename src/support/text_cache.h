// text_cache.h: TextCache<V>, a bounded, thread-safe cache from a text (held in full, not
// only its hash) to a shared immutable V. Least recently used entries are dropped once the
// cache holds more than its entry or byte limit. Entries are shared_ptr<const V>, so a value
// stays alive for its users after it is dropped from the cache.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace korvel::support {

template <typename V>
class TextCache {
 public:
  // `max_bytes` bounds the sum of the key sizes plus the cost given on insertion.
  TextCache(std::size_t max_entries, std::size_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The value cached under `text`, or null.
  std::shared_ptr<const V> find(std::string_view text) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(text);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);  // now most recently used
    return found->second->value;
  }

  // Caches `value` under `text` (replacing an earlier entry) unless the entry alone is over
  // the byte limit. `cost` is the value's approximate size in bytes.
  void insert(std::string_view text, std::shared_ptr<const V> value, std::size_t cost) {
    std::size_t bytes = text.size() + cost;
    if (bytes > max_bytes_ || max_entries_ == 0) return;
    std::lock_guard lock(mutex_);
    if (auto found = index_.find(text); found != index_.end()) erase(found->second);
    entries_.push_front(Entry{std::string(text), std::move(value), bytes});
    index_.emplace(entries_.front().text, entries_.begin());
    bytes_ += bytes;
    while (entries_.size() > max_entries_ || bytes_ > max_bytes_)
      erase(std::prev(entries_.end()));
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    std::string text;
    std::shared_ptr<const V> value;
    std::size_t bytes;
  };
  using Iterator = typename std::list<Entry>::iterator;

  void erase(Iterator entry) {
    bytes_ -= entry->bytes;
    index_.erase(std::string_view(entry->text));
    entries_.erase(entry);
  }

  const std::size_t max_entries_;
  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;                              // most recently used first
  std::unordered_map<std::string_view, Iterator> index_;  // keys view entries_' texts
  std::size_t bytes_ = 0;
};

}  // namespace korvel::support
